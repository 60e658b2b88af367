// The asset requests: which history rows can be returned, the withdrawal form's modes and enables,
// the all-money amount against the reserve, and the bodies of both requests.
#include "AssetRequests.h"

#include "CheckedRequest.h"

#include <gtest/gtest.h>

namespace {

// Checks the rules behind asset returns and withdrawals without a window or a server. Fake
// supplies the lookups for firm, issue and currency, and a test passes them with a history row or
// a filled form to a compose function, which either fills a MsgAssetOut or refuses with an error
// text. The form's mode, the enables that follow from it and the all-money sum are checked
// separately as plain functions. Several tests keep one form and change it step by step, so later
// checks depend on the fields set earlier.
AssetRequestLookups Fake(bool firmKnown = true)
{
    AssetRequestLookups l;
    l.loginFirm = [] { return QStringLiteral("ROOT"); };
    // Captured by value because the lambda is called after Fake has returned.
    l.firm = [firmKnown](const QString& name) -> std::optional<FirmRow> {
        if (!firmKnown || name != u"ROOT") return std::nullopt;
        FirmRow f;
        f.id = 11;
        f.name = name;
        return f;
    };
    l.issue = [](const QString& name) -> std::optional<IssueRow> {
        if (name != u"GAZP" && name != u"FDB") return std::nullopt;
        IssueRow r;
        r.name = name;
        // FDB differs from GAZP in both properties and type, which gives the enables test one
        // instrument of each sort.
        r.properties = name == u"FDB" ? QStringLiteral("FD,MUL") : QString();
        r.type = name == u"FDB" ? 0x204u : 0u;
        return r;
    };
    l.currencyKnown = [](const QString& code) { return code == u"RUB"; };
    return l;
}

// The size check is an EXPECT because a fatal ASSERT cannot be used in a function that returns a
// value. The text is copied into the returned string, so the local buffer may go.
std::string Xml(const MsgAssetOut& body)
{
    char text[1024];
    EXPECT_GT(FormatMsgAssetOutXml(text, sizeof text, body), 0);
    return text;
}

} // namespace

TEST(AssetReturn, OnlyCarriedOutWithdrawalsComeBack)
{
    CAssetsHistoryItem row;
    // 13 and 15 are the neighbours of the one returnable status, 14, so a range comparison in
    // place of equality would fail here.
    for (int status : {0, 1, 13, 15}) {
        row.status = static_cast<std::uint8_t>(status);
        EXPECT_FALSE(IsReturnableAsset(row)) << status;
    }
    row.status = 14;
    EXPECT_TRUE(IsReturnableAsset(row));
}

TEST(AssetReturn, CopiesTheRowAndRefusesAnUnknownFirm)
{
    CAssetsHistoryItem row;
    row.firm_name = QStringLiteral("ROOT");
    row.settl_pair = QStringLiteral("ROOR");
    row.name = QStringLiteral("GAZP");
    row.i_code = QStringLiteral("AR1");
    row.active_type = 'I';
    // Set with one decimal and read back with two: 250.5 becomes "250.50" in the body.
    ASSERT_EQ(row.free.SetText("250.5"), R_SUCCESS);
    MsgAssetOut body;
    QString error;
    ASSERT_TRUE(ComposeAssetReturn(row, Fake(), body, error));
    EXPECT_EQ(body.msg_action, 'r');
    EXPECT_STREQ(body.f_name, "ROOT");
    EXPECT_STREQ(body.settl_pair, "ROOR");
    EXPECT_STREQ(body.name, "GAZP");
    EXPECT_STREQ(body.i_code, "AR1");
    EXPECT_EQ(body.active_type, 'I');
    EXPECT_EQ(body.free.ToText(2, true), "250.50");
    EXPECT_EQ(body.ext_id, 0u);
    EXPECT_NE(Xml(body).find("<msg_action>r</msg_action>"), std::string::npos) << Xml(body);

    // The row is unchanged and only the firm lookup now finds nothing, so the refusal can come
    // from nowhere else.
    EXPECT_FALSE(ComposeAssetReturn(row, Fake(false), body, error));
    EXPECT_EQ(error, QStringLiteral("Error: Firm not found"));
}

TEST(AssetWithdrawal, ModesAndTheirEnables)
{
    struct Case {
        const char* customer;
        int assetClass;
        bool allMoney, allSecurities;
        const char* instrument;
        int mode;
        bool moneyAmount, instrumentBox, securitiesAmount;
    };
    // Without a customer the mode is 0, whatever else is filled. With one, asset class 0 gives 1,
    // or 2 for all money; class 1 gives 3 without an instrument, 4 with one and 5 for all
    // securities. An amount field is open just in modes 1 and 4, where the user types the sum; the
    // instrument box stays open in 3, 4 and 5.
    const Case table[] = {
        {"", 0, false, false, "", 0, false, false, false},       {"", 1, false, true, "GAZP", 0, false, false, false},
        {"ROOR", 0, false, false, "", 1, true, false, false},    {"ROOR", 0, true, false, "", 2, false, false, false},
        {"ROOR", 1, false, false, "", 3, false, true, false},    {"ROOR", 1, false, false, "GAZP", 4, false, true, true},
        {"ROOR", 1, false, true, "GAZP", 5, false, true, false},
    };
    for (const Case& c : table) {
        AssetWithdrawForm f;
        f.customer = QString::fromLatin1(c.customer);
        f.assetClass = c.assetClass;
        f.allMoney = c.allMoney;
        f.allSecurities = c.allSecurities;
        f.instrument = QString::fromLatin1(c.instrument);
        EXPECT_EQ(f.Mode(), c.mode) << c.customer << " " << c.assetClass << " " << c.instrument;
        // No issue is passed, so these three enables are shown to depend on the mode alone.
        const AssetWithdrawEnables e = WithdrawEnables(f.Mode(), std::nullopt);
        EXPECT_EQ(e.moneyAmount, c.moneyAmount) << c.mode;
        EXPECT_EQ(e.instrument, c.instrumentBox) << c.mode;
        EXPECT_EQ(e.securitiesAmount, c.securitiesAmount) << c.mode;
    }
    // The request kind and the issue code follow the instrument.
    const AssetWithdrawEnables fd = WithdrawEnables(4, Fake().issue(QStringLiteral("FDB")));
    // Mode 4 is used for both instruments, so the difference between FDB and GAZP comes from the
    // issue row and not from the mode.
    EXPECT_TRUE(fd.requestKind);
    EXPECT_TRUE(fd.issueCode);
    const AssetWithdrawEnables plain = WithdrawEnables(4, Fake().issue(QStringLiteral("GAZP")));
    EXPECT_FALSE(plain.requestKind);
    EXPECT_FALSE(plain.issueCode);
}

