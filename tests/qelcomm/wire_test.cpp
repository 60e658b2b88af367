// Message objects, bodies by letters, and the library-router frame in its exact bytes.
#include "CommServRecord.h"
#include "CommWire.h"

#include <gtest/gtest.h>

#include <cstring>

using vorna::detail::DecodeFrame;
using vorna::detail::EncodeFrame;
using vorna::detail::FrameKind;
using vorna::detail::RestampForward;
using vorna::detail::WireFrame;

namespace {

// The explicit size keeps NUL bytes, which a construction from a bare char pointer would stop at.
std::string Bytes(const zmq::message_t& m) { return std::string(static_cast<const char*>(m.data()), m.size()); }

// One reply frame with a different value in each field, so a swapped, shifted or byte-reversed
// field shows up in the comparison.
TEST(CommWire, FrameGoldenBytes)
{
    // The closing NUL is part of the body: bodyLength is 3, and it must come through like any
    // other byte.
    const std::uint8_t body[] = {'h', 'i', 0};
    WireFrame f;
    f.kind = FrameKind::Reply;
    f.msgClass = 126;
    f.header = 12;
    f.type = 0x8702;
    f.flags = 1;
    f.id = 0x0102030405060708ull;
    f.aux = 0xA0B0C0D0;
    f.address = ".ds";
    f.text = "err";
    f.body = body;
    f.bodyLength = 3;
    // Numbers go low byte first: type 0x8702 is 02 87 at offset 4, the id fills offsets 8 to 15
    // and aux 16 to 19. The address and text lengths, 3 and 3, stand at 20 and 22. After these 24
    // bytes come address, text and body with no separators, 33 bytes in all. The body length is
    // not stored; it is what remains, 33 - 24 - 3 - 3 = 3. The pieces are built with explicit
    // sizes because a plain literal would end at its first NUL.
    const std::string expect = std::string("\x01\x06\x7E\x0C\x02\x87\x01\x00", 8) +
                               std::string("\x08\x07\x06\x05\x04\x03\x02\x01", 8) +
                               std::string("\xD0\xC0\xB0\xA0\x03\x00\x03\x00", 8) + ".dserrhi" + std::string(1, '\0');
    const zmq::message_t m = EncodeFrame(f);
    EXPECT_EQ(Bytes(m), expect);

    WireFrame back;
    ASSERT_TRUE(DecodeFrame(m.data(), m.size(), back));
    EXPECT_EQ(back.kind, FrameKind::Reply);
    EXPECT_EQ(back.msgClass, 126);
    EXPECT_EQ(back.header, 12);
    EXPECT_EQ(back.type, 0x8702);
    EXPECT_EQ(back.flags, 1);
    EXPECT_EQ(back.id, 0x0102030405060708ull);
    EXPECT_EQ(back.aux, 0xA0B0C0D0u);
    EXPECT_EQ(back.address, ".ds");
    EXPECT_EQ(back.text, "err");
    // The length is asserted first because the memcmp below reads three bytes through back.body.
    ASSERT_EQ(back.bodyLength, 3u);
    EXPECT_EQ(std::memcmp(back.body, body, 3), 0);
}

// What a client has taken: the count in the id field, nothing else set.
TEST(CommWire, ReadFrameGoldenBytes)
{
    WireFrame f;
    f.kind = FrameKind::Read;
    // 0x10000 has its only set byte at offset 10, the third byte of the id. With address, text and
    // body empty, the frame is exactly the 24-byte head.
    f.id = 0x10000;
    const std::string expect = std::string("\x01\x0C\x00\x00\x00\x00\x00\x00", 8) +
                               std::string("\x00\x00\x01\x00\x00\x00\x00\x00", 8) + std::string(8, '\0');
    const zmq::message_t m = EncodeFrame(f);
    EXPECT_EQ(Bytes(m), expect);
    WireFrame back;
    ASSERT_TRUE(DecodeFrame(m.data(), m.size(), back));
    EXPECT_EQ(back.kind, FrameKind::Read);
    EXPECT_EQ(back.id, 0x10000u);
}

// A forward written over the received frame is byte for byte the frame the router would build,
// and only a frame that keeps its size is written over.
TEST(CommWire, RestampedForwardIsTheEncodedForward)
{
    const std::uint8_t body[] = {'q', 0, 7, 'z'};
    // In each case the frame is rewritten in place just when the sender is as long as address and
    // text together. For "ab" and "cd" that is 2 + 2 = 4, the length of "WXYZ"; for "SIM.x" it is
    // 5 against 11, so the frame cannot hold the new address.
    struct Case {
        std::string to, text, sender;
        bool inPlace;
    };
    const Case cases[] = {
        {"BRKB@TRADER", "", "BRKA@TRADER", true}, // user names of one form
        {"B@BENCH", "", "A@BENCH", true},
        {"ab", "cd", "WXYZ", true},               // the text's room taken too
        {"SIM.x", "", "BRKA@TRADER", false},      // longer sender: a new frame
        {"BRKB@TRADER", "", "A@B", false},        // shorter sender
        {"abc", "", "", false},
    };
    for (const auto& k : cases) {
        WireFrame in;
        in.kind = FrameKind::Msg;
        in.msgClass = 9;
        in.header = 3;
        in.type = 0x8123;
        in.flags = vorna::detail::kFlagWantsReply;
        in.id = 77;
        in.address = k.to;
        in.text = k.text;
        in.body = body;
        in.bodyLength = sizeof body;
        zmq::message_t frame = EncodeFrame(in);
        // RestampForward writes into the frame itself, so its old bytes are copied here for the
        // cases where it must leave them alone.
        const std::string before = Bytes(frame);
        WireFrame decoded;
        ASSERT_TRUE(DecodeFrame(frame.data(), frame.size(), decoded));
        // A forward differs from the received frame in three things: the sender replaces the
        // address, the id is new and the text is empty. Class, header, type, flags and body pass
        // through unchanged.
        WireFrame out = decoded;
        out.address = k.sender;
        out.id = 0xA1B2C3D4E5F60718ull;
        out.text = {};
        // The expected bytes are encoded before the restamp, because out.body is a plain pointer
        // and the frame's memory is about to be rewritten.
        const std::string expect = Bytes(EncodeFrame(out));
        EXPECT_EQ(RestampForward(frame, decoded, k.sender, out.id), k.inPlace) << k.to << " from " << k.sender;
        EXPECT_EQ(Bytes(frame), k.inPlace ? expect : before) << k.to << " from " << k.sender;
    }
}

// Each case spoils one thing in a valid 27-byte frame and looks for a word of the reason, so a
// refusal on other grounds does not pass.
TEST(CommWire, MalformedFramesAreRefused)
{
    WireFrame good;
    good.kind = FrameKind::Msg;
    good.address = "abc";
    const std::string ok = Bytes(EncodeFrame(good));
    // Works on a copy, so the changes of different cases do not add up.
    auto with = [&](std::size_t at, char v) {
        std::string s = ok;
        s[at] = v;
        return s;
    };
    struct Case {
        std::string bytes;
        const char* why;
    };
    // 23 bytes is one short of the head, and kind 13 is one above Read, which is 12. Setting byte
    // 21 to 1 makes the address length 0x0103 = 259, and byte 23 set to 8 makes the text length
    // 0x0800 = 2048. Both also run past the end of the frame, so the length limits have to be
    // checked before the frame's end for these reasons to be given.
    const Case cases[] = {
        {"", "shorter"},
        {ok.substr(0, 23), "shorter"},
        {with(0, 2), "version"},
        {with(1, 0), "kind"},
        {with(1, 13), "kind"},
        {with(20, 4), "beyond"},                            // address longer than the frame
        {with(21, 1), "address too long"},                  // 259 bytes
        {with(23, 8), "text too long"},                     // 2048 bytes
        {ok.substr(0, 24) + std::string("a\0c", 3), "NUL"}, // NUL inside the address
    };
    for (const auto& k : cases) {
        WireFrame f;
        std::string why;
        EXPECT_FALSE(DecodeFrame(k.bytes.data(), k.bytes.size(), f, &why)) << k.why;
        EXPECT_NE(why.find(k.why), std::string::npos) << why;
    }
    // The unspoiled frame must pass, or the refusals above would prove nothing about the changed
    // bytes.
    WireFrame f;
    EXPECT_TRUE(DecodeFrame(ok.data(), ok.size(), f));
}

TEST(CommServMessage, CopyIsIndependentAndKeepsTheReplyToken)
{
    CommServMsg a;
    CommServConstructMsg(&a);
    a.msgClass = 0;
    a.type = 0x522;
    a.header = 12;
    a.replyToken = 99;
    a.sessionId = 3;
    ASSERT_TRUE(CommServSetMsgToAddress(&a, "ROOT.ChatServ"));
    // In the format, c takes a NUL-terminated text and 4 a 32-bit number.
    ASSERT_TRUE(CommServMsgCompose(&a, "c4", "text", 7u));
    CommServMsg b;
    ASSERT_TRUE(CommServConstructMsgCopy(&b, &a));
    // The source is destroyed before the copy is read, so a copy that shared the source's body
    // would fail below.
    CommServDestructMsg(&a);
    EXPECT_STREQ(b.address, "ROOT.ChatServ");
    EXPECT_EQ(b.type, 0x522);
    EXPECT_EQ(b.replyToken, 99u);
    EXPECT_EQ(b.sessionId, 3u);
    const char* text = nullptr;
    std::uint32_t n = 0;
    ASSERT_TRUE(CommServMsgParse(&b, "c4", &text, &n));
    EXPECT_STREQ(text, "text");
    EXPECT_EQ(n, 7u);
    CommServDestructMsg(&b);
    EXPECT_EQ(b.body, nullptr);
}

// 255 characters is the longest address taken; 256 is refused whole rather than cut.
TEST(CommServMessage, AddressLimitAndBodyReplacement)
{
    CommServMsg m;
    CommServConstructMsg(&m);
    EXPECT_TRUE(CommServSetMsgToAddress(&m, std::string(255, 'a').c_str()));
    EXPECT_FALSE(CommServSetMsgToAddress(&m, std::string(256, 'b').c_str()));
    EXPECT_EQ(std::string(m.address), std::string(255, 'a')); // unchanged by the refused one
    ASSERT_TRUE(CommServMsgCompose(&m, "c", "old body"));
    // The length 4 counts the closing NUL, which the c format needs to find the end of the text.
    ASSERT_TRUE(CommServSetMsgBody(&m, "new", 4));
    EXPECT_EQ(m.bodyLength, 4u);
    const char* t = nullptr;
    ASSERT_TRUE(CommServMsgParse(&m, "c", &t));
    EXPECT_STREQ(t, "new");
    // A null body of length 0 empties the message, and a parse of one text then fails instead of
    // giving an empty one.
    ASSERT_TRUE(CommServSetMsgBody(&m, nullptr, 0));
    EXPECT_EQ(m.bodyLength, 0u);
    EXPECT_FALSE(CommServMsgParse(&m, "c", &t));
    EXPECT_TRUE(CommServSetReplyError(&m, "timeout"));
    EXPECT_STREQ(CommServGetReplyError(&m), "timeout");
    // Null clears the error, and the getter then returns null, not an empty text.
    EXPECT_TRUE(CommServSetReplyError(&m, nullptr));
    EXPECT_EQ(CommServGetReplyError(&m), nullptr);
    CommServDestructMsg(&m);
}

TEST(CommServMessage, PartialParseReadsTextsUntilTheBodyEnds)
{
    CommServMsg m;
    CommServConstructMsg(&m);
    // The last text is empty on purpose: the loop below must tell an empty text from the end of
    // the body.
    ASSERT_TRUE(CommServMsgCompose(&m, "ccc", ".ds", "ROOT", ""));
    std::vector<std::string> seen;
    for (int round = 0; round < 2; ++round) { // a parse begun again starts from the top
        seen.clear();
        CommServParseContext ctx;
        ASSERT_TRUE(CommServMsgBeginPartialParse(&m, &ctx));
        const char* t = nullptr;
        while (CommServMsgPartialParse(&m, &ctx, "c", &t)) seen.push_back(t);
        EXPECT_FALSE(CommServMsgPartialParse(&m, &ctx, "c", &t)); // stays failed
        CommServMsgEndPartialParse(&m, &ctx);
        EXPECT_FALSE(CommServMsgPartialParse(&m, &ctx, "c", &t)); // ended
    }
    EXPECT_EQ(seen, (std::vector<std::string>{".ds", "ROOT", ""}));
    // Full parse of more than the body holds fails.
    const char *a, *b, *c, *d;
    EXPECT_FALSE(CommServMsgParse(&m, "cccc", &a, &b, &c, &d));
    CommServDestructMsg(&m);
}

// A record goes into a message and back; type, header, address and the packed body bytes must
// survive.
TEST(CommServMessage, RecordRoundTrip)
{
    MsgRecord rec;
    rec.type = 22;
    rec.header = 13;
    ASSERT_FALSE(Failed(rec.SetAddress("ROOT.BackServ")));
    ASSERT_FALSE(Failed(rec.Pack("2c", 5, "order")));
    CommServMsg m;
    CommServConstructMsg(&m);
    ASSERT_TRUE(MsgRecordToCommMsg(m, rec));
    EXPECT_EQ(m.type, 22);
    EXPECT_EQ(m.header, 13);
    EXPECT_STREQ(m.address, "ROOT.BackServ");
    MsgRecord back;
    ASSERT_FALSE(Failed(MsgRecordFromCommMsg(back, m)));
    EXPECT_EQ(back.type, 22);
    EXPECT_STREQ(back.address, "ROOT.BackServ");
    ASSERT_EQ(back.length, rec.length);
    EXPECT_EQ(std::memcmp(back.body, rec.body, rec.length), 0);
    CommServDestructMsg(&m);
}

} // namespace
