// The tour of the shell as its user meets it: the context menu of every list window (each enabled
// command does something), help by F1 and the Help menu, the main window on 1280x1024, 1600x1000
// and 1920x1080 screens (every lower page fits across where its layout can), and the
// administrator options that must stick.
#include "TourSupport.h"

#include "CurWnd.h"
#include "DSConnectionManager.h"
#include "DSTableBase.h"
#include "HelpViewer.h"
#include "ListWnd.h"
#include "MainFrame.h"
#include "MainPanes.h"
#include "Menus.h"
#include "Profile.h"
#include "QtPump.h"
#include "ResourceIds.h"
#include "SettlPairCaches.h"
#include "Status.h"
#include "TabLoWnd.h"
#include "TabPages.h"
#include "TabUpWnd.h"
#include "UserInput.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QSplitter>
#include <QTabBar>
#include <QTextBrowser>

#include <algorithm>
#include <functional>

namespace tour {
namespace {

// A command item of a context menu as it showed.
struct MenuItem {
    unsigned id = 0;
    QString text;
    bool enabled = false;
    bool checked = false;
};

class TourShell : public TourTest {
protected:
    // What a user sees: the main window's client area, the status line, the clipboard, the focus.
    struct Look {
        QImage client;
        QString message;
        QString clipboard;
        QWidget* focus = nullptr;
        bool operator==(const Look& o) const
        {
            return client == o.client && message == o.message && clipboard == o.clipboard && focus == o.focus;
        }
    };
    Look State()
    {
        Look s;
        s.client = Frame()->centralWidget()->grab().toImage();
        s.message = Frame()->Status() ? Frame()->Status()->PaneText(0) : QString();
        const QMimeData* data = QApplication::clipboard()->mimeData();
        s.clipboard = data ? data->text() + QString::number(data->formats().size()) : QString();
        s.focus = QApplication::focusWidget();
        return s;
    }

    // A right click on the first row of `w`, as a user gives it: the button selects the row, then
    // the window's context menu opens. Returns the menu's command items (sub-menus too) as they
    // showed; the menu is closed without a choice.
    std::vector<MenuItem> OpenContextMenu(QWidget* w) { return RightClickMenu(w, 0, nullptr); }

    // The same right click; the item `choose` (in the menu or one of its sub-menus) is then chosen
    // with a click, sub-menus on the way opened by clicks. `after` gets the captions of what
    // showed after the menu.
    std::vector<MenuItem> RightClickMenu(QWidget* w, unsigned choose, std::vector<QString>* after)
    {
        std::vector<MenuItem> items;
        int rowHeight = 16;
        int row = 0; // the current row on the screen (a ladder's first rows may be blank ones)
        if (auto* list = dynamic_cast<CFEListWnd*>(w)) {
            rowHeight = list->GetRowHeight();
            row = std::clamp(list->GetCurrentRow() - list->GetFirstRow(), 0, std::max(0, list->GetVisibleRows() - 1));
        }
        const QPoint at(std::min(40, w->width() / 2), std::min(row * rowHeight + rowHeight / 2 + 2, w->height() / 2));
        bool opened = false;
        // What a chosen item opens: a dialog is cancelled, any other window closed.
        const auto closeAfterChoice = [&](QWidget* window) {
            if (!choose)
                return false;
            if (after)
                after->push_back(window->windowTitle());
            CloseLikeAUser(window);
            return true;
        };
        WhileWatching(
            [&] { RightClickAt(w, at); },
            [&](QWidget* window) {
                auto* menu = qobject_cast<QMenu*>(window);
                if (!menu || opened) {
                    if (opened && closeAfterChoice(window))
                        return;
                    ADD_FAILURE() << "a right click opened " << window->windowTitle().toStdString() << ", not a menu";
                    CloseLikeAUser(window);
                    return;
                }
                opened = true;
                items = ReadPopup(menu);
                QAction* pick = choose ? FindMenuItem(menu, choose) : nullptr;
                if (!pick || !hands::ChooseInPopup(menu, pick))
                    hands::CloseMenus();
            },
            choose ? 300 : 50);
        EXPECT_TRUE(opened) << "a right click opened no menu";
        return items;
    }

