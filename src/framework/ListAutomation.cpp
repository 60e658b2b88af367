/*
 * Lets another program read and steer a list through 8-bit clipboard text whose fields are set
 * apart by dollar signs, and routes the print command. Two commands write the row count or the
 * current row; a third parses text of the row form and selects the first row whose visible cells
 * agree. Cells are read the same way in both directions: under the model's lock, after SelectRow
 * has made the row current, and narrowed to 8 bits before they are written or compared.
 */
#include "ListAutomation.h"

#include "ClipboardTarget.h"
#include "CodePage.h"
#include "ColumnSet.h"
#include "DSTableBase.h"
#include "ListPrint.h"
#include "ListWnd.h"
#include "OptionPagesPrint.h"
#include "ResourceIds.h"

#include <cstdio>
#include <map>
#include <optional>

namespace {

std::string Narrow(const QString& text) { return WideToNarrow(text.toStdU16String()); }

bool PutText(std::string text)
{
    ClipboardTarget* clipboard = GetClipboardTarget();
    if (!clipboard)
        return false;
    ClipboardContent content;
    content.text8 = std::move(text);
    return clipboard->Put(content);
}

} // namespace

std::string ListCountText(long count)
{
    char buffer[48];
    // 12 rows give "$ListViewCount$$12$". The fixed text takes 17 characters and a 64-bit number
    // at most 20, so 48 bytes are enough.
    std::snprintf(buffer, sizeof buffer, "$ListViewCount$$%ld$", count);
    return buffer;
}

std::string ListRowText(int offset, const std::vector<std::pair<std::string, std::string>>& headingsAndCells)
{
    // Offset 40 and one cell Bid with 101 give "$$LeftUp_Y$$40$$Bid$$101$$", which
    // ParseAutomationPairs splits back into two pairs.
    std::string text = "$$LeftUp_Y$$" + std::to_string(offset) + "$$";
    for (const auto& [heading, cell] : headingsAndCells)
        text += heading + "$$" + cell + "$$";
    return text;
}

std::string AutomationHeading(const QString& heading)
{
    std::string narrow = Narrow(heading);
    // Only leading white space goes; trailing blanks stay part of the name. Copying and selecting
    // both pass column headings through here, so a name copied out matches its column again.
    const std::size_t start = narrow.find_first_not_of(" \t\r\n\v\f");
    return start == std::string::npos ? std::string() : narrow.substr(start);
}

std::vector<std::pair<std::string, std::string>> ParseAutomationPairs(std::string_view text)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    if (!text.starts_with("$$"))
        return pairs;
    // A field runs from `pos` to the next '$' or the end of the text.
    auto field = [&](std::size_t& pos) {
        // Without a further '$', find gives npos, and the minimum turns that into the end of the
        // text.
        const std::size_t end = std::min(text.find('$', pos), text.size());
        std::string value(text.substr(pos, end - pos));
        pos = end;
        return value;
    };
    std::size_t pos = 0;
    for (;;) {
        // Steps over the "$$" before a name. In "$$Bid$$101$$" the first pass reads Bid and 101
        // and stops at 10; adding 2 reaches the size, 12, and ends the loop.
        pos += 2;
        if (pos >= text.size())
            break;
        std::string name = field(pos);
        // Clamped because substr throws for a start beyond the end: "$$Bid" yields Bid with an
        // empty value.
        pos = std::min(pos + 2, text.size());
        std::string value = field(pos);
        pairs.emplace_back(std::move(name), std::move(value));
    }
    return pairs;
}

void OnCopyCount(CFEListWnd& list)
{
    DSTableBase* model = list.GetModel();
    PutText(ListCountText(model ? long(model->GetRowCount()) : 0L));
}

