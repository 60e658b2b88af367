// Golden bytes of the packed request bodies, their defaults, and the receiving side's checks.
#include "MsgBodies.h"

#include "BodyBytes.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Packs a body and returns just the bytes in use. It has to use EXPECT, because ASSERT returns
// without a value and compiles only in void functions; after a failure the caller still gets
// whatever length the record holds.
template <class Body> std::vector<std::uint8_t> Packed(const Body& b)
{
    MsgRecord rec;
    EXPECT_EQ(PackBody(rec, b), Result{0});
    return std::vector<std::uint8_t>(rec.body, rec.body + rec.length);
}

// Builds a packed decimal from its text; a text that is refused fails the test and is named in the
// message.
template <class T> T Bcd(const char* text)
{
    T v;
    EXPECT_EQ(v.SetText(text), Result{0}) << text;
    return v;
}

// A macro and not a function, so that a failed ASSERT leaves the test itself and reports the line
// of the field. For the same reason it can stand only in a void function.
#define FILL(field, text) ASSERT_EQ(FillText(field, text), Result{0})

// 16.5 12.5, 16.0 7, signed 26.2 1.50 and -1.50, signed 26.2 zero.
const std::initializer_list<std::uint8_t> kPrice12_5 = {0, 0, 0, 0, 0x01, 0x25, 0, 0};
const std::initializer_list<std::uint8_t> kQty7 = {0, 0, 0, 0, 0, 0, 0, 0x07};
const std::initializer_list<std::uint8_t> kAmount1_50 = {0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x50};
// Signed amounts are stored with an offset: 8 followed by 25 zeros, plus the value in hundredths.
// For -1.50 that is 8000...0000 minus 150, hence 7999...9850. Zero therefore starts with 0x80 and
// is not all zero bytes.
const std::initializer_list<std::uint8_t> kAmountMinus1_50 = {0x79, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99,
                                                               0x99, 0x99, 0x99, 0x99, 0x98, 0x50};
const std::initializer_list<std::uint8_t> kAmountZero = {0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

} // namespace

// One letter for each field in packing order: 1, 2 and 4 are integers of that many bytes, c is a
// text closed by a NUL, o a wide text, % a decimal and t a time. The letters fix order and kind,
// but % covers decimals of 8 and of 13 bytes, so widths are left to the golden bytes below.
TEST(RequestBodies, LettersOfEveryBody)
{
    EXPECT_EQ(BodyLetters<MsgFirm>(), "14cccocc1");
    EXPECT_EQ(BodyLetters<MsgIssue>(), "14ccccoc%cc%4411t%11%%tt11cc%");
    EXPECT_EQ(BodyLetters<MsgWorkstation>(), "144cccccc1");
    EXPECT_EQ(BodyLetters<MsgTrade>(), "141114cc44%%%1%t%1cc44c14ctc4c");
    EXPECT_EQ(BodyLetters<MsgRegistry>(), "14ccc1");
    EXPECT_EQ(BodyLetters<MsgNews>(), "14c1coccot");
    EXPECT_EQ(BodyLetters<MsgRightSale>(), "144c4c11");
    EXPECT_EQ(BodyLetters<MsgOrder>(), "1414cc4c1%%1c4c1111%%12");
    EXPECT_EQ(BodyLetters<MsgQuote>(), "14414c4%%%1c1cc12");
    EXPECT_EQ(BodyLetters<MsgCryptoTest>(), "1");
    EXPECT_EQ(BodyLetters<MsgAssetOut>(), "1cccc1%4");
}

TEST(RequestBodies, FreshOrderHasBlanksAndSignedZero)
{
    MsgOrder m;
    // A member that InitMsgOrder forgot would show up as 5A in the packed bytes.
    std::memset(static_cast<void*>(&m), 0x5A, sizeof m); // whatever was on the stack
    InitMsgOrder(m);
    const auto bytes = Packed(m);
    const std::string z8 = "00 00 00 00 00 00 00 00";
    // Three defaults are not zero bytes: the one-character codes are blanks (20), an empty signed
    // amount starts with 80, and the other numbers are 0. An empty text is its NUL alone.
    EXPECT_EQ(Hex(bytes), "20 " "00 00 00 00 " "20 " "00 00 00 00 " "00 " "00 " // action id type issueID name i_code
                          "00 00 00 00 " "00 " "00 " + z8 + " " + z8 +           // firmID firm_name type_wks price qty
                          " 20 " "00 " "00 00 00 00 " "00 " "00 00 00 00 " + z8 + // paycond memo ext_id settl 4 bytes act
                          " 80 00 00 00 00 00 00 00 00 00 00 00 00 " "00 " "00 00"); // max_asset mm leave
}

