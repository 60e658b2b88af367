/*
 * Lets the user build named groups of codes chosen from a table. GroupSourceFromTable reads the
 * table into categories of code and description pairs; GroupListEditor keeps the list of groups
 * and GroupMembersEditor one group's codes, both without widgets, and the dialogs show their state
 * and pass clicks on to them. EditGroupsFromSource ties it together: the list dialog works on a
 * copy of the caller's groups, the members dialog on a copy of one group, and each copy goes back
 * only on OK. Groups are addressed by their index in the editor's vector, not by their row on
 * screen.
 */
#include "IssueGroups.h"

#include "Controls.h"
#include "DSConnectionManager.h"
#include "DSTableBase.h"
#include "Notifier.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {
const QString kAll = QStringLiteral("All");

// Case-sensitive order by character code, the same in any locale: "Z" comes before "a". Sorting
// the codes and searching them must both use it, or the binary search in Fill misses codes.
bool Ordinal(const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseSensitive) < 0; }

void SortCodes(QStringList& codes) { std::sort(codes.begin(), codes.end(), Ordinal); }
} // namespace

// ---- the candidates ----------------------------------------------------------------------------

void GroupSource::Add(const QString& category, const QString& code, const QString& description)
{
    // A linear search keeps the categories in the order they first appear, until SortCategories is
    // called. Codes are not checked for duplicates: adding one twice to a category lists it twice.
    auto it = std::find_if(categories.begin(), categories.end(), [&](const GroupCategory& c) { return c.name == category; });
    if (it == categories.end()) {
        categories.push_back(GroupCategory{category, {}});
        // The iterator is taken anew because push_back may move the vector's storage.
        it = categories.end() - 1;
    }
    it->items.emplace_back(code, description);
}

void GroupSource::SortCategories()
{
    // Only the categories change places; the items inside each keep their table order.
    std::stable_sort(categories.begin(), categories.end(),
                     [](const GroupCategory& a, const GroupCategory& b) { return Ordinal(a.name, b.name); });
}

// Reads each row until SelectRow fails. A negative categoryColumn means the table has no
// categories, and all rows then go into the single category "All".
GroupSource GroupSourceFromTable(DSTableBase& table, std::int32_t codeColumn, std::int32_t categoryColumn,
                                 std::int32_t descriptionColumn)
{
    GroupSource source;
    {
        // Held over the whole scan, since SelectRow and the GetCellText calls after it depend on
        // the same current row of the table.
        DSLockGuard lock(table.GetManager(), "EditGroupsFromSource");
        for (std::int32_t row = 0; table.SelectRow(row); ++row) {
            // Declared inside the loop so that no text carries over from the row before; the
            // category starts as "All" and is read from the table only when there is a column for
            // it.
            QString code, description, category = kAll;
            table.GetCellText(codeColumn, code, nullptr);
            table.GetCellText(descriptionColumn, description, nullptr);
            if (categoryColumn >= 0) table.GetCellText(categoryColumn, category, nullptr);
            source.Add(category, code, description);
        }
    }
    if (source.categories.size() > 1) source.SortCategories();
    return source;
}

// ---- the group list ----------------------------------------------------------------------------

QString GroupListEditor::NewGroupName() const
{
    // Ends at the first free number, so gaps are reused: with "New group #1" and "New group #3"
    // present it returns "New group #2".
    for (int n = 1;; ++n) {
        const QString name = QStringLiteral("New group #%1").arg(n);
        if (IsFreeName(name)) return name;
    }
}

// The comparison is exact, so "Tech" and "tech" can exist side by side. An empty name is never
// free.
bool GroupListEditor::IsFreeName(const QString& name) const
{
    if (name.isEmpty()) return false;
    return std::none_of(groups_.begin(), groups_.end(), [&](const FilterSelection& g) { return g.text == name; });
}