TEST(AssetWithdrawal, AllMoneyLeavesTheReserveUnlessItIsLarger)
{
    // 1000.00 less the reserve of 250 leaves 750.00.
    EXPECT_EQ(AllMoneyAmount(QStringLiteral("1000.00"), QStringLiteral("250")), QStringLiteral("750.00"));
    // Subtracting 5000 would go below zero, so the whole 1000.00 is kept.
    EXPECT_EQ(AllMoneyAmount(QStringLiteral("1000.00"), QStringLiteral("5000")), QStringLiteral("1000.00"));
    // A reserve that is not a number takes nothing off, and the space that groups the thousands is
    // dropped from the result.
    EXPECT_EQ(AllMoneyAmount(QStringLiteral("1 000.50"), QStringLiteral("Y")), QStringLiteral("1000.50"));
    // An empty total stays empty and does not turn into zero or a negative sum.
    EXPECT_EQ(AllMoneyAmount(QString(), QStringLiteral("10")), QString());
}

TEST(AssetWithdrawal, MoneyAndSecuritiesRequests)
{
    AssetWithdrawForm f;
    f.customer = QStringLiteral("ROOR");
    f.currency = QStringLiteral("RUB");
    // The grouping comma is accepted on input: "5,000.25" goes out as 5000.25.
    f.moneyAmount = QStringLiteral("5,000.25");
    MsgAssetOut body;
    QString error;
    ASSERT_TRUE(ComposeAssetWithdrawal(f, Fake(), body, error)) << error.toStdString();
    EXPECT_EQ(body.msg_action, 'o');
    EXPECT_EQ(body.active_type, 'M');
    EXPECT_STREQ(body.name, "RUB");
    EXPECT_STREQ(body.i_code, "") << "a money withdrawal carries no instrument code";
    EXPECT_STREQ(body.f_name, "ROOT");
    EXPECT_STREQ(body.settl_pair, "ROOR");
    EXPECT_EQ(body.free.ToText(2, true), "5000.25");

    // The currency and money amount are still filled from the first request. The asset class alone
    // must decide that the instrument and the 40 securities are sent in their place.
    f.assetClass = 1;
    f.instrument = QStringLiteral("GAZP");
    f.securitiesAmount = QStringLiteral("40");
    // Turns the action from 'o' into 'f'.
    f.fullRequest = true;
    ASSERT_TRUE(ComposeAssetWithdrawal(f, Fake(), body, error));
    EXPECT_EQ(body.msg_action, 'f');
    EXPECT_EQ(body.active_type, 'I');
    EXPECT_STREQ(body.name, "GAZP");
    // Neither this test nor Fake sets this code, so it is what a form carries when nobody has
    // changed it.
    EXPECT_STREQ(body.i_code, "AR1");
    EXPECT_EQ(body.free.ToText(2, true), "40.00");
}

TEST(AssetWithdrawal, RefusalsNameWhatIsMissing)
{
    AssetWithdrawForm f;
    f.customer = QStringLiteral("ROOR");
    f.moneyAmount = QStringLiteral("10");
    MsgAssetOut body;
    QString error;
    // Fake knows no currency but RUB. Each later step first puts right what failed before, so that
    // the next check is reached.
    f.currency = QStringLiteral("XXX");
    EXPECT_FALSE(ComposeAssetWithdrawal(f, Fake(), body, error));
    EXPECT_EQ(error, QStringLiteral("Error: Currency not found"));
    f.currency = QStringLiteral("RUB");
    EXPECT_FALSE(ComposeAssetWithdrawal(f, Fake(false), body, error));
    EXPECT_EQ(error, QStringLiteral("Error: Firm not found"));
    f.assetClass = 1;
    f.instrument = QStringLiteral("NOPE");
    f.securitiesAmount = QStringLiteral("1");
    EXPECT_FALSE(ComposeAssetWithdrawal(f, Fake(), body, error));
    EXPECT_EQ(error, QStringLiteral("Error: Issue not found"));
    f.instrument = QStringLiteral("GAZP");
    // The money amount of 10 is still in the form, yet it does not stand in for the missing
    // securities amount.
    f.securitiesAmount.clear();
    EXPECT_FALSE(ComposeAssetWithdrawal(f, Fake(), body, error)) << "nothing to withdraw";
}
