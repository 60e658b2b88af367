/*
 * Keeps two parallel sets of colour groups, the built-in ones and those in use, and moves the
 * latter to and from the application's profile. Lookups are binary searches, so groups must stay
 * sorted by id and items by index. Profile writes pass through one guard and are skipped once it
 * reports failure. The currency group also grows at run time: its listener copies codes on the
 * source's thread and posts them to the UI thread, where they are added, coloured from the profile
 * and announced to the windows. Live currency groups share one source, which goes with the last of
 * them.
 */
#include "ColorTable.h"

#include "Profile.h"
#include "ProfileWriteGuard.h"
#include "ViewRate.h"
#include "XHandle.h"

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <initializer_list>

CColorTable* theColorTable = nullptr;

namespace {

constexpr char16_t kSection[] = u"ColorTable";
constexpr char16_t kCurrencyListKey[] = u"CurrencyList";

// The noreturn mark lets Usual end in this call with no return statement after it.
[[noreturn]] void ThrowSearch() { throw XHandle(4, nullptr, 0, nullptr, 16); }

// Null selects the process's own guard. The release store in SetColorTableWriteGuard pairs with
// the acquire load in Guard(), so a thread that sees a new pointer also sees the guard behind it
// fully built. The pointer is not owned: the guard must outlive its use here.
std::atomic<ProfileWriteGuard*> g_guard{nullptr};

ProfileWriteGuard& Guard()
{
    ProfileWriteGuard* g = g_guard.load(std::memory_order_acquire);
    return g ? *g : ProfileWriteGuard::Instance();
}

// Reads and writes go to the profile in effect at the moment of the call.
int ReadInt(const QString& key, int def) { return AppProfile().GetInt(kSection, key.toStdU16String(), def); }

QString ReadString(const QString& key)
{
    return QStringView(AppProfile().GetString(kSection, key.toStdU16String())).toString();
}

// The caller gets no result. A failed write is recorded in the guard, which the next call asks
// before it touches the profile, so one bad write can stop the rest of a SaveAll instead of being
// retried for every item.
void WriteValue(const QString& key, const QString& value)
{
    ProfileWriteGuard& guard = Guard();
    if (guard.IsFailed())
        return;
    ProfileFile profile = AppProfile();
    const std::u16string k = key.toStdU16String();
    const std::u16string v = value.toStdU16String();
    // An unchanged value is not written again: saving the whole table stays cheap.
    if (const auto old = profile.Find(kSection, k); old && *old == v)
        return;
    if (!profile.WriteString(kSection, k, v))
        guard.MarkFailed();
}

// Group "Orders" and item "Grid" give the key "Orders:Grid". The names in the tables below are
// therefore part of the stored format: after a rename, colours saved under the old key are no
// longer found.
QString ItemKey(const QString& group, const QString& item) { return group + QLatin1Char(':') + item; }

// ---- The built-in groups ----

struct ItemDefault {
    std::int32_t index;
    const char* name;
    // Byte order is blue, green, red from the high end: 0x0000FF is red and 0xFF0000 is blue.
    COLORREF color;
};

// The usual default of every fixed item (stripes are per group).
const ItemDefault kUsual[] = {
    {2, "Bk", 0xFFFFFF},
    {3, "Stripe", 0xFFFFFF},
    {4, "Grid", 0xDFDFDF},
    {5, "Text", GetSysColor(COLOR_WINDOWTEXT)},
    {6, "HighlightText", GetSysColor(COLOR_HIGHLIGHTTEXT)},
    {7, "SelectionAct", GetSysColor(COLOR_HIGHLIGHT)},
    {8, "SelectionInact", GetSysColor(COLOR_BTNFACE)},
    {13, "Up", 0x008000},
    {14, "Down", 0x0000FF},
    {15, "Active", 0x0000FF},
    {16, "ActiveNotQEL", 0xCC0099},
    {17, "New", 0xFF0000},
    {18, "Inactive", 0x7F7F7F},
    {19, "Deleted", 0x7F7F7F},
    {32, "ContraLimits", 0x7F7F7F},
    {34, "Sign", 0xFF00FF},
    {35, "ContraSign", 0x808000},
    {36, "StopOrder", 0x0080FF},
    {37, "TradeEOMActive", 0x800080},
    {38, "RepoBAZ", 0x000080},
    {39, "RepoBAH", 0x0080FF},
    {40, "RepoBAKChanged", 0x808000},
    {41, "RepoBACChanged", 0x800080},
    {75, "Gate", 0xC08080},
};

// Level colours of the aggregated order book.
const ItemDefault kLevels[] = {
    {77, "AskBackOutside", 0x4B9700}, {78, "AskForeOutside", 0xFFFFFF}, {79, "AskBack_4", 0x33CA00},
    {80, "AskFore_4", 0xFFFFFF},      {81, "AskBack_3", 0x00F900},      {82, "AskFore_3", 0x000000},
    {83, "AskBack_2", 0x8FFF6A},      {84, "AskFore_2", 0x000000},      {85, "AskBack_1", 0xC5FF8A},
    {86, "AskFore_1", 0x000000},      {87, "AskBack_0", 0xE2FFC6},      {88, "AskFore_0", 0x000000},
    {89, "TradeBack", 0x66E3E0},      {90, "TradeFore", 0x000000},      {91, "BidBack_0", 0xDDDDFF},
    {92, "BidFore_0", 0x000000},      {93, "BidBack_1", 0xB3B3FF},      {94, "BidFore_1", 0x000000},
    {95, "BidBack_2", 0x8A8AFF},      {96, "BidFore_2", 0x000000},      {97, "BidBack_3", 0x6A6AFF},
    {98, "BidFore_3", 0xFFFFFF},      {99, "BidBack_4", 0x0000EC},      {100, "BidFore_4", 0xFFFFFF},
    {101, "BidBackOutside", 0x0000BB}, {102, "BidForeOutside", 0xFFFFFF},
};

// An index used in one of the sets below must have a row in kUsual, otherwise building the table
// throws. The level indices 77 to 102 are not there, which is why BuildDefaults appends them
// directly.
const ItemDefault& Usual(std::int32_t index)
{
    for (const ItemDefault& d : kUsual)
        if (d.index == index)
            return d;
    ThrowSearch();
}

using Indices = std::vector<std::int32_t>;
// The sets build on each other: B is C plus the state colours 13 to 15 and 17 to 19, and A is B
// plus 36. Index 16 is in none of them and is added by the groups that want it.
const Indices kSetC = {2, 3, 4, 5, 6, 7, 8};
const Indices kSetB = {2, 3, 4, 5, 6, 7, 8, 13, 14, 15, 17, 18, 19};
const Indices kSetA = {2, 3, 4, 5, 6, 7, 8, 13, 14, 15, 17, 18, 19, 36};

// The base comes by value, so the shared set stays as it is. Extra indices land at the end,
// whatever their size: the result may be out of order until the group is sorted.
Indices Plus(Indices base, std::initializer_list<std::int32_t> more)
{
    base.insert(base.end(), more);
    return base;
}

struct Override {
    std::int32_t index;
    COLORREF color;
};

// Up, Down, New black; Active blue; Inactive light grey.
const std::vector<Override> kDarkStates = {{13, 0x000000}, {14, 0x000000}, {17, 0x000000}, {15, 0xFF0000}, {18, 0xACACAC}};

// Builds a group from the usual colours. The stripe argument replaces the usual colour of item 3,
// and overrides are applied last, so they win over both; an override whose index is not among the
// items has no effect. For "Calls", item 18 starts as 0x7F7F7F and ends as 0xACACAC from
// kDarkStates.
std::unique_ptr<CColorGroup> MakeGroup(std::int32_t id, const char* name, const Indices& items, COLORREF stripe,
                                       const std::vector<Override>& overrides = {})
{
    auto g = std::make_unique<CColorGroup>(id, QString::fromLatin1(name));
    for (std::int32_t index : items) {
        const ItemDefault& d = Usual(index);
        COLORREF color = index == 3 ? stripe : d.color;
        for (const Override& o : overrides)
            if (o.index == index)
                color = o.color;
        g->AppendItem(QString::fromLatin1(d.name), index, color);
    }
    return g;
}

// ---- The shared currency source ----

std::function<std::unique_ptr<CurrencyRowSource>()>& SourceFactory()
{
    static std::function<std::unique_ptr<CurrencyRowSource>()> f;
    return f;
}

// Null when no factory was set or no currency group is alive, so users of the source test it
// first.
std::unique_ptr<CurrencyRowSource>& SharedSource()
{
    static std::unique_ptr<CurrencyRowSource> s;
    return s;
}

// A CColorTable holds two currency groups, one in each set, and a copy of the table adds two more.
// The count keeps the source alive while a working copy comes and goes.
int g_liveCurrencyGroups = 0; // UI thread only

std::function<void(std::function<void()>)>& Poster()
{
    static std::function<void(std::function<void()>)> p;
    return p;
}

// A poster that was set takes precedence over the application object. The queued connection makes
// the work run later from the event loop of the application object's thread, even when this is
// called on that thread. With neither, it runs at once on the calling thread.
void PostToUi(std::function<void()> fn)
{
    if (Poster()) {
        Poster()(std::move(fn));
    } else if (QCoreApplication* app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
    } else {
        fn();
    }
}

} // namespace