void OnCopyCurrentRow(CFEListWnd& list)
{
    DSTableBase* model = list.GetModel();
    ColumnSetBase* columns = list.GetColumns();
    if (!model || !columns)
        return;
    const std::int32_t current = list.GetCurrentRow();
    // Pixels from the top of the first shown row: row 5 with row 3 on top and 20-pixel rows gives
    // 40. It is negative for a row scrolled off above.
    const int offset = (current - list.GetFirstRow()) * list.GetRowHeight();
    std::vector<std::pair<std::string, std::string>> cells;
    {
        DSLockGuard lock(model->GetManager(), "OnCopyCurrentRow");
        if (!model->SelectRow(current))
            return; // no current row: nothing to tell
        QString text;
        for (int j = 0; j < columns->GetCount(); ++j) {
            // Cleared for each column, so a cell that writes nothing cannot show its neighbour's
            // text.
            text.clear();
            model->GetListCellText(columns->GetDefinitionIndex(j), text, &list.GetViewRate());
            cells.emplace_back(AutomationHeading(columns->GetName(j)), Narrow(text));
        }
    }
    PutText(ListRowText(offset, cells));
}

void OnSelectFromClipboard(CFEListWnd& list)
{
    ClipboardTarget* clipboard = GetClipboardTarget();
    DSTableBase* model = list.GetModel();
    ColumnSetBase* columns = list.GetColumns();
    if (!clipboard || !model || !columns)
        return;
    const ClipboardContent content = clipboard->Get();
    if (!content.text8)
        return;
    // Foreign text has to stop here: it would parse to no pairs, and with no column wanted the
    // first row would count as a match.
    if (!std::string_view(*content.text8).starts_with("$$"))
        return;
    const auto pairs = ParseAutomationPairs(*content.text8);

    // The wanted value of each visible column a pair names; a later pair replaces an earlier one.
    std::vector<std::optional<std::string>> wanted(std::size_t(columns->GetCount()));
    for (const auto& [name, value] : pairs)
        for (int j = 0; j < columns->GetCount(); ++j)
            if (AutomationHeading(columns->GetName(j)) == name)
                wanted[std::size_t(j)] = value;

    std::int32_t match = -1;
    QString text;
    // The lock is taken anew for each row, so a long search does not hold it throughout. The row
    // count is not read beforehand; SelectRow failing marks the end.
    for (std::int32_t r = 0; match < 0; ++r) {
        DSLockGuard lock(model->GetManager(), "OnSelectFromClipboard");
        if (!model->SelectRow(r))
            break;
        bool equal = true;
        for (int j = 0; equal && j < columns->GetCount(); ++j) {
            if (!wanted[std::size_t(j)])
                continue;
            text.clear();
            model->GetListCellText(columns->GetDefinitionIndex(j), text, &list.GetViewRate());
            equal = Narrow(text) == *wanted[std::size_t(j)];
        }
        if (equal)
            match = r;
    }
    if (match >= 0)
        list.SelectRow(match, true);
}

void OnFilePrint(CFEListWnd& list)
{
    // Read at each print, so changed options apply at once. The two outputs are independent: both,
    // one or neither may run.
    const PrintOptions options = PrintOptions::Read();
    if (options.file != 0)
        list.ExportList();
    if (options.hardcopy != 0)
        list.PrintList();
}

void InstallListOutputCommands(CFEListWnd& list)
{
    CFEListWnd* l = &list;
    list.HandleCommand(ID_FILE_PRINT, [l] { OnFilePrint(*l); });
    list.HandleUpdate(ID_FILE_PRINT, [l](CmdUI& ui) { ui.Enable(l->HasListFocus()); });
    list.HandleCommand(ID_LIST_COPY_COUNT, [l] { OnCopyCount(*l); });
    // Enabled without focus or rows, because zero is a valid answer too.
    list.HandleUpdate(ID_LIST_COPY_COUNT, [](CmdUI& ui) { ui.Enable(true); });
    list.HandleCommand(ID_LIST_COPY_CURRENT_ROW, [l] { OnCopyCurrentRow(*l); });
    list.HandleUpdate(ID_LIST_COPY_CURRENT_ROW,
                      [l](CmdUI& ui) { ui.Enable(l->HasListFocus() && l->GetRowCount() > 0); });
    list.HandleCommand(ID_LIST_SELECT_FROM_CLIPBOARD, [l] { OnSelectFromClipboard(*l); });
    list.HandleUpdate(ID_LIST_SELECT_FROM_CLIPBOARD,
                      [l](CmdUI& ui) { ui.Enable(l->HasListFocus() && l->GetRowCount() > 0); });
}
