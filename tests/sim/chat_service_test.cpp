// The chat service over loopback: two workstations find each other by a firm-wide presence query,
// open a call, exchange texts (each answer returns to the sender), hold, hang up; a workstation that
// leaves hangs its calls up; strangers' calls are refused.
#include "CommServ.h"
#include "Router.h"
#include "SimDataDir.h"
#include "Wait.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// A logged-in workstation that answers like the program: presence with its names, calls with
// their id, texts with "1" (held) or a refusal; it notes what it was told.
class Workstation {
public:
    bool Start(const std::string& endpoint, const char* name, const char* password)
    {
        name_ = name;
        CommServSettings s;
        s.endpoint = endpoint;
        s.sendTimeoutMs = 3000;
        if (!session.Open(s)) return false;
        // Set before Identify, so the callback is in place by the time the workstation is logged
        // in and can be sent messages.
        session.RegisterCallback("GUI3", CommServCallbackFn([this](CommServMsg* m, CommServMsg* r) { return On(m, r); }));
        return session.Identify(name, password, "ZQH") != 0;
    }
    std::vector<std::string> Seen()
    {
        // Returns a copy made under the lock, so a caller can go through it while the callback
        // adds lines.
        std::lock_guard lock(mu_);
        return seen_;
    }
    // Compares whole lines, so an expected text must match what `On` writes to the letter.
    bool Saw(const std::string& line)
    {
        for (const std::string& s : Seen())
            if (s == line) return true;
        return false;
    }
    // Non-empty: texts are refused with it. Set under the lock the callback reads it under.
    void RefuseTexts(const std::string& error)
    {
        std::lock_guard lock(mu_);
        refuseTexts_ = error;
    }

    // The callback uses the lock and the lists below, which are destroyed before this member; the
    // tests therefore close the session while the workstation is still whole.
    CommServSession session;

private:
    // Notes each known message as one line and answers where an answer is due. `r` is null when no
    // reply is wanted, so it is checked before use. A message whose body does not parse in the
    // expected form leaves no line, and still counts as handled.
    std::uint32_t On(CommServMsg* m, CommServMsg* r)
    {
        if (!m) return COMMSERV_RC_HANDLED;
        std::uint32_t id = 0;
        std::uint8_t hold = 0;
        const char *a = nullptr, *b = nullptr, *c = nullptr;
        // Held for the whole dispatch, so a text is noted and then accepted or refused under one
        // setting of `refuseTexts_`.
        std::lock_guard lock(mu_);
        const std::string from = m->address;
        if (m->type == 0x501) {
            // A presence query may reach many workstations, so each answers with a message of its
            // own to the asker's address instead of filling in a reply.
            CommServMsg answer{};
            CommServConstructMsg(&answer);
            answer.type = 0x502;
            answer.header = COMMSERV_HEADER_TEXT;
            CommServSetMsgToAddress(&answer, m->address);
            // Splits at the '@': "BRKB@TRADER" is sent as "BRKB" and "TRADER", which the receiver
            // joins again for its "online" line.
            const std::string n(name_);
            CommServMsgCompose(&answer, "ccc", n.substr(0, n.find('@')).c_str(), n.substr(n.find('@') + 1).c_str(), "");
            session.PostMsg(&answer);
            CommServDestructMsg(&answer);
        } else if (m->type == 0x502 && CommServMsgParse(m, "ccc", &a, &b, &c)) {
            seen_.push_back(std::string("online ") + a + "@" + b);
        } else if (m->type == 0x521 && CommServMsgParse(m, "4c", &id, &a)) {
            // `from` is the address that delivered the message, `a` the party named in the body.
            // In a call the first is the chat service and the second the other workstation.
            seen_.push_back(from + " call " + std::to_string(id) + " from " + a);
            // Answering with the call's id accepts the call. The line is noted before the reply is
            // filled in, so a caller that has its reply can rely on the line being there.
            if (r) CommServMsgCompose(r, "4", id);
        } else if (m->type == 0x522 && CommServMsgParse(m, "4cc", &id, &a, &b)) {
            seen_.push_back(from + " text " + std::to_string(id) + " from " + a + ": " + b);
            // A held text is answered with 1; a refusal sets the reply's error instead, and the
            // sender's SendMsg then fails with that text.
            if (r && refuseTexts_.empty()) CommServMsgCompose(r, "1", 1);
            else if (r) CommServSetReplyError(r, refuseTexts_.c_str());
        } else if (m->type == 0x523 && CommServMsgParse(m, "4c1", &id, &a, &hold)) {
            // `hold` is a byte, but to_string takes it as a number, so the line ends in "1" and
            // not in a control character.
            seen_.push_back(from + " hold " + std::to_string(id) + " " + std::to_string(hold));
        } else if (m->type == 0x524 && CommServMsgParse(m, "4c", &id, &a)) {
            seen_.push_back(from + " hang-up " + std::to_string(id) + " from " + a);
        }
        return COMMSERV_RC_HANDLED;
    }

