// Requests sent as a user's dialog sends them, answered by the simulated back server and check
// service over loopback.
#include "RequestSim.h"

#include "CheckedRequest.h"
#include "CoreCommandExchange.h"
#include "Notifier.h"
#include "SendRequest.h"

#include <QStringList>

using reqtest::RequestSim;
using vorna::sim::ScriptedReply;

namespace {

// Reports a bad text with EXPECT, because the ASSERT macros cannot be used in a function that
// returns a value. On a failed SetText the test is marked failed and v still goes back to the
// caller.
template <class T> T Bcd(const char* text)
{
    T v;
    EXPECT_EQ(v.SetText(text), Result{0});
    return v;
}

// An order on the instrument of that id, as the order dialog fills it.
void MakeOrder(std::uint32_t issueID, const std::string& issueName, const std::string& memo, MsgOrder& order, MsgQuote& quote)
{
    // Initialising comes before the assignments; a field not named below keeps what the
    // initialiser leaves in it.
    InitMsgOrder(order);
    order.msg_action = 'N';
    order.type = 'B';
    order.issueID = issueID;
    // ASSERT needs a void function, which is why both records are handed back by reference. A
    // failure leaves this helper at that point, marks the test failed and lets the calling test
    // run on.
    ASSERT_EQ(FillText(order.issue_name, issueName), Result{0});
    ASSERT_EQ(FillText(order.i_code, "            "), Result{0});
    order.firmID = 1;
    ASSERT_EQ(FillText(order.firm_name, "BRKA"), Result{0});
    order.price = Bcd<BcdPrice>("101.25");
    order.qty = Bcd<BcdQuantity>("40");
    ASSERT_EQ(FillText(order.memo, memo), Result{0});
    ASSERT_EQ(FillText(order.settl_pair, "BRKR"), Result{0});
    order.quote_order = 1;
    order.leave = ORDER_LEAVE_DAY;

    InitMsgQuote(quote);
    quote.msg_action = 'N';
    // A new quote goes out with every flag bit set. A later change replaces this with the flag
    // taken from the server's reply.
    quote.flag = 0xFFFFFFFF;
    quote.type = 'B';
    quote.issueID = issueID;
    ASSERT_EQ(FillText(quote.issue_name, issueName), Result{0});
    quote.firmID = 1;
    // Price and quantity are copied from the order, so the two records agree whichever of them a
    // route sends.
    quote.price = order.price;
    quote.qty = order.qty;
    quote.paycond = 'S';
    ASSERT_EQ(FillText(quote.memo, memo), Result{0});
    ASSERT_EQ(FillText(quote.settl_pair, "BRKR"), Result{0});
    quote.leave = ORDER_LEAVE_DAY;
}

// Answers message boxes without a user and remembers them. Texts and icons grow by one entry per
// box, so back() of both describes the same, latest box. The second string and the optional answer
// passed in are ignored.
class RecordingNotifier : public Notifier
{
public:
    std::vector<std::u16string> texts;
    std::vector<BoxIcon> icons;
    std::vector<BoxAnswer> answers; // given in turn; then the first button
    BoxAnswer MessageBox(const std::u16string& text, const std::u16string&,
                         BoxButtons buttons, BoxIcon icon, std::optional<BoxAnswer>) override
    {
        texts.push_back(text);
        icons.push_back(icon);
        // Scripted answers are used up from the front: with {Yes, No} the first box gets Yes and
        // the second No, and a third falls through to the default below.
        if (!answers.empty()) {
            const BoxAnswer a = answers.front();
            answers.erase(answers.begin());
            return a;
        }
        // An unscripted box is agreed to, so a test that needs Cancel or No has to put it in
        // answers.
        return buttons == BoxButtons::YesNo ? BoxAnswer::Yes : BoxAnswer::Ok;
    }
};

// The destructor also runs when an ASSERT leaves the test early, so the program is not left with a
// pointer to a destroyed recorder. It sets null rather than an earlier notifier, so scopes must
// not be nested.
struct NotifierScope
{
    RecordingNotifier n;
    NotifierScope() { SetNotifier(&n); }
    ~NotifierScope() { SetNotifier(nullptr); }
};

// Each comparison adds 0 or 1, so an empty list or a type that was not received gives 0.
std::size_t CountOf(const std::vector<vorna::sim::ReceivedRequest>& v, std::uint16_t type)
{
    std::size_t n = 0;
    for (const auto& r : v) n += r.type == type;
    return n;
}

} // namespace

