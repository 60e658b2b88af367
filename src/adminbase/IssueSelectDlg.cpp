/*
 * Shows the instruments of one depo account and lets the user give single instruments customer
 * settings that differ from the account's. Account changes refill the instrument list. Selecting
 * an instrument loads its settings into checks_ through InstrPickEdits, which takes its own copies
 * first and the filter stores second. Edits change checks_ and set the edited flag; they are
 * copied under the instrument's name when the selection or account changes or on OK. Only OK
 * writes the copies into the stores and saves, while Remove acts on the stores immediately. Each
 * step copies the outgoing state before changing the current instrument or clearing checks_,
 * because the copies are keyed by that instrument.
 */
#include "IssueSelectDlg.h"

#include "Controls.h"
#include "DSTableBase.h"
#include "FilterStores.h"
#include "IssueCache.h"
#include "LookupControls.h"
#include "RegistryCaches.h"
#include "SettlPairCaches.h"
#include "TableListener.h"
#include "WindowMessages.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>

// ---- the instrument list --------------------------------------------------------------------------

std::vector<InstrumentListEntry> ListAccountInstruments(const std::vector<InstrumentSource>& instruments,
                                                        const QString& account, const CustomersFilter& customers)
{
    std::vector<InstrumentListEntry> out;
    // A single blank is treated like no account, so instruments whose account field is blank are
    // not listed for it.
    if (account.isEmpty() || account == QStringLiteral(" "))
        return out;
    // The mark depends on the customers store alone: for account "D1", an instrument of "D1" with
    // its own customer list gets "#", while one that has only a market-making list gets an empty
    // mark.
    for (const InstrumentSource& issue : instruments)
        if (issue.depoAccounts == account)
            out.push_back({customers.HasKey(issue.name) ? QStringLiteral("#") : QString(), issue.name, issue.fullName});
    return out;
}

// Copies the needed fields out, so that the caller can build the list without holding the cache's
// lock.
std::vector<InstrumentSource> ReadInstrumentSources(IssueByNameCache& cache)
{
    std::vector<InstrumentSource> out;
    // Held over both the count and the row reads, so the count stays right and each row reference
    // stays valid until its texts are copied.
    DSLockGuard lock(cache.GetManager(), "ReadInstrumentSources");
    const std::int32_t count = cache.GetRowCount();
    out.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        const IssueRow& row = cache.RowAt(i);
        out.push_back({row.name, row.full_name, row.depo_accounts});
    }
    return out;
}

// ---- InstrPickEdits -------------------------------------------------------------------------------

namespace {
QSet<QString> ToSet(const QStringList& list) { return QSet<QString>(list.begin(), list.end()); }
// The order of a set is arbitrary; SetList sorts what it is given, so the stored order does not
// depend on it.
QStringList ToList(const QSet<QString>& set) { return QStringList(set.begin(), set.end()); }
} // namespace

void InstrPickEdits::StoreCurrent(const CustomerCheckList& list)
{
    // An instrument that was only looked at must not be copied: its list may be the account's, and
    // Apply would turn that into a list of its own, which would then stop following the account.
    if (!edited_ || current_.isEmpty())
        return;
    // Both sets are copied even if only one was edited, so one changed market-making mark also
    // gives the instrument an offered list of its own on Apply.
    marketMaking[current_] = list.marketMaking;
    offered[current_] = list.checked;
    // With no default shown, no entry is made, so the look-up can still fall back to the account's
    // default.
    if (!list.defaultText.isEmpty())
        defaults[current_] = list.defaultText;
}

void InstrPickEdits::BeginList(const CustomerCheckList& list)
{
    StoreCurrent(list);
    current_.clear();
    edited_ = false;
    // Both lists usually start at row 0. Without this reset, selecting row 0 of the new list would
    // count as already handled and its settings would not be loaded.
    lastHandled_ = -1;
}