void SetColorTableWriteGuard(ProfileWriteGuard* guard) { g_guard.store(guard, std::memory_order_release); }

ProfileWriteGuard& ColorTableWriteGuard() { return Guard(); }

void SetCurrencySourceFactory(std::function<std::unique_ptr<CurrencyRowSource>()> factory)
{
    SourceFactory() = std::move(factory);
}

void SetUiPoster(std::function<void(std::function<void()>)> poster) { Poster() = std::move(poster); }

// ---- CColorItem ----

CColorItem::CColorItem(QString name, std::int32_t index, COLORREF color)
    : name_(std::move(name)), index_(index), color_(color)
{
}

std::unique_ptr<CColorItem> CColorItem::Clone() const { return std::make_unique<CColorItem>(name_, index_, color_); }

void CColorItem::Load(const QString& group)
{
    // Stored signed; not range-checked.
    color_ = static_cast<COLORREF>(ReadInt(ItemKey(group, name_), static_cast<int>(color_)));
}

// The cast keeps the bits: 0xFFFFFF is stored as 16777215, and a colour with its top bit set
// becomes a negative number that the cast in CColorItem::Load turns back into the same colour.
void CColorItem::Save(const QString& group) const
{
    WriteValue(ItemKey(group, name_), QString::number(static_cast<int>(color_)));
}

