// The router's own frame handling: frames from two peers in any order and of any content (HELLO,
// LOGIN, requests and replies, group questions, pings, farewells, malformed bytes) must be
// answered or refused, never crash the router or leave it in a state it cannot leave.
//
// The router runs in-process over loopback with one user; peer A is a real socket logged in as
// that user (logged in again when an input logged it out), peer B a real socket that starts each
// input as a stranger. An input is a list of frames, each: one byte (bit 0: from B), a 16-bit
// length, that many bytes.
#include "CommWire.h"
#include "FuzzInput.h"
#include "FuzzSocket.h"
#include "PasswordHash.h"
#include "Router.h"
#include "UserTable.h"

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>
#include <zmq.hpp>

namespace {

namespace fs = std::filesystem;
using vorna::detail::DecodeFrame;
using vorna::detail::EncodeFrame;
using vorna::detail::FrameKind;
using vorna::detail::WireFrame;

constexpr std::size_t kMaxFrames = 32;

using fuzzsupport::Readable;
const std::string kPeerA = "fuzz-peer-A";
const std::string kPeerB = "fuzz-peer-B";

std::vector<std::uint8_t> Frame(FrameKind kind, std::uint64_t id, std::string_view address = {},
                                std::string_view body = {}, std::uint32_t aux = 0)
{
    WireFrame f;
    f.kind = kind;
    f.id = id;
    f.aux = aux;
    f.address = address;
    f.body = reinterpret_cast<const std::uint8_t*>(body.data());
    f.bodyLength = static_cast<std::uint32_t>(body.size());
    const zmq::message_t m = EncodeFrame(f);
    const auto* p = static_cast<const std::uint8_t*>(m.data());
    return {p, p + m.size()};
}

class Rig {
public:
    Rig()
    {
        dir_ = fs::temp_directory_path() / ("fuzz-router-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        std::ofstream(dir_ / "users.txt") << vorna::sim::MakeUserLine("FUZZ@ROOT", "-", "pw", 16) << "\n";
        std::ofstream(dir_ / "router.ini")
            << "[Router]\nExtraPassword=" << vorna::sim::PasswordHash::Make("XP", 16).ToText() << "\n";
        vorna::sim::SimConfig config;
        config.endpoint = "tcp://127.0.0.1:*";
        config.dataDir = dir_.string();
        config.logToStderr = false;
        router_ = std::make_unique<vorna::sim::SimRouter>(config);
        if (!router_->Start()) std::abort();
        // The router has read its files; the rig is never destroyed, so nothing else removes them.
        std::error_code ec;
        fs::remove_all(dir_, ec);
        a_ = Connect(kPeerA);
        b_ = Connect(kPeerB);
        LogInA();
        address_ = router_->Clients();
        if (address_.size() != 1) std::abort(); // the rig's own login must work
    }

    void Run(std::vector<std::pair<std::string, std::vector<std::uint8_t>>> frames)
    {
        // A keeps a long heartbeat and B leaves, whatever the input did: the next input starts alike.
        frames.emplace_back(kPeerA, Frame(FrameKind::Ping, 0, {}, {}, 60000));
        frames.emplace_back(kPeerB, Frame(FrameKind::Bye, 0));
        router_->Receive(frames);
        Drain(*a_);
        Drain(*b_);
        const std::vector<std::string> now = router_->Clients();
        if (std::find(now.begin(), now.end(), address_.front()) == now.end()) LogInA();
    }

private:
    std::unique_ptr<zmq::socket_t> Connect(const std::string& id)
    {
        auto s = std::make_unique<zmq::socket_t>(ctx_, zmq::socket_type::dealer);
        s->set(zmq::sockopt::routing_id, id);
        s->set(zmq::sockopt::linger, 0);
        s->connect(router_->Endpoint());
        Send(*s, Frame(FrameKind::Hello, 0, "FUZZ", {}, 60000));
        if (!WaitFor(*s, FrameKind::Welcome, 0)) std::abort();
        return s;
    }

    // Logs A in over its socket; a refusal (a login of the input's still being checked, or a
    // throttle the input earned) leaves it out until the next input.
    void LogInA()
    {
        const std::uint64_t id = ++loginId_;
        Send(*a_, Frame(FrameKind::Hello, 0, "FUZZ", {}, 60000));
        Send(*a_, Frame(FrameKind::Login, id, "FUZZ@ROOT", std::string_view("pw\0XP\0", 6)));
        WaitFor(*a_, FrameKind::Result, id);
    }

    static void Send(zmq::socket_t& s, const std::vector<std::uint8_t>& bytes)
    {
        (void)s.send(zmq::buffer(bytes.data(), bytes.size()), zmq::send_flags::dontwait);
    }

    // Reads until the frame of the kind (and id) comes, at most a few seconds.
    static bool WaitFor(zmq::socket_t& s, FrameKind kind, std::uint64_t id)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < until) {
            if (!Readable(s, 50)) continue;
            zmq::message_t m;
            if (!s.recv(m, zmq::recv_flags::dontwait)) continue;
            WireFrame f;
            if (DecodeFrame(m.data(), m.size(), f) && f.kind == kind && f.id == id) return true;
        }
        return false;
    }

    static void Drain(zmq::socket_t& s)
    {
        zmq::message_t m;
        while (s.recv(m, zmq::recv_flags::dontwait)) {
        }
    }

    fs::path dir_;
    std::unique_ptr<vorna::sim::SimRouter> router_;
    zmq::context_t ctx_;
    std::unique_ptr<zmq::socket_t> a_, b_;
    std::vector<std::string> address_;
    std::uint64_t loginId_ = 1000;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Rig* rig = new Rig; // lives to the process's end: the router thread outlasts every input
    fuzz::Input in{data, size};
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> frames;
    while (in.size > 0 && frames.size() < kMaxFrames) {
        const auto who = in.Take<std::uint8_t>();
        const std::size_t n = std::min<std::size_t>(in.Take<std::uint16_t>(), in.size);
        frames.emplace_back(who & 1 ? kPeerB : kPeerA, std::vector<std::uint8_t>(in.data, in.data + n));
        in.data += n;
        in.size -= n;
    }
    rig->Run(std::move(frames));
    return 0;
}
