/*
 * Lets the user edit the status line's user panes on a copy and put them into effect on request. A
 * button or a double click reaches OnCommand, which changes the model, opening a dialog first
 * where one is needed, and then Fill rebuilds the list from the model. The live line is changed
 * only in Apply, which saves the panes, reloads them and sets the indicators; until then Reset can
 * go back to what the line holds.
 */
#include "StatusPage.h"

#include "Controls.h"
#include "DSConnectionManager.h"
#include "RegistryReference.h"
#include "Status.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

std::vector<StatusPane> StatusPaneCandidates(const std::vector<std::pair<QString, QString>>& rows,
                                             const std::vector<StatusPane>& existing)
{
    std::vector<StatusPane> out;
    for (const auto& [section, item] : rows) {
        // The two section names must match exactly, while "list-" may stand anywhere in the
        // section, so list-A with day_volume qualifies and list-A with another item does not.
        const bool wanted = section == QStringLiteral("statistics") || section == QStringLiteral("currency rate") ||
                            (section.contains(QStringLiteral("list-")) && item == QStringLiteral("day_volume"));
        if (!wanted) continue;
        bool present = false;
        for (const StatusPane& p : existing) present = present || (p.name == section && p.internal == item);
        if (present) continue;
        StatusPane c;
        c.name = section;
        c.internal = item;
        c.tip = item;
        // PaneSegments reads the registry only for panes marked as user; without the mark it would
        // show the text stored under the id.
        c.user = true;
        out.push_back(c);
    }
    return out;
}

QString StatusPaneLine(const StatusPane& pane) { return pane.name + QStringLiteral("; ") + pane.internal; }

void StatusPageModel::Reset(const std::vector<StatusPane>& allPanes)
{
    panes_ = UserPanes(allPanes);
    selected_ = -1;
    modified_ = false;
}

void StatusPageModel::Add(const std::vector<StatusPane>& chosen)
{
    // A cancelled dialog hands over an empty list, which must not count as a change.
    if (chosen.empty()) return;
    panes_.insert(panes_.end(), chosen.begin(), chosen.end());
    modified_ = true;
}

bool StatusPageModel::Remove()
{
    if (selected_ < 0) return false;
    panes_.erase(panes_.begin() + selected_);
    // The index now names the following pane or lies past the end, so a second Remove must not
    // reuse it.
    selected_ = -1;
    modified_ = true;
    return true;
}

bool StatusPageModel::MoveUp()
{
    if (selected_ <= 0) return false;
    std::swap(panes_[selected_], panes_[selected_ - 1]);
    // The selection goes with the pane, so repeated calls carry it further up.
    --selected_;
    modified_ = true;
    return true;
}

bool StatusPageModel::MoveDown()
{
    // With three panes, index 2 is refused because 2 + 1 >= 3, and -1 for no selection is caught
    // first.
    if (selected_ < 0 || selected_ + 1 >= int(panes_.size())) return false;
    std::swap(panes_[selected_], panes_[selected_ + 1]);
    ++selected_;
    modified_ = true;
    return true;
}

bool StatusPageModel::Replace(const StatusPane& edited)
{
    if (selected_ < 0) return false;
    panes_[selected_] = edited;
    panes_[selected_].user = true;
    modified_ = true;
    return true;
}

bool StatusPageModel::Apply(CStatus& status)
{
    if (!modified_) return false;
    std::vector<StatusPane> all;
    // Of the non-user panes only the message and connection panes are carried over, ahead of the
    // edited ones; the live line is read here, before SetPanes replaces its descriptors.
    for (const StatusPane& p : status.Panes())
        if (!p.user && (p.id == 0 || p.id == ID_STATUS_CONNECT)) all.push_back(p);
    all.insert(all.end(), panes_.begin(), panes_.end());
    status.SetPanes(all);
    status.SavePanes();
    status.LoadPanes();
    // Has to follow LoadPanes, which replaces the descriptors along with their widths.
    status.ApplyIndicators();
    modified_ = false;
    return true;
}

// ---- dialogs ----

namespace {

QDialogButtonBox* OkCancel(QDialog* dialog)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    SetControlId(buttons->button(QDialogButtonBox::Ok), 1);
    SetControlId(buttons->button(QDialogButtonBox::Cancel), 2);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

std::vector<std::pair<QString, QString>> RegistryRows(RegistryAllCache& cache)
{
    std::vector<std::pair<QString, QString>> rows;
    // Held over the count and the reading, so both are done under one lock; the caller gets copies
    // and needs no lock for them.
    DSLockGuard lock(cache.GetManager(), "CStatusPaneAddDlg");
    const std::int32_t n = cache.GetRowCount();
    for (std::int32_t i = 0; i < n; ++i) rows.emplace_back(cache.RowAt(i).section, cache.RowAt(i).item_name);
    return rows;
}

} // namespace