// Returns the new group's index, which is always the last, or -1 when the name is empty or taken.
// With contents given, everything but the name is copied from it.
int GroupListEditor::Create(const QString& name, const FilterSelection* contents)
{
    if (!IsFreeName(name)) return -1;
    FilterSelection group = contents ? *contents : FilterSelection();
    group.text = name;
    groups_.push_back(std::move(group));
    return static_cast<int>(groups_.size()) - 1;
}

bool GroupListEditor::Rename(int index, const QString& name)
{
    if (index < 0 || index >= static_cast<int>(groups_.size())) return false;
    // A group's own name is in the list and would count as taken, so keeping it is accepted here
    // before the check.
    if (groups_[index].text == name) return !name.isEmpty();
    if (!IsFreeName(name)) return false;
    groups_[index].text = name;
    return true;
}

// Returns the index to select next: the group before the deleted one, or the new first one. Of
// three groups, deleting index 2 gives 1 and deleting index 0 gives 0. -1 means either that the
// index was out of range or that no group is left.
int GroupListEditor::Delete(int index)
{
    if (index < 0 || index >= static_cast<int>(groups_.size())) return -1;
    groups_.erase(groups_.begin() + index);
    if (groups_.empty()) return -1;
    return std::max(0, index - 1);
}

QString GroupListEditor::MembersText(int index) const
{
    if (index < 0 || index >= static_cast<int>(groups_.size())) return {};
    return groups_[index].items.join(QLatin1Char('\t'));
}

// Derives the mode from the contents alone, overwriting what was there: a group without codes
// becomes Single, one with codes Group.
void MarkGroupModes(std::vector<FilterSelection>& groups)
{
    for (FilterSelection& g : groups) g.mode = g.items.isEmpty() ? FilterSelection::Single : FilterSelection::Group;
}

// ---- the members -------------------------------------------------------------------------------

GroupMembersEditor::GroupMembersEditor(const GroupSource& source, FilterSelection group)
    : source_(source), group_(std::move(group))
{
    Fill();
}

// Changes only which category is shown. Codes picked in other categories stay in group_.items, so
// one group can span several categories.
void GroupMembersEditor::SetCategory(int index)
{
    if (index < 0 || index >= static_cast<int>(source_.categories.size())) return;
    category_ = index;
    Fill();
}

// Splits the current category's items into members and available, both in source order. Codes of
// the group that this category lacks appear in neither list but stay in the group.
void GroupMembersEditor::Fill()
{
    // The binary search below needs sorted codes, and Add leaves them unsorted by appending.
    SortCodes(group_.items);
    members_.clear();
    available_.clear();
    // A source without categories ends here with both lists empty; the group's codes are kept.
    if (category_ < 0 || category_ >= static_cast<int>(source_.categories.size())) return;
    for (const Item& item : source_.categories[category_].items) {
        if (std::binary_search(group_.items.begin(), group_.items.end(), item.first, Ordinal))
            members_.push_back(item);
        else
            available_.push_back(item);
    }
}

// Moves the given rows of Available() to the end of the members, in list order whatever order the
// rows come in. The rows may repeat or be out of range.
void GroupMembersEditor::Add(std::vector<int> rows)
{
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    std::vector<Item> moved;
    // Goes from the highest row down so that an erase doesn't shift rows still to come. Rows {3,
    // 1, 3} become {1, 3}; row 3 is taken first, then row 1, and inserting at the front gives back
    // the order 1, 3.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        if (*it < 0 || *it >= static_cast<int>(available_.size())) continue;
        moved.insert(moved.begin(), available_[*it]);
        available_.erase(available_.begin() + *it);
    }
    for (const Item& item : moved) {
        members_.push_back(item);
        group_.items.append(item.first);
    }
}

void GroupMembersEditor::AddAll()
{
    std::vector<int> rows(available_.size());
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<int>(i);
    Add(std::move(rows));
}

