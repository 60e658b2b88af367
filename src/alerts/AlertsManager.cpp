/*
 * Edits the alert definitions in a modal dialog that works on copies. The dialog takes the
 * definitions and the box order into a model, the buttons change that model, and Refill rebuilds
 * the visible list for the chosen kind. RunAlertsManager puts the model back into the environment
 * after OK, while Cancel drops it. Each list entry carries its index into the full definitions
 * vector, and a deletion shifts those indexes, so a Refill has to follow before the entries are
 * used again.
 */
#include "AlertsManager.h"

#include "AlertEvaluation.h"
#include "AlertPages.h"
#include "AlertTables.h"
#include "AlertsDataEnv.h"
#include "Controls.h"
#include "DSConnectionManager.h"
#include "RegistryItemRow.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

// ---- descriptions ---------------------------------------------------------------------------

namespace {

// A single selection appears as it is, any other mode in round brackets: X or (X).
QString Bracketed(const FilterSelection& s) { return s.mode == FilterSelection::Single ? s.text : QLatin1Char('(') + s.text + QLatin1Char(')'); }

QString WithAction(const CAlertItem& a) { return a.ShowMessage ? QStringLiteral(" with action \"Show Message\"") : QString(); }

} // namespace

// Builds the one-line text that stands for a definition in the manager's list. It reads just the
// fields that matter for the kind, so the others may hold anything.
QString CAlertItem::Describe() const
{
    switch (Type) {
    case PriceChange: return AlertPriceName(PriceMask) + QStringLiteral(" for ") + Issues.text + QStringLiteral(" changed");
    case PriceLevel: {
        QString t = AlertPriceName(PriceMask) + QStringLiteral(" for ") + Issues.text + QLatin1Char(' ');
        // An empty value means that this side is not watched. With a rise to 10 and a drop to 5,
        // both in SEK, the text ends "has rised to 10 SEK OR has dropped to 5 SEK "; with one side
        // alone the OR is left out.
        const bool rise = !RiseLevel.Value.isEmpty();
        if (rise) t += QStringLiteral("has rised to ") + RiseLevel.Value + QLatin1Char(' ') + RiseLevel.Currency + QLatin1Char(' ');
        if (!DropLevel.Value.isEmpty())
            t += (rise ? QStringLiteral("OR ") : QString()) + QStringLiteral("has dropped to ") + DropLevel.Value + QLatin1Char(' ') +
                 DropLevel.Currency + QLatin1Char(' ');
        return t;
    }
    case NewsWords: {
        QString t = QStringLiteral("Word ");
        // Counts the parts written so far, so that OR comes before each part but the first. With
        // no issues, a firm group F and the word w, the firm finds 0 and is written bare, then the
        // word finds 1, which gives (F) OR "w".
        int parts = 0;
        if (!Issues.text.isEmpty()) {
            t += Bracketed(Issues) + QLatin1Char(' ');
            ++parts;
        }
        if (!Firms.text.isEmpty()) {
            if (parts++) t += QStringLiteral("OR ");
            t += Bracketed(Firms) + QLatin1Char(' ');
        }
        for (const QString& w : Words) {
            if (parts++) t += QStringLiteral("OR ");
            t += QLatin1Char('"') + w + QStringLiteral("\" ");
        }
        t += QStringLiteral(" was found in ");
        for (qsizetype i = 0; i < Sources.items.size(); ++i) {
            if (i) t += QStringLiteral("OR ");
            t += Sources.items[i] + QLatin1Char(' ');
        }
        return t + WithAction(*this);
    }
    case MarketMaker:
        // Option 0 stands for 5 minutes, 1 for 15 minutes and any other value for 1 hour.
        return QStringLiteral("Firm has less than 5 double-sided quotes for MM securities; check every ") +
               (Option == 0 ? QStringLiteral("5 minutes") : Option == 1 ? QStringLiteral("15 minutes") : QStringLiteral("1 hour")) +
               WithAction(*this);
    case GainLoss: {
        QString t = AlertPriceName(PriceMask) + QStringLiteral(" for ") + Issues.text + QLatin1Char(' ');
        const bool gain = !RiseLevel.Value.isEmpty();
        if (gain) t += QStringLiteral("gained ") + AlertLevelText(RiseLevel);
        if (!DropLevel.Value.isEmpty()) t += (gain ? QStringLiteral("OR ") : QString()) + QStringLiteral("lost ") + AlertLevelText(DropLevel);
        return t;
    }
    case QuoteActivity: {
        static const char* const names[] = {"Add Quote", "Raise Price", "Drop Price", "Withdraw Quote", "Increase Volume", "Decrease Volume"};
        QStringList set;
        // Bit i of the mask selects name i, so an Activity of 5, bits 0 and 2, gives "Add Quote,
        // Drop Price".
        for (int i = 0; i < 6; ++i)
            if (Activity & (1 << i)) set << QString::fromLatin1(names[i]);
        return Firms.text + QStringLiteral(" activity (") + set.join(QStringLiteral(", ")) + QStringLiteral(") for ") + Issues.text;
    }
    default: return QStringLiteral("No alert");
    }
}

