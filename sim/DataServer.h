#pragma once
// The simulated Data Server (service ".ds"): the 24 tables held in memory, loaded from the seed
// data set, served to subscribers by key range with begin / rows / end-of-load / synchronised
// markers and live add, update and delete events.
//
// This header is also the scripting interface for tests and other simulated services: they change
// rows here and every subscriber whose range the row enters, leaves or stays in is told at once.
//
// Protocol, as served:
//   scheme 0x8603 -> reply "44" version, tables; per table "c4" name, columns; per column "cc".
//   open 0x8601 "41ccccc4" (id, kind, table, fields, keys, lower, upper, flags) -> an empty reply,
//     or a reply error for an unknown table or field; then BEGIN 0x860A "44c" (id, rows, table),
//     one ADD_ROW 0x860B per row in the range, REPLEND 0x8618 and SYNCHRONIZED 0x8615 (each "4").
//     A Dynamic subscription then gets ADD_ROW / UPDATE_ROW / DELETE_ROW 0x860B-D as rows change
//     ("44" id, row id, then the fields); a delete carries the full row as it was (its two ids
//     alone when the service is told so, for tests). A Static one is forgotten after its load.
//     A client holds at most kMaxSubscriptions; a further open is refused with the reply error
//     "too many subscriptions" (a reopen under an id it holds replaces that one).
//   close 0x8602 "4" -> the subscription ends (no reply).
//   A reload of a table sends REPLBEGIN 0x8617, the changes, REPLEND 0x8618.
// Field lists name columns separated by commas (blanks ignored, names may repeat); the empty list
// means every column after id. Key bounds are 8-bit texts; the parts of a key of several fields
// are separated by the byte 0x01; an empty bound is an open end; a bound with fewer parts than
// keys bounds only the leading keys. Each part is compared by its column's type: numbers and
// decimals by value (decimal text), times by value ("YYYY/MM/DD hh:mm:ss.cc", any separators),
// texts byte by byte.
#include "Service.h"

#include <cstdint>
#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <map>
#include <optional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorna::sim {

// A row as texts by column name (the seed-file form): integers and decimals in decimal, times
// "YYYY/MM/DD hh:mm:ss[.cc]", texts as they are (UTF-8 for UTF-16 columns), "a" columns one
// character. Columns not given take their empty value. In a seed file "\n" stands for a line feed.
using RowValues = std::map<std::string, std::string>;

class DataServer {
public:
    // Subscriptions one client may hold; an open beyond them is refused with this reply error.
    static constexpr std::size_t kMaxSubscriptions = 1024;
    static constexpr const char* kTextTooManySubscriptions = "too many subscriptions";

    // Where outgoing events go: the client's address, the message type and the body.
    using Sender = std::function<void(const std::string& address, std::uint16_t type, std::vector<std::uint8_t> body)>;

    // Loads every table; rows from <dataDir>/<Table>.tsv when the file exists. An empty dataDir
    // starts with empty tables.
    explicit DataServer(const std::string& dataDir = {});
    ~DataServer();
    DataServer(const DataServer&) = delete;
    DataServer& operator=(const DataServer&) = delete;

    // Seed cells of time columns may be dated relative to the moment the tables were loaded, so the
    // demo's rows are of today: "now", "now-01:30:00", "now+00:05:00" (a moment, local time) and
    // "today", "today+1d", "today-2d" (a date at midnight). Other texts are returned as they are.
    static std::string SeedTime(const std::string& cell, std::int64_t startSeconds);
    // Seed cells of any column may name a date of the load's year, so a calendar of the demo's own
    // year (free days) stays the current one: "year/06/12", "year+1/01/01", "year-1/12/31" become
    // "2026/06/12", "2027/01/01", "2025/12/31" in a load of 2026. Other texts are returned as they are.
    static std::string SeedYear(const std::string& cell, std::int64_t startSeconds);
    // When the tables were loaded (seconds since the epoch): the "now" of the seed's cells.
    std::int64_t LoadedAt() const;

    // The folder of the seed tables inside the simulator's data folder.
    static std::string SeedDir(const std::string& simDataDir) { return simDataDir + "/tables"; }

    void SetSender(Sender sender);

