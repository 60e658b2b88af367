#pragma once
// The status line's options page and its two dialogs: the user panes are added from the registry
// (statistics, currency rates, day volumes), removed, ordered and renamed on a copy, and applied to
// the status line, which saves and reloads them.
#include "StatusPanes.h"

#include <QDialog>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class CStatus;
class QListWidget;
class QLineEdit;

// The registry rows the add dialog may offer: section exactly "statistics" or "currency rate", or a
// section containing "list-" with the item "day_volume" (all case-sensitive), skipping the panes
// already there. Each candidate has the section as name, the item as internal name and tip, no title.
std::vector<StatusPane> StatusPaneCandidates(const std::vector<std::pair<QString, QString>>& rows,
                                             const std::vector<StatusPane>& existing);
// "name; internal", the list line of a pane.
QString StatusPaneLine(const StatusPane& pane);

// The page's state without widgets.
class StatusPageModel {
public:
    explicit StatusPageModel(const std::vector<StatusPane>& allPanes) { Reset(allPanes); }

    // The copy of the user panes is taken again; nothing selected, not modified.
    void Reset(const std::vector<StatusPane>& allPanes);
    const std::vector<StatusPane>& Panes() const { return panes_; }
    int Selected() const { return selected_; }
    void Select(int index) { selected_ = index >= 0 && index < int(panes_.size()) ? index : -1; }
    bool Modified() const { return modified_; }

    void Add(const std::vector<StatusPane>& chosen);
    // Each needs a selection; false when nothing changed.
    bool Remove();
    bool MoveUp();
    bool MoveDown();
    bool Replace(const StatusPane& edited);

    // When modified: the status line's user panes become the page's, then it saves, reloads and
    // applies its indicators; the mark is cleared. False when there was nothing to apply.
    bool Apply(CStatus& status);

private:
    std::vector<StatusPane> panes_;
    int selected_ = -1;
    bool modified_ = false;
};

// Runs the add dialog: its own copy of the whole Registry (waited for up to 1000 ms); the chosen
// candidate, or none.
std::vector<StatusPane> RunStatusPaneAddDlg(const std::vector<StatusPane>& existing, QWidget* parent);
// Runs the properties dialog on a copy of one pane; the edited copy on OK.
std::optional<StatusPane> RunStatusPaneDlg(const StatusPane& pane, QWidget* parent);

// The options page (IDD 1054). The sheet calls Apply.
class CSLinePropPage : public QWidget {
public:
    static constexpr int kIdd = 1054;
    using AddRunner = std::function<std::vector<StatusPane>(const std::vector<StatusPane>&, QWidget*)>;
    using EditRunner = std::function<std::optional<StatusPane>(const StatusPane&, QWidget*)>;

    explicit CSLinePropPage(CStatus& status, QWidget* parent = nullptr);

    StatusPageModel& Model() { return model_; }
    QListWidget* List() const { return list_; }
    // Runs a page command (1000 add, 1034 remove, 1006 edit, 1153 up, 1154 down, 1036 reset).
    void OnCommand(int id);
    bool Apply();

    void SetAddRunner(AddRunner r) { addRunner_ = std::move(r); }
    void SetEditRunner(EditRunner r) { editRunner_ = std::move(r); }

private:
    void Fill();

    CStatus& status_;
    StatusPageModel model_;
    QListWidget* list_ = nullptr;
    AddRunner addRunner_;
    EditRunner editRunner_;
};
