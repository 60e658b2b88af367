#include "Controls.h"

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
