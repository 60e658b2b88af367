#pragma once
// The resource library: one binary resource file (strings, menus, accelerators, icons, bitmaps and a
// version stamp) loaded at start by the name in QelGUI.ini [RESDLL] DLLNAME, after checking that its
// version equals the program's. Every resource is found by its numeric id. Loading, look-ups and
// freeing run on the user-interface thread.
#include <QCursor>
#include <QIcon>
#include <QKeySequence>
#include <QPixmap>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QMenu;
class QMenuBar;

// File name of the resource library when QelGUI.ini names none.
inline constexpr char16_t kDefaultResourceLibrary[] = u"QelRes.rcc";

// The product version of a file: two 32-bit words, most significant first.
struct FileVersion {
    std::uint32_t productMS = 0;
    std::uint32_t productLS = 0;
    friend bool operator==(const FileVersion&, const FileVersion&) = default;
};

// The version of the running program.
FileVersion ProgramFileVersion();
// The version stamp of a resource file; nothing when the file is missing or carries no stamp.
std::optional<FileVersion> ReadFileVersion(const QString& path);
// "%d.%d.%d.%d" of the four 16-bit parts.
QString FormatFileVersion(const FileVersion& version);

// True when the program's and the library's product versions are equal. message is always set:
// "Application version: <v>", then "\nResource version: <v>" when the library's stamp was read.
bool CheckResourceVersion(const QString& libraryName, QString& message);

// Reads [RESDLL] DLLNAME of QelGUI.ini in the working directory (default defaultName), checks the
// version and loads the library. On failure shows why ("Initialization error") and returns false.
bool LoadResourceLibrary(const QString& defaultName = QString::fromUtf16(kDefaultResourceLibrary));
// Frees the library loaded by LoadResourceLibrary (the before-free hook runs first).
void FreeResourceLibrary();

// Loads a resource file directly (no version check, no box); false when it cannot be read.
bool LoadResourceFile(const QString& path);
bool IsResourceLibraryLoaded();
// Where a relative library name is looked for: the program's folder, then the working directory.
QString ResolveResourceLibraryPath(const QString& name);

// Hooks of the layers above (the alert store loads its definitions after the library is loaded and
// saves them before it is freed).
void SetResourceLibraryHooks(std::function<void()> afterLoad, std::function<void()> beforeFree);

// ---- Look-ups by id ----

// A string of the string table; nothing when the library or the id is missing.
std::optional<QString> LoadResString(unsigned id);

// A menu resource: a list of top-level entries, each a command, a separator or a sub-menu.
struct MenuItemDef {
    enum class Kind { Command, Separator, Popup };
    Kind kind = Kind::Command;
    unsigned id = 0; // command id (Command), or 0
    QString text;
    std::vector<MenuItemDef> items; // Popup only
};
const std::vector<MenuItemDef>* FindMenuResource(unsigned id);

// One accelerator: a key and the command it sends.
struct AcceleratorDef {
    QKeySequence key;
    unsigned id = 0;
};
const std::vector<AcceleratorDef>* FindAcceleratorResource(unsigned id);

// Icons and bitmaps; null when missing.
// The path of a packed file of the loaded library (":/..."), empty while none is loaded.
QString ResourceFilePath(const QString& relative);
QIcon LoadResIcon(unsigned id);
// A cursor of the library with its hot spot at the image's centre; the fallback shape when the
// library has none.
QCursor LoadResCursor(unsigned id, Qt::CursorShape fallback);
bool HasResCursor(unsigned id);
QPixmap LoadResBitmap(unsigned id);
bool HasResIcon(unsigned id);
bool HasResBitmap(unsigned id);
