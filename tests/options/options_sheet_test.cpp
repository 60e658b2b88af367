// The options sheet and its minder pages: what they read from the profile, what Apply writes, the
// refused firm-minder tab count, the pages of other areas and the page the sheet opens on.
#include "OffscreenApp.h"
#include "OptionsSheet.h"

#include "Controls.h"
#include "FeWindow.h"
#include "Profile.h"
#include "ProfileWriteGuard.h"
#include "UiGuard.h"
#include "UiServices.h"
#include "ViewRate.h"
#include "WindowMessages.h"

#include <QFile>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Registered before main runs, so its set-up comes before any test builds a widget. The test
// framework owns the object and deletes it.
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new vornatest::OffscreenApp("options_tests"));

class QuietDialogs final : public DialogService {
public:
    void ShowHelp(int contextId) override { helps.push_back(contextId); }
    std::vector<int> helps;
};

// Records the options notices a window of the main window gets.
class NoticeWindow final : public FeWidget {
public:
    explicit NoticeWindow(QWidget* parent) : FeWidget(parent)
    {
        HandleMessage(UM_OPTIONSCHANGED, [this](FeMessage& m) -> std::intptr_t {
            // The wparam carries the notice number. Numbers are kept in order of arrival, so a
            // test can compare the whole sequence and catch one sent twice.
            notices.push_back(static_cast<unsigned>(m.wparam));
            return 1;
        });
    }
    std::vector<unsigned> notices;
};