void InstrPickEdits::Load(const QString& account, CustomerCheckList& list, const CustomersFilter& customers,
                          const MarketMakingFilter& marketMakingStore) const
{
    // A held copy wins even when it is an empty set: the user may have cleared every mark, and the
    // stores do not know that yet.
    if (auto it = marketMaking.find(current_); it != marketMaking.end()) {
        list.marketMaking = it->second;
    } else {
        // GetList leaves this untouched when neither the instrument nor the account has a list, so
        // the result is then an empty set.
        QStringList stored;
        marketMakingStore.GetList(account, current_, stored);
        list.marketMaking = ToSet(stored);
    }
    if (auto it = offered.find(current_); it != offered.end()) {
        list.checked = it->second;
    } else {
        QStringList stored;
        customers.GetList(account, current_, stored);
        list.checked = ToSet(stored);
    }
    auto it = defaults.find(current_);
    const QString def = it != defaults.end() ? it->second : customers.GetDefaultCustomer(account, current_);
    if (!def.isEmpty())
        list.SetDefaultItem(def);
    else
        list.defaultText.clear();
}

bool InstrPickEdits::SelectItem(int index, const QString& name, const QString& account, CustomerCheckList& list,
                                const CustomersFilter& customers, const MarketMakingFilter& marketMakingStore)
{
    // Must run before current_ changes, since the copies are filed under the outgoing instrument's
    // name.
    StoreCurrent(list);
    if (index == lastHandled_)
        return false;
    current_.clear();
    if (index < 0)
        return false;
    current_ = name;
    Load(account, list, customers, marketMakingStore);
    // The freshly loaded state is not an edit; leaving the flag set would copy it as the
    // instrument's own at the next selection.
    edited_ = false;
    lastHandled_ = index;
    return true;
}

bool InstrPickEdits::MarkEdited()
{
    if (edited_)
        return false;
    edited_ = true;
    return true;
}

bool InstrPickEdits::RemoveOwn(const QString& account, CustomerCheckList& list, CustomersFilter& customers,
                               MarketMakingFilter& marketMakingStore)
{
    if (current_.isEmpty())
        return false;
    // The copies go first, because Load prefers them to the stores and Apply would write them
    // back.
    defaults.erase(current_);
    offered.erase(current_);
    marketMaking.erase(current_);
    // These calls change the stores in memory; the profile file follows at the next Save.
    marketMakingStore.Remove(current_);
    customers.Remove(current_);
    customers.SetDefaultCustomer(current_, QString());
    Load(account, list, customers, marketMakingStore);
    // Pending edits are dropped with the settings, otherwise the next StoreCurrent would bring
    // them back.
    edited_ = false;
    return true;
}

void InstrPickEdits::Apply(const CustomerCheckList& list, CustomersFilter& customers, MarketMakingFilter& marketMakingStore)
{
    // The instrument still on show has not been copied yet if it was edited since it was selected.
    StoreCurrent(list);
    // Only instruments with copies are written; the others keep their stored or inherited
    // settings.
    for (const auto& [issue, customer] : defaults)
        customers.SetDefaultCustomer(issue, customer);
    for (const auto& [issue, set] : offered)
        customers.SetList(issue, ToList(set));
    // One save after both loops is enough, since CustomersFilter::Save writes the lists and the
    // defaults together.
    customers.Save();
    for (const auto& [issue, set] : marketMaking)
        marketMakingStore.SetList(issue, ToList(set));
    marketMakingStore.Save();
}

// ---- CInstrPickDlg --------------------------------------------------------------------------------

