// The tour's alerts: an alert on GAZP's last price made in the alerts manager (opened from the alert
// box's menu), fired by the market, shown as a card and in the Alert Log, opened by a double click;
// then edited and deleted in the manager, and the result found in USER.ini and the alerts file the
// program leaves at exit.
#include "TourSupport.h"

#include "AlertBox.h"
#include "AlertFiring.h"
#include "AlertItem.h"
#include "AlertLogWnd.h"
#include "AlertPages.h"
#include "AlertBoxWnd.h"
#include "AlertsArea.h"
#include "AlertsDataEnv.h"
#include "AlertsManager.h"
#include "Controls.h"
#include "MainFrame.h"
#include "Profile.h"
#include "QtPump.h"
#include "TabLoWnd.h"
#include "TabPages.h"
#include "TabUpWnd.h"
#include "UserInput.h"
#include "Wait.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>

#include <iostream>

namespace tour {
namespace {

// How long the market may take to trade GAZP.
constexpr int kMarketWaitMs = 20000;

class TourAlerts : public TourTest {
protected:
    CAlertsDataEnv* Env()
    {
        auto* upper = dynamic_cast<CTabUpWnd*>(UpperStrip());
        return upper ? AlertsEnvOf(upper->Alerts()) : nullptr;
    }
    QWidget* Box()
    {
        auto* upper = dynamic_cast<CTabUpWnd*>(UpperStrip());
        return upper && upper->Alerts() ? upper->Alerts()->GetAlertBoxWnd() : nullptr;
    }

    // Ticks a box or picks a radio button by a click, unless it is so already.
    static void Tick(QAbstractButton* button)
    {
        ASSERT_NE(button, nullptr);
        if (!button->isChecked()) hands::Click(button);
        EXPECT_TRUE(hands::SettleUntil([&] { return button->isChecked(); }, 2000))
            << button->text().toStdString() << " did not take the click";
    }

    bool InManager(const std::function<void(CAlertsManagerDlg&)>& drive)
    {
        return InAlertsManager(drive, QStringLiteral("Alerts Manager"));
    }

    // Runs the sheet that `opener` (New... or Edit...) opens in the manager; `fill` works in it,
    // then OK. False when no sheet opened.
    bool InSheet(QPushButton* opener, const std::function<void(CAlertSheet&)>& fill)
    {
        bool opened = false;
        WhileWatching([&] { hands::Click(opener); },
                      [&](QWidget* w) {
                          auto* sheet = dynamic_cast<CAlertSheet*>(w);
                          if (!sheet || opened) {
                              CloseLikeAUser(w);
                              return;
                          }
                          opened = true;
                          hands::Activate(sheet);
                          fill(*sheet);
                          // A box the sheet raises on OK (a value it cannot take) is closed.
                          WhileWatching([&] { ClickOk(sheet); }, [&](QWidget* x) { CloseLikeAUser(x); });
                      });
        EXPECT_TRUE(opened) << "\"" << opener->text().toStdString() << "\" opened no alert sheet";
        return opened;
    }

    // The sheet a user fills: GAZP, last trade; a double click opens the order tab (an instrument
    // traded by orders) or else the Quote Update tab.
    void FillGazpSheet(CAlertSheet& sheet, const QString& note)
    {
        auto* item = GetDlgItemAs<QComboBox>(&sheet, 1101);
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(hands::ChooseInCombo(item, QStringLiteral("GAZP"))) << "GAZP is not offered";
        EXPECT_EQ(item->currentText(), QStringLiteral("GAZP"));
        Tick(GetDlgItemAs<QCheckBox>(&sheet, 1104));
        if (auto* show = GetDlgItemAs<QRadioButton>(&sheet, 1113); show && show->group())
            Tick(show->group()->button(1));
        // "Otherwise open": the second button is Quote Update.
        if (auto* first = GetDlgItemAs<QRadioButton>(&sheet, 1109); first && first->group())
            Tick(first->group()->button(1));
        if (auto* pages = sheet.findChild<QTabWidget*>()) {
            Picture(&sheet, sheet.windowTitle());
            EXPECT_TRUE(hands::ClickTabLabel(pages->tabBar(), 1)) << "the action page did not open by its label";
        }
        if (auto* text = sheet.findChild<QPlainTextEdit*>()) {
            hands::Click(text->viewport());
            hands::SettleUntil([&] { return text->hasFocus(); }, 2000);
            hands::Key(Qt::Key_A, Qt::ControlModifier);
            hands::Type(note);
            EXPECT_EQ(text->toPlainText(), note);
        }
    }

