// The simulator's router under hostile load, as a program (not a Google Benchmark): two good
// clients run request-reply against the echo service while raw peers flood the router, and the
// program prints the good clients' latency (median and 99th percentile) during each flood beside
// the same figures of the quiet windows before and after all floods, and the router's resident
// memory under the floods that would make it hold data. The router runs in a child process so that
// its memory is its own.
//
//   bench_router_flood [flood size, default 100000] [case name...]
//
// Cases (all when none is named): control, sink, passwords, garbage, badlogins, replies1k, replies1m,
// forgedread, forgedpace, opens, openposts, guessing, idle, flapping, manyparts. They are: a window with no
// flood, to show how far this machine's load alone moves the figures; requests to a peer that never
// reads them; wrong passwords; malformed frames; malformed logins (and the log they write); requests
// for 1 KB and for 1 MB replies that the asker never reads; the same 1 MB replies asked by a client
// that reads none and says it took them all, each time (forgedread) or at a believable pace
// (forgedpace); Data-Server subscriptions of a client that never reads (as requests and as
// posts); many connections guessing unknown names while a real user logs in (from a process of
// their own, see RunGuesser); connections that never log in; clients whose links break every
// 250 ms while they work; 30 raw connections that never log in, each sending one endless message
// of many parts (which ZeroMQ holds whole until its last part).
// Goal: the median during a flood at most twice the quiet median; the router's memory below its
// start plus its queue cap, plus what one peer's frames may hold waiting to be read, plus 16 MB;
// after a peer that held much has left, the router's memory back near its start.
#include "CommServ.h"
#include "CommWire.h"
#include "DataServer.h"
#include "Router.h"
#include "UserTable.h"

#include <zmq.hpp>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <atomic>
#include <functional>
#include <memory>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using SteadyClock = std::chrono::steady_clock;
using vorna::detail::EncodeFrame;
using vorna::detail::FrameKind;
using vorna::detail::kFlagWantsReply;
using vorna::detail::WireFrame;

constexpr const char* kExtra = "X";
constexpr std::size_t kQueueCap = 32u * 1024u * 1024u;
constexpr std::size_t kInboundCap = 8u * 1024u * 1024u;
constexpr std::size_t kTotalInboundCap = 32u * 1024u * 1024u;

std::string MakeData()
{
    namespace fs = std::filesystem;
    const std::string dir = (fs::temp_directory_path() / ("vorna-flood-" + std::to_string(::getpid()))).string();
    fs::create_directories(dir);
    // Real key stretching (4096 rounds), so that password guessing costs what it costs.
    std::ofstream users(dir + "/users.txt");
    for (const char* name : {"A@BENCH", "B@BENCH", "F@BENCH", "S@BENCH", "U@BENCH", "V@BENCH", "W@BENCH", "X@BENCH", "R@BENCH", "T@BENCH",
                             "L0@BENCH", "L1@BENCH", "L2@BENCH", "L3@BENCH"})
        users << vorna::sim::MakeUserLine(name, "-", "pw") << "\n";
    std::ofstream(dir + "/router.ini") << "[Router]\nExtraPassword=" << vorna::sim::PasswordHash::Make(kExtra, 4096).ToText()
                                       << "\n";
    return dir;
}

// The router's process: writes its endpoint and its log byte count to the pipe, then waits.
[[noreturn]] void RunRouter(const std::string& dataDir, int out)
{
    std::atomic<std::uint64_t> logBytes{0};
    vorna::sim::SimConfig config;
    config.endpoint = "tcp://127.0.0.1:*";
    config.dataDir = dataDir;
    config.logToStderr = false;
    config.queueBytes = kQueueCap;
    config.inboundBytes = kInboundCap;
    config.totalInboundBytes = kTotalInboundCap;
    config.logSink = [&](const std::string& line) { logBytes += line.size() + 1; };
    vorna::sim::SimRouter router(config);
    if (!router.Start()) _exit(2);
    // A Quote table to subscribe to, changing as a market's would.
    router.Run([](vorna::sim::ServiceHost& host) {
        vorna::sim::DataServer* ds = vorna::sim::DataServerService::Of(host);
        if (!ds) _exit(2);
        for (int i = 0; i < 5000; ++i) {
            std::string issue = "I";
            issue += std::to_string(i % 200); // appended: GCC 12 warns falsely (-Wrestrict) of "I" + text
            ds->AddRow("Quote", {{"price", std::to_string(100 + i % 50)}, {"qty", "10"}, {"issue_name", issue}});
        }
        ds->StartLoad("Quote", "qty", 2000);
    });
    const std::string endpoint = router.Endpoint() + "\n";
    if (::write(out, endpoint.data(), endpoint.size()) < 0) _exit(2);
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const std::string line = std::to_string(logBytes.load()) + "\n";
        if (::write(out, line.data(), line.size()) < 0) _exit(0); // the bench is gone
    }
}

