// The simulated clearing centre and auction desk: asset withdrawals and returns (kind 39320) move
// the holdings of "Asset" and are booked in "AssetIO"; deactivated orders move from "Quote" to
// "SaveOrder" and back when restored; a bid on an auction instrument needs the firm's purchase right
// ("RightSale").
#include "AssetAuctionDesk.h"

#include "BackServApply.h"
#include "CodePage.h"
#include "Holdings.h"

#include <cmath>
#include <cstdlib>
#include <functional>

namespace vorna::sim::backserv {

namespace {

template <std::size_t N> std::string Str(const char (&f)[N]) { return std::string(FieldText(f)); }

// Amounts of the tables in hundredths (the seed and the wire carry at most two decimals here).
std::int64_t Cents(const std::string& text) { return std::llround(std::strtold(text.c_str(), nullptr) * 100.0L); }

// The sign is written apart because -5 / 100 is 0 and would lose it: -5 gives "-0.05". Cents below
// ten get their zero with the point: 1205 becomes "12", ".0" and "5".
std::string CentsText(std::int64_t cents)
{
    const bool negative = cents < 0;
    const std::uint64_t a = negative ? static_cast<std::uint64_t>(-cents) : static_cast<std::uint64_t>(cents);
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "-" + std::string&&.
    std::string text = negative ? "-" : "";
    text += std::to_string(a / 100);
    text += a % 100 < 10 ? ".0" : ".";
    text += std::to_string(a % 100);
    return text;
}

// The first row of the table whose columns hold all the given values; 0 when none.
std::uint32_t FindRow(const DataServer& tables, const std::string& table, const RowValues& match, bool newest = false,
                      const std::function<bool(const RowValues&)>& also = {})
{
    // Select narrows the table by the first pair only and the loop compares the rest, so match
    // must hold at least one pair.
    const auto first = match.begin();
    std::uint32_t found = 0;
    for (const auto& [id, row] : tables.Select(table, first->first, first->second)) {
        bool all = true;
        for (const auto& [column, value] : match) {
            const auto it = row.find(column);
            // A row that lacks the column counts as different, not as holding an empty value.
            if (it == row.end() || it->second != value) {
                all = false;
                break;
            }
        }
        if (!all || (also && !also(row))) continue;
        found = id;
        // Without newest the first match ends the search; with it the loop runs on and the last
        // match in Select's order is kept.
        if (!newest) break;
    }
    return found;
}

constexpr int kStatusDone = 14;     // "DF": the clearing centre carried the withdrawal out
constexpr int kStatusReturned = 15; // "RF": the withdrawn assets came back

} // namespace

// Checks the fields, then goes from the customer's settlement pair to its account and from there
// to the one "Asset" row of that account. Action 'r' gives a withdrawn amount back; 'o' and 'f'
// both withdraw and differ only in the opcode recorded.
CoreMsgReply ApplyAssetOut(DataServer* tables, const MsgAssetOut& m)
{
    if (m.active_type != 'I' && m.active_type != 'M') return Refuse("Unknown asset type");
    if (m.msg_action != 'o' && m.msg_action != 'f' && m.msg_action != 'r') return Refuse("Unknown action");
    if (m.free.IsClear()) return Refuse("Amount is empty");
    const std::int64_t amount = Cents(m.free.ToText());
    // The amount is already rounded to hundredths, so 0.004 counts as zero and is refused as well.
    if (amount <= 0) return Refuse("Amount must be positive");
    // With no tables wired only the checks above apply, and the reply carries the fixed number 1.
    if (!tables) return Accept(1, "Asset operation accepted");

    const std::string firm = Str(m.f_name), pair = Str(m.settl_pair), name = Str(m.name);
    const std::uint32_t pairId = FindRow(*tables, "SettlPair", {{"firm_name", firm}, {"settl_pair", pair}});
    if (!pairId) return Refuse("Customer not found");
    const bool money = m.active_type == 'M';
    // The request names no account: money is found by the pair's bank columns, the other asset
    // type by its depository columns.
    const std::string code = tables->GetValue("SettlPair", pairId, money ? "bank_code" : "depo_code");
    const std::string account = tables->GetValue("SettlPair", pairId, money ? "bank_num" : "depo_num");
    const std::uint32_t assetId = FindRow(*tables, "Asset",
                                          {{"firm_name", firm}, {"name", name}, {"active_type", std::string(1, m.active_type)},
                                           {"code", code}, {"acct_num", account}});
    if (!assetId) return Refuse("Asset not found");
    const std::int64_t free = Cents(tables->GetValue("Asset", assetId, "free"));

    // Amounts are compared in hundredths, so a withdrawal booked as "25.5" is matched by a return
    // of 25.50.
    if (m.msg_action == 'r') {
        // The newest carried-out withdrawal of that asset and amount comes back.
        const std::uint32_t out = FindRow(*tables, "AssetIO",
                                          {{"firm_name", firm}, {"settl_pair", pair}, {"name", name},
                                           {"active_type", std::string(1, m.active_type)},
                                           {"status", std::to_string(kStatusDone)}},
                                          true, [&](const RowValues& row) { return Cents(row.at("free")) == amount; });
        if (!out) return Refuse("No withdrawal of this amount to return");
        tables->UpdateRow("Asset", assetId, {{"free", CentsText(free + amount)}});
        // Leaving the done status takes the row out of the search above, so one withdrawal cannot
        // be returned twice.
        tables->UpdateRow("AssetIO", out, {{"status", std::to_string(kStatusReturned)}});
        return Accept(out, "Assets returned");
    }

    // The whole free amount may go: 100.00 out of 100.00 leaves "0.00".
    if (amount > free) return Refuse("Not enough free assets");
    const RowValues values = {{"moment", TimeText(Now())},          {"firm_name", firm},
                              {"settl_pair", pair},                 {"name", name},
                              {"i_code", Str(m.i_code)},            {"active_type", std::string(1, m.active_type)},
                              {"code", code},                       {"acct_num", account},
                              {"free", m.free.ToText()},            {"opcode", std::string(1, m.msg_action)},
                              {"ext_id", std::to_string(m.ext_id)}, {"status", std::to_string(kStatusDone)}};
    // The operation is booked before the holding is reduced: when the row cannot be added, the
    // refusal leaves the free amount as it was.
    const std::uint32_t id = tables->AddRow("AssetIO", values);
    if (!id) return Refuse("Asset operation not recorded");
    tables->UpdateRow("Asset", assetId, {{"free", CentsText(free - amount)}});
    return Accept(id, "Assets withdrawn");
}

namespace auction {

// An issue whose type reads as empty is taken as no auction issue, without asking the holdings
// rules.
bool IsAuctionIssue(const DataServer& tables, std::uint32_t issueId)
{
    const std::string type = tables.GetValue("Issue", issueId, "type");
    return !type.empty() && holdings::AuctionTraded(static_cast<std::uint32_t>(std::strtoul(type.c_str(), nullptr, 10)),
                                                    tables.GetValue("Issue", issueId, "properties"));
}

// An empty result means no objection, not acceptance: the caller goes on with its own checks.
std::optional<CoreMsgReply> CheckBid(const DataServer& tables, const MsgOrder& m)
{
    if (m.msg_action != 'N' && m.msg_action != 'U') return std::nullopt;
    if (m.type != 'B' || !IsAuctionIssue(tables, m.issueID)) return std::nullopt;
    const std::uint32_t right = FindRow(tables, "RightSale", {{"issueID", std::to_string(m.issueID)}, {"firm_name", Str(m.firm_name)}});
    if (right && tables.GetValue("RightSale", right, "r_purchase") == "N")
        return Refuse("Firm " + Str(m.firm_name) + " has no right to buy in this auction");
    return std::nullopt;
}

CoreMsgReply Deactivate(DataServer& tables, std::uint32_t quoteId)
{
    // An empty issue_name serves as the test that the order is not in the table.
    if (tables.GetValue("Quote", quoteId, "issue_name").empty()) return Refuse("Order not found");
    // The saved row gets an id of its own, so the order's old id is kept in quoteID, the column
    // Restore searches.
    RowValues saved = {{"quoteID", std::to_string(quoteId)}};
    for (const char* column : {"moment", "type", "issueID", "issue_name", "i_code", "firmID", "firm_name", "price", "qty",
                               "res_qty", "paycond", "dcc", "delivery_days", "memo", "ext_id", "settl_pair",
                               "quote_order", "order_type", "catalyst", "all_non", "act_price", "max_asset"})
        saved[column] = tables.GetValue("Quote", quoteId, column);
    // Saved first and deleted after, so that a failed save leaves the order live in "Quote". The
    // columns left out of the list, such as wks and visible, are not kept.
    if (!tables.AddRow("SaveOrder", saved)) return Refuse("Order not saved");
    tables.DeleteRow("Quote", quoteId);
    return Accept(quoteId, "Order deactivated");
}

// The saved row only proves that the order may come back; the values are those of the request. The
// order returns as a new "Quote" row, so the reply's number, not quoteId, is its id from now on.
CoreMsgReply Restore(DataServer& tables, std::uint32_t quoteId, const RowValues& order)
{
    const std::uint32_t saved = FindRow(tables, "SaveOrder", {{"quoteID", std::to_string(quoteId)}});
    if (!saved) return Refuse("Saved order not found");
    RowValues values = order;
    values["visible"].assign(1, '1'); // not = "1": GCC 12 warns falsely (-Wrestrict) on it
    const std::uint32_t id = tables.AddRow("Quote", values);
    if (!id) return Refuse("Order not restored");
    // Deleted only once the live row exists: a failed restore can be tried again.
    tables.DeleteRow("SaveOrder", saved);
    return Accept(id, "Order restored");
}

} // namespace auction

} // namespace vorna::sim::backserv