    // The command items of an open popup and its sub-menus, each sub-menu opened by a click on its
    // item as a user looks into it; the popup stays open.
    static std::vector<MenuItem> ReadPopup(QMenu* menu)
    {
        const hands::NavigatingScope looking;
        std::vector<MenuItem> items;
        std::vector<QAction*> subs;
        for (QAction* a : menu->actions()) {
            if (a->isSeparator() || !a->isVisible())
                continue;
            if (a->menu())
                subs.push_back(a);
            else if (CommandIdOf(a))
                items.push_back({CommandIdOf(a), a->text().remove(QLatin1Char('&')), a->isEnabled(), a->isChecked()});
        }
        for (QAction* a : subs) {
            if (!a->isEnabled())
                continue;
            QMenu* sub = a->menu();
            hands::ClickAt(menu->mapToGlobal(menu->actionGeometry(a).center()));
            if (!hands::SettleUntil([&] { return sub->isVisible(); }, 3000)) {
                ADD_FAILURE() << "the sub-menu " << hands::PlainText(a).toStdString() << " did not open on a click";
                continue;
            }
            const auto inner = ReadPopup(sub);
            items.insert(items.end(), inner.begin(), inner.end());
        }
        return items;
    }

    // Every enabled command of the window's context menu does something a user sees. Each is
    // chosen from a freshly opened menu, with the clipboard emptied first.
    // `find` names the window whose menu is meant: a command may put another one in its place (an
    // order book's Chart puts the chart there).
    void WalkContextMenu(const std::function<QWidget*()>& find, const QString& where)
    {
        SCOPED_TRACE(where.toStdString());
        QWidget* w = find();
        ASSERT_NE(w, nullptr) << where.toStdString() << " has no window with a context menu";
        const std::vector<MenuItem> first = OpenContextMenu(w);
        EXPECT_FALSE(first.empty()) << where.toStdString() << ": an empty context menu";
        QWidget* const start = w;
        for (const MenuItem& wanted : first) {
            if (!(w = find()) || w != start)
                return; // the command took the user elsewhere (the book became its chart)
            QApplication::clipboard()->clear();
            std::vector<MenuItem> now = OpenContextMenu(w);
            auto it = std::find_if(now.begin(), now.end(), [&](const MenuItem& m) { return m.id == wanted.id; });
            if (it == now.end() || !it->enabled) {
                std::printf("[tour] %s menu: %u %s disabled\n", qPrintable(where), wanted.id, qPrintable(wanted.text));
                continue;
            }
            const Look before = State();
            // The item is chosen in a freshly opened menu, as the user chooses it.
            std::vector<QString> opened;
            RightClickMenu(w, it->id, &opened);
            vornatest::Pump();
            const bool changed = !(State() == before);
            bool markTurned = false;
            for (const MenuItem& after : OpenContextMenu(w))
                if (after.id == it->id && after.checked != it->checked)
                    markTurned = true;
            const bool alreadyChosen = it->checked && !markTurned;
            std::printf("[tour] %s menu: %u %s: %s\n", qPrintable(where), it->id, qPrintable(it->text),
                        !opened.empty() ? qPrintable(QStringLiteral("opened \"") + opened.front() + u'"')
                        : changed || markTurned ? "changed the window"
                        : alreadyChosen         ? "already the chosen one"
                                                : "nothing seen");
            Check(!opened.empty() || changed || markTurned || alreadyChosen || CommandOnlySends(it->id),
                  where + QLatin1Char(' ') + QString::number(it->id), FaultKind::Silent,
                  where.toStdString() + ": the context menu's \"" + it->text.toStdString() + "\" (" +
                      std::to_string(it->id) + ") is enabled but nothing opened and nothing changed");
            ExpectAlive(where + QStringLiteral(" after ") + it->text);
        }
    }

