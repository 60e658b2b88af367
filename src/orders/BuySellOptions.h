#pragma once
// The order-entry options page (Enter sends, instruments offered, price-deviation warning, gateway
// orders, default pay condition and settlement code), the two defaults the order dialogs derive
// from it, and the ten favourite instruments and customers of the order dialogs.
#include "FeDialog.h"
#include "PropertyPage.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

class CIniSectionMap;
class ProfileFile;
class ProfileWriteGuard;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

// UM_OPTIONSCHANGED wparams of the page: the instrument lists of the order dialogs, and the rest.
inline constexpr std::uintptr_t kBuySellInstrumentsChanged = 5297;
inline constexpr std::uintptr_t kBuySellOptionsChanged = 5296;

// The choices of the two default combos, in their order.
QStringList DefaultCurrencyChoices(); // "None", "USD (S)", "RUR (B)", "ANY (J)"
QStringList DefaultRegDaysChoices();  // "None", "DCC (D)", "PVD (P)", "Free"

// The pay-condition letter of a stored [DefaultCurrency] Common text: "S", "B", "J", else a blank.
QString DefaultPayConditionLetter(const QString& common);
// The settlement code of a stored [DefaultRegDays] Common text: "D", "P", for "Free" the
// instrument's delivery days in decimal (negative as 0, at most 10), else an empty text.
QString DefaultSettlementCode(const QString& common, int deliveryDays);
// The same from the program-wide section maps (the profile when they are not made).
QString DefaultPayConditionLetter();
QString DefaultSettlementCode(int deliveryDays);

// The page's values.
struct BuySellSettings {
    // [UseEnterForSend] Value: 0 the order dialogs send on Enter, else Enter does not send. A missing
    // value reads as 0 here as in the dialogs. The page's box ("Use Enter key to send orders") shows
    // the inverse: ticked is 0.
    int useEnterForSend = 0;
    int useBuySellForNonKIV = 0; // [UseBuySellForNonKIV] Value
    bool percentOn = false;      // [UsePercentForSend] Value non-zero
    int percent = 10;            // 1 to 99; shown as 10 while off
    int showGateOrders = 0;      // [Options] ShowGateOrders
    QString defaultCurrency = QStringLiteral("None");
    QString defaultRegDays = QStringLiteral("None");

    // The integer settings from the profile, the two texts as given. A stored percent outside 1 to 99
    // reads as off (10).
    static BuySellSettings Read(const ProfileFile& profile, const QString& defaultCurrency,
                                const QString& defaultRegDays);
    // The four integer settings as decimal text (the percent 0 when off).
    void Write(ProfileWriteGuard& guard) const;

    bool operator==(const BuySellSettings&) const = default;
};

class CBuySellPropPage : public PropertyPage {
public:
    static constexpr int kIdd = 5928;
    static constexpr int kEnterId = 5923;
    static constexpr int kAllInstrumentsId = 5621;
    static constexpr int kPercentOnId = 5607;
    static constexpr int kPercentId = 5606;
    static constexpr int kPercentSpinId = 5199;
    static constexpr int kCurrencyId = 5344;
    static constexpr int kRegDaysId = 5345;
    static constexpr int kGateOrdersId = 5677;

    // Reads the settings now (the combos from the program-wide section maps).
    explicit CBuySellPropPage(QWidget* parent = nullptr);

    // A percent that is not 1 to 99 while on is refused.
    bool UpdateData(bool saveAndValidate) override;
    bool OnApply() override;

    // Check box 5607 changed.
    void OnPercentToggled(bool on);

    const BuySellSettings& Settings() const { return settings_; }

private:
    BuySellSettings settings_;
    int initialAllInstruments_ = 0;
    QCheckBox* enter_ = nullptr;
    QCheckBox* allInstruments_ = nullptr;
    QCheckBox* percentOn_ = nullptr;
    QLineEdit* percentEdit_ = nullptr;
    QSpinBox* spin_ = nullptr;
    QComboBox* currency_ = nullptr;
    QComboBox* regDays_ = nullptr;
    QCheckBox* gateOrders_ = nullptr;
};

// ---- favourites ----

// Ten favourite texts of one kind, kept in [FavouriteCustomers] or [FavouriteInstruments]
// Button0 to Button9.
class FavouriteList {
public:
    enum Mode { Customers = 0, Instruments = 1 };
    static constexpr int kCount = 10;

    explicit FavouriteList(Mode mode) : mode_(mode) {}

    Mode GetMode() const { return mode_; }
    const char16_t* Section() const;
    // "Favorite Customers" / "Favorite Instruments".
    QString Title() const;
    // "Assign customer for button #<n>" / "Assign instrument for button #<n>".
    QString AssignCaption(int index) const;
    // "Assign Customer..." / "Assign Instrument...".
    QString AssignMenuText() const;

    void Load(const ProfileFile& profile);
    // All ten keys, empty ones too.
    void Save(ProfileWriteGuard& guard) const;

    // The text of a button; empty for an index outside 0 to 9.
    QString Text(int index) const;
    // False, nothing changed, for an index outside 0 to 9 or a text the profile line cannot hold
    // (a line break). Blanks around the text are dropped, as the profile would on reading.
    bool Assign(int index, const QString& text);
    bool Clear(int index);

private:
    Mode mode_;
    std::array<QString, kCount> texts_;
};

// The text of a favourite accelerator: commands 6050-6059 read the instruments' Button<n>,
// 6060-6069 the customers'; nothing for another command.
std::optional<QString> FavouriteForCommand(const ProfileFile& profile, int command);

class CFavouritesDlg : public CFEHelpDlg {
public:
    static constexpr int kIdd = 5846;
    static constexpr int kFirstButtonId = 5780;
    static constexpr int kAssignCommand = 1976;
    static constexpr int kClearCommand = 1977;

    // Picks a name for a button: (mode, caption, parent) -> the name, or nothing on Cancel.
    using Picker = std::function<std::optional<QString>(FavouriteList::Mode, const QString&, QWidget*)>;
    // The pickers of the reference data (customer pairs or instruments).
    static Picker DefaultPicker();

    // Reads the mode's ten texts now.
    explicit CFavouritesDlg(FavouriteList::Mode mode, QWidget* parent = nullptr, Picker picker = DefaultPicker());
    // Writes the ten texts back, whether the dialog ended with OK or not.
    ~CFavouritesDlg() override;

    QString GetChosen() const { return chosen_; }
    const FavouriteList& List() const { return list_; }
    QPushButton* Button(int index) const;

    // Button 5780 + n: chooses text n and ends with OK.
    void OnButton(int index);
    // The context-menu commands over button n.
    void OnAssign(int index);
    void OnClearButton(int index);

private:
    void ShowMenu(int index, const QPoint& at);
    void RefreshButton(int index);

    FavouriteList list_;
    Picker picker_;
    int menuIndex_ = -1;
    QString chosen_;
    std::array<QPushButton*, FavouriteList::kCount> buttons_{};
};

// Registers the quote-retrieval, trade-pane and order-entry pages with the options sheet.
void RegisterOrderOptionPages();
