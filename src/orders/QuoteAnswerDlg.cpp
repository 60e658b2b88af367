/*
 * Lets the user amend a caller's order row and works out what a change of customer does to its pay
 * condition and amount. The constructor fetches the instrument, creates the two caches, builds the
 * combos on them and loads the row into the controls; OnOK carries the values back into the same
 * row. The row's price stays in the instrument's currency, and only the field shows the display
 * currency. The first customer, noted at construction, is the base against which OnOK measures a
 * change of currency.
 */
#include "QuoteAnswerDlg.h"

#include "AssetCaches.h"
#include "BuySellOptions.h"
#include "Controls.h"
#include "DecimalFields.h"
#include "ItemLists.h"
#include "LookupControls.h"
#include "NumericEdit.h"
#include "OrderFormRules.h"
#include "SettlPairCaches.h"
#include "XHandle.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>


// Compares the currencies of the two customers through the look-ups. The amount is taken to be in
// the first customer's currency, so a second call with the same arguments would convert it again.
// True speaks of the currency alone: it is also returned when the amount was null, zero or left
// unconverted.
bool TakeSettlPairCurrency(CQuoteItem& row, const QString& firstPair, BcdAmount* amount,
                           const QuoteAnswerLookups& lookups)
{
    if (!lookups.pairCurrency) return false;
    const QString current = lookups.pairCurrency(row.settl_pair);
    // A customer of unknown currency leaves the pay condition and amount alone. An unknown first
    // currency does not stop here: the pay condition still changes, and only the conversion is
    // skipped.
    if (current.isEmpty()) return false;
    const QString first = lookups.pairCurrency(firstPair);
    if (current == first) return false;
    const QString letter = lookups.payCondition ? lookups.payCondition(current) : QString();
    // The row holds a single character, so just the first one of the text is kept: "AB" would give
    // 'A', and empty text gives a blank.
    row.paycond = letter.isEmpty() ? ' ' : letter.front().toLatin1();
    // Without both rates the amount stays in the first currency rather than be converted at a
    // rate nobody knows.
    if (amount && !amount->IsZero() && !first.isEmpty())
        ConvertPriceCurrency(row.issue_name, amount->data(), first, current, AmountToPair, lookups.rates);
    return true;
}

// The row and the amount are held by reference and pointer, so both must outlive the dialog. The
// caches have to exist before BuildControls, which hands their raw pointers to the combos.
CQuoteReplyDlg::CQuoteReplyDlg(CQuoteItem& row, bool askRow, const QString& title, BcdAmount* amount,
                               QWidget* parent, const QString& currency, DSConnectionManager& manager)
    : CFECurDlg(0, parent), row_(row), askRow_(askRow), amount_(amount), issue_(row.issue_name),
      validity_(std::make_unique<CValidityList>())
{
    if (!issue_.Fetch()) throw XHandle(1);
    displayCurrency_ = currency.isEmpty() ? issue_.price_currency : currency;
    if (row_.settl_pair.isEmpty()) row_.settl_pair = DefaultCustomerFor(issue_.depo_accounts, issue_.name);
    // Taken after the default customer is filled in, so a row that came without a customer is
    // measured against that default.
    firstPair_ = row_.settl_pair;
    lookups_ = LiveLookups();

    pairs_ = std::make_unique<SettlPairOrderCache>(true, manager);
    accounts_ = std::make_unique<AssetByAccountCache>(true, manager);
    BuildControls();

    // The accounts of the row's customer; a sell names the default account, a buy has none to choose.
    accounts_->SetSettlPair(issue_.name, row_.settl_pair);
    // The text is only noted here; LoadControls puts it into the combo at the end. For a buy it
    // stays empty.
    if (askRow_)
        accountText_ = DefaultAccountCode();
    else
        account_->setEnabled(false);
    // The validity list needs its instrument, its entries and its combo before LoadControls
    // selects the row's validity in it.
    validity_->SetIssue(issue_.name);
    validity_->Fill();
    validity_->Attach(validityCombo_);
    setWindowTitle(title.isEmpty() ? QStringLiteral("Quote Answer") : title);
    // The customers the instrument may be ordered for.
    pairs_->SetFilters(issue_.depo_accounts, issue_.IsBackServTrading() ? QString() : issue_.settl_currency, true);
    pairs_->SetThirdFilter(issue_.name);
    // The wait is bounded, so the dialog opens even when the customers are slow to arrive. The
    // row's customer is set as text after the refill, by LoadControls.
    pairs_->WaitSynchronized(1000);
    pairCombo_->Refill();
    LoadControls();
}

