// The limit pop-ups against the simulator: money, securities and legal limits of the login firm
// as the order dialogs show them, the texts of unknown instruments, pairs and pay conditions, and
// the refresh when the watched row changes.
#include "LimitPopups.h"

#include "CommConnection.h"
#include "DecimalFields.h"
#include "GlobalCaches.h"
#include "IssueCache.h"
#include "OrderEntry.h"
#include "OrderSidesSupport.h"
#include "RegistryCaches.h"
#include "SettlPairCaches.h"
#include "SimDsFixture.h"
#include "WindowMessages.h"

#include <QApplication>
#include <QLocale>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

using namespace sidetest;

namespace {

// Objects of the start-up order the pop-ups read.
constexpr int kIssues = 9, kPairs = 14, kAssets = 15, kPayConditions = 16, kLegalLimits = 29;

// Each test starts with a simulator session, asset and registry rows of its own, and the five
// global caches loaded from them. The rows are written before the caches are created, so the first
// load already carries them. The tests then build a LimitPopupState or its window and compare the
// texts with these amounts.
class LimitPopupSim : public vornatest::SimDsFixture {
public:
    LimitPopupSim() : SimDsFixture(Options()) {}

    void SetUp() override
    {
        SimDsFixture::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so without this check
        // the rest would run on a fixture that is not up.
        if (HasFatalFailure()) return;
        CommConnection::SetNames(QStringLiteral("BRKA"), QStringLiteral("TRADER1"));
        // A pay condition paid in roubles, the demo's depository holding of the order's account code
        // (with amounts of this test's own) and a holding without any account (what an unknown pair
        // looks for).
        Data().AddRow("Registry", {{"section", "bl_pay_condition"}, {"item_name", "R"}, {"item_value", "RUB"}});
        // The account number can match several holdings, so name and i_code narrow them down. With
        // no match held stays 0, which the next assertion reports.
        for (std::uint32_t id : Data().FindRows("Asset", "acct_num", "DA00000001"))
            if (Data().GetValue("Asset", id, "name") == "GAZP" && Data().GetValue("Asset", id, "i_code") == "AR1") held = id;
        ASSERT_NE(held, 0u) << "the demo holds no GAZP under AR1 in BRKR's account";
        // The amounts are chosen to add up: 900 free and 100 blocked make the total of 1000 that
        // the securities case expects.
        ASSERT_TRUE(Data().UpdateRow("Asset", held, {{"initial", "1000.00"}, {"free", "900.00"}, {"blocked", "100.00"}}));
        // No acct_num is given here. The amount of 7 differs from the 1000 above, so a case
        // showing 7 proves that this row was found and not the one with the account.
        Data().AddRow("Asset", {{"name", "GAZP"}, {"i_code", "AR1"}, {"firm_name", "BRKA"}, {"active_type", "I"},
                                {"initial", "7"}, {"free", "7"}, {"blocked", "0"}});
        GlobalCacheOptions options;
        options.manager = &manager;
        for (int n : {kIssues, kPairs, kAssets, kPayConditions, kLegalLimits}) ASSERT_TRUE(GlobalCaches::CreateOne(n, manager, options));
        // The tests read the caches straight after SetUp, so all five must be loaded first. Each
        // pointer is tested before its IsReady() call.
        ASSERT_TRUE(WaitFor([] {
            return theIssueCache && theIssueCache->IsReady() && theSettlPairCache && theSettlPairCache->IsReady() &&
                   theAssetCache && theAssetCache->IsReady() && thePayConditionCache && thePayConditionCache->IsReady() &&
                   theLegalLimitCache && theLegalLimitCache->IsReady();
        }));
    }
    void TearDown() override
    {
        // Caches go in the reverse of their creation order, and before the base TearDown, because
        // they were built on the fixture's manager. The names are process-wide and are cleared so
        // that they don't reach the next test.
        for (int n : {kLegalLimits, kPayConditions, kAssets, kPairs, kIssues}) GlobalCaches::DestroyOne(n);
        CommConnection::SetNames(QString(), QString());
        SimDsFixture::TearDown();
    }

