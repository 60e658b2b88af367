// Golden XML texts of the checked requests, their escaping, and the receiving side's reader.
#include "CheckedRequest.h"

#include <gtest/gtest.h>

namespace {

#define FILL(field, text) ASSERT_EQ(FillText(field, text), Result{0})

template <class T> T Bcd(const char* text)
{
    T v;
    EXPECT_EQ(v.SetText(text), Result{0}) << text;
    return v;
}

void FillOrder(MsgOrder& m)
{
    InitMsgOrder(m);
    m.msg_action = 'N';
    m.type = 'B';
    m.issueID = 17;
    ASSERT_EQ(FillText(m.issue_name, "BOND1"), Result{0});
    ASSERT_EQ(FillText(m.i_code, "            "), Result{0});
    m.firmID = 5;
    ASSERT_EQ(FillText(m.firm_name, "FIRMA"), Result{0});
    m.price = Bcd<BcdPrice>("12.5");
    m.qty = Bcd<BcdQuantity>("7");
    m.paycond = 'S';
    ASSERT_EQ(FillText(m.memo, "a<b & c>"), Result{0});
    ASSERT_EQ(FillText(m.settl_pair, "SP1"), Result{0});
    m.quote_order = 1;
    m.max_asset = Bcd<BcdAmount>("87.5");
    m.leave = ORDER_LEAVE_GTC;
}

const char* const kOrderXml = "<MsgOrder>\n"
                              "<msg_action>N</msg_action>\n"
                              "<id>0</id>\n"
                              "<type>B</type>\n"
                              "<issueID>17</issueID>\n"
                              "<issue_name>BOND1</issue_name>\n"
                              "<i_code>            </i_code>\n"
                              "<firmID>5</firmID>\n"
                              "<firm_name>FIRMA</firm_name>\n"
                              "<type_wks>0</type_wks>\n"
                              "<price>12.50000</price>\n"
                              "<qty>7</qty>\n"
                              "<paycond>S</paycond>\n"
                              "<memo>a&lt;b &amp; c&gt;</memo>\n"
                              "<ext_id>0</ext_id>\n"
                              "<settl_pair>SP1</settl_pair>\n"
                              "<quote_order>1</quote_order>\n"
                              "<order_type>0</order_type>\n"
                              "<catalyst>0</catalyst>\n"
                              "<all_non>0</all_non>\n"
                              "<act_price>0.00000</act_price>\n"
                              "<max_asset>87.50</max_asset>\n"
                              "<mm>0</mm>\n"
                              "<leave>65000</leave>\n"
                              "</MsgOrder>\n";

} // namespace

TEST(CheckedRequest, OrderTextGoldenWithEscapedMemo)
{
    MsgOrder m;
    FillOrder(m);
    const CheckedRequest req = MakeCheckedRequest(m);
    EXPECT_EQ(req.type, 2070);
    ASSERT_FALSE(req.body.empty());
    EXPECT_EQ(req.body.back(), 0); // the text goes with its NUL
    EXPECT_EQ(std::string(req.body.begin(), req.body.end() - 1), kOrderXml);

    char buffer[ORDER_XML_BUFFER];
    EXPECT_EQ(FormatMsgOrderXml(buffer, sizeof buffer, m), int(std::strlen(kOrderXml)));
    EXPECT_STREQ(buffer, kOrderXml);
}

TEST(CheckedRequest, ZeroCharIsABlankBetweenTheTags)
{
    MsgOrder m;
    FillOrder(m);
    m.paycond = 0;
    EXPECT_NE(BodyXml(m).find("\n<paycond> </paycond>\n"), std::string::npos);
}

