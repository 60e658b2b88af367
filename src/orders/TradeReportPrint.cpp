/*
 * Sends a report's title and lines to the list export file, to the printer, or to both, as the
 * print options say. OutputReport drives it: the file is written first, then the print dialog
 * decides whether PrintReportOn opens a painter and has PaintReportPage draw the page. The two
 * outputs are independent, so a failed export does not stop the printout.
 */
#include "TradeReportPrint.h"

#include "CommConnection.h"
#include "CommServ.h"
#include "ListPrint.h"
#include "OptionPagesPrint.h"
#include "UiServices.h"

#include <QFile>
#include <QFontMetrics>
#include <QIODevice>
#include <QMessageBox>
#include <QPainter>
#include <QPrinter>

#include <algorithm>
#include <memory>

void PaintReportPage(QPainter& painter, const QFont& font, const QString& heading, const QStringList& lines)
{
    painter.setFont(font);
    const QFontMetrics metrics(font, painter.device());
    const int h = std::max(1, metrics.height() + std::max(0, metrics.leading()));
    const int w = std::max(1, metrics.averageCharWidth());
    painter.drawText(QPoint(2 * w, metrics.ascent()), heading);
    painter.drawLine(0, h + 1, 32 * w, h + 1);
    // drawText takes the baseline, hence the added ascent. Row 1 is left to the rule: with a row
    // height of 20 and an ascent of 15, the first line's baseline is at 55.
    for (int i = 0; i < lines.size(); ++i) painter.drawText(QPoint(0, (i + 2) * h + metrics.ascent()), lines[i]);
}

bool PrintReportOn(QPrinter& printer, const QString& docName, const QString& heading, const QStringList& lines,
                   const PrintSettings& settings, const QString& what)
{
    QPainter painter;
    printer.setDocName(docName);
    bool ok = painter.begin(&printer);
    if (ok) {
        PaintReportPage(painter, CreatePrintFont(&printer, settings), heading, lines);
        // end() can fail too, so its result counts as part of the print's success.
        ok = painter.end();
    }
    if (!ok) {
        CommServPrint((what + QStringLiteral(" printing error\n")).toLocal8Bit().constData());
        printer.abort();
        if (painter.isActive()) painter.end();
    }
    return ok;
}

bool WriteReportText(QIODevice& out, const QString& title, const QStringList& lines)
{
    QString text = title + QStringLiteral("\r\n");
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (i == lines.size() - 1 && line.startsWith(QStringLiteral("Reply: "))) line.replace(0, 1, QLatin1Char('r'));
        text += line + QStringLiteral("\r\n");
    }
    // The size is in bytes, two for each UTF-16 unit.
    const QByteArray bytes(reinterpret_cast<const char*>(text.utf16()), text.size() * 2); // UTF-16LE like the list export
    return out.write(bytes) == bytes.size();
}

bool OutputReport(QWidget* parent, const QString& title, const QStringList& lines)
{
    const PrintOptions options = PrintOptions::Read();
    bool any = false;
    if (options.file) {
        QString why;
        // The file object lives only in this block, so it is closed before the print dialog opens.
        std::unique_ptr<QFile> file = OpenListExportFile(options.filename, &why);
        if (!file || !WriteReportText(*file, title, lines)) {
            QMessageBox::warning(parent, title, QStringLiteral("The list export file %1 cannot be written: %2")
                                                    .arg(options.filename, file ? file->errorString() : why));
        } else {
            any = true;
        }
    }
    if (options.hardcopy) {
        QPrinter& printer = ApplicationPrinter();
        if (GetDialogService().RunPrintDialog(parent, printer)) {
            const QString heading = QStringLiteral("%1 [%2 %3]").arg(title, CommConnection::GetName1(), CommConnection::GetName3());
            // PrintReportOn must stay left of ||; the other way round, a successful export would
            // skip the printing.
            any = PrintReportOn(printer, QStringLiteral("QEL ") + title, heading, lines, options.print, title) || any;
        }
    }
    return any;
}
