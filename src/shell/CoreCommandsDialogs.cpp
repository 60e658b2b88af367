/*
 * Builds one dialog for any CoreParamForm by making a control for each field. Each edit goes into
 * the form through SetText, and SyncFromForm then brings the derived fields and the OK button back
 * to the widgets. The form is held by reference and must outlive the dialog. Since it is current
 * after every change, RunCoreParamDialog reads the arguments from it and not from the controls.
 */
#include "CoreCommandsDialogs.h"

#include "Controls.h"
#include "LookupControls.h"
#include "Notifier.h"
#include "UiServices.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CoreParamDialog::CoreParamDialog(CoreParamForm& form, QWidget* parent) : QDialog(parent), form_(form)
{
    setWindowTitle(form.Caption());
    SetControlId(this, form.Idd());
    auto* layout = new QVBoxLayout(this);
    auto* fields = new QFormLayout;
    layout->addLayout(fields);
    for (const CoreParamField& f : form.Fields()) {
        QWidget* control = nullptr;
        const int id = f.controlId;
        if (f.kind == CoreParamField::Kind::Edit) {
            auto* edit = new QLineEdit(f.text, this);
            // Connected after the starting text is set, here and for the combo boxes below.
            // Filling a control therefore cannot reach SyncFromForm while buttons_ is still null.
            connect(edit, &QLineEdit::textChanged, this, [this, id](const QString& t) {
                form_.SetText(id, t);
                SyncFromForm();
            });
            control = edit;
        } else if (f.kind == CoreParamField::Kind::Lookup && f.table) {
            // A lookup over its cache: typing search, the Descriptions menu, and the cache's rows
            // again each time it takes the focus. Its empty item " " stands for no value.
            auto* combo = new LookupComboBox(f.table, 0, f.descriptionColumn, this);
            combo->setEditable(true);
            combo->Refill();
            combo->setEditText(f.text);
            connect(combo, &QComboBox::currentTextChanged, this, [this, id, combo](const QString& t) {
                // The form tests for an empty text, so the visible blank item has to be turned
                // into one; otherwise it would count as a chosen value.
                form_.SetText(id, t == combo->EmptyItemText() ? QString() : t);
                SyncFromForm();
            });
            control = combo;
        } else {
            auto* combo = new QComboBox(this);
            combo->addItems(f.items);
            combo->setEditable(f.kind == CoreParamField::Kind::Lookup);
            combo->setEnabled(!f.readOnly);
            // findText returns -1 for a text that is not in the list, which leaves nothing
            // selected. An editable box then gets the text itself in the next step.
            combo->setCurrentIndex(combo->findText(f.text));
            if (combo->isEditable()) combo->setEditText(f.text);
            connect(combo, &QComboBox::currentTextChanged, this, [this, id](const QString& t) {
                form_.SetText(id, t);
                SyncFromForm();
            });
            control = combo;
        }
        // SyncFromForm finds the controls by this id, so it must be the field's own.
        SetControlId(control, id);
        fields->addRow(f.label, control);
    }
    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    SetControlId(buttons_->button(QDialogButtonBox::Ok), 1);
    SetControlId(buttons_->button(QDialogButtonBox::Cancel), 2);
    connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons_);
    SyncFromForm();
    KeepTitleWhole(*this);
}

// Only read-only fields are written back, so the control being typed in is never touched. When the
// form has derived "I", findText returns 1 in the list "M", "I", " " and that entry is shown. The
// blocker keeps this from coming back as a user's change.
void CoreParamDialog::SyncFromForm()
{
    for (const CoreParamField& f : form_.Fields()) {
        if (!f.readOnly) continue;
        if (auto* combo = GetDlgItemAs<QComboBox>(this, f.controlId)) {
            QSignalBlocker block(combo);
            combo->setCurrentIndex(combo->findText(f.text));
        }
    }
    buttons_->button(QDialogButtonBox::Ok)->setEnabled(form_.OkEnabled());
}

void CoreParamDialog::accept()
{
    if (!form_.CanAccept()) return; // a failed check keeps the dialog open
    QDialog::accept();
}

std::optional<QStringList> RunCoreParamDialog(CoreParamForm& form, QWidget* parent)
{
    // The box comes before the dialog and does not replace it: the form still opens, with an empty
    // table list.
    if (!form.OpenError().isEmpty())
        GetNotifier().MessageBox(form.OpenError().toStdU16String(), u"QEL Vorna workstation", BoxButtons::Ok,
                                 BoxIcon::None);
    CoreParamDialog dialog(form, parent);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return form.Arguments();
}
