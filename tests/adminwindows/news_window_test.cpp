// The news window against the simulated Data Server: the list follows the table, the bar filters by
// instrument and source, a selected item's text is fetched once the selection rests, and other
// windows open an item by its id.
#include "AdminWindowsSupport.h"

#include "CFEDataObject.h"
#include "ClipboardTarget.h"
#include "Controls.h"
#include "FeWindow.h"
#include "ListWnd.h"
#include "LookupControls.h"
#include "NewsWnd.h"
#include "ResourceIds.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSplitter>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

using namespace admintest;

namespace {

// Runs a news window on the fixture's manager and compares what the user would see with a table
// that starts with items 3, 2 and 1. SetUp waits for those rows, so each test starts from a loaded
// list. Most tests add rows with AddNews, then pick, drop or select something. List and text
// arrive by way of the event loop, so a change is followed by a wait such as WaitIds or WaitBody
// before anything that depends on it. The last test leaves list and server aside and hands bodies
// straight to the text pane.
class NewsWindow : public AdminSim {
protected:
    void SetUp() override
    {
        AdminSim::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so it must be
        // checked here before the manager is used.
        if (HasFatalFailure()) return;
        window = std::make_unique<CNewsWnd>(&manager);
        window->resize(800, 420);
        window->Create();
        window->show();
        // The three starting ids in display order, newest first. Tests put the ids they add in
        // front of these.
        ASSERT_TRUE(WaitIds({3, 2, 1}));
    }
    void TearDown() override
    {
        // The window was built on the manager, so it has to go before the base fixture is torn
        // down.
        window.reset();
        AdminSim::TearDown();
    }

    NewsFilterCache* Cache() { return window->ListHost()->Cache(); }
    std::vector<std::uint32_t> Ids()
    {
        std::vector<std::uint32_t> ids;
        // Held over the count and all the reads, so the ids come from one state of the table.
        DSLockGuard lock(manager);
        for (std::int32_t i = 0; i < Cache()->GetRowCount(); ++i) ids.push_back(Cache()->GetRowId(i));
        return ids;
    }
    bool WaitIds(const std::vector<std::uint32_t>& ids)
    {
        // IsReady comes first so that a list still loading cannot match by chance. Whole vectors
        // are compared, so the order counts as well as the set of ids.
        return PumpUntil([&] { return Cache()->IsReady() && Ids() == ids; });
    }
    std::uint32_t AddNews(const char* source, const char* subject, const char* keywords, const char* body)
    {
        // Every added item has the same moment and priority. Two items added in a row are
        // therefore equal in time, and the tests expect the later one on top.
        return Data().AddRow("News", {{"moment", "2024/06/04 10:00:00"}, {"source_id", source}, {"priority", "2"},
                                      {"subject", subject}, {"keywords", keywords}, {"body", body}});
    }
    // The user picks an item of a combo of the bar.
    void Pick(LookupComboBox* combo, const QString& text)
    {
        const int index = combo->findText(text);
        // This returns from Pick only. The test goes on with the filter unchanged, after a failure
        // that names the missing text.
        ASSERT_GE(index, 0) << text.toStdString();
        combo->setCurrentIndex(index);
        // Qt sends activated only for a choice made by the user, not for setCurrentIndex, so the
        // signal is sent by hand.
        emit combo->activated(index);
    }
    QStringList Items(LookupComboBox* combo)
    {
        QStringList items;
        for (int i = 0; i < combo->count(); ++i) items.push_back(combo->itemText(i));
        return items;
    }
    bool WaitBody(const QString& text)
    {
        // The text is fetched some turns after the selection, so reading the pane straight after
        // SelectRow could still give the previous content.
        return PumpUntil([&] { return window->Body()->toPlainText() == text; });
    }

    std::unique_ptr<CNewsWnd> window;
};

} // namespace

