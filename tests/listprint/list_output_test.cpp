// Export of a list to its UTF-16 file, the page plan and printing to PDF, command 57607, and the
// clipboard automation commands, over a list of a scripted table ("Name", "Key").
#include "ListTestSupport.h"

#include "ClipboardTarget.h"
#include "CodePage.h"
#include "FeWindow.h"
#include "ListAutomation.h"
#include "ListPrint.h"
#include "ListWnd.h"
#include "OptionPagesPrint.h"
#include "PackedTime.h"
#include "Profile.h"
#include "ResourceIds.h"
#include "UiServices.h"

#include <QFile>
#include <QFocusEvent>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace liststest;

namespace {

// The print dialog as a test wants it: confirmed or cancelled, with a hook that runs first.
class StubDialogs final : public DialogService {
public:
    bool RunPrintDialog(QWidget*, QPrinter& printer) override
    {
        ++printDialogs;
        if (onPrintDialog)
            onPrintDialog(printer);
        return confirm;
    }
    bool confirm = true;
    int printDialogs = 0;
    std::function<void(QPrinter&)> onPrintDialog;
};

// UTF-16LE bytes of an ASCII text, for readable expectations.
QByteArray Le(const char* ascii)
{
    QByteArray out;
    for (const char* p = ascii; *p; ++p) {
        out.append(*p);
        out.append('\0');
    }
    return out;
}

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

class ListOutputTest : public ListFixture {
protected:
    ListOutputTest()
    {
        previousTime = SetLocalTimeSource([] { return LocalDateTime{2026, 3, 7, 9, 5, 4, 0}; });
        previousClipboard = GetClipboardTarget();
        SetClipboardTarget(&clipboard);
        SetDialogService(&dialogs);
        exportPath = dir.filePath(QStringLiteral("list.txt"));
        SetPrint(u"Filename", exportPath.toStdU16String());
        SetPrint(u"Separator", u";");
        SetPrint(u"File", u"0");
        SetPrint(u"Hardcopy", u"1");
    }
    ~ListOutputTest() override
    {
        host.reset();
        SetDialogService(nullptr);
        SetClipboardTarget(previousClipboard);
        SetLocalTimeSource(previousTime);
    }
    static void SetPrint(std::u16string_view key, std::u16string_view value)
    {
        ASSERT_TRUE(AppProfile().WriteString(u"Print", key, value));
    }
    // A list of 300 x 160 pixels (10 rows) in a recording host, shown.
    CFEListWnd* Make()
    {
        if (!host) {
            host = std::make_unique<Recorder>();
            host->resize(700, 220);
            host->show();
        }
        auto* l = new CFEListWnd(0, host.get());
        l->SetColumns(&columns);
        l->SetModel(&cache);
        l->setGeometry(0, 0, 320, 10 * kRowHeight);
        l->show();
        Pump();
        return l;
    }
    void Focus(CFEListWnd* l)
    {
        QFocusEvent e(QEvent::FocusIn, Qt::OtherFocusReason);
        QCoreApplication::sendEvent(l, &e);
    }
    std::string ClipboardText() const { return clipboard.Get().text8.value_or("<none>"); }
    void PutClipboard(const std::string& text)
    {
        ClipboardContent c;
        c.text8 = text;
        clipboard.Put(c);
    }