long FdCount(pid_t pid)
{
    std::error_code ec;
    long n = 0;
    for (auto it = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        ++n;
    return n;
}

// CPU time a process has used, in seconds.
double CpuSeconds(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

long RssKb(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// A raw peer: speaks the wire form, reads nothing unless asked.
struct RawPeer {
    std::shared_ptr<zmq::context_t> ctx;
    zmq::socket_t sock;
    // `smallReceive`: its side of the connection holds a message or two and a little more.
    explicit RawPeer(const std::string& endpoint, std::shared_ptr<zmq::context_t> shared = {}, bool reconnect = true,
                     bool smallReceive = false)
        : ctx(shared ? std::move(shared) : std::make_shared<zmq::context_t>(1)), sock(*ctx, zmq::socket_type::dealer)
    {
        sock.set(zmq::sockopt::linger, 0);
        if (!reconnect) sock.set(zmq::sockopt::reconnect_ivl, -1);
        sock.set(zmq::sockopt::sndhwm, 0);
        if (smallReceive) {
            sock.set(zmq::sockopt::rcvhwm, 1);
            sock.set(zmq::sockopt::rcvbuf, 64 * 1024);
        }
        sock.connect(endpoint);
    }
    // Says it took `bytes` in all (READ).
    void SayRead(std::uint64_t bytes)
    {
        WireFrame read;
        read.kind = FrameKind::Read;
        read.id = bytes;
        Send(read);
    }
    void Send(const WireFrame& f) { sock.send(EncodeFrame(f), zmq::send_flags::none); }
    void Hello()
    {
        WireFrame hello;
        hello.kind = FrameKind::Hello;
        hello.aux = 60000;
        Send(hello);
    }
    void SendLogin(const char* name, const std::string& password, std::uint64_t id)
    {
        const std::string body = password + std::string(1, '\0') + kExtra + std::string(1, '\0');
        WireFrame login;
        login.kind = FrameKind::Login;
        login.id = id;
        login.address = name;
        login.body = reinterpret_cast<const std::uint8_t*>(body.data());
        login.bodyLength = static_cast<std::uint32_t>(body.size());
        Send(login);
    }
    bool Login(const char* name)
    {
        Hello();
        SendLogin(name, "pw", 1);
        sock.set(zmq::sockopt::rcvtimeo, 30000);
        for (;;) {
            zmq::message_t m;
            if (!sock.recv(m)) return false;
            WireFrame f;
            if (vorna::detail::DecodeFrame(m.data(), m.size(), f) && f.kind == FrameKind::Result && f.id == 1)
                return f.aux == 1;
        }
    }
    // Data-Server opens of the whole Quote table (Dynamic), as requests or as posts.
    void Opens(int count, bool asPosts)
    {
        for (int i = 0; i < count; ++i) {
            std::vector<std::uint8_t> body;
            const std::uint32_t id = static_cast<std::uint32_t>(i) + 1;
            for (int b = 0; b < 4; ++b) body.push_back(static_cast<std::uint8_t>(id >> (8 * b)));
            body.push_back(1); // Dynamic
            for (const char* text : {"Quote", "", "", "", ""}) body.insert(body.end(), text, text + std::strlen(text) + 1);
            body.insert(body.end(), 4, 0);
            WireFrame f;
            f.kind = FrameKind::Msg;
            f.header = COMMSERV_HEADER_DS;
            f.type = 0x8601;
            f.flags = asPosts ? 0 : kFlagWantsReply;
            f.id = id;
            f.address = ".ds";
            f.body = body.data();
            f.bodyLength = static_cast<std::uint32_t>(body.size());
            Send(f);
        }
    }
    void Requests(const char* to, int count, std::size_t bodyBytes)
    {
        const std::vector<std::uint8_t> body(bodyBytes, 0x55);
        for (int i = 0; i < count; ++i) {
            WireFrame f;
            f.kind = FrameKind::Msg;
            f.type = 1;
            f.flags = kFlagWantsReply;
            f.id = static_cast<std::uint64_t>(i) + 100;
            f.address = to;
            f.body = body.data();
            f.bodyLength = static_cast<std::uint32_t>(body.size());
            Send(f);
        }
    }
};

// The guessing flood runs in a process of its own, in a session of its own: the machine's
// scheduler gives it its own share, as an attacker's machine would have, instead of taking it from
// the good clients and the router beside them. One thread writes ZeroMQ's greeting and frames
// straight to its TCP connections, so the flood costs one write per guess and no queue or
// background thread: the figure is the router's, not the flood generator's.
//   bench_router_flood --guesser <endpoint> <connections> <period ms>
// It connects and says HELLO on each, writes "ready", floods from the first byte on its input
// (one login with a made-up name per connection per period, on a fixed schedule) until its input
// closes, then writes how many it sent. It reads nothing, as a guesser need not.
[[noreturn]] void RunGuesser(const std::string& endpoint, int connections, int periodMs)
{
    const auto colon = endpoint.rfind(':');
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(std::stoi(endpoint.substr(colon + 1))));
    // ZMTP 3.1: the greeting (NULL mechanism, as a client) and a READY command of a DEALER.
    std::string hello(64, '\0');
    hello[0] = '\xFF';
    hello[8] = 1;
    hello[9] = 0x7F;
    hello[10] = 3;
    hello[11] = 1;
    hello.replace(12, 4, "NULL");
    std::string ready = std::string("\x05READY") + "\x0BSocket-Type" + std::string("\0\0\0\x06", 4) + "DEALER" +
                        "\x08Identity" + std::string(4, '\0');
    hello += "\x04";
    hello += static_cast<char>(ready.size());
    hello += ready;
    auto frame = [](const WireFrame& f) {
        const zmq::message_t m = EncodeFrame(f);
        std::string out;
        if (m.size() <= 255) {
            out += '\0';
            out += static_cast<char>(m.size());
        } else {
            out += '\x02';
            for (int b = 7; b >= 0; --b) out += static_cast<char>((static_cast<std::uint64_t>(m.size()) >> (8 * b)) & 0xFF);
        }
        out.append(static_cast<const char*>(m.data()), m.size());
        return out;
    };
    WireFrame hi;
    hi.kind = FrameKind::Hello;
    hi.aux = 60000;
    const std::string helloFrame = frame(hi);
    auto writeAll = [](int fd, const std::string& bytes) {
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    };
    auto readAll = [](int fd, std::uint8_t* to, std::size_t size) {
        for (std::size_t done = 0; done < size;) {
            const ssize_t n = ::read(fd, to + done, size - done);
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    };
    std::vector<int> fds;
    for (int i = 0; i < connections; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 || !writeAll(fd, hello)) _exit(2);
        // The router's greeting and READY (a short command) before the first message, as
        // ZeroMQ's own peers wait for them (sent with the handshake, it was dropped with the
        // connection).
        std::uint8_t in[64 + 2 + 255];
        if (!readAll(fd, in, 66) || !readAll(fd, in + 66, in[65]) || !writeAll(fd, helloFrame)) _exit(2);
        fds.push_back(fd);
    }
    if (::write(1, "ready\n", 6) != 6) _exit(2);
    char go = 0;
    if (::read(0, &go, 1) != 1) _exit(0);
    const std::string body = std::string("pw") + '\0' + kExtra + '\0';
    std::uint64_t sent = 0;
    auto next = SteadyClock::now();
    for (;;) {
        for (int& fd : fds) {
            if (fd < 0) continue; // closed by the router
            ++sent;
            const std::string name = "NOBODY" + std::to_string(sent);
            WireFrame login;
            login.kind = FrameKind::Login;
            login.id = sent;
            login.address = name;
            login.body = reinterpret_cast<const std::uint8_t*>(body.data());
            login.bodyLength = static_cast<std::uint32_t>(body.size());
            if (!writeAll(fd, frame(login))) {
                ::close(fd);
                fd = -1;
            }
        }
        next += std::chrono::milliseconds(periodMs);
        pollfd in{0, POLLIN, 0};
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - SteadyClock::now()).count();
        if (::poll(&in, 1, static_cast<int>(std::max<long long>(wait, 0))) > 0) break; // input closed
        std::this_thread::sleep_until(next); // poll's whole milliseconds may wake it early
    }
    const std::string line = std::to_string(sent) + "\n";
    if (::write(1, line.data(), line.size()) < 0) _exit(2);
    _exit(0);
}

// The parent's end of the guessing process.
class GuessFlood {
public:
    GuessFlood(const std::string& endpoint, int connections, int periodMs)
    {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) std::_Exit(1);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
        const std::string n = std::to_string(connections), ms = std::to_string(periodMs);
        std::vector<char*> argv{const_cast<char*>("bench_router_flood"), const_cast<char*>("--guesser"),
                                const_cast<char*>(endpoint.c_str()), const_cast<char*>(n.c_str()),
                                const_cast<char*>(ms.c_str()), nullptr};
        if (posix_spawn(&pid_, "/proc/self/exe", &actions, &attr, argv.data(), environ) != 0) std::_Exit(1);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
        ::close(in[0]);
        ::close(out[1]);
        toChild_ = in[1];
        fromChild_ = ::fdopen(out[0], "r");
        char line[32];
        if (!std::fgets(line, sizeof line, fromChild_) || std::strcmp(line, "ready\n") != 0) {
            std::fprintf(stderr, "the guessing process did not start\n");
            std::_Exit(1);
        }
    }
    ~GuessFlood()
    {
        if (toChild_ >= 0) ::close(toChild_);
        std::fclose(fromChild_);
        ::waitpid(pid_, nullptr, 0);
    }
    GuessFlood(const GuessFlood&) = delete;
    GuessFlood& operator=(const GuessFlood&) = delete;
    pid_t Pid() const { return pid_; }
    void Go()
    {
        if (::write(toChild_, "g", 1) != 1) std::_Exit(1);
    }
    // Ends the flood; the guesses it sent.
    std::uint64_t Stop()
    {
        ::close(toChild_);
        toChild_ = -1;
        char line[32];
        return std::fgets(line, sizeof line, fromChild_) ? std::strtoull(line, nullptr, 10) : 0;
    }

private:
    pid_t pid_ = -1;
    int toChild_ = -1;
    std::FILE* fromChild_ = nullptr;
};