// The mirror of Add, with rows counted in Members(). Removed items go to the end of the available
// list and return to source order only at the next Fill, when a category is chosen.
void GroupMembersEditor::Remove(std::vector<int> rows)
{
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    std::vector<Item> moved;
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        if (*it < 0 || *it >= static_cast<int>(members_.size())) continue;
        moved.insert(moved.begin(), members_[*it]);
        members_.erase(members_.begin() + *it);
    }
    for (const Item& item : moved) {
        group_.items.removeOne(item.first);
        available_.push_back(item);
    }
}

void GroupMembersEditor::RemoveAll()
{
    std::vector<int> rows(members_.size());
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<int>(i);
    Remove(std::move(rows));
}

// Returns a sorted copy and leaves the editor as it is. The mode is not updated here;
// EditGroupsFromSource does that for all groups at the end.
FilterSelection GroupMembersEditor::Finish() const
{
    FilterSelection out = group_;
    SortCodes(out.items);
    return out;
}

// ---- dialogs -----------------------------------------------------------------------------------

CGroupNameDlg::CGroupNameDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Group Name"));
    auto* layout = new QVBoxLayout(this);
    edit_ = new QLineEdit(this);
    SetControlId(edit_, 1252);
    layout->addWidget(edit_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    // The name is taken over only on OK; after Cancel it still holds the proposal.
    QObject::connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        name = edit_->text();
        QDialog::accept();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// The caller sets name before this call, as the field is filled from it only here. The text is
// selected so that typing replaces the proposal.
int CGroupNameDlg::exec()
{
    edit_->setText(name);
    edit_->selectAll();
    edit_->setFocus();
    return QDialog::exec();
}

CGroupListDlg::CGroupListDlg(QWidget* parent, const GroupSource& source, std::vector<FilterSelection> groups,
                             const QString& title)
    : QDialog(parent), source_(source), editor_(std::move(groups))
{
    setWindowTitle(title + QStringLiteral(" : ") + QStringLiteral("Groups"));
    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    list_ = new QListWidget(this);
    SetControlId(list_, 1116);
    left->addWidget(list_);
    members_ = new QLineEdit(this);
    members_->setReadOnly(true);
    SetControlId(members_, 1100);
    left->addWidget(members_);
    layout->addLayout(left, 1);
    auto* right = new QVBoxLayout;
    // Buttons that act on the selected group start disabled and are collected, so that
    // OnSelectionChanged can switch them together.
    auto button = [&](const QString& text, int id, auto slot, bool needsSelection) {
        auto* b = new QPushButton(text, this);
        SetControlId(b, id);
        QObject::connect(b, &QPushButton::clicked, this, slot);
        right->addWidget(b);
        if (needsSelection) {
            b->setEnabled(false);
            selectionButtons_.push_back(b);
        }
    };
    button(QStringLiteral("&New..."), 1084, [this] { OnNew(); }, false);
    button(QStringLiteral("&Edit..."), 1006, [this] { OnEditMembers(); }, true);
    button(QStringLiteral("&Copy..."), 1004, [this] { OnCopy(); }, true);
    button(QStringLiteral("&Rename..."), 1007, [this] { OnRename(); }, true);
    button(QStringLiteral("&Delete"), 1005, [this] { OnDelete(); }, true);
    right->addStretch(1);
    auto* ok = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Vertical, this);
    QObject::connect(ok, &QDialogButtonBox::accepted, this, &CGroupListDlg::accept);
    QObject::connect(ok, &QDialogButtonBox::rejected, this, &QDialog::reject);
    right->addWidget(ok);
    layout->addLayout(right);
    QObject::connect(list_, &QListWidget::itemSelectionChanged, this, [this] { OnSelectionChanged(); });
    Refill(-2);
}

// The list is sorted by name, so a row says nothing about the place in the editor; each item
// carries its group's index instead. With groups "B", "A" the top row is "A" and yields 1.
int CGroupListDlg::SelectedIndex() const
{
    const auto items = list_->selectedItems();
    return items.isEmpty() ? -1 : items.front()->data(Qt::UserRole).toInt();
}

QString CGroupListDlg::MembersText() const { return members_->text(); }

