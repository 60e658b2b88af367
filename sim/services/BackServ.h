#pragma once
// The simulated back server ("ROOT.BackServ") and check service ("ROOT.master").
//
// ROOT.BackServ takes the packed request bodies (types 1 firm, 2 instrument, 3 workstation, 5 trade,
// 7 registry item, 8 news, 21 auction right, 22 order, 24 quote). ROOT.master takes the checked XML
// texts (2070 order, 2053 trade, 39320 asset withdrawal or return), the crypto test (33794, answered
// with the body "OK") and the core commands (class 126, "core <command>", "help <pos>" in pages).
// Each request is decoded, checked and applied to the simulated tables where it changes them (a new
// order becomes a "Quote" row whose id is the reply's number, a trade report a "Trade" row, an edited
// firm or instrument its row ...), and answered with the common reply body.
//
// Tests script the next replies (a refusal, a status, a text in another code page, a transport
// error, a short body) and read what came in.
#include "CoreMsgReply.h"
#include "Service.h"

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vorna::sim {

class DataServer;

// One scripted answer: the fields set replace those of the service's own reply. A refusal
// (result not 0), a transport error or a short body leaves the tables alone.
struct ScriptedReply
{
    std::optional<std::uint8_t> result;
    std::optional<std::uint16_t> status;
    std::optional<std::string> replyText; // 8-bit bytes in codePage (crypto test: the reply body)
    std::optional<std::uint32_t> codePage;
    std::optional<std::string> infoText;
    std::string transportError;           // non-empty: the exchange fails with this text
    bool shortBody = false;               // the reply body ends in the middle of its fields
};

// A request as it came in.
struct ReceivedRequest
{
    std::string sender;
    std::uint8_t msgClass = 0;
    std::uint16_t type = 0;
    std::vector<std::uint8_t> body;
};

// The state both services keep: the tables, the script, what came in. Safe to use from tests while
// the router runs.
class RequestDesk
{
public:
    // The simulated Data Server's tables the requests change (null: nothing is applied).
    void SetTables(DataServer* tables);
    DataServer* Tables() const;

    void Script(ScriptedReply reply);
    void ClearScript();
    std::vector<ReceivedRequest> Received() const;
    void ClearReceived();

    // For the services.
    void Record(const SimMessage& m);
    std::optional<ScriptedReply> TakeScript();

private:
    mutable std::mutex mu_;
    DataServer* tables_ = nullptr;
    std::deque<ScriptedReply> script_;
    std::vector<ReceivedRequest> received_;
};

class BackServService final : public Service
{
public:
    std::vector<std::string> Addresses() const override { return {"ROOT.BackServ"}; }
    void OnMessage(ServiceHost& host, const SimMessage& message) override;
    RequestDesk& Desk() { return desk_; }

private:
    RequestDesk desk_;
};

class MasterService final : public Service
{
public:
    std::vector<std::string> Addresses() const override { return {"ROOT.master"}; }
    void OnMessage(ServiceHost& host, const SimMessage& message) override;
    RequestDesk& Desk() { return desk_; }

    // The command list that "help" pages out (comma-separated), and the page size in characters.
    static std::string HelpList();
    static constexpr std::size_t kHelpPage = 100;

private:
    RequestDesk desk_;
};

} // namespace vorna::sim
