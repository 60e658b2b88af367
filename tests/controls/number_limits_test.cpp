// What a numeric edit says when it does not take what was typed: every digit it undoes is named
// with the limit it passed, in a word under the field, so nothing typed disappears without one.
#include "ControlsTestSupport.h"
#include "NumberLimits.h"
#include "NumericEdit.h"

#include <QTest>
#include <QLabel>

#include <gtest/gtest.h>

namespace {

TEST(NumberLimits, EachPassedLimitIsNamed)
{
    struct Case {
        const char* text;
        int decimals, digits, whole;
        const char* refusal; // empty: taken
    } cases[] = {
        {"99,999,999,999.", 5, 16, 11, ""},
        {"999,999,999,999", 5, 16, 11, "At most 11 digits before the point"},
        {"9999999999999999.", 5, 16, 11, "At most 11 digits before the point"},
        {"00012345678901", 5, 16, 11, ""}, // leading zeros are not the number's digits
        {"-12345678901.5", 5, 16, 11, ""},
        {"1.123456", 5, 16, 11, "At most 5 digits after the point"},
        {"12.5", 0, 16, 16, "No digits after the point here"},
        {"12.", 0, 16, 16, ""},
        {"1234", 2, 3, -1, "At most 3 significant digits"},
        {"12345678901234567", 0, -1, -1, ""}, // no limits set: the old behaviour
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(NumberTextRefusal(QString::fromLatin1(c.text), c.decimals, c.digits, c.whole),
                  QString::fromLatin1(c.refusal));
    }
    EXPECT_EQ(CountWholeDigits(QStringLiteral("-0,012,345.6789")), 5);
    EXPECT_EQ(NumberTextUnreadable(QString(32, QLatin1Char('1')), 31), QStringLiteral("At most 31 characters"));
}

// The price field of the order pages: 16 digits, 5 after the point, 11 before it. Typing
// "9999999999999999." keeps eleven nines and the point, and the field says why the rest went.
TEST(NumberLimits, APriceTooLongForItsValueKeepsWhatFitsAndSaysWhy)
{
    NumericEdit edit(QLocale(QLocale::English, QLocale::UnitedStates), nullptr);
    edit.SetDecimals(5);
    edit.SetMaxDigits(16);
    edit.SetMaxWholeDigits(11);
    edit.resize(200, 24);
    edit.show();
    QTest::keyClicks(&edit, QStringLiteral("9999999999999999."));
    EXPECT_EQ(edit.GetValueText(), QStringLiteral("99999999999."));
    EXPECT_EQ(edit.LastRefusal(), QString()) << "the point was taken";
    QTest::keyClicks(&edit, QStringLiteral("1234567"));
    EXPECT_EQ(edit.GetValueText(), QStringLiteral("99999999999.12345"));
    EXPECT_EQ(edit.LastRefusal(), QStringLiteral("At most 5 digits after the point"));
    QLabel* tip = NumberRefusalTip(&edit);
    ASSERT_NE(tip, nullptr);
    EXPECT_TRUE(tip->isVisible()) << "the word went with the key's release";
    EXPECT_EQ(tip->text(), QStringLiteral("At most 5 digits after the point"));
    EXPECT_EQ(tip->pos(), edit.mapToGlobal(QPoint(0, edit.height()))) << "the word is under the field";

    // Emptied, the field has nothing to explain; a new refusal says its own limit.
    QTest::keyClick(&edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_TRUE(edit.text().isEmpty());
    EXPECT_FALSE(tip->isVisible());
    QTest::keyClicks(&edit, QStringLiteral("123456789012"));
    EXPECT_EQ(edit.GetValueText(), QStringLiteral("12345678901"));
    EXPECT_TRUE(tip->isVisible());
    EXPECT_EQ(tip->text(), QStringLiteral("At most 11 digits before the point"));
    edit.hide();
    EXPECT_FALSE(tip->isVisible()) << "the word stays with its field";
}

} // namespace