// Qt would delete the child combos in the base class destructor, which runs after the members and
// so after the caches are gone. Deleting them here also takes them off the dialog's child list, so
// they are not deleted twice.
CQuoteReplyDlg::~CQuoteReplyDlg()
{
    // The combos follow the caches: they go first.
    delete pairCombo_;
    delete account_;
}

// The constructor calls this before the customer cache exists, which works because the lambda
// looks at the cache only when called. It captures the dialog, so the result must not be used
// after the dialog is gone.
QuoteAnswerLookups CQuoteReplyDlg::LiveLookups()
{
    QuoteAnswerLookups l;
    l.rates = OrderRequestLookups::Live();
    const auto anyPair = l.rates.settlPairCurrency;
    // The dialog's own list of customers first; a first customer it does not offer is still known
    // program-wide.
    l.pairCurrency = [this, anyPair](const QString& pair) -> QString {
        if (pair.isEmpty()) return QString();
        if (pairs_) {
            // Held across the whole scan, so that the row count and the rows read belong together.
            DSLockGuard lock(pairs_->GetManager(), "CQuoteReplyDlg::pairCurrency");
            for (std::int32_t i = 0; i < pairs_->GetRowCount(); ++i)
                if (pairs_->RowAt(i).settl_pair == pair) return pairs_->RowAt(i).curr_code;
        }
        // Another customer missing from the list gets no currency, and TakeSettlPairCurrency then
        // changes nothing.
        return pair == firstPair_ && anyPair ? anyPair(pair) : QString();
    };
    l.payCondition = [](const QString& currency) { return PayConditionForCurrency(currency); };
    return l;
}

void CQuoteReplyDlg::BuildControls()
{
    auto* grid = new QGridLayout(this);
    banner_ = new QLabel(BannerText(), this);
    SetControlId(banner_, 5617);
    banner_->setAlignment(Qt::AlignCenter);
    banner_->setMinimumHeight(26);
    banner_->setStyleSheet(askRow_ ? QStringLiteral("background: rgb(192, 0, 0); color: white; font-weight: bold;")
                                   : QStringLiteral("background: rgb(0, 128, 0); color: white; font-weight: bold;"));
    grid->addWidget(banner_, 0, 0, 1, 3);
    auto* name = new QLabel(QStringLiteral(" ") + issue_.name, this);
    SetControlId(name, 5618);
    grid->addWidget(name, 1, 0, 1, 3);

    grid->addWidget(new QLabel(QStringLiteral("Customer:"), this), 2, 0);
    pairCombo_ = new LookupComboBoxEx(pairs_.get(), 0, this);
    SetControlId(pairCombo_, 5405);
    grid->addWidget(pairCombo_, 2, 1);
    auto* fav = new QPushButton(QStringLiteral("\u2605"), this);
    fav->setMaximumWidth(28);
    // Keeps Enter on the OK button, even while this button has the focus.
    fav->setAutoDefault(false);
    fav->setToolTip(QStringLiteral("Favourite customers"));
    SetControlId(fav, 5665);
    grid->addWidget(fav, 2, 2);
    connect(fav, &QPushButton::clicked, this, [this] {
        CFavouritesDlg dlg(FavouriteList::Customers, this);
        // The choice only fills the combo; the row takes it in OnOK, like a typed customer.
        if (dlg.exec() == QDialog::Accepted && !dlg.GetChosen().isEmpty()) pairCombo_->setEditText(dlg.GetChosen());
    });
    grid->addWidget(new QLabel(QStringLiteral("Account:"), this), 3, 0);
    account_ = new LookupComboBoxEx(accounts_.get(), 0, this);
    SetControlId(account_, 5127);
    grid->addWidget(account_, 3, 1);

    grid->addWidget(new QLabel(QStringLiteral("Price:"), this), 4, 0);
    price_ = new NumericEdit(this);
    price_->SetDecimals(5);
    // The limits fit together: 11 whole digits and 5 decimals make 16, as in 12345678901.12345.
    price_->SetMaxDigits(16);
    price_->SetMaxWholeDigits(11); // what a packed price holds before its point
    SetControlId(price_, 5172);
    grid->addWidget(price_, 4, 1);
    grid->addWidget(new QLabel(displayCurrency_, this), 4, 2);
    grid->addWidget(new QLabel(QStringLiteral("Quantity:"), this), 5, 0);
    qty_ = new NumericEdit(this);
    qty_->SetDecimals(0);
    qty_->SetMaxDigits(16);
    qty_->SetMaxWholeDigits(16);
    SetControlId(qty_, 5379);
    grid->addWidget(qty_, 5, 1);
    grid->addWidget(new QLabel(QStringLiteral("Validity:"), this), 6, 0);
    validityCombo_ = new QComboBox(this);
    SetControlId(validityCombo_, 5344);
    grid->addWidget(validityCombo_, 6, 1);
    allNon_ = new QCheckBox(QStringLiteral("All or &none"), this);
    SetControlId(allNon_, 5320);
    grid->addWidget(allNon_, 7, 1);
    grid->addWidget(new QLabel(QStringLiteral("Memo:"), this), 8, 0);
    memo_ = new QLineEdit(this);
    memo_->setMaxLength(31);
    SetControlId(memo_, 5142);
    grid->addWidget(memo_, 8, 1, 1, 2);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    SetControlId(ok, 1);
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    SetControlId(cancel, 2);
    cancel->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    grid->addLayout(buttons, 9, 0, 1, 3);
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
}

