// Orders sent as the order dialog sends them, answered by the simulated back server and check
// service over loopback: each route becomes a "Quote" row, refusals show their text, failures beep.
#include "OrderRequest.h"

#include "RequestCycle.h"
#include "RequestSim.h"
#include "VoiceNotices.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

using reqtest::RequestSim;
using vorna::sim::ScriptedReply;

namespace {

// Builds messages as the session does and records what is posted (the voice notices).
class RecordingMessaging final : public RequestMessaging {
public:
    // Construction, destruction and SendMsg go straight to the session's own messaging, so orders
    // really travel to the simulated servers; PostMsg alone is cut off here.
    explicit RecordingMessaging(CommServSession& session) : inner_(session) {}
    int ConstructMsg(CommServMsg* m) override { return inner_.ConstructMsg(m); }
    void DestructMsg(CommServMsg* m) override { inner_.DestructMsg(m); }
    int SendMsg(CommServMsg* request, CommServMsg* reply) override { return inner_.SendMsg(request, reply); }
    // Keeps the message type and returns 1 without passing the message to inner_, so a voice
    // notice is counted but goes no further. The lock lets a post and a count come from different
    // threads.
    int PostMsg(CommServMsg* request) override
    {
        std::lock_guard lock(mutex_);
        types_.push_back(request->type);
        return 1;
    }
    int Beeps()
    {
        std::lock_guard lock(mutex_);
        int n = 0;
        // The comparison adds 1 for a beep and 0 for another type, so other posted messages leave
        // the count alone.
        for (auto t : types_) n += t == kVoiceBeepType;
        return n;
    }

private:
    SessionRequestMessaging inner_;
    std::mutex mutex_;
    std::vector<std::uint16_t> types_;
};

// Installs the recorder around each test. The count of beeps starts at zero every time because
// SetUp builds a new recorder.
class OrderRequestSim : public RequestSim {
protected:
    void SetUp() override
    {
        Connect();
        messaging = std::make_unique<RecordingMessaging>(session);
        SetRequestMessaging(messaging.get());
        // A third instrument with type 0, added per test; its id is kept so the issue lookup can
        // find it. An id of 0 means the row was not added, and the test stops there.
        plainId = tables->AddRow("Issue", {{"name", "PLAIN"}, {"type", "0"}});
        ASSERT_NE(plainId, 0u);
    }
    void TearDown() override
    {
        // The order matters: the recorder is registered by raw pointer, so it is unregistered
        // before it is destroyed, and it goes before the base teardown because it works through
        // session.
        SetRequestMessaging(nullptr);
        messaging.reset();
        RequestSim::TearDown();
    }

    // The instruments as the simulator's tables hold them; the firm of the seed's login.
    OrderRequestLookups Lookups()
    {
        // The issue lookup captures this and reads the tables when called, so the result must not
        // outlive the fixture.
        OrderRequestLookups l;
        l.issue = [this](const QString& name) -> std::optional<IssueRow> {
            // Searches just these three ids; a name matching none of them gives nullopt. Type
            // comes from the table, and std::stoul throws if that text is not a number.
            for (std::uint32_t id : {1u, 2u, plainId}) {
                if (QString::fromStdString(tables->GetValue("Issue", id, "name")) != name) continue;
                IssueRow r(name);
                r.id = id;
                r.type = static_cast<std::uint32_t>(std::stoul(tables->GetValue("Issue", id, "type")));
                r.price_currency = QStringLiteral("RUB");
                return r;
            }
            return std::nullopt;
        };
        l.firm = [](const QString& n) -> std::optional<FirmRow> { return FirmRow(n, 1); };
        l.loginFirm = [] { return QStringLiteral("BRKA"); };
        l.rate = [](const QString&) { return QStringLiteral("1"); };
        l.settlPairCurrency = [](const QString&) { return QString(); };
        l.depoNames = [] { return QStringList{QStringLiteral("KIV")}; };
        // "S" is the one listed pay condition: Order() uses it, while an empty string is not
        // listed.
        l.payConditionListed = [](const QString& p) { return p == QStringLiteral("S"); };
        l.percentForSend = [] { return 0; };
        return l;
    }

    // A complete order that a test then spoils or adjusts in one field. Side 0, the default, is
    // stored as a "B" quote and side 1 as "A".
    OrderRequestInput Order(const QString& issue, int side = 0)
    {
        OrderRequestInput in;
        in.side = side;
        in.instrument = issue;
        in.params.price.SetText("101.25");
        in.params.qty.SetText("40");
        in.params.paycond = QStringLiteral("S");
        in.params.memo = QStringLiteral("from the dialog");
        in.params.order_type = 1;
        in.params.catalyst = 1;
        in.params.leave = ORDER_LEAVE_DAY;
        in.settlPair = QStringLiteral("BRKR");
        in.displayCurrency = QStringLiteral("RUB");
        return in;
    }

