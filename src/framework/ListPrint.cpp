/*
 * Turns a list's columns and model rows into text, written either as lines of a UTF-16 file or as
 * a printed document. Both outputs walk the model through ForEachListRow and take their headings
 * from ListHeadings, so headings and cells follow the column set's order. The export writes each
 * row as soon as it is read and reports failure by throwing ListExportError. Printing first copies
 * the rows, then sizes the columns in characters, splits them into bands that fit the page width,
 * and turns any exception into a false result. The window functions at the end gather the stored
 * options and do nothing for a list without columns.
 */
#include "ListPrint.h"

#include "ColumnSet.h"
#include "CommConnection.h"
#include "CommServ.h"
#include "DSTableBase.h"
#include "ListWnd.h"
#include "OptionPagesPrint.h"
#include "QuoteItem.h"
#include "UiServices.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>

#include <algorithm>
#include <memory>

namespace {

// UTF-16 little-endian bytes of a text, whatever the machine's byte order.
QByteArray Utf16Le(const QString& text)
{
    // A character outside the basic plane is two QChars and so gives four bytes; no byte order
    // mark is added here.
    QByteArray bytes;
    bytes.reserve(text.size() * 2);
    for (QChar ch : text) {
        const char16_t u = ch.unicode();
        bytes.append(static_cast<char>(u & 0xFF));
        bytes.append(static_cast<char>(u >> 8));
    }
    return bytes;
}

// Ends each line with CR LF whatever the platform. A short write counts as a failure too, so a
// partly written line throws.
void WriteLine(QIODevice& out, const QString& line)
{
    const QByteArray bytes = Utf16Le(line + QStringLiteral("\r\n"));
    if (out.write(bytes) != bytes.size())
        throw ListExportError("The list export could not be written: " + out.errorString().toStdString());
}

// The wait cursor for a scope.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    // Qt stacks override cursors, so each set needs exactly one restore; a copy would restore
    // twice.
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace

QStringList ListHeadings(const ColumnSetBase& columns)
{
    QStringList headings;
    for (int j = 0; j < columns.GetCount(); ++j)
        headings.append(columns.GetName(j));
    return headings;
}

// Reads rows from 0 until SelectRow refuses one, so the row count is never asked for and may
// change during the walk. A null model gives no rows. The callback runs after the row's lock is
// released, so slow output does not hold up the table. The list it receives is cleared for the
// next row: a callback that keeps the cells must copy them.
void ForEachListRow(DSTableBase* model, const ColumnSetBase& columns, const CurRate* viewRate,
                    const std::function<void(const QStringList& cells)>& row)
{
    if (!model)
        return;
    QStringList cells;
    for (std::int32_t r = 0;; ++r) {
        cells.clear();
        {
            // Per row only: the messaging thread may change the table between rows.
            DSLockGuard lock(model->GetManager(), "ListOutput");
            if (!model->SelectRow(r))
                break;
            QString text;
            for (int j = 0; j < columns.GetCount(); ++j) {
                text.clear();
                model->GetListCellText(columns.GetDefinitionIndex(j), text, viewRate);
                cells.append(text);
            }
        }
        row(cells);
    }
}

// The separator follows every cell, the last included. With columns A and B and separator ";", the
// header is "A;B;" plus the time text and a row is "1;2;". An empty line closes the export, even
// when there are no rows.
void WriteListExport(QIODevice& out, DSTableBase* model, const ColumnSetBase& columns, const CurRate* viewRate,
                     const QString& separator, const QString& timeText)
{
    QString header;
    for (const QString& heading : ListHeadings(columns))
        header += heading + separator;
    WriteLine(out, header + timeText);
    ForEachListRow(model, columns, viewRate, [&](const QStringList& cells) {
        QString line;
        for (const QString& cell : cells)
            line += cell + separator;
        WriteLine(out, line);
    });
    WriteLine(out, QString());
}

void ExportListToFile(DSTableBase* model, const ColumnSetBase& columns, const CurRate* viewRate)
{
    const PrintOptions options = PrintOptions::Read();
    QString why;
    std::unique_ptr<QFile> file = OpenListExportFile(options.filename, &why);
    if (!file)
        throw ListExportError("The list export file " + options.filename.toStdString() +
                              " cannot be opened: " + why.toStdString());
    const QString time = QStringView(CurrentServerTime().FormatDateTime()).toString();
    WriteListExport(*file, model, columns, viewRate, options.separator, time);
    file->close(); // also releases the lock on the file
}

std::vector<ListPage> PlanListPages(int rowCount, int lineHeight, int pageHeight)
{
    std::vector<ListPage> pages{ListPage{0, 0, kFirstListRowLine}};
    int line = kFirstListRowLine;
    for (int r = 0; r < rowCount; ++r) {
        // 64-bit: a huge line height must not wrap around.
        if (std::int64_t(line) * lineHeight > std::int64_t(pageHeight) - lineHeight) {
            pages.push_back(ListPage{r, 0, 0});
            line = 0;
        }
        ++pages.back().rowCount;
        ++line;
    }
    return pages;
}

std::vector<std::vector<int>> PlanListBands(const std::vector<int>& widths, int charWidth, int pageWidth)
{
    std::vector<std::vector<int>> bands;
    // The width alone decides whether a column fits; the one-character gap after it counts only
    // towards the start of the next column.
    const int count = int(widths.size());
    // 64-bit: widths of huge columns must not wrap around.
    const auto span = [&](int j) { return std::int64_t(widths[std::size_t(j)]) * charWidth; };
    const auto step = [&](int j) { return (std::int64_t(widths[std::size_t(j)]) + 1) * charWidth; };
    int next = 0;
    while (next < count) {
        std::vector<int> band;
        std::int64_t x = 0;
        // Later bands repeat column 0 so their rows can be recognised, unless it leaves no room
        // for the next new column. With widths 5, 10, 10, 10, charWidth 10 and pageWidth 300, the
        // first band is 0, 1, 2 (ending at 270; column 3 would end at 380) and the second is 0, 3.
        if (next > 0 && step(0) + span(next) <= pageWidth) {
            band.push_back(0);
            x = step(0);
        }
        // At least one new column; then as many as fit.
        band.push_back(next);
        // Taking one new column without a width test guarantees progress: a column wider than the
        // page gets a band rather than looping forever.
        x += step(next);
        ++next;
        while (next < count && x + span(next) <= pageWidth) {
            band.push_back(next);
            x += step(next);
            ++next;
        }
        bands.push_back(std::move(band));
    }
    // Without columns there is still one empty band, so the caller prints a page with the time
    // line.
    if (bands.empty())
        bands.emplace_back();
    return bands;
}

bool PrintListOn(QPrinter& printer, DSTableBase* model, const ColumnSetBase& columns, const CurRate* viewRate,
                 const PrintSettings& settings, const QString& timeLine)
{
    // Declared outside the try block so that the handler can still end it.
    QPainter painter;
    try {
        WaitCursor wait;
        printer.setDocName(QStringLiteral("QEL List"));
        if (!painter.begin(&printer))
            throw ListExportError("the printer cannot be started");
        const QFont font = CreatePrintFont(&printer, settings);
        painter.setFont(font);

        // The rows once (every band prints the same rows); widths in characters: the longer of
        // the heading and every cell of the column.
        const QStringList headings = ListHeadings(columns);
        std::vector<int> widths;
        for (const QString& h : headings)
            widths.push_back(int(h.size()));
        // The copy keeps the bands consistent while the table changes, and widths must be final
        // before bands are planned.
        std::vector<QStringList> rows;
        ForEachListRow(model, columns, viewRate, [&](const QStringList& cells) {
            for (int j = 0; j < cells.size(); ++j)
                widths[std::size_t(j)] = std::max(widths[std::size_t(j)], int(cells[j].size()));
            rows.push_back(cells);
        });

        const QFontMetrics metrics(font, &printer);
        // At least 1, and negative leading is ignored, so lines always advance down the page.
        const int L = std::max(1, metrics.height() + std::max(0, metrics.leading()));
        const int c = metrics.horizontalAdvance(QLatin1Char('X'));
        const int pageHeight = printer.height();
        const std::vector<std::vector<int>> bands = PlanListBands(widths, c, printer.width());

        for (std::size_t b = 0; b < bands.size(); ++b) {
            const std::vector<int>& band = bands[b];
            if (b > 0 && !printer.newPage())
                throw ListExportError("a new page cannot be started");
            painter.drawText(QPoint(0, metrics.ascent()), timeLine);
            int x = 0;
            for (int j : band) {
                const int w = widths[std::size_t(j)];
                painter.drawText(QRect(x, 2 * L, w * c, L), Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine,
                                 headings[j]);
                x += (w + 1) * c;
            }
            painter.drawLine(0, 3 * L + 1, x, 3 * L + 1);

            int line = kFirstListRowLine;
            for (const QStringList& cells : rows) {
                // The same page break test as in PlanListPages. Headings are drawn only on a
                // band's first page, so rows continue from the top of the next one.
                if (std::int64_t(line) * L > std::int64_t(pageHeight) - L) {
                    if (!printer.newPage())
                        throw ListExportError("a new page cannot be started");
                    line = 0;
                }
                int cx = 0;
                for (std::size_t k = 0; k < band.size(); ++k) {
                    const int j = band[k];
                    const int w = widths[std::size_t(j)];
                    painter.drawText(QRect(cx, line * L, w * c, L),
                                     int(ColumnAlignment(columns.GetKind(j))) | Qt::AlignVCenter | Qt::TextSingleLine,
                                     cells.value(j));
                    // The rule stands in the middle of the gap before the column: with c = 10 and
                    // cx = 60 it is drawn at x = 55. The band's first column has none.
                    if (k > 0)
                        painter.drawLine(cx - c / 2, line * L, cx - c / 2, (line + 1) * L);
                    cx += (w + 1) * c;
                }
                ++line;
            }
        }
        if (!painter.end())
            throw ListExportError("the document cannot be ended");
        return true;
    } catch (...) {
        CommServPrint("List printing error\n");
        // The job is aborted before the painter ends, because ending it would complete the
        // document. The painter is inactive when begin itself failed.
        printer.abort();
        if (painter.isActive())
            painter.end();
        return false;
    }
}

// Made on the first call, which needs the application object to exist; the same printer then
// serves later prints, keeping its settings.
QPrinter& ApplicationPrinter()
{
    static QPrinter printer;
    return printer;
}

// "Orders: EUR/USD" becomes "Orders_ EUR_USD". For PDF output with a file name already set, only
// the name changes and the folder stays.
void ProposePrintFileName(QPrinter& printer, const QString& title)
{
    // Only characters every file system takes.
    QString stem = title.trimmed();
    for (QChar& ch : stem)
        if (!ch.isLetterOrNumber() && ch != QLatin1Char(' ') && ch != QLatin1Char('-') && ch != QLatin1Char('_'))
            ch = QLatin1Char('_');
    if (stem.isEmpty())
        stem = QStringLiteral("List");
    printer.setDocName(stem);
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty())
        printer.setOutputFileName(
            QDir(QFileInfo(printer.outputFileName()).absolutePath()).filePath(stem + QStringLiteral(".pdf")));
}