void CQuoteReplyDlg::LoadControls()
{
    pairCombo_->setEditText(row_.settl_pair);
    // Converted in a copy, so that showing the price leaves the row's own untouched.
    BcdPrice price = row_.price;
    ConvertPriceCurrency(issue_.name, price.data(), issue_.price_currency, displayCurrency_, PriceToDisplay,
                         lookups_.rates);
    // Shown whole: the instrument's significant digits would cut 1958.48 to 1958.
    price_->SetValueText(OrderPriceText(price, issue_.GetPrecision()));
    DDX_DecimalField(false, *qty_, row_.qty.data(), BCD_QUANTITY, issue_.name);
    memo_->setText(row_.memo.left(31));
    account_->setEditText(accountText_);
    // Exchange works on a wider integer by reference, so the validity passes through a local and
    // OnOK narrows it back to 16 bits.
    std::intptr_t leave = row_.leave;
    validity_->Exchange(false, leave);
    allNon_->setChecked(row_.all_non != 0);
}

// Reads the controls in the reverse direction of LoadControls, then applies the currency change
// and closes.
void CQuoteReplyDlg::OnOK()
{
    row_.settl_pair = pairCombo_->currentText().trimmed();
    BcdPrice price = row_.price;
    ConvertPriceCurrency(issue_.name, price.data(), issue_.price_currency, displayCurrency_, PriceToDisplay,
                         lookups_.rates);
    DecimalFieldFromText(price_->GetValueText(), price.data(), BCD_PRICE, issue_.name, nullptr);
    // The field's figure is in the display currency, so it is converted back before the row takes
    // it.
    ConvertPriceCurrency(issue_.name, price.data(), displayCurrency_, issue_.price_currency, PriceToInstrument,
                         lookups_.rates);
    row_.price = price;
    DDX_DecimalField(true, *qty_, row_.qty.data(), BCD_QUANTITY, issue_.name);
    row_.memo = memo_->text().left(31);
    accountText_ = account_->currentText().trimmed();
    std::intptr_t leave = row_.leave;
    validity_->Exchange(true, leave);
    row_.leave = static_cast<std::uint16_t>(leave);
    row_.all_non = allNon_->isChecked() ? 1 : 0;
    row_.i_code = AssetByAccountCache::GetAccountCode(accountText_);
    if (row_.settl_pair.isEmpty()) {
        pairCombo_->setFocus();
        return;
    }
    // Needs the new customer already in the row. It comes after the empty check, directly before
    // closing, so an OK that leaves the dialog open does not convert the amount.
    TakeSettlPairCurrency(row_, firstPair_, amount_, lookups_);
    EndDialog(QDialog::Accepted);
}
