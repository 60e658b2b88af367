// F1: the focused window's help topic, also when the main window's menu offers F1 for the help
// contents; help asked for from a modal sheet shows in front of it; the Help menu's other items and
// File > Print Setup....
#include "MainFrame.h"
#include "MainframeSupport.h"

#include "Application.h"
#include "CurWnd.h"
#include "FeDialog.h"
#include "HelpViewer.h"
#include "ListPrint.h"
#include "Menus.h"
#include "TabCtrl.h"
#include "UiServices.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QMenuBar>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QRadioButton>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace {

void Pump()
{
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// Records the help asked for instead of opening it.
class HelpRecorder final : public DialogService {
public:
    HelpRecorder() { SetDialogService(this); }
    ~HelpRecorder() override { SetDialogService(nullptr); }
    void ShowHelp(int contextId) override { asked.push_back(contextId); }
    std::vector<int> asked;
};

class HelpKeyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        frame = std::make_unique<CMainFrame>(profile.Path());
        frame->SetScreenWidthForTest(1280);
        frame->SetExitQuestion([](QWidget*, bool&) { return true; });
        ASSERT_TRUE(frame->LoadFrame());
        frame->activateWindow();
        Pump();
    }
    void TearDown() override
    {
        CloseHelpWindow();
        frame->ExitNow();
        frame.reset();
    }
    // F1 pressed where the focus is, as the keyboard delivers it (shortcuts first).
    void PressF1(QWidget* focus)
    {
        focus->setFocus();
        Pump();
        QTest::keyClick(focus, Qt::Key_F1);
        Pump();
    }

    TempProfile profile;
    ScriptedNotifier boxes;
    HelpRecorder help;
    std::unique_ptr<CMainFrame> frame;
};

// F1 on a working dialog without a help context id of its own opens the topic page it names (the
// lower strip names one for each such page) at its place in the page, not the help contents.
TEST_F(HelpKeyTest, F1OnAPageWithoutAContextIdOpensItsTopicPage)
{
    QWidget* pane = frame->Pane(1)->Widget();
    auto* layout = new QVBoxLayout(pane);
    auto* page = new CFECurDlg(0, pane);
    auto* edit = new QLineEdit(page);
    layout->addWidget(page);
    page->Create();
    SendFeMessage(page, UM_SETHELPID, static_cast<std::uintptr_t>(-1));
    page->setProperty(kHelpTopicProperty, QStringLiteral("lowertabs.html#news"));
    frame->show();
    Pump();

    edit->setFocus();
    Pump();
    QTest::keyClick(edit, Qt::Key_F1);
    Pump();
    EXPECT_TRUE(help.asked.empty()) << "the contents were asked for";
    ASSERT_NE(HelpBrowser(), nullptr) << "no help window opened";
    EXPECT_TRUE(HelpWindow()->isVisible());
    EXPECT_EQ(HelpBrowser()->source().fileName(), QStringLiteral("lowertabs.html"));
    EXPECT_EQ(HelpBrowser()->source().fragment(), QStringLiteral("news"));
    EXPECT_TRUE(HelpBrowser()->toPlainText().contains(QStringLiteral("An item needs a source and a subject")));
    EXPECT_TRUE(boxes.boxes.empty()) << "the page was not found";

    // Without a named topic the page's F1 still opens the contents.
    page->setProperty(kHelpTopicProperty, QVariant());
    QTest::keyClick(edit, Qt::Key_F1);
    Pump();
    EXPECT_EQ(help.asked, std::vector<int>{0});
}

// Every place the lower strip names is a page of the help, found with its place.
TEST(HelpTopic, EveryNamedPlaceIsFound)
{
    for (const char* place : {"order", "withdrawal", "instrument", "firm", "news", "wks", "registry", "revoke",
                              "event", "message"}) {
        SCOPED_TRACE(place);
        const std::optional<QUrl> url = FindHelpPage(QStringLiteral("lowertabs.html#") + QLatin1String(place));
        ASSERT_TRUE(url);
        EXPECT_EQ(url->fragment(), QLatin1String(place));
        QFile page(url->scheme() == QLatin1String("qrc") ? QLatin1Char(':') + url->path() : url->toLocalFile());
        ASSERT_TRUE(page.open(QIODevice::ReadOnly)) << page.fileName().toStdString();
        EXPECT_TRUE(page.readAll().contains(QByteArray("name=\"") + place + '"')) << "the page has no such place";
    }
    EXPECT_FALSE(FindHelpPage(QStringLiteral("missing.html#news")));
    EXPECT_FALSE(FindHelpPage(QStringLiteral("#news")));
}

} // namespace