TEST(RequestBodies, OrderGolden)
{
    MsgOrder m;
    // Nearly every member gets a value of its own, so that two swapped fields change the bytes.
    InitMsgOrder(m);
    m.msg_action = 'U';
    m.id = 0x01020304;
    m.type = 'A';
    m.issueID = 17;
    FILL(m.issue_name, "BOND1");
    FILL(m.i_code, "AR1");
    m.firmID = 5;
    FILL(m.firm_name, "FIRMA");
    m.price = Bcd<BcdPrice>("12.5");
    m.qty = Bcd<BcdQuantity>("7");
    m.paycond = 'S';
    FILL(m.memo, "m");
    m.ext_id = 9;
    FILL(m.settl_pair, "SP");
    m.quote_order = 2;
    m.order_type = 3;
    m.catalyst = 4;
    m.all_non = 1;
    m.max_asset = Bcd<BcdAmount>("1.5");
    m.mm = 6;
    m.leave = ORDER_LEAVE_GTC;

    BodyBytes e;
    // The u8(0) after FIRMA and the zeros(8) before the amount are members this test leaves at
    // their defaults; they still take their place in the body. ORDER_LEAVE_GTC goes out as 65000,
    // which fits the unsigned two-byte field.
    e.u8('U').u32(0x01020304).u8('A').u32(17).c("BOND1").c("AR1").u32(5).c("FIRMA").u8(0).raw(kPrice12_5).raw(kQty7)
        .u8('S').c("m").u32(9).c("SP").u8(2).u8(3).u8(4).u8(1).zeros(8).raw(kAmount1_50).u8(6).u16(65000);
    EXPECT_EQ(Hex(Packed(m)), Hex(e.v));
}

TEST(RequestBodies, FirmGoldenAndEmptyWideName)
{
    MsgFirm f;
    InitMsgFirm(f);
    f.msg_action = 'N';
    FILL(f.name, "FIRMA");
    FILL(f.connect_addresses, "10.0.0.1");
    FILL(f.properties, "P");
    FILL(f.phone, "123");
    FILL(f.city, "Kyiv");
    BodyBytes e;
    // An empty wide name still takes four bytes, the mark FE FF and a two-byte NUL, where an empty
    // narrow text takes one.
    e.u8('N').u32(0).c("FIRMA").c("10.0.0.1").c("P").raw({0xFE, 0xFF, 0x00, 0x00}).c("123").c("Kyiv").u8(' ');
    EXPECT_EQ(Hex(Packed(f)), Hex(e.v));

    FILL(f.full_name, u"Фірма");
    f.deleted = '*';
    BodyBytes e2;
    e2.u8('N').u32(0).c("FIRMA").c("10.0.0.1").c("P").o(u"Фірма").c("123").c("Kyiv").u8('*');
    EXPECT_EQ(Hex(Packed(f)), Hex(e2.v));
}

