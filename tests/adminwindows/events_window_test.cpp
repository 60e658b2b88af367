// The events window against the simulated Data Server: nothing is listed until a filter is applied;
// the filter's time range is asked from the server and its field filters narrow what arrives.
#include "AdminWindowsSupport.h"

#include "Controls.h"
#include "DateTimePicker.h"
#include "EventFilterCache.h"
#include "EventRow.h"
#include "EventsWnd.h"
#include "ListWnd.h"
#include "OffscreenApp.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace admintest;

namespace {

// The casts narrow without a range check, so callers pass values that fit: the year 16 bits, the
// other fields 8.
PackedTime At(int y, int mo, int d, int h, int mi, int s)
{
    PackedTime t;
    t.year = static_cast<std::uint16_t>(y);
    t.month = static_cast<std::uint8_t>(mo);
    t.day = static_cast<std::uint8_t>(d);
    t.hour = static_cast<std::uint8_t>(h);
    t.minute = static_cast<std::uint8_t>(mi);
    t.second = static_cast<std::uint8_t>(s);
    return t;
}

// Opens the events window over four events of 3 June 2024, at 09:00, 09:05, 10:00 and 11:55, with
// its clock fixed at noon. Tests fill the filter bar's controls, click Apply and wait for the list
// to reach the expected rows.
class EventsWindow : public AdminSim {
protected:
    void SetUp() override
    {
        AdminSim::SetUp();
        if (HasFatalFailure()) return;
        // The window runs on the test's clock: the seed's two events (dated from the simulator's
        // start) go to 09:00 and 09:05 of the test's day.
        ASSERT_TRUE(Data().UpdateRow("Event", 1, {{"moment", "2024/06/03 09:00:00"}, {"real_moment", "2024/06/03 09:00:00"}}));
        ASSERT_TRUE(Data().UpdateRow("Event", 2, {{"moment", "2024/06/03 09:05:00"}, {"real_moment", "2024/06/03 09:05:01"}}));
        // Two more events of that day besides the seed's two.
        ASSERT_NE(Data().AddRow("Event", {{"moment", "2024/06/03 11:55:00"}, {"firm", "BRKA"}, {"wks", "TRADER2"},
                                          {"category", "LOGIN"}, {"severity", "3"}, {"in_msg", "user LOGIN ok"},
                                          {"out_msg", "welcome"}}),
                  0u);
        // Added last, so it gets the highest row id although its 10:00 is earlier than the 11:55
        // of the row before it. This lets a test tell ordering by id from ordering by time.
        ASSERT_NE(Data().AddRow("Event", {{"moment", "2024/06/03 10:00:00"}, {"firm", "BRKB"}, {"wks", "TRADER1"},
                                          {"category", "LOGIN"}, {"severity", "1"}, {"in_msg", "LOGIN"},
                                          {"out_msg", "denied"}}),
                  0u);
        // The fixed clock makes a range that ends now predictable: ten minutes back from 12:00:00
        // is 11:50:00.
        window = std::make_unique<CEventWnd>(&manager, [] { return At(2024, 6, 3, 12, 0, 0); });
        window->resize(900, 320);
        window->Create();
        window->show();
        Pump();
    }
    void TearDown() override
    {
        // The window was given a pointer to manager, so it goes before the base fixture is torn
        // down.
        window.reset();
        AdminSim::TearDown();
    }

    // The list's column texts of every row, in order.
    std::vector<QString> Column(int column)
    {
        std::vector<QString> texts;
        EventFilterCache* cache = window->ListHost()->Cache();
        DSLockGuard lock(manager);
        for (std::int32_t i = 0; i < cache->GetRowCount(); ++i) {
            QString text;
            // A row that cannot be selected adds an empty text instead of being skipped, so
            // positions in the result still equal row numbers.
            if (cache->SelectRow(i)) cache->GetListCellText(column, text, nullptr);
            texts.push_back(text);
        }
        return texts;
    }
    // Needs both the visible count and a ready cache, because the count alone can match while an
    // answer is still on its way.
    bool WaitRows(std::int32_t n)
    {
        return PumpUntil([&] { return window->List()->GetRowCount() == n && window->ListHost()->Cache()->IsReady(); });
    }
    // Waits for the texts themselves, for a change that leaves the number of rows as it was and
    // which WaitRows could therefore not notice.
    bool WaitColumn(int column, const std::vector<QString>& expected)
    {
        return PumpUntil([&] { return Column(column) == expected; });
    }
    void Apply()
    {
        QTest::mouseClick(GetDlgItemAs<QPushButton>(window->Bar(), EventBarIds::Apply), Qt::LeftButton);
    }
    // Sets both ends of the range, 00:00:00 to 23:59:59, so all four events of the day fall in it.
    // It takes effect with the next Apply.
    void SetFromDayStart()
    {
        auto* from = static_cast<CDTPicker*>(GetDlgItem(window->Bar(), EventBarIds::From));
        from->SetValue(At(2024, 6, 3, 0, 0, 0));
        auto* to = static_cast<CDTPicker*>(GetDlgItem(window->Bar(), EventBarIds::To));
        to->SetValue(At(2024, 6, 3, 23, 59, 59));
    }

