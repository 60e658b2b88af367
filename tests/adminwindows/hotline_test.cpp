// The hot line against the simulated Data Server: news newer than the strip, administrator messages
// before news, critical items in a box, the profile's stacking rules and the buttons.
#include "AdminWindowsSupport.h"

#include "ColorRef.h"
#include "ColorTable.h"
#include "CommServ.h"
#include "Controls.h"
#include "HotLineWnd.h"
#include "OffscreenApp.h"
#include "OnCommServMessage.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace admintest;

namespace {

// The strip's clock: later than the seed's news, which Make moves to 3 June, and earlier than the
// items the tests add at 10:00 on 5 June.
PackedTime Start()
{
    PackedTime t;
    t.year = 2024;
    t.month = 6;
    t.day = 5;
    return t; // after every seed item
}

// The strip's parent: records the items it is asked to open.
class ShowRecorder final : public FeWidget {
public:
    ShowRecorder()
    {
        // The news id travels in lparam. The ids are kept in the order of arrival, so a test can
        // check both which item was opened and how often.
        HandleMessage(UM_SHOWNEWS, [this](FeMessage& m) -> std::intptr_t {
            shown.push_back(static_cast<std::uint32_t>(m.lparam));
            return 0;
        });
    }
    std::vector<std::uint32_t> shown;
};

// Runs one strip inside a recording parent. A test calls Make once, after any UseColorTable, then
// adds news rows or posts administrator messages and waits for the strip's count or label to
// follow.
class HotLine : public AdminSim {
protected:
    void TearDown() override
    {
        // Deleting the parent deletes the strip, its child, so the raw pointer is cleared first
        // and not deleted itself. The colour table goes after both, and only if this test made it.
        window = nullptr;
        parent.reset();
        if (ownsColors) {
            delete theColorTable;
            theColorTable = nullptr;
        }
        AdminSim::TearDown();
    }

    void Make(const char* stackAdmin = nullptr, const char* stackNews = nullptr)
    {
        // Written before the strip is constructed, so its settings are there when it reads them. A
        // null argument leaves the key out, and the strip falls back to its default.
        if (stackAdmin) profile->Write(QStringLiteral("HotLine"), QStringLiteral("StackAdmin"), QString::fromLatin1(stackAdmin));
        if (stackNews) profile->Write(QStringLiteral("HotLine"), QStringLiteral("StackNews"), QString::fromLatin1(stackNews));
        // The strip runs on the test's clock: the seed's news (dated from the simulator's start) go
        // back to the morning of the test's day, before the strip started.
        for (std::uint32_t id : Data().FindRows("News", "source_id", "EXCH"))
            Data().UpdateRow("News", id, {{"moment", "2024/06/03 09:30:00"}});
        for (std::uint32_t id : Data().FindRows("News", "source_id", "GAZP"))
            Data().UpdateRow("News", id, {{"moment", "2024/06/03 09:40:00"}});
        parent = std::make_unique<ShowRecorder>();
        parent->resize(700, 40);
        window = new CHotLineWnd(&manager, [] { return Start(); });
        window->CreateHotLine(parent.get(), 1001);
        window->setGeometry(0, 0, 700, window->RowUnit());
        parent->show();
        // Once the news list is ready, a row count of 0 means that no item qualified, not that
        // loading is unfinished.
        ASSERT_TRUE(PumpUntil([&] { return window->News()->IsReady(); }));
        Pump();
    }
    std::uint32_t AddNews(const char* moment, const char* source, const char* subject, const char* priority = "2")
    {
        return Data().AddRow("News", {{"moment", moment}, {"source_id", source}, {"priority", priority},
                                      {"subject", subject}, {"keywords", ""}, {"body", "text"}});
    }
    // Builds an administrator message with one text and posts it to the strip. The payload is made
    // while msg is still constructed, and its ownership moves into the post; msg itself is
    // released here. Callers must pump before they see an effect.
    void PostAdmin(const char* text)
    {
        CommServMsg msg;
        CommServConstructMsg(&msg);
        msg.type = 0x530;
        CommServMsgCompose(&msg, "c", text);
        auto payload = std::make_unique<CommServMsgPayload>(msg);
        CommServDestructMsg(&msg);
        PostFeMessage(window->Id(), UM_ADMINMESSAGE, 0, 0, std::move(payload));
    }
    QString Label(int id) { return GetDlgItemAs<QLabel>(window, id)->text(); }
    // Compares the view's count and the text of label 1002, so it succeeds only when both agree.
    // An empty string stands for a strip with nothing to show.
    bool WaitCount(const QString& count)
    {
        return PumpUntil([&] { return window->View().count == count && Label(1002) == count; });
    }
    QPushButton* Button(int id) { return GetDlgItemAs<QPushButton>(window, id); }

