/*
 * Keeps keyed lists of texts and single values in memory, backed by sections of the profile file.
 * A list is read by Load, looked up by specific key and then by general key, replaced by SetList,
 * which tells the observers, and written by Save, which deletes the section and writes it anew.
 * One filter carries default customers beside its lists; the other carries a reserved line through
 * its saves. dataLock_ guards the lists and is released before observers run. The program-wide
 * objects are created, registered and destroyed together at the end.
 */
#include "FilterStores.h"

#include "DSTableBase.h"
#include "Profile.h"
#include "ProfileWriteGuard.h"
#include "ViewRate.h" // WindowProfileWriteGuard

#include <algorithm>
#include <memory>
#include <optional>

namespace {

std::u16string U16(const QString& s) { return s.toStdU16String(); }
QString Q(const std::u16string& s) { return QStringView(s).toString(); }

bool HasLineBreak(const QString& s) { return s.contains(u'\r') || s.contains(u'\n'); }

// A key the line form can hold: the profile ends a key at the first "=" and trims it.
bool IsWritableKey(const QString& key)
{
    // A leading "[" or ";" would read as a section header or a comment. Written with the list
    // "X;", a key "A=B" would come back as key "A" with the value "B=X;".
    return !key.isEmpty() && key.size() <= CFilterStore::kMaxText && !key.contains(u'=') && !HasLineBreak(key) &&
           key.trimmed() == key && !key.startsWith(u'[') && !key.startsWith(u';');
}

bool IsWritableItem(const QString& item)
{
    // A ";" inside an item would split it on reading: "A;B" comes back as "A" and "B". An empty
    // item is allowed and is written as a lone ";".
    return item.size() <= CFilterStore::kMaxText && !item.contains(u';') && !HasLineBreak(item);
}

bool IsWritableValue(const QString& value) { return value.size() <= CFilterStore::kMaxText && !HasLineBreak(value); }

// The items of a stored list value: each item ends at a ";", text after the last ";" is no item.
QStringList SplitItems(const QString& value)
{
    // For "A;;B;C" the result is "A", "" and "B", because C has no closing ";".
    QStringList items;
    qsizetype start = 0;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != u';')
            continue;
        QString item = value.mid(start, i - start);
        // An item that is too long is left out, but start still moves past it, so the items after
        // it are read correctly.
        if (item.size() <= CFilterStore::kMaxText)
            items.push_back(std::move(item));
        start = i + 1;
    }
    return items;
}

// A whole-list search: a list read from a hand-edited file need not be in order, and a bisection
// would then miss items it holds.
bool Holds(const QStringList& list, const QString& value) { return std::find(list.begin(), list.end(), value) != list.end(); }

// The last item gets its ";" too, or SplitItems would drop it: A and B become "A;B;". An empty
// list gives an empty value.
QString JoinItems(const QStringList& items)
{
    QString value;
    for (const QString& item : items) {
        value += item;
        value += u';';
    }
    return value;
}

} // namespace

// ---- CFilterStore ---------------------------------------------------------------------------------

CFilterStore::CFilterStore() : CFilterStore(AppProfilePath(), nullptr) {}

CFilterStore::CFilterStore(std::string profilePath, ProfileWriteGuard* guard)
    : path_(std::move(profilePath)), guard_(guard)
{
}

CFilterStore::~CFilterStore() = default;

ProfileWriteGuard& CFilterStore::Guard() const { return guard_ ? *guard_ : WindowProfileWriteGuard(); }

// Load and SetList both ask this, so a subclass can keep a line of its section out of lists_.
bool CFilterStore::IsReservedKey(const QString&) const { return false; }

