// The requests of the two-sided quote page: each side's body by the instrument's route, the refusals
// before anything goes, the reading of the reply, and the round trip through the simulated back
// server (both sides in the book, a crossing side refused with its reason, change and withdrawal).
#include "QuoteRequest.h"

#include "RequestCycle.h"
#include "RequestSim.h"
#include "VoiceNotices.h"

#include <gtest/gtest.h>

#include <cstring>

using reqtest::RequestSim;

namespace {

// The issue types that decide the route in these tests: kBackServ goes to the back server as
// COREMSG_ORDER, kSigned is refused, and an issue of type 0 goes as COREMSG_QUOTE.
constexpr std::uint32_t kBackServ = 0x838;
constexpr std::uint32_t kSigned = 0x34;

// Stands in for the tables with a few fixed rows. An unknown name gives nullopt, which the
// composer turns into its "not found" refusals. The set is returned by value, so a test can
// replace one lookup without touching the others.
QuoteRequestLookups FixedLookups()
{
    QuoteRequestLookups l;
    l.order.issue = [](const QString& name) -> std::optional<IssueRow> {
        IssueRow r(name);
        if (name == u"TATN") {
            r.id = 7;
            r.type = kBackServ;
        } else if (name == u"PLAIN") {
            r.id = 40;
            r.type = 0;
        } else if (name == u"GAZP") {
            r.id = 1;
            r.type = kSigned;
        } else {
            return std::nullopt;
        }
        return r;
    };
    l.order.firm = [](const QString& n) -> std::optional<FirmRow> {
        if (n != u"ROOT") return std::nullopt;
        return FirmRow(n, 11);
    };
    l.order.loginFirm = [] { return QStringLiteral("ROOT"); };
    // Delivery "P" has to pick PVD here, although DEP contains a P too.
    l.order.depoNames = [] { return QStringList{QStringLiteral("DEP"), QStringLiteral("PVD")}; };
    l.order.payConditionListed = [](const QString& p) { return p == u"B"; };
    // R is known but missing from payConditionListed above; this difference is what makes a side
    // held rather than sent.
    l.payConditionKnown = [](const QString& p) { return p == u"B" || p == u"R"; };
    return l;
}

// A side that composes without complaint, from which each test changes what it is about. The
// action is left at its default, which goes out as 'N'. The values of mm and ext_id are set
// although a new side must not carry them, so the tests can see them dropped. A leave of 65000
// lies above 32767 and would turn negative in a signed 16-bit field.
QuoteSideRequest Side(const QString& issue, bool bid, const char* price = "2853", const char* qty = "30")
{
    QuoteSideRequest in;
    in.bid = bid;
    in.instrument = issue;
    in.params.price.SetText(price);
    in.params.qty.SetText(qty);
    in.params.res_qty = BcdQty16::Zero();
    in.params.paycond = QStringLiteral("B");
    in.params.delivery = QStringLiteral("P");
    in.params.memo = QStringLiteral("mm quote");
    in.params.order_type = 1;
    in.params.catalyst = 1;
    in.params.mm = 1;
    in.params.ext_id = 99;
    in.settlPair = QStringLiteral("ROOR");
    in.leave = 65000;
    return in;
}

// The fields are fixed-size arrays and may be full to the last byte without a NUL, so the search
// for the end is bounded by the array's size.
std::string Field(const char* f, std::size_t n) { return std::string(f, strnlen(f, n)); }

} // namespace

TEST(ComposeQuoteSide, BackServerSideIsAPackedOrderOfTheQuote)
{
    for (const bool bid : {true, false}) {
        ComposedQuoteSide out;
        QString status;
        QuoteSideRequest in = Side(QStringLiteral("TATN"), bid);
        ASSERT_EQ(ComposeQuoteSide(in, FixedLookups(), out, status), QuoteCompose::Send) << status.toStdString();
        EXPECT_EQ(out.route.type, COREMSG_ORDER);
        EXPECT_EQ(out.route.service, RequestService::BackServer);
        const MsgOrder& m = out.order;
        EXPECT_EQ(m.msg_action, 'N');
        // The side is told by the letter alone, B for bid and A for ask; the rest of the order is
        // the same for both except the reserved asset.
        EXPECT_EQ(m.type, bid ? 'B' : 'A');
        EXPECT_EQ(m.issueID, 7u);
        EXPECT_EQ(Field(m.issue_name, sizeof m.issue_name), "TATN");
        EXPECT_EQ(Field(m.i_code, sizeof m.i_code), "");
        EXPECT_EQ(m.firmID, 11u);
        EXPECT_EQ(Field(m.firm_name, sizeof m.firm_name), "ROOT");
        EXPECT_EQ(m.quote_order, 2);
        EXPECT_EQ(m.all_non, 0);
        EXPECT_EQ(m.paycond, 'B');
        EXPECT_EQ(Field(m.settl_pair, sizeof m.settl_pair), "ROOR");
        EXPECT_EQ(m.leave, 65000);
        EXPECT_EQ(m.ext_id, 0u) << "a new side carries no outside id";
        EXPECT_EQ(m.mm, 0);
        EXPECT_TRUE(m.act_price.IsZero());
        // The bid reserves price x quantity, the ask its quantity.
        EXPECT_EQ(m.max_asset.ToText(2), bid ? "85590.00" : "30.00");
    }
}

