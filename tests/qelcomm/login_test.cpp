// Identification against the simulator's user table and the events of a login.
#include "SimHarness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace qtest;

namespace {

// The fixture starts a router for each test but opens no client, since the login itself is under
// test. Each test's clients are locals of its body, so they are gone before sim, a member of the
// fixture, is destroyed.
struct LoginTest : ::testing::Test {
    Sim sim;
    void SetUp() override { ASSERT_TRUE(sim.router.Start()) << sim.router.LastError(); }
};

TEST_F(LoginTest, GoodLoginGivesChannelListThenVersionEvent)
{
    Client c;
    ASSERT_TRUE(c.Open(sim.router.Endpoint()));
    ASSERT_TRUE(c.Login("brka@trader", "trader1")); // names compare without regard to case
    ASSERT_TRUE(c.rec.WaitEvent(COMMSERV_EV_CONNECTED));
    const auto all = c.rec.All();
    // Must stop the test here: the lines below index all[0] and all[1].
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(all[0].type, COMMSERV_EV_CONNECTED_LIST);
    EXPECT_EQ(all[1].type, COMMSERV_EV_CONNECTED);
    EXPECT_EQ(all[1].texts, std::vector<std::string>{"msgcurver=60 msgprevver=60"});
    const auto& list = all[0].texts;
    // The login gave the name in lower case, yet the list carries it in upper case, so this search
    // is for the exact upper-case form.
    EXPECT_NE(std::find(list.begin(), list.end(), "BRKA@TRADER"), list.end());
    EXPECT_NE(std::find(list.begin(), list.end(), ".Voice"), list.end());
    EXPECT_TRUE(c.session.IsLoggedIn());
}

// Every case expects the same text, so the answer does not tell an unknown name from a wrong
// password.
TEST_F(LoginTest, RefusedLoginsReturnZeroWithTextAndEvent)
{
    struct Case {
        const char* name;
        const char* password;
        const char* extra;
    };
    const Case cases[] = {
        {"BRKA@TRADER", "wrong", kExtra},   // wrong password
        {"BRKA@TRADER", "trader1", "XXX"}, // wrong extra password
        {"NOBODY@FIRM9", "trader1", kExtra}, // unknown user
        {"BRKA@TRADER", "trader1", ""},     // no extra password
        {"", "trader1", kExtra},             // no name
    };
    for (const auto& k : cases) {
        // A new client for each case starts with no events, so entry [0] below belongs to this
        // case's login and not to an earlier one.
        Client c;
        ASSERT_TRUE(c.Open(sim.router.Endpoint()));
        EXPECT_FALSE(c.Login(k.name, k.password, k.extra)) << k.name << " " << k.extra;
        EXPECT_STREQ(CommServGetLastError(), "Wrong user name or password");
        ASSERT_TRUE(c.rec.WaitEvent(COMMSERV_EV_LOGINFAILED));
        EXPECT_EQ(c.rec.Events(COMMSERV_EV_LOGINFAILED)[0].texts,
                  std::vector<std::string>{"Wrong user name or password"});
        EXPECT_TRUE(c.rec.Events(COMMSERV_EV_CONNECTED).empty());
        EXPECT_FALSE(c.session.IsLoggedIn());
    }
}

TEST_F(LoginTest, IdentifyWithoutPasswordAttachesButMaySendNothing)
{
    Client c;
    ASSERT_TRUE(c.Open(sim.router.Endpoint()));
    EXPECT_TRUE(c.session.Identify("GUI3", nullptr, nullptr));
    // Identify returning success here does not show that the link is up. Without this wait the
    // send below could fail for want of a link, and not because the router denies it.
    ASSERT_TRUE(WaitUntil([&] { return c.session.IsLinkUp(); }));
    Msg req("SIM.test", 1);
    Msg reply;
    EXPECT_FALSE(c.session.SendMsg(req.get(), reply.get()));
    // Stops the test on null, because the next line builds a std::string from this pointer.
    ASSERT_NE(CommServGetReplyError(reply.get()), nullptr);
    EXPECT_NE(std::string(CommServGetReplyError(reply.get())).find("Access denied"), std::string::npos);
    EXPECT_FALSE(c.session.GroupContainsUser("Commanders", "ROOT@ADMIN"));
    EXPECT_TRUE(sim.LogHas("not logged in"));
}

TEST_F(LoginTest, ReloginWithEmptyPasswordUsesTheLastGoodLogin)
{
    Client c;
    ASSERT_TRUE(c.Open(sim.router.Endpoint()));
    ASSERT_TRUE(c.Login("BRKA@TRADER", "trader1"));
    // The same session logs in again while it is already logged in as this user, and is accepted;
    // a second client doing so is refused, as the next test shows.
    EXPECT_TRUE(c.Login("BRKA@TRADER", ""));
    // Another name gets no stored password.
    EXPECT_FALSE(c.Login("BRKB@TRADER", ""));
}

TEST_F(LoginTest, SecondLoginOfAConnectedUserIsRefused)
{
    Client a, b;
    ASSERT_TRUE(a.Open(sim.router.Endpoint()));
    ASSERT_TRUE(b.Open(sim.router.Endpoint()));
    ASSERT_TRUE(a.Login("BRKA@TRADER", "trader1"));
    // The credentials are right, so the refusal carries its own text and not the one for a wrong
    // password.
    EXPECT_FALSE(b.Login("BRKA@TRADER", "trader1"));
    EXPECT_NE(std::string(CommServGetLastError()).find("already connected"), std::string::npos);
}

// The client gives the link up after a silence the router did not see as one (its thread was
// held): it comes back logged in, once, and its requests are served again; the router may still
// hold the user on the old connection when the new one logs in.
TEST_F(LoginTest, ALinkGivenUpForSilenceLogsInAgainWhileTheRouterStillHeldTheUser)
{
    Client c;
    ASSERT_TRUE(c.Open(sim.router.Endpoint()));
    ASSERT_TRUE(c.Login("BRKA@TRADER", "trader1"));
    // The sleep lasts 500 ms longer than kLinkTimeoutMs, so the silence outlasts the client's
    // limit while the held router cannot act on the loss.
    sim.router.Run([](vorna::sim::ServiceHost&) { std::this_thread::sleep_for(std::chrono::milliseconds(kLinkTimeoutMs + 500)); });
    // The loss has to be seen first: until then IsLoggedIn could still be true from the first
    // login, and the next wait would pass at once.
    ASSERT_TRUE(c.rec.WaitEvent(COMMSERV_EV_DISCONNECTED, 1, 5000));
    ASSERT_TRUE(WaitUntil([&] { return c.session.IsLoggedIn(); }, 10000));
    Msg req("SIM.test", 1);
    Msg reply;
    EXPECT_TRUE(c.session.SendMsg(req.get(), reply.get())) << CommServGetLastError();
    // Being logged in at the end is not enough: a failed attempt on the way, later made good by
    // another, would leave this line in the log.
    for (const auto& line : c.Log()) EXPECT_EQ(line.find("automatic re-login failed"), std::string::npos) << line;
    EXPECT_EQ(c.rec.Events(COMMSERV_EV_DISCONNECTED).size(), 1u);
}

TEST_F(LoginTest, NoPasswordReachesEitherLog)
{
    Client c;
    ASSERT_TRUE(c.Open(sim.router.Endpoint()));
    // One refused and one accepted login, so that both paths have had a password to log before the
    // search.
    EXPECT_FALSE(c.Login("BRKA@TRADER", "secretWrong1"));
    ASSERT_TRUE(c.Login("BRKA@TRADER", "trader1"));
    c.session.Close();
    // Waits until the router has logged the departure, so the lines copied next cover the client's
    // whole stay.
    ASSERT_TRUE(WaitUntil([&] { return sim.LogHas("gone"); }));
    std::vector<std::string> lines = sim.Log();
    const auto clientLines = c.Log();
    lines.insert(lines.end(), clientLines.begin(), clientLines.end());
    // With no lines at all the loop below would check nothing and pass.
    ASSERT_FALSE(lines.empty());
    for (const auto& l : lines) {
        EXPECT_EQ(l.find("secretWrong1"), std::string::npos) << l;
        EXPECT_EQ(l.find("trader1"), std::string::npos) << l;
        EXPECT_EQ(l.find(kExtra), std::string::npos) << l;
    }
}

TEST_F(LoginTest, NotOpenAndNoRouterAreFailuresNotHangs)
{
    CommServSession closed;
    EXPECT_FALSE(closed.Identify("BRKA@TRADER", "trader1", kExtra));
    EXPECT_STRNE(CommServGetLastError(), "");

    Client c;
    CommServSettings s;
    sim.router.Stop();
    // Open succeeds with no router listening; it is the login that fails, once its 300 ms have run
    // out.
    ASSERT_TRUE(c.Open(sim.router.Endpoint(), 300));
    EXPECT_FALSE(c.Login("BRKA@TRADER", "trader1"));
    EXPECT_NE(std::string(CommServGetLastError()).find("timeout"), std::string::npos);
    // Nothing is reachable: the library says so once it gives up waiting for the link.
    ASSERT_TRUE(c.rec.WaitEvent(COMMSERV_EV_ERROR));
    // rfind from position 0 can match only at the start, so this checks the prefix and leaves the
    // rest of the text free.
    EXPECT_EQ(c.rec.Events(COMMSERV_EV_ERROR)[0].texts[0].rfind("CONNECTFAILED", 0), 0u);
}

} // namespace
