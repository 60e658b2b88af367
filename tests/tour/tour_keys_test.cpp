// The tour's keys, drags, menus and window placement: a tab title dragged with the mouse in the Tabs
// Order dialog; F3 showing Quote Update; Tab out of the report pages' instrument box into the contra
// box; Esc on the Quote Update page's pick list; Ctrl+V on a focused chart; the Legal Limits tab from
// the Window menu; and at 1920x1080 the Instrument page's buttons with
// the lower labels in view and the README's first minutes as written. On screens of other sizes:
// the Alert Log with the alert box collapsed and the squares where the lists' scroll bars meet, as
// the screen shows them; the main window un-maximised through the window manager's window menu,
// lying whole on the screen after a first start and after a saved place too large for it.
#include "TourSupport.h"

#include "Controls.h"
#include "DSConnectionManager.h"
#include "ChartWnd.h"
#include "ListWnd.h"
#include "MainFrame.h"
#include "MainPanes.h"
#include "MarketMinderWnd.h"
#include "Menus.h"
#include "NumericEdit.h"
#include "OrderBookGrid.h"
#include "OrderBookWnd.h"
#include "OrderDlg.h"
#include "PickLists.h"
#include "QtPump.h"
#include "QuoteDetailHeader.h"
#include "QuoteDlg.h"
#include "RepoReportDlg.h"
#include "ResourceIds.h"
#include "TabLoWnd.h"
#include "TabPages.h"
#include "TabUpWnd.h"
#include "TabsOrderDlg.h"
#include "TradeReportDlg.h"
#include "UserInput.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTimer>

#include <algorithm>

namespace tour {
namespace {

// The labels of a strip, without the blanks around the titles.
QStringList Labels(vorna::detail::TabStrip* strip)
{
    QStringList out;
    for (int i = 0; i < strip->TabBar()->count(); ++i)
        out.push_back(strip->TabBar()->tabText(i).trimmed());
    return out;
}

QStringList ListTitles(QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out.push_back(list->item(i)->text().trimmed());
    return out;
}

// Whether the widget shows whole inside `area` (global coordinates) and is drawn.
bool ShowsWithin(QWidget* w, const QRect& area)
{
    return w && w->isVisible() && area.contains(QRect(w->mapToGlobal(QPoint(0, 0)), w->size()));
}


QRect GlobalRect(QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

// The screen as the X server shows it now.
QImage ScreenPicture()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->grabWindow(0).toImage() : QImage();
}

// The lists inside `in`.
std::vector<CFEListWnd*> Lists(QWidget* in)
{
    std::vector<CFEListWnd*> out;
    for (QWidget* w : in->findChildren<QWidget*>())
        if (auto* list = dynamic_cast<CFEListWnd*>(w)) out.push_back(list);
    return out;
}

// The square where a list's two scroll bars meet, on the screen (empty when the list does not
// show both bars).
QRect BarsCorner(CFEListWnd* list)
{
    QScrollBar* v = list->VertScrollBar();
    QScrollBar* h = list->HorzScrollBar();
    if (!list->isVisible() || !v->isVisible() || !h->isVisible()) return {};
    const QRect local(v->geometry().left(), h->geometry().top(), v->width(), h->height());
    const QRect global(list->mapToGlobal(local.topLeft()), local.size());
    // Whole inside every window it lies in (a list scrolled partly out of its pane is left out).
    for (QWidget* w = list->parentWidget(); w; w = w->parentWidget())
        if (!GlobalRect(w).contains(global)) return {};
    return global;
}

// Every list of `in` that shows both scroll bars: the square where they meet shows, on the
// screen, the bars' own background (never black, nor whatever stood there before). The number of
// squares looked at.
int ExpectListCornersPainted(QWidget* in, const QString& where)
{
    const QImage screen = ScreenPicture();
    EXPECT_FALSE(screen.isNull()) << "the screen cannot be read back";
    int seen = 0;
    for (CFEListWnd* list : Lists(in)) {
        const QRect corner = BarsCorner(list);
        if (corner.isEmpty() || !screen.rect().contains(corner)) continue;
        ++seen;
        // Nothing of another window stands there.
        QWidget* top = QApplication::widgetAt(corner.center());
        EXPECT_TRUE(top == list || list->isAncestorOf(top))
            << where.toStdString() << ": " << (top ? top->metaObject()->className() : "nothing")
            << " stands where the bars meet";
        QScrollBar* bar = list->VertScrollBar();
        const QRgb bars = bar->palette().color(bar->backgroundRole()).rgb();
        for (const QPoint& p : {corner.topLeft() + QPoint(1, 1), corner.center(), corner.bottomRight() - QPoint(1, 1)}) {
            const QRgb shown = screen.pixel(p);
            EXPECT_NE(qGray(shown), 0) << where.toStdString() << ": a black square where the bars meet at " << p.x()
                                       << "," << p.y();
            EXPECT_EQ(shown, bars) << where.toStdString() << ": the square where the bars meet at " << p.x() << ","
                                   << p.y() << " is not painted as the bars";
        }
    }
    return seen;
}

// The focused widget is `w` or lies inside it.
bool FocusIn(QWidget* w)
{
    QWidget* f = QApplication::focusWidget();
    return f && w && (f == w || w->isAncestorOf(f));
}

class TourKeys : public TourTest {
protected:
    // Opens the Tabs Order dialog of the upper strip as a user does (a right click on its labels,
    // "Tabs Order...") and lets `drive` work in it; then OK.
    bool InTabsOrder(const std::function<void(CTabsOrderDlg&)>& drive)
    {
        bool offered = false;
        bool opened = false;
        const WindowHandler onWindow = ChooseFromMenuThen(ID_TABS_ORDER, offered, [&](QWidget* w) {
            auto* dlg = dynamic_cast<CTabsOrderDlg*>(w);
            if (!dlg) {
                CloseLikeAUser(w);
                return;
            }
            opened = true;
            hands::Activate(dlg);
            drive(*dlg);
            Picture(dlg, QStringLiteral("Tabs Order - after the drags"));
            auto* ok = GetDlgItemAs<QPushButton>(dlg, 1);
            ASSERT_NE(ok, nullptr);
            hands::Activate(dlg);
            hands::Click(ok);
        });
        QTabBar* bar = UpperStrip()->TabBar();
        WhileWatching([&] { RightClickAt(bar, bar->tabRect(0).center()); }, onWindow, 500, [&] { return opened; });
        EXPECT_TRUE(offered) << "the strip's menu offers no enabled Tabs Order...";
        EXPECT_TRUE(opened) << "Tabs Order... opened no dialog";
        return opened;
    }

