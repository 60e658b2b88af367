#pragma once
// The alert record: one type that is both a definition the user made (the stored part) and a fired
// alert (a copy of the definition completed with what happened; never stored). Also its binary
// archive form, which existing profiles hold, and the profile lists of definitions and of the
// instrument and firm groups, all in the profile section "Alerts".
#include "BcdNumber.h"
#include "FilterSelection.h"
#include "PackedTime.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

class ProfileFile;
class ProfileWriteGuard;
class CFEDataObject;
class QWidget;
struct AlertPriceSnapshot;
struct AlertIssueRow;
struct AlertActivationTarget;

// The binary archive of definitions: little-endian integers; strings in the wide string form
// (0xFF, 0xFFFE, then the length in characters as one byte, or 0xFF and 16 bits when 255 or more,
// or 0xFFFF and 32 bits when 65534 or more, then the UTF-16 characters). A loading archive throws
// AlertArchiveError on short or damaged data.
class AlertArchiveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class AlertArchive {
public:
    // A storing archive (writes into Bytes()).
    AlertArchive();
    // A loading archive over a copy of bytes.
    explicit AlertArchive(std::vector<std::uint8_t> bytes);

    bool IsStoring() const { return storing_; }
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
    // Loading: bytes not yet read.
    std::size_t Remaining() const { return bytes_.size() - pos_; }

    // Each exchanges one value in the archive's direction. 8-bit fields keep the low byte.
    void Int8(std::int32_t& value);
    void Int16(std::int32_t& value);
    void Int32(std::int32_t& value);
    void String(QString& text);
    // The number of strings as 16 bits, then each string; a list of more than 65535 strings is
    // stored with its first 65535.
    void StringList(QStringList& list);
    void StringList(std::vector<QString>& list);
    // Text as string, mode as 8 bits, list as string list.
    void Selection(FilterSelection& selection);

private:
    void Put(const void* data, std::size_t n);
    void Get(void* data, std::size_t n);

    bool storing_;
    std::vector<std::uint8_t> bytes_;
    std::size_t pos_ = 0;
};

struct AlertRect {
    std::int32_t left = -1;
    std::int32_t top = -1;
    std::int32_t right = -1;
    std::int32_t bottom = -1;
    friend bool operator==(const AlertRect&, const AlertRect&) = default;
};

// Kinds 2 and 5: the level a price rises or drops to (kind 2), or the gain or loss measured from a
// base price (kind 5).
class AlertLevel {
public:
    // Reference values.
    enum : std::int32_t { LastTrade = 0, High = 1, Low = 2, Open = 3, Close = 4, CurrentBid = 5, CurrentAsk = 6 };

    // The price the level stands for, in `format`; direction 0 for kind 2, +1 for a gain, -1 for a
    // loss. The result is set to zero first; false when the value (or, for a gain or loss, the
    // base price) is empty. Texts that do not parse read as zero.
    bool Compute(BcdValue& result, BcdFormat format, int direction) const;

    // Value, currency and base price as strings, then reference and percent flag as 8 bits each.
    void Serialize(AlertArchive& archive);

    friend bool operator==(const AlertLevel&, const AlertLevel&) = default;

    QString Value;     // decimal text; empty: this direction is not watched
    QString Currency;  // shown after the value
    QString BasePrice; // decimal text (kind 5)
    std::int32_t Reference = LastTrade;
    std::int32_t IsPercent = 0;
};

// One cell of a fired alert's card.
struct AlertCardLine {
    // Text drawing flags.
    static constexpr std::int32_t Left = 0x810;
    static constexpr std::int32_t Centred = 0x811;
    // Cell backgrounds and text colours (0x00BBGGRR).
    static constexpr std::uint32_t Heading = 0xD4C4B4;
    static constexpr std::uint32_t Value = 0xF4F4CC;
    static constexpr std::uint32_t Black = 0;
    static constexpr std::uint32_t Red = 0xFF;

    std::int32_t WidthPercent = 0; // 0: the rest of the row; the next cell starts a new row
    std::int32_t Format = Left;
    std::uint32_t Background = Value;
    std::uint32_t TextColor = Black;
    QString Text;
    AlertRect Rect{0, 0, 0, 0}; // set by the painter

    friend bool operator==(const AlertCardLine&, const AlertCardLine&) = default;
};

