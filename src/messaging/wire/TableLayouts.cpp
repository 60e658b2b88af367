/*
 * Describes the database tables as lists of column names and type codes, and finds a table or a
 * column by name without regard to letter case. Build makes the whole list on the first call of
 * TableLayouts, and later calls return that same list. Base puts the two common columns in front
 * of a table's own, and History derives a history table from a finished base table.
 * FindTableLayout searches the shared list, and the layout it returns can be passed to
 * FindColumnLayout for a column's position. The type codes are only stored here, so a mistyped one
 * is not noticed by this code.
 */
#include "TableLayouts.h"

#include <initializer_list>

namespace {

using Cols = std::initializer_list<ColumnLayout>;

// Every table made here starts with id at position 0 and rev at position 1, so the first column
// listed in Build has position 2. The third member stays empty, where History puts the name of the
// base table.
TableLayout Base(std::string_view name, Cols cols)
{
    TableLayout t{name, {{"id", "u4"}, {"rev", "u4"}}, {}};
    // The braced list lives only until the call's full expression ends, so its entries are copied
    // into the layout here.
    t.columns.insert(t.columns.end(), cols.begin(), cols.end());
    return t;
}

// Copies the base columns first and adds the history columns behind them, so a column has the same
// position in both tables. Registry has six columns, so history_id is at position 6 in
// Registry_hist. The base name is kept as the link back to the source table.
TableLayout History(const TableLayout& base, std::string_view name)
{
    TableLayout t{name, base.columns, base.name};
    t.columns.insert(t.columns.end(), {{"history_id", "u4"},
                                       {"history_event", "u4"},
                                       {"history_moment", "t0"},
                                       {"history_action", "a0"}});
    return t;
}

// Column order counts, because FindColumnLayout returns positions: a column put in the middle
// moves those after it, in the history table too. Names within one table must differ by more than
// letter case, or the later one could not be found.
std::vector<TableLayout> Build()
{
    const TableLayout event = Base("Event", {
        {"moment", "t0"}, {"real_moment", "t0"}, {"firm", "c7"}, {"wks", "c31"}, {"category", "c31"},
        {"severity", "u1"}, {"in_msg", "w255"}, {"out_msg", "w255"}});
    const TableLayout registry = Base("Registry", {
        {"section", "c31"}, {"item_name", "c31"}, {"item_value", "w255"}, {"area", "a0"}});
    const TableLayout firm = Base("Firm", {
        {"name", "c7"}, {"properties", "c255"}, {"connect_addresses", "c255"}, {"trade_on_off", "u1"},
        {"full_name", "o255"}, {"phone", "w255"}, {"city", "w255"}, {"create_moment", "t0"},
        {"modify_moment", "t0"}, {"delete_moment", "t0"}, {"deleted", "a0"}, {"modified", "a0"}});
    const TableLayout workstation = Base("Workstation", {
        {"firmID", "u4"}, {"firm_name", "c7"}, {"name", "c31"}, {"properties", "c255"},
        {"password", "c255"}, {"extra_pwd", "c255"}, {"versions", "c63"}, {"language_id", "u1"}});
    // The type column is the word whose bits RouteRequest tests; issue_type is a separate column,
    // and since whole names are compared, a search for one does not find the other. The five bid
    // columns from bid_inside_price to bid_change_alert have ask counterparts in the same order
    // with the same codes.
    const TableLayout issue = Base("Issue", {
        {"name", "c7"}, {"properties", "c255"}, {"registration_number", "c31"}, {"ISIN", "c12"},
        {"full_name", "o255"}, {"currency", "c3"}, {"nominal", "d16.5"}, {"price_currency", "c3"},
        {"settl_currency", "c3"}, {"delivery_days", "u1"}, {"total_amt", "d16.0"}, {"type", "u4"},
        {"mode_trade", "u4"}, {"issue_type", "u1"}, {"pips", "u1"}, {"end_ipo", "t0"},
        {"z_ipo", "d16.5"}, {"risk", "d16.5"}, {"trade_on_off", "u1"}, {"prec", "u1"}, {"frac", "i1"},
        {"listlogdate", "t0"}, {"cutoffdate", "t0"}, {"create_moment", "t0"}, {"delete_moment", "t0"},
        {"modify_moment", "t0"}, {"deleted", "a0"}, {"depo_accounts", "c3"}, {"lstg", "c7"},
        {"bid_best_price", "d16.5"}, {"ask_best_price", "d16.5"}, {"bid_inside_price", "d16.5"},
        {"bid_inside_size", "d16.0"}, {"bid_changed", "t0"}, {"bid_change", "a0"},
        {"bid_change_alert", "a0"}, {"ask_inside_price", "d16.5"}, {"ask_inside_size", "d16.0"},
        {"ask_changed", "t0"}, {"ask_change", "a0"}, {"ask_change_alert", "a0"},
        {"trade_moment", "t0"}, {"trade_price", "d16.5"}, {"trade_size", "d16.0"},
        {"trade_changed", "t0"}, {"trade_change", "a0"}, {"trade_change_delta", "s16.5"},
        {"min_trade_price", "d16.5"}, {"max_trade_price", "d16.5"}, {"day_size", "d16.0"},
        {"day_vol", "s26.2"}, {"open_price", "d16.5"}, {"average_price", "d16.5"},
        {"previous_close", "d16.5"}, {"spread_base", "d16.5"}, {"weight_average", "d16.5"},
        {"market_price", "d16.5"}});
    const TableLayout quote = Base("Quote", {
        {"moment", "t0"}, {"type", "a0"}, {"issueID", "u4"}, {"issue_name", "c7"}, {"i_code", "c12"},
        {"firmID", "u4"}, {"firm_name", "c7"}, {"wks", "c31"}, {"price", "d16.5"}, {"qty", "d16.0"},
        {"res_qty", "d16.0"}, {"paycond", "a0"}, {"dcc", "c3"}, {"delivery_days", "u1"},
        {"change", "a0"}, {"memo", "w31"}, {"ext_id", "u4"}, {"settl_pair", "c7"},
        {"depo_accounts", "c3"}, {"bank_accounts", "c3"}, {"visible", "u1"}, {"lstg", "c7"},
        {"ipo", "u1"}, {"quote_order", "u1"}, {"order_type", "u1"}, {"catalyst", "u1"},
        {"all_non", "u1"}, {"act_price", "d16.5"}, {"max_asset", "s26.2"}, {"leave", "u2"},
        {"nkd_1", "d16.5"}, {"yield", "s16.5"}, {"type_wks", "u1"}, {"mm", "u1"}, {"borsa", "u1"}});
    // Repeats many Quote columns with the same codes but not at the same positions: moment is 2 in
    // Quote and 3 here, after quoteID, and memo is 17 there and 16 here. A position found in one
    // table must not be used in the other.
    const TableLayout saveOrder = Base("SaveOrder", {
        {"quoteID", "u4"}, {"moment", "t0"}, {"type", "a0"}, {"issueID", "u4"}, {"issue_name", "c7"},
        {"i_code", "c12"}, {"firmID", "u4"}, {"firm_name", "c7"}, {"price", "d16.5"},
        {"qty", "d16.0"}, {"res_qty", "d16.0"}, {"paycond", "a0"}, {"dcc", "c3"},
        {"delivery_days", "u1"}, {"memo", "w31"}, {"ext_id", "u4"}, {"settl_pair", "c7"},
        {"lstg", "c7"}, {"quote_order", "u1"}, {"order_type", "u1"}, {"catalyst", "u1"},
        {"all_non", "u1"}, {"act_price", "d16.5"}, {"max_asset", "s26.2"}});
    // The nine init_ columns and the nine conf_ columns are parallel, with the same order and
    // codes, so a conf_ column is nine places after its init_ partner: init_quoteID is at 26 and
    // conf_quoteID at 35. A change to one group that skips the other breaks this.
    const TableLayout trade = Base("Trade", {
        {"type", "a0"}, {"type_ext", "a0"}, {"status", "u1"}, {"borsa", "u1"}, {"issueID", "u4"},
        {"issue_name", "c7"}, {"i_code", "c12"}, {"price", "d16.5"}, {"qty", "d16.0"},
        {"volume", "s26.2"}, {"nkd_1", "d16.5"}, {"repo_action", "a0"}, {"trade_ref", "u4"},
        {"repurchase", "s26.2"}, {"new_delivery_date", "t0"}, {"trade_moment", "t0"},
        {"affirm_moment", "t0"}, {"price_currency", "c3"}, {"price_rate", "d16.6"},
        {"payment_currency", "c3"}, {"payment_rate", "d16.6"}, {"clear", "u4"}, {"dcc", "c3"},
        {"delivery_date", "t0"}, {"init_quoteID", "u4"}, {"init_ID", "u4"}, {"init_name", "c7"},
        {"init_wks", "c31"}, {"init_action", "a0"}, {"init_memo", "w31"}, {"init_ext_id", "u4"},
        {"init_pair", "c7"}, {"init_type_wks", "u1"}, {"conf_quoteID", "u4"}, {"conf_ID", "u4"},
        {"conf_name", "c7"}, {"conf_wks", "c31"}, {"conf_action", "a0"}, {"conf_memo", "w31"},
        {"conf_ext_id", "u4"}, {"conf_pair", "c7"}, {"conf_type_wks", "u1"},
        {"depo_accounts", "c3"}, {"bank_accounts", "c3"}, {"visible", "u1"}, {"vis_price", "u1"},
        {"lstg", "c7"}});
    const TableLayout news = Base("News", {
        {"moment", "t0"}, {"source_id", "c15"}, {"priority", "u1"}, {"category", "w30"},
        {"subject", "o80"}, {"opt_info", "w80"}, {"keywords", "w255"}, {"body", "o4095"}});
    const TableLayout asset = Base("Asset", {
        {"code", "c7"}, {"acct_num", "c23"}, {"name", "c7"}, {"i_code", "c12"}, {"firm_name", "c7"},
        {"active_type", "a0"}, {"initial", "s26.2"}, {"free", "s26.2"}, {"blocked", "s26.2"},
        {"accounts", "c3"}});
    const TableLayout settlPair = Base("SettlPair", {
        {"firm_name", "c7"}, {"settl_pair", "c7"}, {"depo_code", "c7"}, {"depo_num", "c23"},
        {"bank_code", "c7"}, {"bank_num", "c23"}, {"curr_code", "c3"}, {"depo_accounts", "c3"},
        {"bank_accounts", "c3"}, {"depo_out", "a0"}, {"bank_out", "a0"}, {"buy_sell_enable", "a0"},
        {"issue_type_enabled", "a0"}});
    // Shares columns such as code, acct_num and free with Asset, with equal codes but in another
    // order: free is at position 9 in Asset and 10 here.
    const TableLayout assetIO = Base("AssetIO", {
        {"moment", "t0"}, {"firm_name", "c7"}, {"settl_pair", "c7"}, {"name", "c7"},
        {"i_code", "c12"}, {"active_type", "a0"}, {"code", "c7"}, {"acct_num", "c23"},
        {"free", "s26.2"}, {"opcode", "a0"}, {"ext_id", "u4"}, {"status", "u1"}});
    const TableLayout isCode = Base("IsCode", {
        {"issue_name", "c7"}, {"i_code", "c12"}, {"i_code_s", "w12"}});
    const TableLayout rightSale = Base("RightSale", {
        {"issueID", "u4"}, {"issue_name", "c7"}, {"firmID", "u4"}, {"firm_name", "c7"},
        {"r_sale", "a0"}, {"r_purchase", "a0"}});
    // Holds issueID without an issue_name, unlike RightSale and Aggregate, so a row names its
    // issue by number alone.
    const TableLayout bond = Base("Bond", {
        {"issueID", "u4"}, {"delivery_date", "t0"}, {"nkd_1", "d16.5"}});
    const TableLayout aggregate = Base("Aggregate", {
        {"moment", "t0"}, {"type", "a0"}, {"issueID", "u4"}, {"issue_name", "c7"}, {"lstg", "c7"},
        {"price", "d16.5"}, {"qty", "d16.0"}});
    const TableLayout limit = Base("Limit", {
        {"my_firm", "c7"}, {"contra_firm", "c7"}, {"bid", "u1"}, {"ask", "u1"}, {"dvp", "u1"}});
    const TableLayout legalLimit = Base("LegalLimit", {
        {"firm_name", "c7"}, {"free", "s26.2"}, {"freeCC", "s26.2"}, {"totalCC", "s26.2"}});

    // A history table directly follows its base and is made from the finished layout, so a column
    // added to a base reaches its history without a second edit. A new table has to be added to
    // this list as well, or FindTableLayout will not see it.
    return {event,
            registry, History(registry, "Registry_hist"),
            firm, History(firm, "Firm_hist"),
            workstation, History(workstation, "Workstation_hist"),
            issue, History(issue, "Issue_hist"),
            quote, History(quote, "Quote_hist"),
            saveOrder,
            trade, History(trade, "Trade_hist"),
            news, asset, settlPair, assetIO, isCode, rightSale, bond, aggregate, limit, legalLimit};
}

} // namespace