    // Drags row `from` of one list of the dialog to the top of row `to` of `target` (its end when `to`
    // is its row count), as a hand does; the highest insertion mark the visible list showed meanwhile.
    int DragTitle(CTabsOrderDlg& dlg, CTabOrderListBox* source, int from, CTabOrderListBox* target, int to)
    {
        const QPoint start = source->viewport()->mapTo(source, source->visualItemRect(source->item(from)).center());
        QPoint end;
        if (to < target->count())
            end = target->viewport()->mapTo(target, target->visualItemRect(target->item(to)).topLeft() + QPoint(20, 2));
        else
            end = target->viewport()->mapTo(target, QPoint(20, target->viewport()->height() - 4));
        int mark = -1;
        QTimer watch;
        watch.setInterval(5);
        QObject::connect(&watch, &QTimer::timeout, [&] { mark = std::max(mark, dlg.Model().visible.InsertMark()); });
        watch.start();
        hands::Drag(source, start, target, end);
        watch.stop();
        return mark;
    }

    // Types an instrument into a report page's box (as listed there) and presses Tab.
    void TypeInstrumentAndTab(QWidget* page, const QString& name)
    {
        auto* issues = GetDlgItemAs<QComboBox>(page, 5127);
        ASSERT_NE(issues, nullptr);
        ASSERT_TRUE(hands::SettleUntil([&] { return issues->findText(name) >= 0; }, 20000))
            << "the instrument box does not list " << name.toStdString();
        hands::TypeIntoField(issues, name);
        hands::Key(Qt::Key_Tab);
        hands::Settle(100);
    }

