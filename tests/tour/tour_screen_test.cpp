// What users met on a real screen with the shell's menus, keys and status line: the View menu's
// currency modes, the Window menu, F9, Paste after Copy, the connection state, a list's export in
// another currency, the answers Enter gives to the dangerous questions, the colours of a first start.
#include "TourSupport.h"

#include "ColumnSet.h"
#include "CommandConsole.h"
#include "CoreCommands.h"
#include "CurRate.h"
#include "CurWnd.h"
#include "DSConnectionManager.h"
#include "DSTableBase.h"
#include "FeDialog.h"
#include "HeaderWnd.h"
#include "ListWnd.h"
#include "MainFrame.h"
#include "MainPanes.h"
#include "MarketMinderWnd.h"
#include "QtPump.h"
#include "ResourceIds.h"
#include "Status.h"
#include "TabLoWnd.h"
#include "TabPages.h"
#include "TabUpWnd.h"
#include "UserInput.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QTabBar>

#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>

namespace tour {
namespace {

class TourScreen : public TourTest {
protected:
    // The first shown list of a page.
    static CFEListWnd* ListOf(QWidget* page)
    {
        if (!page)
            return nullptr;
        for (QWidget* w : page->findChildren<QWidget*>())
            if (auto* list = dynamic_cast<CFEListWnd*>(w); list && w->isVisible())
                return list;
        return nullptr;
    }

    // A click on the list's first row: the list becomes the active working window.
    void ClickFirstRow(CFEListWnd* list)
    {
        ASSERT_NE(list, nullptr);
        vornatest::PumpUntil([&] { return list->GetRowCount() > 0; }, 10000);
        hands::Activate(list);
        hands::Click(list, QPoint(std::min(40, list->width() / 2), list->GetRowHeight() / 2 + 2));
    }

    // The View menu's currency modes ("USD Mode", ...), as the menu shows them when opened.
    QStringList CurrencyModes()
    {
        QStringList modes;
        for (const MenuEntry& e : ReadMenuBar(QStringLiteral("View")))
            if (e.path.endsWith(QStringLiteral(" Mode")))
                modes << e.path.section(QStringLiteral(" > "), -1);
        return modes;
    }

    // Chooses View > `mode` with the mouse; false when the menu does not offer it.
    bool ChooseViewMode(const QString& mode)
    {
        QMenu* view = hands::OpenMenuBarMenu(Frame()->menuBar(), QStringLiteral("View"));
        return view && hands::ChooseInPopup(view, mode);
    }

    // The C++ type of a framework window (they carry no meta-object of their own).
    static QString TypeName(QWidget* w)
    {
        int status = 0;
        char* name = abi::__cxa_demangle(typeid(*w).name(), nullptr, nullptr, &status);
        const QString out = QString::fromLatin1(status == 0 && name ? name : typeid(*w).name());
        std::free(name);
        return out;
    }