class CAlertItem {
public:
    // Alert kinds.
    enum : std::int32_t {
        PriceChange = 1,
        PriceLevel = 2,
        NewsWords = 3,
        MarketMaker = 4,
        GainLoss = 5,
        QuoteActivity = 6,
    };
    // PriceMask and PriceKind bits.
    enum : std::int32_t { LastTradePrice = 1, BidPrice = 2, AskPrice = 4 };
    // Activity bits of kind 6.
    enum : std::int32_t {
        AddQuote = 0x1,
        RaisePrice = 0x2,
        DropPrice = 0x4,
        WithdrawQuote = 0x8,
        IncreaseVolume = 0x10,
        DecreaseVolume = 0x20,
    };

    // Every field empty or zero, CardRect (-1, -1, -1, -1). Copies are deep (value members).
    CAlertItem() = default;

    // Writes or reads the definition part, as the archive's direction says. Loading throws
    // AlertArchiveError on short data.
    void Serialize(AlertArchive& archive);

    // The definition parts are equal (the fired parts are not compared).
    bool DefinitionEquals(const CAlertItem& other) const;
    // Empties the fired part (as a fresh record has it).
    void ClearFiredPart();

    // Evaluation of one side of an instrument row on this definition (kinds 1, 2, 5): true when
    // it fires, with the fired part filled.
    bool CheckPrice(std::int32_t priceKind, const AlertPriceSnapshot& side, const AlertIssueRow& row);

    // The one-line description of a definition the alerts manager lists ("No alert" for an unknown
    // kind).
    QString Describe() const;

    // The user goes from this fired alert to its instrument or news: a click (click non-zero)
    // asks the target to open a tab, a drag (click zero) starts a drag of the row from `window`.
    void Activate(const AlertActivationTarget& target, int click, QWidget* window) const;

    // ---- definition (stored) ----
    std::int32_t Type = 0;
    std::int32_t Enabled = 0;
    FilterSelection Issues;
    FilterSelection Firms;
    FilterSelection Sources;
    std::int32_t PriceMask = 0;
    std::int32_t Activity = 0;
    QString SoundFile;
    QString MessageText;
    std::int32_t ShowMessage = 0;
    std::int32_t Option = 0;
    AlertLevel RiseLevel;
    AlertLevel DropLevel;
    std::vector<QString> Words;

    // ---- fired (never stored) ----
    std::int32_t RowId = 0;
    std::int32_t ActivationFlag = 0;
    std::int32_t PriceKind = 0;
    std::int32_t Rising = 0;
    std::int32_t Selected = 0;
    QString Title;
    std::int32_t ImageId = 0;
    std::int32_t MaskId = 0;
    std::uint32_t TitleColor = 0;
    AlertRect CardRect;
    std::vector<AlertCardLine> Lines;
    PackedTime FiredTime;
    QString Message;
    QString Firm;
    QString Price;
    QString Currency;
    QString Quantity;
    QString TypeName;
};

// ---- the profile lists ([Alerts] <prefix>_N and <prefix><i>) ---------------------------------

// Key prefixes and the section.
extern const char16_t* const kAlertsSection;    // "Alerts"
extern const char16_t* const kAlertPrefix;      // "Alert"
extern const char16_t* const kIssueGroupPrefix; // "IssueGroup"
extern const char16_t* const kFirmGroupPrefix;  // "FirmGroup"

// The archive bytes of one definition or group.
std::vector<std::uint8_t> AlertDefinitionBytes(const CAlertItem& item);
std::vector<std::uint8_t> AlertGroupBytes(const FilterSelection& group);

// Loading empties the list, reads the count (missing or 0 or less: empty) and each item; an item
// that is missing, does not decode or is short is skipped silently. Saving writes the count and
// each item through the guard (nothing once a write has failed); keys of a longer earlier list stay.
void LoadAlertDefinitions(std::vector<CAlertItem>& list, const ProfileFile& profile);
void SaveAlertDefinitions(const std::vector<CAlertItem>& list, ProfileWriteGuard& guard);
void LoadAlertGroups(const char16_t* prefix, std::vector<FilterSelection>& list, const ProfileFile& profile);
void SaveAlertGroups(const char16_t* prefix, const std::vector<FilterSelection>& list, ProfileWriteGuard& guard);
// The same on the application's profile and its one guard.
void LoadAlertDefinitions(std::vector<CAlertItem>& list);
void SaveAlertDefinitions(const std::vector<CAlertItem>& list);
void LoadAlertGroups(const char16_t* prefix, std::vector<FilterSelection>& list);
void SaveAlertGroups(const char16_t* prefix, const std::vector<FilterSelection>& list);

// The program-wide group lists (user-interface thread only). The issue groups are loaded at start
// (with the resource library) and stored at exit; the firm groups follow the environment's Start
// and Save.
std::vector<FilterSelection>& GetIssueGroups();
std::vector<FilterSelection>& GetFirmGroups();
void LoadIssueGroups();
void SaveIssueGroups();
