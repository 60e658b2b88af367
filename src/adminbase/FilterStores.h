#pragma once
// Profile-backed filter stores of order entry:
// - CFilterStore: one profile section whose every key (a depo account or an instrument name) names
//   a list of texts (settlement-pair names), line form  key=item;item;...;  (every item followed
//   by ";"; "key=" is a key with an empty list);
// - CustomersFilter: the customers offered per account or instrument, with one default customer per
//   key kept in [DefaultCustomers];
// - MarketMakingFilter: the customers marked for market making. Its section also holds the
//   hidden-instrument list of the market-making option page under "HiddenIssues", which the store
//   never reads as a list and keeps when it rewrites the section;
// - CIniSectionMap: one section read into a key -> value map and written back.
//
// Every look-up takes a general key (the depo account) and a specific key (the instrument, may be
// empty): the specific key wins when it is non-empty and held, otherwise the general key is used.
//
// Reads go to the profile file named at construction; writes go through a ProfileWriteGuard (after
// its first failed write nothing more is written). Keys and items are at most 255 characters; a key
// holding "=" or a line break, or an item holding ";" or a line break, cannot be written in the line
// form and is refused by SetList (and dropped when read from a hand-edited file).
//
// Threads: Contains runs on the messaging thread under the Data-Server lock and takes only the data
// lock; the other operations run on the user-interface thread. SetList releases the data lock before
// it re-opens the observers, so the order is always Data-Server lock first, data lock second.
#include "SettlPairCaches.h" // FilterStoreView, FilterStoreObserver

#include <QString>
#include <QStringList>

#include <map>
#include <mutex>
#include <string>
#include <vector>

class DSTableBase;
class ProfileWriteGuard;

class CFilterStore : public FilterStoreView {
public:
    // Longest key or item the line form keeps.
    static constexpr int kMaxText = 255;

    // The application's profile (AppProfilePath()) and the windows' write guard
    // (WindowProfileWriteGuard()).
    CFilterStore();
    // A given profile file and guard (the guard null: the windows' write guard).
    CFilterStore(std::string profilePath, ProfileWriteGuard* guard);
    ~CFilterStore() override;
    CFilterStore(const CFilterStore&) = delete;
    CFilterStore& operator=(const CFilterStore&) = delete;

    // Reads the section, replacing the list of each key read (neither sorts nor notifies).
    void Load();

    // Deletes the section and writes one line per key in key order.
    virtual void Save();
    // Copies the chosen key's list into `out`; false (out untouched) when neither key is held.
    virtual bool GetList(const QString& generalKey, const QString& specificKey, QStringList& out) const;
    // Replaces or creates the key's list, sorted ascending (code-unit order), then re-opens every
    // observer in registration order. False, nothing changed, for a key the line form cannot hold
    // (empty, longer than 255, holding "=" or a line break, or reserved by the store); items the
    // line form cannot hold are left out of the list.
    virtual bool SetList(const QString& key, const QStringList& list);
    // Drops the key and its list (no notice, no save).
    virtual void Remove(const QString& key);
    // Whether the value is in the chosen key's list; true when neither key is held.
    bool Contains(const QString& generalKey, const QString& specificKey, const QString& value) const override;
    // The profile section of the store.
    virtual QString GetSectionName() const = 0;

    // Whether the key has a list of its own.
    bool HasKey(const QString& key) const;
    // Every held key, ascending.
    QStringList Keys() const;

    // Table caches re-opened (OpenDynamic) after a list changes.
    void AddObserver(DSTableBase* table);
    bool RemoveObserver(DSTableBase* table);
    // Pair lists of the data model (FilterStoreView): told after a list changes, in the same order.
    void AddObserver(FilterStoreObserver* observer) override;
    void RemoveObserver(FilterStoreObserver* observer) override;

    const std::string& ProfilePath() const { return path_; }

protected:
    ProfileWriteGuard& Guard() const;
    // Whether a key of the section belongs to someone else (never read as a list, kept on Save).
    virtual bool IsReservedKey(const QString& key) const;
    // The held list of the chosen key (data lock held by the caller); null when neither is held.
    const QStringList* ChooseLocked(const QString& generalKey, const QString& specificKey) const;