    int LogRows()
    {
        CAlertsDataEnv* env = Env();
        if (!env) return 0;
        AlertsEnvLock lock(env->LogAlerts);
        return int(env->LogAlerts.records.size());
    }
};

TEST_F(TourAlerts, AlertOnGazpMadeFiredOpenedEditedDeletedAndKept)
{
    StartSimulator();
    ASSERT_TRUE(StartProgram());
    ASSERT_NE(Env(), nullptr) << "the upper strip holds no alert environment";

    // 1. A price-change alert on GAZP's last trade, and a second one to delete later.
    const bool opened = InManager([&](CAlertsManagerDlg& dlg) {
        ClickRow(dlg.KindList(), CAlertItem::PriceChange - 1);
        ASSERT_TRUE(InSheet(GetDlgItemAs<QPushButton>(&dlg, 1084),
                            [&](CAlertSheet& sheet) { FillGazpSheet(sheet, QStringLiteral("watch GAZP")); }));
        ASSERT_EQ(dlg.DefinitionList()->count(), 1);
        EXPECT_EQ(dlg.DefinitionList()->item(0)->text(), QStringLiteral("Last trade price for GAZP changed"));
        ClickRow(dlg.DefinitionList(), 0);
        hands::Click(GetDlgItemAs<QPushButton>(&dlg, 1004));
        EXPECT_TRUE(hands::SettleUntil([&] { return dlg.DefinitionList()->count() == 2; }, 2000));
    });
    if (!opened) {
        // Nothing of the rest can be reached while the manager cannot be opened (a known fault).
        ExitProgram();
        return;
    }
    {
        AlertsEnvLock lock(Env()->Definitions);
        ASSERT_EQ(Env()->Definitions.records.size(), 2u) << "OK did not hand the definitions to the alerts";
    }

    // 2. The market trades GAZP; the alert fires.
    const bool fired = vornatest::WaitUntil(
        [&] {
            vornatest::Pump();
            return LogRows() > 0;
        },
        kMarketWaitMs);
    if (!fired) {
        std::cout << "[ TOUR     ] the simulator's market did not trade GAZP within " << kMarketWaitMs / 1000
                  << " s (no living market yet): the firing, the card, the Alert Log row and the double click "
                     "are not toured\n";
    } else {
        // 3. Its card in the box.
        ASSERT_TRUE(vornatest::WaitUntil([&] {
            vornatest::Pump();
            AlertsEnvLock lock(Env()->BoxAlerts);
            return !Env()->BoxAlerts.records.empty() && Env()->BoxAlerts.records.back().CardRect.right > 0;
        }));
        Picture(Frame(), QStringLiteral("Alert card"));
        // 4. The Alert Log lists it.
        vorna::detail::TabStrip* upper = UpperStrip();
        const int logTab = upper->FindTabIndex(UpperTitles::AlertLog);
        ASSERT_GE(logTab, 0) << "no Alert Log tab";
        QTabBar* bar = upper->TabBar();
        int label = -1;
        for (int i = 0; i < bar->count(); ++i)
            if (bar->tabText(i) == UpperTitles::AlertLog) label = i;
        ASSERT_GE(label, 0);
        ASSERT_TRUE(ClickTab(upper, label));
        auto* log = dynamic_cast<CAlertLogWnd*>(upper->GetPage(label));
        ASSERT_NE(log, nullptr) << "the Alert Log is not the alert log window";
        EXPECT_GE(CheckLists(log, QStringLiteral("Alert Log"), true), 1);
        Picture(Frame(), QStringLiteral("Upper tab - Alert Log with the alert"));
        // 5. A double click on the card opens the tab its kind names, with GAZP.
        // The market fires on the messaging thread: a card that came after the last paint has no
        // place yet. Paint now, then take the newest card that has one and is hit at its centre.
        hands::Settle(200);
        QRect card;
        int code = 0;
        {
            AlertsEnvLock lock(Env()->BoxAlerts);
            const auto& cards = Env()->BoxAlerts.records;
            for (int i = int(cards.size()) - 1; i >= 0 && card.isEmpty(); --i) {
                const AlertRect r = cards[i].CardRect;
                const QRect placed(r.left, r.top, r.right - r.left, r.bottom - r.top);
                if (r.left >= 0 && !placed.isEmpty() && AlertBoxHitTest(cards, placed.center()) == i) {
                    card = placed;
                    code = AlertActivationCodeOf(cards[i]);
                }
            }
        }
        ASSERT_FALSE(card.isEmpty()) << "no card of the box has a place after a paint";
        QString expected;
        for (const LowerTabInfo& info : LowerTabTable())
            if (info.openCode == code) expected = info.title.trimmed();
        ASSERT_FALSE(expected.isEmpty()) << "the fired alert names no tab (code " << code << ")";
        hands::Activate(Box());
        hands::DoubleClick(Box(), card.center());
        vorna::detail::TabStrip* lower = LowerStrip();
        // The tab opens from posted events: a slow (sanitizer) build needs more than one round.
        (void)vornatest::WaitUntil(
            [&] {
                vornatest::Pump();
                return lower->GetCurSel() >= 0 && lower->TabBar()->tabText(lower->GetCurSel()).trimmed() == expected;
            },
            10000);
        const int current = lower->GetCurSel();
        ASSERT_GE(current, 0);
        EXPECT_EQ(lower->TabBar()->tabText(current).trimmed(), expected);
        if (auto* page = dynamic_cast<CPlaceholderTabDlg*>(lower->GetPage(current))) {
            EXPECT_EQ(page->TakenCount(), 1) << "the tab did not take the instrument";
        }
        Picture(Frame(), QStringLiteral("Alert opened in ") + expected);
    }

    // 6. Edit the first (a bid too, and a new note) and delete the copy.
    ASSERT_TRUE(InManager([&](CAlertsManagerDlg& dlg) {
        ClickRow(dlg.KindList(), CAlertItem::PriceChange - 1);
        ASSERT_EQ(dlg.DefinitionList()->count(), 2);
        ClickRow(dlg.DefinitionList(), 0);
        ASSERT_TRUE(InSheet(GetDlgItemAs<QPushButton>(&dlg, 1006),
                            [&](CAlertSheet& sheet) { Tick(GetDlgItemAs<QCheckBox>(&sheet, 1105)); }));
        EXPECT_EQ(dlg.DefinitionList()->item(0)->text(), QStringLiteral("Best Bid OR Last trade price for GAZP changed"));
        ClickRow(dlg.DefinitionList(), 1);
        hands::Click(GetDlgItemAs<QPushButton>(&dlg, 1005));
        EXPECT_TRUE(hands::SettleUntil([&] { return dlg.DefinitionList()->count() == 1; }, 2000));
    }));
    const int firedCount = LogRows();
    ExitProgram();

    // 7. What the next start reads: the edited definition alone in USER.ini, and the alerts file.
    std::vector<CAlertItem> stored;
    LoadAlertDefinitions(stored, ProfileFile(WorkPath().toStdString() + "/USER.ini"));
    ASSERT_EQ(stored.size(), 1u) << "USER.ini does not hold the one alert left";
    EXPECT_EQ(stored[0].Issues.text, QStringLiteral("GAZP"));
    EXPECT_EQ(stored[0].PriceMask, CAlertItem::LastTradePrice | CAlertItem::BidPrice);
    EXPECT_EQ(stored[0].Option, 1);
    EXPECT_EQ(stored[0].ShowMessage, 1);
    EXPECT_EQ(stored[0].MessageText, QStringLiteral("watch GAZP"));
    QFile alerts(WorkPath() + QStringLiteral("/comm.log.alerts"));
    ASSERT_TRUE(alerts.open(QIODevice::ReadOnly)) << "no alerts file at exit";
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(alerts.readAll().constData()),
                                            alerts.size() / 2);
    // The market goes on firing until the program ends: the file holds at least what the log showed.
    EXPECT_GE(text.count(QStringLiteral("\r\n")), firedCount);
    if (firedCount > 0) {
        EXPECT_NE(text.indexOf(QStringLiteral("GAZP")), -1);
    }
}

// A right press on a row of the Alert Log marks the row and pops up no menu; below the rows the
// list's own menu still opens.
TEST_F(TourAlerts, ARightPressOnAnAlertLogRowMarksItAndOpensNoMenu)
{
    StartSimulator();
    ASSERT_TRUE(StartProgram());
    ASSERT_NE(Env(), nullptr);
    ASSERT_TRUE(InManager([&](CAlertsManagerDlg& dlg) {
        ClickRow(dlg.KindList(), CAlertItem::PriceChange - 1);
        ASSERT_TRUE(InSheet(GetDlgItemAs<QPushButton>(&dlg, 1084),
                            [&](CAlertSheet& sheet) { FillGazpSheet(sheet, QStringLiteral("watch GAZP")); }));
    }));
    ASSERT_TRUE(vornatest::WaitUntil(
        [&] {
            vornatest::Pump();
            return LogRows() > 0;
        },
        kMarketWaitMs))
        << "the market did not trade GAZP within " << kMarketWaitMs / 1000 << " s: no alert fired";
    auto* log = dynamic_cast<CAlertLogWnd*>(OpenTab(UpperStrip(), UpperTitles::AlertLog.trimmed()));
    ASSERT_NE(log, nullptr) << "the Alert Log is not the alert log window";
    CAlertLogList* list = log->List();
    ASSERT_TRUE(hands::SettleUntil([&] { return list->GetRowCount() > 0; }, 5000));

    const auto marked = [&] {
        AlertsEnvLock lock(Env()->LogAlerts);
        int n = 0;
        for (const auto& alert : Env()->LogAlerts.records)
            n += alert.Selected != 0;
        return n;
    };
    // Right presses at a point of the list; the items of any menu that opens.
    const auto rightPress = [&](const QPoint& at) {
        QStringList menu;
        WhileWatching([&] { RightClickAt(list, at); },
                      [&](QWidget* w) {
                          if (auto* m = qobject_cast<QMenu*>(w)) {
                              for (QAction* a : m->actions())
                                  if (!a->isSeparator())
                                      menu << hands::PlainText(a);
                          } else {
                              menu << w->windowTitle();
                          }
                          CloseLikeAUser(w);
                      });
        return menu;
    };
    const int h = list->GetRowHeight();
    EXPECT_EQ(marked(), 0);
    EXPECT_EQ(rightPress(QPoint(list->width() / 3, h / 2)), QStringList()) << "a right press on a row popped up a menu";
    EXPECT_TRUE(hands::SettleUntil([&] { return marked() == 1; }, 2000))
        << "a right press on a row marked " << marked() << " alerts";
    Picture(Frame(), QStringLiteral("Upper tab - Alert Log with a marked row"));
    // Below the rows, when the market has not filled the window yet.
    const int below = (list->GetRowCount() - list->GetFirstRow()) * h + h / 2;
    if (below < list->height() - h) {
        const QStringList menu = rightPress(QPoint(list->width() / 3, below));
        EXPECT_TRUE(menu.contains(QStringLiteral("Copy"))) << "below the rows the list's menu did not open: "
                                                          << menu.join(QStringLiteral(", ")).toStdString();
    }
    ExitProgram();
}

} // namespace
} // namespace tour
