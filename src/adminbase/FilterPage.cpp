/*
 * Lets the user choose, account by account, which customers are offered, which one is the default
 * and which carry the market-making mark. Selecting an account filters the customer cache, and
 * FilterPageEdits puts the old account's edits aside and loads the new account's sets into the
 * CustomerCheckList. A change in the cache comes back as a refill message that rebuilds the items
 * from those sets. The editing handlers change the check list first and then redraw the widget
 * from it, so a widget row and its check-list item share one index.
 */
#include "FilterPage.h"

#include "Controls.h"
#include "DSTableBase.h"
#include "FilterStores.h"
#include "LookupControls.h"
#include "OptionsSheet.h"
#include "RegistryCaches.h"
#include "SettlPairCaches.h"
#include "TableListener.h"
#include "WindowMessages.h"

#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

// ---- CustomerCheckList ----------------------------------------------------------------------------

int CustomerCheckList::Find(const QString& text) const
{
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].text.compare(text, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

void CustomerCheckList::Refill(const QStringList& texts)
{
    items_.clear();
    for (const QString& text : texts) {
        if (Find(text) >= 0)
            continue;
        // Both defaultText and checked must be set for the shown account before a refill. With the
        // default B and checked {A, B}, the texts A, B, C get states 1, 2, 0.
        const int state = text == defaultText ? 2 : checked.contains(text) ? 1 : 0;
        items_.push_back({text, state});
    }
}

void CustomerCheckList::SetDefaultItem(const QString& text)
{
    modified = true;
    // The old default drops to 1, not 0, so it stays offered. This runs before defaultText is
    // overwritten, since Find needs the old text.
    if (int old = Find(defaultText); old >= 0 && !defaultText.isEmpty())
        items_[static_cast<std::size_t>(old)].state = 1;
    defaultText = text;
    if (int now = Find(text); now >= 0 && !text.isEmpty())
        items_[static_cast<std::size_t>(now)].state = 2;
}

void CustomerCheckList::ToggleMarketMaking(int index)
{
    if (index < 0 || index >= static_cast<int>(items_.size()))
        return;
    modified = true;
    const QString& text = items_[static_cast<std::size_t>(index)].text;
    if (!marketMaking.remove(text))
        marketMaking.insert(text);
}

// Modes 0 and 1 are the state to set; mode 2 means invert and has nothing to do with item state 2.
// With mode 2 the states 0, 1, 2 become 1, 0, 2, as the default item is passed over.
void CustomerCheckList::SetAll(int mode)
{
    for (Item& item : items_)
        if (item.state != 2)
            item.state = mode == 2 ? (item.state == 0 ? 1 : 0) : mode;
    CollectChecked();
    modified = true;
}

void CustomerCheckList::InvertChecks() { SetAll(2); }
void CustomerCheckList::ClearChecks() { SetAll(0); }
void CustomerCheckList::CheckAll() { SetAll(1); }

// The set is rebuilt from the items alone, so a text without an item drops out, while the
// default's text is included because its state is not 0.
void CustomerCheckList::CollectChecked()
{
    checked.clear();
    for (const Item& item : items_)
        if (item.state != 0)
            checked.insert(item.text);
}

void CustomerCheckList::ToggleCheck(int index)
{
    if (index < 0 || index >= static_cast<int>(items_.size()))
        return;
    Item& item = items_[static_cast<std::size_t>(index)];
    // Returning before modified is set keeps a click on the default's box from counting as an
    // edit.
    if (item.state == 2)
        return;
    item.state = item.state == 0 ? 1 : 0;
    CollectChecked();
    modified = true;
}

QString CustomerCheckList::Label(int index) const
{
    const QString& text = items_[static_cast<std::size_t>(index)].text;
    const bool isDefault = !defaultText.isEmpty() && text.compare(defaultText, Qt::CaseInsensitive) == 0;
    const bool mm = marketMaking.contains(text);
    if (isDefault && mm)
        return text + QStringLiteral(" (Default, MM)");
    if (isDefault)
        return text + QStringLiteral(" (Default)");
    if (mm)
        return text + QStringLiteral(" (MM)");
    return text;
}

// ---- FilterPageEdits ------------------------------------------------------------------------------

namespace {
QSet<QString> ToSet(const QStringList& list) { return QSet<QString>(list.begin(), list.end()); }
QStringList ToList(const QSet<QString>& set) { return QStringList(set.begin(), set.end()); }
} // namespace

void FilterPageEdits::StoreShown(const CustomerCheckList& list)
{
    // Without an edit no copy is made, so Apply leaves the stored lists of accounts that were
    // merely viewed alone.
    if (!list.modified || shown_.isEmpty())
        return;
    marketMaking[shown_] = list.marketMaking;
    offered[shown_] = list.checked;
    if (!list.defaultText.isEmpty())
        defaults[shown_] = list.defaultText;
}

void FilterPageEdits::ShowAccount(const QString& account, CustomerCheckList& list, const CustomersFilter& customers,
                                  const MarketMakingFilter& marketMakingStore)
{
    // Must come before shown_ changes, or the old account's edits would be kept under the new
    // account's name.
    StoreShown(list);
    shown_ = account;
    list.modified = false;
    if (account.isEmpty())
        return;
    // Earlier edits win over the store, so coming back to an account before Apply shows them
    // again.
    if (auto it = marketMaking.find(account); it != marketMaking.end()) {
        list.marketMaking = it->second;
    } else {
        // GetList leaves its output untouched when the account has no list, so stored stays empty
        // and nothing is marked.
        QStringList stored;
        marketMakingStore.GetList(account, QString(), stored);
        list.marketMaking = ToSet(stored);
    }
    if (auto it = offered.find(account); it != offered.end()) {
        list.checked = it->second;
    } else {
        QStringList stored;
        customers.GetList(account, QString(), stored);
        list.checked = ToSet(stored);
    }
    auto it = defaults.find(account);
    const QString def = it != defaults.end() ? it->second : customers.GetDefaultCustomer(account, QString());
    if (!def.isEmpty())
        list.SetDefaultItem(def);
    else
        list.defaultText.clear(); // no item keeps the previous account's default
    // SetDefaultItem has set modified; without this reset, just viewing an account with a default
    // would be stored as an edit.
    list.modified = false;
}

void FilterPageEdits::Apply(const CustomerCheckList& list, CustomersFilter& customers, MarketMakingFilter& marketMakingStore)
{
    StoreShown(list);
    // Defaults go in before SetList, which notifies the store's observers, and before Save, which
    // writes lists and defaults together. The copies are kept, so a later Apply writes them again.
    for (const auto& [account, customer] : defaults)
        customers.SetDefaultCustomer(account, customer);
    for (const auto& [account, set] : offered)
        customers.SetList(account, ToList(set));
    customers.Save();
    for (const auto& [account, set] : marketMaking)
        marketMakingStore.SetList(account, ToList(set));
    marketMakingStore.Save();
}

// ---- CFilterPage ----------------------------------------------------------------------------------

namespace {
std::function<void(QWidget*, const QString&)>& InstrumentDialogHook()
{
    static std::function<void(QWidget*, const QString&)> hook;
    return hook;
}
} // namespace

void CFilterPage::SetInstrumentDialogHook(std::function<void(QWidget*, const QString&)> hook)
{
    InstrumentDialogHook() = std::move(hook);
}

CFilterPage::CFilterPage(QWidget* parent, CustomersFilter* customers, MarketMakingFilter* marketMaking,
                         DSConnectionManager& manager, int waitMs)
    : PropertyPage(IDD_FILTER_PAGE, parent), customersStore_(customers), marketMakingStore_(marketMaking),
      accountCache_(std::make_unique<CRegistryNameList>("bl_group_accounts_D", manager)),
      customerCache_(std::make_unique<SettlPairCurrencyFilterCache>(false, manager))
{
    setWindowTitle(QStringLiteral("Customers"));
    if (waitMs > 0)
        accountCache_->WaitSynchronized(waitMs);

    auto* grid = new QGridLayout(this);
    accounts_ = new CDSListBox(accountCache_.get(), 0, -1, this);
    SetControlId(accounts_, IDC_FILTER_ACCOUNTS);
    // The settlement pairs of the account, with typing search and the Descriptions menu; the check
    // marks and their labels are this window's (ShowCustomerChecks).
    customers_ = new CDSCheckListBox(customerCache_.get(), 0, 0, this);
    SetControlId(customers_, IDC_FILTER_CUSTOMERS);
    auto* accountsLabel = new QLabel(QStringLiteral("&Accounts:"), this);
    accountsLabel->setBuddy(accounts_);
    auto* customersLabel = new QLabel(QStringLiteral("C&ustomers:"), this);
    customersLabel->setBuddy(customers_);
    grid->addWidget(accountsLabel, 0, 0);
    grid->addWidget(customersLabel, 0, 1);
    // Both lists span rows 1 to 7, while the six buttons take rows 1 to 6 of column 2. Row 7 gets
    // the stretch, so spare height gathers below the buttons.
    grid->addWidget(accounts_, 1, 0, 7, 1);
    grid->addWidget(customers_, 1, 1, 7, 1);
    grid->setRowStretch(7, 1);
    struct Button {
        int id;
        const char* text;
        void (CFilterPage::*action)();
    };
    int row = 1;
    for (const Button& b : {Button{IDC_FILTER_DEFAULT, "&Default", &CFilterPage::OnSetDefault},
                            Button{IDC_FILTER_MM, "&Market making", &CFilterPage::OnToggleMarketMaking},
                            Button{IDC_FILTER_INVERT, "&Invert", &CFilterPage::OnInvert},
                            Button{IDC_FILTER_CLEAR, "C&lear all", &CFilterPage::OnClear},
                            Button{IDC_FILTER_CHECK_ALL, "Check &all", &CFilterPage::OnCheckAll},
                            Button{IDC_FILTER_INSTRUMENTS, "I&nstruments...", &CFilterPage::OnInstruments}}) {
        auto* button = new QPushButton(QString::fromLatin1(b.text), this);
        SetControlId(button, b.id);
        // The action is copied into the lambda because b refers to a temporary list that is gone
        // once the loop ends.
        connect(button, &QPushButton::clicked, this, [this, action = b.action] { (this->*action)(); });
        grid->addWidget(button, row++, 2);
    }

    accounts_->Refill();
    // The list's first focus makes its first row current without selecting it (no account yet);
    // the click that then selects that row changes the selection alone: both lead here.
    connect(accounts_, &QListWidget::currentRowChanged, this, [this] { OnAccountChanged(); });
    connect(accounts_, &QListWidget::itemSelectionChanged, this, [this] { OnAccountChanged(); });
    // Qt emits itemChanged for changes made in code too, so Redraw sets drawing_ to keep them from
    // being taken for clicks.
    connect(customers_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) { OnItemChanged(item); });
    // Every change of the customer cache asks this page for a refill.
    HandleMessage(UM_NOTIFY, [this](FeMessage& m) -> std::intptr_t {
        if (m.wparam == NOTIFY_REFILL)
            RefillCustomers();
        return 1;
    });
    customerCache_->AddListener(&RefillNoticeListener, ContextOfWindow(Id()));
}

