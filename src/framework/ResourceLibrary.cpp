/*
 * Keeps one Qt binary resource file registered under a private root and answers look-ups by id
 * from it. LoadResourceLibrary takes the name from the profile file, compares version stamps
 * through a short probe registration, then lets LoadResourceFile register the file and parse its
 * three JSON tables into the single Library object. Strings, menus and accelerators are then
 * served from that object's maps, while images are read from the registered file by path.
 */
#include "ResourceLibrary.h"

#include "Notifier.h"
#include "Profile.h"

#include <cstdlib>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QResource>

#include <map>

namespace {

// Registered resources live under this root, out of the way of resources built into the program.
const QString kRoot = QStringLiteral("/vorna-res");
const QString kProbeRoot = QStringLiteral("/vorna-res-probe");

// FindMenuResource and FindAcceleratorResource hand out addresses inside these maps. Unload
// replaces the whole object, so such a pointer must not be kept across a load or a free.
struct Library {
    QString path; // registered file; empty when none
    std::map<unsigned, QString> strings;
    std::map<unsigned, std::vector<MenuItemDef>> menus;
    std::map<unsigned, std::vector<AcceleratorDef>> accelerators;
};

// Built at first use, which comes before LoadResourceFile registers Unload with std::atexit. Exit
// work runs in reverse order, so Unload still finds the object alive.
Library& Lib()
{
    static Library lib;
    return lib;
}

std::function<void()>& AfterLoadHook()
{
    static std::function<void()> hook;
    return hook;
}

std::function<void()>& BeforeFreeHook()
{
    static std::function<void()> hook;
    return hook;
}

std::optional<QJsonObject> ReadJsonObject(const QString& resourcePath)
{
    QFile f(resourcePath);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &err);
    // A top-level array is refused as well as broken JSON, because the tables are keyed by id. An
    // empty file fails too.
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

std::optional<unsigned> IdOfKey(const QString& key)
{
    bool ok = false;
    const uint id = key.toUInt(&ok);
    if (!ok)
        return std::nullopt;
    return id;
}

// Appends to out in array order and calls itself for the entries of a popup. One bad entry at any
// depth fails the whole call; out then holds the entries read before it, and the callers drop
// them.
bool ParseMenuItems(const QJsonArray& array, std::vector<MenuItemDef>& out)
{
    for (const QJsonValue& v : array) {
        if (!v.isObject())
            return false;
        const QJsonObject o = v.toObject();
        MenuItemDef item;
        if (o.value(QStringLiteral("separator")).toBool()) {
            item.kind = MenuItemDef::Kind::Separator;
        } else if (o.contains(QStringLiteral("popup"))) {
            item.kind = MenuItemDef::Kind::Popup;
            item.text = o.value(QStringLiteral("popup")).toString();
            if (!ParseMenuItems(o.value(QStringLiteral("items")).toArray(), item.items))
                return false;
        } else {
            // A missing, non-numeric or fractional id comes back as -1 and fails the range test,
            // so commands get 1 to 65535 and 0 stays free for entries without a command.
            const int id = o.value(QStringLiteral("id")).toInt(-1);
            if (id <= 0 || id > 0xFFFF)
                return false;
            item.kind = MenuItemDef::Kind::Command;
            item.id = static_cast<unsigned>(id);
            item.text = o.value(QStringLiteral("text")).toString();
        }
        out.push_back(std::move(item));
    }
    return true;
}

// Reads the tables of the registered file into lib; false when any of them is malformed.
bool ParseTables(Library& lib)
{
    const auto strings = ReadJsonObject(QStringLiteral(":") + kRoot + QStringLiteral("/strings.json"));
    const auto menus = ReadJsonObject(QStringLiteral(":") + kRoot + QStringLiteral("/menus.json"));
    const auto accels = ReadJsonObject(QStringLiteral(":") + kRoot + QStringLiteral("/accelerators.json"));
    if (!strings || !menus || !accels)
        return false;
    for (auto it = strings->begin(); it != strings->end(); ++it) {
        const auto id = IdOfKey(it.key());
        if (!id || !it.value().isString())
            return false;
        // Two spellings of one number, such as 7 and 07, land on the same id, and the one visited
        // later wins.
        lib.strings[*id] = it.value().toString();
    }
    for (auto it = menus->begin(); it != menus->end(); ++it) {
        const auto id = IdOfKey(it.key());
        std::vector<MenuItemDef> items;
        if (!id || !ParseMenuItems(it.value().toArray(), items))
            return false;
        lib.menus[*id] = std::move(items);
    }
    for (auto it = accels->begin(); it != accels->end(); ++it) {
        const auto id = IdOfKey(it.key());
        if (!id)
            return false;
        std::vector<AcceleratorDef> table;
        for (const QJsonValue& v : it.value().toArray()) {
            const QJsonObject o = v.toObject();
            AcceleratorDef a;
            // The portable form keeps names such as Ctrl+S independent of the user's language.
            // Empty text gives an empty sequence, which is refused below.
            a.key = QKeySequence(o.value(QStringLiteral("key")).toString(), QKeySequence::PortableText);
            const int cmd = o.value(QStringLiteral("id")).toInt(-1);
            if (a.key.isEmpty() || cmd <= 0 || cmd > 0xFFFF)
                return false;
            a.id = static_cast<unsigned>(cmd);
            table.push_back(a);
        }
        lib.accelerators[*id] = std::move(table);
    }
    return true;
}

// "a.b.c.d" with four parts of 0..65535.
std::optional<FileVersion> ParseVersionText(const QString& text)
{
    // split keeps empty parts, so 1.2..4 yields four parts and fails at the empty third one.
    const QStringList parts = text.trimmed().split(QLatin1Char('.'));
    if (parts.size() != 4)
        return std::nullopt;
    std::uint32_t p[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        const uint v = parts[i].toUInt(&ok);
        if (!ok || v > 0xFFFF)
            return std::nullopt;
        p[i] = v;
    }
    return FileVersion{(p[0] << 16) | p[1], (p[2] << 16) | p[3]};
}

} // namespace

