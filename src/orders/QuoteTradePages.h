#pragma once
// The options pages of the order-book grid ([QuoteRetreival]: highlight time, abbreviated
// quantities, high-precision prices) and of the confirmed-trades pane (its two program-wide timings).
#include "PropertyPage.h"

#include <cstdint>

class ProfileFile;
class ProfileWriteGuard;
class QCheckBox;
class QLineEdit;

// What the quote-retrieval page tells the windows of the main window when applied
// (UM_OPTIONSCHANGED wparam): first the order-book grids, then every window.
inline constexpr std::uintptr_t kQuoteRetrievalOptionsChanged = 5306;
inline constexpr std::uintptr_t kAllWindowsOptionsChanged = 57649;

// The [QuoteRetreival] values (the section name is the stored one, spelling included).
struct QuoteRetrievalSettings {
    static constexpr char16_t kSection[] = u"QuoteRetreival";

    int colorTime = 300;     // seconds a changed quote stays marked
    int useAbbreviation = 0; // 0 or 1
    int hiPrecision = 0;     // 0 or 1

    // A missing key or one holding no number gives its default; a stored flag other than 0 reads as 1.
    static QuoteRetrievalSettings Read(const ProfileFile& profile);
    // The three keys as decimal text.
    void Write(ProfileWriteGuard& guard) const;

    bool operator==(const QuoteRetrievalSettings&) const = default;
};

class CQRPropPage : public PropertyPage {
public:
    static constexpr int kIdd = 5243;
    static constexpr int kColorTimeId = 5206;
    static constexpr int kAbbreviationId = 5532;
    static constexpr int kHiPrecisionId = 5649;

    // Reads [QuoteRetreival] from the application's profile now.
    explicit CQRPropPage(QWidget* parent = nullptr);

    // A highlight time that is no integer is refused (the page stays, the values keep).
    bool UpdateData(bool saveAndValidate) override;
    // Nothing when unmodified; else writes the three keys and tells the windows.
    bool OnApply() override;

    const QuoteRetrievalSettings& Settings() const { return settings_; }

private:
    QuoteRetrievalSettings settings_;
    QLineEdit* timeEdit_ = nullptr;
    QCheckBox* abbreviation_ = nullptr;
    QCheckBox* hiPrecision_ = nullptr;
};

// Edits the confirmed-trades pane's timings in place (ConfirmedTradesTimes); the pane itself keeps
// them in its own profile section, so this page writes no profile key.
class CTAPropPage : public PropertyPage {
public:
    static constexpr int kIdd = 5490;
    static constexpr int kColorTimeId = 5206;
    static constexpr int kRemoveTimeId = 5165;

    explicit CTAPropPage(QWidget* parent = nullptr);

    // Saving sets both program-wide values; a text that is no integer is refused and sets nothing.
    bool UpdateData(bool saveAndValidate) override;
    bool OnApply() override;

private:
    QLineEdit* colorEdit_ = nullptr;
    QLineEdit* removeEdit_ = nullptr;
};
