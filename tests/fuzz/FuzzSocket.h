// What the frame targets need of a ZeroMQ socket beside the code under test.
#pragma once

#include <cerrno>
#include <chrono>
#include <zmq.hpp>

namespace fuzzsupport {

// Whether the socket has a message within the time; libFuzzer's timer signal may cut the wait.
inline bool Readable(zmq::socket_t& s, int ms)
{
    zmq::pollitem_t item{s.handle(), 0, ZMQ_POLLIN, 0};
    try {
        return zmq::poll(&item, 1, std::chrono::milliseconds(ms)) > 0;
    } catch (const zmq::error_t& e) {
        if (e.num() != EINTR) throw;
        return false;
    }
}

} // namespace fuzzsupport