// ---- CColorGroup ----

CColorGroup::CColorGroup(std::int32_t id, QString name) : id_(id), name_(std::move(name)) {}

CColorGroup::CColorGroup(const CColorGroup& other) : id_(other.id_), name_(other.name_)
{
    items_.reserve(other.items_.size());
    for (const auto& item : other.items_)
        items_.push_back(item->Clone());
}

std::unique_ptr<CColorGroup> CColorGroup::Clone() const { return std::make_unique<CColorGroup>(*this); }

void CColorGroup::Load()
{
    for (auto& item : items_)
        item->Load(name_);
}

void CColorGroup::Save()
{
    for (const auto& item : items_)
        item->Save(name_);
}

void CColorGroup::AppendItem(const QString& name, std::int32_t index, COLORREF color)
{
    items_.push_back(std::make_unique<CColorItem>(name, index, color));
}

void CColorGroup::SortItems()
{
    std::stable_sort(items_.begin(), items_.end(), [](const auto& a, const auto& b) { return a->Index() < b->Index(); });
}

// The copies are complete before items_ is replaced, so a failure while copying leaves the old
// items in place, and passing the group itself as the source works too. References to the old
// items are invalid afterwards.
void CColorGroup::AssignItems(const CColorGroup& source)
{
    ColorItems copy;
    copy.reserve(source.items_.size());
    for (const auto& item : source.items_)
        copy.push_back(item->Clone());
    items_ = std::move(copy);
}

// ---- CColorTableBase ----