// ---- the rules ------------------------------------------------------------------------------

std::vector<int> AlertsManagerModel::ListedIndexes() const
{
    // The results are positions in the full vector, not in the filtered list: for the kinds 1, 2,
    // 1 and the current kind 1 they are 0 and 2.
    std::vector<int> out;
    for (std::size_t i = 0; i < definitions_.size(); ++i)
        if (definitions_[i].Type == kind_) out.push_back(int(i));
    return out;
}

// One market-maker definition is the limit; the other kinds may be added freely.
bool AlertsManagerModel::MayAddOfCurrentKind() const { return kind_ != CAlertItem::MarketMaker || ListedIndexes().empty(); }

int AlertsManagerModel::New()
{
    CAlertItem fresh;
    fresh.Type = kind_;
    fresh.Enabled = 1;
    // Appending makes the new entry the last one of its kind in the list, which OnNew relies on to
    // select it.
    definitions_.push_back(fresh);
    return int(definitions_.size()) - 1;
}

int AlertsManagerModel::Copy(int index)
{
    // A bad index adds nothing and answers -1. A good one puts the duplicate at the end of the
    // vector, not beside its original.
    if (index < 0 || index >= int(definitions_.size())) return -1;
    const CAlertItem copy = definitions_[std::size_t(index)];
    definitions_.push_back(copy);
    return int(definitions_.size()) - 1;
}

bool AlertsManagerModel::Delete(int index)
{
    if (index < 0 || index >= int(definitions_.size())) return false;
    // Every later definition moves down by one, so indexes taken before this call are stale.
    definitions_.erase(definitions_.begin() + index);
    return true;
}

bool AlertsManagerModel::SetEnabled(int index, bool enabled)
{
    if (index < 0 || index >= int(definitions_.size())) return false;
    const std::int32_t v = enabled ? 1 : 0;
    // The answer tells whether something changed, so setting the present state again gives false,
    // just like a bad index.
    if (definitions_[std::size_t(index)].Enabled == v) return false;
    definitions_[std::size_t(index)].Enabled = v;
    return true;
}

// ---- candidate lists ------------------------------------------------------------------------