CInstrPickDlg::CInstrPickDlg(const QString& account, QWidget* parent, CustomersFilter* customers,
                             MarketMakingFilter* marketMaking, IssueByNameCache* issues, DSConnectionManager& manager,
                             int waitMs)
    : CFEDlg(parent), customersStore_(customers), marketMakingStore_(marketMaking),
      issues_(issues ? issues : theIssueCache),
      accountCache_(std::make_unique<CRegistryNameList>("bl_group_accounts_D", manager)),
      customerCache_(std::make_unique<SettlPairCurrencyFilterCache>(false, manager))
{
    setWindowTitle(QStringLiteral("Instruments"));
    setModal(true);

    auto* grid = new QGridLayout(this);
    account_ = new LookupComboBox(accountCache_.get(), 0, -1, this);
    SetControlId(account_, IDC_INSTR_ACCOUNT);
    instruments_ = new QTreeWidget(this);
    SetControlId(instruments_, IDC_INSTR_LIST);
    instruments_->setColumnCount(3);
    instruments_->setHeaderLabels({QStringLiteral("   "), QStringLiteral("Instr"), QStringLiteral("Name")});
    instruments_->headerItem()->setTextAlignment(0, Qt::AlignCenter);
    instruments_->setRootIsDecorated(false);
    instruments_->setUniformRowHeights(true);
    instruments_->setAllColumnsShowFocus(true); // full-row selection
    instruments_->setSelectionMode(QAbstractItemView::SingleSelection);
    instruments_->header()->setStretchLastSection(true);
    instruments_->resizeColumnToContents(0);
    instruments_->resizeColumnToContents(1);
    // The settlement pairs of the account, with typing search and the Descriptions menu; the check
    // marks and their labels are this window's (ShowCustomerChecks).
    customers_ = new CDSCheckListBox(customerCache_.get(), 0, 0, this);
    SetControlId(customers_, IDC_FILTER_CUSTOMERS);

    auto* accountLabel = new QLabel(QStringLiteral("&Account:"), this);
    accountLabel->setBuddy(account_);
    auto* customersLabel = new QLabel(QStringLiteral("C&ustomers:"), this);
    customersLabel->setBuddy(customers_);
    grid->addWidget(accountLabel, 0, 0);
    grid->addWidget(account_, 0, 1);
    grid->addWidget(customersLabel, 0, 2);
    grid->addWidget(instruments_, 1, 0, 7, 2);
    grid->addWidget(customers_, 1, 2, 7, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(7, 1);
    struct Button {
        int id;
        const char* text;
        void (CInstrPickDlg::*action)();
    };
    // The six buttons take rows 1 to 6 of column 3. Row 7 has the stretch and absorbs spare
    // height, both lists span rows 1 to 7, and the OK/Cancel box sits in row 8.
    int row = 1;
    for (const Button& b : {Button{IDC_FILTER_DEFAULT, "&Default", &CInstrPickDlg::OnSetDefault},
                            Button{IDC_FILTER_MM, "&Market making", &CInstrPickDlg::OnToggleMarketMaking},
                            Button{IDC_FILTER_INVERT, "&Invert", &CInstrPickDlg::OnInvert},
                            Button{IDC_FILTER_CLEAR, "C&lear all", &CInstrPickDlg::OnClear},
                            Button{IDC_FILTER_CHECK_ALL, "Check &all", &CInstrPickDlg::OnCheckAll},
                            Button{IDC_INSTR_REMOVE, "&Remove", &CInstrPickDlg::OnRemove}}) {
        auto* button = new QPushButton(QString::fromLatin1(b.text), this);
        // Keeps Enter from pressing one of these buttons when it has the focus.
        button->setAutoDefault(false);
        SetControlId(button, b.id);
        // The action is captured by value because b refers to a temporary array that is gone after
        // the loop.
        connect(button, &QPushButton::clicked, this, [this, action = b.action] { (this->*action)(); });
        grid->addWidget(button, row++, 3);
        if (b.id == IDC_INSTR_REMOVE)
            remove_ = button;
    }
    remove_->setEnabled(false);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(box, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
    connect(box, &QDialogButtonBox::rejected, this, [this] { OnCancel(); });
    grid->addWidget(box, 8, 0, 1, 4);

    // Every change of the customer cache asks this dialog for a refill.
    HandleMessage(UM_NOTIFY, [this](FeMessage& m) -> std::intptr_t {
        if (m.wparam == NOTIFY_REFILL)
            RefillCustomers();
        return 1;
    });
    customerCache_->AddListener(&RefillNoticeListener, ContextOfWindow(Id()));
    // Handles clicks on the check boxes. Other item changes also arrive here, so the wanted state
    // is compared with the one in checks_ and only a real difference toggles. For example,
    // unticking the default (state 2) toggles nothing, and the redraw ticks it again. The redraw
    // is queued so that it runs after the list has finished reporting this change.
    connect(customers_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (drawing_)
            return;
        const int index = customers_->row(item);
        const auto& items = checks_.Items();
        const int before = index >= 0 && index < static_cast<int>(items.size()) ? items[static_cast<std::size_t>(index)].state : 0;
        const int wanted = item->checkState() == Qt::Unchecked ? 0 : 1;
        if (before != 2 && before != wanted) {
            checks_.ToggleCheck(index);
            MarkEdited();
        }
        // The box always shows the list's state (the default's never changes by a click).
        QMetaObject::invokeMethod(this, [this] { Redraw(); }, Qt::QueuedConnection);
    });

    // Gives the account names time to arrive, as SelectExact can only find the account among the
    // entries Refill has put in.
    if (waitMs > 0)
        accountCache_->WaitSynchronized(waitMs);
    account_->Refill();
    account_->SelectExact(-1, account);
    // Connected after the initial selection, so the first fill happens once, through the explicit
    // call below.
    connect(account_, &QComboBox::currentIndexChanged, this, [this] { OnAccountChanged(); });
    connect(instruments_, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { OnInstrumentChanged(item ? instruments_->indexOfTopLevelItem(item) : -1); });
    FillInstruments();
    instruments_->setFocus();
}

// The listener is removed in the destructor body, while the cache member and the window's id still
// exist.
CInstrPickDlg::~CInstrPickDlg() { customerCache_->RemoveListener(ContextOfWindow(Id())); }

// Looked up on each call, not kept, since the program-wide store may be absent; callers check for
// null.
CustomersFilter* CInstrPickDlg::Customers() const { return customersStore_ ? customersStore_ : GetCustomersFilter(); }
MarketMakingFilter* CInstrPickDlg::MarketMaking() const
{
    return marketMakingStore_ ? marketMakingStore_ : GetMarketMakingFilter();
}

QString CInstrPickDlg::AccountText() const { return account_->currentIndex() >= 0 ? account_->currentText() : QString(); }

void CInstrPickDlg::FillInstruments()
{
    // Without a selected account or either store, the lists stay as they are.
    if (account_->currentIndex() < 0 || !Customers() || !MarketMaking())
        return;
    const QString account = account_->currentText();
    // Edits made before an instrument of the new list is shown belong to no instrument.
    edits_.BeginList(checks_);
    checks_.checked.clear();
    checks_.marketMaking.clear();
    checks_.defaultText.clear();
    remove_->setEnabled(false);
    {
        // Clearing could otherwise report current-item changes, and OnInstrumentChanged would load
        // an outgoing instrument under the new account.
        const QSignalBlocker block(instruments_);
        instruments_->clear();
    }
    customerCache_->SetFirstFilter(account, true);
    std::vector<InstrumentListEntry> entries;
    if (issues_)
        entries = ListAccountInstruments(ReadInstrumentSources(*issues_), account, *Customers());
    for (const InstrumentListEntry& e : entries) {
        auto* item = new QTreeWidgetItem(instruments_, {e.mark, e.name, e.fullName});
        item->setTextAlignment(0, Qt::AlignCenter);
    }
    instruments_->resizeColumnToContents(1);
    // Needed here as well as on selection: an account without instruments gets no selection, yet
    // its customers must be shown.
    RefillCustomers();
    // Emits currentItemChanged, which runs OnInstrumentChanged and loads the first instrument's
    // settings.
    if (!entries.empty())
        instruments_->setCurrentItem(instruments_->topLevelItem(0));
}

void CInstrPickDlg::OnAccountChanged() { FillInstruments(); }

void CInstrPickDlg::OnInstrumentChanged(int index)
{
    if (!Customers() || !MarketMaking())
        return;
    QTreeWidgetItem* item = index >= 0 ? instruments_->topLevelItem(index) : nullptr;
    if (!item)
        index = -1;
    // True is returned only for an index of 0 or more, which here implies a non-null item; the use
    // of item below relies on that.
    if (edits_.SelectItem(index, item ? item->text(1) : QString(), AccountText(), checks_, *Customers(), *MarketMaking())) {
        RefillCustomers();
        remove_->setEnabled(item->text(0) == QStringLiteral("#"));
    }
}

void CInstrPickDlg::RefillCustomers()
{
    checks_.Refill(ReadCustomerTexts(*customerCache_, "CInstrPickDlg::RefillCustomers"));
    Redraw();
}

void CInstrPickDlg::Redraw()
{
    // itemChanged is delivered during the drawing itself, so this flag is enough to keep the
    // handler from taking it for clicks.
    drawing_ = true;
    ShowCustomerChecks(*customers_, checks_);
    drawing_ = false;
}

void CInstrPickDlg::MarkEdited()
{
    // Only the first edit since the instrument was shown has to update the mark and the Remove
    // button.
    if (!edits_.MarkEdited())
        return;
    if (QTreeWidgetItem* item = instruments_->currentItem())
        item->setText(0, QStringLiteral("#"));
    remove_->setEnabled(true);
}

void CInstrPickDlg::OnSetDefault()
{
    const int index = customers_->currentRow();
    const auto& items = checks_.Items();
    // The default is filed under the instrument's name, so one must be current, unlike for the
    // other edits.
    if (edits_.Current().isEmpty() || index < 0 || index >= static_cast<int>(items.size()))
        return;
    if (items[static_cast<std::size_t>(index)].state == 2)
        return;
    // Taken by value, so the text does not depend on the item list once checks_ is changed.
    const QString text = items[static_cast<std::size_t>(index)].text;
    edits_.defaults[edits_.Current()] = text;
    checks_.SetDefaultItem(text);
    checks_.CollectChecked();
    MarkEdited();
    Redraw();
}

void CInstrPickDlg::OnToggleMarketMaking()
{
    const int index = customers_->currentRow();
    if (index < 0 || index >= static_cast<int>(checks_.Items().size()))
        return;
    checks_.ToggleMarketMaking(index);
    MarkEdited();
    Redraw();
}

// Common path of the whole-list commands: change checks_, flag the edit, then redraw from the new
// state.
void CInstrPickDlg::Edit(void (CustomerCheckList::*op)())
{
    (checks_.*op)();
    MarkEdited();
    Redraw();
}

void CInstrPickDlg::OnInvert() { Edit(&CustomerCheckList::InvertChecks); }
void CInstrPickDlg::OnClear() { Edit(&CustomerCheckList::ClearChecks); }
void CInstrPickDlg::OnCheckAll() { Edit(&CustomerCheckList::CheckAll); }

void CInstrPickDlg::OnRemove()
{
    if (!Customers() || !MarketMaking())
        return;
    if (!edits_.RemoveOwn(AccountText(), checks_, *Customers(), *MarketMaking()))
        return;
    // RemoveOwn has reloaded checks_, so the rows must be rebuilt before the mark and button are
    // reset.
    RefillCustomers();
    if (QTreeWidgetItem* item = instruments_->currentItem())
        item->setText(0, QString());
    remove_->setEnabled(false);
}

void CInstrPickDlg::OnOK()
{
    // Closes as accepted even when a store is absent; nothing is written then.
    if (Customers() && MarketMaking())
        edits_.Apply(checks_, *Customers(), *MarketMaking());
    EndDialog(QDialog::Accepted);
}

// The copies are discarded with the dialog; what Remove has already done in the stores is not
// undone.
void CInstrPickDlg::OnCancel() { EndDialog(QDialog::Rejected); }

void InstallIssueSelectDialog()
{
    CFilterPage::SetInstrumentDialogHook([](QWidget* parent, const QString& account) {
        // Built anew for each opening with the default arguments: the program-wide stores and
        // issue cache, and a wait of up to 3000 ms for the accounts.
        CInstrPickDlg dialog(account, parent);
        dialog.exec();
    });
}
