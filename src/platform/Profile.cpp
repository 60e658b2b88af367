#include "Profile.h"

#include "CodePage.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>

namespace vorna::detail {

struct ProfileLine {
    std::u16string text; // without its line ending
    std::u16string eol;  // "\r\n", "\n", or empty for a last line without one
};

struct ProfileDoc {
    std::vector<ProfileLine> lines;
    ProfileEncoding encoding = ProfileEncoding::Utf8;
    std::u16string newline = u"\n"; // ending of lines we add: the file's own when it has one
};

struct FileStamp {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    std::int64_t mtimeNs = 0;
    bool operator==(const FileStamp&) const = default;
};

struct ProfileEntry {
    std::string path;
    std::mutex mutex;
    bool loaded = false;
    FileStamp stamp;
    ProfileDoc doc;
    int batchDepth = 0; // open ProfileBatch objects on this file
    bool dirty = false; // doc holds writes a batch has not saved yet
};

} // namespace vorna::detail

using vorna::detail::FileStamp;
using vorna::detail::ProfileDoc;
using vorna::detail::ProfileEntry;
using vorna::detail::ProfileLine;

namespace {

// ---- names and text ----

char16_t Fold(char16_t c)
{
    if (c >= u'A' && c <= u'Z') return c + 32;
    if (c < 0x80) return c;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;       // Latin-1
    if (c >= 0x410 && c <= 0x42F) return c + 32;                  // Cyrillic А-Я
    if (c >= 0x400 && c <= 0x40F) return c + 80;                  // Cyrillic Ѐ-Џ
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;    // Greek
    return c;
}

bool SameName(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Fold(a[i]) != Fold(b[i]))
            return false;
    return true;
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\v' || c == u'\r'; }

std::u16string_view Trim(std::u16string_view s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

std::u16string_view Unquote(std::u16string_view s)
{
    if (s.size() >= 2 && (s.front() == u'"' || s.front() == u'\'') && s.back() == s.front())
        return s.substr(1, s.size() - 2);
    return s;
}

// A name or value written must not break the line structure of the file.
std::u16string OneLine(std::u16string_view s)
{
    std::u16string out(s);
    for (char16_t& c : out)
        if (c == u'\r' || c == u'\n')
            c = u' ';
    return out;
}

// A default is handed back without its trailing blanks, as the Windows function does; its first
// character always stays, so a one-blank default (a separator) is still a blank.
template <class Char>
std::basic_string<Char> DefaultValue(std::basic_string_view<Char> def)
{
    while (def.size() > 1 && def.back() == Char(' '))
        def.remove_suffix(1);
    return std::basic_string<Char>(def);
}

enum class LineKind { Other, Section, Key };

struct Parsed {
    LineKind kind = LineKind::Other;
    std::u16string_view name;  // section name or key
    std::u16string_view value; // key lines: the text after '=', trimmed
};

Parsed ParseLine(std::u16string_view text)
{
    Parsed p;
    std::u16string_view t = Trim(text);
    if (t.empty() || t.front() == u';')
        return p;
    if (t.front() == u'[') {
        std::u16string_view inner = t.substr(1);
        std::size_t close = inner.find(u']');
        p.kind = LineKind::Section;
        p.name = Trim(close == std::u16string_view::npos ? inner : inner.substr(0, close));
        return p;
    }
    std::size_t eq = t.find(u'=');
    if (eq == std::u16string_view::npos)
        return p;
    p.kind = LineKind::Key;
    p.name = Trim(t.substr(0, eq));
    p.value = Trim(t.substr(eq + 1));
    return p;
}

// Whether the line is a section header; looks no further into a long line than its first character.
bool IsSectionLine(std::u16string_view text)
{
    for (char16_t c : text)
        if (!IsBlank(c))
            return c == u'[';
    return false;
}

// Index range [begin, end) of the body of the first section with that name; begin is the line
// after the header. Nothing when missing.
struct Range {
    std::size_t header, begin, end;
};

std::optional<Range> FindSection(const ProfileDoc& doc, std::u16string_view section, std::size_t from = 0)
{
    std::u16string_view want = Trim(section);
    for (std::size_t i = from; i < doc.lines.size(); ++i) {
        if (!IsSectionLine(doc.lines[i].text) || !SameName(ParseLine(doc.lines[i].text).name, want))
            continue;
        std::size_t j = i + 1;
        while (j < doc.lines.size() && !IsSectionLine(doc.lines[j].text))
            ++j;
        return Range{i, i + 1, j};
    }
    return std::nullopt;
}

std::optional<std::size_t> FindKey(const ProfileDoc& doc, const Range& r, std::u16string_view key)
{
    std::u16string_view want = Trim(key);
    for (std::size_t i = r.begin; i < r.end; ++i) {
        Parsed p = ParseLine(doc.lines[i].text);
        if (p.kind == LineKind::Key && SameName(p.name, want))
            return i;
    }
    return std::nullopt;
}

// ---- file form ----

ProfileDoc Decode(const std::string& bytes)
{
    ProfileDoc doc;
    std::u16string text;
    auto b = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    if (bytes.size() >= 2 && b(0) == 0xFF && b(1) == 0xFE) {
        doc.encoding = ProfileEncoding::Utf16LE;
        text.reserve(bytes.size() / 2);
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
            text += static_cast<char16_t>(b(i) | (b(i + 1) << 8));
    } else if (bytes.size() >= 3 && b(0) == 0xEF && b(1) == 0xBB && b(2) == 0xBF) {
        doc.encoding = ProfileEncoding::Utf8Bom;
        text = Utf8ToUtf16(std::string_view(bytes).substr(3));
    } else if (IsValidUtf8(bytes)) {
        doc.encoding = ProfileEncoding::Utf8;
        text = Utf8ToUtf16(bytes);
    } else {
        doc.encoding = ProfileEncoding::CodePage;
        text = NarrowToWide(bytes);
    }

    // A line ends at CR LF, LF or a lone CR, as the Windows reader sees it; each line keeps its
    // own ending so the file is written back as it came.
    bool newlineSeen = false;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t nl = text.find_first_of(u"\r\n", start);
        ProfileLine line;
        if (nl == std::u16string::npos) {
            line.text = text.substr(start);
            start = text.size();
        } else {
            line.text = text.substr(start, nl - start);
            if (text[nl] == u'\r' && nl + 1 < text.size() && text[nl + 1] == u'\n')
                line.eol = u"\r\n";
            else
                line.eol = std::u16string(1, text[nl]);
            if (!newlineSeen) {
                doc.newline = line.eol;
                newlineSeen = true;
            }
            start = nl + line.eol.size();
        }
        doc.lines.push_back(std::move(line));
    }
    return doc;
}

std::u16string JoinLines(const ProfileDoc& doc)
{
    std::u16string text;
    for (const ProfileLine& l : doc.lines) {
        text += l.text;
        text += l.eol;
    }
    return text;
}

// The bytes to write; a code-page file that gained characters its page lacks becomes UTF-8 rather
// than losing them.
std::string Encode(ProfileDoc& doc)
{
    std::u16string text = JoinLines(doc);
    switch (doc.encoding) {
    case ProfileEncoding::Utf16LE: {
        std::string out = "\xFF\xFE";
        out.reserve(2 + text.size() * 2);
        for (char16_t c : text) {
            out += static_cast<char>(c & 0xFF);
            out += static_cast<char>(c >> 8);
        }
        return out;
    }
    case ProfileEncoding::Utf8Bom:
        return "\xEF\xBB\xBF" + Utf16ToUtf8(text);
    case ProfileEncoding::CodePage: {
        std::string narrow = WideToNarrow(text);
        if (NarrowToWide(narrow) == text)
            return narrow;
        doc.encoding = ProfileEncoding::Utf8;
        return Utf16ToUtf8(text);
    }
    case ProfileEncoding::Utf8:
        break;
    }
    return Utf16ToUtf8(text);
}

FileStamp StampOf(const std::string& path)
{
    FileStamp s;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return s;
    s.exists = true;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.size = st.st_size;
    s.mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return s;
}

bool ReadAll(const std::string& path, std::string& out)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    out.clear();
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(fd);
            return n == 0;
        }
        out.append(buf, static_cast<std::size_t>(n));
    }
}