    // ---- the protocol (called by the service with each request) ----
    // The scheme reply body.
    std::vector<std::uint8_t> SchemeReply() const;
    // An open request from a client; returns the reply error text ("" on success). The initial
    // load is sent through the sender after the reply (call SendPendingLoads once the reply is
    // out, or let HandleOpen's caller do it).
    std::string HandleOpen(const std::string& client, const std::uint8_t* body, std::uint32_t length);
    // Sends the loads of the opens so far whole.
    void SendPendingLoads();
    // The same in steps: StartPendingLoads announces each load (BEGIN), PumpLoads sends up to
    // maxRows further rows of the loads under way, to the clients hasRoom lets have more (all
    // when it is empty), and ends each load that is through. Changes of rows already sent wait
    // for the end of their load; rows not yet sent go out as they are when the load reaches them.
    void StartPendingLoads();
    enum class Pumped { Done, More, Waiting }; // no load left; rows left to send now; receivers full
    Pumped PumpLoads(std::size_t maxRows, const std::function<bool(const std::string& client)>& hasRoom);
    void HandleClose(const std::string& client, const std::uint8_t* body, std::uint32_t length);
    // The client's channel is gone: its subscriptions end.
    void DropClient(const std::string& client);

    // ---- scripting ----
    // Adds a row (id taken from values["id"] when given, else the next free one); returns its id,
    // 0 for an unknown table or a taken id.
    std::uint32_t AddRow(const std::string& table, const RowValues& values);
    // Changes the given columns of a row (its rev grows by one); false when there is no such row.
    bool UpdateRow(const std::string& table, std::uint32_t id, const RowValues& changes);
    // The same with the values as (column, text) views, the later of two for one column counting:
    // no map and no copy of a text, for callers that write rows many times a second.
    using ColumnTexts = std::vector<std::pair<std::string_view, std::string_view>>;
    std::uint32_t AddRowTexts(const std::string& table, const ColumnTexts& values);
    bool UpdateRowTexts(const std::string& table, std::uint32_t id, const ColumnTexts& changes);
    bool DeleteRow(const std::string& table, std::uint32_t id);
    // The row's value of a column in the text form; empty when there is no such row or column.
    std::string GetValue(const std::string& table, std::uint32_t id, const std::string& column) const;
    // A decimal column's value not below zero in units of its last place (hundredths of a column of
    // two places), and its places, read from its digits; none for any other value or column, or no
    // such row (GetValue reads those).
    std::optional<std::int64_t> GetUnits(const std::string& table, std::uint32_t id, const std::string& column,
                                         int& places) const;
    // Ids of the rows whose column equals the text (the text form of the column).
    std::vector<std::uint32_t> FindRows(const std::string& table, const std::string& column,
                                        const std::string& value) const;
    // Ids of the rows whose columns all equal the texts (column, text), in id order; no row is read
    // as texts when each text is its column's own form (as the text form of a value reads).
    std::vector<std::uint32_t> FindRows(const std::string& table,
                                        const std::vector<std::pair<std::string, std::string>>& equal) const;
    std::size_t RowCount(const std::string& table) const;
    // The text a column gives back for a value written to it as `text` (decimals at their scale,
    // texts cut to their size): what a read returns, without a row to read.
    std::string TextForm(const std::string& table, const std::string& column, std::string_view text) const;
    // The given columns (all when empty) of the rows whose column equals the text, by row id; one
    // pass under the lock.
    std::map<std::uint32_t, RowValues> Select(const std::string& table, const std::string& column,
                                              const std::string& value, const std::vector<std::string>& columns = {}) const;
    // The same as a list in id order, each row's values in the order of `columns` (an unknown
    // column gives empty texts): no map per row, for callers that read many rows often.
    struct Selected {
        std::uint32_t id = 0;
        std::vector<std::string> values;
    };
    std::vector<Selected> SelectRows(const std::string& table, const std::string& column, const std::string& value,
                                     const std::vector<std::string>& columns) const;
    // How many times the table's rows were added, changed or removed so far, by any path (scripting,
    // the load generator, a reload, the summary of the books): a copy kept of some rows is still
    // true while the count has not moved.
    std::uint64_t Changes(const std::string& table) const;
    // Of those, the changes that added or removed a row or changed a column some look-up by value
    // uses (Select, SelectRows and FindRows by that column; FindRows by several columns indexes each):
    // what FindRows found is still what it would find while this count has not moved.
    std::uint64_t KeyChanges(const std::string& table) const;
    // The count (of Changes) at the last change of any of these columns of any row, or at the last
    // time a row came or went: what was read of those columns is still true while it has not moved.
    std::uint64_t Changes(const std::string& table, const std::vector<std::string>& columns) const;
    // The count (of Changes) at the last change of the row, or at the last time the table's rows
    // came, went or were replaced (never less than a count some change of the row was made at):
    // what was read of the row is still true while it has not moved.
    std::uint64_t RowChanges(const std::string& table, std::uint32_t id) const;
    // A number no other DataServer of the process has (with Changes, the key of a copy kept of
    // some rows).
    std::uint64_t Id() const { return id_; }
    // The next id AddRow would give a row without one.
    std::uint32_t NextId(const std::string& table) const;
    // Replaces the table's rows by those of its seed file (or by `rows` when given) and tells every
    // subscriber the difference between REPLBEGIN and REPLEND.
    void Reload(const std::string& table);
    void Reload(const std::string& table, const std::vector<RowValues>& rows);
    // Sends ERROR 0x8616 with the text to every subscription of the table.
    void SendError(const std::string& table, const std::string& text);
    // Live subscriptions (all, or of one client).
    std::size_t SubscriptionCount(const std::string& client = {}) const;