// A TCP relay between clients and the router that breaks every connection through it on demand, as
// a flapping link does: the clients' sockets see the connection closed and connect again.
class FlappingLink {
public:
    explicit FlappingLink(const std::string& routerEndpoint)
    {
        const auto colon = routerEndpoint.rfind(':');
        routerPort_ = static_cast<std::uint16_t>(std::stoi(routerEndpoint.substr(colon + 1)));
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(listen_, 64) != 0 ||
            ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
            std::perror("relay");
            std::_Exit(1);
        }
        endpoint_ = "tcp://127.0.0.1:" + std::to_string(ntohs(a.sin_port));
        thread_ = std::thread([this] { Loop(); });
    }
    ~FlappingLink()
    {
        stop_ = true;
        thread_.join();
        for (auto& [a, b] : pairs_) {
            ::close(a);
            ::close(b);
        }
        ::close(listen_);
    }
    const std::string& Endpoint() const { return endpoint_; }
    void Break() { ++breaks_; }

private:
    void Loop()
    {
        int broken = 0;
        std::vector<char> buf(1 << 16);
        while (!stop_) {
            if (broken != breaks_.load()) {
                broken = breaks_.load();
                for (auto& [a, b] : pairs_) {
                    ::close(a);
                    ::close(b);
                }
                pairs_.clear();
            }
            std::vector<pollfd> fds{{listen_, POLLIN, 0}};
            for (auto& [a, b] : pairs_) {
                fds.push_back({a, POLLIN, 0});
                fds.push_back({b, POLLIN, 0});
            }
            if (::poll(fds.data(), fds.size(), 5) <= 0) continue;
            if (fds[0].revents & POLLIN) {
                const int in = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
                const int out = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                sockaddr_in a{};
                a.sin_family = AF_INET;
                a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                a.sin_port = htons(routerPort_);
                if (in >= 0 && out >= 0 && ::connect(out, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
                    const int one = 1;
                    ::setsockopt(in, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                    ::setsockopt(out, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                    pairs_.emplace_back(in, out);
                } else {
                    if (in >= 0) ::close(in);
                    if (out >= 0) ::close(out);
                }
            }
            // Copies what came each way; a side that closed closes its pair.
            std::vector<std::pair<int, int>> keep;
            for (std::size_t i = 0; i < pairs_.size(); ++i) {
                auto [a, b] = pairs_[i];
                bool open = true;
                for (int side = 0; side < 2 && open; ++side) {
                    const pollfd& p = fds[1 + 2 * i + static_cast<std::size_t>(side)];
                    if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
                    const int from = side ? b : a, to = side ? a : b;
                    const ssize_t n = ::read(from, buf.data(), buf.size());
                    open = n > 0 && WriteAll(to, buf.data(), static_cast<std::size_t>(n));
                }
                if (open) keep.emplace_back(a, b);
                else {
                    ::close(a);
                    ::close(b);
                }
            }
            pairs_.swap(keep);
        }
    }
    static bool WriteAll(int fd, const char* p, std::size_t n)
    {
        while (n) {
            const ssize_t w = ::write(fd, p, n);
            if (w <= 0) return false;
            p += w;
            n -= static_cast<std::size_t>(w);
        }
        return true;
    }

    std::uint16_t routerPort_ = 0;
    int listen_ = -1;
    std::string endpoint_;
    std::atomic<bool> stop_{false};
    std::atomic<int> breaks_{0};
    std::vector<std::pair<int, int>> pairs_; // client side, router side
    std::thread thread_;
};

// A client of the messaging library that logs in and asks the echo service, timing each request.
// Its log goes to a sink (counted) instead of the terminal.
class EchoClient {
public:
    std::atomic<std::uint64_t> ok{0}, failed{0}, linkUps{0}, reloginsFailed{0};

    bool Open(const std::string& endpoint, const char* name)
    {
        CommServSettings s;
        s.endpoint = endpoint;
        s.sendTimeoutMs = 30000;
        if (!session_.Open(s)) return false;
        session_.SetLogSink([this](const std::string& line) {
            if (line.rfind("link to the router is up", 0) == 0) ++linkUps;
            if (line.rfind("automatic re-login failed", 0) == 0) ++reloginsFailed;
        });
        return session_.Identify(name, "pw", kExtra);
    }
    // One echo request; its time in ms, negative when it failed.
    double Ask()
    {
        CommServMsg req, reply;
        CommServConstructMsg(&req);
        CommServConstructMsg(&reply);
        CommServSetMsgToAddress(&req, "SIM.test");
        req.type = 1;
        CommServMsgCompose(&req, "c", "ping");
        const auto t0 = SteadyClock::now();
        const bool good = session_.SendMsg(&req, &reply) && !CommServGetReplyError(&reply);
        const double ms = std::chrono::duration<double, std::milli>(SteadyClock::now() - t0).count();
        CommServDestructMsg(&req);
        CommServDestructMsg(&reply);
        ++(good ? ok : failed);
        return good ? ms : -1;
    }
    void Close() { session_.Close(); }

private:
    CommServSession session_;
};

// A TCP connection that speaks ZMTP 3.1 as a DEALER by hand and then writes parts of one message
// that never ends, until the router closes it (or `stop`: a closed router side tells a writer
// blocked on a full window only when it times out). Returns the bytes it got into its kernel.
std::uint64_t EndlessMessage(const std::string& endpoint, bool hello, const std::atomic<bool>& stop)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(std::stoi(endpoint.substr(endpoint.rfind(':') + 1))));
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        if (fd >= 0) ::close(fd);
        return 0;
    }
    std::string greeting(64, '\0');
    greeting[0] = '\xFF';
    greeting[8] = 1;
    greeting[9] = 0x7F;
    greeting[10] = 3;
    greeting[11] = 1;
    greeting.replace(12, 4, "NULL");
    const std::string ready = std::string("\x05READY") + "\x0BSocket-Type" + std::string("\0\0\0\x06", 4) + "DEALER" +
                              "\x08Identity" + std::string(4, '\0');
    greeting += "\x04";
    greeting += static_cast<char>(ready.size());
    greeting += ready;
    timeval wait{0, 100000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    auto writeAll = [fd, &stop](const std::string& bytes) {
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && !stop) continue;
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    };
    auto part = [](std::string_view bytes, bool more) {
        std::string out(1, more ? '\x03' : '\x02');
        for (int b = 7; b >= 0; --b) out += static_cast<char>((static_cast<std::uint64_t>(bytes.size()) >> (8 * b)) & 0xFF);
        out.append(bytes);
        return out;
    };
    std::uint64_t sent = 0;
    bool ok = writeAll(greeting);
    if (ok && hello) {
        WireFrame hi;
        hi.kind = FrameKind::Hello;
        hi.aux = 60000;
        const zmq::message_t m = EncodeFrame(hi);
        ok = writeAll(part(std::string_view(static_cast<const char*>(m.data()), m.size()), false));
    }
    const std::string chunk = part(std::string(64 * 1024, 'p'), true);
    while (ok && (ok = writeAll(chunk))) sent += chunk.size();
    ::close(fd);
    return sent;
}