// On a change the number names the existing order, and ext_id and mm, which a new side drops, are
// sent.
TEST(ComposeQuoteSide, ChangeCarriesOuterIdAndMarketMakerMark)
{
    ComposedQuoteSide out;
    QString status;
    QuoteSideRequest in = Side(QStringLiteral("TATN"), true);
    in.action = 'U';
    in.number = 501;
    ASSERT_EQ(ComposeQuoteSide(in, FixedLookups(), out, status), QuoteCompose::Send);
    EXPECT_EQ(out.order.id, 501u);
    EXPECT_EQ(out.order.ext_id, 99u);
    EXPECT_EQ(out.order.mm, 1);
    // S is in neither pay condition list of the lookups, so an empty condition must get through
    // without being held as unlisted.
    in.params.paycond.clear();
    ASSERT_EQ(ComposeQuoteSide(in, FixedLookups(), out, status), QuoteCompose::Send);
    EXPECT_EQ(out.order.paycond, 'S') << "an empty pay condition goes as S";
}

// An issue of type 0 fills out.quote instead of out.order, and the delivery entry is read in two
// ways: a letter becomes a settlement code with 0 days, a digit becomes the number of days with no
// code.
TEST(ComposeQuoteSide, OtherInstrumentsGoAsQuotesWithTheServerFlag)
{
    ComposedQuoteSide out;
    QString status;
    QuoteSideRequest in = Side(QStringLiteral("PLAIN"), false);
    in.serverFlag = 17;
    in.params.delivery = QStringLiteral("P");
    ASSERT_EQ(ComposeQuoteSide(in, FixedLookups(), out, status), QuoteCompose::Send);
    EXPECT_EQ(out.route.type, COREMSG_QUOTE);
    EXPECT_EQ(out.quote.flag, 17u);
    EXPECT_EQ(out.quote.type, 'A');
    EXPECT_EQ(Field(out.quote.dcc, sizeof out.quote.dcc), "PVD") << "the settlement code of the letter";
    EXPECT_EQ(out.quote.delivery_days, 0);
    // The same out is used again, so the PVD of the call before must not remain in dcc.
    in.params.delivery = QStringLiteral("3");
    ASSERT_EQ(ComposeQuoteSide(in, FixedLookups(), out, status), QuoteCompose::Send);
    EXPECT_EQ(out.quote.delivery_days, 3);
    EXPECT_EQ(Field(out.quote.dcc, sizeof out.quote.dcc), "");
    // -1 is what JudgeQuoteReply gives when a reply has no flag. In the unsigned 32-bit field it
    // becomes 0xFFFFFFFF and is sent, not refused.
    in.serverFlag = -1;
    ASSERT_EQ(ComposeQuoteSide(in, FixedLookups(), out, status), QuoteCompose::Send);
    EXPECT_EQ(out.quote.flag, 0xFFFFFFFFu);
}

