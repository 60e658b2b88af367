#pragma once
// A bounded printf of our own for 8-bit text. It always stays inside the caller's buffer and, beside
// the usual conversions (d i u o x X p c s w f), writes packed decimals (%b: a pointer to the bytes,
// then the format code), packed times (%t: a pointer to a PackedTime) and byte dumps (%z, %Z: a
// pointer to the bytes; the precision is the byte count, default 16).
#include <cstdarg>
#include <cstdint>

// Writes at most size - 1 characters and a NUL; returns the characters written (without the NUL).
// A size of -1 means unbounded; a size of 0 (or below -1) or a null buffer writes nothing.
int FormatText(char* buffer, int size, const char* format, ...);
int FormatTextV(char* buffer, int size, const char* format, va_list args);
// The engine: at most limit characters, no NUL; returns the count.
int FormatTextCore(char* buffer, int limit, const char* format, va_list args);

// Two decimal digits of value (taken modulo 100); returns the position after them.
char* PutTwoDigits(char* pos, unsigned value);
// Two hexadecimal digits, letters from base ('a' or 'A'); returns the position after them.
char* PutHexByte(char* pos, std::uint8_t byte, char letterBase);

constexpr std::uint16_t SwapBytes16(std::uint16_t v)
{
    return static_cast<std::uint16_t>((v >> 8) | (v << 8));
}
constexpr std::uint32_t SwapBytes32(std::uint32_t v)
{
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}