// Two good clients timing echo requests, each sample tagged with the phase it fell in.
struct GoodClients {
    std::atomic<int> phase{0};
    std::atomic<bool> stop{false};
    std::mutex mu;
    std::vector<std::vector<double>> samples{32};
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};

    void Start(const std::string& endpoint)
    {
        for (const char* name : {"A@BENCH", "B@BENCH"}) {
            threads.emplace_back([this, endpoint, name] {
                EchoClient client;
                if (!client.Open(endpoint, name)) {
                    std::fprintf(stderr, "%s cannot log in\n", name);
                    std::_Exit(1);
                }
                while (!stop) {
                    const int p = phase.load();
                    const double ms = client.Ask();
                    if (ms < 0) ++failures;
                    {
                        std::lock_guard lock(mu);
                        if (ms >= 0 && p == phase.load()) samples[static_cast<std::size_t>(p)].push_back(ms);
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
                client.Close();
            });
        }
    }
    void Stop()
    {
        stop = true;
        for (auto& t : threads) t.join();
    }
    // The q-quantile of the phases' samples together (0.5: the median).
    double Quantile(std::initializer_list<int> phases, double q)
    {
        std::vector<double> v;
        {
            std::lock_guard lock(mu);
            for (int p : phases) v.insert(v.end(), samples[static_cast<std::size_t>(p)].begin(), samples[static_cast<std::size_t>(p)].end());
        }
        if (v.empty()) return -1;
        const auto k = std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())));
        std::nth_element(v.begin(), v.begin() + static_cast<long>(k), v.end());
        return v[k];
    }
    std::size_t Count(int p)
    {
        std::lock_guard lock(mu);
        return samples[static_cast<std::size_t>(p)].size();
    }
};