// The body runs before the members are destroyed, so customerCache_ still exists here. The context
// must be the one given to AddListener.
CFilterPage::~CFilterPage() { customerCache_->RemoveListener(ContextOfWindow(Id())); }

// The program-wide store is looked up at each call; it is null before CreateFilterStores and after
// DestroyFilterStores.
CustomersFilter* CFilterPage::Customers() const { return customersStore_ ? customersStore_ : GetCustomersFilter(); }
MarketMakingFilter* CFilterPage::MarketMaking() const
{
    return marketMakingStore_ ? marketMakingStore_ : GetMarketMakingFilter();
}

void CFilterPage::ShowAccount(const QString& account)
{
    if (!Customers() || !MarketMaking())
        return;
    if (!account.isEmpty())
        customerCache_->SetFirstFilter(account, true);
    edits_.ShowAccount(account, checks_, *Customers(), *MarketMaking());
    Redraw();
}

void CFilterPage::OnAccountChanged()
{
    // The same account again (the second of the two notices) changes nothing.
    const QString account = accounts_->CurrentText();
    if (account != edits_.ShownAccount())
        ShowAccount(account);
}

QStringList ReadCustomerTexts(DSTableBase& customers, const char* lockSite)
{
    QStringList texts;
    // One lock spans the whole walk, since SelectRow sets the row that GetListCellText then reads.
    // The walk ends at the first row SelectRow refuses.
    DSLockGuard lock(customers.GetManager(), lockSite);
    for (std::int32_t row = 0; customers.SelectRow(row); ++row) {
        QString text;
        customers.GetListCellText(0, text, nullptr);
        texts.push_back(text);
    }
    return texts;
}