bool WriteAllFd(int fd, const std::string& data)
{
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The file a write replaces: a symbolic link is followed, so the link stays.
std::filesystem::path WriteTarget(const std::string& path)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path target(path);
    if (fs::is_symlink(target, ec)) {
        fs::path resolved = fs::canonical(target, ec);
        if (!ec)
            target = resolved;
    }
    return target;
}

std::string TempPrefix(const std::filesystem::path& target)
{
    // Appended to a string that starts with the dot: GCC 12's -Wrestrict misreads "." + string&&.
    std::string prefix = ".";
    prefix += target.filename().string();
    prefix += ".tmp-";
    return prefix;
}

// A read-only profile is never replaced, although the rename would need only the folder's
// permission: a file without any write permission bit (the read-only attribute, which holds for
// every user as on Windows) or one this process may not write.
bool MayReplace(const std::filesystem::path& target)
{
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0)
        return errno == ENOENT;
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
        ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
        errno = EACCES;
        return false;
    }
    return true;
}

// Decimal digits only, as the writer puts them.
std::optional<long long> DigitsOf(std::string_view s)
{
    if (s.empty() || s.size() > 18)
        return std::nullopt;
    long long v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return v;
}

// Removes the temporary files that writes of this profile left when their process died (killed
// mid-write): only names of the writer's exact form "<prefix><pid>-<n>-<n>", regular files (never a
// link), owned by this user, whose process is gone. A live writer's file is never touched.
void RemoveStaleTemps(const std::string& path)
{
    namespace fs = std::filesystem;
    const fs::path target = WriteTarget(path);
    fs::path dir = target.parent_path();
    if (dir.empty())
        dir = ".";
    const std::string prefix = TempPrefix(target);
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0)
        return;
    std::error_code ec;
    std::vector<std::string> stale;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        std::string_view rest = std::string_view(name).substr(prefix.size());
        const std::size_t d1 = rest.find('-');
        const std::size_t d2 = d1 == std::string_view::npos ? d1 : rest.find('-', d1 + 1);
        if (d2 == std::string_view::npos)
            continue;
        const auto pid = DigitsOf(rest.substr(0, d1));
        if (!pid || *pid <= 0 || *pid > 0x7FFFFFFF || !DigitsOf(rest.substr(d1 + 1, d2 - d1 - 1)) ||
            !DigitsOf(rest.substr(d2 + 1)))
            continue;
        struct stat st {};
        if (::fstatat(dfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::geteuid())
            continue;
        const pid_t owner = static_cast<pid_t>(*pid);
        if (owner == ::getpid() || ::kill(owner, 0) == 0 || errno != ESRCH)
            continue;
        stale.push_back(name);
    }
    for (const std::string& name : stale)
        (void)::unlinkat(dfd, name.c_str(), 0);
    ::close(dfd);
}

