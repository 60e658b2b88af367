#pragma once
// The parameter dialogs of the core commands: one thin dialog over a CoreParamForm.
#include "CoreCommands.h"

#include <QDialog>

#include <optional>

class QDialogButtonBox;

class CoreParamDialog : public QDialog {
public:
    CoreParamDialog(CoreParamForm& form, QWidget* parent = nullptr);

    // OK is taken only when the form accepts it.
    void accept() override;

private:
    void SyncFromForm();

    CoreParamForm& form_;
    QDialogButtonBox* buttons_ = nullptr;
};

// Runs the form's dialog modally (after its opening box, when it has one); the arguments on OK.
std::optional<QStringList> RunCoreParamDialog(CoreParamForm& form, QWidget* parent);
