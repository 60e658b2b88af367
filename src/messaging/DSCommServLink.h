#pragma once
// The Data-Server client's link over the messaging library: requests go through a CommServSession
// (the process's default session unless another is given) and channels are watched through the
// process-wide ChannelRegistry.
#include "DSLink.h"
#include "OnCommServMessage.h"

#include <cstdint>

class CommServSession;
class DSConnectionManager;

class DSCommServLink final : public DSLink {
public:
    explicit DSCommServLink(DSConnectionManager& manager, CommServSession* session = nullptr);
    ~DSCommServLink() override;
    DSCommServLink(const DSCommServLink&) = delete;
    DSCommServLink& operator=(const DSCommServLink&) = delete;

    bool SendOpen(const std::string& address, const std::vector<std::uint8_t>& body,
                  std::uint32_t connectionId) override;
    void PostClose(const std::string& address, const std::vector<std::uint8_t>& body) override;
    bool RequestScheme(const std::string& address, std::vector<std::uint8_t>& replyBody,
                       std::string& errorText) override;
    // True while the session is logged in.
    bool CanSend() const override;
    void WatchChannel(const std::string& address, std::uint32_t connectionId) override;
    void UnwatchChannel(const std::string& address, std::uint32_t connectionId) override;

private:
    static void OnOpenCompletion(struct CommServMsg* reply, void* context);
    static void OnChannelGone(const char* address, void* context);
    void* ContextOf(std::uint32_t connectionId) const;
    static DSCommServLink* LinkOf(void* context, std::uint32_t& connectionId);

    DSConnectionManager& manager_;
    CommServSession* session_;
    std::uint32_t slot_;
};

// Hands the Data-Server events of the message callback to a manager.
class DSDispatchSink final : public DataServerEventSink {
public:
    explicit DSDispatchSink(DSConnectionManager& manager) : manager_(manager) {}
    void DispatchDataServer(const CommServMsg* message, CommServMsg* reply) override;

private:
    DSConnectionManager& manager_;
};

// Start-up wiring of the process-wide Data-Server client: its link over the default session, the
// scheme check of rows, and the hook of the message callback. Call before the callback is
// registered; ShutdownDataServerClient after the messaging library is closed.
void InstallDataServerClient();
void ShutdownDataServerClient();