    QTemporaryDir dir;
    QString exportPath;
    MemoryClipboard clipboard;
    StubDialogs dialogs;
    ClipboardTarget* previousClipboard = nullptr;
    LocalTimeSource previousTime;
    std::unique_ptr<Recorder> host;
};

// ---- export ----

TEST_F(ListOutputTest, TwoExportsToANewFileGiveOneByteOrderMarkAndTwoBlocks)
{
    LoadNames({"alpha", "жук"});
    CFEListWnd* list = Make();
    list->ExportList();
    list->ExportList();

    // "жук" is U+0436 U+0443 U+043A: little-endian pairs.
    const QByteArray block = Le("Name;Key;07/03/26 09:05:04\r\n") + Le("alpha;10;\r\n") +
                             QByteArray("\x36\x04\x43\x04\x3A\x04", 6) + Le(";20;\r\n") + Le("\r\n");
    EXPECT_EQ(ReadAll(exportPath), QByteArray("\xFF\xFE", 2) + block + block);
}

TEST_F(ListOutputTest, ExportAppendsToAFileThatHasTextAndWritesNoSecondMark)
{
    {
        QFile f(exportPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("\xFF\xFE", 2) + Le("old\r\n"));
    }
    CFEListWnd* list = Make(); // empty list: header line and the empty line only
    list->ExportList();
    EXPECT_EQ(ReadAll(exportPath), QByteArray("\xFF\xFE", 2) + Le("old\r\n") +
                                       Le("Name;Key;07/03/26 09:05:04\r\n") + Le("\r\n"));
}

TEST_F(ListOutputTest, ExportFollowsTheDisplayOrderOfTheColumns)
{
    LoadNames({"alpha"});
    columns.MoveVisible(1, 0); // "Key" first
    SetPrint(u"Separator", u"\" \""); // one blank, stored between double quotes
    Make()->ExportList();
    EXPECT_EQ(ReadAll(exportPath).mid(2), Le("Key Name 07/03/26 09:05:04\r\n") + Le("10 alpha \r\n") + Le("\r\n"));
}

TEST_F(ListOutputTest, PrintExportAndAutomationTakeTheTextTheListShows)
{
    // The list shows its keys converted ("10 RUB"); the plain cell text is "10".
    LoadNames({"alpha", "beta"});
    cache.listKeySuffix = QStringLiteral(" RUB");
    CFEListWnd* list = Make();

    // The rows printing and export both read.
    std::vector<QStringList> rows;
    ForEachListRow(&cache, columns, &list->GetViewRate(), [&](const QStringList& cells) { rows.push_back(cells); });
    EXPECT_EQ(rows, (std::vector<QStringList>{{"alpha", "10 RUB"}, {"beta", "20 RUB"}}));

    list->ExportList();
    EXPECT_EQ(ReadAll(exportPath).mid(2), Le("Name;Key;07/03/26 09:05:04\r\n") + Le("alpha;10 RUB;\r\n") +
                                              Le("beta;20 RUB;\r\n") + Le("\r\n"));

    list->SelectRow(1, false);
    ASSERT_TRUE(ExecuteCommand(*list, ID_LIST_COPY_CURRENT_ROW));
    EXPECT_EQ(ClipboardText(), "$$LeftUp_Y$$16$$Name$$beta$$Key$$20 RUB$$");

    list->SelectRow(0, false);
    PutClipboard("$$Key$$20 RUB$$");
    ASSERT_TRUE(ExecuteCommand(*list, ID_LIST_SELECT_FROM_CLIPBOARD));
    EXPECT_EQ(list->GetCurrentRow(), 1);
}

TEST_F(ListOutputTest, AnExportFileThatCannotBeOpenedIsAnErrorAndNothingIsWritten)
{
    LoadNames({"alpha"});
    CFEListWnd* list = Make();

    const QString missing = dir.filePath(QStringLiteral("no-such-dir/list.txt"));
    SetPrint(u"Filename", missing.toStdU16String());
    try {
        list->ExportList();
        ADD_FAILURE() << "no error";
    } catch (const ListExportError& e) {
        EXPECT_NE(std::string(e.what()).find(missing.toStdString()), std::string::npos) << e.what();
    }

    SetPrint(u"Filename", u"");
    EXPECT_THROW(list->ExportList(), ListExportError);

    // Another writer holds the file: refused, and the file keeps exactly what it had.
    SetPrint(u"Filename", exportPath.toStdU16String());
    QString why;
    std::unique_ptr<QFile> other = OpenListExportFile(exportPath, &why);
    ASSERT_TRUE(other) << why.toStdString();
    EXPECT_THROW(list->ExportList(), ListExportError);
    other.reset();
    EXPECT_EQ(ReadAll(exportPath), QByteArray("\xFF\xFE", 2));
}

TEST_F(ListOutputTest, TheExportErrorOfTheCommandIsReportedAndTheProgramGoesOn)
{
    SetPrint(u"Filename", dir.filePath(QStringLiteral("no-such-dir/x.txt")).toStdU16String());
    SetPrint(u"File", u"1");
    SetPrint(u"Hardcopy", u"0");
    CFEListWnd* list = Make();
    EXPECT_FALSE(ExecuteCommand(*list, ID_FILE_PRINT)); // caught by the guard, shown in the box
    EXPECT_EQ(dialogs.printDialogs, 0);
}

// ---- 57607 ----

TEST_F(ListOutputTest, FilePrintExportsThenPrintsAsTheSettingsSay)
{
    LoadNames({"alpha", "beta"});
    CFEListWnd* list = Make();
    const QString pdf = dir.filePath(QStringLiteral("out.pdf"));
    bool exportedBeforePrint = false;
    dialogs.onPrintDialog = [&](QPrinter& printer) {
        exportedBeforePrint = QFile::exists(exportPath);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
    };

    struct Case {
        const char16_t* file;
        const char16_t* hardcopy;
        bool exports;
        bool prints;
    };
    for (const Case& c : {Case{u"0", u"0", false, false}, Case{u"1", u"0", true, false}, Case{u"0", u"1", false, true},
                          Case{u"1", u"1", true, true}}) {
        QFile::remove(exportPath);
        QFile::remove(pdf);
        dialogs.printDialogs = 0;
        SetPrint(u"File", c.file);
        SetPrint(u"Hardcopy", c.hardcopy);
        ASSERT_TRUE(ExecuteCommand(*list, ID_FILE_PRINT));
        SCOPED_TRACE(testing::Message() << "File=" << c.exports << " Hardcopy=" << c.prints);
        EXPECT_EQ(QFile::exists(exportPath), c.exports);
        EXPECT_EQ(dialogs.printDialogs, c.prints ? 1 : 0);
        EXPECT_EQ(QFile::exists(pdf), c.prints);
        if (c.exports && c.prints) {
            EXPECT_TRUE(exportedBeforePrint);
        }
    }
}

TEST_F(ListOutputTest, CommandStatesFollowFocusAndRows)
{
    CFEListWnd* list = Make();
    EXPECT_TRUE(QueryCommand(*list, ID_LIST_COPY_COUNT).enabled);
    Focus(list);
    EXPECT_TRUE(QueryCommand(*list, ID_FILE_PRINT).enabled);
    EXPECT_FALSE(QueryCommand(*list, ID_LIST_COPY_CURRENT_ROW).enabled); // no rows yet
    EXPECT_FALSE(QueryCommand(*list, ID_LIST_SELECT_FROM_CLIPBOARD).enabled);
    LoadNames({"alpha"});
    EXPECT_TRUE(QueryCommand(*list, ID_LIST_COPY_CURRENT_ROW).enabled);
    EXPECT_TRUE(QueryCommand(*list, ID_LIST_SELECT_FROM_CLIPBOARD).enabled);
}

// ---- page plan ----

TEST(ListPagePlan, RowsGoToANewPageOnlyWhenTheNextRowWouldPassThePageBottom)
{
    struct Case {
        int rows, lineHeight, pageHeight;
        std::vector<ListPage> pages;
    };
    // Line height 10, page 100: lines 0..9 fit (line × 10 <= 90); page one starts on line 4.
    const Case cases[] = {
        {0, 10, 100, {{0, 0, 4}}},
        {6, 10, 100, {{0, 6, 4}}},                       // fills the first page exactly
        {7, 10, 100, {{0, 6, 4}, {6, 1, 0}}},            // one more row opens page two
        {16, 10, 100, {{0, 6, 4}, {6, 10, 0}}},          // later pages hold ten rows
        {17, 10, 100, {{0, 6, 4}, {6, 10, 0}, {16, 1, 0}}},
        {6, 10, 99, {{0, 5, 4}, {5, 1, 0}}},             // a row whose bottom passes by one unit moves
        {2, 10, 5, {{0, 0, 4}, {0, 1, 0}, {1, 1, 0}}},    // page lower than a line: one row a page
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlanListPages(c.rows, c.lineHeight, c.pageHeight), c.pages)
            << c.rows << " rows, line " << c.lineHeight << ", page " << c.pageHeight;
}

TEST(ListBandPlan, ColumnsThatPassThePageWidthContinueInFurtherBands)
{
    struct Case {
        std::vector<int> widths;
        int pageWidth; // character width 10
        std::vector<std::vector<int>> bands;
    };
    const Case cases[] = {
        {{}, 100, {{}}},
        {{4, 4}, 100, {{0, 1}}},                          // 50 + 40: one band
        {{4, 5}, 100, {{0, 1}}},                          // the last column ends exactly at the page edge
        {{4, 6}, 100, {{0}, {1}}},                        // one unit too wide, and no room for column 0 beside it
        {{4, 5, 3}, 100, {{0, 1}, {0, 2}}},               // column 2 continues after column 0
        {{2, 3, 3, 7}, 100, {{0, 1, 2}, {0, 3}}},         // 30 + 40 + 30 fits; column 3 goes on
        {{3, 4, 4, 4}, 100, {{0, 1}, {0, 2}, {0, 3}}},    // every band keeps column 0
        {{12, 3}, 100, {{0}, {1}}},                       // a column wider than the page: alone, not repeated
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlanListBands(c.widths, 10, c.pageWidth), c.bands) << c.widths.size() << " columns, page " << c.pageWidth;
}

// ---- printing ----

TEST_F(ListOutputTest, PrintingGoesToThePrinterTheDialogChoseAndSpansPages)
{
    std::vector<std::string> names;
    for (int i = 0; i < 150; ++i)
        names.push_back("row" + std::to_string(i));
    LoadNames(names);
    CFEListWnd* list = Make();
    const QString pdf = dir.filePath(QStringLiteral("list.pdf"));
    dialogs.onPrintDialog = [&](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
    };
    list->PrintList();
    const QByteArray bytes = ReadAll(pdf);
    ASSERT_TRUE(bytes.startsWith("%PDF")) << bytes.left(20).toStdString();
    EXPECT_EQ(ApplicationPrinter().docName(), QStringLiteral("QEL List"));
    // 150 rows of a 10-point font do not fit on one page.
    const int pageObjects = int(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") +
                                bytes.count("/Type /Page "));
    EXPECT_GE(pageObjects, 2);
}

// A list wider than the page loses no column: its last column comes on a page of its own.
TEST_F(ListOutputTest, AListWiderThanThePageContinuesOnAnotherPage)
{
    const auto pages = [](const QByteArray& pdf) {
        return int(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") + pdf.count("/Type /Page "));
    };
    for (const int nameLength : {8, 400}) {
        LoadNames({std::string(std::size_t(nameLength), 'n'), "short"});
        QPrinter printer;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageOrientation(QPageLayout::Portrait);
        const QString pdf = dir.filePath(QStringLiteral("wide%1.pdf").arg(nameLength));
        printer.setOutputFileName(pdf);
        ASSERT_TRUE(PrintListOn(printer, &cache, columns, nullptr, PrintSettings::Read(), QStringLiteral("t")));
        EXPECT_EQ(pages(ReadAll(pdf)), nameLength == 8 ? 1 : 2) << nameLength << "-character names";
    }
}

// The print dialog proposes a file named for this print, in the folder of the previous one.
TEST(ListPrintFileName, TheDialogProposesThisPrintsNameNotThePreviousFile)
{
    QPrinter printer;
    ProposePrintFileName(printer, QStringLiteral("  Market View  "));
    EXPECT_EQ(printer.docName(), QStringLiteral("Market View")); // a printer's dialog names a file after it
    EXPECT_TRUE(printer.outputFileName().isEmpty());             // no file before: none made up

    printer.setOutputFileName(QStringLiteral("/tmp/prints/BRKA TRADER2 label.pdf"));
    ProposePrintFileName(printer, QStringLiteral("Market View"));
    EXPECT_EQ(printer.outputFileName(), QStringLiteral("/tmp/prints/Market View.pdf"));
    ProposePrintFileName(printer, QStringLiteral("a/b:c"));
    EXPECT_EQ(printer.outputFileName(), QStringLiteral("/tmp/prints/a_b_c.pdf"));
    ProposePrintFileName(printer, QString());
    EXPECT_EQ(printer.outputFileName(), QStringLiteral("/tmp/prints/List.pdf"));

    QWidget tab;
    tab.setProperty(kPrintTitleProperty, QStringLiteral("  Market View  "));
    QWidget list(&tab);
    EXPECT_EQ(PrintTitleOf(&list), QStringLiteral("Market View"));
    EXPECT_EQ(PrintTitleOf(nullptr), QStringLiteral("List"));
}

TEST_F(ListOutputTest, CancelledPrintDialogPrintsNothing)
{
    LoadNames({"alpha"});
    CFEListWnd* list = Make();
    const QString pdf = dir.filePath(QStringLiteral("cancel.pdf"));
    dialogs.confirm = false;
    dialogs.onPrintDialog = [&](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
    };
    list->PrintList();
    EXPECT_EQ(dialogs.printDialogs, 1);
    EXPECT_FALSE(QFile::exists(pdf));
}

TEST_F(ListOutputTest, APrinterThatCannotStartFailsQuietly)
{
    LoadNames({"alpha"});
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("no-such-dir/x.pdf")));
    EXPECT_FALSE(PrintListOn(printer, &cache, columns, nullptr, PrintSettings::Read(), QStringLiteral("t")));
}

