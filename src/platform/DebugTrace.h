#pragma once
// Developer traces: a wide printf-style line, cut to 511 characters. There is no debugger to send
// them to: they go to standard error when the environment variable VORNA_TRACE is set (non-empty,
// not "0") or SetDebugTraceEnabled(true) was called; a test may install its own sink.
#include <functional>
#include <string>
#include <string_view>

// Conversions: %d %i %u %x %X %o %c %s (const char16_t*) %S (const char*, code page) %p %%, with
// flags "-+ 0#", width, precision (also "*") and the length prefixes h, l, ll, z, I64.
void DebugTrace(const char16_t* format, ...);

void SetDebugTraceEnabled(bool enabled);
bool IsDebugTraceEnabled();
// A sink that receives every trace whether enabled or not; empty restores the default.
void SetDebugTraceSink(std::function<void(std::u16string_view)> sink);

// The formatter behind DebugTrace, for callers that need the text (cut to size-1 characters).
std::u16string FormatWide(std::size_t size, const char16_t* format, ...);
