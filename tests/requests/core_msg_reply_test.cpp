// The common reply: its layout, every error its reader reports, and what the dialogs read from it.
#include "CoreMsgReply.h"

#include "BodyBytes.h"

#include <gtest/gtest.h>

namespace {

std::vector<std::uint8_t> ReplyBody(std::uint8_t result, std::uint32_t number, const PackedTime& t, const std::string& info,
                                    const std::string& text, std::uint32_t codePage, std::uint16_t status)
{
    BodyBytes b;
    b.u8(result).u32(number).time(t.year, t.month, t.day, t.hour, t.minute, t.second, t.centisecond).c(info).c(text)
        .u32(codePage).u16(status);
    return b.v;
}

CoreMsgReply Parse(const std::vector<std::uint8_t>& body, Result expected = 0)
{
    CoreMsgReply r;
    EXPECT_EQ(UnpackCoreMsgReply(r, body.data(), std::uint32_t(body.size())), expected);
    return r;
}

CoreMsgReply WithInfo(const std::string& info, std::uint8_t result = 0, std::uint16_t status = 0, std::uint32_t number = 0)
{
    CoreMsgReply r;
    r.result = result;
    r.status = status;
    r.number = number;
    EXPECT_EQ(SetCoreMsgReplyTexts(r, info, ""), Result{0});
    return r;
}

const PackedTime kMoment{2004, 12, 28, 9, 5, 7, 50};

} // namespace

TEST(CoreMsgReply, ReadsEveryField)
{
    const auto body = ReplyBody(0, 123456, kMoment, "id=77", "Order accepted", 1251, 231);
    const CoreMsgReply r = Parse(body);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.number, 123456u);
    EXPECT_EQ(r.moment, kMoment);
    EXPECT_STREQ(r.info_text, "id=77");
    EXPECT_STREQ(r.reply_text, "Order accepted");
    EXPECT_EQ(r.code_page, 1251u);
    EXPECT_EQ(r.status, 231);

    // The answering side writes the same bytes.
    MsgRecord rec;
    ASSERT_EQ(PackCoreMsgReply(rec, r), Result{0});
    EXPECT_EQ(Hex(std::vector<std::uint8_t>(rec.body, rec.body + rec.length)), Hex(body));
}

TEST(CoreMsgReply, ReaderErrors)
{
    const auto good = ReplyBody(1, 2, kMoment, "a", "b", 1251, 3);
    // Every cut of the body, down to nothing, is too short.
    for (std::size_t n = 0; n < good.size(); ++n) {
        CoreMsgReply r;
        EXPECT_EQ(UnpackCoreMsgReply(r, good.data(), std::uint32_t(n)), R_BODY_TOO_SHORT) << n;
    }
    // Month 13 in the moment: field 2.
    const auto badMonth = ReplyBody(0, 2, PackedTime{2004, 13, 1, 0, 0, 0, 0}, "", "", 0, 0);
    EXPECT_EQ(Parse(badMonth, 0x80000702).result, 0);

    // A failed read leaves the reply as it was.
    CoreMsgReply r;
    r.number = 99;
    EXPECT_EQ(UnpackCoreMsgReply(r, badMonth.data(), std::uint32_t(badMonth.size())), 0x80000702u);
    EXPECT_EQ(r.number, 99u);

    // The empty time is a valid moment.
    EXPECT_EQ(Parse(ReplyBody(0, 1, PackedTime{}, "", "", 0, 0)).number, 1u);
}

TEST(CoreMsgReply, LongTextIsCutTo255OnReading)
{
    const CoreMsgReply r = Parse(ReplyBody(0, 1, kMoment, std::string(300, 'i'), std::string(400, 't'), 1251, 0));
    EXPECT_EQ(std::string(r.info_text), std::string(255, 'i'));
    EXPECT_EQ(std::string(r.reply_text), std::string(255, 't'));

    CoreMsgReply w;
    EXPECT_EQ(SetCoreMsgReplyTexts(w, "", std::string(256, 'x')), R_OVERFLOW);
}

TEST(CoreMsgReply, TextIsConvertedFromItsCodePage)
{
    // Windows-1251 and DOS 866 bytes: the reply names the page it used.
    const std::string cp1251 = "\xCF\xF0\xE8\xE2\xB3\xF2";
    CoreMsgReply r = Parse(ReplyBody(0, 1, kMoment, "", cp1251, 1251, 0));
    EXPECT_EQ(CoreMsgReplyText(r), u"Привіт");
    r = Parse(ReplyBody(0, 1, kMoment, "", "\x8F\xE0\xA8\xA2\xA5\xE2", 866, 0));
    EXPECT_EQ(CoreMsgReplyText(r), u"Привет");
}

TEST(CoreMsgReply, FlagAndIdFromInfoText)
{
    struct Case
    {
        const char* info;
        std::int32_t flag;
    };
    for (const Case c : {Case{"flag=7", 7}, Case{"x;flag=12;", 12}, Case{"", -1}, Case{"flag=", 0}, Case{"flags=3", -1}})
        EXPECT_EQ(ReplyFlag(WithInfo(c.info)), c.flag) << c.info;
    EXPECT_EQ(ReplyInfoNumber(WithInfo("id=42"), "id"), 42);
    EXPECT_FALSE(ReplyInfoNumber(WithInfo("flag=1"), "id").has_value());
}

TEST(CoreMsgReply, OrderAndQuoteJudgement)
{
    EXPECT_TRUE(IsOrderReplyAccepted(WithInfo("", 0, 0)));
    EXPECT_FALSE(IsOrderReplyAccepted(WithInfo("", 0, 201))); // a success for editors, not for orders
    EXPECT_FALSE(IsOrderReplyAccepted(WithInfo("", 1, 0)));

    struct Case
    {
        std::uint8_t result;
        std::uint16_t status;
        bool handled;
        std::uint32_t number;
        std::int32_t flag;
    };
    const Case cases[] = {
        {0, 0, true, 500, 9},    // accepted: the side takes the reply's number
        {0, 231, true, 100, 9},  // 231: keeps its number
        {1, 231, true, 100, 9},  // 231 even with a refusal: keeps its number, reads the flag
        {1, 0, false, 100, -1},  // refused
    };
    for (const auto& c : cases) {
        const QuoteSideUpdate u = JudgeQuoteSideReply(WithInfo("flag=9", c.result, c.status, 500), 100);
        EXPECT_EQ(u.handled, c.handled);
        EXPECT_EQ(u.number, c.number);
        EXPECT_EQ(u.flag, c.flag);
    }
}
