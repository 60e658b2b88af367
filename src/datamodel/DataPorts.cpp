/*
 * Keeps the installed error sink and colour source as process-wide atomic pointers that are
 * borrowed, not owned, so whoever installs an object must keep it alive while any thread may still
 * use it.
 */
#include "DataPorts.h"

#include "Log.h"

#include <atomic>

namespace {
std::atomic<DataServerErrorSink*> g_errorSink{nullptr};
std::atomic<ColorSource*> g_colorSource{nullptr};

DefaultColorSource& DefaultColors()
{
    static DefaultColorSource source;
    return source;
}
} // namespace

DataServerErrorSink* GetDataServerErrorSink() { return g_errorSink.load(); }
void SetDataServerErrorSink(DataServerErrorSink* sink) { g_errorSink.store(sink); }

void ReportDataServerError(const std::u16string& text)
{
    // One load serves both test and call, so a concurrent change cannot swap in null between them.
    if (DataServerErrorSink* sink = g_errorSink.load()) {
        sink->ShowDataServerError(text);
        return;
    }
    WriteLog(text + u"\n");
}

ColorSource& GetColorSource()
{
    ColorSource* s = g_colorSource.load();
    return s ? *s : DefaultColors();
}
void SetColorSource(ColorSource* source) { g_colorSource.store(source); }
