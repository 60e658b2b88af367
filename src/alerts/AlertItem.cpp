/*
 * Turns alert definitions and groups into bytes and back, and keeps lists of them in the profile.
 * AlertArchive exchanges one value at a time in the direction fixed by its constructor, so a
 * single Serialize serves both storing and loading and the field order cannot differ between them.
 * SaveList writes a count and then each item's bytes as text; LoadList reverses this and drops
 * items that fail to decode. AlertLevel::Compute stands apart from storage: it works out the price
 * for which a stored level stands.
 */
#include "AlertItem.h"

#include "CodePage.h"
#include "Profile.h"
#include "ProfileText.h"
#include "ProfileWriteGuard.h"

#include <cstring>
#include <limits>
#include <string>

// ---- archive ------------------------------------------------------------------------------------

AlertArchive::AlertArchive() : storing_(true) {}
AlertArchive::AlertArchive(std::vector<std::uint8_t> bytes) : storing_(false), bytes_(std::move(bytes)) {}

void AlertArchive::Put(const void* data, std::size_t n)
{
    const auto* p = static_cast<const std::uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + n);
}

void AlertArchive::Get(void* data, std::size_t n)
{
    // Checked before anything is copied, so a short archive throws with the value and the position
    // untouched.
    if (Remaining() < n) throw AlertArchiveError("archive ends early");
    std::memcpy(data, bytes_.data() + pos_, n);
    pos_ += n;
}

namespace {
// Writes the low byte first, whatever the machine's own order: 0xFFFE in two bytes becomes FE FF.
void PutLE(std::vector<std::uint8_t>& out, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
} // namespace

void AlertArchive::Int8(std::int32_t& value)
{
    if (storing_) {
        PutLE(bytes_, static_cast<std::uint32_t>(value), 1);
    } else {
        std::uint8_t b = 0;
        Get(&b, 1);
        // The byte is read back unsigned: values 0 to 255 survive the round trip, while a stored
        // -1 returns as 255.
        value = b;
    }
}

void AlertArchive::Int16(std::int32_t& value)
{
    if (storing_) {
        PutLE(bytes_, static_cast<std::uint32_t>(value), 2);
    } else {
        std::uint8_t b[2];
        Get(b, 2);
        // Also unsigned, which StringList relies on for counts up to 65535.
        value = b[0] | (b[1] << 8);
    }
}

void AlertArchive::Int32(std::int32_t& value)
{
    if (storing_) {
        PutLE(bytes_, static_cast<std::uint32_t>(value), 4);
    } else {
        std::uint8_t b[4];
        Get(b, 4);
        // Each byte is widened to unsigned before its shift, since a top byte of 0x80 or more
        // would not fit a signed int. Negative values come back unchanged.
        value = static_cast<std::int32_t>(static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
                                          (static_cast<std::uint32_t>(b[2]) << 16) |
                                          (static_cast<std::uint32_t>(b[3]) << 24));
    }
}

// Stores or loads one string with its length prefix. Two characters "AB" are stored as FF FE FF 02
// 41 00 42 00; a string of 300 characters starts FF FE FF FF 2C 01 and 600 bytes of text follow.
// The length counts UTF-16 units, not bytes.
void AlertArchive::String(QString& text)
{
    if (storing_) {
        const std::size_t n = static_cast<std::size_t>(text.size());
        bytes_.push_back(0xFF);
        PutLE(bytes_, 0xFFFE, 2);
        if (n < 255) {
            // Lengths of 0xFFFE and above skip the 16-bit form, because there the word 0xFFFE
            // means the marker and 0xFFFF announces a 32-bit length.
            PutLE(bytes_, static_cast<std::uint32_t>(n), 1);
        } else if (n < 0xFFFE) {
            bytes_.push_back(0xFF);
            PutLE(bytes_, static_cast<std::uint32_t>(n), 2);
        } else {
            bytes_.push_back(0xFF);
            PutLE(bytes_, 0xFFFF, 2);
            PutLE(bytes_, static_cast<std::uint32_t>(n), 4);
        }
        for (QChar c : text) PutLE(bytes_, c.unicode(), 2);
        return;
    }
    // The length prefix as the reader of the wide string form takes it: a 0xFFFE marker makes the
    // characters wide; without it they are 8-bit text of the code page.
    bool wide = false;
    std::uint32_t length = 0;
    // Runs at most twice: a marker sends it round again for the real length, and a second marker
    // throws.
    for (;;) {
        std::uint8_t b = 0;
        Get(&b, 1);
        if (b < 0xFF) {
            length = b;
            break;
        }
        std::uint8_t w[2];
        Get(w, 2);
        const std::uint32_t word = w[0] | (w[1] << 8);
        if (word == 0xFFFE) {
            if (wide) throw AlertArchiveError("string marker twice");
            wide = true;
            continue;
        }
        if (word == 0xFFFF) {
            std::uint8_t d[4];
            Get(d, 4);
            length = static_cast<std::uint32_t>(d[0]) | (static_cast<std::uint32_t>(d[1]) << 8) |
                     (static_cast<std::uint32_t>(d[2]) << 16) | (static_cast<std::uint32_t>(d[3]) << 24);
        } else {
            length = word;
        }
        break;
    }
    // Computed in 64 bits, as doubling a 32-bit length could wrap and pass the check below. That
    // check also comes before the resize, so a damaged length cannot ask for a huge buffer.
    const std::uint64_t size = wide ? std::uint64_t{length} * 2 : length;
    if (Remaining() < size) throw AlertArchiveError("string longer than the archive");
    const std::uint8_t* p = bytes_.data() + pos_;
    if (wide) {
        QString out;
        out.resize(static_cast<qsizetype>(length));
        for (std::uint32_t i = 0; i < length; ++i)
            out[static_cast<qsizetype>(i)] = QChar(static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8)));
        text = out;
    } else {
        const std::u16string w = NarrowToWide(std::string_view(reinterpret_cast<const char*>(p), length));
        text = QString::fromUtf16(w.data(), static_cast<qsizetype>(w.size()));
    }
    // Advances by bytes, which for wide text is twice the length.
    pos_ += static_cast<std::size_t>(size);
}