TEST_F(NewsWindow, IdentityAndLayout)
{
    EXPECT_EQ(window->GetCommandId(), 5302);
    EXPECT_EQ(window->GetTitle(), QStringLiteral("&News"));
    EXPECT_EQ(window->GetSettingsKey(), QStringLiteral("CNewsWnd"));
    // Comparing with the flag itself, not with zero, also holds if the flag has more than one bit.
    EXPECT_EQ(window->GetFlags() & FEW_DROPTARGET, FEW_DROPTARGET);
    EXPECT_EQ(window->Bar()->y(), 0);
    EXPECT_EQ(window->Bar()->width(), 800);
    // The list over the text.
    EXPECT_LT(window->ListHost()->mapTo(window.get(), QPoint(0, 0)).y(), window->Body()->mapTo(window.get(), QPoint(0, 0)).y());
    EXPECT_TRUE(window->Bar()->IsNoFilterChecked());
}

TEST_F(NewsWindow, ALiveItemAppearsOnTopAndEachSourceIsOfferedOnce)
{
    const std::uint32_t id = AddNews("EXCH", "Closing auction", "", "The closing auction starts at 18:40.");
    ASSERT_TRUE(WaitIds({id, 3, 2, 1}));
    // The combo is filled on its own schedule, so the exact comparison below waits until GAZP has
    // come in.
    EXPECT_TRUE(PumpUntil([&] { return Items(window->Bar()->SourceCombo()).contains(QStringLiteral("GAZP")); }));
    // EXCH has three items and GAZP one: each once, after the empty item.
    EXPECT_EQ(Items(window->Bar()->SourceCombo()), (QStringList{QStringLiteral(" "), QStringLiteral("EXCH"), QStringLiteral("GAZP")}));
}

TEST_F(NewsWindow, InstrumentAndSourceNarrowTheList)
{
    const std::uint32_t sber = AddNews("EXCH", "SBER results", "SBER\n", "SBER reported.");
    const std::uint32_t both = AddNews("GAZP", "GAZP and SBER swap", "GAZP\nSBER\n", "A swap.");
    ASSERT_TRUE(WaitIds({both, sber, 3, 2, 1}));
    // Pick needs the text to be in the combo already, and a row in the list does not mean the
    // combo has caught up.
    ASSERT_TRUE(PumpUntil([&] { return Items(window->Bar()->InstrumentCombo()).contains(QStringLiteral("SBER")); }));

    Pick(window->Bar()->InstrumentCombo(), QStringLiteral("SBER"));
    // Of the five items only the two whose keywords name SBER are left.
    ASSERT_TRUE(WaitIds({both, sber}));
    EXPECT_FALSE(window->Bar()->IsNoFilterChecked());
    // The sources are waited for again under the instrument filter, since the next pick needs GAZP
    // among them.
    ASSERT_TRUE(PumpUntil([&] { return Items(window->Bar()->SourceCombo()).contains(QStringLiteral("GAZP")); }));
    Pick(window->Bar()->SourceCombo(), QStringLiteral("GAZP"));
    // Both conditions must hold at once: the first added item names SBER but comes from EXCH, and
    // item 3 comes from GAZP but does not name SBER.
    ASSERT_TRUE(WaitIds({both}));
    EXPECT_EQ(window->Bar()->Pair().first, QStringLiteral("SBER"));
    EXPECT_EQ(window->Bar()->Pair().second, QStringLiteral("GAZP"));

    // One click has to clear the instrument and the source together, which the return of all five
    // rows shows.
    QTest::mouseClick(GetDlgItemAs<QPushButton>(window->Bar(), NewsBarIds::NoFilter), Qt::LeftButton);
    ASSERT_TRUE(WaitIds({both, sber, 3, 2, 1}));
    EXPECT_TRUE(window->Bar()->IsNoFilterChecked());
}

