#pragma once
// Test support: a simulator router in this process on an ephemeral loopback port with a data
// folder of its own, and messaging clients that record what their callback receives.
#include "CommServ.h"
#include "Router.h"
#include "SimDataDir.h"
#include "Wait.h"

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qtest {

constexpr std::uint32_t kPingMs = 100;
// Generous, so that slow runs (sanitizers, loaded machines) do not lose the link by accident.
constexpr std::uint32_t kLinkTimeoutMs = 1000;
// For tests of something else than the link: a link that a machine's load never makes time out.
constexpr std::uint32_t kSteadyLinkMs = 60000;
constexpr const char* kExtra = "ZQH";

// Users of the test data: name, password, groups.
struct TestUser {
    const char* name;
    const char* password;
    const char* groups;
};
inline const std::vector<TestUser>& TestUsers()
{
    static const std::vector<TestUser> users = {
        {"ROOT@ADMIN", "admin1", "Commanders"},
        {"BRKA@TRADER", "trader1", "-"},
        {"BRKB@TRADER", "trader2", "-"},
    };
    return users;
}

// A fresh data folder: users.txt and router.ini (cheap hashes: tests log in often).
inline std::string MakeDataDir()
{
    vornatest::SimDataDirSpec spec;
    spec.prefix = "vorna-qelcomm";
    spec.users.clear();
    for (const auto& u : TestUsers()) spec.users.push_back({u.name, u.password, u.groups});
    spec.extra = kExtra;
    spec.hashRounds = 8;
    spec.routerIniExtra = "Version=msgcurver=60 msgprevver=60\nHeartbeatMisses=3\n";
    spec.tables = false;
    return vornatest::MakeSimDataDir(spec).string();
}

using vornatest::WaitUntil;

// What a callback saw: a copy of each message, and the ping ticks.
struct Seen {
    std::uint8_t msgClass = 0;
    std::uint16_t type = 0;
    std::string address;
    std::vector<std::string> texts; // the body read as "c" texts
    std::vector<std::uint8_t> body;
    bool wantsReply = false;
    std::thread::id thread;
};

class Recorder {
public:
    // Called on the library's thread.
    std::uint32_t OnMessage(CommServMsg* m, CommServMsg* reply)
    {
        if (!m) {
            std::lock_guard lock(mu_);
            ++ticks_;
            tickThread_ = std::this_thread::get_id();
            return COMMSERV_RC_HANDLED;
        }
        Seen s;
        s.msgClass = m->msgClass;
        s.type = m->type;
        s.address = m->address;
        s.body.assign(m->body, m->body + m->bodyLength);
        s.wantsReply = reply != nullptr;
        s.thread = std::this_thread::get_id();
        CommServParseContext ctx;
        CommServMsgBeginPartialParse(m, &ctx);
        const char* text = nullptr;
        while (CommServMsgPartialParse(m, &ctx, "c", &text) && text) s.texts.push_back(text);
        CommServMsgEndPartialParse(m, &ctx);
        std::uint32_t rc = COMMSERV_RC_HANDLED;
        if (const auto fn = handler.Get(); fn && *fn) rc = (*fn)(m, reply);
        std::lock_guard lock(mu_);
        seen_.push_back(std::move(s));
        return rc;
    }

    std::vector<Seen> All()
    {
        std::lock_guard lock(mu_);
        return seen_;
    }
    int Ticks()
    {
        std::lock_guard lock(mu_);
        return ticks_;
    }
    std::thread::id TickThread()
    {
        std::lock_guard lock(mu_);
        return tickThread_;
    }
    std::vector<Seen> Of(std::uint8_t cls, std::uint16_t type)
    {
        std::vector<Seen> out;
        for (auto& s : All())
            if (s.msgClass == cls && s.type == type) out.push_back(s);
        return out;
    }
    std::vector<Seen> Events(std::uint16_t type) { return Of(COMMSERV_CLASS_SYSTEM, type); }
    bool WaitEvent(std::uint16_t type, std::size_t count = 1, int ms = 30000)
    {
        return WaitUntil([&] { return Events(type).size() >= count; }, ms);
    }
    void Clear()
    {
        std::lock_guard lock(mu_);
        seen_.clear();
    }

    // Optional: runs inside the callback for each message (fill the reply, hold a copy...). Tests
    // set it while the library's thread may be delivering events: the swap is guarded, and a
    // delivery runs the handler it took.
    class Handler {
    public:
        using Fn = std::function<std::uint32_t(CommServMsg*, CommServMsg*)>;
        Handler& operator=(Fn fn)
        {
            auto next = std::make_shared<const Fn>(std::move(fn));
            std::lock_guard lock(mu_);
            fn_ = std::move(next);
            return *this;
        }
        std::shared_ptr<const Fn> Get()
        {
            std::lock_guard lock(mu_);
            return fn_;
        }

    private:
        std::mutex mu_;
        std::shared_ptr<const Fn> fn_;
    } handler;

private:
    std::mutex mu_;
    std::vector<Seen> seen_;
    int ticks_ = 0;
    std::thread::id tickThread_;
};

// One messaging client with its recorder.
struct Client {
    Recorder rec;
    std::vector<std::string> log;
    std::mutex logMu;
    CommServSession session; // last: its threads stop before the recorder and log go

    // The answer's time limit: generous, since a login's key stretching under the sanitizers on a
    // busy machine takes a good part of a second; tests of the time-out pass a short one.
    bool Open(const std::string& endpoint, std::uint32_t sendTimeoutMs = 5000, std::uint32_t linkTimeoutMs = kLinkTimeoutMs)
    {
        CommServSettings s;
        s.endpoint = endpoint;
        s.sendTimeoutMs = sendTimeoutMs;
        s.pingMs = kPingMs;
        s.linkTimeoutMs = linkTimeoutMs;
        if (!session.Open(s)) return false;
        session.SetLogSink([this](const std::string& line) {
            std::lock_guard lock(logMu);
            log.push_back(line);
        });
        return session.RegisterCallback("TEST", [this](CommServMsg* m, CommServMsg* r) { return rec.OnMessage(m, r); });
    }
    bool Login(const char* name, const char* password, const char* extra = kExtra)
    {
        return session.Identify(name, password, extra) != 0;
    }
    std::vector<std::string> Log()
    {
        std::lock_guard lock(logMu);
        return log;
    }
};

// A router in this process, with its log kept.
struct Sim {
    std::string dataDir = MakeDataDir();
    std::vector<std::string> log;
    std::mutex logMu;
    vorna::sim::SimRouter router{Config()};

    vorna::sim::SimConfig Config()
    {
        vorna::sim::SimConfig c;
        c.endpoint = "tcp://127.0.0.1:*";
        c.dataDir = dataDir;
        c.logToStderr = false;
        c.logSink = [this](const std::string& line) {
            std::lock_guard lock(logMu);
            log.push_back(line);
        };
        return c;
    }
    std::vector<std::string> Log()
    {
        std::lock_guard lock(logMu);
        return log;
    }
    bool LogHas(const std::string& part)
    {
        for (const auto& l : Log())
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
    ~Sim()
    {
        router.Stop();
        std::error_code ec;
        std::filesystem::remove_all(dataDir, ec);
    }
};

// A message ready to send.
struct Msg {
    CommServMsg m;
    Msg(const char* to, std::uint16_t type, std::uint8_t cls = 0, std::uint8_t header = COMMSERV_HEADER_TEXT)
    {
        CommServConstructMsg(&m);
        CommServSetMsgToAddress(&m, to);
        m.type = type;
        m.msgClass = cls;
        m.header = header;
    }
    Msg()
    {
        CommServConstructMsg(&m);
    }
    ~Msg() { CommServDestructMsg(&m); }
    Msg(const Msg&) = delete;
    Msg& operator=(const Msg&) = delete;
    CommServMsg* get() { return &m; }
    CommServMsg* operator->() { return &m; }
    std::string Text()
    {
        const char* t = nullptr;
        return CommServMsgParse(&m, "c", &t) && t ? t : "";
    }
};

} // namespace qtest