TEST_F(ListOutputTest, AnEmptyListPrintsItsHeadings)
{
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString pdf = dir.filePath(QStringLiteral("empty.pdf"));
    printer.setOutputFileName(pdf);
    EXPECT_TRUE(PrintListOn(printer, &cache, columns, nullptr, PrintSettings::Read(), QStringLiteral("t")));
    EXPECT_TRUE(ReadAll(pdf).startsWith("%PDF"));
}

// ---- clipboard automation ----

TEST_F(ListOutputTest, CountAndCurrentRowTextsAreExact)
{
    LoadNames({"alpha", "beta", "жук", "d", "e", "f", "g", "h", "i", "j", "k", "l"}); // more than a window
    CFEListWnd* list = Make();
    ASSERT_TRUE(ExecuteCommand(*list, ID_LIST_COPY_COUNT));
    EXPECT_EQ(ClipboardText(), "$ListViewCount$$12$");

    list->ScrollTo(1);
    ASSERT_EQ(list->GetFirstRow(), 1);
    list->SelectRow(2, false);
    ASSERT_TRUE(ExecuteCommand(*list, ID_LIST_COPY_CURRENT_ROW));
    // One row below the top row; the name in the code page's bytes (E6 F3 EA in CP1251).
    EXPECT_EQ(ClipboardText(), "$$LeftUp_Y$$16$$Name$$" + WideToNarrow(u"жук") + "$$Key$$30$$");
}

