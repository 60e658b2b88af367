/*
 * Keeps colour schemes as ini files in the folder of the application's profile, each colour a
 * decimal number under a "group:item" key in one section. Load, Save and Remove first pass the
 * name through CheckName, then form the path, and report failure by returning false with a text
 * for the user. List offers only files that have entries in that section. The profile itself lies
 * in the same folder, and IsSchemeFile keeps it out of all four.
 */
#include "ColorSchemes.h"

#include "ColorTable.h"
#include "Profile.h"
#include "ProfileWriteGuard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <utility>
#include <vector>

namespace {

constexpr char16_t kSection[] = u"ColorTable";

// Callers may pass null when they need only the true or false result.
void SetError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

QString ItemKey(const QString& group, const QString& item) { return group + QLatin1Char(':') + item; }

// A stored colour: decimal text of a value from 0 to 0xFFFFFF, nothing else.
std::optional<COLORREF> ParseColor(const std::u16string& text)
{
    // Ten digits fit easily into 64 bits, so "9999999999" is converted correctly and then refused
    // by the range check instead of wrapping. "16777215" is accepted, "16777216" is too large, and
    // "-1" or "0xFF" fail the pattern.
    static const QRegularExpression number(QStringLiteral("^\\+?[0-9]{1,10}$"));
    const QString t = QStringView(text).toString().trimmed();
    if (!number.match(t).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qulonglong v = t.toULongLong(&ok);
    if (!ok || v > 0xFFFFFF)
        return std::nullopt;
    return static_cast<COLORREF>(v);
}

// ProfileFile is given a byte string, so the name is put into the encoding Qt uses for file names.
std::string LocalPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

} // namespace

QString ColorSchemes::CurrentName() { return QStringLiteral("<Current>"); }
QString ColorSchemes::BuiltInName() { return QStringLiteral("<Vorna Default>"); }
QString ColorSchemes::ProfileName() { return QStringLiteral("USER.ini"); }

ColorSchemes::ColorSchemes(QString folder, ProfileWriteGuard* guard) : folder_(std::move(folder)), guard_(guard) {}

ColorSchemes ColorSchemes::ForAppProfile(ProfileWriteGuard* guard)
{
    return ColorSchemes(FolderOf(QFile::decodeName(QByteArray::fromStdString(AppProfilePath()))), guard);
}

// The slash is kept: "/a/b/USER.ini" gives "/a/b/". A bare file name gives ".", the working
// directory.
QString ColorSchemes::FolderOf(const QString& profilePath)
{
    const int slash = profilePath.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QStringLiteral(".") : profilePath.left(slash + 1);
}

// The profile's name is compared without regard to case, so "user.INI" is refused too, also where
// the file system treats both as one file.
bool ColorSchemes::IsSchemeFile(const QString& name)
{
    return !name.isEmpty() && name != CurrentName() && name != BuiltInName() &&
           name.compare(ProfileName(), Qt::CaseInsensitive) != 0;
}

// Returns an empty text for an acceptable name, otherwise the message to show. Refusing both kinds
// of slash and the dot names keeps the path formed from the name inside the scheme folder.
QString ColorSchemes::CheckName(const QString& name) const
{
    if (name.isEmpty())
        return QStringLiteral("A colour scheme needs a name.");
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return QStringLiteral("The colour scheme name \"%1\" must not contain a folder: schemes are kept in %2.")
            .arg(name, folder_);
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("\"%1\" is no colour scheme name.").arg(name);
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return QStringLiteral("The colour scheme name \"%1\" holds a control character.").arg(name);
    }
    if (!IsSchemeFile(name))
        return QStringLiteral("\"%1\" is no colour scheme file.").arg(name);
    return {};
}

// QDir::filePath returns an absolute name unchanged, ignoring the folder; Load, Save and Remove
// therefore call CheckName first.
QString ColorSchemes::PathOf(const QString& name) const { return QDir(folder_).filePath(name); }

// A guard passed to the constructor is not owned and must outlive this object; without one the
// colour table's guard is used.
ProfileWriteGuard& ColorSchemes::Guard() const { return guard_ ? *guard_ : ColorTableWriteGuard(); }