    mutable std::mutex dataLock_;

private:
    struct Observer {
        DSTableBase* table = nullptr;
        FilterStoreObserver* observer = nullptr;
    };

    std::string path_;
    ProfileWriteGuard* guard_;
    std::map<QString, QStringList> lists_; // QString's operator< is code-unit order
    std::recursive_mutex observerLock_;
    std::vector<Observer> observers_;
};

class CustomersFilter : public CFilterStore {
public:
    CustomersFilter() = default;
    CustomersFilter(std::string profilePath, ProfileWriteGuard* guard) : CFilterStore(std::move(profilePath), guard) {}

    static constexpr const char16_t* kSection = u"CustomersFilter";
    static constexpr const char16_t* kDefaultsSection = u"DefaultCustomers";

    // Load, then the defaults section (a later line of the same key wins).
    void LoadDefaults();
    // The lists, then every default as a line of the defaults section (that section is not cleared
    // first: a default of a removed key stays until it is overwritten).
    void Save() override;
    QString GetSectionName() const override { return QString::fromUtf16(kSection); }

    // The specific key's default when the key is non-empty and has an entry (an empty default
    // counts), else the general key's, else "".
    QString GetDefaultCustomer(const QString& generalKey, const QString& specificKey) const;
    // Sets the key's default (an empty customer is stored as an empty default). False, nothing
    // changed, for a key or customer the line form cannot hold.
    bool SetDefaultCustomer(const QString& key, const QString& customer);
    const std::map<QString, QString>& Defaults() const { return defaults_; }

private:
    std::map<QString, QString> defaults_;
};

class MarketMakingFilter : public CFilterStore {
public:
    MarketMakingFilter() = default;
    MarketMakingFilter(std::string profilePath, ProfileWriteGuard* guard) : CFilterStore(std::move(profilePath), guard) {}

    static constexpr const char16_t* kSection = u"MarketMakingFilter";
    // The hidden-instrument list kept in the same section by the market-making option page.
    static constexpr const char16_t* kHiddenIssuesKey = u"HiddenIssues";

    // The section is rewritten with the "HiddenIssues" line kept as it is in the file.
    void Save() override;
    // False when neither key is held: nothing is marked for market making by default.
    bool Contains(const QString& generalKey, const QString& specificKey, const QString& value) const override;
    QString GetSectionName() const override { return QString::fromUtf16(kSection); }

protected:
    bool IsReservedKey(const QString& key) const override;
};

class CIniSectionMap {
public:
    // Loads the section at once (the application's profile and the windows' write guard).
    explicit CIniSectionMap(const QString& section);
    CIniSectionMap(const QString& section, std::string profilePath, ProfileWriteGuard* guard);

    // Deletes the section and writes every key and value in key order.
    void Save();
    // Sets the value (an empty value is stored). False, nothing changed, for a key or value the
    // line form cannot hold (empty key, longer than 255, "=" in the key, a line break in either).
    bool Set(const QString& key, const QString& value);
    // The stored value (also an empty one), or def when the key is absent.
    QString Get(const QString& key, const QString& def = QString()) const;

    const QString& Section() const { return section_; }
    const std::map<QString, QString>& Values() const { return values_; }

private:
    void Load();
    ProfileWriteGuard& Guard() const;

    QString section_;
    std::string path_;
    ProfileWriteGuard* guard_;
    std::map<QString, QString> values_;
};

// ---- the program-wide objects ---------------------------------------------------------------------

// Start-up, after the global caches and before the main frame: CustomersFilter (then LoadDefaults),
// MarketMakingFilter (then Load), the section maps "DefaultCurrency" and "DefaultRegDays" (each
// loads at once); both stores are installed as the data model's filter stores. A second call does
// nothing.
void CreateFilterStores();
// Exit: uninstalls and deletes both stores without saving, saves and deletes both section maps.
void DestroyFilterStores();

// The live objects; null before CreateFilterStores and after DestroyFilterStores.
CustomersFilter* GetCustomersFilter();
MarketMakingFilter* GetMarketMakingFilter();
CIniSectionMap* GetDefaultCurrencyMap();
CIniSectionMap* GetDefaultRegDaysMap();