    // The window of a page whose context menu a user meets: its first shown list, else the page.
    static QWidget* MenuWindowOf(QWidget* page)
    {
        for (QWidget* w : page->findChildren<QWidget*>())
            if (dynamic_cast<CFEListWnd*>(w) && w->isVisible())
                return w;
        return dynamic_cast<CFECurWnd*>(page) ? page : nullptr;
    }

    // A lower page scrolls sideways only when its layout cannot be narrower than its room: the
    // strip's area, and a scrolled area inside the page (the quote page stacks its sides in one);
    // and down only when it cannot be shorter.
    void CheckLowerPageAcross(QWidget* page, QScrollArea* area, const QString& where, bool picture)
    {
        ASSERT_NE(page, nullptr) << where.toStdString();
        // A laid-out part shrinks to its layout's minimum; placed controls need their right edge.
        const auto needs = [](QWidget* w) {
            const int placed = w->layout() ? 0 : w->childrenRect().right() + 1;
            return std::max(placed, w->minimumSizeHint().expandedTo(w->minimumSize()).width());
        };
        const int room = area->viewport()->width();
        const int pageNeed = needs(page);
        std::printf("[tour] %s: the page needs %d px across, its room is %d px\n", qPrintable(where), pageNeed, room);
        // The strip's labels and frame around the page.
        const int frame = area->widget()->width() - page->width();
        if (area->horizontalScrollBar()->isVisible()) {
            EXPECT_GT(pageNeed + frame, room)
                << where.toStdString() << " scrolls sideways, yet its layout fits in " << pageNeed << " px of " << room;
        } else {
            EXPECT_LE(page->mapTo(area->viewport(), QPoint(page->width(), 0)).x(), room)
                << where.toStdString() << " reaches past its room without a scroll bar";
        }
        // Down likewise: another page's height does not make this one scroll.
        const int tallNeed = page->layout() ? page->minimumSizeHint().expandedTo(page->minimumSize()).height()
                                            : page->childrenRect().bottom() + 1;
        if (area->verticalScrollBar()->isVisible()) {
            EXPECT_GT(tallNeed + area->widget()->height() - page->height(), area->viewport()->height())
                << where.toStdString() << " scrolls down, yet its layout fits in " << tallNeed << " px";
        }
        for (QScrollArea* inner : page->findChildren<QScrollArea*>()) {
            if (!inner->isVisible() || !inner->widget() || !inner->horizontalScrollBar()->isVisible())
                continue;
            EXPECT_GT(needs(inner->widget()), inner->viewport()->width())
                << where.toStdString() << ": a part of the page scrolls sideways though it fits";
        }
        if (picture)
            Picture(area, QStringLiteral("Lower strip - ") + where);
    }

    // The user scrolls a vertical bar to its end (or back to its start): clicks in the trough, then
    // on the arrow.
    static void ScrollToEnd(QScrollBar* bar, bool down)
    {
        const int across = bar->width();
        const QPoint trough(across / 2, down ? bar->height() - across - 3 : across + 3);
        const QPoint arrow(across / 2, down ? bar->height() - across / 2 : across / 2);
        const auto done = [&] { return down ? bar->value() == bar->maximum() : bar->value() == bar->minimum(); };
        for (int i = 0; i < 40 && !done(); ++i)
            hands::Click(bar, trough);
        for (int i = 0; i < 200 && !done(); ++i)
            hands::Click(bar, arrow);
        EXPECT_TRUE(done()) << "the scroll bar did not reach its " << (down ? "end" : "start");
    }

