// The display currency of working windows: how a code spreads over a window tree and where it stops,
// the reset message, the rate menu and its commands, and the notices of the currency list.
#include "CurWndSupport.h"
#include "Menus.h"
#include "Wait.h"

#include <QAction>
#include <QApplication>
#include <QMenu>

#include <gtest/gtest.h>

#include <thread>

using namespace curwndtest;

namespace {

QStringList ItemTexts(QMenu* menu)
{
    QStringList texts;
    for (QAction* a : menu->actions())
        texts << (a->isSeparator() ? QStringLiteral("-%1").arg(CommandIdOf(a)) : a->text());
    return texts;
}

// host (no framework window) > root (rate) > mid (rate) > {left (rate), plain (no rate) > under (rate)}
// and a second rate root beside: host > other (rate).
struct Tree {
    QWidget host;
    CountingWnd* root;
    CountingWnd* mid;
    CountingWnd* left;
    CountingWnd* plain;
    CountingWnd* under;
    CountingWnd* other;

    Tree()
    {
        root = new CountingWnd(FEW_RATE, &host);
        mid = new CountingWnd(FEW_RATE, root);
        left = new CountingWnd(FEW_RATE, mid);
        plain = new CountingWnd(0, mid);
        under = new CountingWnd(FEW_RATE, plain);
        other = new CountingWnd(FEW_RATE, &host);
        for (CountingWnd* w : All())
            w->Create();
        for (CountingWnd* w : All())
            w->rateMessages = w->redraws = 0;
    }
    std::vector<CountingWnd*> All() const { return {root, mid, left, plain, under, other}; }
};

class ViewRateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        rates.SetDefault(QStringLiteral("RUB"));
        rates.SetRate(QStringLiteral("RUB"), QStringLiteral("1"));
        rates.SetRate(QStringLiteral("USD"), QStringLiteral("90.5"));
        rates.SetRate(QStringLiteral("EUR"), QStringLiteral("98.25"));
    }
    FakeRateSource rates;
};

} // namespace

TEST_F(ViewRateTest, ChildrenStartWithTheParentsCodeAndRateRootsStayUnset)
{
    QWidget host;
    CountingWnd root(FEW_RATE, &host);
    root.Create();
    EXPECT_TRUE(root.IsRateRoot());
    EXPECT_EQ(root.GetViewCurrency(), QString()); // a rate root reads its own entry instead
    EXPECT_TRUE(root.GetViewRate().IsUndefined());

    root.SetViewRate(QStringLiteral("EUR"));
    auto* child = new CountingWnd(FEW_RATE, &root);
    child->Create();
    EXPECT_FALSE(child->IsRateRoot());
    EXPECT_EQ(child->GetViewCurrency(), QStringLiteral("EUR"));
    EXPECT_EQ(child->GetViewRate().GetRate(), QStringLiteral("98.25"));

    // A top-level window has no parent to ask: the default currency.
    CountingWnd top(FEW_RATE);
    top.Create();
    EXPECT_EQ(top.GetViewCurrency(), QStringLiteral("RUB"));
}

