#pragma once
// The options page on which the user decides, per depo account, which customers (settlement pairs)
// the order-entry dialogs offer, which one they preselect and which are marked for market making.
// It edits copies of the customers and market-making filter stores and writes them on Apply.
//
// CustomerCheckList is the widget-free state of the customer list: one item per distinct text
// (compared without regard to case) with a check state (0 not offered, 1 offered, 2 the default
// customer, which always counts as offered), the market-making set, the checked set and the
// default text. FilterPageEdits holds the page's copies keyed by account and moves them between
// the list and the stores.
#include "DSConnectionManager.h"
#include "PropertyPage.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class CDSListBox;
class CRegistryNameList;
class CustomersFilter;
class MarketMakingFilter;
class QListWidget;
class QListWidgetItem;
class SettlPairCurrencyFilterCache;

class CustomerCheckList {
public:
    struct Item {
        QString text;
        int state = 0;
    };

    // Rebuilds the items from the texts in order: a text seen before (any case) adds nothing; each
    // item's state is 2 for the default text, else 1 when checked, else 0.
    void Refill(const QStringList& texts);
    // The old default's item becomes 1, the new one's 2 (items found without regard to case).
    void SetDefaultItem(const QString& text);
    // Adds the item's text to the market-making set, or removes it when there.
    void ToggleMarketMaking(int index);
    // Every item except the default one: opposite state, 0, or 1; then CollectChecked.
    void InvertChecks();
    void ClearChecks();
    void CheckAll();
    // The checked set becomes the texts of every item whose state is not 0.
    void CollectChecked();
    // A user's click on an item's box: the default item never changes; others toggle 0 <-> 1.
    void ToggleCheck(int index);

    // "name", "name (MM)", "name (Default)", "name (Default, MM)".
    QString Label(int index) const;
    int Find(const QString& text) const; // without regard to case; -1 when none

    const std::vector<Item>& Items() const { return items_; }
    QSet<QString> marketMaking;
    QSet<QString> checked;
    QString defaultText;
    bool modified = false;

private:
    void SetAll(int mode);
    std::vector<Item> items_;
};

class DSTableBase;
class QListWidget;

// The texts of column 0 of a customer table, in row order, read under the Data-Server lock.
QStringList ReadCustomerTexts(DSTableBase& customers, const char* lockSite);
// Shows the items of a check list in a list widget, each with its check box and its text as
// Qt::UserRole, keeping the current item when its text is still there.
void ShowCustomerChecks(QListWidget& list, const CustomerCheckList& checks);

class FilterPageEdits {
public:
    // Moves the shown account's lists into the copies (when the list was modified and an account
    // was shown), then loads the new account's lists into the list (from the copies, else from the
    // stores). An empty account shows nothing and is remembered as none.
    void ShowAccount(const QString& account, CustomerCheckList& list, const CustomersFilter& customers,
                     const MarketMakingFilter& marketMaking);
    // Stores the shown account's lists in the copies (when modified).
    void StoreShown(const CustomerCheckList& list);
    // Writes every copy into the stores and saves them.
    void Apply(const CustomerCheckList& list, CustomersFilter& customers, MarketMakingFilter& marketMaking);

    const QString& ShownAccount() const { return shown_; }
    std::map<QString, QString> defaults;
    std::map<QString, QSet<QString>> marketMaking;
    std::map<QString, QSet<QString>> offered;

private:
    QString shown_;
};

inline constexpr int IDD_FILTER_PAGE = 5940;
inline constexpr int IDC_FILTER_ACCOUNTS = 5939;
inline constexpr int IDC_FILTER_CUSTOMERS = 5941;
inline constexpr int IDC_FILTER_DEFAULT = 5521;
inline constexpr int IDC_FILTER_MM = 5522;
inline constexpr int IDC_FILTER_INVERT = 5942;
inline constexpr int IDC_FILTER_CLEAR = 5944;
inline constexpr int IDC_FILTER_CHECK_ALL = 5947;
inline constexpr int IDC_FILTER_INSTRUMENTS = 5948;

class CFilterPage : public PropertyPage {
public:
    // Stores null: the program-wide ones. The account list is the registry section
    // "bl_group_accounts_D" (waited for up to 2000 ms); the customers are the pairs of the account.
    explicit CFilterPage(QWidget* parent = nullptr, CustomersFilter* customers = nullptr,
                         MarketMakingFilter* marketMaking = nullptr,
                         DSConnectionManager& manager = TheDSConnectionManager(), int waitMs = 2000);
    ~CFilterPage() override;

    // Opens the instrument dialog for an account name (none set: the button does nothing).
    static void SetInstrumentDialogHook(std::function<void(QWidget* parent, const QString& account)> hook);

    // Commands.
    void OnAccountChanged();
    void OnSetDefault();
    void OnToggleMarketMaking();
    void OnInvert();
    void OnClear();
    void OnCheckAll();
    void OnInstruments();
    // Re-reads the customer cache into the list.
    void RefillCustomers();
    bool OnApply() override;

    // Shows the account's lists (the account list's selection does the same).
    void ShowAccount(const QString& account);
    CustomerCheckList& Checks() { return checks_; }
    FilterPageEdits& Edits() { return edits_; }
    QListWidget* CustomerList() const { return customers_; }
    SettlPairCurrencyFilterCache& CustomerCache() { return *customerCache_; }
    CRegistryNameList& AccountCache() { return *accountCache_; }
    CDSListBox* AccountList() const { return accounts_; }

private:
    void Redraw();
    void OnItemChanged(QListWidgetItem* item);
    CustomersFilter* Customers() const;
    MarketMakingFilter* MarketMaking() const;

    CustomersFilter* customersStore_;
    MarketMakingFilter* marketMakingStore_;
    std::unique_ptr<CRegistryNameList> accountCache_;
    std::unique_ptr<SettlPairCurrencyFilterCache> customerCache_;
    CDSListBox* accounts_ = nullptr;
    QListWidget* customers_ = nullptr;
    CustomerCheckList checks_;
    FilterPageEdits edits_;
    bool drawing_ = false;
    std::function<void()> unsubscribe_;
};

// The page as the options sheet's customer filter page (through the sheet's page register).
void RegisterFilterPage();
