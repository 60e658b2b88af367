/*
 * Carries the print settings between the profile and memory, builds the printer font from them and
 * opens the list export file. PrintOptions leaves the font keys to its nested PrintSettings, for
 * reading as for saving. Reading asks AppProfile() for the profile, while saving goes through the
 * guard the caller passes in. The path overload of OpenListExportFile does the opening; the other
 * one only looks the path up first.
 */
#include "OptionPagesPrint.h"

#include "Profile.h"
#include "ProfileWriteGuard.h"

#include <QPaintDevice>

#include <algorithm>

#include <sys/file.h>

namespace {

std::u16string U16(const QString& s) { return s.toStdU16String(); }

} // namespace

PrintSettings PrintSettings::Read(const QString& section)
{
    const ProfileFile profile = AppProfile();
    const std::u16string s = U16(section);
    PrintSettings p;
    p.section = section;
    p.font = LogFont{};
    // The profile holds whole points and the field tenths: "Size" 12 becomes 120, and Save divides
    // it back to 12.
    p.font.height = profile.GetInt(s, u"Size", 10) * 10;
    p.font.weight = profile.GetInt(s, u"Weight", 400);
    p.font.italic = static_cast<std::uint8_t>(profile.GetInt(s, u"Italic", 0));
    p.font.charSet = static_cast<std::uint8_t>(profile.GetInt(s, u"Charset", 1));
    p.font.faceName = QStringView(profile.GetString(s, u"Font", u"Courier New")).toString().left(31);
    return p;
}

void PrintSettings::Save(ProfileWriteGuard& guard) const
{
    const std::u16string s = U16(section);
    guard.WriteInt(s, u"Size", font.height / 10);
    guard.WriteInt(s, u"Weight", font.weight);
    guard.WriteInt(s, u"Italic", font.italic);
    guard.WriteInt(s, u"Charset", font.charSet);
    guard.Write(s, u"Font", U16(font.faceName));
}

PrintOptions PrintOptions::Read()
{
    const ProfileFile profile = AppProfile();
    PrintOptions o;
    o.print = PrintSettings::Read();
    o.filename = QStringView(profile.GetString(kPrintSection, u"Filename", u"")).toString();
    o.separator = QStringView(profile.GetString(kPrintSection, u"Separator", u" ")).toString();
    o.file = profile.GetInt(kPrintSection, u"File", 0);
    o.hardcopy = profile.GetInt(kPrintSection, u"Hardcopy", 1);
    return o;
}

void PrintOptions::Save(ProfileWriteGuard& guard) const
{
    print.Save(guard);
    guard.Write(kPrintSection, u"Filename", U16(filename));
    // A lone space goes out as three characters, quote, space, quote, so the stored value is not
    // blank.
    guard.Write(kPrintSection, u"Separator", U16(QLatin1Char('"') + separator + QLatin1Char('"')));
    guard.WriteInt(kPrintSection, u"File", file);
    guard.WriteInt(kPrintSection, u"Hardcopy", hardcopy);
}

QFont CreatePrintFont(QPaintDevice* device, const PrintSettings& settings)
{
    QFont f(settings.font.faceName);
    f.setPointSizeF(settings.font.height / 10.0);
    // A weight of 0 or less keeps QFont's default; others are held to Qt's range, so 1200 becomes
    // 1000.
    if (settings.font.weight > 0)
        f.setWeight(static_cast<QFont::Weight>(std::clamp(settings.font.weight, 1, 1000)));
    f.setItalic(settings.font.italic != 0);
    return device ? QFont(f, device) : f;
}

std::unique_ptr<QFile> OpenListExportFile(QString* error)
{
    const QString path = QStringView(AppProfile().GetString(kPrintSection, u"Filename", u"")).toString();
    return OpenListExportFile(path, error);
}

std::unique_ptr<QFile> OpenListExportFile(const QString& path, QString* error)
{
    // Every failure leaves through here; error may be null. A file already opened is closed when
    // its unique_ptr goes out of scope.
    auto fail = [&](const QString& why) -> std::unique_ptr<QFile> {
        if (error)
            *error = why;
        return nullptr;
    };
    if (path.isEmpty())
        return fail(QStringLiteral("No export file is set."));
    auto file = std::make_unique<QFile>(path);
    // ReadWrite creates a missing file but keeps existing content, which WriteOnly alone would
    // truncate before the lock is even tried.
    if (!file->open(QIODevice::ReadWrite))
        return fail(file->errorString());
    // Other writers are shut out while the list is written.
    if (::flock(file->handle(), LOCK_EX | LOCK_NB) != 0)
        return fail(QStringLiteral("The file is in use: ") + path);
    // The size is taken only once the lock is held, so writing starts after whatever an earlier
    // holder appended.
    if (!file->seek(file->size()))
        return fail(file->errorString());
    if (file->size() == 0) {
        const char bom[2] = {'\xFF', '\xFE'};
        if (file->write(bom, 2) != 2)
            return fail(file->errorString());
    }
    // The lock belongs to the open descriptor and lasts until the caller closes or destroys the
    // file.
    return file;
}