    // ---- load generator ----
    // Updates rows of the table in turn at about `rowsPerSecond`, changing the column (a number
    // or decimal column: its value grows by one unit of its last place) until stopped.
    void StartLoad(const std::string& table, const std::string& column, double rowsPerSecond);
    void StopLoad();
    // Updates `count` rows at once, as fast as the senders take them (for throughput tests).
    void Burst(const std::string& table, const std::string& column, std::size_t count);

private:
    template <class Values> bool UpdateLocked(const std::string& table, std::uint32_t id, const Values& changes);

    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::uint64_t id_ = 0;
};

// The ".ds" service of the router over a DataServer loaded from <data>/tables. With router.ini
// [DataServer] LoadTable, LoadColumn and LoadRate it starts the load generator. Its scripting calls
// may come from any thread: events made off the router's thread wait in an outbox that the router
// thread empties, always in the order they were made: at once when it was empty, then every
// millisecond while more keeps coming (a thread that writes many rows wakes the router once a
// millisecond, not once a row).
class DataServerService final : public Service {
public:
    DataServerService();
    ~DataServerService() override;
    std::vector<std::string> Addresses() const override { return {".ds"}; }
    void Start(ServiceHost& host) override;
    void OnMessage(ServiceHost& host, const SimMessage& message) override;
    void OnClientGone(ServiceHost& host, const std::string& address) override;
    // Tells every client that logs in the end of loading, which puts a workstation on line.
    void OnClientLogin(ServiceHost& host, const std::string& address) override;
    void Stop(ServiceHost& host) override;

    // The tables (valid from Start to the service's end).
    DataServer& Data() { return *data_; }
    // The tables of the ".ds" service of the router behind `host` (for other services, which get
    // only their host); null when that router runs none.
    static DataServer* Of(ServiceHost& host);
    // Requests seen (opens and closes), for tests.
    std::size_t OpenCount() const { return opens_.load(); }
    // For tests: a DELETE_ROW then carries the subscription and row ids alone, as servers may
    // send it, instead of the row as it was.
    void SetIdOnlyDeletes(bool on) { idOnlyDeletes_.store(on); }
    // For tests: while held, a login hears "100" but not the end of loading, so a workstation
    // stays short of on line until the test sends the end itself.
    void HoldLoadingEnd(bool on) { holdLoadingEnd_.store(on); }

private:
    void Out(const std::string& to, std::uint16_t type, std::vector<std::uint8_t> body);
    // Sends what the outbox holds (router thread).
    void Flush();
    // The outbox's own turn (router thread): sends what it holds and comes again in a millisecond,
    // or, when nothing came since the last turn, lets the next message wake the router again.
    void FlushTurn();
    void PumpLoads();

    void SchedulePump(std::uint32_t delayMs);

    // What other threads (and other services) send, until the router's thread sends it in order.
    // Shared with the flush on its way to the router's thread, which may outlive the service.
    struct Outbox {
        std::mutex mu;
        std::deque<std::pair<std::string, SimOut>> queue;
        bool flushDue = false; // a turn is on its way (deferred or timed); set whenever the queue holds anything
        bool open = false;     // from Start to Stop
    };

    ServiceHost* host_ = nullptr;
    std::unique_ptr<DataServer> data_;
    std::shared_ptr<Outbox> out_ = std::make_shared<Outbox>();
    std::uint64_t flushTimer_ = 0; // the outbox's next turn, while messages keep coming
    std::uint64_t pumpTimer_ = 0; // the next turn of the loads, while any waits
    std::uint32_t pumpDelayMs_ = 0;
    std::atomic<std::size_t> opens_{0};
    std::atomic<bool> idOnlyDeletes_{false};
    std::atomic<bool> holdLoadingEnd_{false};
};

} // namespace vorna::sim