TEST(RequestBodies, IssueGolden)
{
    MsgIssue m;
    InitMsgIssue(m);
    m.msg_action = 'U';
    m.id = 42;
    FILL(m.name, "ISS");
    FILL(m.properties, "p");
    FILL(m.registration_number, "R1");
    FILL(m.ISIN, "UA0000000001");
    FILL(m.full_name, u"Bond");
    FILL(m.currency, "UAH");
    m.nominal = Bcd<BcdPrice>("12.5");
    FILL(m.price_currency, "UAH");
    FILL(m.settl_currency, "USD");
    m.total_amt = Bcd<BcdQuantity>("7");
    m.type = 0x80C;
    m.issue_type = 255;
    m.end_ipo = PackedTime{2004, 12, 28, 9, 5, 7, 0};
    m.prec = 2;
    // A negative value in a signed byte: -2 goes out as 0xFE.
    m.frac = -2;
    m.listlogdate = PackedTime{2004, 1, 2, 0, 0, 0, 0};
    m.delivery_days = 3;
    FILL(m.depo_accounts, "D1");
    FILL(m.lstg, "A");

    // The runs of zeros are members left unset. After the second date, zeros(8) is an empty time,
    // which packs as eight zero bytes; the others are unsigned decimals of 8 bytes each.
    BodyBytes e;
    e.u8('U').u32(42).c("ISS").c("p").c("R1").c("UA0000000001").o(u"Bond").c("UAH").raw(kPrice12_5).c("UAH").c("USD")
        .raw(kQty7).u32(0x80C).u32(0).u8(255).u8(0).time(2004, 12, 28, 9, 5, 7).zeros(8).u8(2).u8(0xFE).zeros(16)
        .time(2004, 1, 2).zeros(8).u8(3).u8(' ').c("D1").c("A").zeros(8);
    EXPECT_EQ(Hex(Packed(m)), Hex(e.v));
}

TEST(RequestBodies, OtherBodiesGolden)
{
    {
        MsgWorkstation w;
        InitMsgWorkstation(w);
        w.msg_action = 'N';
        w.id = 1;
        w.firmID = 2;
        FILL(w.firm_name, "F");
        FILL(w.name, "user");
        FILL(w.password, "pw");
        FILL(w.extra_pwd, "x");
        FILL(w.versions, "6.0");
        w.language_id = 1;
        // The c("") between "user" and "pw" is a text this test does not fill. Leaving it out
        // would shift the password into its place.
        BodyBytes e;
        e.u8('N').u32(1).u32(2).c("F").c("user").c("").c("pw").c("x").c("6.0").u8(1);
        EXPECT_EQ(Hex(Packed(w)), Hex(e.v));
    }
    {
        MsgTrade t;
        InitMsgTrade(t);
        t.msg_action = 'N';
        t.id = 7;
        t.type = 'B';
        t.status = 3;
        t.issueID = 17;
        FILL(t.issue_name, "BOND1");
        // Blanks count as text: they are packed in full and not trimmed to an empty code.
        FILL(t.i_code, "            ");
        t.init_quoteID = 11;
        t.price = Bcd<BcdPrice>("12.5");
        t.qty = Bcd<BcdQuantity>("7");
        t.volume = Bcd<BcdAmount>("-1.5");
        t.action = 'P';
        FILL(t.price_currency, "UAH");
        FILL(t.payment_currency, "UAH");
        t.clear = 2;
        t.myID = 5;
        FILL(t.my_name, "FIRMA");
        t.contraID = 6;
        FILL(t.dcc, "T+0");
        t.delivery_date = PackedTime{2004, 12, 28, 0, 0, 0, 0};
        FILL(t.memo, "x");
        FILL(t.settl_pair, "SP");
        // An unset signed amount is kAmountZero with its leading 0x80, while the unset time and
        // the unset 8-byte decimal after it are plain zeros. The volume of -1.5 uses the offset
        // form.
        BodyBytes e;
        e.u8('N').u32(7).u8('B').u8(' ').u8(3).u32(17).c("BOND1").c("            ").u32(11).u32(0).raw(kPrice12_5)
            .raw(kQty7).raw(kAmountMinus1_50).u8(' ').raw(kAmountZero).zeros(8).zeros(8).u8('P').c("UAH").c("UAH")
            .u32(2).u32(5).c("FIRMA").u8(0).u32(6).c("T+0").time(2004, 12, 28).c("x").u32(0).c("SP");
        EXPECT_EQ(Hex(Packed(t)), Hex(e.v));
    }
    {
        MsgRegistry r;
        InitMsgRegistry(r);
        r.msg_action = 'D';
        r.id = 3;
        FILL(r.section, "bl_currency");
        FILL(r.item_name, "USD");
        FILL(r.item_value, "1");
        r.area = 'C';
        BodyBytes e;
        e.u8('D').u32(3).c("bl_currency").c("USD").c("1").u8('C');
        EXPECT_EQ(Hex(Packed(r)), Hex(e.v));
    }
    {
        auto n = std::make_unique<MsgNews>();
        InitMsgNews(*n);
        n->msg_action = 'N';
        FILL(n->source_id, "adm");
        n->priority = 2;
        FILL(n->category, "news");
        // The leading !QEL! is packed like any other characters of the subject.
        FILL(n->subject, u"!QEL!Hi");
        FILL(n->opt_info, "admin");
        FILL(n->body, u"Text");
        BodyBytes e;
        e.u8('N').u32(0).c("adm").u8(2).c("news").o(u"!QEL!Hi").c("admin").c("").o(u"Text").zeros(8);
        EXPECT_EQ(Hex(Packed(*n)), Hex(e.v));
    }
    {
        MsgRightSale r;
        InitMsgRightSale(r);
        // The default is a blank, neither 'Y' nor 'N', until the caller chooses.
        EXPECT_EQ(r.r_sale, ' ');
        r.msg_action = 'N';
        r.issueID = 17;
        FILL(r.issue_name, "AUC");
        r.firmID = 5;
        FILL(r.firm_name, "FIRMA");
        r.r_sale = 'Y';
        r.r_purchase = 'N';
        BodyBytes e;
        e.u8('N').u32(0).u32(17).c("AUC").u32(5).c("FIRMA").u8('Y').u8('N');
        EXPECT_EQ(Hex(Packed(r)), Hex(e.v));
    }
    {
        MsgQuote q;
        InitMsgQuote(q);
        q.msg_action = 'N';
        q.flag = 0xFFFFFFFF;
        q.type = 'B';
        q.issueID = 17;
        FILL(q.issue_name, "BOND1");
        q.firmID = 5;
        q.price = Bcd<BcdPrice>("12.5");
        q.qty = Bcd<BcdQuantity>("7");
        q.paycond = 'S';
        FILL(q.dcc, "KIV");
        FILL(q.settl_pair, "SP");
        q.leave = ORDER_LEAVE_DAY;
        // In this body flag comes straight after the action, before the four zero bytes of the
        // next number. All its 32 bits are carried, and ORDER_LEAVE_DAY goes out as 1.
        BodyBytes e;
        e.u8('N').u32(0xFFFFFFFF).u32(0).u8('B').u32(17).c("BOND1").u32(5).raw(kPrice12_5).raw(kQty7).zeros(8).u8('S')
            .c("KIV").u8(0).c("").c("SP").u8(0).u16(1);
        EXPECT_EQ(Hex(Packed(q)), Hex(e.v));
    }
    {
        MsgCryptoTest c;
        InitMsgCryptoTest(c);
        // The whole body is one byte, the blank that InitMsgCryptoTest puts there.
        EXPECT_EQ(Hex(Packed(c)), "20");
    }
    {
        MsgAssetOut a;
        InitMsgAssetOut(a);
        a.msg_action = 'o';
        FILL(a.f_name, "FIRMA");
        FILL(a.settl_pair, "SP");
        FILL(a.name, "UAH");
        a.active_type = 'M';
        a.free = Bcd<BcdAmount>("1.5");
        BodyBytes e;
        e.u8('o').c("FIRMA").c("SP").c("UAH").c("").u8('M').raw(kAmount1_50).u32(0);
        EXPECT_EQ(Hex(Packed(a)), Hex(e.v));
    }
}

