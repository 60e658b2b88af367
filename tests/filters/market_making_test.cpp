// The hidden-instrument list of market making and its option page.
#include "MarketMakingFilter.h"

#include "Controls.h"
#include "FilterStores.h"
#include "ProfileWriteGuard.h"

#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>

#include <fstream>
#include <sstream>

namespace {

// Runs the hidden-instrument list against a real USER.ini in a temporary folder. A test writes the
// file, lets a filter read it, changes the list directly or through the option page, and compares
// the file's exact text afterwards. Filters and stores share one ProfileWriteGuard, which can
// block saving. The page goes between the user and the filter: check marks become the hidden list
// only when OnApply runs.
class MarketMakingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        path_ = dir_.filePath("USER.ini").toStdString();
        guard_ = std::make_unique<ProfileWriteGuard>(path_);
    }
    void WriteFile(const std::string& text)
    {
        // Binary mode stops line-end translation, so the whole-file comparisons hold byte for
        // byte.
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out << text;
    }
    std::string ReadFile() const
    {
        std::ifstream in(path_, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Members are destroyed in reverse order, so the guard goes before the folder holding its file
    // is removed.
    QTemporaryDir dir_;
    std::string path_;
    std::unique_ptr<ProfileWriteGuard> guard_;
};

TEST_F(MarketMakingTest, LoadSplitsAtCommas)
{
    // A hundred names, ISSUE0 to ISSUE99, each with its closing comma, so the last one counts too.
    const std::string many = [] {
        std::string s;
        for (int i = 0; i < 100; ++i)
            s += "ISSUE" + std::to_string(i) + ",";
        return s;
    }();
    struct Case {
        std::string value;
        QStringList names;
    } cases[] = {
        {"A,B,", {"A", "B"}},
        {"A,B", {"A"}},         // no final comma: the last name is lost
        {"A,,B,", {"A", "", "B"}}, // two commas in a row: an empty name
        {"", {}},
        {",", {""}},
    };
    for (const Case& c : cases) {
        WriteFile("[MarketMakingFilter]\nHiddenIssues=" + c.value + "\n");
        // The filter reads the file while it is constructed, so each case writes first and then
        // builds a new one.
        CMarketMakingFilter filter(path_, guard_.get());
        EXPECT_EQ(filter.Hidden(), c.names) << c.value;
    }
    // A long value is read whole.
    WriteFile("[MarketMakingFilter]\nHiddenIssues=" + many + "\n");
    CMarketMakingFilter filter(path_, guard_.get());
    EXPECT_EQ(filter.Hidden().size(), 100);
    EXPECT_FALSE(filter.IsShown("ISSUE99"));
    EXPECT_TRUE(filter.IsShown("issue99")); // case-sensitive
}

TEST_F(MarketMakingTest, SaveKeepsTheStoreListsAndTheStoreKeepsTheHiddenLine)
{
    WriteFile("[MarketMakingFilter]\nACC=P1;\nHiddenIssues=OLD,\n");
    CMarketMakingFilter filter(path_, guard_.get());
    // A name containing a comma would come back as two names, so it is dropped. Order and
    // duplicates are kept, which leaves B,A,A.
    filter.SetHidden({"B", "A", "BAD,NAME", "A"});
    filter.Save();
    EXPECT_EQ(ReadFile(), "[MarketMakingFilter]\nACC=P1;\nHiddenIssues=B,A,A,\n");

    // The store writes to the same section but owns other keys. Each side must leave the other's
    // line as it found it.
    MarketMakingFilter store(path_, guard_.get());
    store.Load();
    store.SetList("ACC", {"P2"});
    store.Save();
    CMarketMakingFilter again(path_, guard_.get());
    EXPECT_EQ(again.Hidden(), (QStringList{"B", "A", "A"}));
    EXPECT_EQ(ReadFile(), "[MarketMakingFilter]\nACC=P2;\nHiddenIssues=B,A,A,\n");

    // Once the guard is marked failed, Save leaves the file alone, even though the list in memory
    // is now empty.
    guard_->MarkFailed();
    again.SetHidden({});
    again.Save();
    EXPECT_EQ(ReadFile(), "[MarketMakingFilter]\nACC=P2;\nHiddenIssues=B,A,A,\n");
}

TEST_F(MarketMakingTest, PageChecksShownInstrumentsAndStoresTheUncheckedOnes)
{
    WriteFile("[MarketMakingFilter]\nHiddenIssues=GAZP,GONE,\n");
    CMarketMakingFilter filter(path_, guard_.get());
    const QStringList issues{"SBER", "GAZP", "LKOH"};
    CMarketMakingPage page(nullptr, &filter, &issues);
    QListWidget* list = GetDlgItemAs<QListWidget>(&page, IDC_MM_LIST);
    ASSERT_EQ(list, page.List());
    ASSERT_EQ(list->count(), 3);
    // GONE is hidden too, but it is not among the offered instruments, so it has no row here.
    EXPECT_EQ(page.UncheckedNames(), QStringList{"GAZP"});
    EXPECT_FALSE(page.IsModified());

    // A check the user changes marks the page modified.
    list->item(0)->setCheckState(Qt::Unchecked);
    EXPECT_TRUE(page.IsModified());
    EXPECT_EQ(page.UncheckedNames(), (QStringList{"SBER", "GAZP"}));

    // Each step starts from the state the one before left. SBER and GAZP are unchecked at first,
    // so inverting leaves only LKOH unchecked; the last invert turns all unchecked into all
    // checked.
    struct Step {
        int button;
        QStringList unchecked;
    } steps[] = {
        {IDC_MM_INVERT, {"LKOH"}},
        {IDC_MM_CHECK_ALL, {}},
        {IDC_MM_UNCHECK_ALL, {"SBER", "GAZP", "LKOH"}},
        {IDC_MM_INVERT, {}},
    };
    for (const Step& s : steps) {
        // Clearing the flag makes each button prove that it marks the page by itself.
        page.SetModified(false);
        GetDlgItemAs<QPushButton>(&page, s.button)->click();
        EXPECT_TRUE(page.IsModified()) << s.button;
        EXPECT_EQ(page.UncheckedNames(), s.unchecked) << s.button;
    }

    GetDlgItemAs<QPushButton>(&page, IDC_MM_UNCHECK_ALL)->click();
    // Checking GAZP again leaves SBER and LKOH unchecked, so GAZP must drop out of the stored
    // list.
    list->item(1)->setCheckState(Qt::Checked);
    ASSERT_TRUE(page.OnApply());
    // The names the page did not offer ("GONE") stay hidden after the ones the user unchecked.
    EXPECT_EQ(filter.Hidden(), (QStringList{"SBER", "LKOH", "GONE"}));
    EXPECT_EQ(ReadFile(), "[MarketMakingFilter]\nHiddenIssues=SBER,LKOH,GONE,\n");

    page.resize(320, 240);
    page.show();
    const QImage shot = page.grab().toImage();
    shot.save(QStringLiteral(TEST_OUTPUT_DIR "/market_making_page.png"));
}

TEST_F(MarketMakingTest, ApplyingAPageThatOfferedNothingOrWasNotChangedKeepsTheStoredList)
{
    WriteFile("[MarketMakingFilter]\nHiddenIssues=A,B,\n");
    CMarketMakingFilter filter(path_, guard_.get());
    const QStringList none;
    CMarketMakingPage empty(nullptr, &filter, &none);
    EXPECT_EQ(empty.List()->count(), 0);
    // Without this click the page would be unmodified, and the test would not reach the case of a
    // changed page with no rows.
    GetDlgItemAs<QPushButton>(&empty, IDC_MM_CHECK_ALL)->click(); // marks the page modified
    ASSERT_TRUE(empty.OnApply());
    EXPECT_EQ(filter.Hidden(), (QStringList{"A", "B"}));
    EXPECT_EQ(ReadFile(), "[MarketMakingFilter]\nHiddenIssues=A,B,\n");

    // Offered but left as it was: nothing is written either.
    const QStringList issues{"A", "C"};
    CMarketMakingPage untouched(nullptr, &filter, &issues);
    ASSERT_TRUE(untouched.OnApply());
    EXPECT_EQ(ReadFile(), "[MarketMakingFilter]\nHiddenIssues=A,B,\n");

    // Showing A again keeps B, which the page did not offer.
    untouched.List()->item(0)->setCheckState(Qt::Checked);
    // A is already checked by now, so the click changes no row; the result is the empty unchecked
    // list plus B.
    GetDlgItemAs<QPushButton>(&untouched, IDC_MM_CHECK_ALL)->click();
    ASSERT_TRUE(untouched.OnApply());
    EXPECT_EQ(ReadFile(), "[MarketMakingFilter]\nHiddenIssues=B,\n");
}

} // namespace