    // The pages of the lower strip: each one's bottom lies on the screen, or it scrolls.
    void CheckLowerPages(const QRect& screen, const QString& size)
    {
        auto* strip = LowerStrip();
        ASSERT_NE(strip, nullptr);
        auto* area = Frame()->findChild<QScrollArea*>(QStringLiteral("LowerStripArea"));
        ASSERT_NE(area, nullptr);
        // The window has just been laid out on this screen: its strips settle first.
        const auto roomNow = [&] { return QRect(area->viewport()->mapToGlobal(QPoint(0, 0)), area->viewport()->size()); };
        QRect settled;
        hands::SettleUntil(
            [&] {
                const QRect now = roomNow();
                const bool same = now == settled;
                settled = now;
                hands::Settle(150);
                return same;
            },
            5000);
        const QRect room = roomNow();
        std::printf("[tour] %s: the lower strip's room %d,%d %dx%d in the window %dx%d\n", qPrintable(size), room.x(),
                    room.y(), room.width(), room.height(), Frame()->width(), Frame()->height());
        EXPECT_TRUE(screen.contains(room)) << size.toStdString() << ": the lower strip's room reaches off the screen";
        for (int i = 0; i < strip->TabBar()->count(); ++i) {
            ASSERT_TRUE(ClickTab(strip, i));
            vornatest::Pump();
            const QString title = strip->TabBar()->tabText(i).trimmed();
            // Pictures of the narrowest room only.
            CheckLowerPageAcross(strip->GetPage(i), area, size + QStringLiteral(": ") + title,
                                 screen.width() == 1280);
            QWidget* content = area->widget();
            const int tall = content->height();
            const bool scrolls = tall > room.height();
            if (scrolls) {
                QScrollBar* bar = area->verticalScrollBar();
                EXPECT_TRUE(bar->isVisible() && bar->maximum() >= tall - room.height() - 1)
                    << size.toStdString() << ": " << title.toStdString() << " is taller than its room ("
                    << tall << " > " << room.height() << ") but does not scroll";
                // Scrolled to its end, the page's bottom shows.
                ScrollToEnd(bar, true);
                const QPoint bottom = content->mapToGlobal(QPoint(0, tall - 1));
                EXPECT_TRUE(room.contains(QPoint(room.left(), bottom.y())))
                    << size.toStdString() << ": the bottom of " << title.toStdString() << " stays out of sight";
                ScrollToEnd(bar, false);
            } else {
                const QPoint bottom = content->mapToGlobal(QPoint(0, tall - 1));
                EXPECT_LE(bottom.y(), screen.bottom()) << size.toStdString() << ": " << title.toStdString();
            }
        }
    }
};

TEST_F(TourShell, EveryListWindowsContextMenuCommandDoesSomething)
{
    StartSimulator();
    ASSERT_TRUE(StartProgram());

    // The minders of the first pane.
    auto* pane1 = dynamic_cast<CMainPane1Wnd*>(Frame()->Pane(0) ? Frame()->Pane(0)->Widget() : nullptr);
    ASSERT_NE(pane1, nullptr);
    for (auto [which, name] : {std::pair{MainPaneContent::MarketMinder, QStringLiteral("Market Minder")},
                               std::pair{MainPaneContent::FirmMinder, QStringLiteral("Firm Minder")}}) {
        QWidget* content = pane1->Content(which);
        ASSERT_NE(content, nullptr) << name.toStdString();
        WalkContextMenu([content] { return MenuWindowOf(content); }, name);
    }

    // Every upper tab's list.
    auto* strip = UpperStrip();
    ASSERT_NE(strip, nullptr);
    for (int i = 0; i < strip->TabBar()->count(); ++i) {
        const QString title = strip->TabBar()->tabText(i).trimmed();
        WhileWatching([&] { ASSERT_TRUE(ClickTab(strip, i)); });
        QWidget* page = strip->GetPage(i);
        ASSERT_NE(page, nullptr) << title.toStdString();
        CheckLists(page, title, false);
        QWidget* w = MenuWindowOf(page);
        // A list's rows come a moment after its tab opens (some tabs have none in the demo).
        if (auto* list = dynamic_cast<CFEListWnd*>(w))
            vornatest::PumpUntil([&] { return list->GetRowCount() > 0; }, 5000);
        if (!w) {
            std::printf("[tour] %s: no window with a context menu\n", qPrintable(title));
            continue;
        }
        WalkContextMenu([page] { return page->isVisible() ? MenuWindowOf(page) : nullptr; }, title);
        // A command may have moved to another tab: come back for the next one.
        if (strip->TabBar()->currentIndex() != i)
            ClickTab(strip, i);
    }
    ExpectAlive(QStringLiteral("after every context menu"));
    ExitProgram();
}

TEST_F(TourShell, HelpOpensOnTheWindowsTopic)
{
    StartSimulator();
    ASSERT_TRUE(StartProgram());
    const auto pageShown = [] {
        return HelpBrowser() ? HelpBrowser()->source().fileName() : QString();
    };
    const auto keepOpen = [](QWidget* w) {
        if (w != HelpWindow())
            CloseLikeAUser(w);
    };

    // Help > Help Topics: the contents.
    CloseHelpWindow();
    auto seenNow = WhileWatching([&] { EXPECT_TRUE(ChooseMenuCommand(ID_HELP_FINDER)); }, keepOpen);
    ASSERT_NE(HelpWindow(), nullptr) << "Help > Help Topics opened no help window";
    EXPECT_EQ(pageShown(), HelpPageFile(0));
    EXPECT_FALSE(HelpBrowser()->toPlainText().trimmed().isEmpty());
    Picture(HelpWindow(), QStringLiteral("Help - contents"));

    // F1 in a window: that window's topic (the Market Minder's list, then the Instruments tab).
    auto* pane1 = dynamic_cast<CMainPane1Wnd*>(Frame()->Pane(0)->Widget());
    ASSERT_NE(pane1, nullptr);
    struct Case {
        QWidget* window;
        QString file;
        QString name;
    };
    std::vector<Case> cases;
    if (QWidget* minder = MenuWindowOf(pane1->Content(MainPaneContent::MarketMinder)))
        cases.push_back({minder, HelpPageFile(25), QStringLiteral("Market Minder")});
    QWidget* instruments = OpenTab(UpperStrip(), QStringLiteral("Instruments"));
    ASSERT_NE(instruments, nullptr);
    if (QWidget* list = MenuWindowOf(instruments))
        cases.push_back({list, HelpPageFile(3), QStringLiteral("Instruments")});
    ASSERT_EQ(cases.size(), 2u);
    for (const Case& c : cases) {
        CloseHelpWindow();
        // The user clicks into the window (its first row), then presses F1.
        const int rowHeight = dynamic_cast<CFEListWnd*>(c.window) ? dynamic_cast<CFEListWnd*>(c.window)->GetRowHeight() : 16;
        hands::Activate(c.window);
        hands::Click(c.window, QPoint(std::min(40, c.window->width() / 2), std::min(rowHeight / 2 + 2, c.window->height() / 2)));
        WhileWatching([&] { hands::Key(Qt::Key_F1); }, keepOpen);
        ASSERT_NE(HelpWindow(), nullptr) << "F1 in " << c.name.toStdString() << " opened no help";
        Check(pageShown() == c.file, QStringLiteral("F1 topic"), FaultKind::Reported,
              "F1 in " + c.name.toStdString() + " showed " + pageShown().toStdString() + ", not " + c.file.toStdString());
        Picture(HelpWindow(), QStringLiteral("Help - ") + c.name);
    }

    ExpectAlive(QStringLiteral("after help"));
    CloseHelpWindow();
    ExitProgram();
}

// The tour on screens of other sizes: a process of its own per size, the X server made that size.
class TourShellScreen : public TourShell, public ::testing::WithParamInterface<QSize> {
protected:
    void SetUp() override
    {
        SetScreenSize(GetParam());
        TourShell::SetUp();
    }
};

TEST_P(TourShellScreen, MainWindowFitsTheScreen)
{
    const QSize size = GetParam();
    const QString name = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
    StartSimulator();
    ASSERT_TRUE(StartProgram());
    EXPECT_LE(Frame()->minimumWidth(), size.width());
    EXPECT_LE(Frame()->minimumHeight(), size.height());
    // The user maximises the window (a double click on its title bar) when it is not yet.
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    if (!Frame()->isMaximized()) {
        const QRect frame = Frame()->frameGeometry();
        hands::DoubleClick(nullptr, QPoint(frame.center().x(), frame.top() + (Frame()->geometry().top() - frame.top()) / 2));
        hands::SettleUntil([&] { return Frame()->isMaximized(); }, 5000);
    }
    hands::SettleUntil([&] { return Frame()->frameGeometry().size() == available.size(); }, 5000);
    const QRect screen(QPoint(0, 0), size);
    EXPECT_TRUE(screen.contains(Frame()->frameGeometry())) << "the main window reaches off the screen";
    EXPECT_EQ(Frame()->frameGeometry().size(), available.size()) << "the maximised window does not fill the screen";

    // The status line shows whole at the bottom.
    ASSERT_NE(Frame()->Status(), nullptr);
    QWidget* status = Frame()->Status();
    EXPECT_TRUE(status->isVisible());
    const QRect statusRect(status->mapToGlobal(QPoint(0, 0)), status->size());
    EXPECT_TRUE(screen.contains(statusRect)) << "the status line reaches off the screen";

    // The lower strip keeps its height when the window grows; the upper strip takes the rest.
    CheckLowerPages(screen, name);
    Picture(Frame(), QStringLiteral("Main window - ") + name);
    ExpectAlive(name);
    ExitProgram();
}

INSTANTIATE_TEST_SUITE_P(Sizes, TourShellScreen,
                         ::testing::Values(QSize(1280, 1024), QSize(1600, 1000), QSize(1920, 1080)),
                         [](const ::testing::TestParamInfo<QSize>& info) {
                             return std::to_string(info.param.width()) + "x" + std::to_string(info.param.height());
                         });

TEST_F(TourShell, EmptyCustomerBoxTurnsAndSticksInTheProfile)
{
    StartSimulator();
    ASSERT_TRUE(StartProgram());
    const bool before = IsEmptyCustomerCombo();
    EXPECT_TRUE(ChooseMenuCommand(ID_EMPTY_CUSTOMER_COMBO));
    vornatest::Pump();
    EXPECT_NE(IsEmptyCustomerCombo(), before) << "Empty Customer Box did not turn";
    EXPECT_EQ(AppProfile().GetInt(u"Admin Options", u"EmptyCustomerCombo", 8), IsEmptyCustomerCombo() ? 8 : 0);
    const MenuEntry item = ReadMenuItem(ID_EMPTY_CUSTOMER_COMBO);
    ASSERT_EQ(item.id, unsigned(ID_EMPTY_CUSTOMER_COMBO));
    EXPECT_EQ(item.checked, IsEmptyCustomerCombo()) << "the menu's mark and the option differ";
    // Chosen again, it turns back.
    EXPECT_TRUE(ChooseMenuCommand(ID_EMPTY_CUSTOMER_COMBO));
    vornatest::Pump();
    EXPECT_EQ(IsEmptyCustomerCombo(), before);
    EXPECT_EQ(AppProfile().GetInt(u"Admin Options", u"EmptyCustomerCombo", 8), before ? 8 : 0);
    ExitProgram();
}


// The close the window manager gives (Alt+F4, as its title bar's close button does), while the
// program's own loop runs as it does for a user: a Cancel keeps the program, an OK ends its loop.
TEST_F(TourShell, WindowManagerCloseEndsTheProgram)
{
    StartSimulator();
    ASSERT_TRUE(StartProgram());
    QPointer<CMainFrame> frame = Frame();
    bool cancelled = false;
    bool asked = false;
    QTimer::singleShot(0, Frame(), [&] {
        WhileWatching([&] { PressKey(Qt::Key_F4, Qt::AltModifier); },
                      [&](QWidget* w) {
                          cancelled = true;
                          CloseLikeAUser(w);
                      });
        EXPECT_TRUE(cancelled) << "Alt+F4 asked nothing";
        EXPECT_TRUE(frame && frame->isVisible()) << "the main window went although the question was cancelled";
        WhileWatching([&] { PressKey(Qt::Key_F4, Qt::AltModifier); }, AnswerExitWithOk(asked));
    });
    // The harness's stop for a loop that would run on (no user action): the test fails then.
    bool ranOn = false;
    QTimer stop;
    stop.setSingleShot(true);
    QObject::connect(&stop, &QTimer::timeout, [&] {
        ranOn = true;
        QCoreApplication::exit(1);
    });
    stop.start(30000);
    const int code = App()->Run();
    stop.stop();
    EXPECT_TRUE(asked) << "the second Alt+F4 asked nothing";
    EXPECT_FALSE(ranOn) << "the program's loop ran on after its main window closed";
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(!frame || !frame->isVisible()) << "the main window stayed";
}

TEST_F(TourShell, DemoFirstProfileShowsMindersOfTheDemoData)
{
    StartSimulator();
    ASSERT_TRUE(UseDemoProfile());
    ASSERT_TRUE(StartProgram());
    auto* pane1 = dynamic_cast<CMainPane1Wnd*>(Frame()->Pane(0)->Widget());
    ASSERT_NE(pane1, nullptr);

    // The Market Minder's first page: the shares, each with the bid and ask of its book, in its
    // own precision and near the demo's prices.
    auto* minder = dynamic_cast<CFEListWnd*>(MenuWindowOf(pane1->Content(MainPaneContent::MarketMinder)));
    ASSERT_NE(minder, nullptr);
    ASSERT_GE(CheckLists(pane1->Content(MainPaneContent::MarketMinder), QStringLiteral("Market Minder"), true), 7);
    const struct {
        const char* name;
        double bid;
    } shares[] = {{"GAZP", 1954.56}, {"SBER", 3501.56}};
    const auto firstBid = [&] {
        DSTableBase* model = minder->GetModel();
        DSLockGuard lock(model->GetManager(), "tour");
        QString bid;
        if (model->SelectRow(0))
            model->GetListCellText(1, bid, &minder->GetViewRate());
        return bid.trimmed();
    };
    // The minder takes the prices at its next second's refresh.
    EXPECT_TRUE(vornatest::PumpUntil([&] { return !firstBid().isEmpty(); }, 10000)) << "the minder shows no prices";
    {
        DSTableBase* model = minder->GetModel();
        DSLockGuard lock(model->GetManager(), "tour");
        for (int r = 0; r < 2; ++r) {
            ASSERT_TRUE(model->SelectRow(r));
            QString name, bid, ask;
            model->GetListCellText(0, name, &minder->GetViewRate());
            model->GetListCellText(1, bid, &minder->GetViewRate());
            model->GetListCellText(2, ask, &minder->GetViewRate());
            EXPECT_EQ(name.trimmed(), QString::fromLatin1(shares[r].name));
            const QString digits = bid.trimmed().remove(QLatin1Char(' '));
            EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9]+\\.[0-9]{2}$")).match(digits).hasMatch())
                << shares[r].name << " bid \"" << bid.toStdString() << "\"";
            EXPECT_NEAR(digits.toDouble(), shares[r].bid, shares[r].bid * 0.2) << shares[r].name;
            EXPECT_FALSE(ask.trimmed().isEmpty()) << shares[r].name;
        }
    }
    // The Firm Minder's first tab: the login firm's own orders.
    QWidget* firms = pane1->Content(MainPaneContent::FirmMinder);
    ASSERT_NE(firms, nullptr);
    EXPECT_GE(CheckLists(firms, QStringLiteral("Firm Minder"), true), 3);
    Picture(Frame(), QStringLiteral("Main window - demo first profile"));
    ExitProgram();
}

} // namespace
} // namespace tour