void AlertArchive::StringList(QStringList& list)
{
    // Works through a vector so that the other overload holds the format. The result is copied
    // back only when loading; if that throws, list keeps its old contents.
    std::vector<QString> v(list.begin(), list.end());
    StringList(v);
    if (!storing_) list = QStringList(v.begin(), v.end());
}

void AlertArchive::StringList(std::vector<QString>& list)
{
    if (storing_) {
        // The count has 16 bits, and the loop uses the same cut number, so count and strings
        // always agree.
        const std::size_t n = std::min<std::size_t>(list.size(), 0xFFFF);
        std::int32_t count = static_cast<std::int32_t>(n);
        Int16(count);
        for (std::size_t i = 0; i < n; ++i) String(list[i]);
        return;
    }
    std::int32_t count = 0;
    Int16(count);
    std::vector<QString> out;
    // A wide string takes at least 4 bytes (marker and zero length), so the bytes left limit what
    // is reserved when the count is damaged. Shorter 8-bit strings may exceed this guess; the
    // vector then grows.
    out.reserve(std::min<std::size_t>(static_cast<std::size_t>(count), Remaining() / 4 + 1));
    for (std::int32_t i = 0; i < count; ++i) {
        QString s;
        String(s);
        out.push_back(std::move(s));
    }
    // Replaced only after every string has been read, so a throw leaves list as it was.
    list = std::move(out);
}

void AlertArchive::Selection(FilterSelection& selection)
{
    String(selection.text);
    Int8(selection.mode);
    StringList(selection.items);
}

// ---- level --------------------------------------------------------------------------------------

namespace {
// Decimal text into a value of the format; text that does not parse gives zero.
void ReadDecimal(BcdValue& out, BcdFormat format, const QString& text)
{
    out.format = format;
    out.bytes.fill(0);
    const std::u16string w = text.trimmed().toStdU16String();
    // Zero is set again after a failed parse, so out does not depend on what the call left there.
    if (BcdFromTextW(out.data(), format, w.c_str()) != R_SUCCESS) BcdSetZero(out.data(), format);
}

// The leading number of a text, as the C library reads one (0 when there is none).
double ReadDouble(const QString& text)
{
    const std::string s = text.trimmed().toStdString();
    if (s.empty()) return 0;
    try {
        std::size_t used = 0;
        // Reads as far as the number goes: "12abc" gives 12. Text without a number, or one out of
        // range, throws and becomes 0 below.
        return std::stod(s, &used);
    } catch (...) {
        return 0;
    }
}
} // namespace

