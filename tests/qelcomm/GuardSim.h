#pragma once
// Test support for the router's limits: a router whose limits a test sets, with its log kept, and
// a peer that speaks the wire form directly.
#include "SimHarness.h"

#include "CommWire.h"

#include <zmq.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>

namespace qtest {

using SteadyClock = std::chrono::steady_clock;
using vorna::detail::DecodeFrame;
using vorna::detail::EncodeFrame;
using vorna::detail::FrameKind;
using vorna::detail::kFlagWantsReply;
using vorna::detail::WireFrame;

// A router whose limits a test sets, with its log kept.
struct GuardSim {
    std::string dataDir = MakeDataDir();
    std::mutex logMu;
    std::vector<std::string> log;
    std::unique_ptr<vorna::sim::SimRouter> router;

    explicit GuardSim(std::size_t queueBytes = 64u * 1024u * 1024u, std::uint32_t maxOutstanding = 4096,
                      const std::function<void(vorna::sim::SimConfig&)>& tune = {})
    {
        vorna::sim::SimConfig c;
        c.endpoint = "tcp://127.0.0.1:*";
        c.dataDir = dataDir;
        c.logToStderr = false;
        c.queueBytes = queueBytes;
        c.maxOutstanding = maxOutstanding;
        c.logSink = [this](const std::string& line) {
            std::lock_guard lock(logMu);
            log.push_back(line);
        };
        if (tune) tune(c);
        router = std::make_unique<vorna::sim::SimRouter>(c);
    }
    ~GuardSim()
    {
        router->Stop();
        std::error_code ec;
        std::filesystem::remove_all(dataDir, ec);
    }
    std::vector<std::string> Log()
    {
        std::lock_guard lock(logMu);
        return log;
    }
    // The sum of the numbers that lines containing `part` begin with.
    std::uint64_t Sum(const std::string& part)
    {
        std::uint64_t sum = 0;
        for (const auto& line : Log())
            if (line.find(part) != std::string::npos) sum += std::strtoull(line.c_str(), nullptr, 10);
        return sum;
    }
    // Refusals told in the log whose line contains `part`: a line of its own counts one, a summary
    // ("<n> more like \"<line>\" from ...") its n. However slow the machine (a kind's summary ends
    // when a second passes without one, and the next is a line of its own again), each refusal
    // is told once.
    std::uint64_t Refusals(const std::string& part)
    {
        std::uint64_t n = 0;
        for (const auto& line : Log())
            if (line.find(part) != std::string::npos)
                n += line.find(" more like \"") == std::string::npos ? 1 : std::strtoull(line.c_str(), nullptr, 10);
        return n;
    }
    std::size_t Count(const std::string& part)
    {
        const auto lines = Log();
        return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
    }
};

// A peer speaking the wire form directly, reading only when told to.
struct Peer {
    zmq::context_t ctx{1};
    zmq::socket_t sock{ctx, zmq::socket_type::dealer};
    // `reconnect` false: a connection the router closes stays closed (ZeroMQ would otherwise open a
    // new one, which counts as a new connection waiting for its login).
    // `tune` sets options that must come before the connection (its kernel buffers).
    explicit Peer(const std::string& endpoint, bool reconnect = true, const std::function<void(zmq::socket_t&)>& tune = {})
    {
        sock.set(zmq::sockopt::linger, 0);
        sock.set(zmq::sockopt::sndhwm, 0);
        if (!reconnect) sock.set(zmq::sockopt::reconnect_ivl, -1);
        if (tune) tune(sock);
        sock.connect(endpoint);
    }
    void Send(const WireFrame& f) { sock.send(EncodeFrame(f), zmq::send_flags::none); }
    // A request to the test service's echo (1) or post-back (3) with a body of `bytes`.
    void Ask(std::uint16_t type, std::size_t bytes, std::uint64_t id)
    {
        const std::string body(bytes, 'b');
        WireFrame f;
        f.kind = FrameKind::Msg;
        f.type = type;
        f.flags = type == 1 ? kFlagWantsReply : 0;
        f.id = id;
        f.address = "SIM.test";
        f.body = reinterpret_cast<const std::uint8_t*>(body.data());
        f.bodyLength = static_cast<std::uint32_t>(body.size());
        Send(f);
    }
    void SendRaw(const std::string& bytes) { sock.send(zmq::buffer(bytes), zmq::send_flags::none); }
    bool Recv(WireFrame& f, zmq::message_t& keep, int ms = 30000)
    {
        sock.set(zmq::sockopt::rcvtimeo, ms);
        if (!sock.recv(keep)) return false;
        return DecodeFrame(keep.data(), keep.size(), f);
    }
    void Hello(const std::string& label = {}, std::uint32_t heartbeat = 1000)
    {
        WireFrame hello;
        hello.kind = FrameKind::Hello;
        hello.aux = heartbeat;
        hello.address = label;
        Send(hello);
    }
    void SendLogin(const std::string& name, const std::string& password, std::uint64_t id)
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
    // The RESULT of a login: its answer and text; false when none came.
    bool LoginResult(std::uint64_t id, bool& accepted, std::string& text)
    {
        for (;;) {
            WireFrame f;
            zmq::message_t keep;
            if (!Recv(f, keep)) return false;
            if (f.kind == FrameKind::Result && f.id == id) {
                accepted = f.aux == 1;
                text = std::string(f.text);
                return true;
            }
        }
    }
    bool Login(const std::string& name, const std::string& password, std::uint32_t heartbeat = 1000)
    {
        Hello({}, heartbeat);
        SendLogin(name, password, 42);
        bool accepted = false;
        std::string text;
        return LoginResult(42, accepted, text) && accepted;
    }
};

// A TCP connection speaking ZeroMQ's wire (ZMTP 3.1, as a DEALER) by hand: its writes return once
// the bytes are in the kernel, so a test knows what has reached the router.
class RawConnection {
public:
    explicit RawConnection(const std::string& endpoint)
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<std::uint16_t>(std::stoi(endpoint.substr(endpoint.rfind(':') + 1))));
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0 || ::connect(fd_, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) return;
        std::string hello(64, '\0');
        hello[0] = '\xFF';
        hello[8] = 1;
        hello[9] = 0x7F;
        hello[10] = 3;
        hello[11] = 1;
        hello.replace(12, 4, "NULL");
        const std::string ready = std::string("\x05READY") + "\x0BSocket-Type" + std::string("\0\0\0\x06", 4) + "DEALER" +
                                  "\x08Identity" + std::string(4, '\0');
        hello += "\x04";
        hello += static_cast<char>(ready.size());
        hello += ready;
        std::uint8_t in[64 + 2 + 255];
        ok_ = Write(hello) && Read(in, 66) && Read(in + 66, in[65]);
    }
    ~RawConnection()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;
    bool Ok() const { return ok_; }
    bool Send(const WireFrame& f)
    {
        const zmq::message_t m = EncodeFrame(f);
        return SendPart(std::string_view(static_cast<const char*>(m.data()), m.size()), false);
    }
    // One part of a message; `more`: another part follows (ZeroMQ holds them all until the last).
    bool SendPart(std::string_view bytes, bool more)
    {
        std::string head(1, more ? '\x03' : '\x02');
        for (int b = 7; b >= 0; --b) head += static_cast<char>((static_cast<std::uint64_t>(bytes.size()) >> (8 * b)) & 0xFF);
        return Write(head) && Write(bytes);
    }
    // Ends the connection from this side (a writer blocked on it returns).
    void Abort() { ::shutdown(fd_, SHUT_RDWR); }
    // Whether the router closed the connection (what it sent before is read and dropped).
    bool ClosedByTheRouter()
    {
        timeval wait{60, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        char buf[65536];
        for (;;) {
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n == 0) return true;
            if (n < 0) return errno == ECONNRESET;
        }
    }

private:
    bool Write(std::string_view bytes)
    {
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }
    bool Read(std::uint8_t* to, std::size_t size)
    {
        for (std::size_t done = 0; done < size;) {
            const ssize_t n = ::read(fd_, to + done, size - done);
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }
    int fd_ = -1;
    bool ok_ = false;
};

} // namespace qtest