TEST_F(ListOutputTest, CurrentRowTextSelectsTheSameRowInAnotherList)
{
    LoadNames({"alpha", "beta", "жук", "delta"});
    CFEListWnd* source = Make();
    CFEListWnd* target = Make();
    source->SelectRow(2, false);
    ASSERT_TRUE(ExecuteCommand(*source, ID_LIST_COPY_CURRENT_ROW));
    ASSERT_EQ(target->GetCurrentRow(), 0);
    host->messages.clear();

    ASSERT_TRUE(ExecuteCommand(*target, ID_LIST_SELECT_FROM_CLIPBOARD));
    EXPECT_EQ(target->GetCurrentRow(), 2);
    ASSERT_TRUE(PumpUntil([&] { return !host->Params(UM_ITEMACTIVATED).empty(); }));
    EXPECT_EQ(host->Params(UM_ITEMACTIVATED).back(), 2u);
}

TEST_F(ListOutputTest, SelectFromClipboardCases)
{
    LoadNames({"alpha", "beta", "beta", "delta"}); // keys 10, 20, 30, 40
    CFEListWnd* list = Make();
    struct Case {
        const char* text;
        int expected; // current row after the command, starting from row 3
    };
    const Case cases[] = {
        {"$$Name$$beta$$", 1},                       // first of two matching rows
        {"$$Name$$beta$$Key$$30$$", 2},              // every named column must match
        {"$$LeftUp_Y$$0$$Key$$30$$", 2},             // names of no column are ignored
        {"$$Key$$10$$Key$$20$$", 1},                 // a later pair replaces an earlier one
        {"$$Name$$beta", 1},                         // the last value runs to the end
        {"$$name$$alpha$$", 0},                      // no heading "name": no column named, row 0
        {"$$", 0},                                   // no pair: row 0
        {"$$Name$$zeta$$", 3},                       // no row matches: nothing changes
        {"Name$$alpha$$", 3},                        // not an automation text
        {"$ListViewCount$$4$", 3},
    };
    for (const Case& c : cases) {
        list->SelectRow(3, false);
        PutClipboard(c.text);
        ASSERT_TRUE(ExecuteCommand(*list, ID_LIST_SELECT_FROM_CLIPBOARD));
        EXPECT_EQ(list->GetCurrentRow(), c.expected) << c.text;
    }

    // No text on the clipboard, and a long value: nothing happens.
    list->SelectRow(3, false);
    clipboard.Put(ClipboardContent{});
    ASSERT_TRUE(ExecuteCommand(*list, ID_LIST_SELECT_FROM_CLIPBOARD));
    PutClipboard("$$Name$$" + std::string(1000, 'x') + "$$");
    ASSERT_TRUE(ExecuteCommand(*list, ID_LIST_SELECT_FROM_CLIPBOARD));
    EXPECT_EQ(list->GetCurrentRow(), 3);
}

