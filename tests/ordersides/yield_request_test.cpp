// The yield request: the request block byte for byte, the dropped replies, and the exchange with
// the simulated yield service over loopback (answers in both directions, refusals).
#include "YieldRequest.h"

#include "BcdNumber.h"
#include "OrderSidesSupport.h"
#include "Profile.h"
#include "SimDsFixture.h"
#include "WindowMessages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include <unistd.h>

using namespace sidetest;

namespace {

// The block is 48 bytes long: the selector at 0, the name at 2, the date at 16, the kind at 24,
// the price at 26 and the yield at 34. Numbers are stored low byte first. The name field has 8
// bytes, one of them for the closing zero, which is why only 7 characters fit.
YieldBlock Golden()
{
    return YieldBlock{
        0x01, 0x00,                                     // selector 1
        'G', 'A', 'Z', 'P', 'B', 'O', 'N', 0x00,        // the name cut to 7 characters
        0, 0, 0, 0, 0, 0,                               // not used
        0x55, 0x55, 0x55, 0x55, 0xCD, 0x30, 0xE6, 0x40, // 3 June 2024 10:00 as an OLE date
        0x02, 0x00,                                     // kind 2: price given
        0x00, 0x00, 0x00, 0x00, 0x09, 0x95, 0x00, 0x00, // price 99.5 (16.5)
        0, 0, 0, 0, 0, 0, 0, 0,                         // yield: not filled
        0, 0, 0, 0, 0, 0,                               // not used
    };
}

BcdPrice16 Price(const char* text)
{
    BcdPrice16 p;
    EXPECT_EQ(p.SetText(text), Result{0});
    return p;
}

// A yield can be negative, as in the "-1.25" used below, so it needs the signed format. Text that
// cannot be converted is recorded as a failure, but the test goes on with the value as it is.
BcdNumber<BCD_SIGNED_PRICE> Yield(const char* text)
{
    BcdNumber<BCD_SIGNED_PRICE> y;
    EXPECT_EQ(y.SetText(text), Result{0});
    return y;
}

} // namespace

TEST(YieldBlockForm, PriceGivenIsByteExact)
{
    const BcdPrice16 price = Price("99.5");
    const YieldBlock block = MakeYieldBlock(QStringLiteral("GAZPBOND12"), YIELD_KIND_YIELD_WANTED, price.data(), 1, Sec(0));
    EXPECT_EQ(block, Golden());
    EXPECT_EQ(YieldBlockSelector(block), 1);
    EXPECT_EQ(YieldBlockKind(block), 2);
    EXPECT_EQ(YieldBlockIssue(block), "GAZPBON");
    // An OLE date counts days from 30 December 1899 with the time of day as a fraction. 3 June
    // 2024 is day 45446, and 10:00 adds 10/24. Sec(0) is thus ten o'clock on that day.
    EXPECT_DOUBLE_EQ(YieldBlockMoment(block), 45446.0 + 10.0 / 24.0);
}

TEST(YieldBlockForm, YieldGivenFillsOnlyTheYield)
{
    const auto yield = Yield("-1.25");
    const YieldBlock block = MakeYieldBlock(QStringLiteral("OFZ"), YIELD_KIND_PRICE_WANTED, yield.data(), 0, Sec(0));
    EXPECT_EQ(YieldBlockIssue(block), "OFZ");
    EXPECT_EQ(YieldBlockKind(block), 1);
    // One value pointer serves both directions, and the kind decides where its 8 bytes go: kind 1
    // asks for a price and fills the yield field, kind 2 asks for a yield and fills the price
    // field. The field of the wanted value stays zero.
    EXPECT_EQ(0, std::memcmp(block.data() + YIELD_OFS_YIELD, yield.data(), 8));
    EXPECT_EQ(std::vector<std::uint8_t>(block.begin() + YIELD_OFS_PRICE, block.begin() + YIELD_OFS_PRICE + 8),
              std::vector<std::uint8_t>(8, 0));
    // Any other kind carries no value.
    const YieldBlock other = MakeYieldBlock(QStringLiteral("OFZ"), 3, yield.data(), 0, Sec(0));
    EXPECT_EQ(std::vector<std::uint8_t>(other.begin() + YIELD_OFS_PRICE, other.end()),
              std::vector<std::uint8_t>(other.size() - YIELD_OFS_PRICE, 0));
    EXPECT_EQ(YieldBlockKind(other), 3);
}

