// The simulated back server: packed request bodies in, the common reply out, tables changed.
#include "BackServApply.h"
#include "TwoSidedQuotes.h"

#include "AssetAuctionDesk.h"

#include "CodePage.h"
#include "DataServer.h"
#include "Holdings.h"
#include "Market.h"
#include "RequestRoute.h"
#include "TradeFigures.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <variant>

namespace vorna::sim {

// ---- RequestDesk -----------------------------------------------------------------------------------

void RequestDesk::SetTables(DataServer* tables)
{
    // One mutex covers tables_, script_ and received_, so another thread may script replies and
    // read requests while the router thread is in OnMessage.
    std::lock_guard lock(mu_);
    tables_ = tables;
}

DataServer* RequestDesk::Tables() const
{
    // The lock covers the pointer alone; use of the tables after the return is outside it.
    std::lock_guard lock(mu_);
    return tables_;
}

void RequestDesk::Script(ScriptedReply reply)
{
    std::lock_guard lock(mu_);
    script_.push_back(std::move(reply));
}

void RequestDesk::ClearScript()
{
    std::lock_guard lock(mu_);
    script_.clear();
}

std::vector<ReceivedRequest> RequestDesk::Received() const
{
    // Hands out a copy, so the caller can walk it while new requests keep arriving.
    std::lock_guard lock(mu_);
    return received_;
}

void RequestDesk::ClearReceived()
{
    std::lock_guard lock(mu_);
    received_.clear();
}

void RequestDesk::Record(const SimMessage& m)
{
    std::lock_guard lock(mu_);
    received_.push_back(ReceivedRequest{m.sender, m.msgClass, m.type, m.body});
}

std::optional<ScriptedReply> RequestDesk::TakeScript()
{
    std::lock_guard lock(mu_);
    // Scripted replies are used up oldest first, one for each request answered. With none left the
    // request gets its ordinary handling.
    if (script_.empty()) return std::nullopt;
    ScriptedReply r = std::move(script_.front());
    script_.pop_front();
    return r;
}

namespace backserv {

namespace {

// Goes out as code_page in the replies and has to agree with the "CP1251" that Accept converts the
// text to, or the client would decode it wrongly.
constexpr std::uint32_t kCodePage = 1251;
std::atomic<std::uint32_t> g_nextNumber{1000}; // numbers handed out when no tables are wired

template <std::size_t N> std::string Str(const char (&f)[N])
{
    return std::string(FieldText(f));
}

// 8-bit text of the configured code page as UTF-8 (the seed form of UTF-16 columns).
template <std::size_t N> std::string Utf8Of(const char (&f)[N])
{
    return Utf16ToUtf8(NarrowToWide(FieldText(f)));
}

// For fields that are UTF-16 already. The field's type picks the overload, so the callers write
// Utf8Of for both kinds.
template <std::size_t N> std::string Utf8Of(const char16_t (&f)[N])
{
    return Utf16ToUtf8(FieldText(f));
}

std::string Num(std::uint32_t v) { return std::to_string(v); }
// A zero byte becomes a blank: the cell always holds one printable place and never a NUL.
std::string Ch(char c) { return std::string(1, c ? c : ' '); }
std::string TimeOrEmpty(const PackedTime& t) { return PackedTimeIsEmpty(t) ? std::string() : TimeText(t); }

// New, update and delete of one row of an editor's table.
CoreMsgReply Edit(DataServer* tables, const char* table, char action, std::uint32_t id, const RowValues& values,
                  const char* what)
{
    // The editors' requests end here. Without tables each known action is accepted, a new row
    // taking its number from the counter (1000, 1001 and so on). With tables an id of 0 from
    // AddRow means that nothing was created.
    switch (action) {
    case 'N': {
        const std::uint32_t created = tables ? tables->AddRow(table, values) : g_nextNumber++;
        if (!created) return Refuse(std::string(what) + " not created");
        return Accept(created, std::string(what) + " created");
    }
    case 'U':
        if (tables && !tables->UpdateRow(table, id, values)) return Refuse(std::string(what) + " not found");
        return Accept(id, std::string(what) + " updated");
    case 'D':
        if (tables && !tables->DeleteRow(table, id)) return Refuse(std::string(what) + " not found");
        return Accept(id, std::string(what) + " deleted");
    default: return Refuse("Unknown action");
    }
}

// The instrument of an order or report must exist and carry the name given.
bool IssueMatches(DataServer* tables, std::uint32_t issueID, const std::string& name)
{
    // The name is compared as well as the id, so a request with an id that now belongs to another
    // instrument is refused. Without tables there is nothing to compare and it passes.
    if (!tables) return true;
    return tables->GetValue("Issue", issueID, "name") == name;
}

} // namespace

PackedTime Now()
{
    PackedTime t;
    PackedTimeNow(t);
    return t;
}

std::string TimeText(const PackedTime& t)
{
    // "YYYY/MM/DD hh:mm:ss.cc" (printf's %04u and %02u: at least that many digits), without printf:
    // the market writes a moment with nearly every event.
    std::string out;
    // Exactly the length of the usual form: 10 for the date, 1 for the blank, 11 for the time with
    // hundredths.
    out.reserve(22);
    // The digits are gathered lowest first, padded with zeros and then written backwards: 7 at
    // width 2 is stored as '7', '0' and comes out as "07". A value wider than the width is written
    // whole.
    auto put = [&out](unsigned v, std::size_t width, char after) {
        char digits[12];
        std::size_t n = 0;
        // The body runs at least once, so that 0 yields a digit; padding then makes it "00".
        do {
            digits[n++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v);
        for (; n < width; ++n) digits[n] = '0';
        while (n) out.push_back(digits[--n]);
        // The last field passes 0 here, which ends the text without a separator.
        if (after) out.push_back(after);
    };
    put(unsigned(t.year), 4, '/');
    put(unsigned(t.month), 2, '/');
    put(unsigned(t.day), 2, ' ');
    put(unsigned(t.hour), 2, ':');
    put(unsigned(t.minute), 2, ':');
    put(unsigned(t.second), 2, '.');
    put(unsigned(t.centisecond), 2, 0);
    return out;
}

// Builds the common reply with result 0. The callers' text is UTF-8 and is converted to the code
// page that the reply names.
CoreMsgReply Accept(std::uint32_t number, const std::string& text, const std::string& info)
{
    CoreMsgReply r;
    r.result = 0;
    r.number = number;
    r.moment = Now();
    r.code_page = kCodePage;
    // The text is cut after its conversion, when a character is one byte, so the cut cannot split
    // one. The info text is not converted and is cut by bytes.
    SetCoreMsgReplyTexts(r, info.substr(0, 255), WideToNarrow(Utf8ToUtf16(text), "CP1251").substr(0, 255));
    return r;
}

// Starts from Accept, so a refusal has the moment, code page and text in the same form. Its number
// is 0, since no row stands behind it.
CoreMsgReply Refuse(const std::string& text, std::uint8_t result, std::uint16_t status)
{
    CoreMsgReply r = Accept(0, text);
    r.result = result;
    r.status = status;
    return r;
}

CoreMsgReply ApplyFirm(DataServer* tables, const MsgFirm& m)
{
    // Only a new firm must have a name. An update goes through with an empty one, and a deletion
    // needs just the id.
    if (m.msg_action == 'N' && FieldText(m.name).empty()) return Refuse("Firm name is empty");
    const RowValues values = {{"name", Str(m.name)},       {"properties", Str(m.properties)},
                              {"connect_addresses", Str(m.connect_addresses)},
                              {"full_name", Utf8Of(m.full_name)}, {"phone", Str(m.phone)},
                              {"city", Str(m.city)},       {"deleted", Ch(m.deleted)},
                              {"modify_moment", TimeText(Now())}};
    return Edit(tables, "Firm", m.msg_action, m.id, values, "Firm");
}

CoreMsgReply ApplyIssue(DataServer* tables, const MsgIssue& m)
{
    if (m.msg_action == 'N' && FieldText(m.name).empty()) return Refuse("Instrument name is empty");
    // Every column is written from the request, so an update replaces the whole set and a client
    // has to send the unchanged fields too. modify_moment is the simulator's own clock.
    const RowValues values = {
        {"name", Str(m.name)},
        {"properties", Str(m.properties)},
        {"registration_number", Str(m.registration_number)},
        {"ISIN", Str(m.ISIN)},
        {"full_name", Utf8Of(m.full_name)},
        {"currency", Str(m.currency)},
        {"nominal", m.nominal.ToText()},
        {"price_currency", Str(m.price_currency)},
        {"settl_currency", Str(m.settl_currency)},
        {"total_amt", m.total_amt.ToText()},
        {"type", Num(m.type)},
        {"issue_type", Num(m.issue_type)},
        {"end_ipo", TimeOrEmpty(m.end_ipo)},
        {"prec", Num(m.prec)},
        {"frac", std::to_string(int(m.frac))},
        {"listlogdate", TimeOrEmpty(m.listlogdate)},
        {"cutoffdate", TimeOrEmpty(m.cutoffdate)},
        {"delivery_days", Num(m.delivery_days)},
        {"deleted", Ch(m.deleted)},
        {"depo_accounts", Str(m.depo_accounts)},
        {"lstg", Str(m.lstg)},
        {"modify_moment", TimeText(Now())},
    };
    return Edit(tables, "Issue", m.msg_action, m.id, values, "Instrument");
}

CoreMsgReply ApplyWorkstation(DataServer* tables, const MsgWorkstation& m)
{
    if (m.msg_action == 'N' && FieldText(m.name).empty()) return Refuse("Workstation name is empty");
    // The passwords are checked for presence only: the simulated table never keeps them.
    if (m.msg_action == 'N' && FieldText(m.password).empty()) return Refuse("Password is empty");
    const RowValues values = {{"firmID", Num(m.firmID)},     {"firm_name", Str(m.firm_name)},
                              {"name", Str(m.name)},         {"properties", Str(m.properties)},
                              {"versions", Str(m.versions)}, {"language_id", Num(m.language_id)}};
    return Edit(tables, "Workstation", m.msg_action, m.id, values, "Workstation");
}

CoreMsgReply ApplyTrade(DataServer* tables, const std::string& sender, const MsgTrade& m)
{
    // Only 'N' files a new report. Every other action concerns a report already there and is left
    // to ApplyTradeStep, before the checks of a new one.
    if (m.msg_action != 'N') return ApplyTradeStep(tables, m);
    if (!IssueMatches(tables, m.issueID, Str(m.issue_name))) return Refuse("Unknown instrument");
    if (m.qty.IsZero() || m.qty.IsClear()) return Refuse("Quantity is zero");
    if (m.action != 'P' && m.action != 'S') return Refuse("Unknown trade side");
    // Read once for both the row and the reply: Accept stamps a time of its own, which is replaced
    // below so that the two agree to the hundredth.
    const PackedTime now = Now();
    // init_wks is the address the router stamped on the message, not a field that the client
    // filled in.
    RowValues values = {
        {"type", Ch(m.type)},
        {"type_ext", Ch(m.type_ext)},
        {"status", Num(static_cast<std::uint32_t>(NewReportStatus(m)))},
        {"issueID", Num(m.issueID)},
        {"issue_name", Str(m.issue_name)},
        {"i_code", Str(m.i_code)},
        {"price", m.price.ToText()},
        {"qty", m.qty.ToText()},
        {"volume", m.volume.ToText()},
        {"nkd_1", m.nkd_1.ToText()},
        {"repo_action", Ch(m.repo_action)},
        {"repurchase", m.repurchase.ToText()},
        {"new_delivery_date", TimeOrEmpty(m.new_delivery_date)},
        {"trade_moment", TimeText(now)},
        {"price_currency", Str(m.price_currency)},
        {"payment_currency", Str(m.payment_currency)},
        {"clear", Num(m.clear)},
        {"dcc", Str(m.dcc)},
        {"delivery_date", TimeOrEmpty(m.delivery_date)},
        {"init_quoteID", Num(m.init_quoteID)},
        {"init_ID", Num(m.myID)},
        {"init_name", Str(m.my_name)},
        {"init_wks", sender},
        {"init_action", Ch(m.action)},
        {"init_memo", Utf8Of(m.memo)},
        {"init_pair", Str(m.settl_pair)},
        {"conf_ID", Num(m.contraID)},
    };
    // merge adds only the columns that are not there yet; a column set above keeps its value.
    values.merge(ContraSideOf(tables, m));
    const std::uint32_t id = tables ? tables->AddRow("Trade", values) : g_nextNumber++;
    if (!id) return Refuse("Trade report not recorded");
    CoreMsgReply r = Accept(id, "Trade report accepted");
    r.moment = now;
    return r;
}

CoreMsgReply ApplyRegistry(DataServer* tables, const MsgRegistry& m)
{
    // An update needs the section as well, since it rewrites the row; only a deletion does without
    // it.
    if (m.msg_action != 'D' && FieldText(m.section).empty()) return Refuse("Section is empty");
    const RowValues values = {{"section", Str(m.section)},
                              {"item_name", Str(m.item_name)},
                              {"item_value", Str(m.item_value)},
                              {"area", Ch(m.area)}};
    return Edit(tables, "Registry", m.msg_action, m.id, values, "Registry item");
}

CoreMsgReply ApplyNews(DataServer* tables, const MsgNews& m)
{
    if (m.msg_action == 'N' && m.id != 0) return Refuse("A new news item carries id 0");
    // The moment is the time of handling, so an update of a news item moves it to the present too.
    const RowValues values = {{"moment", TimeText(Now())},          {"source_id", Str(m.source_id)},
                              {"priority", Num(m.priority)},        {"category", Str(m.category)},
                              {"subject", Utf8Of(m.subject)},       {"opt_info", Str(m.opt_info)},
                              {"keywords", Str(m.keywords)},        {"body", Utf8Of(m.body)}};
    return Edit(tables, "News", m.msg_action, m.id, values, "News item");
}

CoreMsgReply ApplyRightSale(DataServer* tables, const MsgRightSale& m)
{
    const auto yesNo = [](char c) { return c == 'Y' || c == 'N'; };
    // A deletion is found by its id alone, so neither the flags nor the instrument are looked at
    // for it.
    if (m.msg_action != 'D' && (!yesNo(m.r_sale) || !yesNo(m.r_purchase))) return Refuse("Rights must be Y or N");
    if (m.msg_action != 'D' && !IssueMatches(tables, m.issueID, Str(m.issue_name))) return Refuse("Unknown instrument");
    const RowValues values = {{"issueID", Num(m.issueID)},       {"issue_name", Str(m.issue_name)},
                              {"firmID", Num(m.firmID)},         {"firm_name", Str(m.firm_name)},
                              {"r_sale", Ch(m.r_sale)},          {"r_purchase", Ch(m.r_purchase)}};
    // An accepted request also tells the row in the info text, for example "id=12" for number 12,
    // beside the number field.
    CoreMsgReply r = Edit(tables, "RightSale", m.msg_action, m.id, values, "Right");
    // The reply's own text is copied first: the setter clears the field it would read from.
    if (r.result == 0) SetCoreMsgReplyTexts(r, "id=" + Num(r.number), std::string(FieldText(r.reply_text)));
    return r;
}

namespace {

// What an order and a quote have in common on their way into "Quote".
struct QuoteRequest
{
    char action;
    // The "Quote" row to change, delete or deactivate; for a restoration, the id the order had
    // before it was saved.
    std::uint32_t id;
    char type;
    std::uint32_t issueID;
    std::string issueName;
    // True for a quantity of zero and for one not filled in. It is kept apart because the text in
    // values no longer tells this directly.
    bool zeroQty;
    RowValues values;
    // Goes into the info text of the reply when the order is accepted, changed or deleted;
    // refusals do not carry it.
    std::string info;
    bool market = false; // a market order: it trades at the book's prices and its rest is not kept
};

std::string ValueOf(const RowValues& values, const char* column)
{
    const auto it = values.find(column);
    return it == values.end() ? std::string() : it->second;
}

double Decimal(const std::string& text)
{
    return text.empty() ? 0.0 : std::strtod(text.c_str(), nullptr);
}

// The terms that decide what an order commits of the customer's holdings: a market order at the
// worst price of the book it reaches.
holdings::Terms TermsOf(const DataServer& tables, const QuoteRequest& q)
{
    holdings::Terms t;
    t.firm = ValueOf(q.values, "firm_name");
    t.pair = ValueOf(q.values, "settl_pair");
    t.side = q.type;
    t.issueId = q.issueID;
    t.qty = std::strtoull(ValueOf(q.values, "qty").c_str(), nullptr, 10);
    t.price = q.market ? holdings::MarketReach(tables, q.issueID, q.type, t.qty, t.firm)
                       : Decimal(ValueOf(q.values, "price"));
    t.maxAsset = holdings::BidMoney(ValueOf(q.values, "max_asset"));
    return t;
}

// What the order the change replaces blocks on the row the changed order draws on: the change
// may use it.
std::int64_t BlockedByOld(const DataServer& tables, std::uint32_t quoteId, const holdings::Terms& changed)
{
    // Assesses the old and the new terms and compares the rows they draw on. An old order whose
    // terms cannot be had gives 0, so the change must then be covered by free holdings alone.
    const std::optional<holdings::Terms> old = holdings::TermsOf(tables, quoteId);
    if (!old) return 0;
    const auto before = holdings::Assess(tables, *old);
    const auto after = holdings::Assess(tables, changed);
    const auto* b = std::get_if<holdings::Commitment>(&before);
    const auto* a = std::get_if<holdings::Commitment>(&after);
    // The credit counts only when both draw on the same row of the same table. A change to another
    // settlement pair, for instance, may draw on another row, and what the old order blocks
    // elsewhere cannot pay for it.
    return b && a && b->table == a->table && b->row == a->row && b->row ? b->amount : 0;
}

// A new or changed order meets the book: what reaches the other side trades at once, at the
// resting orders' prices; the rest of a market order is not kept.
void MeetBook(DataServer& tables, const QuoteRequest& q, std::uint32_t id)
{
    // The order of steps matters: the book is matched first, then the rest of a market order is
    // removed, and only then is the inside refreshed, so that it never shows a rest that is not
    // kept.
    book::MatchOrder(tables, id, q.market);
    if (q.market) tables.DeleteRow("Quote", id);
    book::RefreshInside(tables, q.issueName);
}

// A bond's order carries the yield of its price, as the book shows it in yield mode.
void AddYield(const DataServer& tables, QuoteRequest& q)
{
    if (!trades::IsBond(std::atoi(tables.GetValue("Issue", q.issueID, "issue_type").c_str()))) return;
    const double price = Decimal(ValueOf(q.values, "price"));
    // Written as a negation so that a NaN leaves as well. An order without a price simply gets no
    // yield column.
    if (!(price > 0)) return;
    char text[48];
    std::snprintf(text, sizeof text, "%.5f", trades::Yield(tables, q.issueID, price));
    q.values["yield"] = text;
}

// Carries out the five actions for orders and quotes alike and keeps the blocked holdings in step
// with the rows. The checks come before the first change in each case. Without tables the requests
// are accepted with no effect, after those checks that need none.
CoreMsgReply ApplyQuoteRow(DataServer* tables, QuoteRequest& q)
{
    // Done ahead of the switch because new, changed and restored rows are all written from
    // q.values.
    if (tables) AddYield(*tables, q);
    switch (q.action) {
    case 'N': {
        if (q.type != 'B' && q.type != 'A') return Refuse("Unknown order side");
        if (q.zeroQty) return Refuse("Quantity is zero");
        if (!IssueMatches(tables, q.issueID, q.issueName)) return Refuse("Unknown instrument");
        if (tables)
            if (auto refusal = holdings::Check(*tables, TermsOf(*tables, q))) return Refuse(*refusal);
        // The row is needed first, as BlockOrder and the matching both work from its id.
        const std::uint32_t id = tables ? tables->AddRow("Quote", q.values) : g_nextNumber++;
        if (!id) return Refuse("Order not recorded");
        if (tables) {
            // Blocked before MeetBook, so the commitment stands when the book begins to trade the
            // row.
            if (!q.market) holdings::BlockOrder(*tables, id); // a market order never rests
            MeetBook(*tables, q, id);
        }
        // The number is the id the row was given, even if a market order's row is already gone by
        // now.
        return Accept(id, "Order accepted", q.info);
    }
    case 'U':
        if (tables) {
            if (tables->GetValue("Quote", q.id, "issue_name").empty()) return Refuse("Order not found");
            if (q.zeroQty) return Refuse("Quantity is zero");
            // Taken before anything is released, so a refused change leaves the old order and its
            // blocked amount untouched. With 300 free and 500 blocked by the old order on the same
            // row, a change that needs 700 fits.
            const holdings::Terms changed = TermsOf(*tables, q);
            if (auto refusal = holdings::Check(*tables, changed, BlockedByOld(*tables, q.id, changed)))
                return Refuse(*refusal);
            // Must run before the update: it is given only the id, and once the row holds the new
            // values the old terms are lost.
            holdings::ReleaseOrder(*tables, q.id);
            if (!tables->UpdateRow("Quote", q.id, q.values)) return Refuse("Order not found");
            if (!q.market) holdings::BlockOrder(*tables, q.id);
            // A changed order may now reach the other side, so it meets the book just as a new one
            // does.
            MeetBook(*tables, q, q.id);
        }
        return Accept(q.id, "Order changed", q.info);
    case 'D':
        if (tables && !holdings::WithdrawOrder(*tables, q.id)) return Refuse("Order not found");
        return Accept(q.id, "Order deleted", q.info);
    case 'S': {
        if (!tables) return Accept(q.id, "Order deactivated");
        // A saved order rests nowhere: what it blocked comes back.
        const std::optional<holdings::Terms> saved = holdings::TermsOf(*tables, q.id);
        // The terms had to be read above, because this call deletes the row they come from.
        CoreMsgReply r = auction::Deactivate(*tables, q.id);
        // When the order was not saved it is still live, so its holdings must stay blocked.
        if (r.result == 0 && saved) {
            const auto assessed = holdings::Assess(*tables, *saved);
            if (const auto* c = std::get_if<holdings::Commitment>(&assessed)) holdings::Unblock(*tables, *c);
        }
        return r;
    }
    case 'R': {
        // A saved order may be edited before it comes back: it comes back only with a quantity,
        // and only when what it commits is free again.
        if (q.zeroQty) return Refuse("Quantity is zero");
        if (!tables) return Accept(q.id, "Order restored");
        // No credit for an old amount is passed here: deactivation has already freed it, so the
        // order needs its full cover again.
        if (auto refusal = holdings::Check(*tables, TermsOf(*tables, q))) return Refuse(*refusal);
        CoreMsgReply r = auction::Restore(*tables, q.id, q.values);
        // The reply's number is the new row. q.id is the id from before the order was saved and no
        // longer names a live order.
        if (r.result == 0) holdings::BlockOrder(*tables, r.number);
        return r;
    }
    default: return Refuse("Unknown action");
    }
}

} // namespace

CoreMsgReply ApplyOrder(DataServer* tables, const std::string& sender, const MsgOrder& m)
{
    QuoteRequest q{m.msg_action, m.id, m.type, m.issueID, Str(m.issue_name), m.qty.IsZero() || m.qty.IsClear(), {}, {}};
    // Both fields decide. An order_type of 0 with another catalyst is treated as an order that may
    // rest in the book.
    q.market = m.order_type == 0 && m.catalyst == 1;
    // wks is the stamped sender, so the row names the client that really sent the order. The
    // reserved quantity is fixed at "0" here; only ApplyQuote takes one from the request.
    q.values = {{"moment", TimeText(Now())},       {"type", Ch(m.type)},
                {"issueID", Num(m.issueID)},       {"issue_name", Str(m.issue_name)},
                {"i_code", Str(m.i_code)},         {"firmID", Num(m.firmID)},
                {"firm_name", Str(m.firm_name)},   {"wks", sender},
                {"price", m.price.ToText()},       {"qty", m.qty.ToText()},
                {"res_qty", "0"},                  {"paycond", Ch(m.paycond)},
                {"memo", Utf8Of(m.memo)},          {"ext_id", Num(m.ext_id)},
                {"settl_pair", Str(m.settl_pair)}, {"visible", "1"},
                {"quote_order", Num(m.quote_order)}, {"order_type", Num(m.order_type)},
                {"catalyst", Num(m.catalyst)},     {"all_non", Num(m.all_non)},
                {"act_price", m.act_price.ToText()}, {"max_asset", m.max_asset.ToText()},
                {"leave", Num(m.leave)},           {"type_wks", Num(m.type_wks)},
                {"mm", Num(m.mm)}};
    // The purchase right is looked at before any table changes, and CheckBid's answer is already a
    // whole reply that goes out as it is.
    if (tables)
        if (auto refusal = auction::CheckBid(*tables, m)) return *refusal;
    // A side of a firm's two-sided quote: it may not cross the firm's own other side, and its
    // acceptance carries the side's flag.
    if (m.quote_order == kTwoSidedQuoteOrder && Str(m.i_code).empty()) {
        // Only actions that set a price need the comparison. A changed side passes its own id,
        // while a new one has no row yet and passes 0.
        if (tables && (m.msg_action == 'N' || m.msg_action == 'U'))
            if (auto refusal = CheckQuoteSide(*tables, m.msg_action == 'U' ? m.id : 0, m.type, q.issueName,
                                              Str(m.firm_name), m.price))
                return Refuse(*refusal);
        CoreMsgReply r = ApplyQuoteRow(tables, q);
        // Only an accepted side has its info text replaced; a refusal keeps the reason as it was
        // built.
        if (r.result == 0) {
            const std::string text(FieldText(r.reply_text)); // a copy: the reply's buffer is rewritten
            SetCoreMsgReplyTexts(r, QuoteSideAccepted(m.msg_action, r.number), text);
        }
        return r;
    }
    return ApplyQuoteRow(tables, q);
}

CoreMsgReply ApplyQuote(DataServer* tables, const std::string& sender, const MsgQuote& m)
{
    // The info text gives the client's flag plus one: 0 is answered with "flag=1" and 3 with
    // "flag=4". The highest 32-bit value would wrap round to 0, so it is answered with 1.
    QuoteRequest q{m.msg_action, m.id, m.type, m.issueID, Str(m.issue_name), m.qty.IsZero() || m.qty.IsClear(), {},
                   "flag=" + std::to_string(m.flag == 0xFFFFFFFFu ? 1 : m.flag + 1)};
    // The reserved quantity is the part of the quantity the side asks to keep; never more than it.
    const std::string resQty = m.res_qty.IsClear() ? "0" : m.res_qty > m.qty ? m.qty.ToText() : m.res_qty.ToText();
    // The firm's name is looked up by firmID and stays empty without tables. The fixed order_type
    // and catalyst describe a limit order, and q.market keeps its default of false, so the
    // unfilled rest of a quote stays in the book.
    q.values = {{"moment", TimeText(Now())},         {"type", Ch(m.type)},
                {"issueID", Num(m.issueID)},         {"issue_name", Str(m.issue_name)},
                {"firmID", Num(m.firmID)},           {"wks", sender},
                {"firm_name", tables ? tables->GetValue("Firm", m.firmID, "name") : std::string()},
                {"price", m.price.ToText()},         {"qty", m.qty.ToText()},
                {"res_qty", resQty},                 {"paycond", Ch(m.paycond)},
                {"dcc", Str(m.dcc)},                 {"delivery_days", Num(m.delivery_days)},
                {"memo", Utf8Of(m.memo)},            {"settl_pair", Str(m.settl_pair)},
                {"visible", "1"},                    {"quote_order", "2"},
                {"leave", Num(m.leave)},             {"mm", Num(m.mm)},
                {"order_type", "1"},                 {"catalyst", "1"}}; // a quote is a limit order of the book
    return ApplyQuoteRow(tables, q);
}

// Sends exactly one reply to the request. A scripted reply can take the place of the real handling
// or alter its result; apply is called at most once, and only if the script does not refuse.
void Answer(ServiceHost& host, RequestDesk& desk, const SimMessage& request, const std::function<CoreMsgReply()>& apply)
{
    // Taken before the outcome is known, so a request with a faulty body uses up a script too.
    const std::optional<ScriptedReply> script = desk.TakeScript();
    SimOut out;
    out.header = COREMSG_HEADER;
    out.msgClass = request.msgClass;
    out.type = request.type;
    // A failed exchange has no body at all, and the request is not applied, so the tables stay as
    // they were.
    if (script && !script->transportError.empty()) {
        out.error = script->transportError;
        host.Reply(request, std::move(out));
        return;
    }
    // A client that is shown a failure must not find the change in the tables, so a non-zero
    // result or a cut body skips apply. A script that alters only texts, status or code page lets
    // the request run.
    const bool refused = script && ((script->result && *script->result != 0) || script->shortBody);
    CoreMsgReply reply = refused ? Refuse("Refused", script->result.value_or(1)) : apply();
    if (script) {
        // Also covers a scripted 0: the request is applied, and its reply then reports 0 even
        // where apply refused.
        if (script->result) reply.result = *script->result;
        if (script->status) reply.status = *script->status;
        if (script->codePage) reply.code_page = *script->codePage;
        if (script->replyText || script->infoText) {
            // The text that is not scripted keeps the reply's own. Both are copied into strings
            // first because the setter rewrites the buffers they come from.
            const std::string info = script->infoText.value_or(std::string(FieldText(reply.info_text)));
            const std::string text = script->replyText.value_or(std::string(FieldText(reply.reply_text)));
            SetCoreMsgReplyTexts(reply, info.substr(0, 255), text.substr(0, 255));
        }
    }
    MsgRecord rec;
    PackCoreMsgReply(rec, reply);
    out.body.assign(rec.body, rec.body + rec.length);
    // Half of the packed bytes, for example 150 of 300, lets a test see how a client takes a reply
    // that ends too early.
    if (script && script->shortBody) out.body.resize(out.body.size() / 2);
    host.Reply(request, std::move(out));
}

} // namespace backserv

namespace {

// Decodes a packed body of one type and applies it.
template <class Body>
CoreMsgReply Decode(const SimMessage& m, const std::function<CoreMsgReply(const Body&)>& apply)
{
    MsgRecord rec;
    Body body{};
    // An empty body is caught before SetBody is called; a size that SetBody does not take gets the
    // same refusal.
    if (m.body.empty() || rec.SetBody(m.body.data(), static_cast<std::uint32_t>(m.body.size())) != 0)
        return backserv::Refuse("Empty request body");
    const Result r = UnpackBody(rec, body);
    if (r == R_BODY_TOO_SHORT) return backserv::Refuse("Request body too short");
    // Only the low byte of the result is shown as the field: 0x0203 would be reported as field 3.
    if (r != 0) return backserv::Refuse("Bad request field " + std::to_string(r & 0xFF));
    // The body has to be used up exactly. Left-over bytes mean that the sender packed another
    // layout, even if each field could be read.
    if (rec.readPos != rec.length) return backserv::Refuse("Request body too long");
    return apply(body);
}

} // namespace

void BackServService::OnMessage(ServiceHost& host, const SimMessage& m)
{
    // Recorded before anything is decided, so messages without a reply token and requests with bad
    // bodies appear in Received as well.
    desk_.Record(m);
    // Without a token nobody waits for an answer: the message is kept on record and changes
    // nothing.
    if (!m.replyToken) return;
    // The tables are looked up when the first request needs them, and a pointer set beforehand is
    // left alone. If none is found, the next request tries again and this one is handled without
    // tables.
    if (!desk_.Tables()) desk_.SetTables(backserv::LocateTables(host)); // every request here waits for its answer
    DataServer* tables = desk_.Tables();
    const std::string sender = m.sender;
    // The switch only chooses the work; Answer decides whether it runs. The lambdas capture by
    // reference, which holds because Answer calls them before this method returns.
    std::function<CoreMsgReply()> apply;
    switch (m.type) {
    case COREMSG_FIRM:
        apply = [&] { return Decode<MsgFirm>(m, [&](const MsgFirm& b) { return backserv::ApplyFirm(tables, b); }); };
        break;
    case COREMSG_ISSUE:
        apply = [&] { return Decode<MsgIssue>(m, [&](const MsgIssue& b) { return backserv::ApplyIssue(tables, b); }); };
        break;
    case COREMSG_WORKSTATION:
        apply = [&] {
            return Decode<MsgWorkstation>(m, [&](const MsgWorkstation& b) { return backserv::ApplyWorkstation(tables, b); });
        };
        break;
    case COREMSG_TRADE:
        apply = [&] {
            return Decode<MsgTrade>(m, [&](const MsgTrade& b) { return backserv::ApplyTrade(tables, sender, b); });
        };
        break;
    case COREMSG_REGISTRY:
        apply = [&] {
            return Decode<MsgRegistry>(m, [&](const MsgRegistry& b) { return backserv::ApplyRegistry(tables, b); });
        };
        break;
    case COREMSG_NEWS:
        apply = [&] {
            // The largest body: kept off the router thread's stack.
            auto body = std::make_unique<MsgNews>();
            MsgRecord rec;
            if (m.body.empty() || rec.SetBody(m.body.data(), static_cast<std::uint32_t>(m.body.size())) != 0)
                return backserv::Refuse("Empty request body");
            const Result r = UnpackMsgNews(rec, *body);
            if (r != 0) return backserv::Refuse(r == R_BODY_TOO_SHORT ? "Request body too short"
                                                                       : "Bad request field " + std::to_string(r & 0xFF));
            return backserv::ApplyNews(tables, *body);
        };
        break;
    case COREMSG_RIGHT_SALE:
        apply = [&] {
            return Decode<MsgRightSale>(m, [&](const MsgRightSale& b) { return backserv::ApplyRightSale(tables, b); });
        };
        break;
    case COREMSG_ORDER:
        apply = [&] {
            return Decode<MsgOrder>(m, [&](const MsgOrder& b) { return backserv::ApplyOrder(tables, sender, b); });
        };
        break;
    case COREMSG_QUOTE:
        apply = [&] {
            return Decode<MsgQuote>(m, [&](const MsgQuote& b) { return backserv::ApplyQuote(tables, sender, b); });
        };
        break;
    default:
        // An unknown type is answered with a refusal, so that its sender does not wait for a reply
        // in vain.
        apply = [&] { return backserv::Refuse("Unknown request type " + std::to_string(m.type)); };
        break;
    }
    backserv::Answer(host, desk_, m, apply);
}

} // namespace vorna::sim

using vorna::sim::BackServService;
// The using declaration above lets the macro take the short name, and that text,
// "BackServService", becomes the name in the registry.
VORNA_SIM_SERVICE(BackServService)
