// The messaging client's own frame handling: whatever frames arrive from the router (welcomes,
// results, replies, messages with any class, type, address and body, cuts, malformed bytes), the
// session must drop or deliver them, never crash, and go on working: after each input a last
// message from the router still reaches the program's callback (after a cut, on the link the
// session makes again).
//
// The router is a socket of this program over loopback; the session is a real one with its
// threads. An input is a list of frames, each: a 16-bit length, then that many bytes.
#include "CommServ.h"
#include "CommWire.h"
#include "FuzzInput.h"
#include "FuzzSocket.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <zmq.hpp>

namespace {

using vorna::detail::DecodeFrame;
using vorna::detail::EncodeFrame;
using vorna::detail::FrameKind;
using vorna::detail::WireFrame;

constexpr std::size_t kMaxFrames = 32;

using fuzzsupport::Readable;
constexpr std::uint16_t kMarkType = 0xF00D;
constexpr char kMarkFrom[] = "FUZZ.MARK";

class Rig {
public:
    Rig()
    {
        router_.set(zmq::sockopt::linger, 0);
        router_.bind("tcp://127.0.0.1:*");
        CommServSettings settings;
        settings.endpoint = router_.get(zmq::sockopt::last_endpoint);
        settings.logFile = "/dev/null"; // a malformed frame is logged each time
        settings.pingMs = 1000;
        if (!session_.Open(settings)) std::abort();
        session_.RegisterCallback("FUZZ", [this](CommServMsg* m, CommServMsg*) {
            if (m && m->type == kMarkType && std::strcmp(m->address, kMarkFrom) == 0 && m->bodyLength == sizeof(std::uint64_t)) {
                std::uint64_t seq = 0;
                std::memcpy(&seq, m->body, sizeof seq);
                marked_ = seq;
            }
            return COMMSERV_RC_HANDLED;
        });
        if (!Mark()) std::abort(); // the first link must come up
    }

    void Run(const std::vector<std::vector<std::uint8_t>>& frames)
    {
        for (const auto& f : frames) Send(f.data(), f.size());
        // A session that no longer delivers is a fault; one late wait is the loaded machine's.
        if (!Mark() && !Mark()) std::abort();
    }

private:
    // Sends the mark and waits for the callback to have it, welcoming the session again when an
    // input cut it. False when it never came.
    bool Mark()
    {
        const std::uint64_t seq = ++seq_;
        SendMark(seq);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(4);
        while (marked_.load() != seq && std::chrono::steady_clock::now() < until) {
            if (!Readable(router_, 1)) continue;
            zmq::message_t id, frame;
            if (!router_.recv(id, zmq::recv_flags::dontwait)) continue;
            if (!id.more() || !router_.recv(frame, zmq::recv_flags::none)) continue;
            WireFrame f;
            if (!DecodeFrame(frame.data(), frame.size(), f)) continue;
            const std::string from(static_cast<const char*>(id.data()), id.size());
            if (f.kind == FrameKind::Hello) {
                const bool fresh = from != peer_;
                peer_ = from;
                WireFrame w;
                w.kind = FrameKind::Welcome;
                Send(EncodeFrame(w));
                if (fresh) SendMark(seq); // the earlier one went to a link that is gone
            } else if (f.kind == FrameKind::Ping) {
                WireFrame p;
                p.kind = FrameKind::Pong;
                Send(EncodeFrame(p));
            }
        }
        return marked_.load() == seq;
    }

    void SendMark(std::uint64_t seq)
    {
        if (peer_.empty()) return; // sent once the session says hello
        WireFrame f;
        f.kind = FrameKind::Msg;
        f.type = kMarkType;
        f.address = kMarkFrom;
        f.body = reinterpret_cast<const std::uint8_t*>(&seq);
        f.bodyLength = sizeof seq;
        Send(EncodeFrame(f));
    }

    void Send(const zmq::message_t& frame) { Send(frame.data(), frame.size()); }

    void Send(const void* data, std::size_t size)
    {
        if (peer_.empty()) return;
        try {
            (void)router_.send(zmq::buffer(peer_), zmq::send_flags::sndmore | zmq::send_flags::dontwait);
            (void)router_.send(zmq::buffer(data, size), zmq::send_flags::dontwait);
        } catch (const zmq::error_t&) {
            // the session's link went away meanwhile: its next hello finds us
        }
    }

    zmq::context_t ctx_;
    zmq::socket_t router_{ctx_, zmq::socket_type::router};
    std::string peer_;
    CommServSession session_;
    std::atomic<std::uint64_t> marked_{0};
    std::uint64_t seq_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Rig* rig = new Rig; // lives to the process's end, with the session's threads
    fuzz::Input in{data, size};
    std::vector<std::vector<std::uint8_t>> frames;
    while (in.size > 0 && frames.size() < kMaxFrames) {
        const std::size_t n = std::min<std::size_t>(in.Take<std::uint16_t>(), in.size);
        frames.emplace_back(in.data, in.data + n);
        in.data += n;
        in.size -= n;
    }
    rig->Run(frames);
    return 0;
}