// Rebuilds the list from the editor and selects the group with index `select`. It must run after
// each change to the groups, because the indexes stored in the items go stale.
void CGroupListDlg::Refill(int select)
{
    // -1: keep the group selected now; -2: select none.
    if (select == -1) select = SelectedIndex();
    // Clearing and selecting would otherwise call OnSelectionChanged on a half-built list; it is
    // called once at the end instead.
    const QSignalBlocker block(list_);
    list_->clear();
    const auto& groups = editor_.Groups();
    for (int i = 0; i < static_cast<int>(groups.size()); ++i) {
        auto* item = new QListWidgetItem(groups[i].text, list_);
        item->setData(Qt::UserRole, i);
    }
    list_->sortItems();
    // Searched after sorting, which decides the rows. Stored indexes start at 0, so a negative
    // `select` matches nothing.
    for (int row = 0; row < list_->count(); ++row)
        if (list_->item(row)->data(Qt::UserRole).toInt() == select) list_->setCurrentRow(row);
    OnSelectionChanged();
}

void CGroupListDlg::OnSelectionChanged()
{
    const int index = SelectedIndex();
    for (QPushButton* b : selectionButtons_) b->setEnabled(index >= 0);
    members_->setText(index >= 0 ? editor_.MembersText(index) : QString());
}

void CGroupListDlg::Warn()
{
    GetNotifier().MessageBox(u"Failed to create a new group", QCoreApplication::applicationName().toStdU16String(),
                             BoxButtons::Ok, BoxIcon::Warning);
}

// On success the new group is left selected, which OnNew relies on: the edit and delete steps it
// runs next act on the selection.
bool CGroupListDlg::CreateGroup(const QString& name, const FilterSelection* contents)
{
    const int index = editor_.Create(name, contents);
    if (index < 0) return false;
    Refill(index);
    return true;
}

namespace {
// `name` is the proposal going in and the answer coming out. When `ask` is set it replaces the
// dialog; with the dialog, Cancel leaves `name` unchanged.
bool RunNameDialog(QWidget* parent, const std::function<bool(QString&)>& ask, QString& name)
{
    if (ask) return ask(name);
    CGroupNameDlg dlg(parent);
    dlg.name = name;
    if (dlg.exec() != QDialog::Accepted) return false;
    name = dlg.name;
    return true;
}
} // namespace

void CGroupListDlg::OnNew()
{
    QString name = editor_.NewGroupName();
    if (!RunNameDialog(this, askName, name)) return;
    if (!CreateGroup(name, nullptr)) {
        Warn();
        return;
    }
    // Cancelling the members step takes back the group just created, which is still the selected
    // one.
    if (!OnEditMembers()) OnDelete();
}

void CGroupListDlg::OnCopy()
{
    const int index = SelectedIndex();
    if (index < 0) return;
    const FilterSelection contents = editor_.Groups()[index];
    // Only a proposal, not made unique: copying "X" twice and keeping "Copy of X" both times fails
    // the second time with the warning.
    QString name = QStringLiteral("Copy of ") + contents.text;
    if (!RunNameDialog(this, askName, name)) return;
    if (!CreateGroup(name, &contents)) Warn();
}

void CGroupListDlg::OnRename()
{
    const int index = SelectedIndex();
    if (index < 0) return;
    const QString old = editor_.Groups()[index].text;
    QString name = old;
    // An unchanged name ends quietly like a cancel. An empty or taken one reaches Rename and
    // brings the warning.
    if (!RunNameDialog(this, askName, name) || name == old) return;
    if (!editor_.Rename(index, name)) {
        Warn();
        return;
    }
    Refill(index);
}

void CGroupListDlg::OnDelete()
{
    const int index = SelectedIndex();
    if (index < 0) return;
    const int next = editor_.Delete(index);
    // Delete's -1 must not be passed on, as Refill would take it for "keep the selection" and read
    // an index from the list as it was before the deletion.
    Refill(next < 0 ? -2 : next);
}

