#pragma once
// Numeric edit: an edit box that takes only a number, groups its digits while the user types, limits
// the digits after the point and the significant digits, and has its own colour and context menu.
//
// The number rules are widget-free (NumberFormat and the functions below) so that they can be tested
// without a screen; the widget only filters keys and applies them after each edit. The grouping
// itself is the program's one (GroupNumberText of the numbers layer), which the lists use too.
#include "FeWindow.h"

#include <QColor>
#include <QLineEdit>
#include <QLocale>
#include <QString>

#include <memory>
#include <optional>

class QMenu;

// How a plain number text ("-1234.5") is shown. The decimal separator is always ".". An empty
// separator: no grouping.
struct NumberFormat {
    QString groupSeparator = QStringLiteral(",");
    bool leadingZero = true; // ".5" is shown as "0.5"

    // The program's style, the one every edit, list, pop-up and panel shows: "1 387 175.00".
    static NumberFormat Program();
    // The group separator of the locale, at most 4 characters; none for a locale that does not
    // group (the C and POSIX locales). A separator that could be read as part of a number ("."
    // above all, as some locales use) becomes a blank: removing it again would otherwise also
    // remove the decimal point and change the value.
    static NumberFormat FromLocale(const QLocale& locale);
};

// The longest text the control shows.
inline constexpr int kMaxNumberTextLength = 31;

// Digits after the point: 0 without a point, -1 when the point is the last character.
int CountDecimals(const QString& text);
// Digits from the first digit 1..9 to the end (with a point: to the last digit 1..9); 0 when the
// text has no digit 1..9. Group separators are not digits, so grouped and plain texts count alike.
int CountSignificantDigits(const QString& text);
// The text without the format's group separators.
QString RemoveGroupSeparators(const QString& text, const NumberFormat& format);
// The grouped form of a number text (grouped or plain): an optional "-", digits, an optional point
// and digits. Leading zeros of the whole part go; a trailing point stays. Empty stays empty; a lone
// "-" stays as typed so that a negative number can be typed from its sign. Nothing for any other
// text or a result longer than kMaxNumberTextLength.
std::optional<QString> FormatNumberText(const QString& text, const NumberFormat& format);
// A plain number text in the program's style ("1387175.00" -> "1 387 175.00"), for texts shown
// outside the edits (labels, panels); any text that is no number is given back as it is.
QString ProgramNumberText(const QString& plain);
// Whether a (grouped or plain) text keeps the limits: decimals (CountDecimals) at most maxDecimals,
// and, when maxDigits is not -1, significant digits at most maxDigits.
bool NumberTextFits(const QString& text, int maxDecimals, int maxDigits);

// The edit. Dialogs read it with GetValueText and fill it with SetValueText.
class NumericEdit : public FeWindowOf<QLineEdit> {
public:
    // Digits grouped in the program's style (NumberFormat::Program).
    explicit NumericEdit(QWidget* parent = nullptr);
    // Digits grouped as the locale groups them.
    NumericEdit(const QLocale& locale, QWidget* parent);
    ~NumericEdit() override;

    // Shows a plain number text grouped; nothing happens for the text already shown or for a text
    // that cannot be formatted.
    void SetValueText(const QString& text);
    // The shown text without group separators.
    QString GetValueText() const;

    void SetDecimals(int n) { maxDecimals_ = n; }
    int Decimals() const { return maxDecimals_; }
    // Significant digits; -1 for no limit.
    void SetMaxDigits(int n) { maxDigits_ = n; }
    // Digits before the point (what the value's packed form holds); -1 for no limit.
    void SetMaxWholeDigits(int n) { maxWhole_ = n; }
    // Why the last change was undone (NumberLimits), as the field showed it; empty when none was.
    const QString& LastRefusal() const { return refusal_; }
    void SetAllowNegative(bool on) { allowNegative_ = on; }
    // Adds "Restore required quantity" (command 1239) to the context menu: it sends the parent
    // WM_COMMAND with the control id in the low and 1239 in the high 16 bits, lparam this window.
    void EnableRestoreQuantity() { restoreQuantity_ = true; }
    void SetColour(const QColor& colour);
    QColor Colour() const { return colour_; }
    const NumberFormat& Format() const { return format_; }

    // The context menu as it would open now (items enabled by the edit's state).
    std::unique_ptr<QMenu> BuildContextMenu();
    // Runs a command of the context menu; false for an unknown or disabled one.
    bool RunMenuCommand(unsigned id);
    bool IsMenuCommandEnabled(unsigned id) const;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    bool event(QEvent* e) override;

private:
    void Init();
    void OnEdited(const QString& typed);

    NumberFormat format_;
    QColor colour_{Qt::white};
    bool allowNegative_ = false;
    int maxDecimals_ = 0;
    int maxDigits_ = -1;
    int maxWhole_ = -1;
    QString refusal_;
    bool restoreQuantity_ = false;
    bool reformatting_ = false;
    QString lastGood_;
};