std::atomic<std::uint64_t> g_replaceCount{0};

// Replaces the file at path with data: a temporary file in the same folder, flushed to disk, then
// renamed over the old one, so that readers and a crash see either the old or the new content.
bool ReplaceFile(const std::string& path, const std::string& data)
{
    namespace fs = std::filesystem;
    const fs::path target = WriteTarget(path);
    if (!MayReplace(target))
        return false;
    fs::path dir = target.parent_path();
    if (dir.empty())
        dir = ".";

    static std::atomic<unsigned> counter{0};
    thread_local std::mt19937 rng{std::random_device{}()};
    int fd = -1;
    std::string tmp;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        tmp = (dir / (TempPrefix(target) + std::to_string(::getpid()) + "-" +
                      std::to_string(counter++) + "-" + std::to_string(rng() % 100000)))
                  .string();
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;

    struct stat old {};
    if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        (void)::fchmod(fd, old.st_mode & 07777); // keep the file's permissions

    bool ok = WriteAllFd(fd, data) && ::fsync(fd) == 0;
    int err = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && ::rename(tmp.c_str(), target.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(tmp.c_str());
        errno = err;
        return false;
    }
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        (void)::fsync(dfd);
        ::close(dfd);
    }
    g_replaceCount.fetch_add(1, std::memory_order_relaxed);
    return true;
}

// ---- the entries ----

std::mutex g_entriesMutex;
std::map<std::string, std::shared_ptr<ProfileEntry>>& Entries()
{
    static std::map<std::string, std::shared_ptr<ProfileEntry>> entries;
    return entries;
}

std::string NormalPath(const std::string& path)
{
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(path, ec);
    if (ec)
        return path;
    return p.lexically_normal().string();
}

std::shared_ptr<ProfileEntry> EntryFor(const std::string& path)
{
    std::string key = NormalPath(path);
    std::lock_guard lock(g_entriesMutex);
    auto& slot = Entries()[key];
    if (!slot) {
        slot = std::make_shared<ProfileEntry>();
        slot->path = key;
        // Opened for the first time in this run: what a killed write left behind goes now.
        RemoveStaleTemps(key);
    }
    return slot;
}

