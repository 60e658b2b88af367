#pragma once
// Colour schemes: INI files beside the application's profile that hold a "ColorTable" section. A
// scheme is named by its plain file name; every operation works on an explicit path inside the
// scheme folder, and the application's profile is never swapped for a scheme file.
#include <QString>
#include <QStringList>

class CColorTableBase;
class ProfileWriteGuard;

class ColorSchemes {
public:
    // The names of the profile's own colours and of the built-in colours in the scheme box.
    static QString CurrentName();
    static QString BuiltInName();
    // The profile's own file name; never offered, loaded over, saved over or deleted as a scheme.
    static QString ProfileName();

    // folder: where the scheme files are; guard: the gate of scheme writes (null: the colour table's).
    explicit ColorSchemes(QString folder, ProfileWriteGuard* guard = nullptr);
    // The schemes beside the application's profile.
    static ColorSchemes ForAppProfile(ProfileWriteGuard* guard = nullptr);
    // The folder of a profile path ("." when the path names no folder).
    static QString FolderOf(const QString& profilePath);

    const QString& Folder() const { return folder_; }

    // False for an empty name, the two built-in names and the profile's own name (any letter case).
    static bool IsSchemeFile(const QString& name);
    // Empty when name is a plain scheme file name in the folder; else the text that says why not
    // (separators, "." or "..", control characters, a name that is no scheme file).
    QString CheckName(const QString& name) const;
    // The full path of a scheme name (check it first).
    QString PathOf(const QString& name) const;

    // The scheme files of the folder: "*.ini" (any letter case) with a non-empty "ColorTable"
    // section, the profile itself left out, sorted by name.
    QStringList List() const;

    // Sets the current colours of table from the scheme; items without a key keep their colours.
    // A missing or unreadable file, a file without colours or any bad value is refused with a text
    // in error, and the table is left unchanged.
    bool Load(const QString& name, CColorTableBase& table, QString* error = nullptr) const;
    // Writes every current colour of table to the scheme's "ColorTable" section (no currency list).
    bool Save(const QString& name, const CColorTableBase& table, QString* error = nullptr) const;
    // Deletes the scheme file.
    bool Remove(const QString& name, QString* error = nullptr) const;

private:
    ProfileWriteGuard& Guard() const;

    QString folder_;
    ProfileWriteGuard* guard_;
};
