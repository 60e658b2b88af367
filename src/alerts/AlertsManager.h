#pragma once
// The alerts manager: where the user creates, copies, deletes, edits, enables and disables alert
// definitions and chooses the order of the alert box. It works on a copy of the environment's
// definitions, which becomes the environment's only on OK. Editing opens a sheet with the page of
// the definition's kind and the action page (AlertPages.h).
#include "AlertItem.h"
#include "IssueGroups.h"

#include <QDialog>

#include <functional>
#include <vector>

class CAlertsDataEnv;
class QButtonGroup;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;

// The manager's rules, free of widgets.
class AlertsManagerModel {
public:
    AlertsManagerModel(std::vector<CAlertItem> definitions, std::int32_t boxOrder)
        : definitions_(std::move(definitions)), boxOrder_(boxOrder)
    {
    }

    std::vector<CAlertItem>& Definitions() { return definitions_; }
    const std::vector<CAlertItem>& Definitions() const { return definitions_; }
    std::int32_t BoxOrder() const { return boxOrder_; }
    void SetBoxOrder(std::int32_t order) { boxOrder_ = order; }
    // 1 to 6, 0 for none.
    std::int32_t CurrentKind() const { return kind_; }
    void SetCurrentKind(std::int32_t kind) { kind_ = kind; }

    // The indexes of the definitions of the current kind, in order (the list's items).
    std::vector<int> ListedIndexes() const;
    // Only one market-maker definition: false when the current kind is 4 and one is listed.
    bool MayAddOfCurrentKind() const;
    // A fresh enabled definition of the current kind, appended; its index.
    int New();
    // A copy of definition `index` appended; its index, or -1 when out of range.
    int Copy(int index);
    // Removes definition `index`; false when out of range.
    bool Delete(int index);
    // Ticks or unticks; false when nothing changed.
    bool SetEnabled(int index, bool enabled);

private:
    std::vector<CAlertItem> definitions_;
    std::int32_t boxOrder_;
    std::int32_t kind_ = 0;
};

// The three candidate lists the pages' pickers and group dialogs offer, built once per opening.
struct AlertGroupSources {
    GroupSource issues;      // instruments by listing
    GroupSource firms;       // one category "All"
    GroupSource newsSources; // "All": the own source, then the sources without a description
};
// Waits up to waitMs for each table, then reads what it holds.
AlertGroupSources BuildAlertGroupSources(CAlertsDataEnv& env, int waitMs = 3000);

class CAlertsManagerDlg final : public QDialog {
public:
    static constexpr const char* OnlyOneText = "Only one alert of this type can be created.";

    // sourceWaitMs: how long each table of the candidate lists may take to load.
    CAlertsManagerDlg(CAlertsDataEnv& env, QWidget* parent = nullptr, int sourceWaitMs = 3000);

    AlertsManagerModel& Model() { return model_; }
    CAlertsDataEnv& Env() { return env_; }
    AlertGroupSources& Sources() { return sources_; }

    // The commands (the selected definition, if any).
    void OnNew();
    void OnCopy();
    void OnDelete();
    void OnEdit();
    // Selects kind `kind` (1 to 6) in the kind list.
    void SelectKind(int kind);
    // Selects the listed item at `row`.
    void SelectItem(int row);
    // The definition index of the selected item, or -1.
    int SelectedDefinition() const;
    QListWidget* KindList() const { return kinds_; }
    QListWidget* DefinitionList() const { return list_; }
    QString KindDescription() const;

    // Edits definition `index` in the sheet; true when accepted (the copy went back).
    bool Edit(int index);
    // Tests replace the modal sheet: true on OK with the definition edited in place.
    std::function<bool(CAlertItem&)> runSheet;
    // Tests replace the message box.
    std::function<void(const QString&)> warn;

    void accept() override;

private:
    void Refill();
    bool CheckOnlyOne();

    CAlertsDataEnv& env_;
    AlertsManagerModel model_;
    AlertGroupSources sources_;
    bool listUpdates_ = true;
    QListWidget* kinds_;
    QListWidget* list_;
    QLabel* description_;
    QButtonGroup* order_;
};

// Runs the manager modally; on OK the environment takes the definitions and the box order (stored
// with the rest of the alert data when the program ends). Returns the dialog's result.
int RunAlertsManager(CAlertsDataEnv& env, QWidget* parent);