TEST(ListAutomationText, PairsAreReadAsWritten)
{
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(ParseAutomationPairs("$$LeftUp_Y$$16$$Name$$a b$$"), (Pairs{{"LeftUp_Y", "16"}, {"Name", "a b"}}));
    EXPECT_EQ(ParseAutomationPairs("$$Name"), (Pairs{{"Name", ""}}));
    EXPECT_EQ(ParseAutomationPairs("$$Name$$"), (Pairs{{"Name", ""}}));
    EXPECT_EQ(ParseAutomationPairs("$$$$$$"), (Pairs{{"", ""}}));
    EXPECT_EQ(ParseAutomationPairs("$ListViewCount$$4$"), Pairs{});
    EXPECT_EQ(ParseAutomationPairs(""), Pairs{});
}

TEST_F(ListOutputTest, AnUnavailableClipboardLeavesItsContent)
{
    LoadNames({"alpha"});
    CFEListWnd* list = Make();
    PutClipboard("before");
    clipboard.SetUnavailable(true);
    EXPECT_TRUE(ExecuteCommand(*list, ID_LIST_COPY_COUNT));
    EXPECT_TRUE(ExecuteCommand(*list, ID_LIST_COPY_CURRENT_ROW));
    clipboard.SetUnavailable(false);
    EXPECT_EQ(ClipboardText(), "before");
}

} // namespace
