/*
 * Builds two modal dialogs round a combo box that reads rows from a cache the dialog owns. Each
 * constructor opens the cache, creates the combo on it and connects the selection signal last;
 * from then on a change of selection runs OnSelChange, which gets the item's text from
 * SelectedText and keeps it in picked_ for the caller. The instrument dialog also fetches the
 * chosen row to show its full name. The combo is given a plain pointer to the cache, so each
 * destructor deletes the combo before the cache goes.
 */
#include "Pickers.h"

#include "Controls.h"
#include "IssueCache.h"
#include "IssueRow.h"
#include "LookupControls.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>

namespace {

// Control ids of the two buttons, not dialog results: the dialog ends with QDialog::Accepted (1)
// or QDialog::Rejected (0), so a caller compares with those.
constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;

// OK and Cancel under the controls; OK ends with 1, Cancel with 2.
void AddButtons(QDialog* dialog, QVBoxLayout* layout)
{
    auto* box = new QDialogButtonBox(dialog);
    QPushButton* ok = box->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    QPushButton* cancel = box->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    SetControlId(ok, kIdOk);
    SetControlId(cancel, kIdCancel);
    QObject::connect(ok, &QPushButton::clicked, dialog, [dialog] { dialog->done(QDialog::Accepted); });
    QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog] { dialog->done(QDialog::Rejected); });
    layout->addWidget(box);
}

// The text of the combo's selected item; nothing without a selection. The empty item stands for
// no value.
std::optional<QString> SelectedText(const QComboBox* combo, const QString& emptyItem)
{
    // The two empty outcomes differ for OnSelChange: nullopt leaves the earlier pick as it was,
    // while an empty string replaces it.
    if (combo->currentIndex() < 0)
        return std::nullopt;
    const QString text = combo->itemText(combo->currentIndex());
    return text == emptyItem ? QString() : text;
}

} // namespace

// ---- AllSettlPairCurrencyCache --------------------------------------------------------------------

AllSettlPairCurrencyCache::AllSettlPairCurrencyCache(DSConnectionManager& manager)
    : SettlPairCurrencyFilterCache(false, manager)
{
}

// Closing here, not in a base destructor, means that virtual calls made during Close still reach
// this class's overrides.
AllSettlPairCurrencyCache::~AllSettlPairCurrencyCache() { Close(); }

const char* AllSettlPairCurrencyCache::GetRangeLow(char* buffer)
{
    // The literal is split because a hex escape takes in all the hex digits after it: "\x01A" in
    // one piece would be the single character 0x1A.
    return vorna::detail::PutRangeBound(buffer, std::string("A\x01" "A"));
}

const char* AllSettlPairCurrencyCache::GetRangeHigh(char* buffer)
{
    return vorna::detail::PutRangeBound(buffer, std::string("ZZZ\x01ZZZ"));
}

void AllSettlPairCurrencyCache::FormatCell(const SettlPairCurrencyRow& row, std::int32_t column, QString& text) const
{
    if (column == 0)
        text = row.settl_pair;
    else if (column == 1)
        text = row.curr_code;
}

// ---- PickerIssueCache -----------------------------------------------------------------------------

PickerIssueCache::PickerIssueCache(DSConnectionManager& manager) : KeptIssueCache(false, manager) {}

PickerIssueCache::~PickerIssueCache() { Close(); }

void PickerIssueCache::FormatCell(const IssueListRow& row, std::int32_t, QString& text) const { text = row.name; }

// ---- SettlPairPickerDlg ---------------------------------------------------------------------------

SettlPairPickerDlg::SettlPairPickerDlg(const QString& caption, QWidget* parent, DSConnectionManager& manager)
    : CFEHelpDlg(parent), cache_(std::make_unique<AllSettlPairCurrencyCache>(manager))
{
    SetControlId(this, static_cast<int>(IDD_SETTLPAIR_PICKER));
    setWindowTitle(caption);
    cache_->OpenDynamic();
    auto* layout = new QVBoxLayout(this);
    combo_ = new LookupComboBoxEx(cache_.get(), 0, this);
    SetControlId(combo_, IDC_PICKER_SETTLPAIR);
    combo_->setMinimumWidth(180);
    layout->addWidget(combo_);
    AddButtons(this, layout);
    connect(combo_, &QComboBox::currentIndexChanged, this, [this] { OnSelChange(); });
}

// cache_ is destroyed right after this body, but Qt deletes child widgets only later, in the
// QWidget destructor; without the explicit delete the combo would outlive the cache it points to.
SettlPairPickerDlg::~SettlPairPickerDlg()
{
    // The combo lets go of the cache before the cache closes.
    delete combo_;
    combo_ = nullptr;
}

void SettlPairPickerDlg::OnSelChange()
{
    if (!combo_)
        return;
    // The condition tests the optional, not the string, so an empty text does get stored.
    if (auto text = SelectedText(combo_, QString()))
        picked_ = *text;
}

// ---- IssuePickerDlg -------------------------------------------------------------------------------

IssuePickerDlg::IssuePickerDlg(const QString& caption, QWidget* parent, DSConnectionManager& manager)
    : CFEHelpDlg(parent), cache_(std::make_unique<PickerIssueCache>(manager))
{
    SetControlId(this, static_cast<int>(IDD_ISSUE_PICKER));
    setWindowTitle(caption);
    cache_->OpenDynamic();
    auto* layout = new QVBoxLayout(this);
    combo_ = new LookupComboBox(cache_.get(), 0, -1, this);
    combo_->SetAddEmptyItem(true);
    SetControlId(combo_, IDC_PICKER_ISSUE);
    combo_->setMinimumWidth(180);
    layout->addWidget(combo_);
    fullNameEdit_ = new QLineEdit(this);
    fullNameEdit_->setReadOnly(true);
    SetControlId(fullNameEdit_, IDC_PICKER_FULLNAME);
    layout->addWidget(fullNameEdit_);
    AddButtons(this, layout);
    // Connected after fullNameEdit_ exists, since OnSelChange writes to it.
    connect(combo_, &QComboBox::currentIndexChanged, this, [this] { OnSelChange(); });
}

IssuePickerDlg::~IssuePickerDlg()
{
    delete combo_;
    combo_ = nullptr;
}

void IssuePickerDlg::showEvent(QShowEvent* e)
{
    CFEHelpDlg::showEvent(e);
    // Only an empty combo is filled again on show; one that already has items keeps them and its
    // selection.
    if (combo_ && combo_->count() == 0)
        combo_->Refill();
}

void IssuePickerDlg::OnSelChange()
{
    if (!combo_)
        return;
    auto text = SelectedText(combo_, combo_->EmptyItemText());
    if (!text)
        return;
    // The name is stored before the lookup, so GetIssueName still returns it when Fetch fails and
    // the full name stays empty.
    picked_ = *text;
    IssueRow row(picked_);
    // An instrument that is not there shows an empty full name, not the previous one's.
    fullName_ = !picked_.isEmpty() && row.Fetch() ? row.full_name : QString();
    fullNameEdit_->setText(fullName_);
}
