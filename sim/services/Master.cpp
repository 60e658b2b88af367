// The simulated check service: checked XML requests, the crypto test and the core commands.
#include "BackServApply.h"
#include "Holdings.h"

#include "CheckedRequest.h"
#include "CoreCommandBody.h"
#include "DataServer.h"

#include <sstream>

namespace vorna::sim {

namespace {

// The view points into the message's own body, so it is valid only while that message lives and
// its body is unchanged.
std::string_view BodyText(const SimMessage& m)
{
    return std::string_view(reinterpret_cast<const char*>(m.body.data()), m.body.size());
}

// Splits on runs of whitespace, so no word is ever empty; blank text gives an empty list, which
// CoreCommand must check before it indexes.
std::vector<std::string> Words(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// Deletes the "Quote" rows of a firm and/or an instrument; returns how many.
std::size_t RevokeQuotes(DataServer* tables, const std::string& firm, const std::string& issue)
{
    if (!tables) return 0;
    // The ids are gathered before the first withdrawal, so the loop walks a fixed list while
    // orders leave the table. A firm, when given, drives the search and the instrument only
    // filters its rows. CoreCommand passes at least one non-empty name.
    const std::vector<std::uint32_t> ids =
        firm.empty() ? tables->FindRows("Quote", "issue_name", issue) : tables->FindRows("Quote", "firm_name", firm);
    std::size_t n = 0;
    for (std::uint32_t id : ids) {
        if (!issue.empty() && tables->GetValue("Quote", id, "issue_name") != issue) continue;
        // Only withdrawals that report success count, so the number can be lower than the rows
        // found.
        if (holdings::WithdrawOrder(*tables, id)) ++n;
    }
    return n;
}

CoreMsgReply CoreCommand(DataServer* tables, const std::string& text)
{
    const std::vector<std::string> w = Words(text);
    if (w.size() < 2 || w[0] != "core") return backserv::Refuse("Not a core command", 3);
    const std::string& cmd = w[1];
    if (cmd == "help") {
        const std::string list = MasterService::HelpList();
        long pos = w.size() > 2 ? std::strtol(w[2].c_str(), nullptr, 10) : 0;
        // A negative offset would become a huge one in the cast to size_t below; text that is not
        // a number already reads as 0.
        if (pos < 0) pos = 0;
        // An offset past the end gives an empty page, where substr would throw.
        const std::string page =
            static_cast<std::size_t>(pos) < list.size() ? list.substr(static_cast<std::size_t>(pos), MasterService::kHelpPage)
                                                         : std::string();
        char head[48];
        // The page follows two right-aligned fields at least five wide, the full list length and
        // the offset used: "core help 200" puts "  200" in the second.
        std::snprintf(head, sizeof head, "%5zu%5ld", list.size(), pos);
        return backserv::Accept(0, head + page);
    }
    if (cmd == "revoke_firm_quotes" && (w.size() == 3 || w.size() == 4)) {
        const std::size_t n = RevokeQuotes(tables, w[2], w.size() == 4 ? w[3] : std::string());
        return backserv::Accept(0, std::to_string(n) + " quotes revoked");
    }
    if (cmd == "revoke_issue_quotes" && w.size() == 3) {
        const std::size_t n = RevokeQuotes(tables, std::string(), w[2]);
        return backserv::Accept(0, std::to_string(n) + " quotes revoked");
    }
    // Commas around both sides stop a fragment from matching: "table" is not found inside
    // "table_clear".
    const std::string list = "," + MasterService::HelpList() + ",";
    if (list.find("," + cmd + ",") == std::string::npos) return backserv::Refuse("Unknown command: " + cmd, 2);
    // The reply drops "core " and echoes the rest: "core refresh" gives "Done: refresh". Commands
    // that get this far change nothing in the tables.
    return backserv::Accept(0, "Done: " + text.substr(5));
}

} // namespace

// Serves both as the text that help pages through and as the set of names CoreCommand accepts. The
// literals join into one string, so each line but the last must end with a comma or two names
// would fuse.
std::string MasterService::HelpList()
{
    return "exit,refresh,repl,set_best_bid_ask,recalc_aggregate_issue,recalc_BQ,global_par,update_rev,list_rights,"
           "perform_new_day_issue,recalc_previous_close_issue,start_qel,stop_qel,start_kiv_qel,stop_kiv_qel,"
           "grnt_clear,asset_clear,asset_grp_clear,settlpair_clear,settlpair_grp_clear,kiv_quote_clear,"
           "kiv_trade_clear,table_clear,revoke_firm_quotes,revoke_firm_limits,revoke_issue_quotes,help";
}

void MasterService::OnMessage(ServiceHost& host, const SimMessage& m)
{
    desk_.Record(m);
    // A message whose sender awaits no reply is recorded but never parsed or applied, so an order
    // sent that way changes no table.
    if (!m.replyToken) return;
    // Looked up on first need and kept by the desk; while none is found, each later request tries
    // again.
    if (!desk_.Tables()) desk_.SetTables(backserv::LocateTables(host));
    DataServer* tables = desk_.Tables();
    const std::string sender = m.sender;

    if (m.msgClass == CORE_COMMAND_CLASS) {
        backserv::Answer(host, desk_, m, [&] {
            std::string text;
            if (UnpackCoreCommandBody(m.body.data(), static_cast<std::uint32_t>(m.body.size()), text) != 0)
                return backserv::Refuse("Bad command body", 3);
            return CoreCommand(tables, text);
        });
        return;
    }

    if (m.type == CRYPTO_TEST_SEND_TYPE) {
        // This branch answers the host directly and so takes the script itself. A scripted
        // transport error goes out without a body; a scripted text replaces the result even when
        // parsing failed.
        const auto script = desk_.TakeScript();
        SimOut out;
        out.msgClass = m.msgClass;
        out.header = m.header;
        out.type = m.type;
        if (script && !script->transportError.empty()) {
            out.error = script->transportError;
        } else {
            MsgCryptoTest body;
            // The result tells only whether the XML parsed.
            std::string text = ParseMsgCryptoTestXml(BodyText(m), body) == 0 ? kCryptoTestOk : "FAILED";
            if (script && script->replyText) text = *script->replyText;
            out.body.assign(text.begin(), text.end());
            // The text is sent with a terminating zero byte.
            out.body.push_back(0);
        }
        host.Reply(m, std::move(out));
        return;
    }

    backserv::Answer(host, desk_, m, [&]() -> CoreMsgReply {
        switch (m.type) {
        case CHECKED_ORDER: {
            MsgOrder body;
            const Result r = ParseMsgOrderXml(BodyText(m), body);
            // Only the low byte of the parser's result is shown: 0x0103 would read as 3.
            if (r != 0) return backserv::Refuse("Bad order text " + std::to_string(r & 0xFF));
            return backserv::ApplyOrder(tables, sender, body);
        }
        case CHECKED_TRADE: {
            MsgTrade body;
            const Result r = ParseMsgTradeXml(BodyText(m), body);
            if (r != 0) return backserv::Refuse("Bad trade text " + std::to_string(r & 0xFF));
            return backserv::ApplyTrade(tables, sender, body);
        }
        case CHECKED_ASSET_OUT: {
            MsgAssetOut body;
            const Result r = ParseMsgAssetOutXml(BodyText(m), body);
            if (r != 0) return backserv::Refuse("Bad asset text " + std::to_string(r & 0xFF));
            return backserv::ApplyAssetOut(tables, body);
        }
        default: return backserv::Refuse("Unknown request type " + std::to_string(m.type));
        }
    });
}

} // namespace vorna::sim

using vorna::sim::MasterService;
VORNA_SIM_SERVICE(MasterService)
