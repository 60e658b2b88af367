/*
 * Turns a pane's chart settings into a request block, sends it, and converts the reply into bars
 * posted to the pane's window. A send takes a serial, stores the request in the pending set and
 * hands the serial, packed with the service's id, to the completion. The completion finds the
 * service by that id, checks the echoed serial, decodes the records with the mask kept in the
 * pending entry and posts a status, then the bars. The register's lock is taken before the pending
 * set's, so code holding the pending lock must not create or destroy a service.
 */
#include "ChartRequest.h"

#include "CodePage.h"
#include "Log.h"
#include "WindowMessages.h"

#include <cstring>
#include <string>

namespace {

// Writes the low byte first whatever the machine's own byte order: 0x1234 in 2 bytes becomes 34
// 12. bytes may be at most 8, because a wider shift of a 64-bit value is undefined.
void PutLE(std::uint8_t* p, std::uint64_t v, unsigned bytes)
{
    for (unsigned i = 0; i < bytes; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint64_t DoubleBits(double d)
{
    std::uint64_t bits;
    // Copying the bytes is the defined way to see a double's bits; reading it through an integer
    // pointer would break the aliasing rules.
    std::memcpy(&bits, &d, sizeof bits);
    return bits;
}

// Completions find their service through this register, so a reply that arrives after the service
// is gone is dropped instead of touching freed memory. The send's context packs the service's id
// and the request's serial.
std::mutex g_servicesMu;
std::map<std::uint32_t, ChartService*> g_services;
std::uint32_t g_nextServiceId = 1;

// Undoes the packing of SendChartRequest: id 1 with serial 5 travels as 0x10005. The destructor of
// a service waits on the same mutex, so it cannot finish while a reply is being handled, and a
// handler that destroyed its own service would deadlock.
void OnChartCompletion(CommServMsg* reply, void* context)
{
    const auto packed = reinterpret_cast<std::uintptr_t>(context);
    const auto id = static_cast<std::uint32_t>(packed >> 16);
    const auto serial = static_cast<std::uint16_t>(packed & 0xFFFF);
    std::lock_guard lock(g_servicesMu); // held, so the service outlives the call
    auto it = g_services.find(id);
    if (it != g_services.end()) it->second->OnChartReply(reply, serial);
}

void LogChart(const std::string& text) { WriteLog(Utf8ToUtf16("chart reply dropped: " + text)); }

} // namespace

std::array<std::uint8_t, CHART_REQUEST_SIZE> ChartRequest::Bytes() const
{
    std::array<std::uint8_t, CHART_REQUEST_SIZE> b{};
    std::memcpy(b.data(), issue.data(), issue.size());
    PutLE(b.data() + 8, fieldMask, 4);
    PutLE(b.data() + 12, source, 2);
    PutLE(b.data() + 14, interval, 2);
    PutLE(b.data() + 16, DoubleBits(rangeFrom), 8);
    PutLE(b.data() + 24, DoubleBits(rangeTo), 8);
    PutLE(b.data() + 32, serial, 2);
    return b; // 34: zero word, 36: reserved, both zero
}

// Any non-zero value in an indicator's byte asks for that indicator's whole group of fields. With
// indicators 0x100 only the MACD byte is set, which gives 0x7E | 0x18000 = 0x1807E.
std::uint32_t ChartFieldMask(std::uint32_t indicators)
{
    std::uint32_t mask = CHART_MASK_BASE;
    if (indicators & 0xFFu) mask |= CHART_MASK_MA;
    if (indicators & 0xFF00u) mask |= CHART_MASK_MACD;
    if (indicators & 0xFF0000u) mask |= CHART_MASK_BOLLINGER;
    if (indicators & 0xFF000000u) mask |= CHART_MASK_RSI;
    return mask;
}

std::uint16_t ChartSourceOf(int chartType)
{
    switch (chartType) {
    case CHART_TYPE_TICK:
        return CHART_SOURCE_TICK;
    case CHART_TYPE_BIDASK:
        return CHART_SOURCE_BIDASK;
    // Trades and any unknown chart type share this source.
    default:
        return CHART_SOURCE_TRADES;
    }
}

// The base mask 0x7E has six bits set, so its records take 4 + 6 * 8 = 52 bytes. Bits outside 1 to
// 16 add nothing, in step with the loop of DecodeRecords.
std::size_t ChartRecordSize(std::uint32_t fieldMask)
{
    std::size_t size = CHART_RECORD_HEAD;
    for (unsigned bit = 1; bit <= 16; ++bit)
        if (fieldMask & (1u << bit)) size += 8;
    return size;
}

ChartRequest MakeChartRequest(const QString& issue, double from, double to, const ChartPaneSettings& pane,
                              std::uint16_t serial)
{
    ChartRequest r;
    const std::string narrow =
        WideToNarrow(std::u16string_view(reinterpret_cast<const char16_t*>(issue.utf16()), issue.size()));
    // Longer names are cut to six bytes. The array starts zeroed, so its last two bytes stay zero
    // and end the name.
    std::memcpy(r.issue.data(), narrow.data(), std::min(narrow.size(), CHART_ISSUE_CHARS));
    r.fieldMask = ChartFieldMask(pane.indicators);
    r.source = ChartSourceOf(pane.chartType);
    // The pane counts intervals from 0 and the block from 1: a pane value of 2 (15 minutes) is
    // sent as 3.
    r.interval = static_cast<std::uint16_t>(pane.interval + 1);
    // A tick chart is asked for by its end and a number of ticks, so `from` is not used here.
    if (pane.chartType == CHART_TYPE_TICK) {
        r.rangeFrom = to;
        r.rangeTo = pane.tickCount;
    } else {
        r.rangeFrom = from;
        r.rangeTo = to;
    }
    r.serial = serial;
    return r;
}

// The searches are case-sensitive and independent, so one text can yield both statuses. A null
// text yields none.
std::vector<ChartStatus> ChartErrorStatuses(const char* errorText)
{
    std::vector<ChartStatus> out;
    if (!errorText) return out;
    const std::string_view text(errorText);
    if (text.find("timeout") != std::string_view::npos || text.find("Address not found") != std::string_view::npos)
        out.push_back(CHART_STATUS_UNREACHABLE);
    if (text.find("Access denied") != std::string_view::npos) out.push_back(CHART_STATUS_DENIED);
    return out;
}

Result DecodeValue(double& out, const std::uint8_t* value, BcdFormat format)
{
    // Validation comes first, so the zero test and the conversion only see well-formed digits. On
    // a bad value `out` keeps what it had.
    if (Failed(BcdValidate(value, format))) return R_BAD_VALUE;
    if (BcdIsZero(value, format)) {
        out = CHART_HOLE;
        return R_SUCCESS;
    }
    return BcdToDouble(&out, value, format);
}

Result DecodeRecords(const std::uint8_t* records, std::size_t size, std::uint16_t count, std::uint32_t fieldMask,
                     std::vector<ChartBar>& bars)
{
    const std::size_t recordSize = ChartRecordSize(fieldMask);
    // Dividing instead of multiplying by count avoids any overflow, and the record head keeps the
    // divisor at 4 or more. With mask 0x7E, 120 bytes hold two whole records: a count of 2 passes
    // and leaves 16 bytes unread, a count of 3 fails. A count of 0 passes and gives no bars.
    if (size / recordSize < count) return R_BODY_TOO_SHORT;
    // Members by mask bit; bit 1 (the time) is copied, not decoded.
    double ChartBar::*const members[17] = {nullptr,
                                           nullptr,
                                           &ChartBar::volume,
                                           &ChartBar::open,
                                           &ChartBar::close,
                                           &ChartBar::high,
                                           &ChartBar::low,
                                           &ChartBar::ma1,
                                           &ChartBar::ma2,
                                           &ChartBar::bollingerHigh,
                                           &ChartBar::bollingerLow,
                                           &ChartBar::bollingerMedium,
                                           &ChartBar::rsi9,
                                           &ChartBar::rsi14,
                                           &ChartBar::rsi25,
                                           &ChartBar::macdFast,
                                           &ChartBar::macdSignal};
    // Decoding goes into a separate vector, so a bad value halfway through leaves the caller's
    // bars as they were.
    std::vector<ChartBar> decoded(count);
    const std::uint8_t* p = records;
    for (ChartBar& bar : decoded) {
        p += CHART_RECORD_HEAD;
        // Values lie in the record from the highest mask bit down, so the loop has to run in that
        // direction. It must stop at 1, since the unsigned counter would wrap below 0. Bits not in
        // the mask take no space and do not move p.
        for (unsigned bit = 16; bit >= 1; --bit) {
            if (!(fieldMask & (1u << bit))) continue;
            if (bit == 1) {
                bar.time = PackedTime::FromBytes(p);
            } else {
                const BcdFormat format = bit == 2 ? BCD_QUANTITY : BCD_PRICE;
                if (Failed(DecodeValue(bar.*members[bit], p, format))) return R_BAD_VALUE;
            }
            p += 8;
        }
    }
    bars = std::move(decoded);
    return R_SUCCESS;
}

// ---- pending requests -------------------------------------------------------------------------

void PendingChartRequests::Insert(const ChartRequest& request, WindowId window)
{
    std::lock_guard lock(mu_);
    // Serials have 16 bits and repeat after 65536 requests; a leftover entry with the same serial
    // is then overwritten, so the newer request wins.
    Entry& e = entries_[request.serial];
    e.request = request;
    e.window = window;
}

// Hands out a copy, which stays valid after the lock is released. It takes the lock itself, so
// code already holding Lock() must use FindLocked instead.
std::optional<PendingChartRequests::Entry> PendingChartRequests::Find(std::uint16_t serial) const
{
    std::lock_guard lock(mu_);
    auto it = entries_.find(serial);
    if (it == entries_.end()) return std::nullopt;
    return it->second;
}

bool PendingChartRequests::Erase(std::uint16_t serial)
{
    std::lock_guard lock(mu_);
    return entries_.erase(serial) > 0;
}

std::size_t PendingChartRequests::Size() const
{
    std::lock_guard lock(mu_);
    return entries_.size();
}

// The caller holds Lock(). The pointer leads into the map and is good only until the entry is
// erased or the lock is released.
PendingChartRequests::Entry* PendingChartRequests::FindLocked(std::uint16_t serial)
{
    auto it = entries_.find(serial);
    return it == entries_.end() ? nullptr : &it->second;
}

// ---- the service --------------------------------------------------------------------------------

ChartService::ChartService(CommServSession& session, WindowTarget* target) : session_(session), target_(target)
{
    std::lock_guard lock(g_servicesMu);
    id_ = g_nextServiceId++;
    g_services[id_] = this;
}

ChartService::~ChartService()
{
    // Unregistering happens before any member is destroyed, so a completion that gets the mutex
    // afterwards finds no service.
    std::lock_guard lock(g_servicesMu);
    g_services.erase(id_);
}

int ChartService::SendChartRequest(const QString& issue, double from, double to, const ChartPaneSettings& pane)
{
    // The atomic increment gives concurrent senders different counter values; the cast keeps the
    // low 16 bits, so 65536 becomes serial 0 again. The same serial goes into the block, the
    // pending entry and the context, and all three must agree for the reply to be accepted.
    const auto serial = static_cast<std::uint16_t>(counter_.fetch_add(1));
    const ChartRequest request = MakeChartRequest(issue, from, to, pane, serial);
    const auto block = request.Bytes();
    CommServMsg message;
    CommServConstructMsg(&message);
    message.type = CHART_REQUEST_TYPE;
    CommServSetMsgToAddress(&message, CHART_SERVICE_ADDRESS);
    CommServMsgCompose(&message, "d", block.data(), static_cast<std::uint32_t>(block.size()));
    // The reply may arrive on the other thread before AsynchSendMsg returns, and without an entry
    // it would be dropped.
    pending_.Insert(request, pane.window);
    const auto context = reinterpret_cast<void*>((static_cast<std::uintptr_t>(id_) << 16) | serial);
    const int sent = session_.AsynchSendMsg(&message, &OnChartCompletion, context);
    CommServDestructMsg(&message);
    return sent;
}

bool ChartService::WindowAlive(WindowId window) const
{
    const WindowTarget* t = target_ ? target_ : GetWindowTarget();
    return t && t->IsWindow(window);
}

// Called with the pending lock held, so a status and its bars are posted without another post of
// this service between them.
bool ChartService::PostLocked(WindowId window, std::uintptr_t wparam, std::intptr_t lparam,
                              std::unique_ptr<PostPayload> payload)
{
    if (target_) return target_->Post(window, UM_CHARTREPLY, wparam, lparam, std::move(payload));
    return PostToWindow(window, UM_CHARTREPLY, wparam, lparam, std::move(payload));
}

// Takes the pending lock itself, so it must not be called while that lock is held; the mutex is
// not recursive.
int ChartService::PostStatus(ChartStatus status, std::uint16_t serial)
{
    std::lock_guard lock(pending_.Lock());
    const auto* entry = pending_.FindLocked(serial);
    if (entry && WindowAlive(entry->window)) PostLocked(entry->window, 0, status);
    return 0;
}

void ChartService::OnChartReply(CommServMsg* reply, std::uint16_t sentSerial)
{
    if (!reply) return;
    if (const char* error = CommServGetReplyError(reply)) {
        for (ChartStatus status : ChartErrorStatuses(error)) PostStatus(status, sentSerial);
        return;
    }
    CommServParseContext ctx{};
    if (!CommServMsgBeginPartialParse(reply, &ctx)) return;
    std::uint16_t serial = 0;
    std::uint16_t count = 0;
    const bool headed = CommServMsgPartialParse(reply, &ctx, "22", &serial, &count) != 0;
    // The parse is closed before its result is looked at, so both outcomes end it.
    CommServMsgEndPartialParse(reply, &ctx);
    if (!headed) {
        LogChart("no serial and count");
        return;
    }
    // The serial picks the mask and the window: a reply that names another request than the one
    // it answers is not trusted with either.
    if (serial != sentSerial) {
        LogChart("serial " + std::to_string(serial) + " answers request " + std::to_string(sentSerial));
        return;
    }
    // The serial and the count, two bytes each, precede the records.
    const std::uint8_t* records = reply->body + 4;
    const std::size_t size = reply->bodyLength - 4;

    // Held until the bars are posted, so the entry can neither change nor vanish while its mask is
    // in use. Sends from other threads wait in Insert meanwhile.
    std::lock_guard lock(pending_.Lock());
    const auto* entry = pending_.FindLocked(serial);
    if (!entry) return; // no longer pending
    // Copied now because erasing the entry leaves the pointer dangling, while the window is still
    // needed for the posts.
    const WindowId window = entry->window;
    if (!WindowAlive(window)) {
        pending_.EraseLocked(serial); // the pane is gone: nothing to decode for
        return;
    }
    std::vector<ChartBar> bars;
    const Result r = DecodeRecords(records, size, count, entry->request.fieldMask, bars);
    pending_.EraseLocked(serial); // answered, usable or not
    if (Failed(r)) {
        LogChart(r == R_BODY_TOO_SHORT ? "fewer records than its count of " + std::to_string(count)
                                       : std::string("a value is no packed decimal"));
        return;
    }
    // The status goes first. A reply with a count of 0 posts CHART_STATUS_EMPTY and still sends a
    // bars message, with an empty vector.
    PostLocked(window, 0, count == 0 ? CHART_STATUS_EMPTY : CHART_STATUS_DATA);
    PostLocked(window, CHART_REPLY_BARS, 0, std::make_unique<PayloadOf<std::vector<ChartBar>>>(std::move(bars)));
}

ChartService& TheChartService()
{
    // A local static is built once even if several threads make the first call.
    static ChartService service;
    return service;
}