// Follows an order through the whole path: the instrument's type word picks the route, the route
// picks the request type and the desk, and the number in the reply leads to the stored quote row.
TEST_F(RequestSim, OrderByEachRouteBecomesAQuoteRow)
{
    Connect();
    // An instrument with no route bit, beside the seed's checked (GAZP) and back-server (SBER) ones.
    const std::uint32_t plain = tables->AddRow("Issue", {{"name", "PLAIN"}, {"type", "0"}});
    ASSERT_NE(plain, 0u);
    struct Case
    {
        std::uint32_t id;
        std::uint16_t expectedType;
        vorna::sim::RequestDesk* desk;
    };
    // The type word 0 has no route bit and ends as request 24. Rows 1 and 2 end as 2070 and 22.
    // Only the first of the three is expected at the master desk; the other two share the back
    // desk.
    const Case cases[] = {{1, 2070, master}, {2, 22, back}, {plain, 24, back}};
    for (const auto& c : cases) {
        const std::string name = tables->GetValue("Issue", c.id, "name");
        // The table hands out text, so the type word is parsed first. Text without digits makes
        // stoul throw, which fails the test.
        const auto typeWord = static_cast<std::uint32_t>(std::stoul(tables->GetValue("Issue", c.id, "type")));
        const RequestRoute route = RouteRequest(RequestOrigin::OrderDialog, typeWord);
        ASSERT_EQ(route.type, c.expectedType) << name;

        MsgOrder order;
        MsgQuote quote;
        // The memo holds < and &, which have a meaning in XML, so a route that sends its fields as
        // markup must escape them and the receiving side must undo it.
        MakeOrder(c.id, name, "x<y & z", order, quote);
        // Emptied on each pass, as two cases use the same desk; the count of 1 below is then this
        // pass's own request.
        c.desk->ClearReceived();
        const RequestOutcome out = SendOrderByRoute(route, order, quote, session);
        ASSERT_EQ(out.kind, RequestOutcome::Kind::Replied) << out.text.toStdString();
        EXPECT_TRUE(out.OrderAccepted()) << out.text.toStdString();
        EXPECT_EQ(out.text, QStringLiteral("Order accepted"));
        EXPECT_EQ(CountOf(c.desk->Received(), c.expectedType), 1u);

        // The reply's number is the id of the new quote, and the row checks below depend on it.
        const std::uint32_t id = out.reply.number;
        ASSERT_NE(id, 0u);
        EXPECT_EQ(tables->GetValue("Quote", id, "issue_name"), name);
        EXPECT_EQ(tables->GetValue("Quote", id, "type"), "B");
        EXPECT_EQ(tables->GetValue("Quote", id, "memo"), "x<y & z"); // the text came through whole
        EXPECT_EQ(tables->GetValue("Quote", id, "qty"), "40");
    }
}

