// Numeric edit: the number rules (formatting, limits, separators from the locale) and the widget's
// typing, caret, menu and clipboard behaviour.
#include "ControlsTestSupport.h"
#include "Controls.h"
#include "Menus.h"
#include "NumericEdit.h"
#include "ResourceIds.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The second field decides whether a bare leading point gets a zero in front: with true ".5"
// becomes "0.5", while the last check of the next test passes false and keeps ".5".
const NumberFormat kComma{QStringLiteral(","), true};

// An accepted empty text and a refusal are different results: "" gives a filled optional holding
// "", while null in the table stands for an empty optional.
TEST(NumberText, FormatsGroupsAndRefusesWhatIsNoNumber)
{
    struct Case {
        const char* in;
        const char* out; // null: refused
    } cases[] = {
        {"", ""},
        {"1234567.5", "1,234,567.5"},
        {"1,234,567.5", "1,234,567.5"}, // already grouped
        {"12.", "12."},                  // a trailing point survives
        {"0012", "12"},
        {"000", "0"},
        {".5", "0.5"},
        {".", "0."},
        {"-1234", "-1,234"},
        {"-", "-"},
        {"123", "123"},
        {"1000", "1,000"},
        {"12a", nullptr},
        {"1.2.3", nullptr},
        {"--1", nullptr},
        {"1-2", nullptr},
        {"1 234", nullptr}, // a blank is no separator of this format
        {"1234567890123456789012345.12345", nullptr}, // longer than 31 once grouped
    };
    // The last row has 31 characters as given (25 digits, the point, 5 decimals) and would have 39
    // with its 8 separators, so it shows that the limit is measured on the grouped text.
    for (const Case& c : cases) {
        const auto got = FormatNumberText(QString::fromUtf8(c.in), kComma);
        if (c.out) {
            // This has to be the fatal form, because the next line dereferences the optional.
            ASSERT_TRUE(got.has_value()) << c.in;
            EXPECT_EQ(got->toStdString(), c.out) << c.in;
        } else {
            // The streamed part runs only when the expectation fails, and then the optional holds
            // a value, so the dereference is valid.
            EXPECT_FALSE(got.has_value()) << c.in << " gave " << got->toStdString();
        }
    }
    EXPECT_EQ(FormatNumberText(QStringLiteral(".5"), NumberFormat{QStringLiteral(","), false})->toStdString(), ".5");
}

// A text without a point has 0 decimals, but one that ends in its point has -1. Leading zeros are
// not significant. Trailing zeros count only when there is no point: "1230" has 4 significant
// digits, "1.200" has 2 and "100.0" has 1, since the zeros before the point drop out as well.
TEST(NumberText, DecimalsAndSignificantDigits)
{
    struct Case {
        const char* text;
        int decimals;
        int significant;
    } cases[] = {
        {"123", 0, 3},    {"1230", 0, 4},  {"1.200", 3, 2},   {"0.00123", 5, 3}, {"12.", -1, 2},
        {"0", 0, 0},      {"0.000", 3, 0}, {"1,000", 0, 4},   {"-1.5", 1, 2},    {"100.0", 1, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CountDecimals(QString::fromUtf8(c.text)), c.decimals) << c.text;
        EXPECT_EQ(CountSignificantDigits(QString::fromUtf8(c.text)), c.significant) << c.text;
    }
    // The arguments after the text are the most decimals and the most significant digits, and -1
    // sets no limit on the latter. "12." fits zero decimals because its count is -1, while "12.5"
    // has one too many. "1.200" meets both of its limits exactly, and "1230" fails with 4 digits
    // against 3.
    EXPECT_TRUE(NumberTextFits(QStringLiteral("12."), 0, -1));
    EXPECT_FALSE(NumberTextFits(QStringLiteral("12.5"), 0, -1));
    EXPECT_TRUE(NumberTextFits(QStringLiteral("1.200"), 3, 2));
    EXPECT_FALSE(NumberTextFits(QStringLiteral("1230"), 2, 3));
}