// Brings the entry's document up to date with the disk, unless it holds writes not saved yet.
// Caller holds the entry's mutex.
void Refresh(ProfileEntry& e)
{
    if (e.dirty)
        return;
    FileStamp now = StampOf(e.path);
    if (e.loaded && now == e.stamp)
        return;
    std::string bytes;
    if (now.exists && ReadAll(e.path, bytes))
        e.doc = Decode(bytes);
    else
        e.doc = ProfileDoc{};
    e.stamp = now;
    e.loaded = true;
}

// Saves the entry's document. On failure the document is dropped, so that it is read from the
// unchanged file again. Caller holds the entry's mutex.
bool Save(ProfileEntry& e)
{
    e.dirty = false;
    if (!ReplaceFile(e.path, Encode(e.doc))) {
        e.loaded = false;
        return false;
    }
    e.stamp = StampOf(e.path);
    return true;
}

// The edit works on the document in place (a large profile is not copied per write); it returns
// whether it changed anything.
template <class Edit>
bool Modify(ProfileEntry& e, Edit edit)
{
    std::lock_guard lock(e.mutex);
    if (e.batchDepth > 0) {
        // The save comes later, but a file that may not be written fails now, as it would alone.
        if (!MayReplace(WriteTarget(e.path)))
            return false;
        Refresh(e);
        if (edit(e.doc))
            e.dirty = true;
        return true;
    }
    Refresh(e);
    if (!edit(e.doc))
        return true; // nothing to change
    return Save(e);
}

std::u16string IntText(int value)
{
    std::u16string out;
    for (char c : std::to_string(value))
        out += static_cast<char16_t>(c);
    return out;
}

void EnsureEnded(ProfileDoc& doc, std::size_t index)
{
    if (index < doc.lines.size() && doc.lines[index].eol.empty())
        doc.lines[index].eol = doc.newline;
}

} // namespace

// ---- ProfileFile ----

ProfileFile::ProfileFile(const std::string& path) : entry_(EntryFor(path)) {}

ProfileFile::ProfileFile(std::u16string_view path) : entry_(EntryFor(Utf16ToUtf8(path))) {}

const std::string& ProfileFile::Path() const { return entry_->path; }

std::optional<std::u16string> ProfileFile::Find(std::u16string_view section, std::u16string_view key) const
{
    std::lock_guard lock(entry_->mutex);
    Refresh(*entry_);
    const ProfileDoc& doc = entry_->doc;
    auto r = FindSection(doc, section);
    if (!r)
        return std::nullopt;
    auto k = FindKey(doc, *r, key);
    if (!k)
        return std::nullopt;
    return std::u16string(Unquote(ParseLine(doc.lines[*k].text).value));
}

std::u16string ProfileFile::GetString(std::u16string_view section, std::u16string_view key,
                                      std::u16string_view def) const
{
    auto v = Find(section, key);
    return v ? *v : DefaultValue(def);
}

int ProfileFile::GetInt(std::u16string_view section, std::u16string_view key, int def) const
{
    // As the Windows function: the default for a missing key or an empty value; a value without
    // leading digits reads as 0.
    auto v = Find(section, key);
    if (!v || v->empty())
        return def;
    return ParseProfileInt(*v).value_or(0);
}

bool ProfileFile::HasSection(std::u16string_view section) const
{
    std::lock_guard lock(entry_->mutex);
    Refresh(*entry_);
    return FindSection(entry_->doc, section).has_value();
}

std::vector<std::u16string> ProfileFile::GetSectionNames() const
{
    std::lock_guard lock(entry_->mutex);
    Refresh(*entry_);
    // Every header in file order, duplicates included, as the Windows function lists them.
    std::vector<std::u16string> names;
    for (const ProfileLine& l : entry_->doc.lines) {
        Parsed p = ParseLine(l.text);
        if (p.kind == LineKind::Section)
            names.emplace_back(p.name);
    }
    return names;
}

namespace {

// The entries of the first section with that name in file order, duplicates included. A line
// without "=" is an entry too when withBare is set (a Windows section read lists it, a key listing
// does not); blank lines and comments never are.
ProfileLines SectionEntries(const ProfileDoc& doc, std::u16string_view section, bool withBare)
{
    ProfileLines out;
    auto r = FindSection(doc, section);
    if (!r)
        return out;
    for (std::size_t i = r->begin; i < r->end; ++i) {
        Parsed p = ParseLine(doc.lines[i].text);
        if (p.kind == LineKind::Key) {
            out.emplace_back(std::u16string(p.name), std::u16string(p.value));
        } else if (withBare) {
            std::u16string_view t = Trim(doc.lines[i].text);
            if (!t.empty() && t.front() != u';')
                out.emplace_back(std::u16string(), std::u16string(t));
        }
    }
    return out;
}

} // namespace