void CFilterStore::Load()
{
    // The profile answers the whole section at once, however long it is.
    const ProfileLines lines = ProfileFile(path_).GetSection(U16(GetSectionName()));
    std::lock_guard lock(dataLock_);
    for (const auto& [key16, value16] : lines) {
        const QString key = Q(key16);
        if (key.isEmpty() || key.size() > kMaxText || IsReservedKey(key))
            continue;
        // lists_ is not cleared first: a key missing from the file keeps the list it has in
        // memory.
        lists_[key] = SplitItems(Q(value16));
    }
}

void CFilterStore::Save()
{
    const std::u16string section = U16(GetSectionName());
    ProfileWriteGuard& guard = Guard();
    // Deleting first is what takes the lines of removed keys out of the file. It also drops lines
    // that are not in lists_, so a subclass that has such lines must write them again.
    guard.DeleteSection(section);
    std::lock_guard lock(dataLock_);
    for (const auto& [key, list] : lists_)
        guard.Write(section, U16(key), U16(JoinItems(list)));
}

// The caller must hold dataLock_ for as long as it uses the result, which points into lists_. A
// list under the specific key wins even when it is empty; the general key counts when the specific
// one is empty or has no entry.
const QStringList* CFilterStore::ChooseLocked(const QString& generalKey, const QString& specificKey) const
{
    if (!specificKey.isEmpty()) {
        auto it = lists_.find(specificKey);
        if (it != lists_.end())
            return &it->second;
    }
    auto it = lists_.find(generalKey);
    return it != lists_.end() ? &it->second : nullptr;
}

bool CFilterStore::GetList(const QString& generalKey, const QString& specificKey, QStringList& out) const
{
    std::lock_guard lock(dataLock_);
    const QStringList* list = ChooseLocked(generalKey, specificKey);
    if (!list)
        return false;
    out = *list;
    return true;
}

bool CFilterStore::SetList(const QString& key, const QStringList& list)
{
    if (!IsWritableKey(key) || IsReservedKey(key))
        return false;
    QStringList items;
    // Items that cannot be written are dropped and the rest is stored, still with a true result.
    for (const QString& item : list)
        if (IsWritableItem(item))
            items.push_back(item);
    std::sort(items.begin(), items.end());
    {
        std::lock_guard lock(dataLock_);
        lists_[key] = std::move(items);
    }
    // Data lock released: a re-open takes the Data-Server lock, which must come first.
    std::lock_guard lock(observerLock_);
    // The walk uses a copy, so a change to observers_ during a callback cannot upset it.
    // observerLock_ stays held to the end, so RemoveObserver on another thread waits until the
    // callbacks are done.
    const std::vector<Observer> observers = observers_;
    for (const Observer& o : observers) {
        if (o.table)
            o.table->OpenDynamic();
        else if (o.observer)
            o.observer->OnFilterStoreChanged();
    }
    return true;
}

// Changes memory alone: observers are not told, and the line leaves the file at the next Save.
void CFilterStore::Remove(const QString& key)
{
    std::lock_guard lock(dataLock_);
    lists_.erase(key);
}

bool CFilterStore::Contains(const QString& generalKey, const QString& specificKey, const QString& value) const
{
    std::lock_guard lock(dataLock_);
    const QStringList* list = ChooseLocked(generalKey, specificKey);
    // No list means no restriction, so any value passes; an existing but empty list lets none
    // pass.
    if (!list)
        return true;
    return Holds(*list, value);
}

bool CFilterStore::HasKey(const QString& key) const
{
    std::lock_guard lock(dataLock_);
    return lists_.count(key) != 0;
}

QStringList CFilterStore::Keys() const
{
    std::lock_guard lock(dataLock_);
    QStringList keys;
    for (const auto& entry : lists_)
        keys.push_back(entry.first);
    return keys;
}

void CFilterStore::AddObserver(DSTableBase* table)
{
    if (!table)
        return;
    std::lock_guard lock(observerLock_);
    // One of the two pointers is set and the other null, which is how SetList picks the callback.
    // Adding a table twice makes two entries, and a removal takes out one.
    observers_.push_back({table, nullptr});
}