    // Collapses the alert box from the View menu, as a user does, and opens the Alert Log's tab;
    // null (the failure said) when a step did not work.
    QWidget* AlertLogWithTheBoxCollapsed()
    {
        auto* upper = dynamic_cast<CTabUpWnd*>(UpperStrip());
        if (!upper || !upper->Alerts() || !upper->Alerts()->IsAlertBoxVisible()) {
            ADD_FAILURE() << "the upper strip has no alerts, or the alert box starts collapsed";
            return nullptr;
        }
        if (!ChooseMenuCommand(ID_TOGGLE_ALERT_BOX) ||
            !hands::SettleUntil([&] { return !upper->Alerts()->IsAlertBoxVisible(); }, 3000)) {
            ADD_FAILURE() << "View > Alert Box did not collapse the box";
            return nullptr;
        }
        return OpenTab(UpperStrip(), QStringLiteral("Alert Log"));
    }

    CMarketMinderWnd* MinderPage()
    {
        for (QWidget* w : Frame()->findChildren<QWidget*>())
            if (auto* m = dynamic_cast<CMarketMinder*>(w); m && m->isVisible()) return m->CurrentPage();
        return nullptr;
    }
};

// ---- Tabs Order: titles move by a drag of the mouse ----

TEST_F(TourKeys, TabsOrderTitlesMoveByMouseDrags)
{
    StartSimulator();
    ASSERT_TRUE(StartProgram());
    const QStringList before = Labels(UpperStrip());
    ASSERT_GE(before.size(), 6);
    QStringList shown, hidden;
    int markWithin = -1;
    InTabsOrder([&](CTabsOrderDlg& dlg) {
        CTabOrderListBox* visible = dlg.VisibleList();
        CTabOrderListBox* hiddenList = dlg.HiddenList();
        ASSERT_EQ(ListTitles(visible), before);
        // The first title (selected as the dialog opens) goes below the third.
        markWithin = DragTitle(dlg, visible, 0, visible, 3);
        shown = ListTitles(visible);
        // The fifth (not selected) goes to the hidden list.
        const QString fifth = ListTitles(visible).value(4);
        DragTitle(dlg, visible, 4, hiddenList, hiddenList->count());
        hidden = ListTitles(hiddenList);
        EXPECT_TRUE(hidden.contains(fifth)) << "the title dragged onto the hidden list is not there";
        EXPECT_FALSE(ListTitles(visible).contains(fifth)) << "the title dragged away is still visible";
        shown = ListTitles(visible);
    });
    EXPECT_EQ(markWithin, 3) << "no insertion mark showed where the title was dragged";
    QStringList expected = before;
    expected.move(0, 2);
    const QString gone = expected.takeAt(4);
    EXPECT_EQ(shown, expected) << "the dragged titles did not move";
    // The strip shows the new order and no longer the hidden tab.
    EXPECT_EQ(Labels(UpperStrip()), expected);
    EXPECT_FALSE(Labels(UpperStrip()).contains(gone));
    Picture(Frame(), QStringLiteral("Main window - tabs after the drags"));
    ExitProgram();
}

// ---- F3: Quote Update ----

TEST_F(TourKeys, F3ShowsQuoteUpdateAndTheWindowMenuSaysSo)
{
    StartSimulator();
    ASSERT_TRUE(StartProgram());
    const MenuEntry item = ReadMenuItem(5311);
    EXPECT_TRUE(item.path.endsWith(QStringLiteral("Quote Update\tF3"))) << item.path.toStdString();
    EXPECT_TRUE(item.enabled);
    // Another lower page first, then F3.
    ASSERT_NE(OpenTab(LowerStrip(), QStringLiteral("Trade Report")), nullptr);
    PressKey(Qt::Key_F3);
    QWidget* page = LowerStrip()->GetPage(LowerStrip()->GetCurSel());
    EXPECT_NE(dynamic_cast<CQuoteUpdateDlg*>(page), nullptr)
        << "F3 shows " << LowerStrip()->TabBar()->tabText(LowerStrip()->GetCurSel()).toStdString();
    EXPECT_TRUE(FocusIn(page)) << "the typing does not go to the Quote Update page";
    ExitProgram();
}

// ---- Tab out of the report pages' instrument box ----

TEST_F(TourKeys, TabAfterTheInstrumentGoesToTheContraOfBothReportPages)
{
    StartSimulator();
    ASSERT_TRUE(StartProgram());
    for (const QString& title : {QStringLiteral("Trade Report"), QStringLiteral("Repo Report")}) {
        SCOPED_TRACE(title.toStdString());
        QWidget* page = OpenTab(LowerStrip(), title);
        ASSERT_NE(page, nullptr);
        auto* contra = GetDlgItemAs<QComboBox>(page, 5076);
        ASSERT_NE(contra, nullptr);
        TypeInstrumentAndTab(page, title == QStringLiteral("Repo Report") ? QStringLiteral("OFZ2601") : QStringLiteral("SBER"));
        EXPECT_TRUE(contra->isEnabled()) << "the contra box is still disabled";
        EXPECT_TRUE(FocusIn(contra)) << "Tab went to "
                                     << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing")
                                     << " " << ControlId(QApplication::focusWidget());
        // What is typed next goes into the contra box.
        hands::Type(QStringLiteral("BRKA"));
        EXPECT_EQ(contra->currentText(), QStringLiteral("BRKA"));
        Picture(page, title + QStringLiteral(" - the contra typed after Tab"));
    }
    ExitProgram();
}

// ---- Quote Update's pick list and Esc ----

TEST_F(TourKeys, EscClosesTheOpenPickListOnly)
{
    StartSimulator();
    ASSERT_TRUE(StartProgram());
    auto* page = dynamic_cast<CQuoteUpdateDlg*>(OpenTab(LowerStrip(), QStringLiteral("Quote Update")));
    ASSERT_NE(page, nullptr);
    auto* issues = GetDlgItemAs<QComboBox>(page, 5127);
    ASSERT_TRUE(hands::SettleUntil([&] { return hands::ChooseInCombo(issues, QStringLiteral("TATN")); }, 20000));
    auto* bidPrice = dynamic_cast<NumericEdit*>(GetDlgItemAs<QLineEdit>(page, 5041));
    auto* askPrice = dynamic_cast<NumericEdit*>(GetDlgItemAs<QLineEdit>(page, 5017));
    ASSERT_TRUE(bidPrice && askPrice);
    // The firm's quote of the demo comes up on both sides.
    ASSERT_TRUE(hands::SettleUntil([&] { return !bidPrice->GetValueText().isEmpty() && !askPrice->GetValueText().isEmpty(); }, 20000));
    const QString bid = bidPrice->GetValueText();
    const QString ask = askPrice->GetValueText();

    const auto openList = [&]() -> CPickListWnd* {
        hands::Click(GetDlgItemAs<QPushButton>(page, 5674));
        CPickListWnd* list = nullptr;
        hands::SettleUntil([&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* l = dynamic_cast<CPickListWnd*>(w); l && l->isVisible()) list = l;
            return list != nullptr;
        });
        return list;
    };
    // Esc with the Bids list open.
    QPointer<CPickListWnd> list = openList();
    ASSERT_TRUE(list) << "the own-bids button opened no list";
    Picture(list, QStringLiteral("Quote Update - the Bids list"));
    hands::Key(Qt::Key_Escape);
    EXPECT_TRUE(hands::SettleUntil([&] { return !list || !list->isVisible(); }, 3000)) << "Esc left the list open";
    EXPECT_EQ(issues->currentText(), QStringLiteral("TATN")) << "Esc cleared the instrument";
    EXPECT_EQ(bidPrice->GetValueText(), bid) << "Esc cleared the bid";
    EXPECT_EQ(askPrice->GetValueText(), ask) << "Esc cleared the ask";

