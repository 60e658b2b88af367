// The order-book grid's options ([QuoteRetreival]) and the confirmed-trades pane's timings.
#include "OffscreenApp.h"
#include "OptPagesFixture.h"
#include "QuoteTradePages.h"

#include "Controls.h"
#include "TradeCaches.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTest>

namespace {

// Tests how the quote-retrieval settings are read from a profile, and how the two option pages
// load, validate and apply their values. Page tests share one path: prepare the profile or the
// times, construct the page, which loads its controls then, edit through the controls, and call
// OnApply. They then compare the whole profile text, the recorded notices or the static times with
// what is expected. This initialiser runs before main, so gtest sets the environment up ahead of
// the first test; gtest owns the object, so nothing here may delete it.
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new vornatest::OffscreenApp("optpages_tests"));

using optpages::ProfileTest;

TEST(QuoteRetrievalSettingsTest, ReadsStoredValuesDefaultsAndBadValues)
{
    struct Case {
        const char* text;
        QuoteRetrievalSettings want;
    };
    // Wanted values stand in the order colour time, abbreviation, high precision. The lower-case
    // row shows that section and key names match in any case and that blanks around '=' are
    // dropped.
    const Case cases[] = {
        {"", {300, 0, 0}},
        {"[QuoteRetreival]\nColorTime=45\nUseAbbreviation=1\nHiPrecision=1\n", {45, 1, 1}},
        {"[quoteretreival]\ncolortime = 0\n", {0, 0, 0}},
        // A present value without digits reads as 0 (the Windows rule); an empty one as missing.
        // A flag other than 0 is on.
        {"[QuoteRetreival]\nColorTime=abc\nUseAbbreviation=yes\nHiPrecision=7\n", {0, 0, 1}},
        {"[QuoteRetreival]\nColorTime=\n", {300, 0, 0}},
        {"[QuoteRetreival]\nColorTime=-5\nUseAbbreviation=-1\n", {-5, 1, 0}},
        // The correctly spelt section is another one.
        {"[QuoteRetrieval]\nColorTime=45\n", {300, 0, 0}},
    };
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("p.ini")).toStdString();
    for (const Case& c : cases) {
        // Each case reuses the one path, so Truncate is needed: without it the tail of a longer
        // earlier text would stay behind a shorter one.
        QFile f(QString::fromStdString(path));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.text);
        // QFile buffers its writes; closing it puts the text on disk before ProfileFile opens the
        // same path.
        f.close();
        EXPECT_EQ(QuoteRetrievalSettings::Read(ProfileFile(path)), c.want) << c.text;
    }
}

using QuoteRetrievalPageTest = ProfileTest;

TEST_F(QuoteRetrievalPageTest, FirstStartShowsDefaultsAndApplyWithoutChangeWritesNothing)
{
    const std::string before = FileText();
    CQRPropPage page;
    EXPECT_EQ(GetDlgItemAs<QLineEdit>(&page, CQRPropPage::kColorTimeId)->text(), QStringLiteral("300"));
    EXPECT_FALSE(GetDlgItemAs<QCheckBox>(&page, CQRPropPage::kAbbreviationId)->isChecked());
    EXPECT_FALSE(GetDlgItemAs<QCheckBox>(&page, CQRPropPage::kHiPrecisionId)->isChecked());
    EXPECT_FALSE(page.IsModified());
    EXPECT_TRUE(page.OnApply());
    // Comparing the whole text also catches defaults being written out, not just changed values.
    EXPECT_EQ(FileText(), before);
    EXPECT_TRUE(notices_->notices.empty());
}

TEST_F(QuoteRetrievalPageTest, ApplyWritesTheThreeKeysAndTellsTheGridsThenEveryWindow)
{
    WriteProfile("[Other]\nA=1\n[QuoteRetreival]\nColorTime=120\n");
    CQRPropPage page;
    GetDlgItemAs<QCheckBox>(&page, CQRPropPage::kHiPrecisionId)->click();
    ASSERT_TRUE(page.IsModified());
    ASSERT_TRUE(page.OnApply());
    // One changed box makes the page write all three keys. ColorTime keeps its line and its 120,
    // the two missing keys are appended to the section, and [Other] stays as it was.
    EXPECT_EQ(FileText(), "[Other]\nA=1\n[QuoteRetreival]\nColorTime=120\nUseAbbreviation=0\nHiPrecision=1\n");
    EXPECT_EQ(notices_->notices, (std::vector<unsigned>{5306, 57649}));
    EXPECT_FALSE(page.IsModified());

    // Applied once: a second Apply has nothing to do.
    notices_->notices.clear();
    EXPECT_TRUE(page.OnApply());
    EXPECT_TRUE(notices_->notices.empty());
}