    // The strings a1 to a4 follow the order of LimitPopupState::amounts: a1 is the free amount and
    // a2 the blocked one.
    struct Shown {
        std::string title, accounts, a1, a2, a3, a4;
    };
    static Shown Texts(const LimitPopupState& s)
    {
        return {s.title.toStdString(),      s.accounts.toStdString(),   s.amounts[0].toStdString(),
                s.amounts[1].toStdString(), s.amounts[2].toStdString(), s.amounts[3].toStdString()};
    }

    std::uint32_t held = 0;

private:
    // Static because the constructor calls it to initialise the base class, before this object's
    // own members exist.
    static vornatest::SimDsOptions Options()
    {
        vornatest::SimDsOptions o;
        o.dirPrefix = "limits";
        o.user.name = "LIM@ROOT";
        return o;
    }
};

} // namespace

TEST_F(LimitPopupSim, TextsByInstrumentPairAndPayCondition)
{
    // In the table side goes with kind: 0 for Money, 1 for Securities and 2 for Limit.
    struct Case {
        const char* name;
        LimitPopupKind kind;
        int side;
        const char* pair;
        const char* paycond;
        const char* instrument;
        Shown shown;
    };
    // Money adds up as 1387175.00 + 612825.00 = 2000000.00. An empty or unknown pay condition
    // keeps the pair's account but blanks all four amounts, while an unknown pair blanks the
    // account and falls back to the holding of 7. SBER is titled "Limit" even when Securities is
    // asked for, and has no blocked amount.
    const std::vector<Case> cases = {
        {"money", LimitPopupKind::Money, 0, "BRKR", "R", "GAZP",
         {"Money", "NKC", "1387175.00", "612825.00", "2000000.00", "2000000.00"}},
        {"securities", LimitPopupKind::Securities, 1, "BRKR", "R", "GAZP", {"Securities", "DEP", "900", "100", "1000", "1000"}},
        {"empty pay condition", LimitPopupKind::Money, 0, "BRKR", "", "GAZP", {"Money", "NKC", "", "", "", ""}},
        {"unknown pay condition", LimitPopupKind::Securities, 1, "BRKR", "Q", "GAZP", {"Securities", "DEP", "", "", "", ""}},
        {"unknown pair", LimitPopupKind::Securities, 1, "NOPE", "R", "GAZP", {"Securities", "", "7", "0", "7", "7"}},
        {"back server", LimitPopupKind::Securities, 1, "BRKR", "R", "SBER",
         {"Limit", "DEP", "3000000.00", "", "8000000.00", "8000000.00"}},
        {"unknown instrument", LimitPopupKind::Money, 0, "BRKR", "R", "NOSUCH", {"Money", "", "", "", "", ""}},
        {"quote dialog, back server", LimitPopupKind::Limit, 2, "BRKR", "R", "SBER",
         {"Limit", "", "3000000.00", "", "8000000.00", "8000000.00"}},
        {"quote dialog, other", LimitPopupKind::Limit, 2, "BRKR", "R", "GAZP", {"Limit", "", "", "", "", ""}},
    };
    for (const Case& c : cases) {
        // A new side for each case keeps one pay condition from leaking into the next. It is
        // declared before the state that receives its address, so it is destroyed after it.
        QuoteEntrySide side(c.side, 0, manager);
        side.current.paycond = QString::fromLatin1(c.paycond);
        LimitPopupState state(c.kind, QString::fromLatin1(c.pair), &side, QString::fromLatin1(c.instrument), manager);
        state.Refresh();
        const Shown s = Texts(state);
        EXPECT_EQ(s.title, c.shown.title) << c.name;
        EXPECT_EQ(s.accounts, c.shown.accounts) << c.name;
        EXPECT_EQ(s.a1, c.shown.a1) << c.name;
        EXPECT_EQ(s.a2, c.shown.a2) << c.name;
        EXPECT_EQ(s.a3, c.shown.a3) << c.name;
        EXPECT_EQ(s.a4, c.shown.a4) << c.name;
    }
}

