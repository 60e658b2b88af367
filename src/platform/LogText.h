#pragma once
// A text that came from a file or a peer, made fit for one log line: control characters (line
// breaks included) and backslashes escaped, so it cannot forge a line, and a long text cut with
// its length said, so a huge value (a 10 MB setting) writes a short line. Bytes of 0x80 and up are
// kept (UTF-8 texts stay readable) unless asciiOnly; a cut never splits a UTF-8 character.
#include <cstddef>
#include <string>
#include <string_view>

constexpr std::size_t kLogTextMax = 200;

std::string LogText(std::string_view text, std::size_t max = kLogTextMax, bool asciiOnly = false);