    std::unique_ptr<RecordingMessaging> messaging;
    std::uint32_t plainId = 0;
};

std::size_t CountOf(const std::vector<vorna::sim::ReceivedRequest>& v, std::uint16_t type)
{
    std::size_t n = 0;
    for (const auto& r : v) n += r.type == type;
    return n;
}

} // namespace

TEST_F(OrderRequestSim, EachRouteBecomesAQuoteRow)
{
    // checked tells which server must receive the order: master when true, back when false. The
    // other must receive nothing.
    struct Case {
        const char* issue;
        int side;
        std::uint16_t type;
        bool checked;
    };
    const Case cases[] = {{"GAZP", 0, 2070, true}, {"SBER", 1, 22, false}, {"PLAIN", 0, 24, false}};
    for (const Case& c : cases) {
        // Both logs are emptied each round. Otherwise the 2070 request from GAZP would still be in
        // master when SBER expects master to be empty.
        back->ClearReceived();
        master->ClearReceived();
        OrderRequestInput in = Order(QString::fromLatin1(c.issue), c.side);
        // A sell above every bid, so it rests in the book (one at or below the best bid trades at once).
        if (c.side == 1) in.params.price.SetText("9999.00");
        const OrderRequestResult r = SendOrderRequest(in, Lookups(), session);
        ASSERT_TRUE(r.sent) << c.issue << " " << r.status.toStdString();
        EXPECT_FALSE(r.error) << c.issue << " " << r.status.toStdString();
        EXPECT_EQ(r.status, QStringLiteral("Order accepted"));
        EXPECT_EQ(CountOf((c.checked ? master : back)->Received(), c.type), 1u) << c.issue;
        EXPECT_TRUE((c.checked ? back : master)->Received().empty()) << c.issue;
        ASSERT_TRUE(r.reply);
        // The reply's number is the id of the new Quote row, which is how the stored fields are
        // found.
        const std::uint32_t id = r.reply->number;
        ASSERT_NE(id, 0u);
        EXPECT_EQ(tables->GetValue("Quote", id, "issue_name"), c.issue);
        EXPECT_EQ(tables->GetValue("Quote", id, "type"), c.side == 0 ? "B" : "A");
        EXPECT_EQ(tables->GetValue("Quote", id, "qty"), "40");
        EXPECT_EQ(tables->GetValue("Quote", id, "memo"), "from the dialog");
    }
    EXPECT_EQ(messaging->Beeps(), 0);
}

TEST_F(OrderRequestSim, RefusalShowsItsTextAndStaysRed)
{
    // Taken before the refused order, so an equal count afterwards shows that no quote was stored.
    const std::size_t rows = tables->RowCount("Quote");
    ScriptedReply refusal;
    // The order still counts as sent, since a reply came back; the refusal appears in error and in
    // the status text.
    refusal.result = 5;
    refusal.replyText = "Not enough money";
    back->Script(refusal);
    OrderRequestResult r = SendOrderRequest(Order(QStringLiteral("SBER")), Lookups(), session);
    EXPECT_TRUE(r.sent);
    EXPECT_TRUE(r.error);
    EXPECT_EQ(r.status, QStringLiteral("Not enough money"));
    EXPECT_EQ(tables->RowCount("Quote"), rows);

    // Carried out with status 201: not an accepted order.
    ScriptedReply notAccepted;
    // Result keeps its default here, so the status alone must turn the reply into an error.
    notAccepted.status = 201;
    back->Script(notAccepted);
    r = SendOrderRequest(Order(QStringLiteral("SBER")), Lookups(), session);
    EXPECT_TRUE(r.error);
    // Covers both orders above: a server's negative answer is silent, unlike the failures in the
    // next test.
    EXPECT_EQ(messaging->Beeps(), 0);
}

TEST_F(OrderRequestSim, TransportErrorAndComposeRefusalBeep)
{
    ScriptedReply lost;
    lost.transportError = "Address not found";
    // Scripted on master because a GAZP buy goes there first.
    master->Script(lost);
    OrderRequestResult r = SendOrderRequest(Order(QStringLiteral("GAZP")), Lookups(), session);
    EXPECT_TRUE(r.error);
    EXPECT_EQ(r.status, QStringLiteral("Address not found"));
    EXPECT_EQ(messaging->Beeps(), 1);

    back->ClearReceived();
    OrderRequestInput noPay = Order(QStringLiteral("PLAIN"));
    // The single change to a valid order. It is refused before anything is sent, so sent is false
    // and back receives nothing.
    noPay.params.paycond.clear();
    r = SendOrderRequest(noPay, Lookups(), session);
    EXPECT_FALSE(r.sent);
    EXPECT_EQ(r.status, QStringLiteral("Error: PayCondition is incorrect"));
    EXPECT_TRUE(back->Received().empty());
    // The count runs through the whole test: one beep for the lost reply, one more for the order
    // that could not be composed.
    EXPECT_EQ(messaging->Beeps(), 2);
}