    // Open again: a click elsewhere on the page closes it, without a pick.
    list = openList();
    ASSERT_TRUE(list);
    hands::Click(GetDlgItemAs<QLineEdit>(page, 5048));
    EXPECT_TRUE(hands::SettleUntil([&] { return !list || !list->isVisible(); }, 3000)) << "the list stays over the page";
    EXPECT_EQ(bidPrice->GetValueText(), bid);
    ExitProgram();
}

// ---- Ctrl+V acts on the focused window ----

TEST_F(TourKeys, CtrlVWithTheChartFocusedLeavesTheMinderAlone)
{
    StartSimulator();
    KeepInMinder({QStringLiteral("GAZP"), QStringLiteral("SBER"), QStringLiteral("LKOH")});
    ASSERT_TRUE(StartProgram());
    CMarketMinderWnd* minder = MinderPage();
    ASSERT_NE(minder, nullptr);
    ASSERT_TRUE(hands::SettleUntil([&] { return minder->Items().size() >= 3; }, 10000));
    const QStringList order = minder->Items();
    // A minder row on the clipboard: SBER copied with Ctrl+C.
    CFEListWnd* list = minder->List();
    const int h = list->GetRowHeight();
    hands::Click(list, QPoint(20, (int(order.indexOf(QStringLiteral("SBER"))) - list->GetFirstRow()) * h + h / 2));
    hands::Key(Qt::Key_C, Qt::ControlModifier);

    // The first book of Quote Retrieval as a chart, clicked.
    auto* grid = dynamic_cast<CQuoteContainer*>(OpenTab(UpperStrip(), QStringLiteral("Quote Retrieval")));
    ASSERT_TRUE(grid && grid->Book(0));
    CQuotesWnd* book = grid->Book(0);
    QComboBox* box = book->Header()->Combo();
    ASSERT_TRUE(hands::SettleUntil([&] { return box->findText(QStringLiteral("LKOH")) >= 0; }, 20000));
    ASSERT_TRUE(hands::ChooseInCombo(box, QStringLiteral("LKOH")));
    bool offered = false;
    WhileWatching([&] { RightClickAt(book->BidPane()->List(), book->BidPane()->List()->rect().center()); },
                  ChooseFromMenuThen(BookCommand::Chart, offered, [](QWidget* w) { CloseLikeAUser(w); }));
    ASSERT_TRUE(offered) << "the book offers no Chart";
    ASSERT_TRUE(hands::SettleUntil([&] { return book->IsChartShown(); }, 3000));
    auto* chart = dynamic_cast<CChartWnd*>(book->ChartPane());
    ASSERT_NE(chart, nullptr);
    hands::Click(chart, QPoint(chart->width() / 2, chart->height() / 2));
    EXPECT_TRUE(hands::SettleUntil([&] { return FocusIn(chart); }, 2000)) << "a click does not focus the chart";
    const QString issue = book->GetIssue();
    hands::Key(Qt::Key_V, Qt::ControlModifier);
    hands::Settle(500);
    EXPECT_EQ(minder->Items(), order) << "Ctrl+V on the chart changed the Market Minder";
    EXPECT_EQ(book->GetIssue(), issue);
    ExitProgram();
}

// ---- The alert box collapsed ----

TEST_F(TourKeys, CollapsedAlertBoxLeavesNoButtonOverTheAlertLog)
{
    StartSimulator();
    ASSERT_TRUE(StartProgram());
    auto* upper = dynamic_cast<CTabUpWnd*>(UpperStrip());
    ASSERT_TRUE(upper && upper->Alerts());
    QWidget* box = upper->Alerts()->GetAlertBoxWnd();
    ASSERT_NE(box, nullptr);
    QWidget* log = AlertLogWithTheBoxCollapsed();
    ASSERT_NE(log, nullptr);
    hands::Settle(300);
    Picture(Frame(), QStringLiteral("Main window - Alert Log with the alert box collapsed"));
    // No button of the box shows anywhere over the log.
    const QRect logArea = GlobalRect(log);
    for (QPushButton* b : box->findChildren<QPushButton*>()) {
        const bool shows = b->isVisible() && !b->visibleRegion().isEmpty();
        EXPECT_FALSE(shows && logArea.intersects(GlobalRect(b)))
            << "the alert box's \"" << b->text().toStdString() << "\" button shows over the Alert Log";
    }
    // Shown again, the box has its button back.
    ASSERT_TRUE(ChooseMenuCommand(ID_TOGGLE_ALERT_BOX));
    EXPECT_TRUE(hands::SettleUntil([&] { return upper->Alerts()->IsAlertBoxVisible(); }, 3000));
    ExitProgram();
}

// ---- Window > Legal Limit ----

TEST_F(TourKeys, TheWindowMenuShowsTheLegalLimitsTab)
{
    StartSimulator();
    ASSERT_TRUE(StartProgram());
    const MenuEntry item = ReadMenuItem(kLegalLimitCommand);
    ASSERT_NE(item.id, 0u) << "the Window menu has no Legal Limit";
    EXPECT_TRUE(item.enabled) << "Window > Legal Limit is disabled";
    ASSERT_TRUE(ChooseMenuCommand(kLegalLimitCommand));
    EXPECT_EQ(UpperStrip()->TabBar()->tabText(UpperStrip()->GetCurSel()).trimmed(), QStringLiteral("Legal Limits"));
    // Every tab of the strip is offered there, enabled.
    for (const UpperTabInfo& info : UpperTabTable()) {
        if (!info.command) continue;
        EXPECT_TRUE(ReadMenuItem(info.command).enabled) << info.title.toStdString();
    }
    ExitProgram();
}

// ---- 1920x1080 ----

class TourKeysFullHd : public TourKeys {
protected:
    void SetUp() override
    {
        SetScreenSize(QSize(1920, 1080));
        TourKeys::SetUp();
    }
};

TEST_F(TourKeysFullHd, InstrumentPageButtonsReachableWithTheLabelsInView)
{
    StartSimulator();
    ASSERT_TRUE(StartProgram());
    QWidget* page = OpenTab(LowerStrip(), QStringLiteral("Instrument"));
    ASSERT_NE(page, nullptr);
    auto* area = Frame()->findChild<QScrollArea*>(QStringLiteral("LowerStripArea"));
    ASSERT_NE(area, nullptr);
    QPushButton* update = GetDlgItemAs<QPushButton>(page, 1043);
    ASSERT_NE(update, nullptr);
    // The user scrolls down with the scroll bar's lower part until the button shows.
    for (int i = 0; i < 40 && !ShowsWithin(update, GlobalRect(area->viewport())); ++i) {
        QScrollBar* bar = area->verticalScrollBar();
        if (!bar->isVisible()) break;
        hands::Click(bar, QPoint(bar->width() / 2, bar->height() - bar->width() - 4));
    }
    Picture(Frame(), QStringLiteral("Main window - Instrument page scrolled"));
    EXPECT_TRUE(ShowsWithin(update, GlobalRect(area->viewport()))) << "the Update button cannot be scrolled into view";
    QTabBar* labels = LowerStrip()->TabBar();
    EXPECT_TRUE(GlobalRect(area->viewport()).contains(GlobalRect(labels))) << "the lower labels left the view";
    // They still work: a click on another label shows its page.
    const int firm = [&] {
        for (int i = 0; i < labels->count(); ++i)
            if (labels->tabText(i).trimmed() == QStringLiteral("Firm")) return i;
        return -1;
    }();
    ASSERT_GE(firm, 0);
    EXPECT_TRUE(ClickTab(LowerStrip(), firm));
    ExitProgram();
}

TEST_F(TourKeysFullHd, FirstMinutesOrderAsTheReadmeSays)
{
    StartSimulator();
    ASSERT_TRUE(UseDemoProfile());
    ASSERT_TRUE(StartProgram());
    // F9, type GAZP, Tab, type the customer ROOR; then a price and a quantity, and New.
    PressKey(Qt::Key_F9);
    auto* page = dynamic_cast<CStockOrderDlg*>(LowerStrip()->GetPage(LowerStrip()->GetCurSel()));
    ASSERT_NE(page, nullptr) << "F9 shows no order page";
    auto* issue = GetDlgItemAs<QComboBox>(page, 5127);
    ASSERT_NE(issue, nullptr);
    EXPECT_TRUE(FocusIn(issue)) << "F9 does not put the cursor in the Issue box";
    ASSERT_TRUE(hands::SettleUntil([&] { return issue->findText(QStringLiteral("GAZP")) >= 0; }, 20000));
    hands::Type(QStringLiteral("GAZP"));
    hands::Settle(100);
    auto* customer = GetDlgItemAs<QComboBox>(page, 5405);
    ASSERT_NE(customer, nullptr);
    ASSERT_TRUE(hands::SettleUntil([&] { return customer->isEnabled(); }, 5000)) << "the Customer box stays disabled";
    // Tab goes on to the Customer box, where the customer is typed.
    hands::Key(Qt::Key_Tab);
    ASSERT_TRUE(hands::SettleUntil([&] { return FocusIn(customer); }, 3000))
        << "Tab after the instrument does not put the cursor in the Customer box";
    hands::Type(QStringLiteral("ROOR"));
    EXPECT_EQ(customer->currentText(), QStringLiteral("ROOR"));
    TypeInto(page, 5172, QStringLiteral("1950"));
    TypeInto(page, 5379, QStringLiteral("10"));
    auto* send = GetDlgItemAs<QPushButton>(page, 5160);
    ASSERT_NE(send, nullptr);
    ASSERT_TRUE(hands::SettleUntil([&] { return send->isEnabled(); }, 5000)) << "New stays disabled";
    WhileWatching([&] { hands::Click(send); });
    auto* status = GetDlgItemAs<QLabel>(page, 1035);
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(hands::SettleUntil([&] { return status->text() == QStringLiteral("Order accepted"); }, 20000))
        << "the status says \"" << status->text().toStdString() << "\"";
    // The order shows in the page's own list.
    const std::uint32_t number = page->EntrySide().currentNumber;
    ASSERT_NE(number, 0u);
    QuoteListCache& own = page->EntrySide().Source();
    EXPECT_TRUE(hands::SettleUntil([&] {
        DSLockGuard lock(own.GetManager());
        return own.IndexOfId(number) >= 0;
    }, 20000)) << "the order is not among the page's own orders";
    Picture(page, QStringLiteral("Buy Order - the first minutes"));
    ExitProgram();
}

// ---- Other screen sizes: the Alert Log and the lists' corners; un-maximising ----

std::string SizeName(const ::testing::TestParamInfo<QSize>& info)
{
    return std::to_string(info.param.width()) + "x" + std::to_string(info.param.height());
}

class TourKeysScreen : public TourKeys, public ::testing::WithParamInterface<QSize> {
protected:
    void SetUp() override
    {
        SetScreenSize(GetParam());
        TourKeys::SetUp();
    }
};

TEST_P(TourKeysScreen, CollapsedAlertBoxLeavesTheAlertLogWholeAndTheListCornersPainted)
{
    const QString size = QStringLiteral("%1x%2").arg(GetParam().width()).arg(GetParam().height());
    StartSimulator();
    ASSERT_TRUE(StartProgram());
    QWidget* log = AlertLogWithTheBoxCollapsed();
    ASSERT_NE(log, nullptr);
    hands::Settle(500);
    const QImage screen = ScreenPicture();
    ASSERT_FALSE(screen.isNull());
    EXPECT_TRUE(screen.save(QDir(PictureFolder()).filePath(QStringLiteral("Screen_-_Alert_Log_collapsed_box_") + size +
                                                            QStringLiteral(".png"))));
    // No button of another window stands over the log: every button drawn there is the log's own.
    const QRect logArea = GlobalRect(log);
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible()) continue;
        for (QAbstractButton* b : top->findChildren<QAbstractButton*>()) {
            if (log->isAncestorOf(b) || !b->isVisible() || b->visibleRegion().isEmpty()) continue;
            EXPECT_FALSE(logArea.intersects(GlobalRect(b)))
                << "a \"" << b->text().toStdString() << "\" button of " << b->parentWidget()->metaObject()->className()
                << " shows over the Alert Log at " << size.toStdString();
        }
    }
    // Every list on the screen that shows both scroll bars (the Market Minder's lists beside the
    // log, narrower than their columns, do) has the square where they meet painted.
    EXPECT_GE(ExpectListCornersPainted(Frame(), QStringLiteral("Alert Log at ") + size), 1)
        << "no list shows both scroll bars at " << size.toStdString();
    // And so with the Market View's tab on show.
    ASSERT_NE(OpenTab(UpperStrip(), QStringLiteral("Market View")), nullptr);
    hands::Settle(500);
    ExpectListCornersPainted(Frame(), QStringLiteral("Market View at ") + size);
    ScreenPicture().save(QDir(PictureFolder()).filePath(QStringLiteral("Screen_-_Market_View_") + size +
                                                        QStringLiteral(".png")));
    ExitProgram();
}

