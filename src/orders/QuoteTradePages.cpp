/*
 * Two options pages that share one pattern: UpdateData(false) puts the stored values into the
 * controls, and UpdateData(true) checks the controls before it changes any value. OnApply saves
 * only when the page is marked modified and returns false on bad input, which leaves the mark set.
 * The quote page keeps its own copy of the settings, writes that to the profile and then notifies
 * the windows. The trade-pane page holds no copy and goes straight to the program-wide timings.
 */
#include "QuoteTradePages.h"

#include "Controls.h"
#include "FeWindow.h"
#include "Notifier.h"
#include "Profile.h"
#include "ProfileWriteGuard.h"
#include "TradeCaches.h"
#include "UiGuard.h"
#include "ViewRate.h"
#include "WindowMessages.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QIntValidator>
#include <QLineEdit>

#include <optional>

namespace {

// The validator is a child of the edit and is deleted with it. It restricts typing but still lets
// the field be left empty, so the text must be read through EditInt.
QLineEdit* IntegerEdit(QWidget* parent, int id)
{
    auto* edit = new QLineEdit(parent);
    // Seconds: a negative time has no meaning for the panes, so it cannot be typed.
    edit->setValidator(new QIntValidator(0, 999999, edit));
    SetControlId(edit, id);
    return edit;
}

// Gives no value for empty or non-numeric text and for negative numbers. The validator does not
// stop setText, so a negative number stored in the profile can be shown, and it is refused here on
// saving.
std::optional<int> EditInt(const QLineEdit* edit)
{
    bool ok = false;
    const int value = edit->text().trimmed().toInt(&ok);
    if (!ok || value < 0)
        return std::nullopt;
    return value;
}

} // namespace

// ---- settings ----

QuoteRetrievalSettings QuoteRetrievalSettings::Read(const ProfileFile& profile)
{
    QuoteRetrievalSettings s;
    s.colorTime = profile.GetInt(kSection, u"ColorTime", 300);
    // Flags are folded to 0 or 1 (a stored 7 becomes 1), so settings that mean the same also
    // compare equal and are written back in one form.
    s.useAbbreviation = profile.GetInt(kSection, u"UseAbbreviation", 0) != 0 ? 1 : 0;
    s.hiPrecision = profile.GetInt(kSection, u"HiPrecision", 0) != 0 ? 1 : 0;
    return s;
}

void QuoteRetrievalSettings::Write(ProfileWriteGuard& guard) const
{
    guard.WriteInt(kSection, u"ColorTime", colorTime);
    guard.WriteInt(kSection, u"UseAbbreviation", useAbbreviation);
    guard.WriteInt(kSection, u"HiPrecision", hiPrecision);
}

// ---- quote retrieval page ----

CQRPropPage::CQRPropPage(QWidget* parent)
    : PropertyPage(kIdd, parent), settings_(QuoteRetrievalSettings::Read(AppProfile()))
{
    setWindowTitle(QStringLiteral("Quote Retrieval"));
    timeEdit_ = IntegerEdit(this, kColorTimeId);
    abbreviation_ = new QCheckBox(QStringLiteral("Abbreviate quantities"), this);
    SetControlId(abbreviation_, kAbbreviationId);
    hiPrecision_ = new QCheckBox(QStringLiteral("High-precision prices"), this);
    SetControlId(hiPrecision_, kHiPrecisionId);
    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("Highlight changed quotes for, s:"), timeEdit_);
    form->addRow(abbreviation_);
    form->addRow(hiPrecision_);
    // The controls are filled before the handlers below are connected, so opening the page does
    // not mark it modified.
    UpdateData(false);
    connect(timeEdit_, &QLineEdit::textChanged, this, [this] { SetModified(true); });
    connect(abbreviation_, &QCheckBox::clicked, this, [this] { SetModified(true); });
    connect(hiPrecision_, &QCheckBox::clicked, this, [this] { SetModified(true); });
}

bool CQRPropPage::UpdateData(bool saveAndValidate)
{
    if (!saveAndValidate) {
        // setText emits textChanged just as typing does. Without the blockers a reload would mark
        // the page modified; they release the signals when this branch returns.
        const QSignalBlocker a(timeEdit_), b(abbreviation_), c(hiPrecision_);
        timeEdit_->setText(QString::number(settings_.colorTime));
        abbreviation_->setChecked(settings_.useAbbreviation != 0);
        hiPrecision_->setChecked(settings_.hiPrecision != 0);
        return true;
    }
    // The one field that can fail is read first, so a refusal leaves all three settings as they
    // were.
    const std::optional<int> time = EditInt(timeEdit_);
    if (!time) {
        GetNotifier().Beep();
        timeEdit_->setFocus();
        return false;
    }
    settings_.colorTime = *time;
    settings_.useAbbreviation = abbreviation_->isChecked() ? 1 : 0;
    settings_.hiPrecision = hiPrecision_->isChecked() ? 1 : 0;
    return true;
}

bool CQRPropPage::OnApply()
{
    if (!IsModified())
        return true;
    if (!UpdateData(true))
        return false;
    // The profile is written before the messages go out, so a window that rereads it in its
    // handler finds the new values. Without a main widget the values are still stored and nobody
    // is told.
    settings_.Write(WindowProfileWriteGuard());
    if (QWidget* main = GetMainWidget()) {
        SendToDescendants(main, UM_OPTIONSCHANGED, kQuoteRetrievalOptionsChanged, 0);
        SendToDescendants(main, UM_OPTIONSCHANGED, kAllWindowsOptionsChanged, 0);
    }
    SetModified(false);
    return true;
}

// ---- trade pane page ----

CTAPropPage::CTAPropPage(QWidget* parent) : PropertyPage(kIdd, parent)
{
    setWindowTitle(QStringLiteral("Trade Pane"));
    colorEdit_ = IntegerEdit(this, kColorTimeId);
    removeEdit_ = IntegerEdit(this, kRemoveTimeId);
    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("Highlight new trades for, s:"), colorEdit_);
    form->addRow(QStringLiteral("Remove trades after, s:"), removeEdit_);
    UpdateData(false);
    connect(colorEdit_, &QLineEdit::textChanged, this, [this] { SetModified(true); });
    connect(removeEdit_, &QLineEdit::textChanged, this, [this] { SetModified(true); });
}

bool CTAPropPage::UpdateData(bool saveAndValidate)
{
    if (!saveAndValidate) {
        const QSignalBlocker a(colorEdit_), b(removeEdit_);
        colorEdit_->setText(QString::number(ConfirmedTradesTimes::ColorTime()));
        removeEdit_->setText(QString::number(ConfirmedTradesTimes::RemoveTime()));
        return true;
    }
    // Both texts are read before either timing is set, so one bad field cannot leave half a change
    // behind.
    const std::optional<int> color = EditInt(colorEdit_);
    const std::optional<int> remove = EditInt(removeEdit_);
    if (!color || !remove) {
        // The focus goes to the field that failed: with "30" for the highlight and an empty
        // removal time it is the removal field. When both are bad, it is the highlight field.
        GetNotifier().Beep();
        (color ? removeEdit_ : colorEdit_)->setFocus();
        return false;
    }
    // The timings change here at once, which is why OnApply has nothing further to write.
    ConfirmedTradesTimes::Set(*color, *remove);
    return true;
}

bool CTAPropPage::OnApply()
{
    // The sheet reads only the page on show; a page applied from elsewhere reads its controls here.
    if (IsModified() && !UpdateData(true))
        return false;
    SetModified(false);
    return true;
}