CColorTableBase::CColorTableBase(const CColorTableBase& other)
{
    // Clone is virtual, so the currency group is copied as a currency group, with a listener of
    // its own, rather than cut down to a plain group.
    for (const auto& g : other.current_)
        current_.push_back(g->Clone());
    for (const auto& g : other.defaults_)
        defaults_.push_back(g->Clone());
}

// The group objects stay and only their items are exchanged, so the currency group keeps its
// listener and its save-on-destroy setting. A group without a counterpart in the source keeps its
// items, and a group found in the source alone is ignored.
CColorTableBase& CColorTableBase::operator=(const CColorTableBase& other)
{
    if (this == &other)
        return *this;
    const auto assign = [](ColorGroups& to, const ColorGroups& from) {
        for (auto& g : to) {
            const auto it = std::find_if(from.begin(), from.end(), [&](const auto& s) { return s->Id() == g->Id(); });
            if (it != from.end())
                g->AssignItems(**it);
        }
    };
    assign(current_, other.current_);
    assign(defaults_, other.defaults_);
    return *this;
}

CColorTableBase::~CColorTableBase()
{
    defaults_.clear();
    current_.clear();
}

void CColorTableBase::BuildDefaults(ColorGroups&) {}

void CColorTableBase::LoadAll()
{
    for (auto& g : current_)
        g->Load();
}

void CColorTableBase::SaveAll()
{
    for (auto& g : current_)
        g->Save();
}

// lower_bound gives the first group whose id is not less than the one sought, which is not yet a
// match: with groups 10, 11 and 42, a search for 12 stops at 42. The second test turns such a near
// miss into the exception.
std::size_t CColorTableBase::FindGroupPos(const ColorGroups& groups, std::int32_t id)
{
    const auto it = std::lower_bound(groups.begin(), groups.end(), id, [](const auto& g, std::int32_t v) { return g->Id() < v; });
    if (it == groups.end() || (*it)->Id() != id)
        ThrowSearch();
    return static_cast<std::size_t>(it - groups.begin());
}

std::size_t CColorTableBase::FindItemPos(const ColorItems& items, std::int32_t index)
{
    const auto it = std::lower_bound(items.begin(), items.end(), index,
                                     [](const auto& i, std::int32_t v) { return i->Index() < v; });
    if (it == items.end() || (*it)->Index() != index)
        ThrowSearch();
    return static_cast<std::size_t>(it - items.begin());
}

// The reserved values are answered before any search, so a window without a colour assigned can
// ask without an exception. SetColor makes no such exemption.
COLORREF CColorTableBase::GetColor(std::int32_t groupId, std::int32_t itemIndex) const
{
    if (groupId == kNoColorGroup || itemIndex == kNoColorItem)
        return kNoColor;
    const CColorGroup& g = *current_[FindGroupPos(current_, groupId)];
    return g.Items()[FindItemPos(g.Items(), itemIndex)]->Color();
}

void CColorTableBase::SetColor(std::int32_t groupId, std::int32_t itemIndex, COLORREF color)
{
    CColorGroup& g = *current_[FindGroupPos(current_, groupId)];
    g.Items()[FindItemPos(g.Items(), itemIndex)]->SetColor(color);
}

// Fixed items use the same index in every group, "Bk" being 2 throughout, so the group of the
// first hit does not matter for them. A currency's index depends on the order in which the codes
// were added.
std::int32_t CColorTableBase::FindItemIndex(const QString& name) const
{
    for (const auto& g : current_)
        for (const auto& item : g->Items())
            if (item->Name() == name)
                return item->Index();
    return kNoColorItem;
}

std::int32_t CColorTableBase::FindGroupId(const QString& name) const
{
    for (const auto& g : current_)
        if (g->Name() == name)
            return g->Id();
    return kNoColorGroup;
}

