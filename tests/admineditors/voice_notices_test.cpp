// Notices reach the voice program's address with header byte 12 and the documented bodies.
#include "AdminEditorsTestSupport.h"
#include "OffscreenApp.h"
#include "VoiceNotices.h"

#include <gtest/gtest.h>

using admineditorstest::Bytes;
using admineditorstest::EditorSimTest;

namespace {

class VoiceNoticesTest : public EditorSimTest {};

TEST_F(VoiceNoticesTest, BeepReachesTheVoiceSinkAsType1292WithTheKind)
{
    VoiceBeep(16);
    const auto got = VoiceMessages(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].to, ".Voice");
    EXPECT_EQ(got[0].type, 1292);
    EXPECT_EQ(got[0].header, 12);
    EXPECT_EQ(got[0].replyToken, 0u); // posted, nobody waits
    EXPECT_EQ(got[0].body, Bytes({16, 0, 0, 0}));
}

TEST_F(VoiceNoticesTest, CallEventsCarryBothHalvesOfTheCallKey)
{
    struct Case {
        int event, flag;
        std::uint64_t key;
        std::vector<std::uint8_t> body;
    };
    const Case cases[] = {
        // an error line for a call not in the list: both halves all ones
        {kVoiceCallErrorLog, 1, ~0ull, Bytes({7, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
        // call id low, hang-up stamp high
        {kVoiceCallHeld, 0, 0x0000000200000001ull, Bytes({6, 0, 1, 0, 0, 0, 2, 0, 0, 0})},
        // new rows of the trades and reports lists: key 0
        {kVoiceNewTrade, 1, 0, Bytes({8, 1, 0, 0, 0, 0, 0, 0, 0, 0})},
        {kVoiceNewReport, 1, 0, Bytes({9, 1, 0, 0, 0, 0, 0, 0, 0, 0})},
    };
    for (const Case& c : cases) VoiceCallEvent(c.event, c.flag, c.key);
    const auto got = VoiceMessages(std::size(cases));
    ASSERT_EQ(got.size(), std::size(cases));
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].type, 1296) << i;
        EXPECT_EQ(got[i].header, 12) << i;
        EXPECT_EQ(got[i].body, cases[i].body) << i;
    }
}

TEST_F(VoiceNoticesTest, SpokenTextIsFollowedByTheKeptMode)
{
    VoiceSetMode(3);
    VoiceSay(QStringLiteral("FIRM.USER"));
    const auto got = VoiceMessages(3);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].type, 1287);
    EXPECT_EQ(got[0].body, Bytes({3}));
    EXPECT_EQ(got[1].type, 1281);
    EXPECT_EQ(got[1].body, Bytes({'F', 'I', 'R', 'M', '.', 'U', 'S', 'E', 'R', 0}));
    EXPECT_EQ(got[2].type, 1287);
    EXPECT_EQ(got[2].body, Bytes({3}));
    EXPECT_EQ(VoiceMode(), 3);
    VoiceSetMode(0);
}

TEST_F(VoiceNoticesTest, IntercomTypesMapToTwoOneZero)
{
    VoiceSetIntercomType(1);
    VoiceSetIntercomType(2);
    VoiceSetIntercomType(3);
    const auto got = VoiceMessages(3);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].type, 1299);
    EXPECT_EQ(got[0].body, Bytes({2, 0, 0, 0}));
    EXPECT_EQ(got[1].body, Bytes({1, 0, 0, 0}));
    EXPECT_EQ(got[2].body, Bytes({0, 0, 0, 0}));
}

// Without a voice program (nothing listens, the session is closed) a notice is lost quietly: no
// box, no beep, nothing sent, and the notices after it still go out.
TEST_F(VoiceNoticesTest, ANoticeThatCannotBePostedIsLostWithoutReport)
{
    vornatest::Boxes().Taken();
    const int beeps = vornatest::Boxes().Beeps();
    session.Close();
    VoiceBeep();
    VoiceCallEvent(kVoiceCallPlaced, 0, 5);
    VoiceSetMode(2);
    EXPECT_TRUE(vornatest::Boxes().Taken().empty());
    EXPECT_EQ(vornatest::Boxes().Beeps(), beeps);
    EXPECT_EQ(VoiceMode(), 2); // the mode is kept for the next spoken text all the same
    VoiceSetMode(0);
    EXPECT_TRUE(Voice().Received().empty());
}

} // namespace