struct Case {
    const char* name;
    std::function<void(int phase)> run;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && std::strcmp(argv[1], "--guesser") == 0) RunGuesser(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    int flood = 100000;
    std::vector<std::string> only;
    for (int i = 1; i < argc; ++i) {
        if (std::isdigit(static_cast<unsigned char>(argv[i][0]))) flood = std::max(1, std::atoi(argv[i]));
        else only.emplace_back(argv[i]);
    }
    const std::string dataDir = MakeData();
    int fds[2];
    if (::pipe(fds) != 0) return 1;
    const pid_t child = ::fork(); // before any thread
    if (child == 0) {
        ::close(fds[0]);
        RunRouter(dataDir, fds[1]);
    }
    ::close(fds[1]);
    std::FILE* fromRouter = ::fdopen(fds[0], "r");
    char buf[256];
    if (!std::fgets(buf, sizeof buf, fromRouter)) return 1;
    std::string endpoint(buf);
    endpoint.pop_back();
    std::printf("router: pid %d, %s\n", static_cast<int>(child), endpoint.c_str());
    std::fflush(stdout);
    std::atomic<std::uint64_t> logBytes{0};
    std::thread logReader([&] {
        char line[64];
        while (std::fgets(line, sizeof line, fromRouter)) logBytes = std::strtoull(line, nullptr, 10);
    });
    logReader.detach();

    GoodClients good;
    good.Start(endpoint);
    auto window = [&](int phase, int ms) {
        good.phase = phase;
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    };
    constexpr int kQuietBefore = 1, kQuietAfter = 31;
    window(0, 2000); // warm-up, not counted
    window(kQuietBefore, 3000);
    struct Line {
        std::string what;
        int phase;
        std::vector<std::string> notes;
    };
    std::vector<Line> lines;
    // CPU used during each case: the router's, and this process's (good clients and flooding peers).
    const pid_t self = ::getpid();
    double routerCpu0 = 0, selfCpu0 = 0;
    auto wall0 = SteadyClock::now();
    auto report = [&](int phase, const std::string& what) {
        lines.push_back({what, phase, {}});
        const double wall = std::chrono::duration<double>(SteadyClock::now() - wall0).count();
        char cpu[160];
        std::snprintf(cpu, sizeof cpu, "CPU: router %.0f%% of a core, this process (good clients and floods) %.0f%%",
                      100 * (CpuSeconds(child) - routerCpu0) / wall, 100 * (CpuSeconds(self) - selfCpu0) / wall);
        lines.back().notes.push_back(cpu);
        std::printf("  %s: median %.3f ms, p99 %.3f ms (%zu requests)\n", what.c_str(), good.Quantile({phase}, 0.5),
                    good.Quantile({phase}, 0.99), good.Count(phase));
        std::fflush(stdout);
    };
    auto note = [&](const std::string& text) {
        lines.back().notes.push_back(text);
        std::printf("    %s\n", text.c_str());
        std::fflush(stdout);
    };
    auto printf_note = [&](const char* format, auto... args) {
        char text[512];
        std::snprintf(text, sizeof text, format, args...);
        note(text);
    };
    // A flood while the router's memory is watched: its peak against the start plus the cap.
    auto memoryPhase = [&](int phase, const std::string& what, int ms, const std::function<void()>& flood) {
        const long rssBefore = RssKb(child);
        good.phase = phase;
        flood();
        long peak = rssBefore;
        for (int waited = 0; waited < ms; waited += 50) {
            peak = std::max(peak, RssKb(child));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        report(phase, what);
        const long capKb = static_cast<long>((kQueueCap + kInboundCap) / 1024) + 16 * 1024;
        printf_note("router resident memory: %ld KB before, peak %ld KB during; limit %ld KB (start + queue cap %zu MB + "
                    "inbound cap %zu MB + 16 MB): %s",
                    rssBefore, peak, rssBefore + capKb, kQueueCap >> 20, kInboundCap >> 20,
                    peak <= rssBefore + capKb ? "within" : "OVER");
        return rssBefore;
    };
    // After the peer that held much has gone: what the router's memory comes back to.
    auto afterLeaving = [&](long rssBefore) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2500)); // its pipe freed, the allocator trimmed
        const long after = RssKb(child);
        printf_note("router resident memory after it left: %ld KB (%+ld KB against before; goal within 16 MB): %s", after,
                    after - rssBefore, after - rssBefore <= 16 * 1024 ? "back" : "KEPT");
    };
    // A client asking for 1 MB replies that it never reads (a request every 2 ms, so that its own
    // frames never wait to be read), saying after each that it took what claim(i) gives; whether
    // the router cut it, and what it told.
    auto forging = [&](int phase, const char* name, const std::string& what, const std::function<std::uint64_t(int)>& claim) {
        long rssBefore = 0;
        std::string told;
        {
            RawPeer forger(endpoint, {}, true, true);
            if (!forger.Login(name)) std::_Exit(1);
            std::atomic<bool> stop{false};
            std::thread asker;
            rssBefore = memoryPhase(phase, what, 3000, [&] {
                asker = std::thread([&] {
                    const std::vector<std::uint8_t> body(1u << 20, 0x55);
                    for (int i = 1; i <= 1000 && !stop; ++i) {
                        WireFrame f;
                        f.kind = FrameKind::Msg;
                        f.type = 1;
                        f.flags = kFlagWantsReply;
                        f.id = static_cast<std::uint64_t>(i);
                        f.address = "SIM.test";
                        f.body = body.data();
                        f.bodyLength = static_cast<std::uint32_t>(body.size());
                        forger.Send(f);
                        forger.SayRead(claim(i));
                        std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    }
                });
            });
            stop = true;
            asker.join();
            // What it was told: read what its side holds now (up to the cut, if one came).
            forger.sock.set(zmq::sockopt::rcvtimeo, 2000);
            for (zmq::message_t m; told.empty() && forger.sock.recv(m);) {
                WireFrame f;
                if (vorna::detail::DecodeFrame(m.data(), m.size(), f) && f.kind == FrameKind::Cut) told = std::string(f.text);
            }
        }
        printf_note("the forger was %s",
                    told.empty() ? "NOT cut (nothing told within 2 s of reading)" : ("cut and told \"" + told + "\"").c_str());
        afterLeaving(rssBefore);
    };

    const std::vector<Case> cases{
        {"control",
         [&](int phase) { // Nothing: how far a quiet window strays from the quiet median on this machine.
             window(phase, 3000);
             report(phase, "nothing (a control)");
         }},
        {"sink",
         [&](int phase) { // Requests to a peer that never reads them.
             RawPeer sink(endpoint), flooder(endpoint);
             if (!sink.Login("S@BENCH") || !flooder.Login("F@BENCH")) std::_Exit(1);
             good.phase = phase;
             flooder.Requests("S@BENCH", flood, 16);
             window(phase, 3000);
             report(phase, std::to_string(flood) + " requests to a peer that never reads");
         }},
        {"passwords",
         [&](int phase) { // Wrong passwords, sent without waiting for the answers.
             RawPeer guesser(endpoint);
             guesser.Hello();
             good.phase = phase;
             for (int i = 0; i < 2000; ++i) guesser.SendLogin("A@BENCH", "guess" + std::to_string(i), 1000u + i);
             window(phase, 3000);
             report(phase, "2000 wrong passwords from one connection");
         }},
        {"garbage",
         [&](int phase) { // Malformed frames, and what they write into the log.
             RawPeer garbage(endpoint);
             const std::uint64_t logBefore = logBytes;
             good.phase = phase;
             for (int i = 0; i < flood; ++i) garbage.sock.send(zmq::buffer(std::string("garbage")), zmq::send_flags::none);
             window(phase, 3000);
             report(phase, std::to_string(flood) + " malformed frames");
             printf_note("log written for them: %llu bytes", static_cast<unsigned long long>(logBytes - logBefore));
         }},
        {"badlogins",
         [&](int phase) { // Malformed logins (no password texts), and what they write into the log.
             RawPeer bad(endpoint);
             bad.Hello();
             const std::uint64_t logBefore = logBytes;
             good.phase = phase;
             WireFrame login;
             login.kind = FrameKind::Login;
             login.address = "A@BENCH";
             for (int i = 0; i < flood; ++i) {
                 login.id = static_cast<std::uint64_t>(i) + 1;
                 bad.Send(login);
             }
             window(phase, 3000);
             report(phase, std::to_string(flood) + " malformed logins");
             printf_note("log written for them: %llu bytes", static_cast<unsigned long long>(logBytes - logBefore));
         }},
        {"replies1k",
         [&](int phase) { // Requests for 1 KB replies that the asker never reads.
             RawPeer asker(endpoint);
             if (!asker.Login("U@BENCH")) std::_Exit(1);
             memoryPhase(phase, std::to_string(flood) + " 1 KB replies nobody reads", 3000,
                         [&] { asker.Requests("SIM.test", flood, 1024); });
         }},
        {"replies1m",
         [&](int phase) { // Big bodies: 900 replies of 1 MB never read (ZeroMQ alone holds a thousand).
             RawPeer asker(endpoint);
             if (!asker.Login("V@BENCH")) std::_Exit(1);
             memoryPhase(phase, "900 1 MB replies nobody reads", 3000, [&] { asker.Requests("SIM.test", 900, 1u << 20); });
         }},
        {"forgedread",
         [&](int phase) { // 1 MB replies never read, the asker saying each time it took them all.
             forging(phase, "R@BENCH", "1 MB replies never read, all said taken each time",
                     [](int) { return std::uint64_t{1} << 40; });
         }},
        {"forgedpace",
         [&](int phase) { // The same, saying it took 1 MB more after each request: as a true reader would.
             forging(phase, "T@BENCH", "1 MB replies never read, 1 MB more said taken each time",
                     [](int i) { return static_cast<std::uint64_t>(i) << 20; });
         }},
        {"opens",
         [&](int phase) { // Data-Server subscriptions of a client that never reads, as requests.
             RawPeer opener(endpoint);
             if (!opener.Login("W@BENCH")) std::_Exit(1);
             memoryPhase(phase, "10000 Quote opens by a client that never reads", 4000, [&] { opener.Opens(10000, false); });
         }},
        {"openposts",
         [&](int phase) { // The same as posts.
             RawPeer opener(endpoint);
             if (!opener.Login("X@BENCH")) std::_Exit(1);
             memoryPhase(phase, "50000 Quote opens sent as posts, never read", 4000, [&] { opener.Opens(50000, true); });
         }},
        {"guessing",
         [&](int phase) { // Many connections guessing unknown names every 5 ms while a real user logs in.
             GuessFlood flooder(endpoint, 100, 5);
             good.phase = phase;
             const std::uint64_t logBefore = logBytes;
             flooder.Go();
             const double floodCpu0 = CpuSeconds(flooder.Pid());
             const auto flood0 = SteadyClock::now();
             std::this_thread::sleep_for(std::chrono::milliseconds(500));
             int loggedIn = 0, tries = 0;
             std::vector<double> loginMs;
             std::vector<std::string> refusals;
             for (; tries < 16; ++tries) {
                 CommServSession user;
                 CommServSettings us;
                 us.endpoint = endpoint;
                 us.sendTimeoutMs = 10000;
                 user.SetLogSink([](const std::string&) {});
                 const auto t0 = SteadyClock::now();
                 const bool ok = user.Open(us) && user.Identify("S@BENCH", "pw", kExtra);
                 loginMs.push_back(std::chrono::duration<double, std::milli>(SteadyClock::now() - t0).count());
                 loggedIn += ok ? 1 : 0;
                 if (!ok) refusals.emplace_back(CommServGetLastError());
                 user.Close();
             }
             // As long a flood as the other cases' (3 s), the logins' time included.
             const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - flood0);
             window(phase, static_cast<int>(std::max<long long>(500, 3000 - spent.count())));
             const double floodCpu = CpuSeconds(flooder.Pid()) - floodCpu0;
             const std::uint64_t sent = flooder.Stop();
             const double floodSeconds = std::chrono::duration<double>(SteadyClock::now() - flood0).count();
             report(phase, "100 connections guessing names every 5 ms");
             std::sort(loginMs.begin(), loginMs.end());
             printf_note("%llu guesses sent (%.0f a second; the flood's own process used %.0f%% of a core); a real "
                         "user's logins meanwhile: %d of %d accepted, median %.1f ms, slowest %.1f ms",
                         static_cast<unsigned long long>(sent), static_cast<double>(sent) / floodSeconds,
                         100 * floodCpu / floodSeconds, loggedIn, tries, loginMs[loginMs.size() / 2], loginMs.back());
             for (const auto& r : refusals) printf_note("a real user's login refused: %s", r.c_str());
             printf_note("log written meanwhile: %llu bytes (%.0f a second)",
                         static_cast<unsigned long long>(logBytes - logBefore),
                         static_cast<double>(logBytes - logBefore) / floodSeconds);
         }},
        {"idle",
         [&](int phase) { // Connections that say HELLO and never log in.
             auto ctx = std::make_shared<zmq::context_t>(2);
             ctx->set(zmq::ctxopt::max_sockets, 4096);
             const long fdsBefore = FdCount(child);
             std::vector<std::unique_ptr<RawPeer>> idle;
             long fdPeak = fdsBefore;
             memoryPhase(phase, "2000 connections that never log in", 3000, [&] {
                 for (int i = 0; i < 2000; ++i) {
                     // Held, as a peer that means to keep its descriptors would: closed, it does not
                     // come back on its own (a reconnecting crowd is another flood, of connections).
                     idle.push_back(std::make_unique<RawPeer>(endpoint, ctx, false));
                     idle.back()->Hello();
                     if (i % 100 == 99) fdPeak = std::max(fdPeak, FdCount(child));
                 }
             });
             fdPeak = std::max(fdPeak, FdCount(child));
             printf_note("router descriptors: %ld before, peak %ld with 2000 idle connections (at most 1000 wait for a "
                         "login)",
                         fdsBefore, fdPeak);
         }},
        {"manyparts",
         [&](int phase) { // Connections that never log in, each sending one endless message of many parts.
             constexpr int kPeers = 30;
             std::atomic<std::uint64_t> sent{0};
             std::atomic<bool> stop{false};
             std::vector<std::thread> peers;
             const long rssBefore = RssKb(child);
             long peak = rssBefore;
             good.phase = phase;
             for (int i = 0; i < kPeers; ++i)
                 peers.emplace_back([&, i] { sent += EndlessMessage(endpoint, i % 2 == 0, stop); });
             for (int waited = 0; waited < 3000; waited += 50) {
                 peak = std::max(peak, RssKb(child));
                 std::this_thread::sleep_for(std::chrono::milliseconds(50));
             }
             report(phase, std::to_string(kPeers) + " connections without a login sending endless messages");
             stop = true;
             for (auto& p : peers) p.join();
             const long floorKb = static_cast<long>(kTotalInboundCap / 1024) + 16 * 1024;
             printf_note("router resident memory: %ld KB before, peak %ld KB during (floor: start + total inbound cap %zu MB "
                         "+ 16 MB = %ld KB): %s; the peers got %llu KB into their kernels",
                         rssBefore, peak, kTotalInboundCap >> 20, rssBefore + floorKb,
                         peak <= rssBefore + floorKb ? "met" : "MISSED", static_cast<unsigned long long>(sent.load() >> 10));
         }},
        {"flapping",
         [&](int phase) { // Clients of the library whose links break every 250 ms while they work.
             FlappingLink link(endpoint);
             constexpr int kFlappers = 4;
             constexpr int kMs = 5000;
             std::vector<std::unique_ptr<EchoClient>> flappers;
             for (int i = 0; i < kFlappers; ++i) {
                 flappers.push_back(std::make_unique<EchoClient>());
                 const std::string name = "L" + std::to_string(i) + "@BENCH";
                 if (!flappers.back()->Open(link.Endpoint(), name.c_str())) {
                     std::fprintf(stderr, "%s cannot log in\n", name.c_str());
                     std::_Exit(1);
                 }
             }
             std::atomic<bool> stop{false};
             std::vector<std::thread> workers;
             for (auto& f : flappers)
                 workers.emplace_back([&, c = f.get()] {
                     while (!stop) {
                         (void)c->Ask();
                         std::this_thread::sleep_for(std::chrono::milliseconds(2));
                     }
                 });
             const long rssBefore = RssKb(child);
             long peak = rssBefore;
             good.phase = phase;
             int breaks = 0;
             for (int t = 0; t < kMs; t += 50) {
                 if (t % 250 == 0) {
                     link.Break();
                     ++breaks;
                 }
                 peak = std::max(peak, RssKb(child));
                 std::this_thread::sleep_for(std::chrono::milliseconds(50));
             }
             report(phase, std::to_string(kFlappers) + " clients whose links break every 250 ms");
             stop = true;
             for (auto& w : workers) w.join();
             std::uint64_t ok = 0, failed = 0, ups = 0, lost = 0;
             for (auto& f : flappers) {
                 ok += f->ok;
                 failed += f->failed;
                 ups += f->linkUps;
                 lost += f->reloginsFailed;
                 f->Close();
             }
             printf_note("%d breaks; the flapping clients' links came up again %llu times (re-logins given up: %llu); "
                         "their requests: %llu answered, %llu failed",
                         breaks, static_cast<unsigned long long>(ups), static_cast<unsigned long long>(lost),
                         static_cast<unsigned long long>(ok), static_cast<unsigned long long>(failed));
             const long capKb = static_cast<long>(kQueueCap / 1024) + 16 * 1024;
             printf_note("router resident memory: %ld KB before, peak %ld KB during: %s", rssBefore, peak,
                         peak <= rssBefore + capKb ? "within" : "OVER");
         }},
    };

    int phase = kQuietBefore;
    for (const auto& c : cases) {
        if (!only.empty() && std::find(only.begin(), only.end(), c.name) == only.end()) continue;
        routerCpu0 = CpuSeconds(child);
        selfCpu0 = CpuSeconds(::getpid());
        wall0 = SteadyClock::now();
        c.run(++phase);
        window(0, 500); // between cases, not counted: the router settles
    }
    window(kQuietAfter, 3000);
    good.Stop();

    // The quiet figure: the windows before and after all floods together, so a machine whose load
    // drifts during the run is judged against both ends of it.
    const double quiet = good.Quantile({kQuietBefore, kQuietAfter}, 0.5);
    const double quiet99 = good.Quantile({kQuietBefore, kQuietAfter}, 0.99);
    std::printf("\ngood clients quiet: median %.3f ms, p99 %.3f ms (before: %.3f / %.3f, after: %.3f / %.3f)\n", quiet,
                quiet99, good.Quantile({kQuietBefore}, 0.5), good.Quantile({kQuietBefore}, 0.99),
                good.Quantile({kQuietAfter}, 0.5), good.Quantile({kQuietAfter}, 0.99));
    double worst = 0;
    std::string worstWhat;
    for (const auto& l : lines) {
        const double m = good.Quantile({l.phase}, 0.5), p99 = good.Quantile({l.phase}, 0.99);
        const double ratio = quiet > 0 ? m / quiet : 0;
        std::printf("  during %-48s median %7.3f ms %5.2fx quiet, p99 %7.3f ms %5.2fx quiet p99%s\n", l.what.c_str(), m,
                    ratio, p99, quiet99 > 0 ? p99 / quiet99 : 0, ratio <= 2.0 ? "" : "  <-- over 2x");
        for (const auto& n : l.notes) std::printf("      %s\n", n.c_str());
        if (ratio > worst) {
            worst = ratio;
            worstWhat = l.what;
        }
    }
    std::printf("worst flood: %.2fx the quiet median (%s; floor at most 2x): %s; good requests failed: %d\n", worst,
                worstWhat.c_str(), worst <= 2.0 ? "met" : "MISSED", good.failures.load());
    ::kill(child, SIGTERM);
    ::waitpid(child, nullptr, 0);
    std::error_code ec;
    std::filesystem::remove_all(dataDir, ec);
    return 0;
}
