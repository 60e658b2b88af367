// The tour's tabs: every upper and lower tab opened by a click on its label, as a user opens them.
#include "TourSupport.h"

#include "AggOrdersWnd.h"
#include "CFEDataObject.h"
#include "MainFrame.h"
#include "MarketViewWnd.h"
#include "NotBuiltYet.h"
#include "QtPump.h"
#include "TabLoWnd.h"
#include "TabPages.h"
#include "TabUpWnd.h"

#include <QTabBar>

namespace tour {
namespace {

// Tabs whose first list has rows in the demo data (sim/data/tables) as soon as it opens. (Events
// asks for its rows with the filter's Apply.)
bool ListHasDemoRows(const QString& title)
{
    static const QStringList withRows = {
        QStringLiteral("Orders"),      QStringLiteral("Instruments"), QStringLiteral("Firms"),
        QStringLiteral("Wks"),         QStringLiteral("Trades"),      QStringLiteral("Assets"),
        QStringLiteral("News"),        QStringLiteral("Admin Assets"), QStringLiteral("Admin Settlement Pairs"),
        QStringLiteral("Admin Bonds"), QStringLiteral("Registry"),    QStringLiteral("Legal Limits"),
        QStringLiteral("Market View"), QStringLiteral("Aggregated Orders"),
    };
    return withRows.contains(title.trimmed());
}

// The windows that show the user's own choice of instruments get some, as a user gives them: the
// Market View three pasted instruments, the first aggregated-orders cell one chosen in its header.
void ChooseInstruments(QWidget* page)
{
    if (auto* view = dynamic_cast<CMarketViewWnd*>(page)) {
        for (const char* name : {"OFZ2601", "SBER", "GAZP"}) {
            CFEDataObject data;
            data.tableName = QStringLiteral("Issue");
            data.classTag = QStringLiteral("ONLY_ISSUE");
            data.AddColumn(QStringLiteral("issue_name"), CFEDataObject::TypeText8);
            data.AddRows(1);
            data.SetString(0, 0, name);
            view->ConsumeData(data, 0, 0);
        }
        view->RefreshNow();
    } else if (auto* grid = dynamic_cast<CAggContainer*>(page)) {
        const char* names[] = {"GAZP", "SBER", "OFZ2601", "LKOH"};
        const int shown = grid->Shape().columns * grid->Shape().rows;
        for (int k = 0; k < shown && k < 4; ++k) grid->Cell(k)->SelectIssue(QString::fromLatin1(names[k]));
    }
}

class TourTabs : public TourTest {
protected:
    // Clicks every label of the strip; each page lies in the main window, is a placeholder exactly
    // when the list of windows not built yet names it, and shows the demo data's rows.
    void WalkStrip(vorna::detail::TabStrip* strip, const QString& prefix, bool upper)
    {
        ASSERT_NE(strip, nullptr);
        QTabBar* bar = strip->TabBar();
        ASSERT_GT(bar->count(), 0) << prefix.toStdString() << ": no tabs";
        for (int i = 0; i < bar->count(); ++i) {
            const QString title = bar->tabText(i).trimmed();
            SCOPED_TRACE(title.toStdString());
            WhileWatching([&] { EXPECT_TRUE(ClickTab(strip, i)) << "the label of " << title.toStdString() << " did not select it"; });
            QWidget* page = strip->GetPage(i);
            ExpectInsideMainWindow(page, prefix + title);
            const bool placeholder = upper ? dynamic_cast<CPlaceholderTabWnd*>(page) != nullptr
                                           : dynamic_cast<CPlaceholderTabDlg*>(page) != nullptr;
            EXPECT_EQ(placeholder, IsNotBuiltWindow(title))
                << title.toStdString()
                << (placeholder ? " is a placeholder but not listed as not built yet"
                                : " is built: remove it from the list of windows not built yet (NotBuiltYet.h)");
            if (!placeholder) {
                if (upper) ChooseInstruments(page);
                CheckLists(page, title, ListHasDemoRows(title) && upper);
            }
            Picture(Frame(), prefix + title);
            ExpectAlive(QStringLiteral("after the tab ") + title);
        }
    }
};

TEST_F(TourTabs, UpperTabsOpenInTheMainWindowWithTheirRows)
{
    StartSimulator();
    ASSERT_TRUE(StartProgram());
    Picture(Frame(), QStringLiteral("Main window"));
    ExpectMainWindowOnScreen();
    WalkStrip(UpperStrip(), QStringLiteral("Upper tab - "), true);

    // The commands whose dialogs are not built yet are disabled wherever they are asked for.
    for (unsigned id : kNotBuiltCommands) {
        for (QWidget* w : Frame()->findChildren<QWidget*>()) {
            if (auto* fe = dynamic_cast<FeWindow*>(w)) {
                EXPECT_FALSE(QueryCommand(*fe, id).enabled)
                    << "command " << id << " is enabled in " << w->metaObject()->className()
                    << ", though its dialog is not built yet (NotBuiltYet.h)";
            }
        }
        EXPECT_FALSE(QueryCommand(*Frame(), id).enabled) << "command " << id << " is enabled in the main window";
    }
    ExitProgram();
}

TEST_F(TourTabs, LowerTabsOpenInTheMainWindow)
{
    StartSimulator();
    ASSERT_TRUE(StartProgram());
    WalkStrip(LowerStrip(), QStringLiteral("Lower tab - "), false);
    ExitProgram();
}

} // namespace
} // namespace tour
