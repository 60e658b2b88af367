/*
 * Gives windows their display currency, its colour and its context-menu items, and keeps the
 * chosen code and the window font in the profile. Currency data comes through one replaceable
 * source, by default the application-wide caches, where a null cache counts as an empty list.
 * Changes of the list arrive on the messaging thread and become posted window messages, with a
 * mutex-guarded set keeping one outstanding per window. A window must call CurrencyListNoticeTaken
 * when it handles the message, or later changes post nothing to it. Between windows a code travels
 * as a pointer inside a sent message, so it is valid only during the call.
 */
#include "ViewRate.h"

#include "ColorTable.h"
#include "CurrencyLists.h"
#include "FeWindow.h"
#include "GlobalCaches.h"
#include "Menus.h"
#include "Profile.h"
#include "ProfileWriteGuard.h"
#include "TableListener.h"
#include "XHandle.h"

#include <QApplication>
#include <QMenu>
#include <QWidget>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <unordered_set>

namespace {

// ---- Notices of the currency list ----

std::mutex& PendingMutex()
{
    // Built on first use and initialised once even when two threads arrive together.
    static std::mutex m;
    return m;
}

// Windows whose notice is posted but not yet taken. Touch it only with PendingMutex held.
std::unordered_set<WindowId>& Pending()
{
    static std::unordered_set<WindowId> s;
    return s;
}

// The context is the window id itself packed into a pointer, not an address, so it must not be
// dereferenced.
WindowId WindowOfContext(void* context)
{
    return static_cast<WindowId>(reinterpret_cast<std::uintptr_t>(context));
}

// Runs on the messaging thread under the Data-Server lock: only posts.
void NoticeReset(void* context) { PostCurrencyListChanged(WindowOfContext(context)); }
// The row positions are dropped: the message carries none, so one posted notice can stand for many
// changes.
void NoticeRange(void* context, std::int32_t, std::int32_t) { PostCurrencyListChanged(WindowOfContext(context)); }
void NoticeRow(void* context, std::int32_t) { PostCurrencyListChanged(WindowOfContext(context)); }

// The slots are reset, move, insert, delete and update. The last three share one function because
// the receiver learns only that something changed.
const TableListener kCurrencyListListener = {NoticeReset, NoticeRange, NoticeRow, NoticeRow, NoticeRow};

// ---- The source over the application-wide caches ----

class CacheViewRateSource final : public ViewRateSource {
public:
    QString DefaultCurrency() override
    {
        return theBaseCurrencyCache ? GetBaseCurrencyText(*theBaseCurrencyCache) : QString();
    }

    bool FindRate(CurRate& rate) override
    {
        // Clearing the rate keeps a figure from an earlier lookup from being shown as current; the
        // currency in the record stays.
        if (!theCurrencyCache) {
            rate.SetRate(QString());
            return false;
        }
        return FindCurrencyRate(*theCurrencyCache, rate);
    }

    std::vector<QString> MenuCurrencies(std::size_t max) override
    {
        std::vector<QString> codes;
        CurrencyNoPctCache* cache = theCurrencyNoPctCache;
        if (!cache)
            return codes;
        // Held from the count to the last row read, so that the messaging thread cannot change the
        // list in between.
        DSLockGuard lock(cache->GetManager(), "ViewRateMenu::Refresh");
        const std::int32_t count = cache->GetRowCount();
        for (std::int32_t i = 0; i < count && codes.size() < max; ++i)
            codes.push_back(cache->RowAt(i).item_name);
        return codes;
    }

    void Join(WindowId window) override
    {
        // Nothing is registered while the cache is null, so a window that joins before the cache
        // exists gets no notices from it.
        if (theCurrencyCache)
            theCurrencyCache->AddListener(&kCurrencyListListener, ContextOfWindow(window));
    }

