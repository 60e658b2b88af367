/*
 * Checks a number text against digit limits, words the reason when one is passed, and shows that
 * reason in a small window under the field. The two text functions only return strings; the caller
 * hands them to ShowNumberRefusal. The tip is made at the first refusal, is a child of the field
 * and is found again by its object name, so the field needs no member for it.
 */
#include "NumberLimits.h"

#include "NumericEdit.h"

#include <QEvent>
#include <QLabel>
#include <QWidget>

namespace {

bool IsDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

const QString kTipName = QStringLiteral("NumberRefusal");

// Hides the tip when its field loses the focus or is hidden.
class TipCloser final : public QObject {
public:
    TipCloser(QLabel* tip, QWidget* field) : QObject(tip), tip_(tip) { field->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::FocusOut || e->type() == QEvent::Hide)
            tip_->hide();
        // False lets the event go on to the field, which still has to handle its own focus loss.
        return false;
    }

private:
    QLabel* tip_;
};

} // namespace

int CountWholeDigits(const QString& text)
{
    int count = 0;
    for (const QChar c : text) {
        if (c == QLatin1Char('.'))
            break;
        // Leading zeros are not the number's digits: "007" has one.
        if (IsDigit(c) && (count > 0 || c != QLatin1Char('0')))
            ++count;
    }
    return count;
}

QString NumberTextRefusal(const QString& text, int maxDecimals, int maxDigits, int maxWhole)
{
    // A trailing point counts as -1 decimals, so "12." passes a limit of 0 and the refusal comes
    // with the next digit.
    if (CountDecimals(text) > maxDecimals)
        return maxDecimals <= 0 ? QStringLiteral("No digits after the point here")
                                : QStringLiteral("At most %1 digits after the point").arg(maxDecimals);
    if (maxWhole >= 0 && CountWholeDigits(text) > maxWhole)
        return QStringLiteral("At most %1 digits before the point").arg(maxWhole);
    if (maxDigits != -1 && CountSignificantDigits(text) > maxDigits)
        return QStringLiteral("At most %1 significant digits").arg(maxDigits);
    return QString();
}

QString NumberTextUnreadable(const QString& plainText, int maxLength)
{
    if (plainText.size() > maxLength)
        return QStringLiteral("At most %1 characters").arg(maxLength);
    return QStringLiteral("Only a number is taken here");
}

QLabel* NumberRefusalTip(QWidget* field)
{
    return field ? field->findChild<QLabel*>(kTipName, Qt::FindDirectChildrenOnly) : nullptr;
}

void ShowNumberRefusal(QWidget* field, const QString& text)
{
    if (!field)
        return;
    QLabel* tip = NumberRefusalTip(field);
    if (!tip) {
        // The tool tip flag makes the label a window of its own although the field is its parent,
        // hence the global position below.
        tip = new QLabel(field, Qt::ToolTip | Qt::BypassGraphicsProxyWidget);
        tip->setObjectName(kTipName);
        tip->setForegroundRole(QPalette::ToolTipText);
        tip->setBackgroundRole(QPalette::ToolTipBase);
        tip->setAutoFillBackground(true);
        tip->setFrameShape(QFrame::Box);
        tip->setMargin(2);
        new TipCloser(tip, field);
    }
    tip->setText(text);
    tip->adjustSize();
    tip->move(field->mapToGlobal(QPoint(0, field->height())));
    tip->show();
}

void HideNumberRefusal(QWidget* field)
{
    if (QLabel* tip = NumberRefusalTip(field))
        tip->hide();
}
