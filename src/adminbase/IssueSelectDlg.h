#pragma once
// The instrument dialog of the customer filter page: single instruments get customer settings of
// their own (offered customers, default customer, market-making customers). An instrument without
// settings of its own inherits those of its depo account.
//
// InstrPickEdits is the widget-free state: the dialog's copies keyed by instrument name, the
// current instrument, its edited flag and the last handled list index; it moves the settings
// between the customer check list and the two filter stores. ListAccountInstruments picks the
// instruments of one account from instrument rows. CInstrPickDlg is the thin view over both.
#include "DSConnectionManager.h"
#include "FeDialog.h"
#include "FilterPage.h" // CustomerCheckList

#include <QSet>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <vector>

class CRegistryNameList;
class CustomersFilter;
class IssueByNameCache;
class LookupComboBox;
class MarketMakingFilter;
class QListWidget;
class QPushButton;
class QTreeWidget;
class SettlPairCurrencyFilterCache;

// One line of the instrument list: mark ("#" or empty), name, full name.
struct InstrumentListEntry {
    QString mark;
    QString name;
    QString fullName;
    bool operator==(const InstrumentListEntry&) const = default;
};

// One instrument as the list needs it.
struct InstrumentSource {
    QString name;
    QString fullName;
    QString depoAccounts;
};

// The instruments whose depo account equals the account exactly, in the given order, marked "#"
// when the customers store has a list of their own. An empty account or " " lists none.
std::vector<InstrumentListEntry> ListAccountInstruments(const std::vector<InstrumentSource>& instruments,
                                                        const QString& account, const CustomersFilter& customers);
// The instrument rows of a cache, in cache order (takes the cache's lock).
std::vector<InstrumentSource> ReadInstrumentSources(IssueByNameCache& cache);

class InstrPickEdits {
public:
    // Stores the current instrument's list state in the copies (when edited and an instrument is
    // current): the market-making set, the checked set, and the default text when not empty.
    void StoreCurrent(const CustomerCheckList& list);

    // A new instrument list is about to be shown: stores the current edits, then forgets the
    // current instrument, so that edits made before the next selection belong to none.
    void BeginList(const CustomerCheckList& list);

    // The list's item `index` (name `name`) became the selected one. Stores the current edits;
    // the same index as the last handled changes nothing (false). Otherwise the current instrument
    // is cleared and, for a valid index, becomes `name` and its settings are loaded into the list:
    // the copies when held, else the stores' look-up with the account as general key. True when
    // an instrument was shown.
    bool SelectItem(int index, const QString& name, const QString& account, CustomerCheckList& list,
                    const CustomersFilter& customers, const MarketMakingFilter& marketMaking);

    // The first edit after an instrument was shown sets the flag and answers true (the view then
    // marks the item); later edits answer false.
    bool MarkEdited();

    // Drops the current instrument's own settings: from the copies, and from the stores at once
    // (lists removed, default set empty). Then shows its account's settings again. False when no
    // instrument is current.
    bool RemoveOwn(const QString& account, CustomerCheckList& list, CustomersFilter& customers,
                   MarketMakingFilter& marketMaking);

    // Stores the current edits, writes every copy into the stores and saves both.
    void Apply(const CustomerCheckList& list, CustomersFilter& customers, MarketMakingFilter& marketMaking);

    const QString& Current() const { return current_; }
    bool Edited() const { return edited_; }
    int LastHandled() const { return lastHandled_; }

    std::map<QString, QString> defaults;
    std::map<QString, QSet<QString>> offered;
    std::map<QString, QSet<QString>> marketMaking;

private:
    void Load(const QString& account, CustomerCheckList& list, const CustomersFilter& customers,
              const MarketMakingFilter& marketMakingStore) const;

    QString current_;
    bool edited_ = false;
    int lastHandled_ = -1;
};

inline constexpr int IDD_INSTR_PICK = 5826;
inline constexpr int IDC_INSTR_ACCOUNT = 5096;
inline constexpr int IDC_INSTR_LIST = 5545;
inline constexpr int IDC_INSTR_REMOVE = 5943;

class CInstrPickDlg : public CFEDlg {
public:
    // Stores null: the program-wide ones; issues null: theIssueCache. The account list is the
    // registry section "bl_group_accounts_D" (waited for up to waitMs).
    explicit CInstrPickDlg(const QString& account, QWidget* parent = nullptr, CustomersFilter* customers = nullptr,
                           MarketMakingFilter* marketMaking = nullptr, IssueByNameCache* issues = nullptr,
                           DSConnectionManager& manager = TheDSConnectionManager(), int waitMs = 3000);
    ~CInstrPickDlg() override;

    // Commands.
    void FillInstruments();
    void OnAccountChanged();
    void OnInstrumentChanged(int index);
    void OnSetDefault();
    void OnToggleMarketMaking();
    void OnInvert();
    void OnClear();
    void OnCheckAll();
    void OnRemove();
    void RefillCustomers();
    void OnOK() override;
    void OnCancel() override;

    CustomerCheckList& Checks() { return checks_; }
    InstrPickEdits& Edits() { return edits_; }
    QTreeWidget* InstrumentList() const { return instruments_; }
    QListWidget* CustomerList() const { return customers_; }
    LookupComboBox* AccountCombo() const { return account_; }
    CRegistryNameList& AccountCache() { return *accountCache_; }
    SettlPairCurrencyFilterCache& CustomerCache() { return *customerCache_; }

private:
    void Redraw();
    void MarkEdited();
    void Edit(void (CustomerCheckList::*op)());
    QString AccountText() const;
    CustomersFilter* Customers() const;
    MarketMakingFilter* MarketMaking() const;

    CustomersFilter* customersStore_;
    MarketMakingFilter* marketMakingStore_;
    IssueByNameCache* issues_;
    std::unique_ptr<CRegistryNameList> accountCache_;
    std::unique_ptr<SettlPairCurrencyFilterCache> customerCache_;
    LookupComboBox* account_ = nullptr;
    QTreeWidget* instruments_ = nullptr;
    QListWidget* customers_ = nullptr;
    QPushButton* remove_ = nullptr;
    CustomerCheckList checks_;
    InstrPickEdits edits_;
    bool drawing_ = false;
};

// Makes the customer filter page's instrument button open this dialog, modal.
void InstallIssueSelectDialog();