    void Leave(WindowId window) override
    {
        // Takes the lock the notices run under: none is in progress for this window afterwards.
        if (theCurrencyCache)
            theCurrencyCache->RemoveListener(ContextOfWindow(window));
        // Has to follow RemoveListener. Before it, a last notice could mark the window again, and
        // the mark left behind would silence a later window with the same id.
        CurrencyListNoticeTaken(window);
    }
};

CacheViewRateSource& CachesSource()
{
    static CacheViewRateSource source;
    return source;
}

// Null selects the caches' source. The pointer is not owned: whoever installs a source keeps it
// alive until it is replaced.
ViewRateSource* g_source = nullptr;

void SetMenuItemsEnabled(QMenu* menu, bool enable)
{
    // Covers all ten reserved ids instead of pairs_, because the item of a single extra code is in
    // the menu but not in pairs_.
    for (unsigned id = ViewRateMenu::FirstCommand; id <= ViewRateMenu::LastCommand; ++id)
        EnableMenuItem(menu, id, enable);
}

} // namespace

ViewRateSource& GetViewRateSource() { return g_source ? *g_source : CachesSource(); }

void SetViewRateSource(ViewRateSource* source) { g_source = source; }

void PostCurrencyListChanged(WindowId window)
{
    {
        // The mark is set before the post. In the other order the window could take the notice
        // first, and the mark set afterwards would block every later post. The mutex is released
        // before posting.
        std::lock_guard lock(PendingMutex());
        if (!Pending().insert(window).second)
            return;
    }
    // When the post fails no window will take the notice, so the mark is removed here; otherwise
    // the next change would be swallowed.
    if (!PostFeMessage(window, UM_CURRENCYLISTCHANGED))
        CurrencyListNoticeTaken(window);
}

void CurrencyListNoticeTaken(WindowId window)
{
    // Call this before reading the list again: a change that arrives during the reading then posts
    // a new notice instead of being merged into the one already handled.
    std::lock_guard lock(PendingMutex());
    Pending().erase(window);
}

void NoticeCurrencyColorsToAllWindows()
{
    // Set while a round waits in the event queue. Without a QApplication there are no widgets to
    // tell, so the call does nothing.
    static bool queued = false; // user-interface thread only
    if (queued || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    queued = true;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [] {
            // Reset before the sending, so that a colour learnt while the windows handle the
            // message queues another round.
            queued = false;
            for (QWidget* top : QApplication::topLevelWidgets()) {
                SendFeMessage(top, UM_CURRENCYLISTCHANGED);
                SendToDescendants(top, UM_CURRENCYLISTCHANGED, 0, 0, true);
            }
        },
        Qt::QueuedConnection);
}

bool IsViewRateRoot(QWidget* window)
{
    QWidget* parent = window->parentWidget();
    // A parent that does not know the message leaves the answer 0, which marks the start of a
    // chain. A window without a parent gives false.
    return parent && SendFeMessage(parent, UM_ISFEWINDOW) == 0;
}

const QString* ParentViewRate(QWidget* window)
{
    QWidget* parent = window->parentWidget();
    // The answer is an address carried as an integer, with 0 read as null. Copy the string before
    // anything can change the parent's code.
    const std::intptr_t answer = parent ? SendFeMessage(parent, UM_GETVIEWCURRENCY) : 0;
    return reinterpret_cast<const QString*>(answer);
}

void PassViewCurrency(QWidget* window, const QString& code)
{
    // A copy: the receivers change their own codes, which the caller's reference may refer to.
    const QString current = code;
    // Points at the local copy, which works because the messages are sent, not posted, and are
    // handled before this function returns.
    const auto wparam = reinterpret_cast<std::uintptr_t>(&current);
    if (QWidget* parent = window->parentWidget())
        SendFeMessage(parent, UM_SETVIEWCURRENCY, wparam);
    SendToDescendants(window, UM_SETVIEWCURRENCY, wparam, 0, false);
}

COLORREF CurrencyColor(const QString& code)
{
    constexpr COLORREF kGrey = 0x808080;
    if (!theColorTable)
        return kGrey;
    try {
        return theColorTable->GetColor(kCurrencyGroupId, theColorTable->FindItemIndex(code));
    } catch (const XHandle&) {
        // A name the currency group does not hold.
        return kGrey;
    }
}

// The background is set here because Apply leaves it alone when the code does not change, as
// happens in a window without FEW_RATE whose currency is already empty.
ViewRateState::ViewRateState(std::uint32_t flags) : flags_(flags), background_(GetSysColor(COLOR_BTNFACE)) {}

