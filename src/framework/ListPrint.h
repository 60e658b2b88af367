#pragma once
// Printing and export of a list window. Both read the rows through the list's model in model
// order (rows from 0 while the model can make them current) and the columns through its column set
// in display order, with the list's display currency.
//
// Export: one block appended to the file of [Print] Filename as UTF-16LE text (the file gets the
// byte-order mark when it is empty): the headings each followed by the separator, then the server
// time "dd/mm/yy hh:mm:ss", CRLF; one line per row, every cell followed by the separator, CRLF;
// then an empty line (CRLF).
//
// Printing: a "QEL List" document on the application's printer in the [Print] font: a time and
// login line, the headings centred on line 2 with a rule under them, the rows from line 4 on with
// a thin line between cells. Column widths are counted in characters of the widest heading or cell.
// A new page starts (line 0, no repeated headings) before a row when line × L > page height - L.
// No column is lost to the page's width: the columns that fit make one band, printed whole as
// above; the columns after it continue in further bands, each from a new page with the time line
// and its own headings, and each repeating the first column so its rows can be told apart.
#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>
#include <vector>

class CFEListWnd;
class ColumnSetBase;
class CurRate;
class DSTableBase;
class QIODevice;
class QPrinter;
class QWidget;
struct PrintSettings;

// The export file could not be opened or written; its text names the file and the reason.
class ListExportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The headings of the visible columns, in display order.
QStringList ListHeadings(const ColumnSetBase& columns);
// Calls `row` with the cell texts of every row (display order), from row 0 while the model can
// select it. The model's lock is held for each row, not over the whole run.
void ForEachListRow(DSTableBase* model, const ColumnSetBase& columns, const CurRate* viewRate,
                    const std::function<void(const QStringList& cells)>& row);

// Appends one export block to `out` (already positioned; the byte-order mark is the opener's).
// Each line is written as soon as it is complete. Throws ListExportError when a write fails.
void WriteListExport(QIODevice& out, DSTableBase* model, const ColumnSetBase& columns, const CurRate* viewRate,
                     const QString& separator, const QString& timeText);

// Opens the export file of [Print] Filename and appends the list's block with [Print] Separator
// and the server time. Throws ListExportError when the file cannot be opened (nothing is written).
void ExportListToFile(DSTableBase* model, const ColumnSetBase& columns, const CurRate* viewRate);

// One page of a printed list: the rows it holds and the line its first row is drawn on.
struct ListPage {
    int firstRow = 0;
    int rowCount = 0;
    int firstLine = 0;
    friend bool operator==(const ListPage&, const ListPage&) = default;
};
// The first line of the rows on the first page (time line, blank line, headings, rule).
inline constexpr int kFirstListRowLine = 4;
// Splits rowCount rows into pages of pageHeight device units with a line height of lineHeight:
// before each row, when line × lineHeight > pageHeight - lineHeight, a new page starts at line 0.
// There is always at least one page.
std::vector<ListPage> PlanListPages(int rowCount, int lineHeight, int pageHeight);

// Splits the visible columns (widths in characters, display order) into bands that fit a page of
// pageWidth device units with a character width of charWidth: a column of w characters takes
// w × charWidth and is followed by one character of room. Each band holds at least one column of
// its own; a band after the first starts with column 0 when column 0 and the band's first new
// column fit together. Every column is in exactly one band besides those repeats. No columns: one
// empty band.
std::vector<std::vector<int>> PlanListBands(const std::vector<int>& widths, int charWidth, int pageWidth);

// Prints the list on a printer that is ready (its output chosen) as a "QEL List" document with the
// font of the settings. Any error writes "List printing error\n" to the messaging library's log,
// aborts the job and returns false.
bool PrintListOn(QPrinter& printer, DSTableBase* model, const ColumnSetBase& columns, const CurRate* viewRate,
                 const PrintSettings& settings, const QString& timeLine);

// The program's one printer: the print dialog keeps its choices there for the next print.
QPrinter& ApplicationPrinter();

// Before the print dialog: the file the dialog proposes is named for this print ("<title>.pdf"),
// in the folder of the previous print to a file, not that print's own name. The title also
// becomes the document's name until the print starts (the dialog names a first file after it).
void ProposePrintFileName(QPrinter& printer, const QString& title);
// The window property that names what a window prints ("Market View"); the list's print takes
// the nearest one among the list and its parents.
inline constexpr const char* kPrintTitleProperty = "printTitle";
QString PrintTitleOf(const QWidget* window);

// The base behaviour of a list window: print after the print dialog (through the dialog service;
// anything but OK does nothing), and export.
void PrintListWindow(CFEListWnd& list);
void ExportListWindow(CFEListWnd& list);
