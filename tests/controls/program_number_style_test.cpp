// The numeric edit of the program shows numbers in the program's one style, the one the lists use
// ("1 387 175.00"), whatever the user's locale: grouped while the user types, read back plain.
#include "CommonHelpers.h"
#include "NumericEdit.h"

#include <QLocale>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class ProgramNumberStyle : public ::testing::Test {
public:
    void Type(const char* keys) { QTest::keyClicks(&edit, QString::fromUtf8(keys)); }
    NumericEdit edit;
};

TEST_F(ProgramNumberStyle, TheEditGroupsAsTheListsDoWhileTheUserTypes)
{
    edit.SetDecimals(2);
    Type("1387175.0");
    EXPECT_EQ(edit.text(), QStringLiteral("1 387 175.0"));
    EXPECT_EQ(edit.cursorPosition(), edit.text().size());
    EXPECT_EQ(edit.GetValueText(), QStringLiteral("1387175.0"));
    Type("0");
    QString listed = QStringLiteral("1387175.00");
    FormatThousands(listed);
    EXPECT_EQ(edit.text(), listed);

    // A digit typed in the middle keeps the caret after it.
    edit.clear();
    Type("123");
    edit.setCursorPosition(1);
    Type("9");
    EXPECT_EQ(edit.text(), QStringLiteral("1 923"));
    EXPECT_EQ(edit.cursorPosition(), 3);
}

TEST_F(ProgramNumberStyle, ValuesSetByTheProgramAreShownGroupedAndReadBackPlain)
{
    const QLocale before;
    for (const QLocale& locale : {QLocale(QLocale::English, QLocale::UnitedStates), QLocale::c(),
                                  QLocale(QLocale::German, QLocale::Germany)}) {
        QLocale::setDefault(locale);
        NumericEdit shown;
        shown.SetValueText(QStringLiteral("9490315.77"));
        EXPECT_EQ(shown.text(), QStringLiteral("9 490 315.77")) << locale.name().toStdString();
        EXPECT_EQ(shown.GetValueText(), QStringLiteral("9490315.77"));
    }
    QLocale::setDefault(before);
}

TEST(ProgramNumberText, LabelsAndListsShareTheStyle)
{
    EXPECT_EQ(ProgramNumberText(QStringLiteral("10000.00")), QStringLiteral("10 000.00"));
    EXPECT_EQ(ProgramNumberText(QStringLiteral("-2500")), QStringLiteral("-2 500"));
    EXPECT_EQ(ProgramNumberText(QStringLiteral("n/a")), QStringLiteral("n/a"));
    QString listed = QStringLiteral("-1234567.5");
    FormatThousands(listed);
    EXPECT_EQ(ProgramNumberText(QStringLiteral("-1234567.5")), listed);
}

} // namespace