// Goes through three answers to the same kind of request: a scripted refusal, a scripted success
// with an unusual status, and the simulator's own refusal. Result and status are judged
// separately.
TEST_F(RequestSim, RefusalsShowTheSimulatorsTextAndStatus)
{
    Connect();
    MsgOrder order;
    MsgQuote quote;
    MakeOrder(2, "SBER", "m", order, quote);
    // Taken before anything is sent, so an equal count after the refusal shows that no quote was
    // stored.
    const std::size_t rows = tables->RowCount("Quote");

    // A scripted refusal, its text in Windows-1251, with status 201.
    ScriptedReply refusal;
    refusal.result = 5;
    refusal.status = 201;
    // One byte per letter: \xcd is Н and \xb3 is і. The client has to decode by the code page
    // given in the reply to arrive at the 18 characters expected below.
    refusal.replyText = "\xcd\xe5\xe4\xee\xf1\xf2\xe0\xf2\xed\xfc\xee \xea\xee\xf8\xf2\xb3\xe2";
    refusal.codePage = 1251;
    back->Script(refusal);
    RequestOutcome out = SendBackServRequest(COREMSG_ORDER, order, session);
    ASSERT_EQ(out.kind, RequestOutcome::Kind::Replied);
    EXPECT_FALSE(out.Succeeded());
    EXPECT_EQ(out.reply.result, 5);
    EXPECT_EQ(out.reply.status, 201);
    EXPECT_EQ(out.text, QStringLiteral("Недостатньо коштів"));
    EXPECT_EQ(tables->RowCount("Quote"), rows);

    // Carried out but with status 201: a success for an editor, not an accepted order.
    ScriptedReply notAccepted;
    notAccepted.status = 201;
    // A scripted reply serves one request. Once this one is used up, the desk answers by its own
    // checks again, which the last part of the test relies on.
    back->Script(notAccepted);
    out = SendBackServRequest(COREMSG_ORDER, order, session);
    EXPECT_TRUE(out.Succeeded());
    EXPECT_FALSE(out.OrderAccepted());

    // The simulator's own check: the name does not match the instrument.
    MakeOrder(2, "GAZP", "m", order, quote);
    out = SendBackServRequest(COREMSG_ORDER, order, session);
    ASSERT_EQ(out.kind, RequestOutcome::Kind::Replied);
    EXPECT_EQ(out.reply.result, 1);
    EXPECT_EQ(out.text, QStringLiteral("Unknown instrument"));
}

// Covers two ways of getting no usable answer. Each has its own outcome kind and text, and
// Succeeded must be false for both.
TEST_F(RequestSim, TransportErrorWinsAndAShortReplyIsNeverASuccess)
{
    Connect();
    MsgOrder order;
    MsgQuote quote;
    MakeOrder(1, "GAZP", "m", order, quote);

    ScriptedReply busy;
    busy.transportError = "Service busy";
    master->Script(busy);
    RequestOutcome out = SendCheckedRequest(order, session);
    EXPECT_EQ(out.kind, RequestOutcome::Kind::TransportError);
    EXPECT_EQ(out.text, QStringLiteral("Service busy"));
    EXPECT_FALSE(out.Succeeded());

    ScriptedReply cut;
    // A result of 0 reads as success, so a reply that cannot be parsed must be reported as its own
    // kind and not as a reply with default values.
    cut.shortBody = true;
    master->Script(cut);
    // Counted between the two sends, so the comparison at the end covers the cut reply alone.
    const std::size_t rows = tables->RowCount("Quote");
    out = SendCheckedRequest(order, session);
    EXPECT_EQ(out.kind, RequestOutcome::Kind::ParseError);
    EXPECT_EQ(out.text, QStringLiteral("COREMSG reply parse error"));
    EXPECT_FALSE(out.Succeeded());
    EXPECT_EQ(tables->RowCount("Quote"), rows);
}

// Creates a quote and then changes it, passing each reply to JudgeQuoteSideReply. The second
// argument is 0 while the side has no number yet, and afterwards the number that the first reply
// gave.
TEST_F(RequestSim, QuoteSideFollowsTheServersFlag)
{
    Connect();
    MsgOrder order;
    MsgQuote quote;
    MakeOrder(2, "SBER", "", order, quote);
    RequestOutcome out = SendBackServRequest(COREMSG_QUOTE, quote, session);
    ASSERT_TRUE(out.OrderAccepted()) << out.text.toStdString();
    QuoteSideUpdate side = JudgeQuoteSideReply(out.reply, 0);
    EXPECT_TRUE(side.handled);
    EXPECT_EQ(side.number, out.reply.number);
    EXPECT_EQ(side.flag, 1);

    // The change carries the flag the server gave; the server counts it on.
    quote.msg_action = 'U';
    quote.id = side.number;
    // Takes the place of the 0xFFFFFFFF set for a new quote: 1 goes out here and 2 is expected
    // back.
    quote.flag = static_cast<std::uint32_t>(side.flag);
    quote.price = Bcd<BcdPrice>("102");
    out = SendBackServRequest(COREMSG_QUOTE, quote, session);
    ASSERT_TRUE(out.OrderAccepted()) << out.text.toStdString();
    side = JudgeQuoteSideReply(out.reply, side.number);
    EXPECT_EQ(side.flag, 2);
    // Searching backwards from position 0 can match only at the start, so decimals stored after
    // 102 do not matter.
    EXPECT_EQ(tables->GetValue("Quote", side.number, "price").rfind("102", 0), 0u);
}