AlertGroupSources BuildAlertGroupSources(CAlertsDataEnv& env, int waitMs)
{
    AlertGroupSources out;
    if (env.PickerIssues) {
        // The wait comes before the Data-Server lock, because the rows are delivered under that
        // lock and could not arrive while it is held here. The outcome is not checked: the rows
        // present by then are used. Each of the three tables gets the full waitMs, so the waits
        // can add up.
        env.PickerIssues->WaitSynchronized(waitMs);
        DSLockGuard lock(env.PickerIssues->GetManager(), "BuildAlertGroupSources");
        for (std::int32_t r = 0; r < env.PickerIssues->GetRowCount(); ++r) {
            const AlertIssueRow& row = env.PickerIssues->RowAt(r);
            // Issue rows are skipped just for the mark '*', while the firm rows below must have a
            // blank there to be taken.
            if (row.deleted != '*') out.issues.Add(row.listing, row.name, row.fullName);
        }
        if (out.issues.categories.size() > 1) out.issues.SortCategories();
    }
    // The category is made up front, so it is there even when the table is absent or has no rows.
    out.firms.categories.push_back({QStringLiteral("All"), {}});
    if (env.PickerFirms) {
        env.PickerFirms->WaitSynchronized(waitMs);
        DSLockGuard lock(env.PickerFirms->GetManager(), "BuildAlertGroupSources");
        for (std::int32_t r = 0; r < env.PickerFirms->GetRowCount(); ++r) {
            const AlertFirmRow& row = env.PickerFirms->RowAt(r);
            if (row.deleted == ' ') out.firms.Add(QStringLiteral("All"), row.name, row.fullName);
        }
    }
    out.newsSources.categories.push_back({QStringLiteral("All"), {}});
    // The environment's own source comes ahead of the table's rows and is offered even without a
    // table.
    out.newsSources.Add(QStringLiteral("All"), env.GetOwnSourceName(), QString());
    if (env.NewsSources) {
        env.NewsSources->WaitSynchronized(waitMs);
        DSLockGuard lock(env.NewsSources->GetManager(), "BuildAlertGroupSources");
        for (std::int32_t r = 0; r < env.NewsSources->GetRowCount(); ++r) {
            const RegistryItemRow& row = env.NewsSources->RowAt(r);
            // Rows that carry a value are not news sources for this list; those with an empty one
            // are taken by name.
            if (row.item_value.isEmpty()) out.newsSources.Add(QStringLiteral("All"), row.item_name, QString());
        }
    }
    return out;
}

// ---- the dialog -----------------------------------------------------------------------------

