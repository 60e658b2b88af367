// F1 on a working dialog without a help context id of its own opens the topic page it names (the
// lower strip names one for each such page) at its place in the page, not the help contents.
#include "MainFrame.h"
#include "MainframeSupport.h"

#include "FeDialog.h"
#include "HelpViewer.h"
#include "UiServices.h"

#include <QFile>
#include <QLineEdit>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

void Pump()
{
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

class ContentsRecorder final : public DialogService {
public:
    ContentsRecorder() { SetDialogService(this); }
    ~ContentsRecorder() override { SetDialogService(nullptr); }
    void ShowHelp(int contextId) override { asked.push_back(contextId); }
    std::vector<int> asked;
};

class HelpTopicTest : public ::testing::Test {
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

    TempProfile profile;
    ScriptedNotifier boxes;
    ContentsRecorder help;
    std::unique_ptr<CMainFrame> frame;
};

TEST_F(HelpTopicTest, F1OnAPageWithoutAContextIdOpensItsTopicPage)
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