TEST(YieldServiceAddress, ReadFromTheRootSectionWithItsDefault)
{
    // The process id in the directory name keeps test runs going on at the same time from writing
    // to the same file.
    const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / ("yieldaddr-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    struct Case {
        const char* content;
        std::string address;
    };
    for (const Case& c : {Case{"", "<.yield"}, Case{"[ROOT]\nYieldServ=ROOT.yield2\n", "ROOT.yield2"}}) {
        const auto file = dir / "QelGUI.ini";
        // The stream is a temporary that closes at the end of this statement, so the content is on
        // disk before the address is read.
        std::ofstream(file) << c.content;
        EXPECT_EQ(ReadYieldServiceAddress(ProfileFile(file.string())), c.address) << c.content;
    }
    std::ofstream(dir / "QelGUI.ini") << "[ROOT]\nYieldServ=" << std::string(200, 'x') << "\n";
    // A longer address is cut to 127 characters, not rejected.
    EXPECT_EQ(ReadYieldServiceAddress(ProfileFile((dir / "QelGUI.ini").string())), std::string(127, 'x'));
    std::filesystem::remove_all(dir);
}

TEST(YieldReply, OnlyA52ByteAnswerToALiveWindowIsPosted)
{
    ScopedTarget target({7});
    struct Case {
        std::size_t length;
        const char* error;
        WindowId window;
        bool posted;
    };
    // A reply is 52 bytes: 4 bytes in front and the 48-byte block. Each case after the first
    // breaks one condition: the length, the error mark, or the window, since only window 7 is
    // registered.
    for (const Case& c : {Case{52, nullptr, 7, true}, Case{51, nullptr, 7, false}, Case{53, nullptr, 7, false},
                          Case{0, nullptr, 7, false}, Case{52, "timeout", 7, false}, Case{52, nullptr, 8, false}}) {
        std::vector<std::uint8_t> body(c.length);
        for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<std::uint8_t>(i);
        CommServMsg reply;
        CommServConstructMsg(&reply);
        if (!body.empty()) CommServSetMsgBody(&reply, body.data(), static_cast<std::uint32_t>(body.size()));
        if (c.error) CommServSetReplyError(&reply, c.error);
        // The void pointer carries the window's id as a number and is not an address, so nothing
        // dangles if the window goes away before the reply comes.
        OnYieldReply(&reply, reinterpret_cast<void*>(static_cast<std::uintptr_t>(c.window)));
        CommServDestructMsg(&reply);
        auto posts = target.recorder.Take();
        ASSERT_EQ(posts.size(), c.posted ? 1u : 0u) << c.length << " " << (c.error ? c.error : "") << " " << c.window;
        if (!c.posted) continue;
        EXPECT_EQ(posts[0].message, UM_YIELDREPLY);
        EXPECT_EQ(posts[0].window, 7u);
        auto* block = dynamic_cast<PayloadOf<YieldBlock>*>(posts[0].payload.get());
        ASSERT_NE(block, nullptr);
        // Byte i of the body holds i, so a block whose bytes start at 4 proves that the first 4
        // bytes were skipped and the rest kept its order.
        for (std::size_t i = 0; i < YIELD_BLOCK_SIZE; ++i) EXPECT_EQ(block->value[i], i + 4) << i;
    }
}

// ---- against the simulated service ----------------------------------------------------------------

namespace {

class YieldSim : public vornatest::SimDsFixture {
public:
    YieldSim() : SimDsFixture(Options()) {}

    void SetUp() override
    {
        SimDsFixture::SetUp();
        SetYieldServiceAddress(YIELD_DEFAULT_ADDRESS);
        // The request takes its moment from the local clock. Fixing the clock at 10:00 on 3 June
        // 2024 makes that moment equal to Sec(0), which the expected block is built with. The
        // previous source is kept so that TearDown can put it back for other tests.
        previous_ = SetLocalTimeSource([] { return LocalDateTime{2024, 6, 3, 10, 0, 0, 0}; });
    }
    void TearDown() override
    {
        SetLocalTimeSource(previous_);
        SimDsFixture::TearDown();
    }

