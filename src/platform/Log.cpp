/*
 * Hands a log line to the installed sink, called outside the lock so that it may call back in
 * here, or writes it to standard error as UTF-8.
 */
#include "Log.h"

#include "CodePage.h"

#include <cstdio>
#include <mutex>

namespace {
std::mutex g_logMutex;
LogSink g_sink;
} // namespace

void SetLogSink(LogSink sink)
{
    std::lock_guard lock(g_logMutex);
    g_sink = std::move(sink);
}

void WriteLog(std::u16string_view line)
{
    LogSink sink;
    {
        std::lock_guard lock(g_logMutex);
        sink = g_sink;
    }
    if (sink) {
        sink(line);
        return;
    }
    std::string text = Utf16ToUtf8(line);
    if (text.empty() || text.back() != '\n')
        text += '\n';
    std::fputs(text.c_str(), stderr);
}