bool CFilterStore::RemoveObserver(DSTableBase* table)
{
    std::lock_guard lock(observerLock_);
    auto it = std::find_if(observers_.begin(), observers_.end(), [&](const Observer& o) { return o.table == table; });
    if (it == observers_.end())
        return false;
    observers_.erase(it);
    return true;
}

void CFilterStore::AddObserver(FilterStoreObserver* observer)
{
    if (!observer)
        return;
    std::lock_guard lock(observerLock_);
    observers_.push_back({nullptr, observer});
}

void CFilterStore::RemoveObserver(FilterStoreObserver* observer)
{
    std::lock_guard lock(observerLock_);
    auto it = std::find_if(observers_.begin(), observers_.end(),
                           [&](const Observer& o) { return o.observer == observer; });
    if (it != observers_.end())
        observers_.erase(it);
}

// ---- CustomersFilter ------------------------------------------------------------------------------

void CustomersFilter::LoadDefaults()
{
    Load();
    // Read whole: a cut section would lose defaults that the next save cannot bring back.
    for (const auto& [key16, value16] : ProfileFile(ProfilePath()).GetSection(kDefaultsSection)) {
        const QString key = Q(key16);
        const QString value = Q(value16);
        if (key.isEmpty() || key.size() > kMaxText || value.size() > kMaxText)
            continue;
        defaults_[key] = value;
    }
}

void CustomersFilter::Save()
{
    CFilterStore::Save();
    ProfileWriteGuard& guard = Guard();
    for (const auto& [key, customer] : defaults_)
        guard.Write(kDefaultsSection, U16(key), U16(customer));
}

QString CustomersFilter::GetDefaultCustomer(const QString& generalKey, const QString& specificKey) const
{
    if (!specificKey.isEmpty()) {
        auto it = defaults_.find(specificKey);
        if (it != defaults_.end())
            return it->second;
    }
    auto it = defaults_.find(generalKey);
    return it != defaults_.end() ? it->second : QString();
}

bool CustomersFilter::SetDefaultCustomer(const QString& key, const QString& customer)
{
    // On false the old default remains. A new one stays in memory until Save, and unlike SetList
    // this tells no observer.
    if (!IsWritableKey(key) || !IsWritableValue(customer))
        return false;
    defaults_[key] = customer;
    return true;
}

// ---- MarketMakingFilter ---------------------------------------------------------------------------

bool MarketMakingFilter::IsReservedKey(const QString& key) const
{
    // Profile keys compare without regard to case.
    return key.compare(QString::fromUtf16(kHiddenIssuesKey), Qt::CaseInsensitive) == 0;
}

void MarketMakingFilter::Save()
{
    // Keep the hidden-instrument line as it stands in the file.
    std::optional<std::u16string> hidden;
    // Must be read before CFilterStore::Save, which deletes the section. Load and SetList refuse
    // the reserved key, so the line is not in lists_ and the base save would lose it. The first
    // match is kept.
    for (const auto& [key, value] : ProfileFile(ProfilePath()).GetSection(kSection))
        if (!hidden && IsReservedKey(Q(key)))
            hidden = value;
    CFilterStore::Save();
    if (hidden)
        Guard().Write(kSection, kHiddenIssuesKey, *hidden);
}

bool MarketMakingFilter::Contains(const QString& generalKey, const QString& specificKey, const QString& value) const
{
    std::lock_guard lock(dataLock_);
    const QStringList* list = ChooseLocked(generalKey, specificKey);
    // The opposite of the base rule: without a list nothing is marked, so the answer is false.
    return list && Holds(*list, value);
}

// ---- CIniSectionMap -------------------------------------------------------------------------------

CIniSectionMap::CIniSectionMap(const QString& section) : CIniSectionMap(section, AppProfilePath(), nullptr) {}

