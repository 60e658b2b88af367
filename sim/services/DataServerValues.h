#pragma once
// Column values of the simulated Data Server: the text form of the seed files and the scripting
// interface, the wire form that rows travel in, and the comparison of key bounds.
#include <cstdint>
#include <string>
#include <string_view>

namespace vorna::sim::ds {

struct ColumnType {
    char letter = 'c'; // u i c w o a t d s
    int size = 0;      // bytes of an integer, characters of a text, digits of a decimal
    int scale = 0;     // digits after the point of a decimal

    int BcdBytes() const { return (size + 1) / 2; }
};

ColumnType ParseFormat(std::string_view format);

// The wire bytes of a value given in text form (texts cut to the column's size).
std::string Encode(const ColumnType& type, std::string_view text);
// The text form of wire bytes.
std::string Decode(const ColumnType& type, std::string_view wire);
// The row's value (wire bytes) against one part of a key bound (8-bit text): <0, 0 or >0.
int CompareToBound(const ColumnType& type, std::string_view wire, std::string_view bound);
// Adds one unit of the last place to a number or decimal value in place; false for other types.
bool Increment(const ColumnType& type, std::string& wire);

// UTF-8 <-> UTF-16 for "o" columns.
std::u16string FromUtf8(std::string_view text);
std::string ToUtf8(std::u16string_view text);

} // namespace vorna::sim::ds
