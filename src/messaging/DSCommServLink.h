#pragma once
// The Data-Server client's link over the messaging library: requests go through a CommServSession
// (the process's default session unless another is given) and channels are watched through the
// process-wide ChannelRegistry.
#include "DSLink.h"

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