// A new filter loads the list anew with no row selected: the pane shows nothing until a row is
// selected again, and then that row's item.
TEST_F(NewsWindow, AfterNoFilterThePaneShowsTheSelectedItemOrNothing)
{
    ASSERT_TRUE(WaitIds({3, 2, 1}));
    // Row 1 of 3, 2, 1 is item 2, the maintenance notice.
    window->List()->SelectRow(1, true);
    ASSERT_TRUE(WaitBody(QStringLiteral("Maintenance tonight 23:00-23:30.")));
    // Item 2 is not from GAZP, so this filter takes the selected row out of the list.
    window->Bar()->SetFilter(QString(), QStringLiteral("GAZP"));
    ASSERT_TRUE(WaitIds({3}));
    QTest::mouseClick(GetDlgItemAs<QPushButton>(window->Bar(), NewsBarIds::NoFilter), Qt::LeftButton);
    ASSERT_TRUE(WaitIds({3, 2, 1}));
    // Whatever the list selects after its reload, the pane shows that item or nothing.
    Pump();
    const std::int32_t row = window->List()->GetCurrentRow();
    // Both outcomes of the reload are accepted. Only without a current row must the pane be empty
    // and printing be disabled.
    if (row < 0) {
        EXPECT_TRUE(window->Body()->toPlainText().isEmpty()) << window->Body()->toPlainText().toStdString();
        EXPECT_FALSE(QueryCommand(*window->Body(), ID_FILE_PRINT).enabled); // nothing to print
    }
    // Item 2 was already shown before the filter changed. Its text must still come when it is
    // selected again.
    window->List()->SelectRow(1, true);
    EXPECT_TRUE(WaitBody(QStringLiteral("Maintenance tonight 23:00-23:30.")));
}

TEST_F(NewsWindow, TheSelectedItemsTextIsShownWithItsInstrumentsMarked)
{
    const std::uint32_t id =
        AddNews("EXCH", "Index change", "SBER\ndividend\nGAZP", "SBER joins the index; SBER leaves GAZP behind.");
    ASSERT_TRUE(WaitIds({id, 3, 2, 1}));
    // Only names the window knows as instruments are marked, so SBER has to be known before the
    // row is selected.
    ASSERT_TRUE(PumpUntil([&] { return window->IsInstrument(QStringLiteral("SBER")); }));
    window->List()->SelectRow(0, true);
    ASSERT_TRUE(WaitBody(QStringLiteral("SBER joins the index; SBER leaves GAZP behind.")));
    // SBER at its first occurrence only; "dividend" is no instrument and GAZP ends without a line feed.
    ASSERT_EQ(window->Body()->Keywords().size(), 1u);
    EXPECT_EQ(window->Body()->Keywords()[0].name, QStringLiteral("SBER"));
    // Positions are half open: the four letters of SBER at the start of the text give 0 to 4.
    EXPECT_EQ(window->Body()->Keywords()[0].start, 0);
    EXPECT_EQ(window->Body()->Keywords()[0].end, 4);
    EXPECT_EQ(window->Body()->lineWrapMode(), QTextEdit::WidgetWidth);
    SaveScreenshot(window.get(), QStringLiteral("news_window"));

    // A press on the marked name drags the instrument; a press elsewhere does not.
    MemoryClipboard clipboard;
    // The clipboard target is shared by the whole program. The previous one is put back before the
    // assertions below, so that an early return cannot leave a pointer to the local object behind.
    ClipboardTarget* previous = GetClipboardTarget();
    SetClipboardTarget(&clipboard);
    // Character 30 lies in "leaves" (27 to 32), outside the only mark, while 2 lies inside 0 to 4.
    EXPECT_FALSE(window->Body()->DragAt(30));
    EXPECT_TRUE(window->Body()->DragAt(2));
    SetClipboardTarget(previous);
    // Exactly one drag also proves that the refused press started none.
    ASSERT_EQ(clipboard.DragCount(), 1);
    const CFEDataObject dragged(*clipboard.Dragged().universal);
    EXPECT_EQ(dragged.classTag, QStringLiteral("ONLY_ISSUE"));
    EXPECT_EQ(dragged.tableName, QStringLiteral("Issue"));
    QString name;
    ASSERT_TRUE(dragged.GetText(dragged.FindColumn(QStringLiteral("issue_name")), 0, name));
    EXPECT_EQ(name, QStringLiteral("SBER"));
}

