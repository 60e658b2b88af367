/*
 * Loads, edits and stores the order-entry preferences, derives the default pay-condition letter
 * and settlement code from two stored texts, and keeps the favourite texts of the order dialogs.
 * The page copies the profile into settings_, shows that in its controls through
 * UpdateData(false), and on Apply validates with UpdateData(true) before it writes and broadcasts.
 * The two default texts go through program-wide section maps when those exist, and the integers go
 * straight to the profile. Favourites live in a FavouriteList that the dialog loads when built,
 * changes in memory and saves when destroyed, while an accelerator command reads the profile
 * afresh.
 */
#include "BuySellOptions.h"

#include "Controls.h"
#include "FeWindow.h"
#include "FilterStores.h"
#include "Notifier.h"
#include "Pickers.h"
#include "Profile.h"
#include "ProfileWriteGuard.h"
#include "UiGuard.h"
#include "ViewRate.h"
#include "WindowMessages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr char16_t kValue[] = u"Value";
constexpr char16_t kUseEnter[] = u"UseEnterForSend";
constexpr char16_t kUseBuySell[] = u"UseBuySellForNonKIV";
constexpr char16_t kUsePercent[] = u"UsePercentForSend";
constexpr char16_t kOptions[] = u"Options";
constexpr char16_t kShowGate[] = u"ShowGateOrders";
constexpr char16_t kDefaultCurrency[] = u"DefaultCurrency";
constexpr char16_t kDefaultRegDays[] = u"DefaultRegDays";
constexpr char16_t kCommon[] = u"Common";

// toString makes a copy, so the result stays valid after a temporary returned by GetString is
// gone.
QString Q(const std::u16string& s) { return QStringView(s).toString(); }

// Zero must stay outside the range, because it is the value Write stores for a warning that is
// switched off.
bool PercentAllowed(int value) { return value >= 1 && value <= 99; }

// The stored default of a section map; the profile itself before the maps are made.
QString ReadDefault(CIniSectionMap* map, const char16_t* section)
{
    // The map comes first because a change made with Set reaches the profile only at exit; until
    // then the profile may still hold the older text.
    if (map)
        return map->Get(QStringLiteral("Common"), QStringLiteral("None"));
    return Q(AppProfile().GetString(section, kCommon, u"None"));
}

void StoreDefault(CIniSectionMap* map, const char16_t* section, const QString& text)
{
    if (map)
        map->Set(QStringLiteral("Common"), text); // the map writes its section at exit
    else
        WindowProfileWriteGuard().Write(section, kCommon, text.toStdU16String());
}

// Does nothing when there is no main widget, so applying the page does not depend on one.
void Broadcast(std::uintptr_t what)
{
    if (QWidget* main = GetMainWidget())
        SendToDescendants(main, UM_OPTIONSCHANGED, what, 0);
}

} // namespace

// ---- defaults ----

QStringList DefaultCurrencyChoices()
{
    // These texts are stored as they stand and compared word for word in
    // DefaultPayConditionLetter. A changed text here needs the same change there, and a text
    // already stored would then match no choice.
    return {QStringLiteral("None"), QStringLiteral("USD (S)"), QStringLiteral("RUR (B)"), QStringLiteral("ANY (J)")};
}

QStringList DefaultRegDaysChoices()
{
    // The same tie holds between these texts and the comparisons in DefaultSettlementCode.
    return {QStringLiteral("None"), QStringLiteral("DCC (D)"), QStringLiteral("PVD (P)"), QStringLiteral("Free")};
}

QString DefaultPayConditionLetter(const QString& common)
{
    if (common == QLatin1String("USD (S)"))
        return QStringLiteral("S");
    if (common == QLatin1String("RUR (B)"))
        return QStringLiteral("B");
    if (common == QLatin1String("ANY (J)"))
        return QStringLiteral("J");
    // "None" and unknown texts end here. The result is one blank, not an empty text, unlike the
    // settlement code below.
    return QStringLiteral(" ");
}

QString DefaultSettlementCode(const QString& common, int deliveryDays)
{
    if (common == QLatin1String("DCC (D)"))
        return QStringLiteral("D");
    if (common == QLatin1String("PVD (P)"))
        return QStringLiteral("P");
    // The code is the day count itself: 3 gives "3", -2 gives "0" and 15 gives "10".
    if (common == QLatin1String("Free"))
        return QString::number(std::clamp(deliveryDays, 0, 10));
    // "None" and unknown texts give no code at all.
    return QString();
}