TEST_F(QuoteRetrievalPageTest, EditedTimeIsWrittenAndAStoredBadFlagIsWrittenBackAsOne)
{
    WriteProfile("[QuoteRetreival]\nUseAbbreviation=5\n");
    CQRPropPage page;
    EXPECT_TRUE(GetDlgItemAs<QCheckBox>(&page, CQRPropPage::kAbbreviationId)->isChecked());
    GetDlgItemAs<QLineEdit>(&page, CQRPropPage::kColorTimeId)->setText(QStringLiteral("30"));
    ASSERT_TRUE(page.IsModified());
    ASSERT_TRUE(page.OnApply());
    // The stored 5 was read as on, so it goes back as 1 although only the time was edited.
    // UseAbbreviation keeps its place as the existing key, and the others follow it.
    EXPECT_EQ(FileText(), "[QuoteRetreival]\nUseAbbreviation=1\nColorTime=30\nHiPrecision=0\n");
}

TEST_F(QuoteRetrievalPageTest, TimeThatIsNoNumberIsRefusedAndNothingIsWritten)
{
    CQRPropPage page;
    const std::string before = FileText();
    GetDlgItemAs<QLineEdit>(&page, CQRPropPage::kColorTimeId)->setText(QString());
    ASSERT_TRUE(page.IsModified());
    EXPECT_FALSE(page.OnApply());
    EXPECT_TRUE(page.IsModified());
    EXPECT_EQ(FileText(), before);
    EXPECT_TRUE(notices_->notices.empty());
    // A refused apply leaves the page's settings at the last good value, here the default 300, and
    // the page stays modified so that the user can correct the text.
    EXPECT_EQ(page.Settings().colorTime, 300);
}

// The times are static and shared by all tests in the process, so they are put back to 300 and 600
// on both sides of each test.
class TradePanePageTest : public ProfileTest {
protected:
    TradePanePageTest() { ConfirmedTradesTimes::Set(300, 600); }
    ~TradePanePageTest() override { ConfirmedTradesTimes::Set(300, 600); }
};

TEST_F(TradePanePageTest, ChangedTimesTakeEffectAtOnceAndNoProfileKeyIsWritten)
{
    // Values other than the fixture's 300 and 600 prove that the page shows the current times, not
    // fixed defaults.
    ConfirmedTradesTimes::Set(200, 900);
    const std::string before = FileText();
    CTAPropPage page;
    auto* color = GetDlgItemAs<QLineEdit>(&page, CTAPropPage::kColorTimeId);
    auto* remove = GetDlgItemAs<QLineEdit>(&page, CTAPropPage::kRemoveTimeId);
    EXPECT_EQ(color->text(), QStringLiteral("200"));
    EXPECT_EQ(remove->text(), QStringLiteral("900"));

    remove->setText(QStringLiteral("1200"));
    ASSERT_TRUE(page.IsModified());
    ASSERT_TRUE(page.OnApply());
    EXPECT_FALSE(page.IsModified());
    // Apply stores the pair together, so the time that was not edited must come through unchanged.
    EXPECT_EQ(ConfirmedTradesTimes::ColorTime(), 200);
    EXPECT_EQ(ConfirmedTradesTimes::RemoveTime(), 1200);
    EXPECT_EQ(FileText(), before);
}

TEST_F(TradePanePageTest, TimeThatIsNoNumberIsRefusedAndChangesNothing)
{
    CTAPropPage page;
    // The colour time is valid and only the removal time is bad. Neither may be stored: a 45 here
    // would mean that the page applied half of its input.
    GetDlgItemAs<QLineEdit>(&page, CTAPropPage::kColorTimeId)->setText(QStringLiteral("45"));
    GetDlgItemAs<QLineEdit>(&page, CTAPropPage::kRemoveTimeId)->setText(QStringLiteral("-"));
    EXPECT_FALSE(page.OnApply());
    EXPECT_TRUE(page.IsModified());
    EXPECT_EQ(ConfirmedTradesTimes::ColorTime(), 300);
    EXPECT_EQ(ConfirmedTradesTimes::RemoveTime(), 600);
}

TEST_F(TradePanePageTest, NegativeSecondsCannotBeTypedNorApplied)
{
    CTAPropPage page;
    auto* color = GetDlgItemAs<QLineEdit>(&page, CTAPropPage::kColorTimeId);
    // With the old text selected, the first accepted key replaces it; otherwise the digits would
    // be added to the 300 already shown.
    color->selectAll();
    QTest::keyClicks(color, QStringLiteral("-30"));
    EXPECT_EQ(color->text(), QStringLiteral("30")); // the sign is not taken
    color->setText(QStringLiteral("-30"));          // set from outside the keyboard
    // setText bypasses a line edit's validator, so OnApply has to check the value itself.
    EXPECT_FALSE(page.OnApply());
    EXPECT_EQ(ConfirmedTradesTimes::ColorTime(), 300);

    CQRPropPage grid;
    // The page refuses a negative time, although reading a profile that holds ColorTime=-5 yields
    // -5, as the table of cases above shows.
    GetDlgItemAs<QLineEdit>(&grid, CQRPropPage::kColorTimeId)->setText(QStringLiteral("-5"));
    EXPECT_FALSE(grid.OnApply());
    EXPECT_EQ(grid.Settings().colorTime, 300);
}

} // namespace