    const char* name_ = "";
    std::mutex mu_;
    std::vector<std::string> seen_;
    std::string refuseTexts_;
};

// A message to the chat service (or another address) with a body.
struct Out {
    // Pairs a message with room for its reply and releases both at the end of the scope, also when
    // an ASSERT leaves the test early.
    explicit Out(std::uint16_t type, const char* to = "ROOT.ChatServ")
    {
        CommServConstructMsg(&msg);
        CommServConstructMsg(&reply);
        msg.msgClass = 252;
        msg.type = type;
        msg.header = COMMSERV_HEADER_TEXT;
        CommServSetMsgToAddress(&msg, to);
    }
    ~Out()
    {
        CommServDestructMsg(&msg);
        CommServDestructMsg(&reply);
    }
    std::string Error() const
    {
        // With no error set the pointer may be null, which is turned into an empty text so that it
        // can be compared and printed.
        const char* e = CommServGetReplyError(&reply);
        return e ? e : "";
    }
    CommServMsg msg{}, reply{};
};

class ChatServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vornatest::SimDataDirSpec spec;
        spec.prefix = "vorna-chat";
        // Two firms: ROOT with one user and BRKB with two. BRKB@OTHER is not started here; the
        // tests that need a third workstation log it in themselves.
        spec.users = {{"ROOT@ADMIN", "admin1", "Commanders"}, {"BRKB@TRADER", "trader2", "-"}, {"BRKB@OTHER", "other3", "-"}};
        spec.extra = "ZQH";
        spec.hashRounds = 8;
        dir = vornatest::MakeSimDataDir(spec);
        vorna::sim::SimConfig config;
        // The port is left open, so the workstations must ask the started router for its actual
        // endpoint.
        config.endpoint = "tcp://127.0.0.1:*";
        config.dataDir = dir.string();
        config.logToStderr = false;
        router = std::make_unique<vorna::sim::SimRouter>(config);
        ASSERT_TRUE(router->Start()) << router->LastError();
        ASSERT_TRUE(admin.Start(router->Endpoint(), "ROOT@ADMIN", "admin1")) << CommServGetLastError();
        ASSERT_TRUE(trader.Start(router->Endpoint(), "BRKB@TRADER", "trader2")) << CommServGetLastError();
    }
    void TearDown() override
    {
        // The workstations leave before the router stops, and the data directory goes last, when
        // nothing uses it. This runs even if SetUp failed halfway, hence the check of `router`;
        // the error code keeps a failed removal from throwing.
        admin.session.Close();
        trader.session.Close();
        if (router) router->Stop();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    // ROOT@ADMIN calls BRKB@TRADER; the call id.
    std::uint32_t Open()
    {
        // The call is opened with id 0 and the reply brings the real one. If that fails, the
        // expectations report it and 0 is returned, so a test can check for a non-zero id before
        // going on.
        Out open(0x521);
        CommServMsgCompose(&open.msg, "4c", 0u, "BRKB@TRADER.GUI3");
        EXPECT_TRUE(admin.session.SendMsg(&open.msg, &open.reply)) << open.Error();
        std::uint32_t id = 0;
        EXPECT_TRUE(CommServMsgParse(&open.reply, "4", &id));
        return id;
    }

    std::filesystem::path dir;
    std::unique_ptr<vorna::sim::SimRouter> router;
    Workstation admin, trader;
};

TEST_F(ChatServiceTest, APresenceQueryReachesEveryWorkstationOfTheFirmOnly)
{
    Workstation other;
    ASSERT_TRUE(other.Start(router->Endpoint(), "BRKB@OTHER", "other3"));
    // The "$" in place of a user name addresses every workstation of firm BRKB, so both TRADER and
    // OTHER have to answer.
    Out ask(0x501, "$@BRKB.GUI3");
    ASSERT_TRUE(admin.session.PostMsg(&ask.msg));
    EXPECT_TRUE(vornatest::WaitUntil([&] { return admin.Saw("online BRKB@TRADER") && admin.Saw("online BRKB@OTHER"); }, 5000));
    // Looked at only after both expected answers are in; before that, a missing line would prove
    // little.
    EXPECT_FALSE(admin.Saw("online ROOT@ADMIN")) << "another firm's workstation answered";
    other.session.Close();
}