TEST_F(NewsWindow, ATableBodyIsShownUnwrappedAndTheNextWrapsAgain)
{
    const std::uint32_t table = AddNews("EXCH", "Prices", "", "Name  Price\n-----------\nGAZP  160");
    ASSERT_TRUE(WaitIds({table, 3, 2, 1}));
    window->List()->SelectRow(0, true);
    ASSERT_TRUE(WaitBody(QStringLiteral("Name  Price\n-----------\nGAZP  160")));
    EXPECT_EQ(window->Body()->lineWrapMode(), QTextEdit::NoWrap);
    // The table item took row 0, so row 1 is now item 3.
    window->List()->SelectRow(1, true);
    ASSERT_TRUE(WaitBody(QStringLiteral("The board of GAZP recommends a dividend.")));
    // The wrap mode is chosen anew for each body. Otherwise one table would leave all later items
    // unwrapped.
    EXPECT_EQ(window->Body()->lineWrapMode(), QTextEdit::WidgetWidth);
}

TEST_F(NewsWindow, ShowingAFilteredOutItemClearsTheFilterAndSelectsIt)
{
    window->Bar()->SetFilter(QString(), QStringLiteral("GAZP"));
    ASSERT_TRUE(WaitIds({3}));
    // The last argument is the id of the item. Item 2 is hidden at this point, because the filter
    // leaves only item 3.
    SendFeMessage(window.get(), UM_SHOWNEWS, 0, 2);
    ASSERT_TRUE(PumpUntil([&] {
        // Row 1 is item 2 in the full list 3, 2, 1. The size is checked too, so that the wait ends
        // only when the unfiltered rows are back.
        return Ids().size() == 3 && window->List()->GetCurrentRow() == 1;
    }));
    EXPECT_TRUE(window->Bar()->IsNoFilterChecked());
    EXPECT_TRUE(window->Bar()->Pair().IsEmpty());
    EXPECT_TRUE(WaitBody(QStringLiteral("Maintenance tonight 23:00-23:30.")));
}

TEST_F(NewsWindow, ADroppedInstrumentFiltersTheListAndShowsInTheBar)
{
    const std::uint32_t lkoh = AddNews("EXCH", "LKOH buyback", "LKOH\n", "Buyback.");
    ASSERT_TRUE(WaitIds({lkoh, 3, 2, 1}));
    // The bar can show the dropped name only once its combo offers it, so the drop waits for that.
    ASSERT_TRUE(PumpUntil([&] { return Items(window->Bar()->InstrumentCombo()).contains(QStringLiteral("LKOH")); }));
    CFEDataObject issue;
    issue.tableName = QStringLiteral("Issue");
    // This tag differs from the ONLY_ISSUE tag of a name dragged out of the pane, yet the drop
    // must be taken as well.
    issue.classTag = QStringLiteral("class_CMVItem");
    issue.AddColumn(QStringLiteral("issue_name"), CFEDataObject::TypeText8);
    issue.SetCString(0, issue.AddRows(1), QStringLiteral("LKOH"));
    // A result of 1 means the window took the data.
    EXPECT_EQ(window->ConsumeData(issue, 0, 0), 1);
    ASSERT_TRUE(WaitIds({lkoh}));
    EXPECT_EQ(window->Bar()->InstrumentCombo()->currentText(), QStringLiteral("LKOH"));

    // An alert's news item is opened by its id (after the filter is cleared).
    CFEDataObject alert;
    alert.tableName = QStringLiteral("News");
    alert.classTag = QStringLiteral("Alert");
    alert.AddColumn(QStringLiteral("id"), 7);
    alert.SetInt(0, alert.AddRows(1), 1);
    EXPECT_EQ(window->ConsumeData(alert, 0, 0), 1);
    // The LKOH filter is still on when the alert is dropped. Item 1 is the oldest, so it ends at
    // index 3 of the four rows.
    ASSERT_TRUE(PumpUntil([&] { return Ids().size() == 4 && window->List()->GetCurrentRow() == 3; }));
}

