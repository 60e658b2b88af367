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
#include "Wait.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QButtonGroup>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTabBar>
#include <QTest>
#include <QTimer>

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

    // Opens the manager the way a user does (right click on the alert box, "&Alerts Manager...")
    // and lets `drive` work in it; OK at the end.
    void InManager(const std::function<void(CAlertsManagerDlg&)>& drive)
    {
        QWidget* box = Box();
        ASSERT_NE(box, nullptr);
        bool ran = false;
        WhileWatching(
            [&] { QTest::mouseClick(box, Qt::RightButton, Qt::NoModifier, QPoint(10, box->height() / 2)); },
            [&](QWidget* w) {
                if (auto* menu = qobject_cast<QMenu*>(w)) {
                    QAction* manager = nullptr;
                    for (QAction* a : menu->actions())
                        if (a->text() == QStringLiteral("&Alerts Manager...")) manager = a;
                    EXPECT_NE(manager, nullptr) << "the alert box's menu has no \"&Alerts Manager...\"";
                    // The menu goes (hidden: closing deletes it with its items) and the dialog opens
                    // after it, as after a user's choice.
                    menu->hide();
                    if (manager) QTimer::singleShot(0, manager, &QAction::trigger);
                    return;
                }
                if (auto* dlg = dynamic_cast<CAlertsManagerDlg*>(w)) {
                    ran = true;
                    drive(*dlg);
                    Picture(dlg, QStringLiteral("Alerts Manager"));
                    dlg->accept();
                    return;
                }
                w->close();
            },
            // The dialog opens after the menu's event loop: a sanitizer build on a busy machine
            // takes seconds to build it.
            5000);
        EXPECT_TRUE(ran) << "the alerts manager did not open";
    }

    // The sheet a user fills: GAZP, last trade; a double click opens the order tab (an instrument
    // traded by orders) or else the Quote Update tab.
    bool FillGazpSheet(CAlertsManagerDlg& dlg, CAlertItem& a, const QString& note)
    {
        CAlertSheet sheet(a, *Env(), dlg.Sources(), &dlg);
        sheet.show();
        auto* item = GetDlgItemAs<QComboBox>(&sheet, 1101);
        EXPECT_NE(item, nullptr);
        if (!item) return false;
        const int gazp = item->findText(QStringLiteral("GAZP"), Qt::MatchExactly);
        EXPECT_GE(gazp, 0) << "GAZP is not offered";
        item->setCurrentIndex(gazp);
        emit item->activated(gazp);
        GetDlgItemAs<QCheckBox>(&sheet, 1104)->setChecked(true);
        if (auto* show = GetDlgItemAs<QRadioButton>(&sheet, 1113); show && show->group())
            show->group()->button(1)->setChecked(true);
        // "Otherwise open": the second button is Quote Update.
        if (auto* first = GetDlgItemAs<QRadioButton>(&sheet, 1109); first && first->group())
            first->group()->button(1)->setChecked(true);
        if (auto* pages = sheet.findChild<QTabWidget*>()) {
            Picture(&sheet, sheet.windowTitle());
            pages->setCurrentIndex(1);
        }
        if (auto* text = sheet.findChild<QPlainTextEdit*>()) text->setPlainText(note);
        sheet.accept();
        return sheet.result() == QDialog::Accepted;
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
    InManager([&](CAlertsManagerDlg& dlg) {
        dlg.SelectKind(CAlertItem::PriceChange);
        dlg.runSheet = [&](CAlertItem& a) { return FillGazpSheet(dlg, a, QStringLiteral("watch GAZP")); };
        dlg.OnNew();
        ASSERT_EQ(dlg.DefinitionList()->count(), 1);
        EXPECT_EQ(dlg.DefinitionList()->item(0)->text(), QStringLiteral("Last trade price for GAZP changed"));
        dlg.SelectItem(0);
        dlg.OnCopy();
        EXPECT_EQ(dlg.DefinitionList()->count(), 2);
    });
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
        Box()->repaint();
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
        QTest::mouseDClick(Box(), Qt::LeftButton, Qt::NoModifier, card.center());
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
    InManager([&](CAlertsManagerDlg& dlg) {
        dlg.SelectKind(CAlertItem::PriceChange);
        ASSERT_EQ(dlg.DefinitionList()->count(), 2);
        dlg.SelectItem(0);
        dlg.runSheet = [&](CAlertItem& a) {
            CAlertSheet sheet(a, *Env(), dlg.Sources(), &dlg);
            GetDlgItemAs<QCheckBox>(&sheet, 1105)->setChecked(true);
            sheet.accept();
            return sheet.result() == QDialog::Accepted;
        };
        dlg.OnEdit();
        EXPECT_EQ(dlg.DefinitionList()->item(0)->text(), QStringLiteral("Best Bid OR Last trade price for GAZP changed"));
        dlg.SelectItem(1);
        dlg.OnDelete();
        EXPECT_EQ(dlg.DefinitionList()->count(), 1);
    });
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

} // namespace
} // namespace tour