    std::unique_ptr<CEventWnd> window;
};

} // namespace

TEST_F(EventsWindow, IdentityAndEmptyUntilAFilterIsApplied)
{
    EXPECT_EQ(window->GetCommandId(), 5285);
    EXPECT_EQ(window->GetTitle(), QStringLiteral("Events"));
    EXPECT_EQ(window->GetSettingsKey(), QStringLiteral("CEventWnd"));
    EXPECT_EQ(ControlId(window->ListHost()), 1000);
    EXPECT_EQ(window->Bar()->geometry(), QRect(0, 0, 900, window->BarHeight()));
    EXPECT_EQ(window->ListHost()->geometry(), QRect(0, window->BarHeight(), 900, 320 - window->BarHeight()));
    // Gives rows that should not have been requested a chance to arrive, so the zero below means
    // something.
    Pump();
    EXPECT_EQ(window->List()->GetRowCount(), 0);
    EXPECT_FALSE(window->Bar()->IsApplyChecked());
}

TEST_F(EventsWindow, EmptyPickersListTheLastTenMinutesAndShowTheRange)
{
    Apply();
    // Between 11:50 and 12:00 there is just the 11:55 event of BRKA; the next latest is at 10:00.
    ASSERT_TRUE(WaitRows(1));
    EXPECT_EQ(Column(1), std::vector<QString>{QStringLiteral("BRKA")});
    EXPECT_TRUE(window->Bar()->IsApplyChecked());
    const auto* from = static_cast<CDTPicker*>(GetDlgItem(window->Bar(), EventBarIds::From));
    const auto* to = static_cast<CDTPicker*>(GetDlgItem(window->Bar(), EventBarIds::To));
    ASSERT_TRUE(from->GetValue() && to->GetValue());
    EXPECT_EQ(*from->GetValue(), At(2024, 6, 3, 11, 50, 0));
    EXPECT_EQ(*to->GetValue(), At(2024, 6, 3, 12, 0, 0));
}

TEST_F(EventsWindow, ADayIsListedHighestIdFirstAndFieldsNarrowIt)
{
    SetFromDayStart();
    Apply();
    ASSERT_TRUE(WaitRows(4));
    // Rows by descending row id: the two added (4, 3), then the seed's (2, 1).
    EXPECT_EQ(Column(1), (std::vector<QString>{QStringLiteral("BRKB"), QStringLiteral("BRKA"), QStringLiteral("BRKA"),
                                               QStringLiteral("ROOT")}));
    EXPECT_EQ(Column(0).front(), QStringLiteral("03/06/24 10:00:00"));
    SaveScreenshot(window.get(), QStringLiteral("events_window"));

    // Typing unchecks Apply; applying checks it again.
    auto* firm = GetDlgItemAs<QLineEdit>(window->Bar(), EventBarIds::Firm);
    QTest::keyClicks(firm, QStringLiteral("BRKA"));
    EXPECT_FALSE(window->Bar()->IsApplyChecked());
    Apply();
    EXPECT_TRUE(window->Bar()->IsApplyChecked());
    ASSERT_TRUE(WaitRows(2));
    EXPECT_EQ(Column(2), (std::vector<QString>{QStringLiteral("TRADER2"), QStringLiteral("TRADER1")}));

    // Severity 3 only.
    GetDlgItemAs<QLineEdit>(window->Bar(), EventBarIds::Severity)->setText(QStringLiteral("3"));
    Apply();
    ASSERT_TRUE(WaitRows(1));
    EXPECT_EQ(Column(4), std::vector<QString>{QStringLiteral("3")});
}

