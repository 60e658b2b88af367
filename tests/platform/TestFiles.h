/*
 * Gives a test a directory of its own that disappears with the object, along with helpers that
 * move bytes to and from disk untranslated and build UTF-16 file contents.
 */
#pragma once
// Temporary folders and raw file access for the platform tests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vorna-platform-XXXXXX").string();
        // mkdtemp replaces the six X's in place, so the pattern must be a writable string, and
        // path_ is set only once the call has succeeded.
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir()
    {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(path_, ec);
    }
    std::string File(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// UTF-16LE with BOM from UTF-16 text.
inline std::string Utf16LeWithBom(std::u16string_view text)
{
    std::string out = "\xFF\xFE";
    for (char16_t c : text) {
        // Low byte first: U+0416 is written as 16 04.
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    }
    return out;
}
