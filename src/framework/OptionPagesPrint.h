#pragma once
// The print settings of the profile section "Print" (the print font, the export file and where list
// output goes), the printer font made from them, and the list export file.
#include "FontRecord.h"

#include <QFile>
#include <QFont>
#include <QString>

#include <memory>

class ProfileWriteGuard;
class QPaintDevice;

inline constexpr const char16_t* kPrintSection = u"Print";

// The print font of a section: height in tenths of a point ("Size" × 10), "Weight", "Italic",
// "Charset", "Font" (at most 31 characters); the other fields 0.
struct PrintSettings {
    LogFont font;
    QString section;

    // Defaults: 10 points, weight 400, not italic, character set 1, "Courier New".
    static PrintSettings Read(const QString& section = QString::fromUtf16(kPrintSection));
    // Writes "Size" (height / 10), "Weight", "Italic", "Charset" and "Font", in that order, to the
    // section it was read from.
    void Save(ProfileWriteGuard& guard) const;
};

// Every key of the "Print" section.
struct PrintOptions {
    PrintSettings print;
    QString filename;                     // "Filename", default empty
    QString separator = QStringLiteral(" "); // "Separator", one character, written between double quotes
    int file = 0;                         // "File": output to the export file
    int hardcopy = 1;                     // "Hardcopy": output to the printer

    static PrintOptions Read();
    // The print font, then "Filename", "Separator", "File", "Hardcopy".
    void Save(ProfileWriteGuard& guard) const;
};

// The print font as a point font for the device (its vertical resolution turns tenths of a point
// into device units).
QFont CreatePrintFont(QPaintDevice* device, const PrintSettings& settings = PrintSettings::Read());

// Opens the export file named by [Print] Filename for appending UTF-16 text: created when missing,
// never truncated, other writers shut out while it is open; an empty file first gets the byte-order
// mark FF FE. Null when it cannot be opened (error says why).
std::unique_ptr<QFile> OpenListExportFile(QString* error = nullptr);
std::unique_ptr<QFile> OpenListExportFile(const QString& path, QString* error);