// Each candidate is opened and its section read, so other ini files in the folder do not appear.
// The names come without a path, in the form Load and Remove expect.
QStringList ColorSchemes::List() const
{
    QStringList names;
    const QStringList files =
        QDir(folder_).entryList({QStringLiteral("*.ini")}, QDir::Files | QDir::Readable, QDir::Name);
    for (const QString& file : files) {
        if (!IsSchemeFile(file))
            continue;
        if (!ProfileFile(LocalPath(PathOf(file))).GetSection(kSection).empty())
            names.push_back(file);
    }
    return names;
}

// Works in two passes: the first parses and collects, the second sets the colours. One bad value
// thus leaves the whole table unchanged. Items the file does not mention keep their present
// colour, so a partial scheme changes only what it names.
bool ColorSchemes::Load(const QString& name, CColorTableBase& table, QString* error) const
{
    if (QString why = CheckName(name); !why.isEmpty()) {
        SetError(error, why);
        return false;
    }
    const QString path = PathOf(name);
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile()) {
        SetError(error, QStringLiteral("The colour scheme \"%1\" does not exist.").arg(path));
        return false;
    }
    // Opened only to tell an unreadable file from one without colours, which get different
    // messages.
    if (QFile probe(path); !probe.open(QIODevice::ReadOnly)) {
        SetError(error, QStringLiteral("The colour scheme \"%1\" cannot be read.").arg(path));
        return false;
    }
    const ProfileFile file(LocalPath(path));
    if (file.GetSection(kSection).empty()) {
        SetError(error, QStringLiteral("The file \"%1\" holds no colour scheme.").arg(path));
        return false;
    }
    // Every value is checked before the first colour changes.
    std::vector<std::pair<CColorItem*, COLORREF>> changes;
    for (const auto& group : table.Current()) {
        for (const auto& item : group->Items()) {
            const QString key = ItemKey(group->Name(), item->Name());
            const auto text = file.Find(kSection, key.toStdU16String());
            if (!text)
                continue;
            const auto color = ParseColor(*text);
            if (!color) {
                SetError(error, QStringLiteral("The colour scheme \"%1\" has a bad colour for \"%2\": \"%3\".")
                                    .arg(path, key, QStringView(*text).toString()));
                return false;
            }
            changes.emplace_back(item.get(), *color);
        }
    }
    for (const auto& [item, color] : changes)
        item->SetColor(color);
    return true;
}

// Colours are written as the decimal text ParseColor accepts: 0xD77800 becomes "14120960". Values
// already stored are skipped, so saving an unchanged scheme again writes nothing. The first failed
// write ends the loop with an error.
bool ColorSchemes::Save(const QString& name, const CColorTableBase& table, QString* error) const
{
    if (QString why = CheckName(name); !why.isEmpty()) {
        SetError(error, why);
        return false;
    }
    const QString path = PathOf(name);
    // Checked before the file is opened, so a guard that has already failed stops the save before
    // any value is written.
    if (Guard().IsFailed()) {
        SetError(error, QStringLiteral("Settings cannot be written; the colour scheme \"%1\" was not saved.").arg(path));
        return false;
    }
    ProfileFile file(LocalPath(path));
    for (const auto& group : table.Current()) {
        for (const auto& item : group->Items()) {
            const std::u16string key = ItemKey(group->Name(), item->Name()).toStdU16String();
            const std::u16string value = QString::number(static_cast<int>(item->Color())).toStdU16String();
            if (const auto old = file.Find(kSection, key); old && *old == value)
                continue;
            if (!file.WriteString(kSection, key, value)) {
                SetError(error, QStringLiteral("The colour scheme \"%1\" cannot be written.").arg(path));
                return false;
            }
        }
    }
    return true;
}

// QFile::remove also fails for a file that is already gone, so deleting a vanished scheme is
// reported as an error.
bool ColorSchemes::Remove(const QString& name, QString* error) const
{
    if (QString why = CheckName(name); !why.isEmpty()) {
        SetError(error, why);
        return false;
    }
    const QString path = PathOf(name);
    if (!QFile::remove(path)) {
        SetError(error, QStringLiteral("The colour scheme \"%1\" cannot be deleted.").arg(path));
        return false;
    }
    return true;
}