CIniSectionMap::CIniSectionMap(const QString& section, std::string profilePath, ProfileWriteGuard* guard)
    : section_(section), path_(std::move(profilePath)), guard_(guard)
{
    Load();
}

ProfileWriteGuard& CIniSectionMap::Guard() const { return guard_ ? *guard_ : WindowProfileWriteGuard(); }

void CIniSectionMap::Load()
{
    // Read whole: Save rewrites the section from the map, so a cut read would lose entries.
    for (const auto& [key16, value16] : ProfileFile(path_).GetSection(U16(section_))) {
        const QString key = Q(key16);
        const QString value = Q(value16);
        if (key.isEmpty() || key.size() > CFilterStore::kMaxText || value.size() > CFilterStore::kMaxText)
            continue;
        values_.emplace(key, value); // the first of duplicate keys wins, as the profile reads them
    }
}

void CIniSectionMap::Save()
{
    const std::u16string section = U16(section_);
    ProfileWriteGuard& guard = Guard();
    guard.DeleteSection(section);
    for (const auto& [key, value] : values_)
        guard.Write(section, U16(key), U16(value));
}

bool CIniSectionMap::Set(const QString& key, const QString& value)
{
    if (!IsWritableKey(key) || !IsWritableValue(value))
        return false;
    values_[key] = value;
    return true;
}

QString CIniSectionMap::Get(const QString& key, const QString& def) const
{
    auto it = values_.find(key);
    // def stands in for a missing key; a stored empty value is returned as it is.
    return it != values_.end() ? it->second : def;
}

// ---- the program-wide objects ---------------------------------------------------------------------

namespace {
std::unique_ptr<CustomersFilter> g_customers;
std::unique_ptr<MarketMakingFilter> g_marketMaking;
std::unique_ptr<CIniSectionMap> g_defaultCurrency;
std::unique_ptr<CIniSectionMap> g_defaultRegDays;
} // namespace

void CreateFilterStores()
{
    if (g_customers)
        return;
    g_customers = std::make_unique<CustomersFilter>();
    g_customers->LoadDefaults();
    g_marketMaking = std::make_unique<MarketMakingFilter>();
    g_marketMaking->Load();
    g_defaultCurrency = std::make_unique<CIniSectionMap>(QStringLiteral("DefaultCurrency"));
    g_defaultRegDays = std::make_unique<CIniSectionMap>(QStringLiteral("DefaultRegDays"));
    // Registered after loading, so code that reaches the stores through these pointers finds them
    // filled.
    SetCustomersFilterStore(g_customers.get());
    SetMarketMakingFilterStore(g_marketMaking.get());
}

void DestroyFilterStores()
{
    // Cleared just when it still refers to this object, so another store registered since then
    // stays. This must precede the reset below, or the pointer would dangle.
    if (GetCustomersFilterStore() == g_customers.get())
        SetCustomersFilterStore(nullptr);
    if (GetMarketMakingFilterStore() == g_marketMaking.get())
        SetMarketMakingFilterStore(nullptr);
    g_customers.reset();
    g_marketMaking.reset();
    // The two maps are written here, but the filters are not: they reach the file when their Save
    // is called, as FilterPageEdits::Apply does. A second call finds null pointers and saves
    // nothing.
    if (g_defaultCurrency)
        g_defaultCurrency->Save();
    if (g_defaultRegDays)
        g_defaultRegDays->Save();
    g_defaultCurrency.reset();
    g_defaultRegDays.reset();
}

// Ownership stays here: the pointer is valid until DestroyFilterStores, and it is null before
// creation, which CFilterPage checks for.
CustomersFilter* GetCustomersFilter() { return g_customers.get(); }
MarketMakingFilter* GetMarketMakingFilter() { return g_marketMaking.get(); }
CIniSectionMap* GetDefaultCurrencyMap() { return g_defaultCurrency.get(); }
CIniSectionMap* GetDefaultRegDaysMap() { return g_defaultRegDays.get(); }