TEST(RequestBodies, TextThatDoesNotFitIsRefusedNotCut)
{
    MsgOrder m;
    InitMsgOrder(m);
    ASSERT_EQ(FillText(m.memo, "short"), Result{0});
    // memo holds 31 characters and its NUL; the 32nd character would leave no room for the NUL.
    EXPECT_EQ(FillText(m.memo, std::string(31, 'x')), Result{0});
    EXPECT_EQ(FillText(m.memo, std::string(32, 'x')), R_OVERFLOW);
    EXPECT_EQ(FieldText(m.memo), std::string(31, 'x')); // the refused text changed nothing
    // A NUL inside the text is a bad value even though three characters would fit, since a reader
    // would stop at it and lose the rest.
    EXPECT_EQ(FillText(m.issue_name, std::string("a\0b", 3)), R_BAD_VALUE);
    EXPECT_EQ(FillText(m.issue_name, "1234567"), Result{0});
    EXPECT_EQ(FillText(m.issue_name, "12345678"), R_OVERFLOW);

    MsgFirm f;
    InitMsgFirm(f);
    EXPECT_EQ(FillText(f.full_name, std::u16string(256, u'a')), R_OVERFLOW);
    EXPECT_EQ(TextTooLongMessage("memo", 31), "Text too long: memo (at most 31 characters)");

    // A field filled behind the helpers' back, without its NUL, is refused by the packer.
    std::memset(m.settl_pair, 'z', sizeof m.settl_pair);
    MsgRecord rec;
    // Fields are numbered from 0, so settl_pair, the fifteenth, is 14.
    EXPECT_EQ(PackMsgOrder(rec, m), FieldError(14));
    // The fourteen fields before it were in order, yet no partly packed body is left in the
    // record.
    EXPECT_EQ(rec.length, 0u);
}