INSTANTIATE_TEST_SUITE_P(Sizes, TourKeysScreen, ::testing::Values(QSize(1280, 1024), QSize(1920, 1080)), SizeName);

// A saved place of the main window (empty: none, a first start) and whether it was maximised.
struct SavedPlace {
    const char* name;
    const char* placement;
    bool maximised;
};

void PrintTo(const SavedPlace& place, std::ostream* out) { *out << place.name; }

class TourKeysPlacement : public TourKeys, public ::testing::WithParamInterface<SavedPlace> {
protected:
    // The user un-maximises the main window through the window manager's window menu: Alt+Space
    // opens it on the active window and E chooses its "Restore". On a busy machine the menu may
    // show late: when the window stays maximised the menu is closed and asked for again.
    bool UnmaximiseByWindowMenu()
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!hands::Activate(Frame())) continue;
            hands::Key(Qt::Key_Space, Qt::AltModifier);
            hands::Settle(500 + 1000 * attempt);
            hands::Key(Qt::Key_E);
            if (hands::SettleUntil([&] { return !Frame()->isMaximized(); }, 5000)) return true;
            hands::Key(Qt::Key_Escape);
        }
        return false;
    }

    // The main window lies whole on the screen's free area, its title bar above its client on it,
    // as the window manager frames it and as Qt has it; it is not as large as the screen.
    void ExpectWholeOnTheScreen(const std::string& when)
    {
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        const QRect frame = hands::FrameOnScreen(Frame());
        const QRect client = Frame()->geometry();
        ASSERT_FALSE(frame.isEmpty()) << when << ": the main window has no frame on the screen";
        EXPECT_TRUE(available.contains(frame))
            << when << ": the frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height()
            << " leaves the screen's " << available.width() << "x" << available.height();
        EXPECT_TRUE(available.contains(Frame()->frameGeometry())) << when << ": Qt's frame leaves the screen";
        EXPECT_GT(client.top(), frame.top()) << when << ": no title bar above the window";
        EXPECT_GE(frame.top(), available.top()) << when << ": the title bar is off the screen";
        EXPECT_TRUE(frame.contains(client)) << when;
    }
};