// Sends the same trade report for two instruments that differ in route, and expects the same
// columns to be filled whichever way it went.
TEST_F(RequestSim, TradeReportByRouteBecomesATradeRow)
{
    Connect();
    for (std::uint32_t issue : {1u, 2u}) { // GAZP checked (2053), SBER packed (5)
        MsgTrade t;
        InitMsgTrade(t);
        t.msg_action = 'N';
        t.type = 'B';
        t.issueID = issue;
        ASSERT_EQ(FillText(t.issue_name, tables->GetValue("Issue", issue, "name")), Result{0});
        t.price = Bcd<BcdPrice>("10");
        t.qty = Bcd<BcdQuantity>("3");
        // The volume agrees with the other two figures: 10 times 3 is 30.
        t.volume = Bcd<BcdAmount>("30");
        t.action = 'P';
        t.myID = 1;
        ASSERT_EQ(FillText(t.my_name, "BRKA"), Result{0});
        t.contraID = 2;
        ASSERT_EQ(FillText(t.memo, "a&b"), Result{0});
        const RequestRoute route =
            RouteRequest(RequestOrigin::TradeReport, std::stoul(tables->GetValue("Issue", issue, "type")));
        EXPECT_EQ(route.type, issue == 1 ? 2053 : 5);
        const RequestOutcome out = SendTradeByRoute(route, t, session);
        ASSERT_TRUE(out.Succeeded()) << out.text.toStdString();
        // The report's my_name and memo end up in the init_ columns, so the sender is stored as
        // the initiating side.
        EXPECT_EQ(tables->GetValue("Trade", out.reply.number, "init_name"), "BRKA");
        EXPECT_EQ(tables->GetValue("Trade", out.reply.number, "init_memo"), "a&b");
        EXPECT_FALSE(PackedTimeIsEmpty(out.reply.moment));
    }
}

// Uses one firm record for creation, change and refusal, so each step depends on what the earlier
// ones left in it. The right sale in between needs the id of the new firm.
TEST_F(RequestSim, EditorsChangeTheirRows)
{
    Connect();
    MsgFirm f;
    InitMsgFirm(f);
    f.msg_action = 'N';
    ASSERT_EQ(FillText(f.name, "NEWF"), Result{0});
    // Given as UTF-16 and read back from the table as narrow text, so the Cyrillic letters pass
    // through a conversion on the way.
    ASSERT_EQ(FillText(f.full_name, u"Нова фірма"), Result{0});
    RequestOutcome out = SendBackServRequest(COREMSG_FIRM, f, session);
    ASSERT_TRUE(out.Succeeded()) << out.text.toStdString();
    const std::uint32_t id = out.reply.number;
    EXPECT_EQ(tables->GetValue("Firm", id, "full_name"), "Нова фірма");

    f.msg_action = 'U';
    // The id from the first reply tells the server which row to change. The name and full name
    // filled earlier go out again with the new city.
    f.id = id;
    ASSERT_EQ(FillText(f.city, "Lviv"), Result{0});
    out = SendBackServRequest(COREMSG_FIRM, f, session);
    ASSERT_TRUE(out.Succeeded());
    EXPECT_EQ(tables->GetValue("Firm", id, "city"), "Lviv");

    MsgRightSale r;
    InitMsgRightSale(r);
    r.msg_action = 'N';
    r.issueID = 5;
    ASSERT_EQ(FillText(r.issue_name, "ROSN"), Result{0});
    r.firmID = id;
    ASSERT_EQ(FillText(r.firm_name, "NEWF"), Result{0});
    r.r_sale = 'Y';
    r.r_purchase = 'N';
    out = SendBackServRequest(COREMSG_RIGHT_SALE, r, session);
    ASSERT_TRUE(out.Succeeded()) << out.text.toStdString();
    // The id inside the reply's info has to agree with its number field.
    EXPECT_EQ(ReplyInfoNumber(out.reply, "id"), long(out.reply.number));

    // An update of a row that does not exist is refused.
    f.id = 999999;
    // The record still carries the action 'U', so the unknown id alone turns the earlier success
    // into a refusal.
    out = SendBackServRequest(COREMSG_FIRM, f, session);
    EXPECT_EQ(out.reply.result, 1);
    EXPECT_EQ(out.text, QStringLiteral("Firm not found"));
}