TEST(ComposeQuoteSide, RefusalsBeforeAnythingGoes)
{
    ComposedQuoteSide out;
    QString status;
    bool messageLine = false;
    EXPECT_EQ(ComposeQuoteSide(Side(QStringLiteral("NONE"), true), FixedLookups(), out, status), QuoteCompose::Refused);
    EXPECT_EQ(status, QStringLiteral("Error: Issue not found"));
    // An instrument of the check service never goes to the back server from here.
    EXPECT_EQ(ComposeQuoteSide(Side(QStringLiteral("GAZP"), true), FixedLookups(), out, status), QuoteCompose::Refused);
    EXPECT_EQ(status, QString::fromLatin1(kQuoteSignedRefusal));

    // Only the login firm changes. The firm lookup knows ROOT alone, so GONE is not found on
    // either route.
    QuoteRequestLookups noFirm = FixedLookups();
    noFirm.order.loginFirm = [] { return QStringLiteral("GONE"); };
    EXPECT_EQ(ComposeQuoteSide(Side(QStringLiteral("TATN"), true), noFirm, out, status, &messageLine),
              QuoteCompose::Refused);
    EXPECT_EQ(status, QStringLiteral("Error: Firm not found"));
    EXPECT_TRUE(messageLine) << "the order route shows it in the message line";
    // messageLine is still true from the call before, so the composer has to write false itself on
    // the quote route.
    EXPECT_EQ(ComposeQuoteSide(Side(QStringLiteral("PLAIN"), true), noFirm, out, status, &messageLine),
              QuoteCompose::Refused);
    EXPECT_FALSE(messageLine);

    // A pay condition only in the full list holds the side without a text; a withdrawal still goes.
    QuoteSideRequest held = Side(QStringLiteral("PLAIN"), true);
    held.params.paycond = QStringLiteral("R");
    // Cleared so that the text of an earlier refusal cannot be taken for one belonging to the held
    // side.
    status.clear();
    EXPECT_EQ(ComposeQuoteSide(held, FixedLookups(), out, status), QuoteCompose::Held);
    EXPECT_TRUE(status.isEmpty());
    held.action = 'D';
    EXPECT_EQ(ComposeQuoteSide(held, FixedLookups(), out, status), QuoteCompose::Send);
}

TEST(JudgeQuoteReply, StatusResultAndFlag)
{
    // Builds a reply that has arrived and been parsed. The info part holds the key=value marks
    // such as flag=17; "text" is what the user is to see.
    auto replied = [](std::uint8_t result, std::uint16_t status, std::uint32_t number, const char* info) {
        RequestOutcome o;
        o.kind = RequestOutcome::Kind::Replied;
        o.reply.result = result;
        o.reply.status = status;
        o.reply.number = number;
        SetCoreMsgReplyTexts(o.reply, info, "text");
        return o;
    };
    // Status 231: the number stays, the flag is taken, the side stays pending.
    QuoteSideResult r = JudgeQuoteReply(replied(0, 231, 55, "flag=17"));
    EXPECT_FALSE(r.numberTaken);
    EXPECT_FALSE(r.confirmed);
    EXPECT_TRUE(r.flagTaken);
    EXPECT_EQ(r.serverFlag, 17);
    EXPECT_EQ(r.status, QStringLiteral("text"));
    EXPECT_TRUE(JudgeQuoteReply(replied(3, 231, 0, "flag=2")).flagTaken) << "231 whatever the result";
    // Carried out: the reply's number is the side's order; no flag text gives -1.
    r = JudgeQuoteReply(replied(0, 200, 808, "id=808"));
    EXPECT_TRUE(r.confirmed);
    EXPECT_TRUE(r.numberTaken);
    EXPECT_EQ(r.number, 808u);
    EXPECT_EQ(r.serverFlag, -1);
    // Refused: nothing but the text.
    r = JudgeQuoteReply(replied(1, 0, 0, "flag=4"));
    EXPECT_FALSE(r.confirmed || r.numberTaken || r.flagTaken);
    // A refused request did reach the server and got an answer, so it still counts as sent.
    EXPECT_TRUE(r.sent);

    // Without a reply there is no server text, so the status comes from the outcome's own text,
    // and the user is alerted with a beep.
    RequestOutcome lost;
    lost.kind = RequestOutcome::Kind::TransportError;
    lost.text = QStringLiteral("timeout");
    r = JudgeQuoteReply(lost);
    EXPECT_TRUE(r.beep);
    EXPECT_EQ(r.status, QStringLiteral("timeout"));
    RequestOutcome garbled;
    // This outcome has no text of its own; the message is supplied by JudgeQuoteReply.
    garbled.kind = RequestOutcome::Kind::ParseError;
    EXPECT_EQ(JudgeQuoteReply(garbled).status, QStringLiteral("COREMSG reply parse error"));
}