TEST_P(TourKeysPlacement, UnmaximisedMainWindowLiesWholeOnTheScreen)
{
    const SavedPlace place = GetParam();
    StartSimulator();
    if (*place.placement) {
        QFile user(QDir(WorkPath()).filePath(QStringLiteral("USER.ini")));
        ASSERT_TRUE(user.open(QIODevice::Append));
        user.write(QByteArray("[Placement]\nMainFrame=") + place.placement + "\n");
    }
    ASSERT_TRUE(StartProgram());
    ASSERT_TRUE(hands::SettleUntil([&] { return !hands::FrameOnScreen(Frame()).isEmpty(); }, 10000));
    if (place.maximised) {
        ASSERT_TRUE(hands::SettleUntil([&] { return Frame()->isMaximized(); }, 10000)) << "the main window starts unmaximised";
        const QRect maximised = hands::FrameOnScreen(Frame());
        ASSERT_TRUE(UnmaximiseByWindowMenu()) << "Restore in the window menu did not un-maximise the main window";
        ASSERT_TRUE(hands::SettleUntil(
            [&] { return !Frame()->isMaximized() && hands::FrameOnScreen(Frame()) != maximised; }, 10000))
            << "the window manager did not move the frame off the maximised place";
        hands::Settle(300);
    } else {
        EXPECT_FALSE(Frame()->isMaximized());
    }
    const QImage screen = ScreenPicture();
    screen.save(QDir(PictureFolder()).filePath(QStringLiteral("Screen_-_main_window_unmaximised_") +
                                               QString::fromLatin1(place.name) + QStringLiteral(".png")));
    ExpectWholeOnTheScreen(place.name);
    // The window still works where it lies: a click on a label of the upper strip shows its tab.
    EXPECT_NE(OpenTab(UpperStrip(), QStringLiteral("Alert Log")), nullptr);
    ExitProgram();
}

// The tour's screen is 1600x1000; the saved places are those of a larger screen.
INSTANTIATE_TEST_SUITE_P(
    Places, TourKeysPlacement,
    ::testing::Values(SavedPlace{"FirstStart", "", true},
                      SavedPlace{"MaximisedOverLarge", "44,0,3,-1,-1,-1,-1,-8,-8,2568,1448,", true},
                      SavedPlace{"NormalOverLarge", "44,0,1,-1,-1,-1,-1,-40,-30,2520,1410,", false}),
    [](const ::testing::TestParamInfo<SavedPlace>& info) { return std::string(info.param.name); });

} // namespace
} // namespace tour
