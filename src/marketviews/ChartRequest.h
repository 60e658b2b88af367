#pragma once
// Chart data from the chart service at the fixed address "<.chart": the 40-byte request block, the
// program-wide set of pending requests, and the decoding of the replies into bars on the messaging
// library's thread. The chart pane only sends and receives `UM_CHARTREPLY`:
//   wparam 0, lparam a ChartStatus                    - first, for every reply the pane gets
//   wparam CHART_REPLY_BARS, lparam 0, payload bars   - then the bars (PayloadOf<std::vector<ChartBar>>)
//
// Request block, little-endian (40 bytes):
//   0  8  instrument name, 8-bit text, at most 6 characters then NUL (the rest zero)
//   8  4  field mask: which values each reply record carries (bits 1..16, see ChartField)
//  12  2  source: 1 tick chart, 2 trades, 3 bid/ask
//  14  2  interval code: 1 one minute, 2 five minutes, 3 fifteen minutes, 4 one hour, 5 one day
//  16  8  double: start of the range, OLE automation date (tick chart: the end of the range)
//  24  8  double: end of the range (tick chart: the number of ticks wanted)
//  32  2  serial of the request
//  34  2  zero
//  36  4  reserved (zero)
// Reply body: u16 serial, u16 count, then count records: 4 bytes nobody reads, then one 8-byte value
// for every mask bit from bit 16 down to bit 1 (bit 1, the time, is a PackedTime; bit 2, the
// volume, a 16.0 packed decimal; the others 16.5).
#include "BcdNumber.h"
#include "CommServ.h"
#include "PackedTime.h"
#include "ResultCodes.h"
#include "WindowTarget.h"

#include <QString>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

inline constexpr char CHART_SERVICE_ADDRESS[] = "<.chart";
constexpr std::uint16_t CHART_REQUEST_TYPE = 1792;
constexpr std::size_t CHART_REQUEST_SIZE = 40;
constexpr std::size_t CHART_ISSUE_CHARS = 6;
constexpr std::size_t CHART_RECORD_HEAD = 4; // the unread bytes before each record's values
// A value whose packed decimal is zero: every plotting step leaves it out.
constexpr double CHART_HOLE = 666.6;
// wparam of the UM_CHARTREPLY that carries the bars.
constexpr std::uintptr_t CHART_REPLY_BARS = 1;

// lparam of a status UM_CHARTREPLY.
enum ChartStatus : std::intptr_t {
    CHART_STATUS_DATA = 0,        // bars follow
    CHART_STATUS_UNREACHABLE = 1, // "timeout" or "Address not found"
    CHART_STATUS_EMPTY = 2,       // the reply holds no records
    CHART_STATUS_DENIED = 3,      // "Access denied"
};

// The pane's chart types and the request's sources.
enum ChartType : int { CHART_TYPE_TICK = 0, CHART_TYPE_BIDASK = 1, CHART_TYPE_TRADES = 2 };
enum ChartSource : std::uint16_t { CHART_SOURCE_TICK = 1, CHART_SOURCE_TRADES = 2, CHART_SOURCE_BIDASK = 3 };

// Field mask bits.
enum ChartField : std::uint32_t {
    CHART_FIELD_TIME = 1u << 1,
    CHART_FIELD_VOLUME = 1u << 2,
    CHART_FIELD_OPEN = 1u << 3,
    CHART_FIELD_CLOSE = 1u << 4,
    CHART_FIELD_HIGH = 1u << 5,
    CHART_FIELD_LOW = 1u << 6,
    CHART_FIELD_MA1 = 1u << 7,
    CHART_FIELD_MA2 = 1u << 8,
    CHART_FIELD_BOLLINGER_HIGH = 1u << 9,
    CHART_FIELD_BOLLINGER_LOW = 1u << 10,
    CHART_FIELD_BOLLINGER_MEDIUM = 1u << 11,
    CHART_FIELD_RSI9 = 1u << 12,
    CHART_FIELD_RSI14 = 1u << 13,
    CHART_FIELD_RSI25 = 1u << 14,
    CHART_FIELD_MACD_FAST = 1u << 15,
    CHART_FIELD_MACD_SIGNAL = 1u << 16,
};
constexpr std::uint32_t CHART_MASK_BASE = 0x7E;
constexpr std::uint32_t CHART_MASK_MA = 0x180;
constexpr std::uint32_t CHART_MASK_MACD = 0x18000;
constexpr std::uint32_t CHART_MASK_BOLLINGER = 0xE00;
constexpr std::uint32_t CHART_MASK_RSI = 0x7000;
constexpr std::uint32_t CHART_MASK_ALL = 0x1FFFE;

// One bar or tick. A tick uses time, open (the trade price), close (best bid), high (best ask) and
// volume. Bars the pane inserts for intervals without trading have valid = 0.
struct ChartBar {
    PackedTime time;
    double volume = 0.0;
    double open = 0.0;
    double close = 0.0;
    double high = 0.0;
    double low = 0.0;
    double ma1 = 0.0;
    double ma2 = 0.0;
    double macdFast = 0.0;
    double macdSignal = 0.0;
    double rsi25 = 0.0;
    double rsi14 = 0.0;
    double rsi9 = 0.0;
    double bollingerMedium = 0.0;
    double bollingerLow = 0.0;
    double bollingerHigh = 0.0;
    std::uint8_t valid = 1;
};