std::vector<std::u16string> ProfileFile::GetKeyNames(std::u16string_view section) const
{
    std::lock_guard lock(entry_->mutex);
    Refresh(*entry_);
    std::vector<std::u16string> names;
    for (auto& [key, value] : SectionEntries(entry_->doc, section, false))
        names.push_back(std::move(key));
    return names;
}

ProfileLines ProfileFile::GetSection(std::u16string_view section) const
{
    std::lock_guard lock(entry_->mutex);
    Refresh(*entry_);
    return SectionEntries(entry_->doc, section, true);
}

bool ProfileFile::WriteString(std::u16string_view section, std::u16string_view key, std::u16string_view value)
{
    std::u16string sec = OneLine(Trim(section));
    std::u16string k = OneLine(Trim(key));
    std::u16string v = OneLine(value);
    return Modify(*entry_, [&](ProfileDoc& doc) {
        auto r = FindSection(doc, sec);
        if (!r) {
            if (!doc.lines.empty()) {
                EnsureEnded(doc, doc.lines.size() - 1);
                if (!Trim(doc.lines.back().text).empty())
                    doc.lines.push_back({u"", doc.newline});
            }
            doc.lines.push_back({u"[" + sec + u"]", doc.newline});
            doc.lines.push_back({k + u"=" + v, doc.newline});
            return true;
        }
        if (auto at = FindKey(doc, *r, k)) {
            // Keep the key as the file spells it; replace only the value.
            std::u16string_view name = ParseLine(doc.lines[*at].text).name;
            std::u16string line = std::u16string(name) + u"=" + v;
            if (line == doc.lines[*at].text)
                return false;
            doc.lines[*at].text = std::move(line);
            return true;
        }
        // After the section's last key line (or its header), before trailing blanks and comments.
        std::size_t after = r->header;
        for (std::size_t i = r->begin; i < r->end; ++i)
            if (ParseLine(doc.lines[i].text).kind == LineKind::Key)
                after = i;
        EnsureEnded(doc, after);
        doc.lines.insert(doc.lines.begin() + static_cast<std::ptrdiff_t>(after + 1),
                         ProfileLine{k + u"=" + v, doc.newline});
        return true;
    });
}

bool ProfileFile::WriteInt(std::u16string_view section, std::u16string_view key, int value)
{
    return WriteString(section, key, IntText(value));
}

bool ProfileFile::DeleteKey(std::u16string_view section, std::u16string_view key)
{
    return Modify(*entry_, [&](ProfileDoc& doc) {
        auto r = FindSection(doc, section);
        if (!r)
            return false;
        bool changed = false;
        for (std::size_t i = r->end; i-- > r->begin;) {
            Parsed p = ParseLine(doc.lines[i].text);
            if (p.kind == LineKind::Key && SameName(p.name, Trim(key))) {
                doc.lines.erase(doc.lines.begin() + static_cast<std::ptrdiff_t>(i));
                changed = true;
            }
        }
        return changed;
    });
}

bool ProfileFile::DeleteSection(std::u16string_view section)
{
    return Modify(*entry_, [&](ProfileDoc& doc) {
        bool changed = false;
        // Every section of that name goes, so that no later duplicate shows through.
        while (auto r = FindSection(doc, section)) {
            // A last section takes the blank line that was added to separate it.
            if (r->end == doc.lines.size() && r->header > 0 && Trim(doc.lines[r->header - 1].text).empty())
                --r->header;
            doc.lines.erase(doc.lines.begin() + static_cast<std::ptrdiff_t>(r->header),
                            doc.lines.begin() + static_cast<std::ptrdiff_t>(r->end));
            changed = true;
        }
        return changed;
    });
}

ProfileEncoding ProfileFile::Encoding() const
{
    std::lock_guard lock(entry_->mutex);
    Refresh(*entry_);
    return entry_->doc.encoding;
}

// ---- batches ----

ProfileBatch::ProfileBatch(const std::string& path) : entry_(EntryFor(path))
{
    std::lock_guard lock(entry_->mutex);
    ++entry_->batchDepth;
}

