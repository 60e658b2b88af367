// A trader's flood of forged commands against the administrator's workstation, as a program (not
// a Google Benchmark). The router and the trader run in child processes of their own; this process
// is the workstation's messaging: the library's default session with the program's callback and
// filter, logged in as an operator. The trader posts forged server error texts (0x8700, 200 bytes)
// as fast as its library takes them; halfway through, an operator posts a real one. Printed: how
// long the operator's box took to come (from its post to the main window's message), this
// process's resident memory against its start, and whether the link held.
//
//   bench_forged_commands [forged messages, default 1000000]
//
// Floors: the operator's box within 2 s; this process's memory within the library's backlog bound
// (16 MB) plus 16 MB of its start; the link never lost.
#include "CommServ.h"
#include "ConnectionUi.h"
#include "OnCommServMessage.h"
#include "PasswordHash.h"
#include "Router.h"
#include "UserTable.h"
#include "WindowMessages.h"
#include "WindowTarget.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

namespace {

using SteadyClock = std::chrono::steady_clock;
constexpr const char* kExtra = "X";
constexpr const char* kAdmin = "ROOT@ADMIN";

std::string MakeData()
{
    namespace fs = std::filesystem;
    const std::string dir = (fs::temp_directory_path() / ("vorna-forged-" + std::to_string(::getpid()))).string();
    fs::create_directories(dir);
    std::ofstream users(dir + "/users.txt");
    users << vorna::sim::MakeUserLine(kAdmin, "Commanders", "pw") << "\n";
    users << vorna::sim::MakeUserLine("ROOT@OPER", "Commanders", "pw") << "\n";
    users << vorna::sim::MakeUserLine("BRKA@TRADER", "-", "pw") << "\n";
    std::ofstream(dir + "/router.ini") << "[Router]\nExtraPassword=" << vorna::sim::PasswordHash::Make(kExtra, 64).ToText()
                                       << "\n";
    return dir;
}

long RssKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

std::int64_t NowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(SteadyClock::now().time_since_epoch()).count();
}