// Points the program-wide profile path, write guard, dialog service and main widget at objects of
// this test. As these are global, two such tests cannot run at once in one process.
class OptionsSheetTest : public ::testing::Test {
protected:
    OptionsSheetTest() : path_(dir_.filePath(QStringLiteral("USER.ini"))), previous_(AppProfilePath())
    {
        SetAppProfilePath(path_.toStdString());
        guard_ = std::make_unique<ProfileWriteGuard>(path_.toStdString());
        SetWindowProfileWriteGuard(guard_.get());
        SetDialogService(&dialogs_);
        main_ = std::make_unique<QWidget>();
        // Owned by main_ as its child; notices_ only borrows the pointer.
        notices_ = new NoticeWindow(main_.get());
        SetMainWidget(main_.get());
        // The page registry outlives a test, so a page registered by one would change the page
        // count in another. It is emptied at both ends.
        ClearOptionsPages();
        vornatest::Boxes().Clear();
    }
    ~OptionsSheetTest() override
    {
        // Members are destroyed after this body, so the globals must let go of them here first.
        ClearOptionsPages();
        SetMainWidget(nullptr);
        SetDialogService(nullptr);
        SetWindowProfileWriteGuard(nullptr);
        SetAppProfilePath(previous_);
    }
    void WriteProfile(const char* text)
    {
        // Replaces the whole file, which is flushed when f goes out of scope. Call it before
        // building a page, since the pages take their values from the profile on construction. A
        // failed ASSERT leaves just this helper, not the test.
        QFile f(path_);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    QString Value(const char16_t* section, const char16_t* key)
    {
        return QString::fromStdU16String(AppProfile().GetString(section, key, u"<none>"));
    }

    // Must stay ahead of path_, whose initialiser asks it for a file name. Being first it is also
    // destroyed last, after the guard and the windows.
    QTemporaryDir dir_;
    QString path_;
    std::string previous_;
    std::unique_ptr<ProfileWriteGuard> guard_;
    QuietDialogs dialogs_;
    std::unique_ptr<QWidget> main_;
    NoticeWindow* notices_ = nullptr;
};

TEST(MinderPageRules, TabNamesParseAsLines)
{
    // A line break ends a name and does not start one: "A\r\nB\r\n" gives two names, "\n" gives
    // one empty name and empty text gives none. An empty line in the middle keeps its place, so
    // the names after it do not move up.
    const struct {
        QString text;
        QStringList names;
    } cases[] = {
        {QStringLiteral("A\r\nB\r\n"), {QStringLiteral("A"), QStringLiteral("B")}},
        {QString(), {}},
        {QStringLiteral("A"), {QStringLiteral("A")}},
        {QStringLiteral("A\n\nB"), {QStringLiteral("A"), QString(), QStringLiteral("B")}},
        {QStringLiteral("\n"), {QString()}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseTabNames(c.text), c.names) << c.text.toStdString();
}

TEST(MinderPageRules, FirmMinderTabCountIsKeptWithinOneToHundred)
{
    // Showing corrects a count, while applying refuses it: 500 is shown as 100 but not allowed. A
    // negative count goes to the upper end, not to 1.
    const struct {
        int stored, shown;
        bool allowed;
    } cases[] = {{0, 1, false}, {1, 1, true}, {3, 3, true}, {100, 100, true}, {101, 100, false}, {500, 100, false},
                 {-1, 100, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(ClampFirmMinderTabs(c.stored), c.shown) << c.stored;
        EXPECT_EQ(FirmMinderTabsAllowed(c.stored), c.allowed) << c.stored;
    }
}

TEST_F(OptionsSheetTest, MarketMinderPageShowsStoredNamesOrNumbers)
{
    CMMPropPage fresh;
    EXPECT_EQ(fresh.TabNamesText(), QStringLiteral("1\n2\n3\n4\n"));
    EXPECT_EQ(fresh.ColorTime(), 300);

    // Sections count from 0 and the shown numbers from 1: MM1 is missing, so the second tab shows
    // "2".
    WriteProfile("[MMinder]\nNumTabs=3\nColorTime=45\n[MM0]\nName=Bonds\n[MM2]\nName=Shares\n");
    CMMPropPage stored;
    EXPECT_EQ(stored.TabNamesText(), QStringLiteral("Bonds\n2\nShares\n"));
    EXPECT_EQ(stored.ColorTime(), 45);
}

TEST_F(OptionsSheetTest, MarketMinderApplyWritesEachLineAndTellsTheWindows)
{
    CMMPropPage page;
    auto* edit = page.findChild<QPlainTextEdit*>();
    ASSERT_NE(edit, nullptr);
    edit->setPlainText(QStringLiteral("A\r\nB\r\n"));
    ASSERT_TRUE(page.IsModified());
    EXPECT_TRUE(page.OnApply());
    EXPECT_EQ(Value(u"MM0", u"Name"), QStringLiteral("A"));
    EXPECT_EQ(Value(u"MM1", u"Name"), QStringLiteral("B"));
    EXPECT_EQ(Value(u"MMinder", u"NumTabs"), QStringLiteral("2"));
    EXPECT_EQ(Value(u"MMinder", u"ColorTime"), QStringLiteral("300"));
    // One notice for the whole apply, not one for each tab written.
    EXPECT_EQ(notices_->notices, std::vector<unsigned>{kMarketMinderOptionsChanged});
    EXPECT_FALSE(page.IsModified());

    // No lines at all is allowed here and stores zero tabs, which the firm minder page refuses.
    edit->setPlainText(QString());
    EXPECT_TRUE(page.OnApply());
    EXPECT_EQ(Value(u"MMinder", u"NumTabs"), QStringLiteral("0"));
}

TEST_F(OptionsSheetTest, FirmMinderRefusesZeroTabsWithABeepAndWritesNothing)
{
    WriteProfile("[OwnQuotes]\nNumTabs=500\n");
    COQPropPage page;
    EXPECT_EQ(page.NumTabs(), 100);

    auto* tabs = GetDlgItemAs<QLineEdit>(&page, COQPropPage::kTabsId);
    ASSERT_NE(tabs, nullptr);
    tabs->setText(QStringLiteral("0"));
    page.SetModified(true);
    EXPECT_FALSE(page.OnApply());
    EXPECT_EQ(vornatest::Boxes().Beeps(), 1);
    // The stored 500 is still there: neither the shown 100 nor the refused 0 was written.
    EXPECT_EQ(Value(u"OwnQuotes", u"NumTabs"), QStringLiteral("500"));
    EXPECT_TRUE(notices_->notices.empty());

    tabs->setText(QStringLiteral("7"));
    EXPECT_TRUE(page.OnApply());
    EXPECT_EQ(Value(u"OwnQuotes", u"NumTabs"), QStringLiteral("7"));
    EXPECT_EQ(notices_->notices, std::vector<unsigned>{kFirmMinderOptionsChanged});
}

class TitledPage final : public PropertyPage {
public:
    // The sheet uses the window title as the tab's text, which the test looks up.
    explicit TitledPage(QWidget* parent) : PropertyPage(5940, parent) { setWindowTitle(QStringLiteral("Customers")); }
};

TEST_F(OptionsSheetTest, PagesOfOtherAreasTakeTheirPlaceAndAbsentOnesAreLeftOut)
{
    {
        COptionsSheet sheet(main_.get());
        // Without other areas and without a status line: minders, colours, print, warning, font.
        EXPECT_EQ(sheet.PageCount(), 6);
        EXPECT_EQ(sheet.HelpId(), kOptionsSheetHelpId);
    }
    RegisterOptionsPage(kOptionsPageCustomerFilter, [](QWidget* parent) { return new TitledPage(parent); });
    // A sheet collects its pages when it is built, so the registration needs a new one to show.
    COptionsSheet sheet(main_.get());
    ASSERT_EQ(sheet.PageCount(), 7);
    auto* tabs = sheet.findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    // Positions 1, 2, 4, 5, 8 come before it, 11 after.
    EXPECT_EQ(tabs->tabText(5), QStringLiteral("Customers"));
    EXPECT_EQ(tabs->tabText(6), QStringLiteral("Font"));
}

TEST_F(OptionsSheetTest, OpensOnThePageShownWhenLastClosed)
{
    {
        COptionsSheet sheet(main_.get());
        EXPECT_EQ(sheet.ActivePage(), 0);
        sheet.SetActivePage(3);
        // Cancel stores the page shown as well, not just OK.
        sheet.reject();
    }
    EXPECT_EQ(Value(u"Options", u"ActivePage"), QStringLiteral("3"));
    COptionsSheet again(main_.get());
    EXPECT_EQ(again.ActivePage(), 3);

    // An index past the last page falls back to the first page, not to the nearest one.
    WriteProfile("[Options]\nActivePage=99\n");
    COptionsSheet outOfRange(main_.get());
    EXPECT_EQ(outOfRange.ActivePage(), 0);
}

// What the pages write on Apply is on disk when Apply returns, saved in one replace of the profile;
// OK saves the pages and the page shown last together, once.
TEST_F(OptionsSheetTest, ApplyAndOkSaveTheProfileOnceEach)
{
    WriteProfile("[Other]\nkept=1\n");
    COptionsSheet sheet(main_.get());
    sheet.show();
    auto* minder = dynamic_cast<CMMPropPage*>(sheet.Page(0));
    ASSERT_NE(minder, nullptr);
    minder->findChild<QPlainTextEdit*>()->setPlainText(QStringLiteral("A\r\nB\r\nC\r\n"));
    ASSERT_TRUE(minder->IsModified());
    // Reads the raw file, so a value that is still only in memory cannot pass.
    auto onDisk = [this] {
        QFile f(path_);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // The counter keeps running across saves, so the test compares differences.
    std::uint64_t replaces = vorna::detail::ProfileReplaceCount();
    ASSERT_TRUE(sheet.ApplyAll());
    EXPECT_EQ(vorna::detail::ProfileReplaceCount() - replaces, 1u);
    const QByteArray applied = onDisk();
    for (const char* line : {"kept=1", "[MM0]\nName=A", "[MM2]\nName=C", "NumTabs=3"})
        EXPECT_TRUE(applied.contains(line)) << line << " in\n" << applied.toStdString();

    minder->findChild<QPlainTextEdit*>()->setPlainText(QStringLiteral("D\r\n"));
    // Now a page value and the page shown have both changed, yet OK may replace the file just
    // once.
    sheet.SetActivePage(1);
    replaces = vorna::detail::ProfileReplaceCount();
    sheet.accept();
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(vorna::detail::ProfileReplaceCount() - replaces, 1u);
    const QByteArray closed = onDisk();
    EXPECT_TRUE(closed.contains("NumTabs=1") && closed.contains("ActivePage=1")) << closed.toStdString();
    EXPECT_FALSE(guard_->IsFailed());
}

TEST_F(OptionsSheetTest, OkWithARefusedPageKeepsTheSheetOpenOnThatPage)
{
    COptionsSheet sheet(main_.get());
    sheet.show();
    auto* firm = dynamic_cast<COQPropPage*>(sheet.Page(1));
    ASSERT_NE(firm, nullptr);
    GetDlgItemAs<QLineEdit>(firm, COQPropPage::kTabsId)->setText(QStringLiteral("0"));
    firm->SetModified(true);
    sheet.accept();
    EXPECT_TRUE(sheet.isVisible());
    // The sheet opened on page 0 of an empty profile, so 1 means that it turned to the refusing
    // page.
    EXPECT_EQ(sheet.ActivePage(), 1);

    GetDlgItemAs<QLineEdit>(firm, COQPropPage::kTabsId)->setText(QStringLiteral("4"));
    sheet.accept();
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(Value(u"OwnQuotes", u"NumTabs"), QStringLiteral("4"));
    // Leaves a picture to look at; whether saving it worked is not checked. A hidden widget can
    // still be grabbed.
    sheet.grab().save(QStringLiteral(TEST_OUTPUT_DIR "/options-sheet.png"));
}

} // namespace
