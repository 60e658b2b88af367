#pragma once
// The display currency of working windows and dialogs, without widgets: where the currencies come
// from, how a window's rate is applied, the currency items of the context menu, and the stored font
// text of a window.
#include "ColorRef.h"
#include "CurRate.h"
#include "FontRecord.h"
#include "WindowTarget.h"

#include <QString>

class QWidget;

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

class QMenu;

// Window kind flags, one word given to the constructors of working windows, dialogs and lists.
inline constexpr std::uint32_t FEW_RATE = 0x1;           // has a view rate, rate items, rate background
inline constexpr std::uint32_t FEW_DROPTARGET = 0x2;     // accepts dropped rows
inline constexpr std::uint32_t FEW_KEEPSELECTION = 0x4;  // lists: selection shown without focus
inline constexpr std::uint32_t FEW_STOPORDERS_ON = 0x8;  // stop-orders capable, view initially on
inline constexpr std::uint32_t FEW_STOPORDERS_OFF = 0x10; // stop-orders capable, view initially off
inline constexpr std::uint32_t FEW_STOPORDERS = FEW_STOPORDERS_ON | FEW_STOPORDERS_OFF;
inline constexpr std::uint32_t FEW_LISTMENU = 0x20;      // context menu of lists; lists pass their font on
inline constexpr std::uint32_t FEW_MULTISELECT = 0x100;  // lists: multiple selection
inline constexpr std::uint32_t FEW_HSCROLLNOTICE = 0x400; // lists: tell the parent of horizontal scrolls

// Request bits of UM_BUILDMENU (wparam = the QMenu*, lparam = the bits).
inline constexpr std::uint32_t BUILDMENU_ADDRATES = 0x1;
inline constexpr std::uint32_t BUILDMENU_DELETERATES = 0x2;
inline constexpr std::uint32_t BUILDMENU_DISABLERATES = 0x4;
inline constexpr std::uint32_t BUILDMENU_ENABLERATES = 0x8;
inline constexpr std::uint32_t BUILDMENU_OWNITEM = 0x10;
inline constexpr std::uint32_t BUILDMENU_STOPORDERS = 0x20;
inline constexpr std::uint32_t BUILDMENU_EMPTYRATES = 0x80;
// The bits the rate menu reads.
inline constexpr std::uint32_t BUILDMENU_RATEBITS = 0x8F;

// Where working windows get their currencies. The program's source reads the application-wide
// currency caches; tests install their own.
class ViewRateSource {
public:
    virtual ~ViewRateSource() = default;
    // The default display currency: the first entry of the base-currency list, "" when it is empty.
    virtual QString DefaultCurrency() = 0;
    // Resets the rate (undefined, currency kept) and looks its currency up in the currency list;
    // true when found (the rate text is then set).
    virtual bool FindRate(CurRate& rate) = 0;
    // The first codes (at most max) of the currency list without "PCT", in list order.
    virtual std::vector<QString> MenuCurrencies(std::size_t max) = 0;
    // A window joins or leaves the notices of the currency list. A change of the list then posts
    // UM_CURRENCYLISTCHANGED to the window (coalesced: one pending notice per window).
    virtual void Join(WindowId window) = 0;
    virtual void Leave(WindowId window) = 0;
};

// The installed source (the application-wide caches unless a test installed another).
ViewRateSource& GetViewRateSource();
// Null restores the caches' source.
void SetViewRateSource(ViewRateSource* source);

// Posts UM_CURRENCYLISTCHANGED to the window unless one is still pending (any thread).
void PostCurrencyListChanged(WindowId window);
// Called by the window when it handles the notice, so that the next change posts again.
void CurrencyListNoticeTaken(WindowId window);
// On the user-interface thread: UM_CURRENCYLISTCHANGED to every framework window of every top-level
// window (the colour table learnt a currency, whose colour windows may already show), once for all
// the calls queued before it runs.
void NoticeCurrencyColorsToAllWindows();

// The colour of a currency in the colour table's currency group; 0x808080 for an unknown code or
// when there is no colour table.
COLORREF CurrencyColor(const QString& code);

// The display currency between a window and its neighbours. A window whose parent is no framework
// window starts a chain of its own.
bool IsViewRateRoot(QWidget* window);
// The parent's display currency code; null when there is no parent or it answers none.
const QString* ParentViewRate(QWidget* window);
// Passes the window's new code up to its parent and down to its framework descendants.
void PassViewCurrency(QWidget* window, const QString& code);