TEST_F(LimitPopupSim, WatchedRowsRefreshThePopup)
{
    // Installed before the state exists and removed after it is gone, so posts made during the
    // state's life reach the recorder. Window 7 must be in its list, since Post refuses other
    // windows and Count() would stay 0.
    ScopedTarget target({7});
    QuoteEntrySide side(1, 0, manager);
    side.current.paycond = QStringLiteral("R");
    LimitPopupState state(LimitPopupKind::Securities, QStringLiteral("BRKR"), &side, QStringLiteral("GAZP"), manager);
    state.SetOwner(7);
    state.Refresh();
    ASSERT_EQ(state.amounts[0], QStringLiteral("900"));
    ASSERT_EQ(state.AssetSource().GetFilter(), held);
    ASSERT_TRUE(WaitFor([&] { return state.AssetSource().IsReady(); }));
    ASSERT_TRUE(vornatest::WaitUntil([&] { return target.recorder.Count() > 0; }, 5000)); // the load's row
    // Drops the post of the initial load; the check for exactly one post below counts on an empty
    // recorder.
    target.recorder.Take();

    // Moves 50 from free to blocked, so the sum stays 1000.
    ASSERT_TRUE(Data().UpdateRow("Asset", held, {{"free", "850.00"}, {"blocked", "150.00"}}));
    ASSERT_TRUE(vornatest::WaitUntil([&] { return target.recorder.Count() > 0; }, 5000));
    const auto posts = target.recorder.Take();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].message, UM_ROWCHANGED);
    // An lparam of 1 means an updated row; an added row posts 0 and a deleted one 2.
    EXPECT_EQ(posts[0].lparam, 1);
    // Another source's notice changes nothing; the own source's refreshes.
    int other = 0;
    // The address of a local variable stands for a foreign source. The text must stay at 900
    // although the row has already changed on the server.
    EXPECT_FALSE(state.OnRowChanged(&other));
    EXPECT_EQ(state.amounts[0], QStringLiteral("900"));
    // The notice comes from the state's own subscription, separate from theAssetCache, so the
    // cache is given time to hold 850.00 before the refresh. IndexOfId is checked first because a
    // negative index must not reach RowAt.
    ASSERT_TRUE(WaitFor([&] {
        return theAssetCache->IndexOfId(held) >= 0 && theAssetCache->RowAt(theAssetCache->IndexOfId(held)).free.ToText(2) == "850.00";
    }));
    // The wparam carries the address of the source that posted, and OnRowChanged accepts the
    // notice by that identity.
    EXPECT_TRUE(state.OnRowChanged(reinterpret_cast<const void*>(posts[0].wparam)));
    EXPECT_EQ(state.amounts[0], QStringLiteral("850"));
    EXPECT_EQ(state.amounts[1], QStringLiteral("150"));
}