TEST_F(EventsWindow, SubstringModeAppliesToMessagesOnly)
{
    SetFromDayStart();
    GetDlgItemAs<QLineEdit>(window->Bar(), EventBarIds::InMsg)->setText(QStringLiteral("LOGIN"));
    Apply();
    // Exact: only the event whose incoming message is exactly "LOGIN".
    ASSERT_TRUE(WaitRows(1));
    EXPECT_EQ(Column(1), std::vector<QString>{QStringLiteral("BRKB")});

    QTest::mouseClick(GetDlgItemAs<QWidget>(window->Bar(), EventBarIds::Substring), Qt::LeftButton);
    Apply();
    // Now "user LOGIN ok" matches as well. It has id 3, so it follows the exact "LOGIN" of id 4.
    ASSERT_TRUE(WaitRows(2));
    EXPECT_EQ(Column(5), (std::vector<QString>{QStringLiteral("LOGIN"), QStringLiteral("user LOGIN ok")}));

    // The firm must still match exactly in substring mode.
    GetDlgItemAs<QLineEdit>(window->Bar(), EventBarIds::Firm)->setText(QStringLiteral("BRK"));
    Apply();
    // BRK is a prefix of both BRKA and BRKB, so a substring match on the firm would keep two rows
    // instead of none.
    ASSERT_TRUE(WaitRows(0));
}

TEST_F(EventsWindow, ResetClearsTheTextsAndAsksForTheLastTenMinutes)
{
    SetFromDayStart();
    GetDlgItemAs<QLineEdit>(window->Bar(), EventBarIds::Firm)->setText(QStringLiteral("ROOT"));
    Apply();
    ASSERT_TRUE(WaitRows(1));
    QTest::mouseClick(GetDlgItemAs<QPushButton>(window->Bar(), EventBarIds::Reset), Qt::LeftButton);
    // The list goes from one row (ROOT) to another single row (BRKA at 11:55), so the text is
    // awaited, not the count.
    EXPECT_TRUE(WaitColumn(1, {QStringLiteral("BRKA")})) << Column(1).size();
    EXPECT_TRUE(GetDlgItemAs<QLineEdit>(window->Bar(), EventBarIds::Firm)->text().isEmpty());
    EXPECT_FALSE(GetDlgItemAs<QPushButton>(window->Bar(), EventBarIds::Reset)->isChecked());
}

TEST(EventSeverity, OnlyAnEightBitNumberIsAValidFilterAndOtherTextsAdmitNoRow)
{
    struct Case {
        const char* text;
        bool valid;
    };
    // The borders are 255, the largest eight-bit number, and 256. An empty text is valid, and
    // blanks around a number are accepted, while a minus sign, a fraction or trailing letters are
    // not.
    const Case cases[] = {{"", true},     {"0", true},   {" 3 ", true}, {"255", true}, {"256", false},
                          {"abc", false}, {"3x", false}, {"-1", false}, {"1.0", false}};
    EventRow row;
    // With 0 here, a parser that falls back to 0 on bad text would let exactly this row pass.
    row.severity = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(EventSeverityTextValid(QString::fromLatin1(c.text)), c.valid);
        EventFilterRecord filter;
        filter.mode = 1;
        filter.severity = QString::fromLatin1(c.text);
        // A text that is no number never admits a row as if it were 0.
        if (!c.valid) {
            EXPECT_FALSE(filter.Passes(row));
        }
    }
}

TEST_F(EventsWindow, ASeverityThatIsNoNumberIsRefusedAndTheListKeepsItsFilter)
{
    SetFromDayStart();
    Apply();
    ASSERT_TRUE(WaitRows(4));
    for (const char* text : {"abc", "3x", "300"}) {
        SCOPED_TRACE(text);
        // Emptied in each round, so the single box expected below belongs to this text.
        vornatest::Boxes().Clear();
        GetDlgItemAs<QLineEdit>(window->Bar(), EventBarIds::Severity)->setText(QString::fromLatin1(text));
        Apply();
        // Read without pumping first, so the box has to be raised during the click itself.
        const auto boxes = vornatest::Boxes().Taken();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, u"Severity must be a whole number from 0 to 255");
        EXPECT_FALSE(window->Bar()->IsApplyChecked());
        // Lets a request that was wrongly sent change the list before the rows are counted.
        Pump();
        EXPECT_EQ(window->List()->GetRowCount(), 4) << "the applied filter stays";
    }
}