ProfileBatch::~ProfileBatch() { Commit(); }

bool ProfileBatch::Commit()
{
    if (!open_)
        return result_;
    open_ = false;
    std::lock_guard lock(entry_->mutex);
    if (--entry_->batchDepth == 0 && entry_->dirty)
        result_ = Save(*entry_);
    return result_;
}

std::uint64_t vorna::detail::ProfileReplaceCount() { return g_replaceCount.load(); }

// ---- application profile ----

namespace {
std::mutex g_appMutex;
std::string g_appPath;
} // namespace

void SetAppProfilePath(const std::string& path)
{
    std::lock_guard lock(g_appMutex);
    g_appPath = NormalPath(path);
}

std::string AppProfilePath()
{
    std::lock_guard lock(g_appMutex);
    if (g_appPath.empty())
        g_appPath = NormalPath("USER.ini");
    return g_appPath;
}

ProfileFile AppProfile() { return ProfileFile(AppProfilePath()); }

std::optional<int> ParseProfileInt(std::u16string_view text)
{
    std::u16string_view t = Trim(text);
    bool negative = false;
    if (!t.empty() && (t.front() == u'-' || t.front() == u'+')) {
        negative = t.front() == u'-';
        t.remove_prefix(1);
    }
    if (t.empty() || t.front() < u'0' || t.front() > u'9')
        return std::nullopt;
    // Accumulates modulo 2^32 as the Windows function does, so an unsigned value written by another
    // program ("4294967295") reads back as the same bits.
    std::uint32_t v = 0;
    for (char16_t c : t) {
        if (c < u'0' || c > u'9')
            break;
        v = v * 10u + static_cast<std::uint32_t>(c - u'0');
    }
    if (negative)
        v = 0u - v;
    return static_cast<int>(v);
}

// ---- Windows-style functions ----

std::u16string GetPrivateProfileStringW(std::u16string_view section, std::u16string_view key,
                                        std::u16string_view def, std::u16string_view file)
{
    return ProfileFile(file).GetString(section, key, def);
}

std::size_t GetPrivateProfileStringW(std::u16string_view section, std::u16string_view key,
                                     const char16_t* def, char16_t* buffer, std::size_t size,
                                     std::u16string_view file)
{
    if (!buffer || size == 0)
        return 0;
    std::u16string value = ProfileFile(file).GetString(section, key, def ? std::u16string_view(def) : u"");
    std::size_t n = value.size() < size - 1 ? value.size() : size - 1;
    value.copy(buffer, n);
    buffer[n] = 0;
    return n;
}

int GetPrivateProfileIntW(std::u16string_view section, std::u16string_view key, int def,
                          std::u16string_view file)
{
    return ProfileFile(file).GetInt(section, key, def);
}

bool WritePrivateProfileStringW(const char16_t* section, const char16_t* key, const char16_t* value,
                                std::u16string_view file)
{
    if (!section)
        return false;
    ProfileFile f(file);
    if (!key)
        return f.DeleteSection(section);
    if (!value)
        return f.DeleteKey(section, key);
    return f.WriteString(section, key, value);
}

ProfileLines GetPrivateProfileSectionW(std::u16string_view section, std::u16string_view file)
{
    return ProfileFile(file).GetSection(section);
}

std::vector<std::u16string> GetPrivateProfileSectionNamesW(std::u16string_view file)
{
    return ProfileFile(file).GetSectionNames();
}

std::string GetPrivateProfileStringA(std::string_view section, std::string_view key,
                                     std::string_view def, const std::string& file)
{
    auto v = ProfileFile(file).Find(NarrowToWide(section), NarrowToWide(key));
    return v ? WideToNarrow(*v) : DefaultValue(def);
}

int GetPrivateProfileIntA(std::string_view section, std::string_view key, int def, const std::string& file)
{
    return ProfileFile(file).GetInt(NarrowToWide(section), NarrowToWide(key), def);
}

bool WritePrivateProfileStringA(const char* section, const char* key, const char* value,
                                const std::string& file)
{
    if (!section)
        return false;
    ProfileFile f(file);
    std::u16string sec = NarrowToWide(section);
    if (!key)
        return f.DeleteSection(sec);
    if (!value)
        return f.DeleteKey(sec, NarrowToWide(key));
    return f.WriteString(sec, NarrowToWide(key), NarrowToWide(value));
}