TEST(NumberText, GroupSeparatorComesFromTheLocaleButNeverAPoint)
{
    // A locale that groups with "." would lose the decimal point when the separators are removed.
    const NumberFormat german = NumberFormat::FromLocale(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(german.groupSeparator, QStringLiteral(" "));
    const QString shown = *FormatNumberText(QStringLiteral("1234.5"), german);
    EXPECT_EQ(shown, QStringLiteral("1 234.5"));
    EXPECT_EQ(RemoveGroupSeparators(shown, german), QStringLiteral("1234.5"));

    EXPECT_EQ(NumberFormat::FromLocale(QLocale(QLocale::English, QLocale::UnitedStates)).groupSeparator,
              QStringLiteral(","));
    const NumberFormat french = NumberFormat::FromLocale(QLocale(QLocale::French, QLocale::France));
    // The French separator is not tied to one character. What matters is that it holds no point
    // and that grouping followed by removal gives the input back.
    EXPECT_FALSE(french.groupSeparator.contains(QLatin1Char('.')));
    EXPECT_EQ(RemoveGroupSeparators(*FormatNumberText(QStringLiteral("9876543.21"), french), french),
              QStringLiteral("9876543.21"));
}

// The C and POSIX locales have no thousands separator: a user with LANG=C.UTF-8 sees prices as the
// lists show them. Qt's system locale for "C" names "," yet does not omit it, so both forms count.
TEST(NumberText, TheCLocaleDoesNotGroup)
{
    // QLocale::c() carries the omit option by itself, so resetting the options yields the form
    // that names a separator without omitting it. The US locale below is the reverse case: its
    // separator is an ordinary comma and only the option turns grouping off.
    QLocale systemC = QLocale::c();
    systemC.setNumberOptions(QLocale::DefaultNumberOptions);
    QLocale omitting(QLocale::English, QLocale::UnitedStates);
    omitting.setNumberOptions(QLocale::OmitGroupSeparator);
    for (const QLocale& locale : {QLocale::c(), systemC, omitting}) {
        const NumberFormat format = NumberFormat::FromLocale(locale);
        EXPECT_TRUE(format.groupSeparator.isEmpty()) << locale.name().toStdString();
        EXPECT_EQ(FormatNumberText(QStringLiteral("1958.48"), format), QStringLiteral("1958.48"));
        EXPECT_EQ(FormatNumberText(QStringLiteral("-1234567"), format), QStringLiteral("-1234567"));
        EXPECT_EQ(FormatNumberText(QStringLiteral("0012.5"), format), QStringLiteral("12.5"));
        EXPECT_EQ(FormatNumberText(QStringLiteral("1,958.48"), format), std::nullopt); // no separator to drop
    }

    NumericEdit edit(systemC, nullptr);
    edit.SetDecimals(2);
    edit.SetValueText(QStringLiteral("1950.50"));
    EXPECT_EQ(edit.text(), QStringLiteral("1950.50"));
    edit.clear();
    QTest::keyClicks(&edit, QStringLiteral("1234567.5"));
    EXPECT_EQ(edit.text(), QStringLiteral("1234567.5"));
    EXPECT_EQ(edit.GetValueText(), QStringLiteral("1234567.5"));
}

// The locale is passed explicitly so that the expected commas do not depend on the machine's
// settings. Type() sends one key event per character, so the edit judges every intermediate text
// and not just the final one.
class NumericEditTest : public ::testing::Test {
public:
    NumericEditTest() : edit(QLocale(QLocale::English, QLocale::UnitedStates), nullptr) {}
    void Type(const char* keys) { QTest::keyClicks(&edit, QString::fromUtf8(keys)); }
    NumericEdit edit;
};

// The point has to survive because at that moment the edit can't know whether a digit will follow.
// GetValueText() hands the unfinished "12." on as it stands, so callers must cope with a trailing
// point.
TEST_F(NumericEditTest, WithoutDecimalsAPointIsKeptButADigitAfterItIsUndone)
{
    Type("12.");
    EXPECT_EQ(edit.text(), QStringLiteral("12."));
    Type("5");
    EXPECT_EQ(edit.text(), QStringLiteral("12."));
    EXPECT_EQ(edit.GetValueText(), QStringLiteral("12."));
}

TEST_F(NumericEditTest, GroupsWhileTypingAndKeepsTheCaretAfterTheLastDigit)
{
    edit.SetDecimals(2);
    Type("1234567.5");
    EXPECT_EQ(edit.text(), QStringLiteral("1,234,567.5"));
    EXPECT_EQ(edit.cursorPosition(), edit.text().size());
    EXPECT_EQ(edit.GetValueText(), QStringLiteral("1234567.5"));
    // QLineEdit::setText() clears the modified flag, so regrouping the text must not lose the mark
    // that the user has typed.
    EXPECT_TRUE(edit.isModified());

    // A digit typed in the middle moves the caret with the separators it brings.
    edit.clear();
    Type("123");
    edit.setCursorPosition(1);
    Type("9");
    EXPECT_EQ(edit.text(), QStringLiteral("1,923"));
    // The 9 goes in at position 1 and the caret would stand at 2 in "1923". The comma inserted
    // before it pushes the caret to 3, still right behind the 9.
    EXPECT_EQ(edit.cursorPosition(), 3);
}

TEST_F(NumericEditTest, SignificantDigitLimit)
{
    edit.SetDecimals(5);
    edit.SetMaxDigits(3);
    Type("123");
    EXPECT_EQ(edit.text(), QStringLiteral("123"));
    Type("0"); // trailing zeros count without a point
    EXPECT_EQ(edit.text(), QStringLiteral("123"));
    edit.clear();
    // Five characters pass a limit of three digits because zeros after the last nonzero decimal do
    // not count: each step from "1.2" to "1.200" has two significant digits.
    Type("1.200");
    EXPECT_EQ(edit.text(), QStringLiteral("1.200"));
    edit.clear();
    Type("0.00123");
    EXPECT_EQ(edit.text(), QStringLiteral("0.00123"));
    // "0.001234" would break both limits, with four significant digits against 3 and six decimals
    // against 5.
    Type("4");
    EXPECT_EQ(edit.text(), QStringLiteral("0.00123"));
}

TEST_F(NumericEditTest, OnlyDigitsOnePointAndOneAllowedMinusGetThrough)
{
    edit.SetDecimals(2);
    // A refused key leaves the text alone and typing goes on from there. The letters, the minus
    // (not allowed yet) and the second point drop out, which leaves "12.34".
    Type("a1b-2.3.4");
    EXPECT_EQ(edit.text(), QStringLiteral("12.34"));
    edit.clear();
    edit.SetAllowNegative(true);
    Type("-12-3");
    EXPECT_EQ(edit.text(), QStringLiteral("-123"));
}

TEST_F(NumericEditTest, InALocaleThatGroupsWithAPointTheValueKeepsItsDecimals)
{
    NumericEdit german(QLocale(QLocale::German, QLocale::Germany), nullptr);
    german.SetDecimals(2);
    QTest::keyClicks(&german, QStringLiteral("1234.5"));
    EXPECT_EQ(german.text(), QStringLiteral("1 234.5"));
    EXPECT_EQ(german.GetValueText(), QStringLiteral("1234.5"));
}

// SetDecimals() is not called here, and typing would then stop at the point, yet both decimals of
// the set value are shown: that limit binds typed text and not SetValueText(). An empty string
// clears the edit, whereas a text that is no number leaves the old one.
TEST_F(NumericEditTest, SetValueTextGroupsAndIgnoresWhatCannotBeShown)
{
    edit.SetValueText(QStringLiteral("1234567.25"));
    EXPECT_EQ(edit.text(), QStringLiteral("1,234,567.25"));
    EXPECT_EQ(edit.GetValueText(), QStringLiteral("1234567.25"));
    edit.SetValueText(QStringLiteral("12x"));
    EXPECT_EQ(edit.text(), QStringLiteral("1,234,567.25"));
    edit.SetValueText(QString());
    EXPECT_EQ(edit.text(), QString());
}

TEST_F(NumericEditTest, ClipboardShortcutsDoNothingButTheMenuPasteIsCheckedLikeTyping)
{
    QApplication::clipboard()->setText(QStringLiteral("98765"));
    QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(&edit, Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(edit.text(), QString());

    ASSERT_TRUE(edit.IsMenuCommandEnabled(ID_NUMEDIT_PASTE));
    EXPECT_TRUE(edit.RunMenuCommand(ID_NUMEDIT_PASTE));
    EXPECT_EQ(edit.text(), QStringLiteral("98,765"));

    QApplication::clipboard()->setText(QStringLiteral("12 apples"));
    edit.selectAll();
    // True means that the command was run, not that the text changed: the paste is refused here
    // and the selected text stays.
    EXPECT_TRUE(edit.RunMenuCommand(ID_NUMEDIT_PASTE));
    EXPECT_EQ(edit.text(), QStringLiteral("98,765")); // not a number: the last good text stays

    // Copy and cut need a selection; select-all needs a text.
    edit.deselect();
    EXPECT_FALSE(edit.IsMenuCommandEnabled(ID_NUMEDIT_COPY));
    EXPECT_FALSE(edit.RunMenuCommand(ID_NUMEDIT_CUT));
    EXPECT_TRUE(edit.RunMenuCommand(ID_NUMEDIT_SELECT_ALL));
    EXPECT_TRUE(edit.RunMenuCommand(ID_NUMEDIT_COPY));
    // Copy takes the text as shown, with its separators, and not the plain form of GetValueText().
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("98,765"));
    QApplication::clipboard()->clear();
    EXPECT_FALSE(edit.IsMenuCommandEnabled(ID_NUMEDIT_PASTE));
}

TEST_F(NumericEditTest, RestoreQuantityComesFirstInTheMenuAndTellsTheParent)
{
    FeWidget parent;
    // The edit is declared after its parent so that it is destroyed first. In the other order the
    // parent would delete a child that lives on the stack.
    NumericEdit qty(QLocale(QLocale::English, QLocale::UnitedStates), &parent);
    SetControlId(&qty, 5405);
    std::uintptr_t wparam = 0;
    std::intptr_t lparam = 0;
    parent.HandleMessage(WM_COMMAND, [&](FeMessage& m) -> std::intptr_t {
        wparam = m.wparam;
        lparam = m.lparam;
        return 1;
    });

    auto plain = qty.BuildContextMenu();
    EXPECT_EQ(FindMenuItem(plain.get(), ID_NUMEDIT_RESTORE_QTY), nullptr);

    qty.EnableRestoreQuantity();
    auto menu = qty.BuildContextMenu();
    QMenu* popup = SubMenuAt(menu.get(), 0);
    ASSERT_NE(popup, nullptr);
    ASSERT_GE(popup->actions().size(), 3);
    EXPECT_EQ(CommandIdOf(popup->actions()[0]), ID_NUMEDIT_RESTORE_QTY);
    EXPECT_EQ(popup->actions()[0]->text(), QStringLiteral("Restore required quantity"));
    EXPECT_TRUE(popup->actions()[1]->isSeparator());
    EXPECT_EQ(CommandIdOf(popup->actions()[2]), ID_NUMEDIT_UNDO);
    // Nothing typed: undo, copy, cut, delete and select-all are disabled.
    for (unsigned id : {ID_NUMEDIT_UNDO, ID_NUMEDIT_COPY, ID_NUMEDIT_CUT, ID_NUMEDIT_DELETE, ID_NUMEDIT_SELECT_ALL})
        EXPECT_FALSE(FindMenuItem(popup, id)->isEnabled()) << id;

    popup->actions()[0]->trigger(); // routed through the edit's own command handlers
    // The message is packed as Win32 does it for WM_COMMAND: the notification code in the high
    // word and the control id in the low word, here 1239 * 65536 + 5405 = 81204509. The sender's
    // window id travels in lparam.
    EXPECT_EQ(wparam, (std::uintptr_t{1239} << 16) | 5405u);
    EXPECT_EQ(lparam, static_cast<std::intptr_t>(qty.Id()));
}

} // namespace