// ---- ViewRateMenu ----

void ViewRateMenu::Refresh(std::uint32_t bits) { Refresh(bits, GetViewRateSource()); }

void ViewRateMenu::Refresh(std::uint32_t bits, ViewRateSource& source)
{
    // Cleared before the bits are tested, so that BUILDMENU_EMPTYRATES leaves no command of an
    // earlier menu behind.
    pairs_.clear();
    if (bits & BUILDMENU_EMPTYRATES)
        return;
    const std::vector<QString> codes = source.MenuCurrencies(MaxItems);
    // The limit is checked again because an installed source may return more than it was asked
    // for. The first code gets 1023 and a tenth 1032, so ids stay in range and increasing.
    for (std::size_t i = 0; i < codes.size() && i < MaxItems; ++i)
        pairs_.emplace_back(FirstCommand + unsigned(i), codes[i]);
}

void ViewRateMenu::FillMenu(std::uint32_t bits, QMenu* menu, const QString* extra, int extraCount)
{
    FillMenu(bits, menu, GetViewRateSource(), extra, extraCount);
}

void ViewRateMenu::FillMenu(std::uint32_t bits, QMenu* menu, ViewRateSource& source, const QString* extra,
                            int extraCount)
{
    // Runs even for a null menu, so that GetName and FindCommand work from the current list.
    Refresh(bits, source);
    if (!menu)
        return;
    if (!extra)
        extraCount = 0;
    if (bits & BUILDMENU_ADDRATES) {
        // Two or more extra codes are accepted only when the list already holds each of them. One
        // unknown code among them ends the call, so no rate items are added and the delete, enable
        // and disable bits are ignored too.
        bool allKnown = true;
        for (int i = 0; i < extraCount; ++i)
            allKnown = allKnown && FindCommand(extra[i]).has_value();
        if (extraCount > 1 && !allKnown)
            return;
        if (!pairs_.empty() || extraCount == 1)
            AppendSeparator(menu, SeparatorId);
        for (const auto& [id, code] : pairs_)
            AppendMenuItem(menu, id, code + QStringLiteral(" Mode"));
        // A single extra code gets the next free id; with ten currencies listed there is none left.
        if (extraCount == 1 && !allKnown && pairs_.size() < MaxItems)
            AppendMenuItem(menu, FirstCommand + unsigned(pairs_.size()), extra[0] + QStringLiteral(" Mode"));
    }
    // Comes after the adding, so a request with both bits ends without rate items.
    if (bits & BUILDMENU_DELETERATES) {
        DeleteMenuItem(menu, SeparatorId);
        for (unsigned id = FirstCommand; id <= LastCommand; ++id)
            DeleteMenuItem(menu, id);
    }
    if (bits & BUILDMENU_ENABLERATES)
        SetMenuItemsEnabled(menu, true);
    // Last of the edits: with both the enable and the disable bit set, the items end up disabled.
    if (bits & BUILDMENU_DISABLERATES)
        SetMenuItemsEnabled(menu, false);
}

QString ViewRateMenu::GetName(unsigned command, const QString& def, int defFlag) const
{
    // The binary search relies on Refresh adding ids in increasing order. It stops at the first id
    // not below the command, hence the test for equality after it.
    auto it = std::lower_bound(pairs_.begin(), pairs_.end(), command,
                               [](const Pair& p, unsigned id) { return p.first < id; });
    if (it != pairs_.end() && it->first == command)
        return it->second;
    return defFlag == 1 ? def : QString();
}

std::optional<unsigned> ViewRateMenu::FindCommand(const QString& code) const
{
    // A code listed twice gives the lower id.
    for (const auto& [id, name] : pairs_)
        if (name == code)
            return id;
    return std::nullopt;
}

// ---- The stored font text ----

QString FormatLogFont(const LogFont& f)
{
    QString text = f.faceName + QLatin1Char(',');
    // Widened to one type so that 8-bit fields print as numbers and negative sizes keep their
    // sign. The order must match cases 1 to 13 in ParseLogFont, and the face name must contain no
    // comma, which would shift the fields.
    const long long numbers[] = {f.charSet,  f.clipPrecision, f.escapement, f.height,    f.italic,
                                 f.orientation, f.outPrecision, f.pitchAndFamily, f.quality, f.strikeOut,
                                 f.underline, f.weight,       f.width};
    for (long long n : numbers)
        text += QString::number(n) + QLatin1Char(',');
    return text;
}

