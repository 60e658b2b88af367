#pragma once
// Text conversions. Narrow text is bytes in one configured 8-bit code page (default Windows-1251,
// "CP1251"); wide text is UTF-16. Conversions never fail: a byte that does not decode becomes
// U+FFFD, a character the code page lacks becomes '?'.
#include <string>
#include <string_view>

// The configured code page, as an iconv name ("CP1251", "CP1252", "UTF-8" ...). Setting an unknown
// name leaves the old one and returns false.
bool SetCodePage(const std::string& name);
std::string GetCodePage();

// The iconv name of a Windows code page number: 65001 -> "UTF-8", 0 -> the configured page,
// anything else -> "CP<n>".
std::string CodePageName(unsigned codePage);

// Narrow bytes <-> UTF-16 through the configured code page.
std::u16string NarrowToWide(std::string_view bytes);
std::string WideToNarrow(std::u16string_view text);

// The same through a named code page (an unknown name converts as ISO-8859-1 for decoding and
// '?' for every non-ASCII character for encoding).
std::u16string NarrowToWide(std::string_view bytes, const std::string& codePage);
std::string WideToNarrow(std::u16string_view text, const std::string& codePage);

// UTF-8 <-> UTF-16. Bad UTF-8 sequences and lone surrogates become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);
bool IsValidUtf8(std::string_view bytes);