FileVersion ProgramFileVersion()
{
    return FileVersion{(std::uint32_t{VORNA_VERSION_A} << 16) | VORNA_VERSION_B,
                       (std::uint32_t{VORNA_VERSION_C} << 16) | VORNA_VERSION_D};
}

// Works while a library is loaded, because the probe root differs from kRoot. Once registered, the
// file is unregistered again even when its stamp cannot be opened or parsed.
std::optional<FileVersion> ReadFileVersion(const QString& path)
{
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return std::nullopt;
    // Registered under a private root only for the time of the read.
    if (!QResource::registerResource(path, kProbeRoot))
        return std::nullopt;
    std::optional<FileVersion> version;
    QFile f(QStringLiteral(":") + kProbeRoot + QStringLiteral("/version"));
    // The longest valid text, 65535.65535.65535.65535, has 23 characters; 64 bytes leave room for
    // white space, which the parser trims.
    if (f.open(QIODevice::ReadOnly))
        version = ParseVersionText(QString::fromUtf8(f.read(64)));
    // Closed first, because the open file reads data that belongs to the registration.
    f.close();
    QResource::unregisterResource(path, kProbeRoot);
    return version;
}

QString FormatFileVersion(const FileVersion& v)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(v.productMS >> 16)
        .arg(v.productMS & 0xFFFF)
        .arg(v.productLS >> 16)
        .arg(v.productLS & 0xFFFF);
}

// The message grows as facts become known: one line when the library's stamp could not be read,
// two when the versions were compared.
bool CheckResourceVersion(const QString& libraryName, QString& message)
{
    message.clear();
    const FileVersion program = ProgramFileVersion();
    message = QStringLiteral("Application version: ") + FormatFileVersion(program);
    const auto library = ReadFileVersion(ResolveResourceLibraryPath(libraryName));
    if (!library)
        return false;
    message += QStringLiteral("\nResource version: ") + FormatFileVersion(*library);
    return *library == program;
}

QString ResolveResourceLibraryPath(const QString& name)
{
    // An empty name stays empty, so the callers' file tests refuse it.
    if (name.isEmpty() || QDir::isAbsolutePath(name))
        return name;
    if (QCoreApplication::instance()) {
        const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(name);
        if (QFileInfo(beside).isFile())
            return beside;
    }
    return QDir::current().filePath(name);
}

namespace {
// May run with nothing loaded. Unregistering comes first, as the reset wipes the path it needs.
// The hooks are not called from here.
void Unload()
{
    Library& lib = Lib();
    if (!lib.path.isEmpty())
        QResource::unregisterResource(lib.path, kRoot);
    lib = Library{};
}
} // namespace

