#pragma once
// Printing and export of the report a report page shows (trade and repo reports print the same
// lines): [Print] File appends the report to the list export file, [Print] Hardcopy prints it after
// the print dialog (a PDF when the user chooses a file there).
#include <QString>
#include <QStringList>

class QFont;
class QIODevice;
class QPainter;
class QPrinter;
class QWidget;
struct PrintSettings;

// Draws the report page with the font on the painter's device: the heading at two character
// widths from the left, a rule under it 32 characters long, then one line each from line 2 on.
void PaintReportPage(QPainter& painter, const QFont& font, const QString& heading, const QStringList& lines);

// Prints that page in the settings' font as document docName. On any failure
// "<what> printing error\n" goes to the messaging log, the job is aborted and false returned.
bool PrintReportOn(QPrinter& printer, const QString& docName, const QString& heading, const QStringList& lines,
                   const PrintSettings& settings, const QString& what);

// The export block: the title line, then the lines, each ended by CR LF, the last one beginning
// with "reply: " instead of "Reply: ". False when a write fails.
bool WriteReportText(QIODevice& out, const QString& title, const QStringList& lines);

// The page's print command: export and print as the [Print] settings say. title is "Trade" (the
// document is "QEL Trade"); the heading is "<title> [<Name1> <Name3>]". An export file that cannot
// be written is reported in a box; false when nothing went out.
bool OutputReport(QWidget* parent, const QString& title, const QStringList& lines);