    // The program's colour table, for the tests that look at the colours.
    void UseColorTable()
    {
        if (theColorTable) return;
        theColorTable = new CColorTable;
        ownsColors = true;
    }

    std::unique_ptr<ShowRecorder> parent;
    CHotLineWnd* window = nullptr; // a child of parent
    bool ownsColors = false;
};

} // namespace

TEST_F(HotLine, OnlyNewsNewerThanTheStripIsShown)
{
    UseColorTable();
    Make("0");
    // The profile: StackAdmin 0 is written back as 1; StackNews as read (default 2).
    EXPECT_EQ(profile->Read(QStringLiteral("HotLine"), QStringLiteral("StackAdmin")), QStringLiteral("1"));
    EXPECT_EQ(profile->Read(QStringLiteral("HotLine"), QStringLiteral("StackNews")), QStringLiteral("2"));
    // The seed's items are older: nothing shown, every child hidden.
    EXPECT_EQ(window->News()->GetRowCount(), 0);
    EXPECT_TRUE(window->View().count.isEmpty());
    for (int id : {1, 2, 1000, 1001, 1002}) EXPECT_FALSE(GetDlgItem(window, id)->isVisible()) << id;

    const std::uint32_t id = AddNews("2024/06/05 10:00:00", "EXCH", "Index rebalanced", "1");
    ASSERT_TRUE(WaitCount(QStringLiteral("1")));
    EXPECT_EQ(window->View().mode, 2);
    EXPECT_EQ(window->View().newsId, id);
    EXPECT_EQ(Button(1)->text(), QStringLiteral("EXCH"));
    // The strip puts a blank before the subject, and the date label below drops the seconds.
    EXPECT_EQ(Label(1000), QStringLiteral(" Index rebalanced"));
    EXPECT_EQ(Label(1001), QStringLiteral("05/06/24 10:00"));
    for (int w : {1, 2, 1000, 1001, 1002}) EXPECT_TRUE(GetDlgItem(window, w)->isVisible()) << w;
    // Important news of another source than "QEL": colour 16 of group 50.
    EXPECT_EQ(HotLineTextColorItem(window->View().newsSource, window->View().kind), 16);
    const QPalette palette = GetDlgItemAs<QLabel>(window, 1000)->palette();
    EXPECT_EQ(palette.color(QPalette::Window), ToQColor(theColorTable->GetColor(50, 2)));
    EXPECT_EQ(palette.color(QPalette::WindowText), ToQColor(theColorTable->GetColor(50, 16)));
    SaveScreenshot(parent.get(), QStringLiteral("hotline"));
}

TEST_F(HotLine, AdminMessagesComeFirstNewestFirst)
{
    UseColorTable();
    Make();
    AddNews("2024/06/05 10:00:00", "EXCH", "Some news");
    ASSERT_TRUE(WaitCount(QStringLiteral("1")));
    PostAdmin("first notice");
    PostAdmin("second notice");
    ASSERT_TRUE(WaitCount(QStringLiteral("3")));
    EXPECT_EQ(window->View().mode, 1);
    EXPECT_EQ(Label(1000), QStringLiteral(" second notice"));
    EXPECT_EQ(Button(1)->text(), QStringLiteral("Admin"));
    SaveScreenshot(parent.get(), QStringLiteral("hotline_admin"));

    // Button 2 removes the shown item, so the count goes 3, 2, 1 and the news item surfaces after
    // both messages are gone.
    QTest::mouseClick(Button(2), Qt::LeftButton);
    ASSERT_TRUE(WaitCount(QStringLiteral("2")));
    EXPECT_EQ(Label(1000), QStringLiteral(" first notice"));
    QTest::mouseClick(Button(2), Qt::LeftButton);
    ASSERT_TRUE(WaitCount(QStringLiteral("1")));
    EXPECT_EQ(Label(1000), QStringLiteral(" Some news"));
    EXPECT_TRUE(parent->shown.empty());
}

