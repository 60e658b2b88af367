// What a row dropped on the withdrawal page fills in.
#include "AssetWithdrawDlg.h"

#include "CFEDataObject.h"

#include <gtest/gtest.h>

namespace {

// Drops one-row data objects on an empty or already filled withdrawal form and checks which fields
// TakeWithdrawDrop sets and the Mode() that follows from them. Each cell pair gives a column and
// its value; the columns are added before the row, and the values are then written in the same
// order.
CFEDataObject Rows(const char* table, const char* tag, std::initializer_list<std::pair<const char*, const char*>> cells)
{
    CFEDataObject d;
    d.tableName = QString::fromLatin1(table);
    d.classTag = QString::fromLatin1(tag);
    for (const auto& c : cells) d.AddColumn(QString::fromLatin1(c.first), 18);
    d.AddRows(1);
    int i = 0;
    for (const auto& c : cells) d.SetCString(i++, 0, QString::fromLatin1(c.second));
    return d;
}

AssetWithdrawSources Pairs()
{
    AssetWithdrawSources s;
    s.pairOfAccount = [](const QString& code, const QString& num) {
        // Only DEP with DA16 has a pair; any other account gets an empty string, which leaves the
        // customer empty.
        return code == u"DEP" && num == u"DA16" ? QStringLiteral("ROOR") : QString();
    };
    return s;
}

} // namespace

TEST(WithdrawDrop, EachTableFillsItsPart)
{
    AssetWithdrawForm f;
    ASSERT_TRUE(TakeWithdrawDrop(f, Rows("Asset", "", {{"code", "DEP"}, {"acct_num", "DA16"}, {"name", "GAZP"}, {"active_type", "I"}}), Pairs()));
    EXPECT_EQ(f.customer, QStringLiteral("ROOR")) << "the pair of the asset's account";
    EXPECT_EQ(f.instrument, QStringLiteral("GAZP"));
    EXPECT_EQ(f.Mode(), 4);

    // A fresh form, so the customer of the previous drop can't hide a failed lookup.
    f = {};
    ASSERT_TRUE(TakeWithdrawDrop(f, Rows("Asset", "", {{"code", "NKC"}, {"acct_num", "X"}, {"name", "RUB"}, {"active_type", "M"}}), Pairs()));
    EXPECT_EQ(f.currency, QStringLiteral("RUB"));
    EXPECT_TRUE(f.customer.isEmpty()) << "no pair of the firm uses that account";
    EXPECT_EQ(f.Mode(), 0);

    f = {};
    ASSERT_TRUE(TakeWithdrawDrop(f, Rows("SettlPair", "", {{"settl_pair", "ROOR"}}), Pairs()));
    EXPECT_EQ(f.Mode(), 1);

    ASSERT_TRUE(TakeWithdrawDrop(f, Rows("Quote", "class_CQuoteItem", {{"settl_pair", "ROOR"}, {"issue_name", "SBER"}}), Pairs()));
    EXPECT_EQ(f.Mode(), 5) << "another tag's quote asks for all securities";
    // The form is kept from the drop above, so the flag is cleared by hand first.
    f.allSecurities = false;
    ASSERT_TRUE(TakeWithdrawDrop(f, Rows("Quote", "class_COwnQuoteItem", {{"settl_pair", "ROOR"}, {"issue_name", "SBER"}}), Pairs()));
    EXPECT_EQ(f.Mode(), 4);

    EXPECT_FALSE(TakeWithdrawDrop(f, Rows("News", "", {{"issue_name", "SBER"}}), Pairs()));
}