TEST_F(ViewRateTest, ACodeSpreadsOverTheTreeOnceAndStopsWhereNothingChanges)
{
    // After creation every window under the rate root holds the default currency: the first child
    // asked its parent, got nothing, took the default and passed it up.
    struct Case {
        const char* name;
        int start; // index into Tree::All()
        QString code;
        QString expectRated; // root, mid, left
        int changes;         // rate changes of each of them
    };
    const Case cases[] = {
        {"from the leaf", 2, QStringLiteral("EUR"), QStringLiteral("EUR"), 1},
        {"from the root", 0, QStringLiteral("USD"), QStringLiteral("USD"), 1},
        {"empty code is the default, already held", 1, QString(), QStringLiteral("RUB"), 0},
        {"a window without rates stops it", 3, QStringLiteral("EUR"), QStringLiteral("RUB"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tree t;
        ASSERT_EQ(t.root->GetViewCurrency(), QStringLiteral("RUB"));
        CountingWnd* start = t.All()[c.start];
        start->SetViewRate(c.code);

        for (CountingWnd* w : {t.root, t.mid, t.left}) {
            EXPECT_EQ(w->GetViewCurrency(), c.expectRated);
            EXPECT_EQ(w->redraws, c.changes);
        }
        EXPECT_EQ(t.plain->GetViewCurrency(), QString());
        EXPECT_EQ(t.plain->redraws, 0);
        EXPECT_EQ(t.under->GetViewCurrency(), QStringLiteral("RUB")); // behind the window without rates
        EXPECT_EQ(t.other->GetViewCurrency(), QString());              // another rate root is never reached
        EXPECT_EQ(t.other->rateMessages, 0);

        // The same code again: the start window takes it and nothing moves on.
        for (CountingWnd* w : t.All())
            w->rateMessages = 0;
        start->SetViewRate(c.code.isEmpty() ? QStringLiteral("RUB") : c.code);
        int messages = 0;
        for (CountingWnd* w : t.All())
            messages += w->rateMessages;
        EXPECT_EQ(messages, 1);
    }
}

TEST_F(ViewRateTest, AWindowWithoutRatesHoldsNothingAndTheButtonFace)
{
    CountingWnd w(0);
    w.Create();
    w.SetViewRate(QStringLiteral("USD"));
    EXPECT_EQ(w.GetViewCurrency(), QString());
    EXPECT_EQ(w.GetBackgroundColor(), GetSysColor(COLOR_BTNFACE));
    EXPECT_FALSE(w.ApplyViewRate(QStringLiteral("EUR")));
}

TEST_F(ViewRateTest, ResetIsTakenOnlyWhileTheRateIsUndefined)
{
    const QString usd = QStringLiteral("USD");
    const QString eur = QStringLiteral("EUR");
    const QString gbp = QStringLiteral("GBP"); // not in the rate list: stays undefined
    QWidget host;
    CountingWnd w(FEW_RATE, &host);
    w.Create();
    const auto send = [&w](const QString* code) {
        return SendFeMessage(&w, UM_RESETCURRENCY, reinterpret_cast<std::uintptr_t>(code));
    };

    EXPECT_EQ(send(nullptr), 0);
    EXPECT_EQ(send(&gbp), 1);
    EXPECT_EQ(w.GetViewCurrency(), gbp);
    EXPECT_TRUE(w.GetViewRate().IsUndefined());
    EXPECT_EQ(send(&usd), 1); // still undefined: taken
    EXPECT_EQ(w.GetViewCurrency(), usd);
    EXPECT_FALSE(w.GetViewRate().IsUndefined());
    EXPECT_EQ(send(&eur), 0); // a defined rate stays
    EXPECT_EQ(w.GetViewCurrency(), usd);

    const auto* answer = reinterpret_cast<const QString*>(SendFeMessage(&w, UM_GETVIEWCURRENCY));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(*answer, usd);
}

TEST_F(ViewRateTest, TheRateMenuOffersTheFirstTenCurrencies)
{
    std::vector<QString> codes;
    for (int i = 0; i < 12; ++i)
        codes.push_back(QStringLiteral("C%1").arg(i, 2, 10, QLatin1Char('0')));
    rates.SetMenuCodes(codes);

    ViewRateMenu menu;
    QMenu popup;
    menu.FillMenu(BUILDMENU_ADDRATES, &popup);
    ASSERT_EQ(menu.Pairs().size(), 10u);
    EXPECT_EQ(menu.Pairs().front(), ViewRateMenu::Pair(1023, QStringLiteral("C00")));
    EXPECT_EQ(menu.Pairs().back(), ViewRateMenu::Pair(1032, QStringLiteral("C09")));
    const QStringList texts = ItemTexts(&popup);
    ASSERT_EQ(texts.size(), 11);
    EXPECT_EQ(texts.front(), QStringLiteral("-1040"));
    EXPECT_EQ(texts[1], QStringLiteral("C00 Mode"));
    EXPECT_EQ(CommandIdOf(popup.actions().back()), 1032u);

    EXPECT_EQ(menu.GetName(1025), QStringLiteral("C02"));
    EXPECT_EQ(menu.GetName(1033), QString());
    EXPECT_EQ(menu.GetName(1033, QStringLiteral("X"), 1), QStringLiteral("X"));
    EXPECT_EQ(menu.GetName(1033, QStringLiteral("X"), 0), QString());
    EXPECT_EQ(menu.FindCommand(QStringLiteral("C09")), 1032u);
    EXPECT_FALSE(menu.FindCommand(QStringLiteral("C10")).has_value());

    // Disable wins over enable; delete takes the separator and every rate item.
    menu.FillMenu(BUILDMENU_DISABLERATES | BUILDMENU_ENABLERATES, &popup);
    EXPECT_FALSE(FindMenuItem(&popup, 1023)->isEnabled());
    menu.FillMenu(BUILDMENU_ENABLERATES, &popup);
    EXPECT_TRUE(FindMenuItem(&popup, 1023)->isEnabled());
    menu.FillMenu(BUILDMENU_DELETERATES, &popup);
    EXPECT_TRUE(popup.actions().isEmpty());

    // The empty-list bit clears the pairs, so nothing is added.
    menu.FillMenu(BUILDMENU_EMPTYRATES | BUILDMENU_ADDRATES, &popup);
    EXPECT_TRUE(menu.Pairs().empty());
    EXPECT_TRUE(popup.actions().isEmpty());
}

TEST_F(ViewRateTest, ExtraCodesOfTheRateMenu)
{
    rates.SetMenuCodes({QStringLiteral("USD"), QStringLiteral("EUR")});
    struct Case {
        const char* name;
        std::vector<QString> extra;
        QStringList expect;
    };
    const Case cases[] = {
        {"none", {}, {"-1040", "USD Mode", "EUR Mode"}},
        {"one unknown is added", {QStringLiteral("GBP")}, {"-1040", "USD Mode", "EUR Mode", "GBP Mode"}},
        {"one known adds nothing more", {QStringLiteral("EUR")}, {"-1040", "USD Mode", "EUR Mode"}},
        {"several known", {QStringLiteral("EUR"), QStringLiteral("USD")}, {"-1040", "USD Mode", "EUR Mode"}},
        {"several with an unknown add nothing", {QStringLiteral("EUR"), QStringLiteral("GBP")}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewRateMenu menu;
        QMenu popup;
        menu.FillMenu(BUILDMENU_ADDRATES, &popup, c.extra.data(), int(c.extra.size()));
        EXPECT_EQ(ItemTexts(&popup), c.expect);
    }
    ViewRateMenu menu;
    QMenu popup;
    menu.FillMenu(BUILDMENU_ADDRATES, &popup, std::vector<QString>{QStringLiteral("GBP")}.data(), 1);
    EXPECT_EQ(CommandIdOf(popup.actions().back()), 1025u);

    // An empty list with one extra code still gets its separator.
    rates.SetMenuCodes({});
    QMenu lone;
    const QString gbp = QStringLiteral("GBP");
    menu.FillMenu(BUILDMENU_ADDRATES, &lone, &gbp, 1);
    EXPECT_EQ(ItemTexts(&lone), (QStringList{"-1040", "GBP Mode"}));
}

TEST_F(ViewRateTest, RateCommandsSetTheCodeAndMarkIt)
{
    rates.SetMenuCodes({QStringLiteral("USD"), QStringLiteral("EUR")});
    QWidget host;
    CountingWnd root(FEW_RATE, &host);
    auto* child = new CountingWnd(FEW_RATE, &root);
    root.Create();
    child->Create();
    QMenu popup;
    ASSERT_EQ(SendFeMessage(child, UM_BUILDMENU, reinterpret_cast<std::uintptr_t>(&popup), BUILDMENU_ADDRATES), 1);

    EXPECT_TRUE(ExecuteCommand(*child, 1024));
    EXPECT_EQ(child->GetViewCurrency(), QStringLiteral("EUR"));
    EXPECT_EQ(root.GetViewCurrency(), QStringLiteral("EUR"));
    const CmdUI marked = QueryCommand(*child, 1024);
    EXPECT_TRUE(marked.checked);
    EXPECT_TRUE(marked.radio);
    EXPECT_FALSE(QueryCommand(*child, 1023).checked);

    // Without rates the window has neither the items nor the commands.
    CountingWnd plain(0);
    plain.Create();
    QMenu none;
    SendFeMessage(&plain, UM_BUILDMENU, reinterpret_cast<std::uintptr_t>(&none), BUILDMENU_ADDRATES);
    EXPECT_TRUE(none.actions().isEmpty());
    EXPECT_FALSE(ExecuteCommand(plain, 1023));
}

TEST_F(ViewRateTest, CurrencyListNoticesAreCoalescedAndRefreshTheRate)
{
    QWidget host;
    CountingWnd w(FEW_RATE, &host);
    w.Create();
    ASSERT_EQ(rates.Joined(), std::vector<WindowId>{w.Id()});
    const QString chf = QStringLiteral("CHF");
    w.SetViewRate(chf);
    ASSERT_TRUE(w.GetViewRate().IsUndefined());
    rates.SetRate(chf, QStringLiteral("101"));
    w.redraws = 0;

    std::atomic<bool> posted{false};
    std::thread messaging([&] {
        for (int i = 0; i < 5; ++i)
            PostCurrencyListChanged(w.Id());
        posted = true;
    });
    messaging.join();
    ASSERT_TRUE(posted);
    ASSERT_TRUE(vornatest::WaitUntil([&] {
        QApplication::processEvents();
        return !w.GetViewRate().IsUndefined();
    }));
    QApplication::processEvents();
    EXPECT_EQ(w.GetViewRate().GetRate(), QStringLiteral("101"));
    EXPECT_EQ(w.redraws, 1); // five notices, one refresh

    w.Destroy();
    EXPECT_TRUE(rates.Joined().empty());
}
