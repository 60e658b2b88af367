#pragma once
// Controls are found by their numeric id, the same way across the program: the id is set once on
// the control and looked up among the descendants of its dialog or window.
#include <QWidget>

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