TEST(RequestBodies, UnpackReadsBackAndChecksEachField)
{
    MsgOrder m;
    InitMsgOrder(m);
    m.msg_action = 'N';
    m.type = 'B';
    m.issueID = 17;
    FILL(m.issue_name, "BOND1");
    FILL(m.memo, "a<b & c");
    m.price = Bcd<BcdPrice>("12.5");
    m.leave = 65000;
    MsgRecord rec;
    ASSERT_EQ(PackMsgOrder(rec, m), Result{0});

    // Left uninitialised, so a packed field that UnpackMsgOrder skipped would most likely spoil
    // the comparison.
    MsgOrder back;
    ASSERT_EQ(UnpackMsgOrder(rec, back), Result{0});
    // Packed bytes are compared instead of the structures, because padding and the bytes behind a
    // text's NUL may differ.
    EXPECT_EQ(Packed(back), Packed(m));

    // A body cut anywhere is too short.
    MsgRecord cut;
    // One byte less leaves the final two-byte leave with only half of its value.
    ASSERT_EQ(cut.SetBody(rec.body, rec.length - 1), Result{0});
    EXPECT_EQ(UnpackMsgOrder(cut, back), R_BODY_TOO_SHORT);

    // A text longer than its field, as a foreign sender might write it, is the field's error.
    BodyBytes longName;
    // The body ends right after the name, so FieldError(4) also shows that the name is judged
    // before the missing fields behind it are noticed. Ten characters and more do not fit
    // issue_name, which holds seven.
    longName.u8('N').u32(0).u8('B').u32(17).c("TOOLONGNAME");
    MsgRecord bad;
    ASSERT_EQ(bad.SetBody(longName.v.data(), std::uint32_t(longName.v.size())), Result{0});
    EXPECT_EQ(UnpackMsgOrder(bad, back), FieldError(4));

    // An impossible time or a bad decimal digit.
    MsgNews n{};
    BodyBytes badTime;
    // Everything before the time is well formed, so month 13 in field 9 is the only thing to
    // refuse.
    badTime.u8('N').u32(0).c("s").u8(1).c("news").o(u"s").c("").c("").o(u"b").time(2004, 13, 1);
    ASSERT_EQ(bad.SetBody(badTime.v.data(), std::uint32_t(badTime.v.size())), Result{0});
    EXPECT_EQ(UnpackMsgNews(bad, n), FieldError(9));

    MsgAssetOut a;
    BodyBytes badDigit;
    // The last byte, 0xA0, has A as its upper digit, which is not decimal; field 6 is the amount.
    badDigit.u8('o').c("F").c("S").c("N").c("").u8('M').raw({0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xA0}).u32(0);
    ASSERT_EQ(bad.SetBody(badDigit.v.data(), std::uint32_t(badDigit.v.size())), Result{0});
    EXPECT_EQ(UnpackMsgAssetOut(bad, a), FieldError(6));
}

TEST(RequestBodies, WorkstationPasswordChecks)
{
    EXPECT_EQ(CheckWorkstationPasswords(u"abc", u"abc", u"x", u"x"), "");
    EXPECT_EQ(CheckWorkstationPasswords(u"abc", u"abd", u"x", u"x"), "Password error");
    EXPECT_EQ(CheckWorkstationPasswords(u"abc", u"abc", u"x", u"y"), "ExtraPwd error");
    // Both pairs match here, so the refusal can come only from the é.
    EXPECT_EQ(CheckWorkstationPasswords(u"abcé", u"abcé", u"", u""), "Password contains incorrect char");
}