TEST_F(RequestSim, AssetWithdrawalGoesChecked)
{
    Connect();
    MsgAssetOut a;
    InitMsgAssetOut(a);
    a.msg_action = 'o';
    ASSERT_EQ(FillText(a.f_name, "BRKA"), Result{0});
    ASSERT_EQ(FillText(a.settl_pair, "BRKR"), Result{0});
    ASSERT_EQ(FillText(a.name, "RUB"), Result{0});
    a.active_type = 'M';
    a.free = Bcd<BcdAmount>("1000");
    // No route is worked out here: the call goes straight to the check service, and the record's
    // type alone leads to request 39320.
    const RequestOutcome out = SendCheckedRequest(a, session);
    ASSERT_TRUE(out.Succeeded()) << out.text.toStdString();
    EXPECT_EQ(CountOf(master->Received(), 39320), 1u);
    EXPECT_EQ(tables->GetValue("AssetIO", out.reply.number, "name"), "RUB");
}

TEST_F(RequestSim, CryptoTest)
{
    Connect();
    CryptoTestOutcome out = RunCryptoTest(session);
    EXPECT_TRUE(out.ok);
    EXPECT_EQ(out.text, QStringLiteral("Test OK"));
    // A copy, so the two later requests do not change what is checked here.
    const auto received = master->Received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].type, 33794);
    const std::string text = "<MsgCryptoTest>\n<dummy> </dummy>\n</MsgCryptoTest>\n";
    std::vector<std::uint8_t> body(text.begin(), text.end());
    // The terminating NUL is part of the body sent. The range taken from the string leaves it out,
    // so it is added by hand.
    body.push_back(0);
    EXPECT_EQ(received[0].body, body);

    ScriptedReply other;
    other.replyText = "NO";
    master->Script(other);
    // A reply that arrives whole but with another text is a failure too, and shows a fixed text. A
    // transport error, tried next, shows its own text instead.
    out = RunCryptoTest(session);
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.text, QStringLiteral("Test failed"));

    ScriptedReply down;
    down.transportError = "timeout";
    master->Script(down);
    out = RunCryptoTest(session);
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.text, QStringLiteral("timeout"));
}

// The setting moves the check service's address and leaves the back server's at its usual value.
TEST_F(RequestSim, CheckServSendComesFromTheConfiguration)
{
    Connect("[ROOT]\nCheckServSend=ROOT.elsewhere\n");
    EXPECT_EQ(CheckServSendAddress(session), "ROOT.elsewhere");
    EXPECT_EQ(BackServAddress(session), "ROOT.BackServ");
    MsgOrder order;
    MsgQuote quote;
    MakeOrder(1, "GAZP", "", order, quote);
    const RequestOutcome out = SendCheckedRequest(order, session);
    EXPECT_EQ(out.kind, RequestOutcome::Kind::TransportError);
    // The empty list shows that the request did not fall back to the usual address after the
    // failure.
    EXPECT_TRUE(master->Received().empty());
}

