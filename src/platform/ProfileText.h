#pragma once
// Long profile values and the profile text form of binary data (one character per byte, or a
// backslash and two lower-case hex digits), used to keep serialised definitions in the profile.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The value of [section] key of the application's profile, with no length limit. A null def counts
// as empty. A value of 64 M characters or more gives def.
std::u16string GetProfileStringLong(const char16_t* section, const char16_t* key, const char16_t* def);
// The same on a named profile file.
std::u16string GetProfileStringLong(const char16_t* section, const char16_t* key, const char16_t* def,
                                    std::u16string_view file);

// Writes the profile text form of bytes into text (replacing its content).
void BinaryToProfileText(std::u16string& text, std::span<const std::uint8_t> bytes);
void BinaryToProfileText(std::u16string& text, std::string_view bytes);
// Clears bytes and fills it from the profile text form. Returns false (bytes left empty) when the
// text does not decode: a backslash not followed by two hex digits, or a character above 0xFF.
bool ProfileTextToBinary(std::vector<std::uint8_t>& bytes, std::u16string_view text);

namespace vorna::detail {
// Reads through a buffer that grows 65535, 131070, ... characters while below 64 M, until the
// reader's answer is shorter than the buffer size minus 1. read(buffer, size) returns the length
// copied, as the buffer form of GetPrivateProfileStringW does. False when no size was enough.
bool ReadThroughGrowingBuffer(const std::function<std::size_t(char16_t*, std::size_t)>& read,
                              std::u16string& out);
} // namespace vorna::detail