[[noreturn]] void RunRouter(const std::string& dataDir, int out)
{
    vorna::sim::SimConfig config;
    config.endpoint = "tcp://127.0.0.1:*";
    config.dataDir = dataDir;
    config.logToStderr = false;
    vorna::sim::SimRouter router(config);
    if (!router.Start()) _exit(2);
    const std::string endpoint = router.Endpoint() + "\n";
    if (::write(out, endpoint.data(), endpoint.size()) < 0) _exit(2);
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

void Post(CommServSession& session, const std::string& text)
{
    CommServMsg m{};
    CommServConstructMsg(&m);
    m.type = 0x8700;
    m.header = COMMSERV_HEADER_TEXT;
    CommServSetMsgToAddress(&m, kAdmin);
    CommServMsgCompose(&m, "c", text.c_str());
    while (!session.PostMsg(&m)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    CommServDestructMsg(&m);
}

// The trader and the operator: wait for the go, flood, the operator's post halfway (its time
// written to `out`), then wait to be killed.
[[noreturn]] void RunPeers(const std::string& endpoint, int forged, int in, int out)
{
    CommServSettings s;
    s.endpoint = endpoint;
    s.sendTimeoutMs = 30000;
    s.linkTimeoutMs = 60000;
    CommServSession trader, oper;
    trader.SetLogSink([](const std::string&) {});
    oper.SetLogSink([](const std::string&) {});
    if (!trader.Open(s) || !oper.Open(s) || !trader.Identify("BRKA@TRADER", "pw", kExtra) ||
        !oper.Identify("ROOT@OPER", "pw", kExtra))
        _exit(3);
    char go = 0;
    if (::read(in, &go, 1) != 1) _exit(3);
    const std::string text(196, 'F'); // 200 bytes with its length and terminator
    for (int i = 0; i < forged; ++i) {
        Post(trader, text);
        if (i == forged / 2) {
            const std::string when = std::to_string(NowUs()) + "\n";
            Post(oper, "Trading halted by the operator");
            if (::write(out, when.data(), when.size()) < 0) _exit(3);
        }
        // The trader's own library queues what it is given: paced by a round trip now and then,
        // so that the flood goes at the router's pace and not into the trader's memory.
        if (i % 20000 == 19999) trader.GroupContainsUser("Commanders", "BRKA@TRADER");
    }
    trader.GroupContainsUser("Commanders", "BRKA@TRADER");
    const std::string done = "done\n";
    if (::write(out, done.data(), done.size()) < 0) _exit(3);
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

// The main window: the time the operator's box came.
class Target final : public WindowTarget {
public:
    bool Post(WindowId window, unsigned message, std::uintptr_t wparam, std::intptr_t, std::unique_ptr<PostPayload>) override
    {
        if (window == 1 && message == UM_POSTOBJECT && wparam == POST_SERVER_ERROR) {
            boxes.fetch_add(1);
            std::int64_t none = 0;
            boxAt.compare_exchange_strong(none, NowUs());
        }
        return true;
    }
    std::intptr_t Send(WindowId, unsigned, std::uintptr_t, std::intptr_t) override { return 0; }
    bool IsWindow(WindowId window) const override { return window == 1; }
    std::atomic<int> boxes{0};
    std::atomic<std::int64_t> boxAt{0};
};

} // namespace

int main(int argc, char** argv)
{
    const int forged = argc > 1 ? std::max(2, std::atoi(argv[1])) : 1000000;
    const std::string dataDir = MakeData();
    int routerOut[2], toPeers[2], fromPeers[2];
    if (::pipe(routerOut) != 0 || ::pipe(toPeers) != 0 || ::pipe(fromPeers) != 0) return 1;
    const pid_t router = ::fork();
    if (router == 0) RunRouter(dataDir, routerOut[1]);
    std::FILE* routerIn = ::fdopen(routerOut[0], "r");
    char line[256];
    if (!std::fgets(line, sizeof line, routerIn)) return 1;
    std::string endpoint(line);
    endpoint.pop_back();
    const pid_t peers = ::fork();
    if (peers == 0) RunPeers(endpoint, forged, toPeers[0], fromPeers[1]);
    std::FILE* peersIn = ::fdopen(fromPeers[0], "r");

    Target target;
    SetWindowTarget(&target);
    SetMainWindow(1);
    CommServSettings s;
    s.endpoint = endpoint;
    s.sendTimeoutMs = 10000;
    std::atomic<int> losses{0};
    std::mutex logMu;
    std::vector<std::string> notable;
    CommServSession& session = CommServDefaultSession();
    if (!session.Open(s)) return 1;
    session.SetLogSink([&](const std::string& l) {
        if (l.find("link to the router lost") != std::string::npos) ++losses;
        if (l.find("link to the router lost") != std::string::npos || l.find("reading from the router waits") != std::string::npos) {
            std::lock_guard lock(logMu);
            notable.push_back(l);
        }
    });
    if (!session.RegisterCallback("GUI3", OnCommServMessage) || !session.SetFilter(KeepCommServMessage) ||
        !session.Identify(kAdmin, "pw", kExtra)) {
        std::fprintf(stderr, "cannot log in: %s\n", CommServGetLastError());
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const long rssBefore = RssKb();
    long rssPeak = rssBefore;
    std::atomic<bool> watching{true};
    std::thread watcher([&] {
        while (watching) {
            rssPeak = std::max(rssPeak, RssKb());
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    const auto t0 = SteadyClock::now();
    if (::write(toPeers[1], "g", 1) != 1) return 1;
    if (!std::fgets(line, sizeof line, peersIn)) return 1;
    const std::int64_t operatorAt = std::strtoll(line, nullptr, 10);
    const bool done = std::fgets(line, sizeof line, peersIn) != nullptr;
    const double sendSeconds = std::chrono::duration<double>(SteadyClock::now() - t0).count();
    for (int waited = 0; target.boxAt.load() == 0 && waited < 120000; waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    watching = false;
    watcher.join();
    const bool loggedIn = session.IsLoggedIn();
    session.Close();
    ::kill(peers, SIGKILL);
    ::kill(router, SIGKILL);
    ::waitpid(peers, nullptr, 0);
    ::waitpid(router, nullptr, 0);
    std::error_code ec;
    std::filesystem::remove_all(dataDir, ec);

    const double boxSeconds = target.boxAt.load() ? static_cast<double>(target.boxAt.load() - operatorAt) / 1e6 : -1;
    const long floorKb = (CommServSettings{}.queueBytes >> 10) + 16 * 1024;
    std::printf("%d forged 0x8700 posts of 200 bytes from a trader sent in %.1f s%s\n", forged, sendSeconds,
                done ? "" : " (the trader stopped early)");
    std::printf("operator's box: %s (floor 2 s): %s\n",
                boxSeconds < 0 ? "never came" : (std::to_string(boxSeconds) + " s after its post").c_str(),
                boxSeconds >= 0 && boxSeconds <= 2.0 ? "met" : "MISSED");
    std::printf("boxes shown: %d (floor 1: the trader's are dropped): %s\n", target.boxes.load(),
                target.boxes.load() == 1 ? "met" : "MISSED");
    std::printf("workstation resident memory: %ld KB before, peak %ld KB (floor: start + %ld KB): %s\n", rssBefore, rssPeak,
                floorKb, rssPeak - rssBefore <= floorKb ? "met" : "MISSED");
    std::printf("link lost meanwhile: %d times, logged in at the end: %s (floor: never lost): %s\n", losses.load(),
                loggedIn ? "yes" : "no", losses.load() == 0 && loggedIn ? "met" : "MISSED");
    for (const auto& l : notable) std::printf("  library: %s\n", l.c_str());
    return 0;
}
