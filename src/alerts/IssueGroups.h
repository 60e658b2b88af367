#pragma once
// Issue and firm groups: named sets of instrument or firm codes that alerts and list filters watch
// in place of a single code. The candidates the editing offers (GroupSource), the rules of the
// group list and the members editing (GroupListEditor, GroupMembersEditor, widget-free), the three
// dialogs over them, and EditGroupsFromSource, the entry of the list filter panels.
#include "AlertItem.h"

#include <QDialog>
#include <QString>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

class DSTableBase;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTreeWidget;

struct GroupCategory {
    QString name; // the instruments' listing, or "All"
    std::vector<std::pair<QString, QString>> items; // (code, description) in the order added
};

struct GroupSource {
    std::vector<GroupCategory> categories;

    // Appends to the category of that name (made at the end when missing).
    void Add(const QString& category, const QString& code, const QString& description);
    // By name, ordinal comparison.
    void SortCategories();
};

// The candidates of a table: rows from 0 while the table can select them, code and description
// cells, the category cell (or "All" when categoryColumn is negative). Sorted by category when
// there is more than one. Reads under the table's Data-Server lock.
GroupSource GroupSourceFromTable(DSTableBase& table, std::int32_t codeColumn, std::int32_t categoryColumn,
                                 std::int32_t descriptionColumn);

// The group list dialog's rules over its working copy.
class GroupListEditor {
public:
    explicit GroupListEditor(std::vector<FilterSelection> groups) : groups_(std::move(groups)) {}

    const std::vector<FilterSelection>& Groups() const { return groups_; }
    std::vector<FilterSelection>& Groups() { return groups_; }

    // "New group #n" with the smallest n from 1 that no group bears.
    QString NewGroupName() const;
    // A non-empty name no group bears exactly.
    bool IsFreeName(const QString& name) const;
    // Appends a group of that name (a copy of `contents` when given, renamed); its index, or -1
    // when the name is empty or taken.
    int Create(const QString& name, const FilterSelection* contents = nullptr);
    // Renames group `index`; false (nothing changed) when the name is empty or taken by another.
    // The same name again is no change and succeeds.
    bool Rename(int index, const QString& name);
    // Removes group `index`; the index to select afterwards (the one before it, or 0; -1 when
    // the list is empty).
    int Delete(int index);
    // The member codes separated by tabs.
    QString MembersText(int index) const;

private:
    std::vector<FilterSelection> groups_;
};

// Sets each group's mode to 1 when it has members and 0 otherwise.
void MarkGroupModes(std::vector<FilterSelection>& groups);

// The members dialog's rules: one category at a time, its items split into members and the rest.
class GroupMembersEditor {
public:
    using Item = std::pair<QString, QString>;

    GroupMembersEditor(const GroupSource& source, FilterSelection group);

    const FilterSelection& Group() const { return group_; }
    int Category() const { return category_; }
    // Shows category `index` (ignored when out of range).
    void SetCategory(int index);
    const std::vector<Item>& Members() const { return members_; }
    const std::vector<Item>& Available() const { return available_; }

    // Moves the given rows of the available list (any order) to the end of the members list,
    // in list order, adding their codes to the group.
    void Add(std::vector<int> rows);
    void AddAll();
    // Moves the given rows of the members list back to the end of the available list, taking the
    // first equal code out of the group.
    void Remove(std::vector<int> rows);
    void RemoveAll();
    // OK: the member codes sorted.
    FilterSelection Finish() const;

private:
    void Fill();

    const GroupSource& source_;
    FilterSelection group_;
    int category_ = 0;
    std::vector<Item> members_;
    std::vector<Item> available_;
};

// ---- dialogs -----------------------------------------------------------------------------------

class CGroupNameDlg final : public QDialog {
public:
    explicit CGroupNameDlg(QWidget* parent);
    QString name;
    int exec() override;
    QLineEdit* Edit() const { return edit_; }

private:
    QLineEdit* edit_;
};

class CGroupListDlg final : public QDialog {
public:
    CGroupListDlg(QWidget* parent, const GroupSource& source, std::vector<FilterSelection> groups,
                  const QString& title);

    const GroupSource& Source() const { return source_; }
    GroupListEditor& Editor() { return editor_; }
    // The selected group's name when the dialog closed with OK.
    QString chosenName;

    // The buttons' commands (the selected group, if any).
    void OnNew();
    void OnCopy();
    void OnRename();
    void OnDelete();
    // Edits the members of the selected group; false when cancelled.
    bool OnEditMembers();
    int SelectedIndex() const;
    void Refill(int select);
    QString MembersText() const;

    // Tests replace the modal steps: the name dialog (true on OK, name in/out) and the members
    // dialog (true on OK, group in/out).
    std::function<bool(QString&)> askName;
    std::function<bool(FilterSelection&)> askMembers;

    void accept() override;

private:
    void OnSelectionChanged();
    bool CreateGroup(const QString& name, const FilterSelection* contents);
    void Warn();

    const GroupSource& source_;
    GroupListEditor editor_;
    QListWidget* list_;
    QLineEdit* members_;
    std::vector<QPushButton*> selectionButtons_;
};

class CGroupMembersDlg final : public QDialog {
public:
    CGroupMembersDlg(CGroupListDlg& parent, const FilterSelection& group);

    GroupMembersEditor& Editor() { return editor_; }
    FilterSelection result;
    QComboBox* CategoryBox() const { return categories_; }
    QTreeWidget* MembersList() const { return membersList_; }
    QTreeWidget* AvailableList() const { return availableList_; }

    void accept() override;
    void OnAdd();
    void OnAddAll();
    void OnRemove();
    void OnRemoveAll();

private:
    void Show();
    void UpdateButtons();

    GroupMembersEditor editor_;
    QComboBox* categories_;
    QTreeWidget* membersList_;
    QTreeWidget* availableList_;
    QPushButton* add_;
    QPushButton* addAll_;
    QPushButton* remove_;
    QPushButton* removeAll_;
};

// Builds the candidates from the table and runs the group list dialog over a copy of `groups`;
// after OK the groups (modes marked) replace `groups` and 1 is returned; after Cancel 0.
int EditGroupsFromSource(QWidget* parent, DSTableBase& table, std::int32_t codeColumn, std::int32_t categoryColumn,
                         std::int32_t descriptionColumn, std::vector<FilterSelection>& groups, const QString& title);