void ShowCustomerChecks(QListWidget& list, const CustomerCheckList& checks)
{
    // Taken before clear(), which deletes the items. The bare text in Qt::UserRole is compared, as
    // the visible label changes with its "(Default)" and "(MM)" suffixes.
    const QString current = list.currentItem() ? list.currentItem()->data(Qt::UserRole).toString() : QString();
    list.clear();
    const auto& items = checks.Items();
    for (std::size_t i = 0; i < items.size(); ++i) {
        auto* item = new QListWidgetItem(checks.Label(static_cast<int>(i)), &list);
        item->setData(Qt::UserRole, items[i].text);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(items[i].state == 2 ? Qt::PartiallyChecked : items[i].state == 1 ? Qt::Checked : Qt::Unchecked);
        if (items[i].text == current)
            list.setCurrentItem(item);
    }
}

void CFilterPage::RefillCustomers()
{
    checks_.Refill(ReadCustomerTexts(*customerCache_, "CFilterPage::RefillCustomers"));
    Redraw();
}

void CFilterPage::Redraw()
{
    drawing_ = true;
    ShowCustomerChecks(*customers_, checks_);
    drawing_ = false;
}

// Maps the box's new state back to the check list: ticking an item of state 0 gives wanted 1, the
// two differ, and ToggleCheck runs. For the default nothing toggles and the redraw restores its
// box. That redraw is queued because it clears the widget, which would delete the item while its
// own signal is still being delivered.
void CFilterPage::OnItemChanged(QListWidgetItem* item)
{
    if (drawing_)
        return;
    const int index = customers_->row(item);
    const int before = index >= 0 && index < static_cast<int>(checks_.Items().size()) ? checks_.Items()[static_cast<std::size_t>(index)].state : 0;
    const int wanted = item->checkState() == Qt::Unchecked ? 0 : 1;
    if (before != 2 && before != wanted) {
        checks_.ToggleCheck(index);
        SetModified(true);
    }
    // The box always shows the list's state (the default's never changes by a click).
    QMetaObject::invokeMethod(this, [this] { Redraw(); }, Qt::QueuedConnection);
}

