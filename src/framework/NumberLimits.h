#pragma once
// Why a number typed into a numeric edit is not taken, in the words the field shows the user: a
// digit that does not fit is undone, and the user is told which limit it passed, so that nothing
// typed disappears without a word. Widget-free, so the texts are tested without a screen.
#include <QString>

class QLabel;
class QWidget;

// Digits before the point, without the leading zeros (group separators and the sign are no digits).
int CountWholeDigits(const QString& text);

// Empty when the (grouped or plain) text keeps the limits: digits after the point at most
// maxDecimals, significant digits at most maxDigits (-1: no limit), digits before the point at most
// maxWhole (-1: no limit). Otherwise the text that says which limit it passes.
QString NumberTextRefusal(const QString& text, int maxDecimals, int maxDigits, int maxWhole);

// What the field says when a text cannot be shown as a number at all (too long, or no number).
QString NumberTextUnreadable(const QString& plainText, int maxLength);

// The word under a field: a small tip window just below it, in the tooltip colours, that stays
// while the user goes on typing there (a tooltip would go at the next key) and goes when the field
// loses the focus or is hidden, or with HideNumberRefusal.
void ShowNumberRefusal(QWidget* field, const QString& text);
void HideNumberRefusal(QWidget* field);
// The tip of the field (its object name is "NumberRefusal"), null before the first refusal.
QLabel* NumberRefusalTip(QWidget* field);