    // The block of the next UM_YIELDREPLY to window 7.
    YieldBlock NextAnswer()
    {
        // The checks in this function do not stop the test, so a zeroed block is returned when no
        // answer arrives or its payload has another type.
        YieldBlock out{};
        EXPECT_TRUE(vornatest::WaitUntil([&] { return target.recorder.Count() > 0; }, 5000));
        auto posts = target.recorder.Take();
        EXPECT_EQ(posts.size(), 1u);
        if (posts.empty()) return out;
        EXPECT_EQ(posts[0].message, UM_YIELDREPLY);
        EXPECT_EQ(posts[0].wparam, 0u);
        auto* block = dynamic_cast<PayloadOf<YieldBlock>*>(posts[0].payload.get());
        EXPECT_NE(block, nullptr);
        return block ? block->value : out;
    }

    ScopedTarget target{{7}};

private:
    static vornatest::SimDsOptions Options()
    {
        vornatest::SimDsOptions o;
        o.dirPrefix = "yield";
        o.user.name = "YLD@ROOT";
        return o;
    }
    LocalTimeSource previous_;
};

} // namespace

TEST_F(YieldSim, PriceToYieldAndBack)
{
    const BcdPrice16 price = Price("99.5");
    ASSERT_NE(RequestYieldCalc(QStringLiteral("OFZ2601"), YIELD_KIND_YIELD_WANTED, price.data(), 7, 1, session), 0);
    const YieldBlock answer = NextAnswer();
    // The service answers the block as it was sent, the yield filled in.
    YieldBlock expected = MakeYieldBlock(QStringLiteral("OFZ2601"), YIELD_KIND_YIELD_WANTED, price.data(), 1, Sec(0));
    // The exact yield is not known beforehand, so the answer's own yield is copied into the
    // expected block. The comparison then covers the remaining bytes, and the yield itself is
    // checked by range below.
    std::memcpy(expected.data() + YIELD_OFS_YIELD, answer.data() + YIELD_OFS_YIELD, 8);
    EXPECT_EQ(answer, expected);
    BcdNumber<BCD_SIGNED_PRICE> yield;
    std::memcpy(yield.data(), answer.data() + YIELD_OFS_YIELD, 8);
    EXPECT_FALSE(yield.IsZero());
    // The demo's OFZ2601 pays a coupon above eight per cent: below par it yields more than that.
    EXPECT_GT(std::stod(yield.ToText()), 8.0);
    EXPECT_LT(std::stod(yield.ToText()), 12.0);

    // The yield given back yields the price again, for the other pair of the dialog.
    ASSERT_NE(RequestYieldCalc(QStringLiteral("OFZ2601"), YIELD_KIND_PRICE_WANTED, yield.data(), 7, 0, session), 0);
    const YieldBlock back = NextAnswer();
    EXPECT_EQ(YieldBlockSelector(back), 0);
    EXPECT_EQ(YieldBlockKind(back), 1);
    EXPECT_EQ(0, std::memcmp(back.data() + YIELD_OFS_PRICE, price.data(), 8));
    EXPECT_EQ(0, std::memcmp(back.data() + YIELD_OFS_YIELD, yield.data(), 8));
}

TEST_F(YieldSim, RefusedAndOrphanedAnswersAreDropped)
{
    const BcdPrice16 zero;
    const BcdPrice16 price = Price("101");
    // A price of zero is refused; an answer for a window that is gone is dropped; the replies come
    // in order, so the last request's answer arrives after the first two were handled.
    ASSERT_NE(RequestYieldCalc(QStringLiteral("OFZ2601"), YIELD_KIND_YIELD_WANTED, zero.data(), 7, 0, session), 0);
    ASSERT_NE(RequestYieldCalc(QStringLiteral("OFZ2601"), YIELD_KIND_YIELD_WANTED, price.data(), 9, 0, session), 0);
    ASSERT_NE(RequestYieldCalc(QStringLiteral("OFZ2601"), YIELD_KIND_YIELD_WANTED, price.data(), 7, 1, session), 0);
    const YieldBlock answer = NextAnswer();
    // Only the last request used selector 1 for window 7, so this value shows that the answer
    // belongs to it and not to the refused first one.
    EXPECT_EQ(YieldBlockSelector(answer), 1);
    EXPECT_EQ(target.recorder.Count(), 0u);
}
