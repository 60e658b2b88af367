#pragma once
// The outgoing side of the Data-Server client: the three requests it sends and the subscription
// registry it watches channels with. The program uses the link over the messaging library
// (DSCommServLink); unit tests use a recording fake.
#include <cstdint>
#include <string>
#include <vector>

class DSLink {
public:
    virtual ~DSLink() = default;

    // Sends an open request (type 0x8601, header byte 8) asynchronously. Later, on the library's
    // thread, the link calls DSConnectionManager::OnOpenReply with the reply's error text (null on
    // success), the connection id and the reply's sender. Returns false when the library refused
    // the send.
    // Called with the Data-Server lock held: it must never wait for the library's thread.
    virtual bool SendOpen(const std::string& address, const std::vector<std::uint8_t>& body,
                          std::uint32_t connectionId) = 0;

    // Posts a close request (type 0x8602, header byte 8); no reply. Same rule as SendOpen.
    virtual void PostClose(const std::string& address, const std::vector<std::uint8_t>& body) = 0;

    // Sends the scheme request (type 0x8603, header byte 8, empty body) synchronously. True with
    // the reply body, or false with the reply's error text.
    virtual bool RequestScheme(const std::string& address, std::vector<std::uint8_t>& replyBody,
                               std::string& errorText) = 0;

    // Whether requests can be sent now. The server refuses every request of a session that is not
    // logged in, so until then open requests wait unsent.
    virtual bool CanSend() const { return true; }

    // The subscription registry: watch the channel of an address for a source (the context is the
    // source's connection id), and stop watching it.
    virtual void WatchChannel(const std::string& address, std::uint32_t connectionId) = 0;
    virtual void UnwatchChannel(const std::string& address, std::uint32_t connectionId) = 0;
};