    QString ConnectionText() const { return Frame()->Status() ? Frame()->Status()->PaneText(ID_STATUS_CONNECT) : QString(); }
};

TEST_F(TourScreen, ViewMenuCurrencyModesActOnTheActiveListAndNeverCrash)
{
    StartSimulator();
    ASSERT_TRUE(StartProgram());
    CFEListWnd* orders = ListOf(OpenTab(UpperStrip(), QStringLiteral("Orders")));
    ClickFirstRow(orders);
    const QStringList modes = CurrencyModes();
    std::printf("[tour] View menu modes: %s\n", qPrintable(modes.join(QStringLiteral(", "))));
    Check(modes.contains(QStringLiteral("USD Mode")), QStringLiteral("View menu currency"), FaultKind::Reported,
          "the View menu offers no USD Mode while the Orders list is active");
    if (!modes.contains(QStringLiteral("USD Mode")))
        return ExitProgram();
    QString local;
    for (const QString& m : modes)
        if (m != QStringLiteral("USD Mode") && m != QStringLiteral("EUR Mode"))
            local = m;
    // Back and forth: the menu that closes must never take away the item being chosen.
    for (int round = 0; round < 5; ++round) {
        for (const QString& mode : {QStringLiteral("USD Mode"), local}) {
            if (mode.isEmpty())
                continue;
            SCOPED_TRACE(mode.toStdString());
            ASSERT_TRUE(ChooseViewMode(mode)) << "View > " << mode.toStdString() << " could not be chosen";
            ExpectAlive(QStringLiteral("after View > ") + mode);
            const QString currency = mode.section(QLatin1Char(' '), 0, 0);
            const bool followed = hands::SettleUntil(
                [&] {
                    const QString shown = orders->GetViewRate().GetCurrency();
                    return mode == QStringLiteral("USD Mode") ? shown == currency : shown != QStringLiteral("USD");
                },
                3000);
            Check(followed, QStringLiteral("View menu currency"), FaultKind::Reported,
                  "View > " + mode.toStdString() + " did not change the active Orders list (it shows \"" +
                      orders->GetViewRate().GetCurrency().toStdString() + "\")");
        }
    }
    ChooseViewMode(QStringLiteral("USD Mode"));
    bool marked = false;
    for (const MenuEntry& e : ReadMenuBar(QStringLiteral("View")))
        if (e.path.endsWith(QStringLiteral("USD Mode")))
            marked = e.checked;
    Check(marked, QStringLiteral("View menu currency"), FaultKind::Reported,
          "the View menu does not mark USD Mode, the active list's mode");
    Picture(Frame(), QStringLiteral("Main window - Orders in USD from the View menu"));
    ExitProgram();
}

TEST_F(TourScreen, WindowMenuShowsTheChosenTab)
{
    StartSimulator();
    ASSERT_TRUE(StartProgram());
    auto* strip = UpperStrip();
    ASSERT_NE(strip, nullptr);
    const QString current = strip->TabBar()->tabText(strip->TabBar()->currentIndex()).trimmed();
    // A tab of the Window menu other than the current one.
    MenuEntry target;
    QString title;
    for (const MenuEntry& e : ReadMenuBar(QStringLiteral("Window"))) {
        const QString text = e.path.section(QStringLiteral(" > "), -1).section(QLatin1Char('\t'), 0, 0).trimmed();
        for (int i = 0; i < strip->TabBar()->count(); ++i)
            if (strip->TabBar()->tabText(i).trimmed() == text && text != current && e.enabled) {
                target = e;
                title = text;
            }
    }
    Check(target.id != 0, QStringLiteral("Window menu"), FaultKind::Reported,
          "the Window menu lists none of the upper strip's tabs");
    if (target.id == 0)
        return ExitProgram();
    WhileWatching([&] { EXPECT_TRUE(ChooseMenuCommand(target.id)); });
    const bool shown = hands::SettleUntil(
        [&] { return strip->TabBar()->tabText(strip->TabBar()->currentIndex()).trimmed() == title; }, 3000);
    Check(shown, QStringLiteral("Window menu"), FaultKind::Reported,
          "Window > " + title.toStdString() + " did not bring its tab to the front");
    ExitProgram();
}

TEST_F(TourScreen, F9OpensTheBuyPageWithTheCursorInItsFirstField)
{
    StartSimulator();
    ASSERT_TRUE(StartProgram());
    WhileWatching([&] { PressKey(Qt::Key_F9); });
    auto* strip = LowerStrip();
    ASSERT_NE(strip, nullptr);
    QWidget* page = strip->GetPage(strip->TabBar()->currentIndex());
    ASSERT_NE(page, nullptr);
    std::printf("[tour] F9 shows \"%s\"\n", qPrintable(strip->TabBar()->tabText(strip->TabBar()->currentIndex())));
    // What the user types next lands in the page's first field, the instrument.
    hands::Type(QStringLiteral("GAZP"));
    QWidget* focus = QApplication::focusWidget();
    QString typedInto;
    if (auto* edit = qobject_cast<QLineEdit*>(focus))
        typedInto = edit->text();
    else if (auto* box = qobject_cast<QComboBox*>(focus))
        typedInto = box->currentText(); // the instrument field is an editable combo
    const bool inPage = focus && page->isAncestorOf(focus);
    Check(inPage && typedInto.contains(QStringLiteral("GAZP")), QStringLiteral("F9 focus"), FaultKind::Reported,
          "after F9 the typed GAZP went to " +
              std::string(focus ? focus->metaObject()->className() : "no field") + " (\"" + typedInto.toStdString() +
              "\"), not to the order page's first field");
    Picture(Frame(), QStringLiteral("Main window - F9 then GAZP typed"));
    WhileWatching([&] { hands::Key(Qt::Key_Escape); });
    ExitProgram();
}

// Copy of a minder row, then Paste on the minder's second page: the row's instrument is listed there.
TEST_F(TourScreen, CopyOfAMinderRowPastesIntoTheMindersSecondPage)
{
    StartSimulator();
    KeepInMinder({QStringLiteral("GAZP"), QStringLiteral("SBER")});
    ASSERT_TRUE(StartProgram());
    auto* pane1 = dynamic_cast<CMainPane1Wnd*>(Frame()->Pane(0) ? Frame()->Pane(0)->Widget() : nullptr);
    ASSERT_NE(pane1, nullptr);
    QWidget* minders = pane1->Content(MainPaneContent::MarketMinder);
    auto* minder = dynamic_cast<CMarketMinder*>(minders);
    if (!minder && minders)
        minder = minders->findChild<CMarketMinder*>();
    ASSERT_NE(minder, nullptr);
    CMarketMinderWnd* first = minder->CurrentPage();
    ASSERT_NE(first, nullptr);
    CFEListWnd* list = first->List();
    ASSERT_TRUE(hands::SettleUntil([&] { return list->GetRowCount() > 0; }, 10000)) << "the minder kept no row to copy";
    ClickFirstRow(list);
    const QStringList copied = first->Items();
    hands::Key(Qt::Key_C, Qt::ControlModifier);
    // The user goes to the minder's second page and clicks into its list, to paste the row there.
    auto* pages = minders->findChild<QTabBar*>();
    ASSERT_TRUE(pages && pages->count() > 1) << "the minder has no second page";
    hands::ClickTabLabel(pages, 1);
    CMarketMinderWnd* second = minder->CurrentPage();
    ASSERT_TRUE(second && second != first);
    const QStringList before = second->Items();
    hands::Click(second->List(), QPoint(second->List()->width() / 2, second->List()->height() / 2));
    const MenuEntry paste = ReadMenuItem(ID_EDIT_PASTE);
    ASSERT_EQ(paste.id, ID_EDIT_PASTE) << "the menu bar has no Paste";
    EXPECT_TRUE(paste.enabled) << "Edit > Paste is disabled in the Market Minder right after Copy of its row";
    hands::Key(Qt::Key_V, Qt::ControlModifier);
    QString added;
    const bool arrived = hands::SettleUntil([&] {
        for (const QString& name : second->Items())
            if (!before.contains(name)) added = name;
        return !added.isEmpty();
    }, 10000);
    EXPECT_TRUE(arrived) << "Ctrl+V on the second page listed nothing new";
    EXPECT_TRUE(copied.contains(added)) << "the pasted row is " << added.toStdString() << ", not a copied one";
    EXPECT_EQ(second->Items().size(), before.size() + 1);
    Picture(Frame(), QStringLiteral("Main window - minder row pasted"));
    ExitProgram();
}

TEST_F(TourScreen, StatusLineFollowsALostConnection)
{
    StartSimulator();
    ASSERT_TRUE(StartProgram());
    ASSERT_TRUE(hands::SettleUntil([&] { return ConnectionText().contains(QStringLiteral("ON LINE")); }, 10000))
        << "the status line says \"" << ConnectionText().toStdString() << "\" once logged in";
    Simulator().Stop();
    // Whatever the program asks meanwhile (a reconnect question) is pictured and answered with
    // Cancel; the status line already tells the user why it is asked.
    bool left = false;
    QString whileAsked;
    WhileWatching([&] { left = hands::SettleUntil([&] { return !ConnectionText().contains(QStringLiteral("ON LINE")); }, 20000); },
                  [&](QWidget* w) {
                      if (whileAsked.isEmpty())
                          whileAsked = ConnectionText();
                      CloseLikeAUser(w);
                  });
    Check(left, QStringLiteral("Connection state"), FaultKind::Reported,
          "the status line still says \"" + ConnectionText().toStdString() + "\" 20 s after the server went away");
    Check(!whileAsked.contains(QStringLiteral("ON LINE")), QStringLiteral("Connection state"), FaultKind::Reported,
          "the status line said \"" + whileAsked.toStdString() + "\" while the program asked about the lost connection");
    Picture(Frame(), QStringLiteral("Main window - server gone"));
    ExpectAlive(QStringLiteral("with the server gone"));
}

// An earlier session chose to print lists to a file, with "|" between the cells: Ctrl+P in the
// Orders list, which opens in dollars, writes the figures the list shows, not its plain roubles.
TEST_F(TourScreen, PrintToAFileWritesTheFiguresTheListShowsInDollars)
{
    StartSimulator();
    const QString exported = WorkPath() + QStringLiteral("/orders-printed.txt");
    {
        QFile user(WorkPath() + QStringLiteral("/USER.ini"));
        ASSERT_TRUE(user.open(QIODevice::Append));
        user.write(QStringLiteral("[Print]\nFile=1\nHardcopy=0\nSeparator=\"|\"\nFilename=%1\n").arg(exported).toUtf8());
    }
    ASSERT_TRUE(StartProgram());
    CFEListWnd* orders = ListOf(OpenTab(UpperStrip(), QStringLiteral("Orders")));
    ClickFirstRow(orders);
    // A fresh profile shows the Orders in dollars.
    EXPECT_EQ(orders->GetViewRate().GetCurrency(), QStringLiteral("USD")) << "the Orders list opens in another currency";
    if (orders->GetViewRate().GetCurrency() != QStringLiteral("USD")) {
        ASSERT_TRUE(ChooseViewMode(QStringLiteral("USD Mode")));
        hands::SettleUntil([&] { return orders->GetViewRate().GetCurrency() == QStringLiteral("USD"); }, 3000);
        ClickFirstRow(orders);
    }
    ASSERT_EQ(orders->GetViewRate().GetCurrency(), QStringLiteral("USD")) << "the Orders list cannot be shown in dollars";
    WhileWatching([&] { hands::Key(Qt::Key_P, Qt::ControlModifier); });
    ASSERT_TRUE(hands::SettleUntil([&] { return QFile::exists(exported); }, 5000)) << "Ctrl+P wrote no file";

    // What the list shows, row by row, as the file writes a row; and how many cells the plain text
    // tells otherwise (without such cells the case would prove nothing).
    QStringList shown;
    int converted = 0;
    {
        DSTableBase* model = orders->GetModel();
        ColumnSetBase* columns = orders->GetColumns();
        ASSERT_TRUE(model && columns);
        DSLockGuard lock(model->GetManager(), "tour");
        for (std::int32_t r = 0; r < model->GetRowCount(); ++r) {
            if (!model->SelectRow(r))
                continue;
            QString line;
            for (int j = 0; j < columns->GetCount(); ++j) {
                QString text, plain;
                model->GetListCellText(columns->GetDefinitionIndex(j), text, &orders->GetViewRate());
                model->GetCellText(columns->GetDefinitionIndex(j), plain, &orders->GetViewRate());
                converted += plain != text;
                line += text + QLatin1Char('|');
            }
            shown << line;
        }
    }
    QFile file(exported);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    QStringList lines = text.split(QStringLiteral("\r\n"));
    ASSERT_GE(lines.size(), 2) << "the file holds no heading";
    lines.removeFirst(); // the headings and the time
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    EXPECT_GT(converted, 0) << "no cell of the Orders list reads otherwise in dollars than in its plain text";
    EXPECT_EQ(lines, shown) << "the printed file does not hold what the Orders list shows in dollars";
    ExitProgram();
}

// Stopping the system takes three deliberate Yes answers: Enter on the second question answers No.
// The command console opens with nothing chosen, so an Enter right away runs nothing (its list
// begins with "exit").
TEST_F(TourScreen, EnterAnswersNoToTheSecondDangerQuestionAndTheConsoleOpensWithNothingChosen)
{
    StartSimulator();
    ASSERT_TRUE(StartProgram());
    int dangers = 0;
    WhileWatching([&] { EXPECT_TRUE(ChooseMenuCommand(ID_CORE_EXIT)) << "the menu offers no Exit Core"; },
                  [&](QWidget* w) {
                      auto* box = qobject_cast<QMessageBox*>(w);
                      if (!box || !box->text().startsWith(QStringLiteral("DANGER: System will be stopped!"))) {
                          CloseLikeAUser(w);
                          return;
                      }
                      ++dangers;
                      hands::Activate(box);
                      if (dangers == 1) {
                          QAbstractButton* yes = box->button(QMessageBox::Yes);
                          ASSERT_NE(yes, nullptr) << "the DANGER question has no Yes";
                          hands::Click(yes);
                      } else if (dangers == 2) {
                          hands::Key(Qt::Key_Return);
                      } else {
                          CloseLikeAUser(box); // its No: the core must not stop in a test
                      }
                  },
                  1000);
    EXPECT_EQ(dangers, 2) << "Enter on the second DANGER question did not answer No";
    ExpectAlive(QStringLiteral("after the DANGER questions"));

    bool opened = false;
    QString chosen;
    int offered = 0;
    QStringList afterEnter;
    WhileWatching([&] { EXPECT_TRUE(ChooseMenuCommand(ID_CORE_CONSOLE)) << "the menu offers no Command Console"; },
                  [&](QWidget* w) {
                      auto* console = dynamic_cast<CCoreCommandDlg*>(w);
                      if (!console || opened) {
                          CloseLikeAUser(w);
                          return;
                      }
                      opened = true;
                      QComboBox* box = console->CommandBox();
                      hands::SettleUntil([&] { return box->count() > 0; }, 5000);
                      offered = box->count();
                      chosen = box->currentText();
                      const QPointer<QWidget> open(console);
                      hands::Activate(console);
                      WhileWatching([&] { hands::Key(Qt::Key_Return); },
                                    [&](QWidget* x) {
                                        auto* question = qobject_cast<QMessageBox*>(x);
                                        afterEnter << (question ? question->text() : x->windowTitle());
                                        CloseLikeAUser(x);
                                    });
                      if (open && open->isVisible())
                          CloseLikeAUser(open);
                  });
    ASSERT_TRUE(opened) << "the Command Console did not open";
    EXPECT_GT(offered, 0) << "the console lists no commands";
    EXPECT_EQ(chosen, QString()) << "the console opens with a command chosen";
    EXPECT_EQ(afterEnter, QStringList()) << "Enter right after the console opened asked to run a command";
    ExitProgram();
}

// A first start with a fresh profile: the currency group learns the market's currencies after the
// windows are made, and then every page and header takes its currency's colour; none stays in the
// grey of an unknown currency.
TEST_F(TourScreen, AFirstStartLeavesNoPageOrHeaderInTheUnknownCurrencyGrey)
{
    StartSimulator();
    ASSERT_TRUE(StartProgram());
    constexpr COLORREF kUnknownGrey = 0x808080;
    const auto greyOnes = [&] {
        QStringList grey;
        for (QWidget* w : Frame()->findChildren<QWidget*>()) {
            if (!w->isVisible())
                continue;
            COLORREF colour = 0;
            if (auto* page = dynamic_cast<CFECurDlg*>(w))
                colour = page->GetBackgroundColor();
            else if (auto* window = dynamic_cast<CFECurWnd*>(w))
                colour = window->GetBackgroundColor();
            else if (auto* header = dynamic_cast<ListHeaderWnd*>(w))
                colour = header->GetBackground();
            else
                continue;
            if (colour == kUnknownGrey)
                grey << TypeName(w);
        }
        return grey;
    };
    QStringList reported; // each grey window once, with the first tab it showed under
    for (vorna::detail::TabStrip* strip : {LowerStrip(), UpperStrip()}) {
        ASSERT_NE(strip, nullptr);
        for (int i = 0; i < strip->TabBar()->count(); ++i) {
            const QString title = strip->TabBar()->tabText(i).trimmed();
            WhileWatching([&] { ClickTab(strip, i); });
            QStringList grey;
            // The colours come with the currency list, which a first start may still be waiting for.
            hands::SettleUntil([&] { return (grey = greyOnes()).isEmpty(); }, i == 0 ? 5000 : 1000);
            QStringList fresh;
            for (const QString& name : grey)
                if (!reported.contains(name))
                    fresh << name;
            reported += fresh;
            EXPECT_EQ(fresh, QStringList()) << "with the tab " << title.toStdString()
                                            << " shown, windows in the unknown-currency grey";
            if (!fresh.isEmpty())
                Picture(Frame(), QStringLiteral("Main window - grey with ") + title);
        }
    }
    ExitProgram();
}

} // namespace
} // namespace tour