QString DefaultPayConditionLetter()
{
    return DefaultPayConditionLetter(ReadDefault(GetDefaultCurrencyMap(), kDefaultCurrency));
}

QString DefaultSettlementCode(int deliveryDays)
{
    return DefaultSettlementCode(ReadDefault(GetDefaultRegDaysMap(), kDefaultRegDays), deliveryDays);
}

// ---- settings ----

BuySellSettings BuySellSettings::Read(const ProfileFile& profile, const QString& defaultCurrency,
                                      const QString& defaultRegDays)
{
    BuySellSettings s;
    s.useEnterForSend = profile.GetInt(kUseEnter, kValue, 0);
    s.useBuySellForNonKIV = profile.GetInt(kUseBuySell, kValue, 0);
    const int percent = profile.GetInt(kUsePercent, kValue, 0);
    // A stored 25 reads as on with 25; a stored 0 or 150 reads as off, and percent becomes 10 so
    // that the spin box has a valid start value.
    s.percentOn = PercentAllowed(percent);
    s.percent = s.percentOn ? percent : 10;
    s.showGateOrders = profile.GetInt(kOptions, kShowGate, 0);
    s.defaultCurrency = defaultCurrency;
    s.defaultRegDays = defaultRegDays;
    return s;
}

// Leaves out the two default texts, which OnApply hands to StoreDefault. With the warning off, the
// percent kept in memory is not stored, so the next Read starts again from 10.
void BuySellSettings::Write(ProfileWriteGuard& guard) const
{
    guard.WriteInt(kUseEnter, kValue, useEnterForSend);
    guard.WriteInt(kUseBuySell, kValue, useBuySellForNonKIV);
    guard.WriteInt(kUsePercent, kValue, percentOn ? percent : 0);
    guard.WriteInt(kOptions, kShowGate, showGateOrders);
}

// ---- order-entry page ----

CBuySellPropPage::CBuySellPropPage(QWidget* parent) : PropertyPage(kIdd, parent)
{
    settings_ = BuySellSettings::Read(AppProfile(), ReadDefault(GetDefaultCurrencyMap(), kDefaultCurrency),
                                      ReadDefault(GetDefaultRegDaysMap(), kDefaultRegDays));
    initialAllInstruments_ = settings_.useBuySellForNonKIV;
    setWindowTitle(QStringLiteral("Buy/Sell"));

    enter_ = new QCheckBox(QStringLiteral("Use Enter key to send orders"), this);
    SetControlId(enter_, kEnterId);
    allInstruments_ = new QCheckBox(QStringLiteral("Offer every instrument that is not an auction"), this);
    SetControlId(allInstruments_, kAllInstrumentsId);
    percentOn_ = new QCheckBox(QStringLiteral("Warn when the price deviates from the last trade by, %:"), this);
    SetControlId(percentOn_, kPercentOnId);
    percentEdit_ = new QLineEdit(this);
    percentEdit_->setMaxLength(2);
    // The validator lets 0 be typed, but UpdateData(true) refuses it while the warning is on.
    percentEdit_->setValidator(new QIntValidator(0, 99, percentEdit_));
    percentEdit_->setFixedWidth(40);
    SetControlId(percentEdit_, kPercentId);
    spin_ = new QSpinBox(this);
    spin_->setRange(1, 99);
    spin_->setFixedWidth(18); // only its arrows show: the edit beside it is the buddy
    SetControlId(spin_, kPercentSpinId);
    currency_ = new QComboBox(this);
    currency_->addItems(DefaultCurrencyChoices());
    SetControlId(currency_, kCurrencyId);
    regDays_ = new QComboBox(this);
    regDays_->addItems(DefaultRegDaysChoices());
    SetControlId(regDays_, kRegDaysId);
    gateOrders_ = new QCheckBox(QStringLiteral("Show orders of gateway workstations"), this);
    SetControlId(gateOrders_, kGateOrdersId);

    auto* percentRow = new QHBoxLayout;
    percentRow->addWidget(percentOn_);
    percentRow->addWidget(percentEdit_);
    percentRow->addWidget(spin_);
    percentRow->addStretch();
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Default pay condition:"), currency_);
    form->addRow(QStringLiteral("Default settlement:"), regDays_);
    auto* box = new QVBoxLayout(this);
    box->addWidget(enter_);
    box->addWidget(allInstruments_);
    box->addLayout(percentRow);
    box->addLayout(form);
    box->addWidget(gateOrders_);
    box->addStretch();

    // Fills the controls before the connections below exist, so opening the page does not mark it
    // as modified.
    UpdateData(false);

    // clicked comes from the user's action and not from setChecked, so filling the boxes by code
    // does not count as a change.
    for (QCheckBox* check : {enter_, allInstruments_, gateOrders_})
        connect(check, &QCheckBox::clicked, this, [this] { SetModified(true); });
    connect(percentOn_, &QCheckBox::clicked, this, [this](bool on) {
        OnPercentToggled(on);
        SetModified(true);
    });
    // textEdited is not emitted for setText, so the spin box handler below can write the edit
    // without coming back here.
    connect(percentEdit_, &QLineEdit::textEdited, this, [this](const QString& text) {
        bool ok = false;
        const int typed = text.toInt(&ok);
        if (ok && PercentAllowed(typed)) {
            // Without the blocker, setValue would run the spin box handler, which rewrites the
            // edit while the user is typing in it.
            const QSignalBlocker block(spin_); // the arrows step on from what was typed
            spin_->setValue(typed);
        }
        SetModified(true);
    });
    connect(spin_, &QSpinBox::valueChanged, this, [this](int value) {
        if (!percentOn_->isChecked()) {
            // setChecked does not emit clicked, so the toggle handler has to be called by hand.
            percentOn_->setChecked(true);
            OnPercentToggled(true);
        }
        // Must follow OnPercentToggled, which puts the remembered percent into the edit; the value
        // just stepped to has to win.
        percentEdit_->setText(QString::number(value));
        SetModified(true);
    });
    for (QComboBox* combo : {currency_, regDays_})
        connect(combo, &QComboBox::activated, this, [this] { SetModified(true); });
}