TEST_F(HotLine, AMessageThatDoesNotUnpackIsDropped)
{
    Make();
    CommServMsg msg;
    CommServConstructMsg(&msg);
    msg.type = 0x530;
    // No CommServMsgCompose call precedes this, so the message has its type but no packed text.
    PostFeMessage(window->Id(), UM_ADMINMESSAGE, 0, 0, std::make_unique<CommServMsgPayload>(msg));
    CommServDestructMsg(&msg);
    Pump();
    Pump();
    EXPECT_EQ(window->Admin().Size(), 0u);
    EXPECT_TRUE(window->View().count.isEmpty());
}

TEST_F(HotLine, ACriticalItemPopsUpAndLeavesTheStrip)
{
    Make();
    const std::uint32_t plain = AddNews("2024/06/05 10:00:00", "EXCH", "Plain item");
    ASSERT_TRUE(WaitCount(QStringLiteral("1")));
    AddNews("2024/06/05 10:00:05", "QEL", "!QEL!Trading halted", "1");
    std::vector<vornatest::RecordingNotifier::Box> boxes;
    ASSERT_TRUE(PumpUntil([&] {
        // The predicate may run several times, and boxes taken in one run are collected outside
        // it, so they are still there for the checks below.
        for (auto& b : vornatest::Boxes().Taken()) boxes.push_back(b);
        return !boxes.empty();
    }));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, u"Critical Message");
    // The "!QEL!" prefix of the subject is cut off, and the time is shown with its seconds.
    EXPECT_EQ(boxes[0].text, u"(05/06/24 10:00:05)  Trading halted");
    ASSERT_TRUE(WaitCount(QStringLiteral("1")));
    // The plain item is still the one shown, so the count of 1 does not come from the critical
    // item.
    EXPECT_EQ(window->View().newsId, plain);
}

TEST_F(HotLine, StackNewsOneKeepsOnlyTheNewest)
{
    Make(nullptr, "1");
    AddNews("2024/06/05 10:00:00", "EXCH", "Older");
    // The count is 1 both before and after the second item, so the label's text is awaited
    // instead.
    ASSERT_TRUE(PumpUntil([&] { return Label(1000) == QStringLiteral(" Older"); }));
    AddNews("2024/06/05 10:01:00", "EXCH", "Newer");
    ASSERT_TRUE(PumpUntil([&] { return Label(1000) == QStringLiteral(" Newer"); }));
    EXPECT_EQ(window->View().count, QStringLiteral("1"));
}

TEST_F(HotLine, StackNewsZeroShowsNoNewsButAdminMessages)
{
    Make(nullptr, "0");
    AddNews("2024/06/05 10:00:00", "EXCH", "Never shown");
    PostAdmin("still here");
    // One news item and one message were added, so a count of 1 shows that the news is left out.
    ASSERT_TRUE(WaitCount(QStringLiteral("1")));
    EXPECT_EQ(Label(1000), QStringLiteral(" still here"));
    EXPECT_EQ(window->News()->GetRowCount(), 0);
}

TEST_F(HotLine, TheSourceButtonOpensTheItemInTheNewsTab)
{
    Make();
    const std::uint32_t older = AddNews("2024/06/05 10:00:00", "EXCH", "Older");
    const std::uint32_t newer = AddNews("2024/06/05 10:01:00", "GAZP", "Newer");
    ASSERT_TRUE(WaitCount(QStringLiteral("2")));
    EXPECT_EQ(window->View().newsId, newer);
    // Button 1 sends the item's id to the parent and also takes the item off the strip, so the
    // count falls from 2 to 1.
    QTest::mouseClick(Button(1), Qt::LeftButton);
    ASSERT_TRUE(PumpUntil([&] { return !parent->shown.empty(); }));
    EXPECT_EQ(parent->shown, std::vector<std::uint32_t>{newer});
    ASSERT_TRUE(WaitCount(QStringLiteral("1")));
    EXPECT_EQ(window->View().newsId, older);
    // "X" removes it without opening anything.
    QTest::mouseClick(Button(2), Qt::LeftButton);
    // With nothing left the count is an empty text, not "0", and the children are hidden again.
    ASSERT_TRUE(WaitCount(QString()));
    EXPECT_EQ(parent->shown.size(), 1u);
    EXPECT_FALSE(GetDlgItem(window, 1000)->isVisible());
}