TEST_F(LimitPopupSim, WindowSitsOnItsAnchorShowsTheTextsAndEscapeEndsIt)
{
    // A user whose locale groups thousands with commas (the C locale does not group).
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // The default locale is process-wide, and a destructor also resets it when an ASSERT leaves
    // the test early.
    struct RestoreLocale {
        ~RestoreLocale() { QLocale::setDefault(QLocale::system()); }
    } restore;
    QuoteEntrySide side(0, 0, manager);
    side.current.paycond = QStringLiteral("R");
    QWidget dialog;
    // QPointer turns null when the window is deleted, which lets the end of the test see the
    // deletion without touching a dead object.
    QPointer<CLimitPopupWnd> popup =
        new CLimitPopupWnd(LimitPopupKind::Money, QStringLiteral("BRKR"), &side, QStringLiteral("GAZP"), &dialog, manager);
    popup->Open(QPoint(300, 400));
    QApplication::processEvents();
    EXPECT_EQ(popup->windowTitle(), QStringLiteral("Money"));
    const QRect frame = popup->frameGeometry();
    EXPECT_EQ(frame.left(), 300);
    // QRect::bottom() is top + height - 1 for historical reasons in Qt, so the sum is used to hit
    // 400 exactly.
    EXPECT_EQ(frame.top() + frame.height(), 400); // the bottom-left corner on the anchor
    // The edits are found by object name, which is the control id written as decimal text.
    auto* free = popup->findChild<QLineEdit*>(QStringLiteral("5407"));
    ASSERT_NE(free, nullptr);
    // Grouped as the order dialogs' numeric edits group.
    EXPECT_EQ(free->text(), GroupedNumberText(QStringLiteral("1387175.00")));
    // Guards the check above, which would also pass if neither side grouped anything.
    EXPECT_NE(free->text(), QStringLiteral("1387175.00"));
    // The currency comes from the registry row added in SetUp, which maps pay condition R to RUB.
    EXPECT_EQ(popup->State().currency, QStringLiteral("RUB"));
    // Headed by its title (a pop-up has no title bar), every value beside its caption.
    EXPECT_EQ(popup->ShownTitle(), QStringLiteral("Money"));
    const std::pair<int, const char*> captions[] = {{5406, "Accounts:"}, {5407, "Free:"},
                                                    {5408, "Blocked:"},  {5409, "Free and blocked:"},
                                                    {5410, "Initial:"},  {5396, "Currency:"}};
    for (const auto& [id, caption] : captions) EXPECT_EQ(popup->CaptionOf(id), QLatin1String(caption)) << id;
    QTest::keyClick(popup.data(), Qt::Key_Escape);
    // processEvents() alone need not carry out a deferred delete, so those events are sent
    // explicitly. The loop stops as soon as the pointer is null and gives up after five rounds.
    for (int i = 0; i < 5 && popup; ++i) QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(popup.isNull()); // closing deletes it
}

// A legal limit (a back-server instrument) is free, total and initial; the value it does not have is
// not shown. The quote dialog's pop-up has no accounts and no currency.
TEST_F(LimitPopupSim, LegalLimitWindowCaptionsItsThreeValues)
{
    QuoteEntrySide side(1, 0, manager);
    side.current.paycond = QStringLiteral("R");
    QWidget dialog;
    // Both kinds lead to the same legal limit for SBER; they differ only in the accounts caption.
    for (LimitPopupKind kind : {LimitPopupKind::Securities, LimitPopupKind::Limit}) {
        auto* popup = new CLimitPopupWnd(kind, QStringLiteral("BRKR"), &side, QStringLiteral("SBER"), &dialog, manager);
        popup->Open(QPoint(300, 400));
        QApplication::processEvents();
        EXPECT_EQ(popup->ShownTitle(), QStringLiteral("Limit"));
        EXPECT_EQ(popup->CaptionOf(5407), QStringLiteral("Free:"));
        EXPECT_EQ(popup->CaptionOf(5408), QString());
        // The unused edit still exists and is merely hidden, so findChild finds it and only its
        // visibility is checked.
        EXPECT_FALSE(popup->findChild<QLineEdit*>(QStringLiteral("5408"))->isVisible());
        EXPECT_EQ(popup->CaptionOf(5409), QStringLiteral("Total:"));
        EXPECT_EQ(popup->CaptionOf(5410), QStringLiteral("Initial:"));
        EXPECT_EQ(popup->CaptionOf(5406), kind == LimitPopupKind::Limit ? QString() : QStringLiteral("Accounts:"));
        EXPECT_EQ(popup->CaptionOf(5396), QString());
        popup->close();
    }
}