// False copies settings_ to the controls, true copies the controls to settings_. A refused percent
// returns before the first assignment, so settings_ is either updated as a whole or left as it
// was.
bool CBuySellPropPage::UpdateData(bool saveAndValidate)
{
    if (!saveAndValidate) {
        // Each control that is set below is blocked; otherwise a new spin value would switch the
        // warning on and mark the page modified.
        const QSignalBlocker a(enter_), b(allInstruments_), c(percentOn_), d(percentEdit_), e(spin_),
            f(currency_), g(regDays_), h(gateOrders_);
        enter_->setChecked(settings_.useEnterForSend == 0);
        allInstruments_->setChecked(settings_.useBuySellForNonKIV != 0);
        percentOn_->setChecked(settings_.percentOn);
        percentEdit_->setText(settings_.percentOn ? QString::number(settings_.percent) : QString());
        spin_->setValue(settings_.percent);
        // A stored text that is none of the choices selects nothing (and is kept until changed).
        currency_->setCurrentIndex(currency_->findText(settings_.defaultCurrency));
        regDays_->setCurrentIndex(regDays_->findText(settings_.defaultRegDays));
        gateOrders_->setChecked(settings_.showGateOrders != 0);
        return true;
    }
    // With the warning off the edit is empty, so the remembered percent is carried over instead of
    // being parsed.
    int percent = settings_.percent;
    if (percentOn_->isChecked()) {
        bool ok = false;
        percent = percentEdit_->text().trimmed().toInt(&ok);
        if (!ok || !PercentAllowed(percent)) {
            GetNotifier().Beep();
            percentEdit_->setFocus();
            return false;
        }
    }
    settings_.useEnterForSend = enter_->isChecked() ? 0 : 1;
    settings_.useBuySellForNonKIV = allInstruments_->isChecked() ? 1 : 0;
    settings_.percentOn = percentOn_->isChecked();
    settings_.percent = percent;
    // Index -1 means the stored text is none of the choices; it stays in settings_ and is written
    // back unchanged.
    if (currency_->currentIndex() >= 0)
        settings_.defaultCurrency = currency_->currentText();
    if (regDays_->currentIndex() >= 0)
        settings_.defaultRegDays = regDays_->currentText();
    settings_.showGateOrders = gateOrders_->isChecked() ? 1 : 0;
    return true;
}