bool ParseLogFont(const QString& text, LogFont& font)
{
    font = LogFont{};
    font.charSet = 0; // the whole record starts cleared
    constexpr int kFields = 14;
    constexpr qsizetype kMaxFace = 31;
    int field = 0;
    qsizetype pos = 0;
    for (;;) {
        const qsizetype comma = text.indexOf(QLatin1Char(','), pos);
        if (comma < 0)
            return false; // fewer than 14 comma-ended fields
        const QString part = text.mid(pos, comma - pos);
        pos = comma + 1;
        if (field == 0) {
            font.faceName = part.left(kMaxFace);
        } else {
            if (field >= kFields)
                return false; // a fifteenth field
            // Read as the C library's text-to-integer conversion: leading digits, 0 for none.
            const int v = ParseProfileInt(part.toStdU16String()).value_or(0);
            // Keeps the low eight bits: 256 becomes 0 and -1 becomes 255.
            const auto u8 = static_cast<std::uint8_t>(v);
            const auto i32 = static_cast<std::int32_t>(v);
            switch (field) {
            case 1: font.charSet = u8; break;
            case 2: font.clipPrecision = u8; break;
            case 3: font.escapement = i32; break;
            case 4: font.height = i32; break;
            case 5: font.italic = u8; break;
            case 6: font.orientation = i32; break;
            case 7: font.outPrecision = u8; break;
            case 8: font.pitchAndFamily = u8; break;
            case 9: font.quality = u8; break;
            case 10: font.strikeOut = u8; break;
            case 11: font.underline = u8; break;
            case 12: font.weight = i32; break;
            case 13: font.width = i32; break;
            }
        }
        ++field;
        // Succeeds only when the fourteenth comma is the last character. With text behind it the
        // loop goes on and fails, either for want of another comma or at the fifteenth field.
        if (field == kFields && pos >= text.size())
            return true;
    }
}

// ---- Profile entries ----

namespace {
const std::u16string kViewRateSection = u"ViewRate";
const std::u16string kFontSection = u"Font";

std::u16string U16(const QString& s) { return s.toStdU16String(); }

// Null means the program's guard. Being atomic covers the pointer only; the guard must outlive its
// use.
std::atomic<ProfileWriteGuard*> g_guard{nullptr};
} // namespace

void SetWindowProfileWriteGuard(ProfileWriteGuard* guard) { g_guard.store(guard); }

ProfileWriteGuard& WindowProfileWriteGuard()
{
    ProfileWriteGuard* guard = g_guard.load();
    return guard ? *guard : ProfileWriteGuard::Instance();
}

QString ReadViewRateEntry(const QString& key)
{
    if (key.isEmpty())
        return QString();
    return QStringView(AppProfile().GetString(kViewRateSection, U16(key))).toString();
}

void WriteViewRateEntry(const QString& key, const QString& code)
{
    if (key.isEmpty())
        return;
    ProfileWriteGuard& guard = WindowProfileWriteGuard();
    // After a failure nothing more is written, and the caller is not told.
    if (!guard.IsFailed())
        guard.Write(kViewRateSection, U16(key), U16(code));
}

bool ReadFontEntry(const QString& key, LogFont& font)
{
    if (key.isEmpty())
        return false;
    const QString text = QStringView(AppProfile().GetString(kFontSection, U16(key))).toString();
    if (text.isEmpty())
        return false;
    // The font is cleared before parsing, so a caller that wants to keep its old font on failure
    // needs a copy.
    return ParseLogFont(text, font);
}

bool WriteFontEntry(const QString& key, const LogFont& font)
{
    if (key.isEmpty())
        return false;
    ProfileWriteGuard& guard = WindowProfileWriteGuard();
    if (guard.IsFailed())
        return false;
    guard.Write(kFontSection, U16(key), U16(FormatLogFont(font)));
    // Asked again because the write just made may be the one that failed.
    return !guard.IsFailed();
}