// A working window, a tab strip and a control of a working dialog each open their own topic; with
// the focus on no such window F1 is the main window's: the contents.
TEST_F(HelpKeyTest, F1OpensTheTopicOfTheFocusedWindow)
{
    QWidget* pane = frame->Pane(1)->Widget();
    auto* layout = new QVBoxLayout(pane);

    auto* window = new CFECurWnd(0, pane);
    window->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(window);
    window->Create();
    SendFeMessage(window, UM_SETHELPID, 25);

    auto* strip = new CFETabCtrl(0, pane);
    strip->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(strip);
    SendFeMessage(strip, UM_SETHELPID, 14);

    auto* page = new CFECurDlg(0, pane);
    auto* edit = new QLineEdit(page);
    layout->addWidget(page);
    page->Create();
    SendFeMessage(page, UM_SETHELPID, 15);

    auto* plain = new QLineEdit(pane); // no working window around it
    layout->addWidget(plain);
    frame->show();
    Pump();

    PressF1(window);
    PressF1(strip);
    PressF1(edit);
    PressF1(plain);
    EXPECT_EQ(help.asked, (std::vector<int>{25, 14, 15, 0}));

    // A window without a topic (-1) opens the contents.
    SendFeMessage(window, UM_SETHELPID, static_cast<std::uintptr_t>(-1));
    help.asked.clear();
    PressF1(window);
    EXPECT_EQ(help.asked, (std::vector<int>{0}));
}

// Help asked for while a modal sheet runs belongs to the sheet: it shows in front of it and takes
// input; back in the main window, help belongs to the main window again.
TEST_F(HelpKeyTest, HelpFromAModalSheetShowsInFrontOfIt)
{
    SetDialogService(nullptr); // the real help window
    QDialog sheet(frame.get());
    sheet.setModal(true);
    sheet.show();
    Pump();
    ASSERT_EQ(QApplication::activeModalWidget(), &sheet);

    ASSERT_TRUE(ShowHelpTopic(31));
    ASSERT_NE(HelpWindow(), nullptr);
    EXPECT_EQ(HelpWindow()->parentWidget(), &sheet);
    EXPECT_TRUE(HelpWindow()->isVisible());
    EXPECT_TRUE(HelpWindow()->isWindow());
    EXPECT_TRUE(boxes.boxes.empty());

    sheet.hide();
    Pump();
    ASSERT_TRUE(ShowHelpTopic(25));
    Pump();
    ASSERT_NE(HelpWindow(), nullptr);
    EXPECT_EQ(HelpWindow()->parentWidget(), frame.get());
    EXPECT_TRUE(HelpWindow()->isVisible());
    SetDialogService(&help);
}

// The Help menu's Index and Using Help reach the application's help: the contents and the page about
// the help; File > Print Setup... sets up the printer every print of the program uses.
TEST_F(HelpKeyTest, HelpMenuIndexUsingHelpAndPrintSetupDoWhatTheySay)
{
    SetDialogService(nullptr); // the real help window
    CAdminApp app(QStringList{QStringLiteral("vorna")});
    frame->SetApplicationRoute([&app](unsigned id, CmdKind kind, CmdUI* ui) { return app.OnCmdMsg(id, kind, ui); });
    QMenu* helpMenu = SubMenuAt(frame->menuBar(), 5);
    QMenu* fileMenu = SubMenuAt(frame->menuBar(), 0);
    ASSERT_TRUE(helpMenu && fileMenu);
    const struct {
        unsigned id;
        const char* page;
    } pages[] = {{ID_HELP_INDEX, "contents.html"}, {ID_HELP_USING, "using.html"}};
    for (const auto& p : pages) {
        QAction* item = FindMenuItem(helpMenu, p.id);
        ASSERT_NE(item, nullptr) << p.id << " is not in the Help menu";
        UpdateMenu(helpMenu, *frame);
        EXPECT_TRUE(item->isEnabled());
        item->trigger();
        Pump();
        ASSERT_NE(HelpBrowser(), nullptr) << p.id;
        EXPECT_EQ(HelpBrowser()->source().fileName(), QString::fromLatin1(p.page));
        EXPECT_TRUE(HelpWindow()->isVisible());
    }
    EXPECT_TRUE(boxes.boxes.empty()) << "a help page is missing";

    QAction* setup = FindMenuItem(fileMenu, ID_FILE_PRINT_SETUP);
    ASSERT_NE(setup, nullptr) << "File has no Print Setup...";
    UpdateMenu(fileMenu, *frame);
    EXPECT_TRUE(setup->isEnabled());
    // The user turns the page to landscape and says OK.
    const QPageLayout::Orientation before = ApplicationPrinter().pageLayout().orientation();
    const QPageLayout::Orientation wanted = before == QPageLayout::Landscape ? QPageLayout::Portrait : QPageLayout::Landscape;
    bool seen = false;
    QTimer user;
    user.setInterval(20);
    QObject::connect(&user, &QTimer::timeout, [&] {
        auto* dlg = qobject_cast<QPageSetupDialog*>(QApplication::activeModalWidget());
        if (!dlg) return;
        seen = true;
        const char* name = wanted == QPageLayout::Landscape ? "landscape" : "portrait";
        if (auto* radio = dlg->findChild<QRadioButton*>(QString::fromLatin1(name))) radio->click();
        dlg->accept();
    });
    user.start();
    setup->trigger();
    user.stop();
    EXPECT_TRUE(seen) << "Print Setup... opened no page setup";
    EXPECT_EQ(ApplicationPrinter().pageLayout().orientation(), wanted);
    ApplicationPrinter().setPageOrientation(before);
    SetDialogService(&help);
}