// Moves the percent between the edit and settings_. With "25" typed, switching off remembers 25
// and empties the edit, and switching on shows 25 again. A blank or a 0 at switch-off leaves the
// earlier remembered value in place.
void CBuySellPropPage::OnPercentToggled(bool on)
{
    if (on) {
        settings_.percentOn = true;
        const QSignalBlocker block(spin_);
        percentEdit_->setText(QString::number(settings_.percent));
        spin_->setValue(settings_.percent);
        return;
    }
    // Keep the value typed so far for the next time it is turned on.
    bool ok = false;
    const int typed = percentEdit_->text().trimmed().toInt(&ok);
    if (ok && PercentAllowed(typed))
        settings_.percent = typed;
    settings_.percentOn = false;
    percentEdit_->clear();
}

// Validation comes first: on a refused percent nothing is written, nothing is broadcast and the
// page stays modified.
bool CBuySellPropPage::OnApply()
{
    if (!UpdateData(true))
        return false;
    settings_.Write(WindowProfileWriteGuard());
    if (settings_.useBuySellForNonKIV != initialAllInstruments_)
        Broadcast(kBuySellInstrumentsChanged);
    StoreDefault(GetDefaultCurrencyMap(), kDefaultCurrency, settings_.defaultCurrency);
    StoreDefault(GetDefaultRegDaysMap(), kDefaultRegDays, settings_.defaultRegDays);
    // Follows both StoreDefault calls, so a receiver that asks for the default letter or code on
    // this message gets the new one.
    Broadcast(kBuySellOptionsChanged);
    Broadcast(kBuySellInstrumentsChanged);
    SetModified(false);
    return true;
}

// ---- favourites ----

const char16_t* FavouriteList::Section() const
{
    return mode_ == Customers ? u"FavouriteCustomers" : u"FavouriteInstruments";
}

QString FavouriteList::Title() const
{
    return mode_ == Customers ? QStringLiteral("Favorite Customers") : QStringLiteral("Favorite Instruments");
}

QString FavouriteList::AssignCaption(int index) const
{
    // The number shown is the zero-based index, so the first button is "#0", in step with its
    // profile key Button0.
    return (mode_ == Customers ? QStringLiteral("Assign customer for button #%1")
                               : QStringLiteral("Assign instrument for button #%1"))
        .arg(index);
}

QString FavouriteList::AssignMenuText() const
{
    return mode_ == Customers ? QStringLiteral("Assign Customer...") : QStringLiteral("Assign Instrument...");
}

void FavouriteList::Load(const ProfileFile& profile)
{
    for (int n = 0; n < kCount; ++n)
        texts_[static_cast<std::size_t>(n)] =
            Q(profile.GetString(Section(), QStringLiteral("Button%1").arg(n).toStdU16String()));
}

// Section and key names must stay the same as in Load, or saved texts would not be found again.
void FavouriteList::Save(ProfileWriteGuard& guard) const
{
    for (int n = 0; n < kCount; ++n)
        guard.Write(Section(), QStringLiteral("Button%1").arg(n).toStdU16String(),
                    texts_[static_cast<std::size_t>(n)].toStdU16String());
}

QString FavouriteList::Text(int index) const
{
    if (index < 0 || index >= kCount)
        return QString();
    return texts_[static_cast<std::size_t>(index)];
}