// Sets the result to zero and works on a separate value, so each return of false leaves a valid
// zero in the wanted format. Direction 0 uses Value alone; base price and percent flag are then
// ignored.
bool AlertLevel::Compute(BcdValue& result, BcdFormat format, int direction) const
{
    result.format = format;
    result.bytes.fill(0);
    BcdSetZero(result.data(), format);
    if (Value.isEmpty()) return false;
    if (direction == 0) {
        ReadDecimal(result, format, Value);
        return true;
    }
    if (BasePrice.isEmpty()) return false;
    BcdValue base;
    ReadDecimal(base, format, BasePrice);
    BcdValue out;
    out.format = format;
    Result r = R_SUCCESS;
    if (IsPercent) {
        // For base 200 and Value 5, a loss gives the factor 0.95 and the level 190, a gain gives
        // 1.05 and 210. Without the percent flag the same texts give 195 and 205.
        const double x = ReadDouble(Value) * 0.01;
        BcdValue factor;
        factor.format = format;
        r = BcdFromDouble(factor.data(), format, direction < 0 ? 1 - x : 1 + x);
        if (r == R_SUCCESS) r = BcdMul(out.data(), format, base.data(), format, factor.data(), format);
    } else {
        BcdValue amount;
        ReadDecimal(amount, format, Value);
        r = direction > 0 ? BcdAdd(out.data(), format, base.data(), format, amount.data(), format)
                          : BcdSub(out.data(), format, base.data(), format, amount.data(), format);
    }
    // A level that cannot be computed (a loss below zero, an overflow) is no level.
    if (r != R_SUCCESS) return false;
    // Copied only after the arithmetic has succeeded.
    result = out;
    return true;
}

void AlertLevel::Serialize(AlertArchive& archive)
{
    archive.String(Value);
    archive.String(Currency);
    archive.String(BasePrice);
    archive.Int8(Reference);
    archive.Int8(IsPercent);
}

// ---- record -------------------------------------------------------------------------------------

void CAlertItem::Serialize(AlertArchive& archive)
{
    archive.Int8(Type);
    archive.Int8(Enabled);
    archive.Selection(Issues);
    archive.Selection(Firms);
    archive.Selection(Sources);
    archive.Int32(PriceMask);
    archive.Int32(Activity);
    archive.String(SoundFile);
    archive.String(MessageText);
    archive.StringList(Words);
    archive.Int8(ShowMessage);
    archive.Int8(Option);
    RiseLevel.Serialize(archive);
    DropLevel.Serialize(archive);
}

// Compares the same fields that Serialize exchanges; a new stored field belongs in both, or a
// change to it would go unnoticed here.
bool CAlertItem::DefinitionEquals(const CAlertItem& o) const
{
    return Type == o.Type && Enabled == o.Enabled && Issues == o.Issues && Firms == o.Firms &&
           Sources == o.Sources && PriceMask == o.PriceMask && Activity == o.Activity &&
           SoundFile == o.SoundFile && MessageText == o.MessageText && ShowMessage == o.ShowMessage &&
           Option == o.Option && RiseLevel == o.RiseLevel && DropLevel == o.DropLevel && Words == o.Words;
}

void CAlertItem::ClearFiredPart()
{
    // Defaults come from a new record rather than from literals, because not all of them are zero:
    // CardRect is -1 on each side. A new fired field has to be added here by hand.
    const CAlertItem fresh;
    RowId = fresh.RowId;
    ActivationFlag = fresh.ActivationFlag;
    PriceKind = fresh.PriceKind;
    Rising = fresh.Rising;
    Selected = fresh.Selected;
    Title.clear();
    ImageId = fresh.ImageId;
    MaskId = fresh.MaskId;
    TitleColor = fresh.TitleColor;
    CardRect = fresh.CardRect;
    Lines.clear();
    FiredTime = fresh.FiredTime;
    Message.clear();
    Firm.clear();
    Price.clear();
    Currency.clear();
    Quantity.clear();
    TypeName.clear();
}

// ---- profile lists ------------------------------------------------------------------------------

const char16_t* const kAlertsSection = u"Alerts";
const char16_t* const kAlertPrefix = u"Alert";
const char16_t* const kIssueGroupPrefix = u"IssueGroup";
const char16_t* const kFirmGroupPrefix = u"FirmGroup";

std::vector<std::uint8_t> AlertDefinitionBytes(const CAlertItem& item)
{
    AlertArchive archive;
    // Serialize can also load, so it is not const and needs a copy it may change.
    CAlertItem copy = item;
    copy.Serialize(archive);
    return archive.Bytes();
}