// Returns true only when the members were accepted. The work is done on a copy of the group, so a
// cancel leaves the editor's group untouched.
bool CGroupListDlg::OnEditMembers()
{
    const int index = SelectedIndex();
    if (index < 0) return false;
    FilterSelection group = editor_.Groups()[index];
    bool ok = false;
    if (askMembers) {
        ok = askMembers(group);
    } else {
        CGroupMembersDlg dlg(*this, group);
        ok = dlg.exec() == QDialog::Accepted;
        if (ok) group = dlg.result;
    }
    if (!ok) return false;
    editor_.Groups()[index] = group;
    // The group's index and name are unchanged, so the selection can be kept; the refill brings
    // the new codes into the members line.
    Refill(-1);
    return true;
}

// Records the selected group's name for the caller, or an empty one when nothing is selected,
// before the dialog closes.
void CGroupListDlg::accept()
{
    const auto items = list_->selectedItems();
    chosenName = items.isEmpty() ? QString() : items.front()->text();
    QDialog::accept();
}

CGroupMembersDlg::CGroupMembersDlg(CGroupListDlg& parent, const FilterSelection& group)
    : QDialog(&parent), editor_(parent.Source(), group)
{
    setWindowTitle(QStringLiteral("Group Members - ") + group.text);
    auto* layout = new QVBoxLayout(this);
    categories_ = new QComboBox(this);
    SetControlId(categories_, 1251);
    for (const GroupCategory& c : parent.Source().categories) categories_->addItem(c.name);
    // With a single category, such as "All", there is nothing to choose.
    categories_->setEnabled(parent.Source().categories.size() != 1);
    layout->addWidget(categories_);
    auto* lists = new QHBoxLayout;
    auto makeList = [&](int id) {
        auto* t = new QTreeWidget(this);
        SetControlId(t, id);
        t->setRootIsDecorated(false);
        t->setSelectionMode(QAbstractItemView::ExtendedSelection);
        t->setSelectionBehavior(QAbstractItemView::SelectRows);
        t->setHeaderLabels({QStringLiteral("Code"), QStringLiteral("Description")});
        QObject::connect(t, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
        return t;
    };
    availableList_ = makeList(1126);
    membersList_ = makeList(1128);
    auto* buttons = new QVBoxLayout;
    auto button = [&](const QString& text, int id, auto slot) {
        auto* b = new QPushButton(text, this);
        SetControlId(b, id);
        QObject::connect(b, &QPushButton::clicked, this, slot);
        buttons->addWidget(b);
        return b;
    };
    add_ = button(QStringLiteral("&Add >"), 1129, [this] { OnAdd(); });
    addAll_ = button(QStringLiteral("Add a&ll >>"), 1130, [this] { OnAddAll(); });
    remove_ = button(QStringLiteral("< &Remove"), 1131, [this] { OnRemove(); });
    removeAll_ = button(QStringLiteral("<< Re&move all"), 1132, [this] { OnRemoveAll(); });
    buttons->addStretch(1);
    lists->addWidget(availableList_, 1);
    lists->addLayout(buttons);
    lists->addWidget(membersList_, 1);
    layout->addLayout(lists, 1);
    auto* ok = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QObject::connect(ok, &QDialogButtonBox::accepted, this, &CGroupMembersDlg::accept);
    QObject::connect(ok, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(ok);
    // Connected after the box is filled, because adding the first item already changes the current
    // index. An index of -1 means no category and is ignored.
    QObject::connect(categories_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index < 0) return;
        editor_.SetCategory(index);
        Show();
    });
    Show();
}