// Every lookup, in both sets, comes before the first change, so a miss throws with the colours
// untouched.
int CColorTableBase::ResetToDefault(std::int32_t groupId, std::int32_t itemIndex)
{
    CColorGroup& cur = *current_[FindGroupPos(current_, groupId)];
    const CColorGroup& def = *defaults_[FindGroupPos(defaults_, groupId)];
    if (itemIndex == kNoColorItem) {
        cur.AssignItems(def);
        return 1;
    }
    CColorItem& item = *cur.Items()[FindItemPos(cur.Items(), itemIndex)];
    const CColorItem& builtIn = *def.Items()[FindItemPos(def.Items(), itemIndex)];
    item.SetColor(builtIn.Color());
    return 1;
}

// ---- CColorTable ----

CColorTable::CColorTable()
{
    // These virtual calls reach this class's BuildDefaults because its constructor body is already
    // running; from the base constructor they would reach the empty one. LoadAll has to come last,
    // since loading goes through the items that exist and uses their present colours as defaults.
    BuildDefaults(defaults_);
    BuildDefaults(current_);
    LoadAll();
    // Only the program's current currency group stores its list and colours when destroyed.
    for (auto& g : current_)
        if (auto* c = dynamic_cast<CCurrencyColorGroup*>(g.get()))
            c->SetSaveOnDestroy(true);
}

// SaveAll must run here, while the groups still exist; the base destructor then clears them.
// SaveAll writes colours but not the currency list, which the current currency group writes as it
// is destroyed. That group saves its colours a second time, and WriteValue skips those already
// stored.
CColorTable::~CColorTable() { SaveAll(); }

void CColorTable::BuildDefaults(ColorGroups& v)
{
    v.push_back(MakeGroup(42, "Quote Retrieval", kSetA, 0xF0FFFF, {{8, 0xC0C0C0}}));
    {
        auto g = MakeGroup(70, "Aggregated Orders", kSetA, 0xF0FFFF, {{8, 0xC0C0C0}});
        for (const ItemDefault& d : kLevels)
            g->AppendItem(QString::fromLatin1(d.name), d.index, d.color);
        g->SortItems();
        v.push_back(std::move(g));
    }
    v.push_back(MakeGroup(71, "Orders", kSetC, 0xFFF0FF));
    v.push_back(MakeGroup(47, "Market Minder", kSetA, 0xFFFFF0));
    v.push_back(MakeGroup(53, "Market View", kSetA, 0xFFFFF0));
    v.push_back(MakeGroup(45, "Firm Minder", Plus(kSetA, {75}), 0xFFF0F0));
    v.push_back(MakeGroup(44, "Instruments", kSetB, 0xF0FFF0));
    v.push_back(MakeGroup(46, "Firms", kSetB, 0xFFF0FF));
    v.push_back(MakeGroup(43, "Trades", kSetB, 0xF0F0FF));
    v.push_back(MakeGroup(49, "Reports", Plus(kSetB, {34, 35, 37, 38, 39, 40, 41}), 0xF0FFF8));
    // Index 16 is appended behind 19 here and moves between 15 and 17 in the sort below.
    v.push_back(MakeGroup(48, "News", Plus(kSetB, {16}), 0xF0F0F0,
                          {{13, 0x000000}, {14, 0x000000}, {17, 0x000000}, {18, 0x000000}}));
    v.push_back(MakeGroup(52, "Save Order", Plus(kSetB, {32}), 0xFFF0F0, kDarkStates));
    v.push_back(MakeGroup(11, "Registry", kSetB, 0xFFF0F0, kDarkStates));
    v.push_back(MakeGroup(50, "HotLine", {2, 3, 4, 5, 15, 16}, 0x000000, {{2, 0xF0F0F0}, {4, 0x000000}}));
    v.push_back(MakeGroup(51, "Calls", kSetB, 0xF0F0F0, kDarkStates));
    v.push_back(MakeGroup(69, "Settlement Pairs", kSetC, 0xFFF0FF));
    v.push_back(MakeGroup(66, "Assets", kSetB, 0xF0F0F0, kDarkStates));
    v.push_back(MakeGroup(72, "IssueCode", kSetC, 0xFFF0FF));
    v.push_back(MakeGroup(73, "Limits", kSetC, 0xFFF0FF));
    v.push_back(MakeGroup(74, "LegalLimit", kSetC, 0xFFF0FF));
    // The sets are listed in index order, so only the groups with extra items needed a sort.
    for (auto& g : v)
        g->SortItems();
    // Added after the sorting loop because its items already come in ascending index order from
    // AddItem.
    v.push_back(std::make_unique<CCurrencyColorGroup>());
    // FindGroupPos depends on this order. The currency group, pushed last with id 10, ends up
    // first.
    std::stable_sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return a->Id() < b->Id(); });
}