std::vector<std::uint8_t> AlertGroupBytes(const FilterSelection& group)
{
    AlertArchive archive;
    FilterSelection copy = group;
    archive.Selection(copy);
    return archive.Bytes();
}

namespace {
std::u16string CountKey(const char16_t* prefix) { return std::u16string(prefix) + u"_N"; }
std::u16string ItemKey(const char16_t* prefix, std::size_t i)
{
    return std::u16string(prefix) + QString::number(static_cast<qulonglong>(i)).toStdU16String();
}

// Reads the stored items of a list; `read` turns one item's bytes into an element (throws on damage).
template <class T, class Read>
void LoadList(const char16_t* prefix, std::vector<T>& list, const ProfileFile& profile, Read read)
{
    list.clear();
    const int n = profile.GetInt(kAlertsSection, CountKey(prefix), 0);
    if (n <= 0) return;
    for (int i = 0; i < n; ++i) {
        const std::optional<std::u16string> value = profile.Find(kAlertsSection, ItemKey(prefix, static_cast<std::size_t>(i)));
        if (!value || value->empty()) continue;
        std::vector<std::uint8_t> bytes;
        if (!ProfileTextToBinary(bytes, *value)) continue;
        try {
            AlertArchive archive(std::move(bytes));
            // Read into a local item, so one that throws halfway is discarded and never reaches
            // the list.
            T item;
            read(archive, item);
            list.push_back(std::move(item));
        } catch (const AlertArchiveError&) {
            // A damaged item is skipped; the others load.
        }
    }
}

template <class T, class Bytes>
void SaveList(const char16_t* prefix, const std::vector<T>& list, ProfileWriteGuard& guard, Bytes bytesOf)
{
    // The count is what makes a shorter list work: LoadList stops there and does not reach keys
    // left by a longer one.
    guard.WriteInt(kAlertsSection, CountKey(prefix), static_cast<int>(list.size()));
    for (std::size_t i = 0; i < list.size(); ++i) {
        std::u16string text;
        BinaryToProfileText(text, bytesOf(list[i]));
        guard.Write(kAlertsSection, ItemKey(prefix, i), text);
    }
}
} // namespace

void LoadAlertDefinitions(std::vector<CAlertItem>& list, const ProfileFile& profile)
{
    LoadList(kAlertPrefix, list, profile, [](AlertArchive& a, CAlertItem& item) { item.Serialize(a); });
}

void SaveAlertDefinitions(const std::vector<CAlertItem>& list, ProfileWriteGuard& guard)
{
    SaveList(kAlertPrefix, list, guard, [](const CAlertItem& item) { return AlertDefinitionBytes(item); });
}

void LoadAlertGroups(const char16_t* prefix, std::vector<FilterSelection>& list, const ProfileFile& profile)
{
    LoadList(prefix, list, profile, [](AlertArchive& a, FilterSelection& group) { a.Selection(group); });
}

void SaveAlertGroups(const char16_t* prefix, const std::vector<FilterSelection>& list, ProfileWriteGuard& guard)
{
    SaveList(prefix, list, guard, [](const FilterSelection& group) { return AlertGroupBytes(group); });
}

void LoadAlertDefinitions(std::vector<CAlertItem>& list) { LoadAlertDefinitions(list, AppProfile()); }
void SaveAlertDefinitions(const std::vector<CAlertItem>& list)
{
    SaveAlertDefinitions(list, ProfileWriteGuard::Instance());
}
void LoadAlertGroups(const char16_t* prefix, std::vector<FilterSelection>& list)
{
    LoadAlertGroups(prefix, list, AppProfile());
}
void SaveAlertGroups(const char16_t* prefix, const std::vector<FilterSelection>& list)
{
    SaveAlertGroups(prefix, list, ProfileWriteGuard::Instance());
}

std::vector<FilterSelection>& GetIssueGroups()
{
    // Created on the first call and kept until the program ends, so the returned reference stays
    // valid and each caller sees the same list.
    static std::vector<FilterSelection> groups;
    return groups;
}

std::vector<FilterSelection>& GetFirmGroups()
{
    static std::vector<FilterSelection> groups;
    return groups;
}

void LoadIssueGroups() { LoadAlertGroups(kIssueGroupPrefix, GetIssueGroups()); }
void SaveIssueGroups() { SaveAlertGroups(kIssueGroupPrefix, GetIssueGroups()); }
