#pragma once
// Controls are found by their numeric id, the same way across the program: the id is set once on
// the control and looked up among the descendants of its dialog or window.
#include <QWidget>

#include <initializer_list>

void SetControlId(QWidget* control, int id);
// The control's id; 0 when it has none.
int ControlId(const QWidget* control);
// The first descendant with the id, direct children first; null when none.
QWidget* GetDlgItem(const QWidget* parent, int id);

template <class T>
T* GetDlgItemAs(const QWidget* parent, int id)
{
    return qobject_cast<T*>(GetDlgItem(parent, id));
}

// The Tab key's order through a page's controls, in the order given, the first of them the first
// after the page itself: the focus chain is a ring through the page, and a chain that only links
// the controls to each other may leave the page's own place in the middle of it, where the page's
// first control would then be another one and Tab would leave the page half way.
void ChainTabOrder(QWidget* page, std::initializer_list<QWidget*> order);

// Whether a control takes typed entry now: an edit, combo box or spin box that is enabled, shown
// and not read-only (buttons, radios and check boxes are no entry fields).
bool IsEntryField(const QWidget* control);
// Gives the focus to the page's first entry field in its Tab order, or, when it has none, to its
// first control that takes the Tab key; false when nothing took it.
bool FocusFirstEntryField(QWidget* page);