// The view rate of one window and its background colour, as the window's rules change them.
class ViewRateState {
public:
    explicit ViewRateState(std::uint32_t flags);

    // Applies a code: an empty one becomes the default currency, a window without FEW_RATE always
    // holds "". False when the resulting code equals the current one (nothing changes). Otherwise
    // the currency is set, with FEW_RATE its rate looked up and the background becomes the code's
    // colour (rateColor); without FEW_RATE the background is the button face.
    template <class RateColor>
    bool Apply(const QString& code, ViewRateSource& source, RateColor&& rateColor)
    {
        QString next = code;
        if (next.isEmpty())
            next = source.DefaultCurrency();
        if (!(flags_ & FEW_RATE))
            next.clear();
        if (next == rate_.GetCurrency())
            return false;
        rate_.SetCurrency(next);
        if (flags_ & FEW_RATE) {
            source.FindRate(rate_);
            background_ = rateColor(next);
        } else {
            background_ = GetSysColor(COLOR_BTNFACE);
        }
        return true;
    }

    // Looks the current currency up again (the currency list changed).
    void Refresh(ViewRateSource& source) { source.FindRate(rate_); }

    const CurRate& Rate() const { return rate_; }
    CurRate& Rate() { return rate_; }
    COLORREF Background() const { return background_; }
    void SetBackground(COLORREF color) { background_ = color; }

private:
    std::uint32_t flags_;
    CurRate rate_;
    COLORREF background_;
};

// The currency items of a context menu: at most ten {command id, currency code}, ids 1023 to 1032
// in increasing order, after the separator 1040.
class ViewRateMenu {
public:
    static constexpr unsigned FirstCommand = 1023;
    static constexpr unsigned LastCommand = 1032;
    static constexpr unsigned SeparatorId = 1040;
    static constexpr std::size_t MaxItems = LastCommand - FirstCommand + 1;

    using Pair = std::pair<unsigned, QString>;

    // Empties the list; unless BUILDMENU_EMPTYRATES is set, fills it again from the source's
    // currencies (at most ten).
    void Refresh(std::uint32_t bits, ViewRateSource& source);
    void Refresh(std::uint32_t bits);
    // Refresh, then the menu edits of the bits (add, delete, disable, enable). extra codes are
    // offered besides the list (see the rules in the source); the framework gives none.
    void FillMenu(std::uint32_t bits, QMenu* menu, const QString* extra = nullptr, int extraCount = 0);
    void FillMenu(std::uint32_t bits, QMenu* menu, ViewRateSource& source, const QString* extra = nullptr,
                  int extraCount = 0);

    // The code of a command; when absent, def when defFlag is 1, else "".
    QString GetName(unsigned command, const QString& def = QString(), int defFlag = 0) const;
    // The command of a code (exact comparison); nothing when the code is not offered.
    std::optional<unsigned> FindCommand(const QString& code) const;

    const std::vector<Pair>& Pairs() const { return pairs_; }

private:
    std::vector<Pair> pairs_;
};

// The stored text of a window font: the face name and 13 numbers, each of the 14 fields followed by
// ",": face, CharSet, ClipPrecision, Escapement, Height, Italic, Orientation, OutPrecision,
// PitchAndFamily, Quality, StrikeOut, Underline, Weight, Width. The 8-bit fields are written
// unsigned, the five size fields signed.
QString FormatLogFont(const LogFont& font);
// Clears the font, then reads the fields in order (a number field without digits reads 0). False
// when the text holds fewer or more than 14 comma-ended fields; the fields read so far stay set. The
// face keeps at most 31 characters.
bool ParseLogFont(const QString& text, LogFont& font);

class ProfileWriteGuard;
// The guard the windows' profile writes go through (null: the program's one). For tests with a
// profile of their own.
void SetWindowProfileWriteGuard(ProfileWriteGuard* guard);
ProfileWriteGuard& WindowProfileWriteGuard();

// The [ViewRate] entry of a settings key; "" when the key is empty or the entry missing.
QString ReadViewRateEntry(const QString& key);
// Writes it through the profile write guard (nothing for an empty key or a failed guard).
void WriteViewRateEntry(const QString& key, const QString& code);
// Reads the [Font] entry of a settings key into font (ParseLogFont). False, font untouched, when the
// key or the entry is empty; false after a failed parse (the fields read so far set).
bool ReadFontEntry(const QString& key, LogFont& font);
// Writes it through the profile write guard; false for an empty key or a failed guard.
bool WriteFontEntry(const QString& key, const LogFont& font);