namespace {

// The quote's round trip through the simulated back server (the seed's TATN and MTSS, login ROOT).
class QuoteSim : public RequestSim {
protected:
    void SetUp() override
    {
        // The connection comes first because the messaging object is built on the session.
        Connect();
        messaging = std::make_unique<SessionRequestMessaging>(session);
        SetRequestMessaging(messaging.get());
    }
    void TearDown() override
    {
        // The installed pointer does not own the object, so it is taken out before the object is
        // destroyed, and both go before the base class tears down.
        SetRequestMessaging(nullptr);
        messaging.reset();
        RequestSim::TearDown();
    }
    // Firm, depository and pay condition stay fixed; only the issue is read from the live tables,
    // because its id and type must be those the simulated server knows.
    QuoteRequestLookups Lookups()
    {
        QuoteRequestLookups l = FixedLookups();
        l.order.issue = [this](const QString& name) -> std::optional<IssueRow> {
            // Of several issues with one name the first is taken; none gives nullopt, like the
            // fixed lookup.
            const auto ids = tables->FindRows("Issue", "name", name.toStdString());
            if (ids.empty()) return std::nullopt;
            IssueRow r(name);
            r.id = ids.front();
            // std::stoul throws on an empty text, so an issue row without a type ends the test
            // with an exception instead of passing as type 0.
            r.type = static_cast<std::uint32_t>(std::stoul(tables->GetValue("Issue", r.id, "type")));
            return r;
        };
        return l;
    }
    std::unique_ptr<SessionRequestMessaging> messaging;
};

} // namespace

// Runs one pair of sides through its whole life: entry, a refused crossing, a change and a
// withdrawal. Each step uses the order numbers returned by the first two sends, so the order of
// the steps matters.
TEST_F(QuoteSim, BothSidesStandInTheBookACrossingSideIsRefusedWithItsReason)
{
    const QuoteSideResult bid = SendQuoteSide(Side(QStringLiteral("MTSS"), true, "2853"), Lookups(), session, false);
    const QuoteSideResult ask = SendQuoteSide(Side(QStringLiteral("MTSS"), false, "2857"), Lookups(), session, false);
    ASSERT_TRUE(bid.confirmed) << bid.status.toStdString();
    ASSERT_TRUE(ask.confirmed) << ask.status.toStdString();
    EXPECT_EQ(bid.serverFlag, 1);
    EXPECT_EQ(bid.status, QStringLiteral("Order accepted")) << "the flag must not take the text's place";
    // The numbers from the replies must be the ids of rows in the Quote table, each with its own
    // side's letter.
    for (const auto& [id, type] : {std::pair{bid.number, "B"}, std::pair{ask.number, "A"}}) {
        EXPECT_EQ(tables->GetValue("Quote", id, "type"), type);
        EXPECT_EQ(tables->GetValue("Quote", id, "firm_name"), "ROOT");
        EXPECT_EQ(tables->GetValue("Quote", id, "quote_order"), "2");
    }

    // An ask at the firm's own bid would cross it: refused, the order left as it was.
    QuoteSideRequest cross = Side(QStringLiteral("MTSS"), false, "2853");
    cross.action = 'U';
    cross.number = ask.number;
    const QuoteSideResult refused = SendQuoteSide(cross, Lookups(), session, false);
    EXPECT_TRUE(refused.sent);
    EXPECT_FALSE(refused.confirmed);
    EXPECT_EQ(refused.status, QStringLiteral("Quote refused: the ask 2853 is not above the firm's bid 2853"));
    // Only the first four characters are compared, so decimals after the whole price do not
    // matter.
    EXPECT_EQ(tables->GetValue("Quote", ask.number, "price").substr(0, 4), "2857");

    // A change counts up the side's flag; a withdrawal takes the row away.
    QuoteSideRequest change = Side(QStringLiteral("MTSS"), true, "2854", "40");
    change.action = 'U';
    change.number = bid.number;
    const QuoteSideResult changed = SendQuoteSide(change, Lookups(), session, false);
    EXPECT_TRUE(changed.confirmed) << changed.status.toStdString();
    EXPECT_EQ(changed.serverFlag, 2);
    EXPECT_EQ(tables->GetValue("Quote", bid.number, "qty"), "40");
    // Copied from the change, so it names the same order and differs only in the action.
    QuoteSideRequest withdraw = change;
    withdraw.action = 'D';
    EXPECT_TRUE(SendQuoteSide(withdraw, Lookups(), session, false).confirmed);
    // A row that is gone reads as an empty text.
    EXPECT_EQ(tables->GetValue("Quote", bid.number, "type"), "");
}
