/*
 * Serves the table cache template with helpers that do not depend on the row type: trace and error
 * texts, the server address, the thread count for sorting, and the matching of typed text. They
 * keep no state between calls.
 */
#include "DSTableCache.h"

#include "CodePage.h"
#include "CommConnection.h"
#include "DataPorts.h"
#include "DebugTrace.h"
#include "MsgRecord.h"

#include <algorithm>

#include <sched.h>

namespace vorna::detail {

void TraceTableOpen(const std::string& table, std::int32_t kind)
{
    DebugTrace(u"Table %S - Open %S.\n", table.c_str(), kind == DSDataSource::Dynamic ? "Dynamic" : "Static");
}

void TraceTableSynchronized(const std::string& table)
{
    DebugTrace(u"Table %S - Synchronized\n", table.c_str());
}

void ReportTableError(const char* text)
{
    ReportDataServerError(u"Data Server Error:\n\n" + NarrowToWide(text ? text : ""));
}

std::string DataServerAddress()
{
    std::string address = CommConnection::GetDSAddress();
    return address.empty() ? std::string(".ds") : address;
}

// The processors this process may run on, not those of the machine: a program held to one core
// sorts in one piece instead of paying for threads that only take turns.
unsigned SortThreads()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    unsigned n = 0;
    if (sched_getaffinity(0, sizeof set, &set) == 0) n = static_cast<unsigned>(CPU_COUNT(&set));
    if (n == 0) n = std::thread::hardware_concurrency();
    // Sixteen usable processors give 8 threads; when both queries yield 0, the sort runs on one.
    return n == 0 ? 1 : std::min(n, 8u);
}

bool StartsWithNoCase(QStringView text, QStringView typed)
{
    if (typed.isEmpty()) return true;
    return text.startsWith(typed, Qt::CaseInsensitive);
}

const char* PutRangeBound(char* buffer, const std::string& bound)
{
    // 1024 equals DSTableCache::RangeBufferSize, the size of the buffers Open hands out; the two
    // must change together.
    CopyFixedText(buffer, bound.c_str(), 1024);
    return buffer;
}

bool StartsWithFoldAZ(QStringView text, QStringView typed)
{
    // Also keeps text[i] in range in the loop below.
    if (typed.size() > text.size()) return false;
    // Only a to z change: 'a' (97) becomes 'A' (65), while an accented letter matches only itself.
    auto fold = [](char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; };
    for (qsizetype i = 0; i < typed.size(); ++i)
        if (fold(text[i].unicode()) != fold(typed[i].unicode())) return false;
    return true;
}

} // namespace vorna::detail