TEST_F(ChatServiceTest, ACallCarriesTextsBothWaysAndTheirAnswersBack)
{
    const std::uint32_t id = Open();
    ASSERT_NE(id, 0u);
    // No waiting is needed: SendMsg came back with the trader's answer, which is given after the
    // line is noted.
    EXPECT_TRUE(trader.Saw("ROOT.ChatServ call " + std::to_string(id) + " from ROOT@ADMIN.GUI3"));

    Out text(0x522);
    CommServMsgCompose(&text.msg, "4cc", id, "BRKB@TRADER.GUI3", "hello");
    ASSERT_TRUE(admin.session.SendMsg(&text.msg, &text.reply)) << text.Error();
    // Starts at 0, so the 1 below can only come from the reply.
    std::uint8_t held = 0;
    EXPECT_TRUE(CommServMsgParse(&text.reply, "1", &held));
    EXPECT_EQ(held, 1) << "the receiver's answer reaches the sender";
    EXPECT_TRUE(trader.Saw("ROOT.ChatServ text " + std::to_string(id) + " from ROOT@ADMIN.GUI3: hello"));

    // A refusal of the receiver is the sender's reply error.
    admin.RefuseTexts("Connection lost");
    Out back(0x522);
    CommServMsgCompose(&back.msg, "4cc", id, "ROOT@ADMIN.GUI3", "hi");
    EXPECT_FALSE(trader.session.SendMsg(&back.msg, &back.reply));
    EXPECT_EQ(back.Error(), "Connection lost");

    Out hold(0x523);
    CommServMsgCompose(&hold.msg, "4c1", id, "ROOT@ADMIN.GUI3", 1);
    // Posted, not sent: there is no reply to wait for, so the test polls until the other side has
    // noted it.
    ASSERT_TRUE(trader.session.PostMsg(&hold.msg));
    EXPECT_TRUE(vornatest::WaitUntil([&] { return admin.Saw("ROOT.ChatServ hold " + std::to_string(id) + " 1"); }, 5000));

    Out hangup(0x524);
    CommServMsgCompose(&hangup.msg, "4c", id, "BRKB@TRADER.GUI3");
    ASSERT_TRUE(admin.session.PostMsg(&hangup.msg));
    EXPECT_TRUE(vornatest::WaitUntil(
        [&] { return trader.Saw("ROOT.ChatServ hang-up " + std::to_string(id) + " from ROOT@ADMIN.GUI3"); }, 5000));
    // The call is over: a late text finds no call.
    Out late(0x522);
    CommServMsgCompose(&late.msg, "4cc", id, "BRKB@TRADER.GUI3", "still there?");
    EXPECT_FALSE(admin.session.SendMsg(&late.msg, &late.reply));
    // The trader was never told to refuse texts, so this error is the service's own, although it
    // reads like the admin's refusal above.
    EXPECT_EQ(late.Error(), "Connection lost");
}

TEST_F(ChatServiceTest, AWorkstationThatLeavesHangsItsCallsUp)
{
    const std::uint32_t id = Open();
    // No hang-up message is sent; the service has to notice the closed session and tell the other
    // party itself, in the leaver's name.
    trader.session.Close();
    EXPECT_TRUE(vornatest::WaitUntil(
        [&] { return admin.Saw("ROOT.ChatServ hang-up " + std::to_string(id) + " from BRKB@TRADER.GUI3"); }, 10000));
}

TEST_F(ChatServiceTest, CallsToNobodyAndTextsOnOthersCallsAreRefused)
{
    Out nobody(0x521);
    // No such user is set up, so there is nobody to ring, and the error repeats the address as it
    // was given.
    CommServMsgCompose(&nobody.msg, "4c", 0u, "CITX@NOBODY.GUI3");
    EXPECT_FALSE(admin.session.SendMsg(&nobody.msg, &nobody.reply));
    EXPECT_EQ(nobody.Error(), "User not online: CITX@NOBODY.GUI3");

    const std::uint32_t id = Open();
    Workstation other;
    // The intruder is properly logged in, belongs to the receiver's firm and uses the right call
    // id, so the refusal can only rest on its not being a party to the call.
    ASSERT_TRUE(other.Start(router->Endpoint(), "BRKB@OTHER", "other3"));
    Out intrude(0x522);
    CommServMsgCompose(&intrude.msg, "4cc", id, "BRKB@TRADER.GUI3", "let me in");
    EXPECT_FALSE(other.session.SendMsg(&intrude.msg, &intrude.reply)) << "a third party joined the call";
    EXPECT_EQ(intrude.Error(), "Connection lost");
    other.session.Close();
}

} // namespace