// The nearest window wins: the search starts at the window itself and climbs its parents, skipping
// titles that are missing or blank.
QString PrintTitleOf(const QWidget* window)
{
    for (const QWidget* w = window; w; w = w->parentWidget())
        if (const QString title = w->property(kPrintTitleProperty).toString().trimmed(); !title.isEmpty())
            return title;
    return QStringLiteral("List");
}

void PrintListWindow(CFEListWnd& list)
{
    if (!list.GetColumns())
        return;
    QPrinter& printer = ApplicationPrinter();
    // Proposed before the dialog opens, so the user sees the name there and can change it.
    ProposePrintFileName(printer, PrintTitleOf(&list));
    // No selection, copies and collate (the printer keeps the choices).
    if (!GetDialogService().RunPrintDialog(&list, printer))
        return;
    const QString timeLine = QStringView(CurrentServerTime().FormatDateHourMinute()).toString() +
                             QStringLiteral("   ") + CommConnection::GetLoginName();
    PrintListOn(printer, list.GetModel(), *list.GetColumns(), &list.GetViewRate(), PrintSettings::Read(), timeLine);
}

// Unlike printing, a failure reaches the caller as ListExportError.
void ExportListWindow(CFEListWnd& list)
{
    if (!list.GetColumns())
        return;
    ExportListToFile(list.GetModel(), *list.GetColumns(), &list.GetViewRate());
}
