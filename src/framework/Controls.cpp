#include "Controls.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVariant>

#include <deque>

namespace {
const char* const kIdProperty = "vornaControlId";
}

void SetControlId(QWidget* control, int id)
{
    if (control)
        control->setProperty(kIdProperty, id);
}

int ControlId(const QWidget* control)
{
    return control ? control->property(kIdProperty).toInt() : 0;
}

QWidget* GetDlgItem(const QWidget* parent, int id)
{
    if (!parent || id == 0)
        return nullptr;
    // Breadth first, so that a dialog's own control wins over one inside a nested page.
    std::deque<const QObject*> queue{parent};
    while (!queue.empty()) {
        const QObject* o = queue.front();
        queue.pop_front();
        for (QObject* c : o->children()) {
            auto* w = qobject_cast<QWidget*>(c);
            if (!w)
                continue;
            if (ControlId(w) == id)
                return w;
            queue.push_back(w);
        }
    }
    return nullptr;
}

void ChainTabOrder(QWidget* page, std::initializer_list<QWidget*> order)
{
    if (!page)
        return;
    // Qt links two controls only when the second is not already the next one that takes the Tab
    // key, and a page takes none: across the page's own place two controls count as linked, and
    // the page's place stays where the controls were made. For a moment the page takes the key
    // itself, so its first control is linked to it like the others to theirs.
    const Qt::FocusPolicy own = page->focusPolicy();
    page->setFocusPolicy(Qt::TabFocus);
    QWidget* previous = page;
    for (QWidget* w : order) {
        if (!w)
            continue;
        QWidget::setTabOrder(previous, w);
        previous = w;
    }
    page->setFocusPolicy(own);
}

bool IsEntryField(const QWidget* control)
{
    if (!control || !control->isEnabled())
        return false;
    if (auto* edit = qobject_cast<const QLineEdit*>(control))
        return !edit->isReadOnly();
    if (auto* spin = qobject_cast<const QAbstractSpinBox*>(control))
        return !spin->isReadOnly();
    if (auto* text = qobject_cast<const QTextEdit*>(control))
        return !text->isReadOnly();
    if (auto* plain = qobject_cast<const QPlainTextEdit*>(control))
        return !plain->isReadOnly();
    return qobject_cast<const QComboBox*>(control) != nullptr;
}

bool FocusFirstEntryField(QWidget* page)
{
    if (!page)
        return false;
    auto takesTab = [page](const QWidget* w) {
        return page->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(page);
    };
    QWidget* firstTab = nullptr;
    for (QWidget* w = page->nextInFocusChain(); w && w != page; w = w->nextInFocusChain()) {
        if (!takesTab(w))
            continue;
        if (IsEntryField(w)) {
            w->setFocus(Qt::TabFocusReason);
            return true;
        }
        if (!firstTab)
            firstTab = w;
    }
    if (!firstTab)
        return false;
    firstTab->setFocus(Qt::TabFocusReason);
    return true;
}
