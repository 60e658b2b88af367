#pragma once
// The program's log. The messaging library installs its log writer as the sink; until then (and in
// programs without it) lines go to standard error.
#include <functional>
#include <string_view>

using LogSink = std::function<void(std::u16string_view line)>;

void SetLogSink(LogSink sink); // empty restores standard error
void WriteLog(std::u16string_view line);