CAlertsManagerDlg::CAlertsManagerDlg(CAlertsDataEnv& env, QWidget* parent, int sourceWaitMs)
    : QDialog(parent), env_(env), model_([&] {
          // The lock lasts for the copy alone, so alerts can go on being evaluated while the
          // dialog is open. If the list stays held for too long, the constructor throws and no
          // dialog appears.
          AlertsEnvLock lock(env.Definitions);
          return env.Definitions.records;
      }(),
                                         env.BoxOrder)
{
    setObjectName(QStringLiteral("CAlertsManagerDlg"));
    setWindowTitle(QStringLiteral("Alerts Manager"));
    auto* grid = new QGridLayout(this);
    kinds_ = new QListWidget(this);
    SetControlId(kinds_, 1085);
    kinds_->setMaximumWidth(170);
    list_ = new QListWidget(this);
    SetControlId(list_, 1015);
    list_->setMinimumWidth(460);
    description_ = new QLabel(this);
    SetControlId(description_, 1016);
    description_->setWordWrap(true);
    grid->addWidget(new QLabel(QStringLiteral("Alert types"), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Alerts"), this), 0, 1);
    grid->addWidget(kinds_, 1, 0, 2, 1);
    grid->addWidget(list_, 1, 1);
    grid->addWidget(description_, 2, 1);
    auto* buttons = new QHBoxLayout;
    // Creates a push button, gives it its control id, connects it to a member function and appends
    // it to the row, so the order of the calls is the order on screen.
    auto button = [&](const QString& text, int id, void (CAlertsManagerDlg::*slot)()) {
        auto* b = new QPushButton(text, this);
        SetControlId(b, id);
        QObject::connect(b, &QPushButton::clicked, this, slot);
        buttons->addWidget(b);
    };
    button(QStringLiteral("&New..."), 1084, &CAlertsManagerDlg::OnNew);
    button(QStringLiteral("&Copy"), 1004, &CAlertsManagerDlg::OnCopy);
    button(QStringLiteral("&Delete"), 1005, &CAlertsManagerDlg::OnDelete);
    button(QStringLiteral("&Edit..."), 1006, &CAlertsManagerDlg::OnEdit);
    buttons->addStretch();
    grid->addLayout(buttons, 3, 1);
    auto* orderBox = new QGroupBox(QStringLiteral("New alerts in the alert box"), this);
    auto* orderRow = new QHBoxLayout(orderBox);
    order_ = new QButtonGroup(this);
    auto* first = new QRadioButton(QStringLiteral("First"), orderBox);
    SetControlId(first, 1113);
    // The button ids are the BoxOrder values themselves, 0 for First and 1 for Last, so a click
    // can pass its id straight to the model.
    order_->addButton(first, 0);
    order_->addButton(new QRadioButton(QStringLiteral("Last"), orderBox), 1);
    orderRow->addWidget(first);
    orderRow->addWidget(order_->button(1));
    grid->addWidget(orderBox, 3, 0);
    auto* ok = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QObject::connect(ok, &QDialogButtonBox::accepted, this, &QDialog::accept);
    QObject::connect(ok, &QDialogButtonBox::rejected, this, &QDialog::reject);
    grid->addWidget(ok, 4, 0, 1, 2);
    grid->setColumnStretch(1, 1);

    // The row order follows TypeNames, which makes row r the kind r + 1.
    for (const auto& [name, description] : env_.TypeNames) kinds_->addItem(name);
    QObject::connect(kinds_, &QListWidget::currentRowChanged, this, [this] { Refill(); });
    QObject::connect(list_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        // Refill also triggers this signal when it sets the check marks; the flag keeps those from
        // being taken for the user's clicks.
        if (!listUpdates_ || !item) return;
        model_.SetEnabled(item->data(Qt::UserRole).toInt(), item->checkState() == Qt::Checked);
    });
    QObject::connect(list_, &QListWidget::itemDoubleClicked, this, [this] { OnEdit(); });
    // Any stored order other than 0 is shown as Last. The model keeps its value until the user
    // clicks a button.
    order_->button(model_.BoxOrder() == 0 ? 0 : 1)->setChecked(true);
    QObject::connect(order_, &QButtonGroup::idClicked, this, [this](int id) { model_.SetBoxOrder(id); });
    // Selecting the first kind fires currentRowChanged and so does the first Refill; the
    // connection above has to be in place by now.
    if (kinds_->count() > 0) kinds_->setCurrentRow(0);
    // The candidate lists are read once per dialog and shared by each sheet it opens. This may
    // wait for the tables, so the dialog can take a moment to appear.
    sources_ = BuildAlertGroupSources(env_, sourceWaitMs);
}

QString CAlertsManagerDlg::KindDescription() const { return description_->text(); }

void CAlertsManagerDlg::SelectKind(int kind) { kinds_->setCurrentRow(kind - 1); }

void CAlertsManagerDlg::SelectItem(int row)
{
    // Rows out of range are ignored, so callers may pass -1 for an empty list without a test of
    // their own.
    if (row < 0 || row >= list_->count()) return;
    list_->setCurrentRow(row);
    list_->scrollToItem(list_->item(row));
}

int CAlertsManagerDlg::SelectedDefinition() const
{
    const QListWidgetItem* item = list_->currentItem();
    // An item can be current without being selected, and then no definition counts as chosen.
    if (!item || !item->isSelected()) return -1;
    const int i = item->data(Qt::UserRole).toInt();
    return i >= 0 && i < int(model_.Definitions().size()) ? i : -1;
}

void CAlertsManagerDlg::Refill()
{
    const int s = kinds_->currentRow();
    // The row has to be read before the list is cleared. It is kept while the kind stays the same;
    // a change of kind starts at the top.
    int select = list_->currentRow();
    if (s >= 0 && s < int(env_.TypeNames.size())) {
        description_->setText(env_.TypeNames[std::size_t(s)].second);
        if (model_.CurrentKind() != s + 1) {
            model_.SetCurrentKind(s + 1);
            select = 0;
        }
    } else {
        description_->clear();
        model_.SetCurrentKind(0);
        select = 0;
    }
    listUpdates_ = false;
    list_->clear();
    for (int i : model_.ListedIndexes()) {
        const CAlertItem& d = model_.Definitions()[std::size_t(i)];
        auto* item = new QListWidgetItem(d.Describe(), list_);
        // The index is stored for SelectedDefinition and the check mark handler, because the row
        // number differs from it as soon as other kinds lie in between.
        item->setData(Qt::UserRole, i);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(d.Enabled ? Qt::Checked : Qt::Unchecked);
    }
    // If row 4 was selected and three entries remain, row 2 is selected; an empty list gives -1,
    // which SelectItem ignores.
    SelectItem(std::min(select, list_->count() - 1));
    listUpdates_ = true;
}

bool CAlertsManagerDlg::CheckOnlyOne()
{
    if (model_.MayAddOfCurrentKind()) return true;
    const QString text = QString::fromLatin1(OnlyOneText);
    // A handler in warn takes the place of the message box, so the check can run without a modal
    // window.
    if (warn) warn(text);
    else QMessageBox::warning(this, windowTitle(), text, QMessageBox::Ok);
    return false;
}

void CAlertsManagerDlg::OnNew()
{
    if (model_.CurrentKind() == 0 || !CheckOnlyOne()) return;
    // The entry is added before it is edited, so that it already shows in the list behind the
    // sheet.
    const int index = model_.New();
    Refill();
    SelectItem(list_->count() - 1);
    if (Edit(index)) {
        // The edit changed the entry's text, so the list is built again and the new entry, last of
        // its kind, is selected.
        Refill();
        SelectItem(list_->count() - 1);
    } else {
        // The entry is still the last of the vector, so taking it back moves no other index.
        model_.Delete(index);
        Refill();
    }
}

void CAlertsManagerDlg::OnCopy()
{
    const int index = SelectedDefinition();
    if (index < 0 || !CheckOnlyOne()) return;
    model_.Copy(index);
    // The selection stays on the original; the copy appears at the end of the list.
    Refill();
}

void CAlertsManagerDlg::OnDelete()
{
    const int index = SelectedDefinition();
    if (index < 0) return;
    // After the deletion the next entry moves up into this row and is selected; if the last row
    // was deleted, the one before it is.
    const int row = list_->currentRow();
    model_.Delete(index);
    Refill();
    SelectItem(std::min(row, list_->count() - 1));
}

void CAlertsManagerDlg::OnEdit()
{
    const int index = SelectedDefinition();
    if (index < 0) return;
    // The row is read before Refill empties the list, so the edited entry can be selected again.
    const int row = list_->currentRow();
    if (Edit(index)) {
        Refill();
        SelectItem(row);
    }
}

bool CAlertsManagerDlg::Edit(int index)
{
    if (index < 0 || index >= int(model_.Definitions().size())) return false;
    // The sheet works on this copy, so a cancelled edit leaves the definition in the model as it
    // was.
    CAlertItem copy = model_.Definitions()[std::size_t(index)];
    if (copy.Type == 0) return false;
    bool ok = false;
    // A handler in runSheet replaces the modal sheet; its answer is treated like OK or Cancel.
    if (runSheet) {
        ok = runSheet(copy);
    } else {
        CAlertSheet sheet(copy, env_, sources_, this);
        ok = sheet.exec() == QDialog::Accepted;
    }
    if (!ok) return false;
    model_.Definitions()[std::size_t(index)] = copy;
    // The sound joins the list at once, even if the manager is cancelled later.
    if (!copy.SoundFile.isEmpty()) env_.SoundFiles.insert(copy.SoundFile);
    return true;
}

void CAlertsManagerDlg::accept() { QDialog::accept(); }

int RunAlertsManager(CAlertsDataEnv& env, QWidget* parent)
{
    CAlertsManagerDlg dlg(env, parent);
    const int result = dlg.exec();
    if (result != QDialog::Accepted) return result;
    // This changes the environment's list in memory; the profile is written by the environment's
    // Save. It throws if the list stays held too long, and then the box order below is left alone
    // as well.
    env.AssignDefinitions(dlg.Model().Definitions());
    // The box is notified just when the order differs, and after the new value is stored, so its
    // repaint finds the new order.
    if (env.BoxOrder != dlg.Model().BoxOrder()) {
        env.BoxOrder = dlg.Model().BoxOrder();
        if (AlertBoxSink* box = env.GetAlertBox()) box->OnAlertFired(); // the cards move
    }
    return result;
}