TEST_F(NewsWindow, PrintingToTheExportFileAppendsTheTextInUtf16)
{
    const QString file = QDir(QString::fromStdString(dir.string())).filePath(QStringLiteral("news.txt"));
    profile->Write(QStringLiteral("Print"), QStringLiteral("Filename"), file);
    profile->Write(QStringLiteral("Print"), QStringLiteral("File"), QStringLiteral("1"));
    // With paper output off and file output on, the test needs no printer.
    profile->Write(QStringLiteral("Print"), QStringLiteral("Hardcopy"), QStringLiteral("0"));
    const std::uint32_t id = AddNews("EXCH", "Two lines", "", "First line\nSecond line");
    ASSERT_TRUE(WaitIds({id, 3, 2, 1}));
    window->List()->SelectRow(0, true);
    ASSERT_TRUE(WaitBody(QStringLiteral("First line\nSecond line")));
    window->Body()->Print();
    // The second print must add to the file and neither replace it nor write another mark.
    window->Body()->Print();
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    const QByteArray bytes = out.readAll();
    // Each line feed of the pane becomes a carriage return and line feed, and the text gets a
    // closing pair.
    const QString once = QStringLiteral("First line\r\nSecond line\r\n");
    // The byte-order mark once, then the text of each print.
    const QString expected = QChar(0xFEFF) + once + once;
    // Two bytes for each UTF-16 unit, in the byte order of the machine running the test.
    EXPECT_EQ(bytes, QByteArray(reinterpret_cast<const char*>(expected.utf16()), expected.size() * 2));
}

namespace {

// The runs of bold text of the pane, as [start, end) character positions.
std::vector<std::pair<int, int>> BoldRuns(const QTextDocument* doc)
{
    std::vector<std::pair<int, int>> runs;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            // A fragment without a weight of its own counts as normal and is skipped.
            if (!f.isValid() || f.charFormat().fontWeight() < QFont::Bold) continue;
            // Qt splits text into fragments wherever any format property changes, so touching bold
            // fragments are joined: 0 to 2 and 2 to 4 become 0 to 4.
            if (!runs.empty() && runs.back().second == f.position()) runs.back().second = f.position() + f.length();
            else runs.emplace_back(f.position(), f.position() + f.length());
        }
    return runs;
}

} // namespace

// Each item shows only its own instruments marked, whatever was shown before it: the cursor left
// inside a marked name at the start of one item does not carry its format into the next.
TEST_F(NewsWindow, EveryItemShowsOnlyItsOwnInstrumentsMarked)
{
    // A fixed rule replaces the window's own instrument lookup, so the result does not depend on
    // loaded tables.
    const auto isInstrument = [](const QString& name) {
        return name == QLatin1String("SBER") || name == QLatin1String("GAZP");
    };
    struct Item {
        const char* body;
        const char* keywords;
        std::vector<std::pair<int, int>> marked;
    };
    // The order matters: items marked at position 0 stand right before items without marks. A line
    // break counts as one position, so in the table text SBER starts at 11 + 1 + 5 + 1 = 18.
    const Item items[] = {
        {"SBER opens the day higher.", "SBER\n", {{0, 4}}},
        {"The session closes at 18:45.", "", {}},
        {"Buyers were active in GAZP and SBER.", "GAZP\nSBER\n", {{22, 26}, {31, 35}}},
        {"GAZP leads.", "GAZP\n", {{0, 4}}},
        {"GAZP leads again.", "", {}},
        {"Name  Price\n-----\nSBER  300", "SBER\n", {{18, 22}}},
        {"Nothing named here.", "SBER\n", {}},
    };
    NewsTextCtrl* pane = window->Body();
    // The second round also lets the first item follow the last one.
    for (int round = 0; round < 2; ++round)
        for (const Item& item : items) {
            SCOPED_TRACE(item.body);
            pane->ShowBody(QString::fromLatin1(item.body), QString::fromLatin1(item.keywords), isInstrument);
            EXPECT_EQ(pane->toPlainText(), QString::fromLatin1(item.body));
            EXPECT_EQ(BoldRuns(pane->document()), item.marked);
            // The text outside the marks keeps the pane's own colour.
            QTextCursor plain(pane->document());
            plain.movePosition(QTextCursor::End);
            // characterCount includes the closing paragraph separator, so one less is the length
            // of the text. The colour check needs a text that does not end inside a mark, because
            // the cursor at the end reports the format of the character before it.
            if (item.marked.empty() || item.marked.back().second < pane->document()->characterCount() - 1) {
                EXPECT_FALSE(plain.charFormat().hasProperty(QTextFormat::ForegroundBrush));
            }
        }
}