// The return value is the server's result, 0 or 2 here, or -1 when there is no usable reply. The
// text parameter is filled in each of these cases.
TEST_F(RequestSim, CoreCommandRoundTrip)
{
    Connect();
    PackedTime moment;
    QString text;
    EXPECT_EQ(CoreCommandExchange(QStringLiteral("core refresh 1"), moment, text, session), 0);
    EXPECT_EQ(text, QStringLiteral("Done: refresh 1"));
    EXPECT_FALSE(PackedTimeIsEmpty(moment));
    const auto received = master->Received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].msgClass, 126);
    EXPECT_EQ(received[0].type, 0);
    // The length is given because the string's own end would cut off the NUL: 14 characters and
    // the NUL make 15.
    EXPECT_EQ(std::string(received[0].body.begin(), received[0].body.end()), std::string("core refresh 1\0", 15));

    EXPECT_EQ(CoreCommandExchange(QStringLiteral("core no_such"), moment, text, session), 2);
    EXPECT_EQ(text, QStringLiteral("Unknown command: no_such"));

    ScriptedReply down;
    down.transportError = "timeout";
    master->Script(down);
    EXPECT_EQ(CoreCommandExchange(QStringLiteral("core refresh"), moment, text, session), -1);
    // A transport error gets a prefix and a line end around its text; the parse error further down
    // gets neither.
    EXPECT_EQ(text, QStringLiteral("CommServ Error: timeout\n"));

    ScriptedReply cut;
    cut.shortBody = true;
    master->Script(cut);
    EXPECT_EQ(CoreCommandExchange(QStringLiteral("core refresh"), moment, text, session), -1);
    EXPECT_EQ(text, QStringLiteral("COREMSG reply parse error"));

    // The revoke page's command takes the firm's quotes away.
    ASSERT_FALSE(tables->FindRows("Quote", "firm_name", "BRKB").empty());
    EXPECT_EQ(CoreCommandExchange(QString::fromStdString(RevokeFirmQuotesCommand("BRKB")), moment, text, session), 0);
    EXPECT_TRUE(tables->FindRows("Quote", "firm_name", "BRKB").empty());
}

TEST_F(RequestSim, HelpListComesInSeveralPages)
{
    Connect();
    QString error;
    const QStringList list = FetchCoreCommandList(error, session);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    const std::string expected = vorna::sim::MasterService::HelpList();
    EXPECT_EQ(list.join(QLatin1Char(',')).toStdString(), expected);
    // Divides rounding up: with a page of p bytes, 2p bytes give 2 pages and 2p + 1 bytes give 3.
    const std::size_t pages = (expected.size() + vorna::sim::MasterService::kHelpPage - 1) / vorna::sim::MasterService::kHelpPage;
    // With at least three pages there is one in the middle, neither first nor last.
    EXPECT_GE(pages, 3u);
    // One request per page, and none sent after the last page just to find the end.
    EXPECT_EQ(master->Received().size(), pages);

    // A refused first page ends the list with nothing.
    ScriptedReply refuse;
    refuse.result = 4;
    master->Script(refuse);
    EXPECT_TRUE(FetchCoreCommandList(error, session).isEmpty());
}

TEST_F(RequestSim, CoreCommandBoxes)
{
    Connect();
    NotifierScope scope;
    RecordingNotifier& n = scope.n;

    // Cancelling the confirmation sends nothing.
    n.answers = {BoxAnswer::Cancel};
    EXPECT_FALSE(ConfirmCoreCommand(QStringLiteral("recalc_BQ"), session));
    EXPECT_TRUE(master->Received().empty());
    EXPECT_EQ(n.texts.back(), u"Confirm command execution with text: recalc_BQ");

    // OK sends it with "core " in front; success shows the information icon.
    n.answers = {BoxAnswer::Ok};
    // The one scripted answer goes to the confirmation; the box with the result then gets the
    // recorder's default answer.
    EXPECT_TRUE(ConfirmCoreCommand(QStringLiteral("recalc_BQ"), session));
    ASSERT_EQ(master->Received().size(), 1u);
    EXPECT_EQ(n.icons.back(), BoxIcon::Information);
    // Searches for the end part only, so what stands before the severity line is left open.
    EXPECT_NE(n.texts.back().find(u"\nseverity: 0\nDone: recalc_BQ"), std::u16string::npos);

    // A refusal shows the error icon.
    EXPECT_EQ(SendCoreCommand(QStringLiteral("core bogus"), session), 2);
    EXPECT_EQ(n.icons.back(), BoxIcon::Error);

    // "core exit" only after three Yes in a row; a No on the second question sends nothing.
    master->ClearReceived();
    n.answers = {BoxAnswer::Yes, BoxAnswer::No};
    EXPECT_FALSE(SendCoreExit(session));
    EXPECT_TRUE(master->Received().empty());
    n.answers = {BoxAnswer::Yes, BoxAnswer::Yes, BoxAnswer::Yes};
    EXPECT_TRUE(SendCoreExit(session));
    const auto sent = master->Received();
    ASSERT_EQ(sent.size(), 1u);
    // Nine characters and the NUL make 10.
    EXPECT_EQ(std::string(sent[0].body.begin(), sent[0].body.end()), std::string("core exit\0", 10));
}
