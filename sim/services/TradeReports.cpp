// Trade and repo reports as the back office keeps them: the status a new report is filed with, the
// contra's side of its row, and the later steps the report pages send (affirm, sign, delete, the
// changes of a repo's repurchase leg). Shared by ROOT.BackServ (type 5) and ROOT.master (2053).
#include "BackServApply.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace vorna::sim::backserv {

namespace {

std::string Text(const char* field, std::size_t size)
{
    std::string s(field, strnlen(field, size));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// The next status of a report after a step, 0 when the step does not apply to the status.
int NextStatus(char action, int status, const std::string& dcc, bool repo)
{
    switch (action) {
    case 'A':
        switch (status) {
        case 14: return 18;                    // a "KIV" report affirmed by the counterparty
        case 1: return dcc == "KIV" ? 18 : 2;  // a plain report affirmed
        case 19: return 21;                    // a repo's new leg affirmed by its initiator
        case 21: return 18;
        case 22: return 23;
        case 23: return 18;
        default: return 0;
        }
    case 'T':
        switch (status) {
        case 24: return 25;
        case 25: return 26;
        case 26: return 18;
        default: return 0;
        }
    case 'D':
        switch (status) {
        case 2: return 3;
        case 3:
        case 4: return 5;
        case 26: return 25;
        case 21: return 19;
        case 23: return 22;
        case 1:
        case 12:
        case 14:
        case 24: return 11;
        default: return 0;
        }
    case 'U':
    case 'M':
    case 'R': return repo && status == 19 ? 19 : 0;
    default: return 0;
    }
}

} // namespace

int NewReportStatus(const MsgTrade& m)
{
    const std::string dcc = Text(m.dcc, sizeof m.dcc);
    if (m.type == 'C') return 12;
    if (dcc == "KIV") return 14;
    if (dcc == "T+N") return 24;
    return 1;
}

RowValues ContraSideOf(DataServer* tables, const MsgTrade& m)
{
    RowValues v;
    v["conf_action"] = std::string(1, m.action == 'P' ? 'S' : 'P');
    if (tables && m.contraID) v["conf_name"] = tables->GetValue("Firm", m.contraID, "name");
    return v;
}

CoreMsgReply ApplyTradeStep(DataServer* tables, const MsgTrade& m)
{
    if (!tables) return Accept(m.id, "Trade report changed");
    const std::string status = tables->GetValue("Trade", m.id, "status");
    if (status.empty()) return Refuse("Trade report not found");
    const std::string dcc = tables->GetValue("Trade", m.id, "dcc");
    const bool repo = tables->GetValue("Trade", m.id, "type_ext") == "R";
    const int next = NextStatus(m.msg_action, std::atoi(status.c_str()), dcc, repo);
    if (!next) return Refuse("The report cannot take this step in its status");
    RowValues changes = {{"status", std::to_string(next)}, {"affirm_moment", TimeText(Now())}};
    if (m.msg_action == 'U' || m.msg_action == 'M') {
        changes["repurchase"] = m.repurchase.ToText();
        if (!PackedTimeIsEmpty(m.new_delivery_date)) changes["new_delivery_date"] = TimeText(m.new_delivery_date);
    }
    if (m.msg_action == 'R') changes["new_delivery_date"] = "";
    if (!tables->UpdateRow("Trade", m.id, changes)) return Refuse("Trade report not found");
    CoreMsgReply r = Accept(m.id, m.msg_action == 'D' ? "Trade report deleted" : "Trade report changed");
    r.moment = Now();
    return r;
}

} // namespace vorna::sim::backserv