std::vector<StatusPane> RunStatusPaneAddDlg(const std::vector<StatusPane>& existing, QWidget* parent)
{
    // A Registry copy of its own, closed when the dialog goes.
    std::vector<StatusPane> candidates;
    {
        // Lives only in this block: the candidates are copies, so the cache is gone before the
        // dialog is built.
        RegistryAllCache cache(TheDSConnectionManager(), 1000);
        candidates = StatusPaneCandidates(RegistryRows(cache), existing);
    }
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Add Status Pane"));
    SetControlId(&dialog, 1052);
    auto* layout = new QVBoxLayout(&dialog);
    auto* list = new QListWidget(&dialog);
    SetControlId(list, 1041);
    for (const StatusPane& c : candidates) list->addItem(StatusPaneLine(c));
    layout->addWidget(list);
    layout->addWidget(OkCancel(&dialog));
    // The list was filled in candidate order and is not sorted, so its row is the candidate's
    // index.
    if (dialog.exec() != QDialog::Accepted || list->currentRow() < 0) return {};
    return {candidates[std::size_t(list->currentRow())]};
}

std::optional<StatusPane> RunStatusPaneDlg(const StatusPane& pane, QWidget* parent)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Status Pane"));
    SetControlId(&dialog, 1053);
    auto* layout = new QVBoxLayout(&dialog);
    auto* form = new QFormLayout;
    auto edit = [&](int id, const QString& label, const QString& text) {
        auto* e = new QLineEdit(text, &dialog);
        SetControlId(e, id);
        form->addRow(label, e);
        return e;
    };
    QLineEdit* name = edit(1039, QStringLiteral("Section:"), pane.name);
    QLineEdit* internal = edit(1017, QStringLiteral("Item:"), pane.internal);
    QLineEdit* title = edit(1021, QStringLiteral("Title:"), pane.title);
    QLineEdit* tip = edit(1042, QStringLiteral("Tip:"), pane.tip);
    layout->addLayout(form);
    layout->addWidget(OkCancel(&dialog));
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    // Starts from the given pane so that its id and other fields without an edit line are kept.
    StatusPane out = pane;
    out.name = name->text();
    out.internal = internal->text();
    out.title = title->text();
    out.tip = tip->text();
    return out;
}

// ---- the page ----

CSLinePropPage::CSLinePropPage(CStatus& status, QWidget* parent)
    : QWidget(parent), status_(status), model_(status.Panes()), addRunner_(&RunStatusPaneAddDlg),
      editRunner_(&RunStatusPaneDlg)
{
    SetControlId(this, kIdd);
    auto* layout = new QHBoxLayout(this);
    list_ = new QListWidget(this);
    SetControlId(list_, 1041);
    layout->addWidget(list_, 1);
    auto* buttons = new QVBoxLayout;
    const std::pair<int, const char*> commands[] = {{1000, "&Add..."}, {1034, "&Remove"}, {1006, "&Properties..."},
                                                    {1153, "&Up"},     {1154, "&Down"},   {1036, "Re&set"}};
    for (const auto& [id, text] : commands) {
        auto* b = new QPushButton(QString::fromLatin1(text), this);
        SetControlId(b, id);
        connect(b, &QPushButton::clicked, this, [this, id = id] { OnCommand(id); });
        buttons->addWidget(b);
    }
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(list_, &QListWidget::currentRowChanged, this, [this](int row) { model_.Select(row); });
    connect(list_, &QListWidget::itemDoubleClicked, this, [this] { OnCommand(1006); });
    Fill();
}

void CSLinePropPage::Fill()
{
    const int selected = model_.Selected();
    // Without the blocker, clear() would report a row change, and the handler would overwrite the
    // model's selection.
    QSignalBlocker block(list_);
    list_->clear();
    for (const StatusPane& p : model_.Panes()) list_->addItem(StatusPaneLine(p));
    list_->setCurrentRow(selected);
}

void CSLinePropPage::OnCommand(int id)
{
    switch (id) {
    // Candidates are checked against the edited copy, so a pane added but not yet applied is not
    // offered again, while a removed one can be.
    case 1000: model_.Add(addRunner_(model_.Panes(), this)); break;
    case 1034: model_.Remove(); break;
    case 1006:
        if (model_.Selected() >= 0)
            if (auto edited = editRunner_(model_.Panes()[std::size_t(model_.Selected())], this)) model_.Replace(*edited);
        break;
    case 1153: model_.MoveUp(); break;
    case 1154: model_.MoveDown(); break;
    case 1036: model_.Reset(status_.Panes()); break;
    default: return;
    }
    Fill();
}

bool CSLinePropPage::Apply() { return model_.Apply(status_); }