namespace {
// Codes and descriptions show whole: each column of both lists takes the width of the widest text
// (or caption) of either list, so a code keeps its width when it moves, and each list is at least
// as wide as its two columns. The description column, the last, stretches over the rest.
void FitColumns(QTreeWidget* a, QTreeWidget* b)
{
    // The widest of both lists' texts and captions wins: hints of 40 and 65 with captions of 50
    // give 65 for that column in both lists.
    int widths[2] = {0, 0};
    for (QTreeWidget* t : {a, b})
        for (int column : {0, 1}) {
            // Through the base: the tree's own measure of every row's text in the column.
            const int hint = static_cast<QAbstractItemView*>(t)->sizeHintForColumn(column);
            widths[column] = std::max({widths[column], hint, t->header()->sectionSizeHint(column)});
        }
    for (QTreeWidget* t : {a, b}) {
        t->setColumnWidth(0, widths[0]);
        // The scroll bar and both frame edges are added so that they don't take their room from
        // the columns.
        t->setMinimumWidth(widths[0] + widths[1] + t->verticalScrollBar()->sizeHint().width() + 2 * t->frameWidth());
    }
}
} // namespace

// Redraws both lists from the editor. The selections are lost in this, so Add and Remove are
// disabled again until the user selects something.
void CGroupMembersDlg::Show()
{
    auto fill = [](QTreeWidget* t, const std::vector<GroupMembersEditor::Item>& items) {
        // Clearing a list that has a selection would signal a change for each list in turn;
        // UpdateButtons runs once after both are filled.
        const QSignalBlocker block(t);
        t->setUpdatesEnabled(false);
        t->clear();
        for (const auto& item : items) new QTreeWidgetItem(t, {item.first, item.second});
        t->setUpdatesEnabled(true);
    };
    fill(availableList_, editor_.Available());
    fill(membersList_, editor_.Members());
    FitColumns(availableList_, membersList_);
    UpdateButtons();
}

void CGroupMembersDlg::UpdateButtons()
{
    add_->setEnabled(!availableList_->selectedItems().isEmpty());
    remove_->setEnabled(!membersList_->selectedItems().isEmpty());
    addAll_->setEnabled(availableList_->topLevelItemCount() > 0);
    removeAll_->setEnabled(membersList_->topLevelItemCount() > 0);
}

namespace {
// Show adds the items in the editor's order and the trees are not sorted, so a row number is also
// the index in Available() or Members(). The order of the result doesn't matter, as the editor
// sorts it.
std::vector<int> SelectedRows(QTreeWidget* t)
{
    std::vector<int> rows;
    for (QTreeWidgetItem* item : t->selectedItems()) rows.push_back(t->indexOfTopLevelItem(item));
    return rows;
}
} // namespace

void CGroupMembersDlg::OnAdd()
{
    // The rows are valid only for the lists as shown now, so they are read before the editor
    // changes, and Show must follow before the next click.
    editor_.Add(SelectedRows(availableList_));
    Show();
}

void CGroupMembersDlg::OnAddAll()
{
    editor_.AddAll();
    Show();
}

void CGroupMembersDlg::OnRemove()
{
    editor_.Remove(SelectedRows(membersList_));
    Show();
}

void CGroupMembersDlg::OnRemoveAll()
{
    editor_.RemoveAll();
    Show();
}

// The result is set only here, so it is meaningful only after exec returned Accepted.
void CGroupMembersDlg::accept()
{
    result = editor_.Finish();
    QDialog::accept();
}

// Returns 1 on OK and 0 on Cancel, when `groups` stays as it was. The table is read once, before
// the dialog opens, so later changes to it don't show up while the user edits.
int EditGroupsFromSource(QWidget* parent, DSTableBase& table, std::int32_t codeColumn, std::int32_t categoryColumn,
                         std::int32_t descriptionColumn, std::vector<FilterSelection>& groups, const QString& title)
{
    const GroupSource source = GroupSourceFromTable(table, codeColumn, categoryColumn, descriptionColumn);
    CGroupListDlg dlg(parent, source, groups, title);
    if (dlg.exec() != QDialog::Accepted) return 0;
    std::vector<FilterSelection> result = dlg.Editor().Groups();
    MarkGroupModes(result);
    groups = std::move(result);
    return 1;
}