// ---- CCurrencyColorGroup ----

// The group's entry in the source's listener list. It copies the codes on the library's thread and
// hands them to the UI thread; a group destroyed meanwhile drops them.
class CCurrencyColorGroup::Link final : public CurrencyRowListener, public std::enable_shared_from_this<Link> {
public:
    explicit Link(CCurrencyColorGroup* group) : group_(group) {}

    void OnCurrencyReset() override
    {
        // The codes are copied here, during the callback, because the rows may have changed by the
        // time the UI thread gets to them.
        std::vector<QString> codes;
        if (const CurrencyRowSource* s = SharedSource().get())
            for (int row = 0; row < s->RowCount(); ++row)
                if (auto code = s->CodeAt(row))
                    codes.push_back(*code);
        Hand(std::move(codes));
    }

    void OnCurrencyRow(int row) override
    {
        const CurrencyRowSource* s = SharedSource().get();
        if (!s)
            return;
        if (auto code = s->CodeAt(row))
            Hand({*code});
    }

private:
    // The lambda holds a weak reference, so queued work does not keep the link alive. Groups are
    // destroyed on the UI thread, where this work runs as well, so once lock() succeeds the group
    // cannot vanish before ApplyCurrencyCodes returns. weak_from_this needs the link to be owned
    // by a shared_ptr, as Attach arranges.
    void Hand(std::vector<QString> codes)
    {
        if (codes.empty())
            return;
        PostToUi([weak = weak_from_this(), codes = std::move(codes)] {
            if (auto self = weak.lock())
                self->group_->ApplyCurrencyCodes(codes);
        });
    }

    CCurrencyColorGroup* group_;
};

CCurrencyColorGroup::CCurrencyColorGroup() : CColorGroup(kCurrencyGroupId, QStringLiteral("Currency"))
{
    // The source has to exist before Attach, which registers the listener with it. The count goes
    // up even when there is no factory, matching the decrement in the destructor.
    if (g_liveCurrencyGroups++ == 0 && SourceFactory())
        SharedSource() = SourceFactory()();
    Attach();
}

CCurrencyColorGroup::CCurrencyColorGroup(const CCurrencyColorGroup& other) : CColorGroup(other)
{
    if (g_liveCurrencyGroups++ == 0 && SourceFactory())
        SharedSource() = SourceFactory()();
    Attach();
}

// The order matters. The list creates the items that Load then colours. The listener is registered
// before the existing rows are read, so a row arriving in between is not lost; if it is seen
// twice, AddItem refuses the second.
void CCurrencyColorGroup::Attach()
{
    ReadCurrencyList();
    Load();
    link_ = std::make_shared<Link>(this);
    if (CurrencyRowSource* s = SharedSource().get())
        s->AddListener(link_.get());
    AddAllCurrencies();
}

CCurrencyColorGroup::~CCurrencyColorGroup()
{
    // Unregistering comes first because it waits for a callback in progress, which may be reading
    // the shared source or this group. Only then may the link and, with the last group, the source
    // be released.
    if (CurrencyRowSource* s = SharedSource().get())
        s->RemoveListener(link_.get());
    link_.reset(); // work already handed to the UI thread is dropped
    if (--g_liveCurrencyGroups == 0)
        SharedSource().reset();
    if (saveOnDestroy_) {
        WriteCurrencyList();
        Save();
    }
}

std::unique_ptr<CColorGroup> CCurrencyColorGroup::Clone() const { return std::make_unique<CCurrencyColorGroup>(*this); }

