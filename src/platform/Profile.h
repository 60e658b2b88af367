#pragma once
// The profile (INI file) store, with the rules callers rely on from the Windows private-profile
// functions:
// - section and key names compare case-insensitively; the first of duplicate sections or keys wins;
// - a value read is trimmed of blanks (spaces, tabs, vertical tabs) and loses one pair of enclosing
//   quotes ("..." or '...');
// - integers read like the Windows function (optional sign, leading decimal digits; the default
//   when the key is missing or its value is empty, 0 when the value holds no number) and are
//   written as decimal text;
// - key listings hold the lines with "=", section reads also the lines without one;
// - writing a null value deletes the key, a null key deletes the whole section;
// - no length limit on names or values.
// Files are read as UTF-8, UTF-16LE with BOM, or the configured 8-bit code page, and written back in
// the encoding they came in (new files: UTF-8). Unknown sections, comments and each line's ending
// are kept. Every save replaces the file atomically (temporary file in the same folder, fsync,
// rename), so a crash leaves either the old or the new profile, never a torn one. A write saves at
// once, unless a ProfileBatch is open on the file: then the writes wait in memory and are saved
// together, in one replace, when the last batch closes.
// All operations are safe from several threads; a file is re-read when it changed on disk (not
// while a batch holds unsaved writes).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

enum class ProfileEncoding { Utf8, Utf8Bom, Utf16LE, CodePage };

namespace vorna::detail {
struct ProfileEntry;
}

using ProfileLines = std::vector<std::pair<std::u16string, std::u16string>>; // key, value

class ProfileFile {
public:
    // A file-system path (UTF-8). The file need not exist yet.
    explicit ProfileFile(const std::string& path);
    explicit ProfileFile(std::u16string_view path);

    const std::string& Path() const;

    // The value (trimmed, quotes removed), or nothing when the section or key is missing.
    std::optional<std::u16string> Find(std::u16string_view section, std::u16string_view key) const;
    std::u16string GetString(std::u16string_view section, std::u16string_view key,
                             std::u16string_view def = {}) const;
    int GetInt(std::u16string_view section, std::u16string_view key, int def) const;

    bool HasSection(std::u16string_view section) const;
    std::vector<std::u16string> GetSectionNames() const;
    // The keys of the section's lines that hold "=", in file order, duplicates included.
    std::vector<std::u16string> GetKeyNames(std::u16string_view section) const;
    // Every line of the section in file order except blank lines and ";" comments: a key=value line
    // as its key and value trimmed as written (quotes kept); a line without "=" names no key, so it
    // comes with an empty key and its trimmed text as the value. Empty when the section is missing.
    ProfileLines GetSection(std::u16string_view section) const;

    // Writes return false when the file could not be replaced (the file is then unchanged). Inside
    // a batch they return false only for a file that may not be written; the save is the batch's.
    bool WriteString(std::u16string_view section, std::u16string_view key, std::u16string_view value);
    bool WriteInt(std::u16string_view section, std::u16string_view key, int value);
    bool DeleteKey(std::u16string_view section, std::u16string_view key);
    bool DeleteSection(std::u16string_view section);

    // The encoding the file was read in (Utf8 for a file that does not exist).
    ProfileEncoding Encoding() const;

private:
    std::shared_ptr<vorna::detail::ProfileEntry> entry_;
};

// Writes to one profile file made while a batch is open on it (from any thread or ProfileFile) are
// kept in memory, seen by every reader of this process, and saved in one replace when the outermost
// open batch on the file closes: on Commit or on destruction. Callers group what belongs together
// (an exit, one Apply) and close the batch at once, so a crash afterwards loses nothing.
class ProfileBatch {
public:
    explicit ProfileBatch(const std::string& path);
    ~ProfileBatch();
    ProfileBatch(const ProfileBatch&) = delete;
    ProfileBatch& operator=(const ProfileBatch&) = delete;

    // Closes the batch (once; later calls give the same answer). The outermost batch saves what the
    // writes changed and returns false when the file could not be replaced: the file is then
    // unchanged and the unsaved writes are dropped (readers see the file again). Inner batches
    // return true.
    bool Commit();

private:
    std::shared_ptr<vorna::detail::ProfileEntry> entry_;
    bool open_ = true;
    bool result_ = true;
};

// The application's profile ("USER.ini" in the working directory unless set otherwise).
void SetAppProfilePath(const std::string& path);
std::string AppProfilePath();
ProfileFile AppProfile();

namespace vorna::detail {
// How many times this process has replaced a profile file (for tests and benchmarks).
std::uint64_t ProfileReplaceCount();
} // namespace vorna::detail

// Integer text as the Windows function reads it; nothing when the text holds no number.
std::optional<int> ParseProfileInt(std::u16string_view text);

// ---- Mirrors of the Windows private-profile functions (file = path of the INI file) ----

// Wide forms.
std::u16string GetPrivateProfileStringW(std::u16string_view section, std::u16string_view key,
                                        std::u16string_view def, std::u16string_view file);
// Buffer form: copies at most size-1 characters and a terminating zero into buffer and returns the
// number of characters copied (size-1 when the value was cut). A null def counts as empty.
std::size_t GetPrivateProfileStringW(std::u16string_view section, std::u16string_view key,
                                     const char16_t* def, char16_t* buffer, std::size_t size,
                                     std::u16string_view file);
int GetPrivateProfileIntW(std::u16string_view section, std::u16string_view key, int def,
                          std::u16string_view file);
// Null key deletes the section; null value deletes the key. False when the file could not be written.
bool WritePrivateProfileStringW(const char16_t* section, const char16_t* key, const char16_t* value,
                                std::u16string_view file);
ProfileLines GetPrivateProfileSectionW(std::u16string_view section, std::u16string_view file);
std::vector<std::u16string> GetPrivateProfileSectionNamesW(std::u16string_view file);

// Narrow forms: names and values are code-page text; the file name is a file-system path.
std::string GetPrivateProfileStringA(std::string_view section, std::string_view key,
                                     std::string_view def, const std::string& file);
int GetPrivateProfileIntA(std::string_view section, std::string_view key, int def,
                          const std::string& file);
bool WritePrivateProfileStringA(const char* section, const char* key, const char* value,
                                const std::string& file);