TEST(CheckedRequest, TradeTextGolden)
{
    MsgTrade t;
    InitMsgTrade(t);
    t.msg_action = 'N';
    t.type = 'B';
    t.type_ext = 'R';
    t.status = 3;
    t.issueID = 17;
    FILL(t.issue_name, "BOND1");
    FILL(t.i_code, "AR1");
    t.init_quoteID = 0xFFFFFFFF; // "%d" writes the 32-bit fields signed
    t.price = Bcd<BcdPrice>("12.5");
    t.qty = Bcd<BcdQuantity>("7");
    t.volume = Bcd<BcdAmount>("-1.5");
    t.repo_action = '3';
    t.repurchase = Bcd<BcdAmount>("100");
    t.new_delivery_date = PackedTime{2005, 1, 14, 0, 0, 0, 0};
    t.action = 'S';
    FILL(t.price_currency, "UAH");
    FILL(t.payment_currency, "USD");
    t.clear = 4;
    t.myID = 5;
    FILL(t.my_name, "FIRMA");
    t.contraID = 6;
    FILL(t.dcc, "KIV");
    t.delivery_date = PackedTime{2004, 12, 28, 9, 5, 7, 50};
    FILL(t.memo, "x&y");
    FILL(t.settl_pair, "SP");
    const char* expected = "<MsgTrade>\n"
                           "<msg_action>N</msg_action>\n"
                           "<id>0</id>\n"
                           "<type>B</type>\n"
                           "<type_ext>R</type_ext>\n"
                           "<status>3</status>\n"
                           "<issueID>17</issueID>\n"
                           "<issue_name>BOND1</issue_name>\n"
                           "<i_code>AR1</i_code>\n"
                           "<init_quoteID>-1</init_quoteID>\n"
                           "<conf_quoteID>0</conf_quoteID>\n"
                           "<price>12.50000</price>\n"
                           "<qty>7</qty>\n"
                           "<volume>-1.50</volume>\n"
                           "<repo_action>3</repo_action>\n"
                           "<repurchase>100.00</repurchase>\n"
                           "<new_delivery_date>2005/01/14 00:00:00</new_delivery_date>\n"
                           "<nkd_1>0.00000</nkd_1>\n"
                           "<action>S</action>\n"
                           "<price_currency>UAH</price_currency>\n"
                           "<payment_currency>USD</payment_currency>\n"
                           "<clear>4</clear>\n"
                           "<myID>5</myID>\n"
                           "<my_name>FIRMA</my_name>\n"
                           "<my_type_wks>0</my_type_wks>\n"
                           "<contraID>6</contraID>\n"
                           "<dcc>KIV</dcc>\n"
                           "<delivery_date>2004/12/28 09:05:07</delivery_date>\n"
                           "<memo>x&amp;y</memo>\n"
                           "<ext_id>0</ext_id>\n"
                           "<settl_pair>SP</settl_pair>\n"
                           "</MsgTrade>\n";
    EXPECT_EQ(BodyXml(t), expected);
    EXPECT_EQ(MakeCheckedRequest(t).type, 2053);
}

TEST(CheckedRequest, AssetOutOfMoneyHasEmptyCode)
{
    MsgAssetOut a;
    InitMsgAssetOut(a);
    a.msg_action = 'o';
    FILL(a.f_name, "FIRMA");
    FILL(a.settl_pair, "SP");
    FILL(a.name, "UAH");
    a.active_type = 'M';
    a.free = Bcd<BcdAmount>("250");
    EXPECT_EQ(BodyXml(a), "<MsgAssetOut>\n"
                          "<msg_action>o</msg_action>\n"
                          "<f_name>FIRMA</f_name>\n"
                          "<settl_pair>SP</settl_pair>\n"
                          "<name>UAH</name>\n"
                          "<i_code></i_code>\n"
                          "<active_type>M</active_type>\n"
                          "<free>250.00</free>\n"
                          "<ext_id>0</ext_id>\n"
                          "</MsgAssetOut>\n");
    EXPECT_EQ(MakeCheckedRequest(a).type, 39320);
}

TEST(CheckedRequest, CryptoTestIsSentWhole)
{
    MsgCryptoTest c;
    InitMsgCryptoTest(c);
    const CheckedRequest req = MakeCheckedRequest(c);
    EXPECT_EQ(req.type, 2074);
    const std::string text = "<MsgCryptoTest>\n<dummy> </dummy>\n</MsgCryptoTest>\n";
    std::vector<std::uint8_t> expected(text.begin(), text.end());
    expected.push_back(0);
    EXPECT_EQ(req.body, expected);
    EXPECT_EQ(CheckedRequestType(26), 2074);
    EXPECT_EQ(CheckedRequestType(27), 0);
}