// Line breaks are looked for before trimming, so a text that merely ends in one is refused rather
// than shortened. The change stays in memory until Save.
bool FavouriteList::Assign(int index, const QString& text)
{
    if (index < 0 || index >= kCount || text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')))
        return false;
    texts_[static_cast<std::size_t>(index)] = text.trimmed();
    return true;
}

bool FavouriteList::Clear(int index)
{
    if (index < 0 || index >= kCount)
        return false;
    texts_[static_cast<std::size_t>(index)].clear();
    return true;
}

// Loads the list on each call, so it sees what the profile holds now. Command 6063 gives customer
// text 3. An unassigned button gives an empty text, which callers can tell from the nullopt of a
// foreign command.
std::optional<QString> FavouriteForCommand(const ProfileFile& profile, int command)
{
    FavouriteList::Mode mode;
    int index;
    if (command >= 6050 && command <= 6059) {
        mode = FavouriteList::Instruments;
        index = command - 6050;
    } else if (command >= 6060 && command <= 6069) {
        mode = FavouriteList::Customers;
        index = command - 6060;
    } else {
        return std::nullopt;
    }
    FavouriteList list(mode);
    list.Load(profile);
    return list.Text(index);
}

// Each picker dialog is modal and lives only for the call; the name is taken from it after it was
// accepted and before it is destroyed.
CFavouritesDlg::Picker CFavouritesDlg::DefaultPicker()
{
    return [](FavouriteList::Mode mode, const QString& caption, QWidget* parent) -> std::optional<QString> {
        if (mode == FavouriteList::Customers) {
            SettlPairPickerDlg dlg(caption, parent);
            if (dlg.exec() != QDialog::Accepted)
                return std::nullopt;
            return dlg.GetSettlPair();
        }
        IssuePickerDlg dlg(caption, parent);
        if (dlg.exec() != QDialog::Accepted)
            return std::nullopt;
        return dlg.GetIssueName();
    };
}

CFavouritesDlg::CFavouritesDlg(FavouriteList::Mode mode, QWidget* parent, Picker picker)
    : CFEHelpDlg(parent), list_(mode), picker_(std::move(picker))
{
    list_.Load(AppProfile());
    setWindowTitle(list_.Title());
    auto* grid = new QGridLayout(this);
    for (int n = 0; n < FavouriteList::kCount; ++n) {
        auto* button = new QPushButton(this);
        button->setMinimumWidth(140);
        // Push buttons in a QDialog are auto-default, so without this the Enter key could choose a
        // favourite.
        button->setAutoDefault(false);
        SetControlId(button, kFirstButtonId + n);
        button->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(button, &QPushButton::clicked, this, [this, n] { OnButton(n); });
        connect(button, &QWidget::customContextMenuRequested, this,
                [this, n, button](const QPoint& at) { ShowMenu(n, button->mapToGlobal(at)); });
        buttons_[static_cast<std::size_t>(n)] = button;
        // Fills two columns of five from the top: button 7 lands in row 2, column 1.
        grid->addWidget(button, n % 5, n / 5);
        // Needs buttons_[n] to be set already, since RefreshButton finds the button through it.
        RefreshButton(n);
    }
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    grid->addWidget(cancel, 5, 1);
}

// Assign and Clear change only list_, so this is where they reach the profile, after Cancel as
// well.
CFavouritesDlg::~CFavouritesDlg() { list_.Save(WindowProfileWriteGuard()); }

QPushButton* CFavouritesDlg::Button(int index) const
{
    if (index < 0 || index >= FavouriteList::kCount)
        return nullptr;
    return buttons_[static_cast<std::size_t>(index)];
}

void CFavouritesDlg::RefreshButton(int index)
{
    if (QPushButton* b = Button(index))
        b->setText(list_.Text(index));
}

// The text is stored before accept, ready for GetChosen once exec returns. A button without a text
// also accepts, with an empty choice.
void CFavouritesDlg::OnButton(int index)
{
    chosen_ = list_.Text(index);
    accept();
}

// A cancelled picker or a text that Assign refuses leaves both the list and the button as they
// were.
void CFavouritesDlg::OnAssign(int index)
{
    if (!Button(index) || !picker_)
        return;
    const std::optional<QString> picked = picker_(list_.GetMode(), list_.AssignCaption(index), this);
    if (picked && list_.Assign(index, *picked))
        RefreshButton(index);
}

void CFavouritesDlg::OnClearButton(int index)
{
    if (list_.Clear(index))
        RefreshButton(index);
}

void CFavouritesDlg::ShowMenu(int index, const QPoint& at)
{
    menuIndex_ = index;
    QMenu menu(this);
    QAction* assign = menu.addAction(list_.AssignMenuText());
    assign->setData(kAssignCommand);
    QAction* clear = menu.addAction(QStringLiteral("Clear"));
    clear->setData(kClearCommand);
    // exec returns null when the menu is dismissed, which matches neither action, so nothing
    // changes.
    QAction* chosen = menu.exec(at);
    if (chosen == assign)
        OnAssign(menuIndex_);
    else if (chosen == clear)
        OnClearButton(menuIndex_);
    menuIndex_ = -1;
}