bool LoadResourceFile(const QString& path)
{
    // The old library goes before the new path is tested, so a failed load leaves none loaded.
    Unload();
    Library& lib = Lib();
    if (path.isEmpty() || !QFileInfo(path).isFile() || !QResource::registerResource(path, kRoot))
        return false;
    // Qt keeps a registered file until it is unregistered; its own list dies at exit without
    // freeing it. Registered after Qt's list exists, this runs before the list's end.
    static const bool unloadAtExit = (std::atexit(Unload), true);
    (void)unloadAtExit;
    // Set before parsing: Unload recognises a registration by this path, so after a malformed
    // table it can still unregister the file and drop the tables filled so far.
    lib.path = path;
    if (!ParseTables(lib)) {
        Unload();
        return false;
    }
    return true;
}

bool LoadResourceLibrary(const QString& defaultName)
{
    const std::string ini = QDir::current().filePath(QStringLiteral("QelGUI.ini")).toStdString();
    std::u16string name = ProfileFile(ini).GetString(u"RESDLL", u"DLLNAME", defaultName.toStdU16String());
    if (name.size() > 259)
        name.resize(259);
    const QString libraryName = QStringView(name).toString();

    QString message;
    // A missing file already fails here, with just the application's version in the box. The probe
    // registration has ended before LoadResourceFile makes the lasting one.
    if (!CheckResourceVersion(libraryName, message)) {
        GetNotifier().MessageBox(message.toStdU16String(), u"Initialization error", BoxButtons::Ok);
        return false;
    }
    if (!LoadResourceFile(ResolveResourceLibraryPath(libraryName))) {
        GetNotifier().MessageBox((QStringLiteral("Resource library not found. ") + libraryName).toStdU16String(),
                                 u"Initialization error", BoxButtons::Ok);
        return false;
    }
    // Runs with the tables in place, so the hook can look up resources. The test is needed because
    // calling an empty std::function throws.
    if (AfterLoadHook())
        AfterLoadHook()();
    return true;
}

void FreeResourceLibrary()
{
    Library& lib = Lib();
    if (lib.path.isEmpty())
        return;
    // Runs before Unload so that the hook can still use the library. With nothing loaded the
    // function has returned above, so a second free does not repeat it.
    if (BeforeFreeHook())
        BeforeFreeHook()();
    Unload();
}

bool IsResourceLibraryLoaded() { return !Lib().path.isEmpty(); }

void SetResourceLibraryHooks(std::function<void()> afterLoad, std::function<void()> beforeFree)
{
    AfterLoadHook() = std::move(afterLoad);
    BeforeFreeHook() = std::move(beforeFree);
}

std::optional<QString> LoadResString(unsigned id)
{
    const auto& strings = Lib().strings;
    const auto it = strings.find(id);
    if (it == strings.end())
        return std::nullopt;
    return it->second;
}

const std::vector<MenuItemDef>* FindMenuResource(unsigned id)
{
    const auto& menus = Lib().menus;
    const auto it = menus.find(id);
    // Null means the id is unknown; a known menu without entries gives a pointer to an empty list.
    return it == menus.end() ? nullptr : &it->second;
}

const std::vector<AcceleratorDef>* FindAcceleratorResource(unsigned id)
{
    const auto& accels = Lib().accelerators;
    const auto it = accels.find(id);
    return it == accels.end() ? nullptr : &it->second;
}

QString ResourceFilePath(const QString& relative)
{
    if (!IsResourceLibraryLoaded()) return QString();
    return QStringLiteral(":%1/%2").arg(kRoot, relative);
}

namespace {
QString ImagePath(const char* folder, unsigned id)
{
    return QStringLiteral(":%1/%2/%3.png").arg(kRoot, QLatin1String(folder)).arg(id);
}
} // namespace

bool HasResIcon(unsigned id) { return IsResourceLibraryLoaded() && QFile::exists(ImagePath("icons", id)); }
bool HasResBitmap(unsigned id) { return IsResourceLibraryLoaded() && QFile::exists(ImagePath("bitmaps", id)); }

bool HasResCursor(unsigned id) { return IsResourceLibraryLoaded() && QFile::exists(ImagePath("cursors", id)); }

QCursor LoadResCursor(unsigned id, Qt::CursorShape fallback)
{
    if (!HasResCursor(id)) return QCursor(fallback);
    const QPixmap image(ImagePath("cursors", id));
    // A file can exist and still not decode, hence the second fallback. A 32 by 32 image gets its
    // hot spot at 16, 16.
    return image.isNull() ? QCursor(fallback) : QCursor(image, image.width() / 2, image.height() / 2);
}

QIcon LoadResIcon(unsigned id) { return HasResIcon(id) ? QIcon(ImagePath("icons", id)) : QIcon(); }
QPixmap LoadResBitmap(unsigned id) { return HasResBitmap(id) ? QPixmap(ImagePath("bitmaps", id)) : QPixmap(); }