TEST(CheckedRequest, TooSmallBufferRefusesInsteadOfCutting)
{
    MsgOrder m;
    FillOrder(m);
    const int length = int(std::strlen(kOrderXml));
    std::vector<char> buffer(std::size_t(length) + 1);
    EXPECT_EQ(FormatMsgOrderXml(buffer.data(), buffer.size(), m), length);
    EXPECT_EQ(FormatMsgOrderXml(buffer.data(), buffer.size() - 1, m), -1);
    EXPECT_STREQ(buffer.data(), "");

    // The largest order text is longer than the usual buffer; the sender still sends all of it.
    FILL(m.memo, std::string(31, '&'));
    FILL(m.issue_name, "1234567");
    m.max_asset = BcdAmount::Max();
    const CheckedRequest req = MakeCheckedRequest(m);
    EXPECT_GT(req.body.size(), ORDER_XML_BUFFER);
    MsgOrder back;
    EXPECT_EQ(ParseMsgOrderXml(std::string_view(reinterpret_cast<const char*>(req.body.data()), req.body.size()), back),
              Result{0});
    EXPECT_EQ(FieldText(back.memo), std::string(31, '&'));
}

TEST(CheckedRequest, ReaderRestoresValuesAndNoTextChangesAnElement)
{
    MsgOrder m;
    FillOrder(m);
    // A memo that tries to close its element and set the price.
    FILL(m.memo, "</memo><price>1</price><memo>");
    const std::string text = BodyXml(m);
    EXPECT_EQ(text.find("<price>1</price>"), std::string::npos);
    MsgOrder back;
    ASSERT_EQ(ParseMsgOrderXml(text, back), Result{0});
    EXPECT_EQ(FieldText(back.memo), "</memo><price>1</price><memo>");
    EXPECT_EQ(back.price, m.price);
    EXPECT_EQ(back.max_asset, m.max_asset);
    EXPECT_EQ(back.leave, 65000);

    MsgTrade t;
    InitMsgTrade(t);
    t.init_quoteID = 0xFFFFFFFF;
    t.delivery_date = PackedTime{2004, 12, 28, 9, 5, 7, 0};
    MsgTrade tb;
    ASSERT_EQ(ParseMsgTradeXml(BodyXml(t), tb), Result{0});
    EXPECT_EQ(tb.init_quoteID, 0xFFFFFFFFu);
    EXPECT_EQ(tb.delivery_date, t.delivery_date);
    EXPECT_TRUE(PackedTimeIsEmpty(tb.new_delivery_date));
    EXPECT_EQ(tb.volume, BcdAmount::Zero());
}

TEST(CheckedRequest, ReaderRefusesMalformedTexts)
{
    MsgOrder m;
    FillOrder(m);
    const std::string good = BodyXml(m);
    MsgOrder back;
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string s = good;
        s.replace(s.find(from), from.size(), to);
        return s;
    };
    EXPECT_EQ(ParseMsgOrderXml(good.substr(0, good.size() - 1), back), R_BAD_VALUE); // no final line feed
    EXPECT_EQ(ParseMsgOrderXml(replaced("<MsgOrder>", "<MsgTrade>"), back), R_BAD_VALUE);
    EXPECT_EQ(ParseMsgOrderXml(replaced("<memo>a&lt;b", "<memo>a<b"), back), FieldError(12));
    EXPECT_EQ(ParseMsgOrderXml(replaced("&amp;", "&bogus;"), back), FieldError(12));
    EXPECT_EQ(ParseMsgOrderXml(replaced("<issue_name>BOND1", "<issue_name>TOOLONGNAME"), back), FieldError(4));
    EXPECT_EQ(ParseMsgOrderXml(replaced("<type>B</type>", "<type>BB</type>"), back), FieldError(2));
    EXPECT_EQ(ParseMsgOrderXml(replaced("<price>12.50000", "<price>1x"), back), FieldError(9));
    EXPECT_EQ(ParseMsgOrderXml(replaced("<leave>65000", "<leave>70000"), back), FieldError(22));
    EXPECT_EQ(ParseMsgOrderXml(replaced("<id>0</id>\n", ""), back), FieldError(1));
    EXPECT_EQ(ParseMsgOrderXml(replaced("</MsgOrder>\n", "<extra>1</extra>\n</MsgOrder>\n"), back), R_BAD_VALUE);
}