void CFilterPage::OnSetDefault()
{
    const int index = customers_->currentRow();
    if (edits_.ShownAccount().isEmpty() || index < 0 || index >= static_cast<int>(checks_.Items().size()))
        return;
    if (checks_.Items()[static_cast<std::size_t>(index)].state == 2)
        return;
    checks_.SetDefaultItem(checks_.Items()[static_cast<std::size_t>(index)].text);
    // SetDefaultItem changes states but not the checked set. If A was the default and B unchecked,
    // making B the default gives A state 1 and B state 2, and this call puts both into checked.
    checks_.CollectChecked();
    SetModified(true);
    Redraw();
}

void CFilterPage::OnToggleMarketMaking()
{
    const int index = customers_->currentRow();
    if (edits_.ShownAccount().isEmpty() || index < 0)
        return;
    checks_.ToggleMarketMaking(index);
    SetModified(true);
    Redraw();
}

void CFilterPage::OnInvert()
{
    checks_.InvertChecks();
    SetModified(true);
    Redraw();
}

// The default item keeps state 2, so its text stays in the checked set after clearing.
void CFilterPage::OnClear()
{
    checks_.ClearChecks();
    SetModified(true);
    Redraw();
}

void CFilterPage::OnCheckAll()
{
    checks_.CheckAll();
    SetModified(true);
    Redraw();
}

void CFilterPage::OnInstruments()
{
    // The name passed is empty when no account is shown, so a hook has to cope with that.
    if (auto& hook = InstrumentDialogHook())
        hook(this, edits_.ShownAccount());
}

bool CFilterPage::OnApply()
{
    // If either store is absent nothing is written, yet the base page's OnApply still runs and
    // gives the result.
    if (Customers() && MarketMaking())
        edits_.Apply(checks_, *Customers(), *MarketMaking());
    return PropertyPage::OnApply();
}

void RegisterFilterPage()
{
    // No stores are passed, so a page made here uses the program-wide ones.
    RegisterOptionsPage(kOptionsPageCustomerFilter, [](QWidget* parent) { return new CFilterPage(parent); });
}
