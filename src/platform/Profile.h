#pragma once
// The profile (INI file) store, with the rules callers rely on from the Windows private-profile
// functions:
// - section and key names compare case-insensitively; the first of duplicate sections or keys wins;
// - a value read is trimmed of blanks and loses one pair of enclosing quotes ("..." or '...');
// - integers read like the Windows function (optional sign, leading decimal digits; the default
//   when the key is missing or holds no number) and are written as decimal text;
// - writing a null value deletes the key, a null key deletes the whole section;
// - no length limit on names or values.
// Files are read as UTF-8, UTF-16LE with BOM, or the configured 8-bit code page, and written back in
// the encoding they came in (new files: UTF-8). Unknown sections, comments and each line's ending
// are kept. Every write replaces the file atomically (temporary file in the same folder, fsync,
// rename), so a crash leaves either the old or the new profile, never a torn one.
// All operations are safe from several threads; a file is re-read when it changed on disk.
#include <cstddef>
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
    std::vector<std::u16string> GetKeyNames(std::u16string_view section) const;
    // Every key=value line of the section in file order: keys trimmed, values trimmed as written
    // (quotes kept). Empty when the section is missing.
    ProfileLines GetSection(std::u16string_view section) const;

    // Writes return false when the file could not be replaced (the file is then unchanged).
    bool WriteString(std::u16string_view section, std::u16string_view key, std::u16string_view value);
    bool WriteInt(std::u16string_view section, std::u16string_view key, int value);
    bool DeleteKey(std::u16string_view section, std::u16string_view key);
    bool DeleteSection(std::u16string_view section);

    // The encoding the file was read in (Utf8 for a file that does not exist).
    ProfileEncoding Encoding() const;

private:
    std::shared_ptr<vorna::detail::ProfileEntry> entry_;
};

// The application's profile ("USER.ini" in the working directory unless set otherwise).
void SetAppProfilePath(const std::string& path);
std::string AppProfilePath();
ProfileFile AppProfile();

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