const std::vector<TableLayout>& TableLayouts()
{
    // A local static is built once, even when several threads make the first call together. The
    // vector is const and never grows, so the pointers FindTableLayout returns into it stay good
    // between calls.
    static const std::vector<TableLayout> layouts = Build();
    return layouts;
}

const TableLayout* FindTableLayout(std::string_view name)
{
    // A plain scan in list order, which returns the first match: "REGISTRY_HIST" passes Event and
    // Registry and stops at the third entry.
    for (const TableLayout& t : TableLayouts())
        if (SameIgnoringCase(t.name, name)) return &t;
    return nullptr;
}

// Returns the position counted from id, so "SECTION" in Registry gives 2. The result is -1 for an
// unknown column and has to be tested before it is used as an index.
int FindColumnLayout(const TableLayout& table, std::string_view column)
{
    for (std::size_t i = 0; i < table.columns.size(); ++i)
        if (SameIgnoringCase(table.columns[i].name, column)) return static_cast<int>(i);
    return -1;
}

// Folds only the letters A to Z, whatever the locale; other bytes must be equal as they stand.
bool SameIgnoringCase(std::string_view a, std::string_view b)
{
    // Unequal lengths end the comparison here, so "Firm" does not match "Firm_hist", and the loop
    // can index b with a's length.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}