COLORREF CCurrencyColorGroup::DefaultColor(const QString& code)
{
    if (code == QLatin1String("USD"))
        return 0xCEDFCE;
    if (code == QLatin1String("RUR"))
        return 0xADDBF7;
    if (code == QLatin1String("PCT"))
        return 0xFFEFD5;
    return GetSysColor(COLOR_BTNFACE);
}

int CCurrencyColorGroup::LiveCount() { return g_liveCurrencyGroups; }

bool CCurrencyColorGroup::HasItem(const QString& code) const
{
    return std::any_of(items_.begin(), items_.end(), [&](const auto& i) { return i->Name() == code; });
}

// The index follows from the position: the first code gets 20 and the twelfth 31, so the limit of
// 12 keeps currencies below 32, the index of ContraLimits. Codes are compared exactly, including
// letter case.
int CCurrencyColorGroup::AddItem(const QString& code, COLORREF color)
{
    if (HasItem(code) || static_cast<int>(items_.size()) >= kMaxItems)
        return 0;
    AppendItem(code, 20 + static_cast<std::int32_t>(items_.size()), color);
    return 1;
}

// The list "EUR,USD," gives EUR index 20 and USD 21; the built-in codes then add PCT as 22 and RUR
// as 23, while USD is refused as present. With an empty list the three get 20 to 22, and with
// twelve codes listed none of them finds room.
void CCurrencyColorGroup::ReadCurrencyList()
{
    const QString list = ReadString(QString::fromUtf16(kCurrencyListKey));
    // Each piece is taken only when a comma follows it.
    qsizetype start = 0;
    for (qsizetype comma = list.indexOf(QLatin1Char(',')); comma >= 0; comma = list.indexOf(QLatin1Char(','), start)) {
        const QString code = list.mid(start, comma - start);
        AddItem(code, DefaultColor(code));
        start = comma + 1;
    }
    for (const char* code : {"PCT", "RUR", "USD"})
        AddItem(QString::fromLatin1(code), DefaultColor(QString::fromLatin1(code)));
}

// The comma after the last code is required, since ReadCurrencyList drops a piece without one. The
// order of the list decides the indices at the next start.
void CCurrencyColorGroup::WriteCurrencyList() const
{
    QString list;
    for (const auto& item : items_)
        list += item->Name() + QLatin1Char(',');
    WriteValue(QString::fromUtf16(kCurrencyListKey), list);
}

void CCurrencyColorGroup::AddCurrencyRow(int row)
{
    const CurrencyRowSource* s = SharedSource().get();
    if (!s)
        return;
    // Codes are gathered first and applied together, so a reload of every row causes one sort, one
    // profile read and at most one notice to the windows. A row without a code leaves the list
    // empty, and ApplyCurrencyCodes then does nothing.
    std::vector<QString> codes;
    if (row == -1) {
        for (int r = 0; r < s->RowCount(); ++r)
            if (auto code = s->CodeAt(r))
                codes.push_back(*code);
    } else if (auto code = s->CodeAt(row)) {
        codes.push_back(*code);
    }
    ApplyCurrencyCodes(codes);
}

// Known codes keep the colour they have, because AddItem refuses them; the button-face colour goes
// to new ones. Once the group is full, the remaining rows have no effect.
void CCurrencyColorGroup::AddAllCurrencies()
{
    const CurrencyRowSource* s = SharedSource().get();
    if (!s)
        return;
    for (int r = 0; r < s->RowCount(); ++r)
        if (auto code = s->CodeAt(r))
            AddItem(*code, GetSysColor(COLOR_BTNFACE));
}

void CCurrencyColorGroup::ApplyCurrencyCodes(const std::vector<QString>& codes)
{
    if (codes.empty())
        return;
    int added = 0;
    for (const QString& code : codes)
        added += AddItem(code, GetSysColor(COLOR_BTNFACE));
    // Load follows the additions so that a new code with a stored colour gets it in place of the
    // button-face colour. The windows are told last, when the colours are final, and not at all if
    // every code was already known or refused.
    SortItems();
    Load();
    // Windows that already show one of these currencies painted it in the unknown grey.
    if (added > 0)
        NoticeCurrencyColorsToAllWindows();
}