// The request block in memory.
struct ChartRequest {
    std::array<char, 8> issue{}; // NUL-terminated, at most 6 characters
    std::uint32_t fieldMask = CHART_MASK_BASE;
    std::uint16_t source = CHART_SOURCE_TRADES;
    std::uint16_t interval = 1;
    double rangeFrom = 0.0; // offset 16
    double rangeTo = 0.0;   // offset 24
    std::uint16_t serial = 0;

    std::array<std::uint8_t, CHART_REQUEST_SIZE> Bytes() const;
};

// What of the pane shapes its requests.
struct ChartPaneSettings {
    WindowId window = 0;
    int chartType = CHART_TYPE_TRADES;
    int interval = 0;            // 0..4: 1 min, 5 min, 15 min, 1 hour, 1 day
    std::uint32_t indicators = 0; // one byte each, lowest first: MA, MACD, Bollinger, RSI
    double tickCount = 0.0;       // ticks wanted by a tick chart
};

std::uint32_t ChartFieldMask(std::uint32_t indicators);
std::uint16_t ChartSourceOf(int chartType);
// Bytes of one reply record for the mask: the 4 unread bytes and 8 per bit.
std::size_t ChartRecordSize(std::uint32_t fieldMask);
// The block for the pane's request; a tick chart puts `to` first and the tick count second.
ChartRequest MakeChartRequest(const QString& issue, double from, double to, const ChartPaneSettings& pane,
                              std::uint16_t serial);

// The status of a failed exchange by its error text, in the order they are posted: "timeout" or
// "Address not found" give CHART_STATUS_UNREACHABLE, "Access denied" CHART_STATUS_DENIED; other
// texts nothing.
std::vector<ChartStatus> ChartErrorStatuses(const char* errorText);

// Reads count records by the mask into bars. R_BODY_TOO_SHORT when fewer than count whole records
// are there, R_BAD_VALUE when a value is no packed decimal of its format; bars is left untouched
// then. Bytes after the last record are not read.
Result DecodeRecords(const std::uint8_t* records, std::size_t size, std::uint16_t count, std::uint32_t fieldMask,
                     std::vector<ChartBar>& bars);
// CHART_HOLE for a packed zero, else the value; R_BAD_VALUE for bytes that are no value of the format.
Result DecodeValue(double& out, const std::uint8_t* value, BcdFormat format);

// The pending requests, by serial; each entry a copy of the request and the pane's window.
class PendingChartRequests {
public:
    struct Entry {
        ChartRequest request;
        WindowId window = 0;
    };

    // Enters the request (an entry of the same serial still present is reused).
    void Insert(const ChartRequest& request, WindowId window);
    std::optional<Entry> Find(std::uint16_t serial) const;
    bool Erase(std::uint16_t serial);
    std::size_t Size() const;

    // The lock every reader and writer holds; decoding runs inside it.
    std::mutex& Lock() const { return mu_; }
    Entry* FindLocked(std::uint16_t serial);
    void EraseLocked(std::uint16_t serial) { entries_.erase(serial); }

private:
    mutable std::mutex mu_;
    std::map<std::uint16_t, Entry> entries_;
};

// Sends chart requests and turns their replies into messages to the panes. The program has one
// (TheChartService); tests make their own over their own session and window target.
class ChartService {
public:
    explicit ChartService(CommServSession& session = CommServDefaultSession(), WindowTarget* target = nullptr);
    ~ChartService(); // replies that arrive later are dropped
    ChartService(const ChartService&) = delete;
    ChartService& operator=(const ChartService&) = delete;

    // Builds and sends the pane's request, the entry in place before the message leaves. Returns
    // the result of the asynchronous send (non-zero: sent).
    int SendChartRequest(const QString& issue, double from, double to, const ChartPaneSettings& pane);

    // The completion of a send: runs on the messaging library's thread.
    void OnChartReply(CommServMsg* reply, std::uint16_t sentSerial);
    // Posts a status to the window of the pending entry of the serial, when both exist; the entry
    // stays. Returns 0.
    int PostStatus(ChartStatus status, std::uint16_t serial);

    PendingChartRequests& Pending() { return pending_; }
    // The serial the next request gets.
    std::uint16_t NextSerial() const { return static_cast<std::uint16_t>(counter_.load()); }

private:
    bool PostLocked(WindowId window, std::uintptr_t wparam, std::intptr_t lparam,
                    std::unique_ptr<PostPayload> payload = nullptr);
    bool WindowAlive(WindowId window) const;

    CommServSession& session_;
    WindowTarget* target_; // null: the process-wide target
    std::uint32_t id_;
    std::atomic<std::uint32_t> counter_{0};
    PendingChartRequests pending_;
};

// The program's chart service, made on first use (before any chart pane).
ChartService& TheChartService();
