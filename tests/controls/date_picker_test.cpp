// Date-time picker: the value texts and the "no date" state.
#include "DateTimePicker.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <tuple>

#include <gtest/gtest.h>

namespace {

TEST(PickerText, ShortestFormThatKeepsTheValue)
{
    struct Case {
        PackedTime t;
        const char* shortText;
        const char* longText;
    } cases[] = {
        {{2026, 12, 14, 0, 0, 0, 0}, "14/12/26", "14/12/2026"},
        {{2026, 12, 14, 14, 30, 0, 0}, "14/12/26 14:30", "14/12/2026 14:30"},
        {{2026, 12, 14, 0, 5, 0, 0}, "14/12/26 00:05", "14/12/2026 00:05"},
        {{2026, 12, 14, 14, 30, 7, 0}, "14/12/26 14:30:07", "14/12/2026 14:30:07"},
        {{2026, 12, 14, 0, 0, 0, 55}, "14/12/26", "14/12/2026"}, // centiseconds are not shown
        {{}, "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PickerText(c.t, false).toStdString(), c.shortText);
        EXPECT_EQ(PickerText(c.t, true).toStdString(), c.longText);
    }
    EXPECT_EQ(PickerText(std::nullopt, false), QString());
}

TEST(PickerText, ReadsTextsAndGivesNoDateForWhatIsNoDate)
{
    EXPECT_EQ(PickerValueFromText(QStringLiteral("05/03/27 14:30")), (PackedTime{2027, 3, 5, 14, 30, 0, 0}));
    EXPECT_EQ(PickerValueFromText(QStringLiteral("05/03/95")), (PackedTime{1995, 3, 5, 0, 0, 0, 0}));
    EXPECT_FALSE(PickerValueFromText(QString()).has_value());
    EXPECT_FALSE(PickerValueFromText(QStringLiteral("31/02/27")).has_value());
    EXPECT_FALSE(PickerValueFromText(QStringLiteral("01/13/27")).has_value());
}

TEST(DatePicker, NoDateRoundTripAndValues)
{
    CDTPicker picker(nullptr, QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    EXPECT_TRUE(picker.IsNull()); // a new picker holds no date
    EXPECT_EQ(DTPickerGetText(picker), QString());

    DTPickerSetText(picker, QStringLiteral("05/03/27 14:30"));
    EXPECT_FALSE(picker.IsNull());
    EXPECT_EQ(DTPickerGetText(picker), QStringLiteral("05/03/27 14:30"));
    EXPECT_EQ(DTPickerGetTextLong(picker), QStringLiteral("05/03/2027 14:30"));

    DTPickerSetText(picker, QString());
    EXPECT_TRUE(picker.IsNull());
    EXPECT_FALSE(picker.GetValue().has_value());

    picker.SetValue(PackedTime{2024, 2, 29, 23, 59, 58, 40});
    EXPECT_EQ(picker.GetValue(), (PackedTime{2024, 2, 29, 23, 59, 58, 0}));
    picker.SetValue(PackedTime{}); // the empty time is no date
    EXPECT_TRUE(picker.IsNull());
    picker.SetValue(PackedTime{2024, 2, 30, 0, 0, 0, 0});
    EXPECT_TRUE(picker.IsNull());
}

TEST(DatePicker, DeleteClearsAndTypingOnNoDateStartsFromToday)
{
    CDTPicker picker;
    picker.SetValue(PackedTime{2027, 3, 5, 0, 0, 0, 0});
    QTest::keyClick(&picker, Qt::Key_Delete);
    EXPECT_TRUE(picker.IsNull());
    QTest::keyClick(&picker, Qt::Key_Up);
    ASSERT_FALSE(picker.IsNull());
    const QDate today = QDate::currentDate();
    const PackedTime v = *picker.GetValue();
    const QDate got(v.year, v.month, v.day);
    EXPECT_TRUE(got == today || got == today.addDays(-1)) << got.toString().toStdString(); // midnight may pass
}

// A picker with no date shows a blank, which has no sections to walk: Tab and Shift+Tab leave it
// for the next and previous control instead of keeping the keyboard in it.
TEST(DatePicker, TabLeavesAPickerWithNoDate)
{
    QWidget form;
    auto* before = new QLineEdit(&form);
    auto* picker = new CDTPicker(&form);
    auto* after = new QLineEdit(&form);
    auto* layout = new QVBoxLayout(&form);
    layout->addWidget(before);
    layout->addWidget(picker);
    layout->addWidget(after);
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    ASSERT_TRUE(picker->IsNull());
    for (const auto& [key, modifiers, expected] :
         {std::tuple{Qt::Key_Tab, Qt::NoModifier, static_cast<QWidget*>(after)},
          std::tuple{Qt::Key_Backtab, Qt::ShiftModifier, static_cast<QWidget*>(before)}}) {
        picker->setFocus();
        ASSERT_TRUE(picker->hasFocus());
        QTest::keyClick(picker, key, modifiers);
        EXPECT_EQ(QApplication::focusWidget(), expected) << key;
        EXPECT_TRUE(picker->IsNull()) << "leaving changed the value";
    }
    // With a date, Tab walks the day, month and year first, as the edit always did.
    picker->SetValue(PackedTime{2027, 3, 5, 0, 0, 0, 0});
    picker->setFocus();
    QTest::keyClick(picker, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), picker);
}

} // namespace
