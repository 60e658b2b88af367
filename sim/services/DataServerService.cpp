// The ".ds" service: the router's side of the simulated Data Server.
#include "DataServer.h"

#include "Profile.h"
#include "SimSettings.h"

#include <cstdlib>
#include <map>
#include <mutex>

namespace vorna::sim {

namespace {
// Set while the router's thread runs one of this service's calls: sends may go out directly.
thread_local bool t_onRouterThread = false;

struct RouterCall {
    RouterCall() { t_onRouterThread = true; }
    ~RouterCall() { t_onRouterThread = false; }
};

constexpr std::uint8_t kHeader = 8;
constexpr std::uint8_t kHeaderText = 12;      // user messages
constexpr std::uint16_t kLoadProgress = 0x8702; // "c" percent; an empty text: loading complete
constexpr std::uint16_t kDeleteRow = 0x860D;
constexpr std::size_t kRowIds = 8; // subscription id and row id

SimOut LoadProgress(const std::string& text)
{
    SimOut m;
    m.header = kHeaderText;
    m.type = kLoadProgress;
    m.body.assign(text.begin(), text.end());
    m.body.push_back(0);
    return m;
}

std::mutex g_byHostMutex;
std::map<ServiceHost*, DataServerService*> g_byHost;
} // namespace

DataServer* DataServerService::Of(ServiceHost& host)
{
    std::lock_guard<std::mutex> lock(g_byHostMutex);
    auto it = g_byHost.find(&host);
    return it == g_byHost.end() ? nullptr : &it->second->Data();
}

DataServerService::DataServerService() : data_(std::make_unique<DataServer>()) {}

DataServerService::~DataServerService()
{
    if (data_) data_->StopLoad();
}

void DataServerService::Start(ServiceHost& host)
{
    host_ = &host;
    {
        std::lock_guard<std::mutex> lock(g_byHostMutex);
        g_byHost[&host] = this;
    }
    data_ = std::make_unique<DataServer>(DataServer::SeedDir(host.DataDir()));
    {
        std::lock_guard<std::mutex> lock(out_->mu);
        out_->open = true;
        out_->flushDue = false; // a turn of an earlier run may have found the outbox closed
    }
    data_->SetSender([this](const std::string& to, std::uint16_t type, std::vector<std::uint8_t> body) {
        Out(to, type, std::move(body));
    });
    // The load generator, for measurements: router.ini [DataServer] LoadTable, LoadColumn (a number
    // or decimal column) and LoadRate (rows per second; 0 or missing: none); the program's
    // --load-table, --load-column and --load-rate take their place.
    const ProfileFile ini(host.DataDir() + "/router.ini");
    auto narrow = [](const std::u16string& w) { return std::string(w.begin(), w.end()); };
    const SimSettings& settings = CommandLineSettings();
    const std::string table =
        settings.loadTable.empty() ? narrow(ini.GetString(u"DataServer", u"LoadTable")) : settings.loadTable;
    const std::string column =
        settings.loadColumn.empty() ? narrow(ini.GetString(u"DataServer", u"LoadColumn")) : settings.loadColumn;
    const double rate = settings.loadRate ? *settings.loadRate
                                          : std::atof(narrow(ini.GetString(u"DataServer", u"LoadRate")).c_str());
    if (!table.empty() && !column.empty() && rate > 0) {
        data_->StartLoad(table, column, rate);
        host.Log("Data Server: updating " + table + "." + column + " at " + std::to_string(rate) + " rows/s");
    }
}

void DataServerService::Stop(ServiceHost& host)
{
    {
        std::lock_guard<std::mutex> lock(g_byHostMutex);
        g_byHost.erase(&host);
    }
    data_->StopLoad();
    if (pumpTimer_) host.StopTimer(pumpTimer_);
    pumpTimer_ = 0;
    if (flushTimer_) host.StopTimer(flushTimer_);
    flushTimer_ = 0;
    data_->SetSender({});
    std::lock_guard<std::mutex> lock(out_->mu);
    out_->open = false;
    out_->queue.clear();
}

void DataServerService::Out(const std::string& to, std::uint16_t type, std::vector<std::uint8_t> body)
{
    SimOut m;
    m.header = kHeader;
    m.type = type;
    m.body = std::move(body);
    if (type == kDeleteRow && idOnlyDeletes_.load() && m.body.size() > kRowIds) m.body.resize(kRowIds);
    {
        std::lock_guard<std::mutex> lock(out_->mu);
        if (!out_->open) return;
        // Straight out only behind everything queued before it.
        if (t_onRouterThread && out_->queue.empty()) {
            host_->Post(".ds", to, std::move(m));
            return;
        }
        out_->queue.emplace_back(to, std::move(m));
        if (out_->flushDue) return;
        out_->flushDue = true;
    }
    // The first after a quiet spell wakes the router's thread, so it sleeps while nothing is
    // queued; what follows waits for the turn a millisecond later. The flush holds the outbox, not
    // the service: after Stop it finds the outbox closed.
    host_->Defer([this, out = out_] {
        {
            std::lock_guard<std::mutex> lock(out->mu);
            if (!out->open) return;
        }
        RouterCall call;
        FlushTurn();
    });
}

void DataServerService::FlushTurn()
{
    std::deque<std::pair<std::string, SimOut>> batch;
    {
        std::lock_guard<std::mutex> lock(out_->mu);
        if (!out_->open) return;
        // Nothing since the last turn: quiet again, the next message wakes the router itself.
        if (out_->queue.empty()) {
            out_->flushDue = false;
            return;
        }
        batch.swap(out_->queue);
    }
    for (auto& [to, m] : batch) host_->Post(".ds", to, std::move(m));
    // More is likely to follow (a thread writing rows): it waits for the next turn instead of
    // waking the router once a message.
    if (!flushTimer_) flushTimer_ = host_->StartTimer(1, [this] {
        flushTimer_ = 0;
        RouterCall call;
        FlushTurn();
    });
}

// A big load goes out a part at a time, each part when its receiver has taken the last one: the
// router serves everyone else between the parts, and a reader is never cut for its own load. The
// pump turns only while a load is under way: at the router's next turn while there is room, every
// millisecond while a receiver has none (taking what was sent raises no event here).
void DataServerService::PumpLoads()
{
    constexpr std::size_t kRowsPerTurn = 4096;
    const DataServer::Pumped pumped =
        data_->PumpLoads(kRowsPerTurn, [this](const std::string& client) { return host_->HasRoom(client); });
    if (pumped == DataServer::Pumped::More) SchedulePump(0);
    else if (pumped == DataServer::Pumped::Waiting) SchedulePump(1);
}

void DataServerService::SchedulePump(std::uint32_t delayMs)
{
    if (pumpTimer_) {
        if (pumpDelayMs_ <= delayMs) return; // one as soon is already set
        host_->StopTimer(pumpTimer_);
    }
    pumpDelayMs_ = delayMs;
    pumpTimer_ = host_->StartTimer(delayMs, [this] {
        pumpTimer_ = 0;
        RouterCall call;
        Flush();
        PumpLoads();
    });
}

void DataServerService::Flush()
{
    // A turn on its way stays due: it finds the outbox empty and ends the busy spell.
    std::deque<std::pair<std::string, SimOut>> batch;
    {
        std::lock_guard<std::mutex> lock(out_->mu);
        batch.swap(out_->queue);
    }
    for (auto& [to, m] : batch) host_->Post(".ds", to, std::move(m));
}

void DataServerService::OnMessage(ServiceHost& host, const SimMessage& message)
{
    RouterCall call;
    Flush(); // what was made before this request goes out first
    switch (message.type) {
    case 0x8603: {
        SimOut reply;
        reply.header = kHeader;
        reply.type = message.type;
        reply.body = data_->SchemeReply();
        if (message.replyToken) host.Reply(message, std::move(reply));
        return;
    }
    case 0x8601: {
        ++opens_;
        SimOut reply;
        reply.header = kHeader;
        reply.type = message.type;
        reply.error = data_->HandleOpen(message.sender, message.body.data(), static_cast<std::uint32_t>(message.body.size()));
        if (message.replyToken) host.Reply(message, std::move(reply));
        // The load follows the reply, so the client knows the subscription before its rows.
        data_->StartPendingLoads();
        PumpLoads();
        return;
    }
    case 0x8602:
        data_->HandleClose(message.sender, message.body.data(), static_cast<std::uint32_t>(message.body.size()));
        return;
    default:
        if (message.replyToken) {
            SimOut reply;
            reply.error = "unknown Data-Server request";
            host.Reply(message, std::move(reply));
        }
        return;
    }
}

void DataServerService::OnClientGone(ServiceHost&, const std::string& address)
{
    RouterCall call;
    data_->DropClient(address);
}

void DataServerService::OnClientLogin(ServiceHost& host, const std::string& address)
{
    // Every login is followed by the end of the server's loading (the tables are in memory): a
    // first login, a login again on a live session, and the automatic login of a workstation
    // whose link came back after the server restarted, which reads no scheme again.
    RouterCall call;
    Flush(); // behind what was queued before it
    host.Post(".ds", address, LoadProgress("100"));
    if (!holdLoadingEnd_.load()) host.Post(".ds", address, LoadProgress(""));
}

} // namespace vorna::sim

VORNA_SIM_SERVICE(vorna::sim::DataServerService)
