/*
 * Runs the dialog page on which a trade report is entered, shown and sent. The controls and form_
 * hold the same data twice: UpdateData moves it between them, and Refresh derives what follows
 * from the typed values, such as schema, dates, rates, accounts and amount. Handlers therefore
 * read the controls first, then change form_ or state_, then update the page. state_ decides which
 * controls are enabled, which step a button takes and whether the amount is recalculated. guard_
 * is false while code writes to the controls, so that handlers ignore those writes.
 */
#include "TradeReportDlg.h"

#include "AssetCaches.h"
#include "CommonHelpers.h"
#include "CFEDataObject.h"
#include "DataCells.h"
#include "Controls.h"
#include "DropAcceptTable.h"
#include "NumericEdit.h"
#include "ReportItems.h"
#include "RequestRoute.h"
#include "SendRequest.h"
#include "ResourceIds.h"
#include "TradeSupport.h"
#include "WindowMessages.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

using vorna::detail::ServerTimeNow;

const QString kKiv = QStringLiteral("KIV");
const QString kTn = QStringLiteral("T+N");
const QString kCs = QStringLiteral("CS");

// Pairs of table name and class tag that can be pasted or dropped here; the entry with null names
// ends the list. ConsumeData branches on the same names, so a new table needs a branch there as
// well. A listed pair can still be refused by its content, as a repo report is.
const DropAcceptEntry kTradeAccept[] = {{1, "Issue", ""},
                                        {1, "Issue", "ONLY_ISSUE"},
                                        {1, "Issue", "class_CQuoteDetailDlg"},
                                        {1, "Issue", "Alert"},
                                        {1, "Firm", ""},
                                        {1, "Limits", ""},
                                        {1, "Issue", "class_CMVItem"},
                                        {1, "Issue", "class_CMMItem"},
                                        {1, "Trade", "class_CReportItem"},
                                        {1, "Quote", "class_CQuoteItem"},
                                        {1, "Quote", "class_COwnQuoteItem"},
                                        {1, "Quote", "Alert"},
                                        {0, nullptr, nullptr}};


// An empty time gives an empty text instead of a formatted null date; 5 March 2024 becomes "05 Mar
// 2024". The characters are copied into a QString, so the result does not depend on the buffer
// behind the view.
QString SettlementText(const PackedTime& t)
{
    if (PackedTimeIsEmpty(t)) return QString();
    return QStringView(t.FormatCTime(u"%d %b %Y")).toString();
}


const ReportPageKind kTradePage{5312,      "Trade Report\tF5", "CTradeDlg", QSize(560, 330), kTradeAccept,
                                TRS_ERROR, TRS_FILED,           30,          "&Edit"};

} // namespace

CTradeDlg::CTradeDlg(QWidget* parent, DSConnectionManager& manager)
    : CReportPageDlg(kTradePage, parent, manager), securitiesWatch_(std::make_unique<AssetCache>(manager)),
      moneyWatch_(std::make_unique<AssetCache>(manager))
{
    state_ = previous_ = TRS_EMPTY;
    // The controls must exist before OnCancel runs, since it updates the page after emptying the
    // form.
    BuildControls();
    form_.viewedSide = 1;
    form_.issueCode = QStringLiteral("AR1");
    OnCancel();
}

CTradeDlg::~CTradeDlg()
{
    // Row 0 with window 0 means nothing to watch, as in OnCancel, so the asset caches stop telling
    // this window before it is gone.
    securitiesWatch_->SetFilter(0, 0);
    moneyWatch_->SetFilter(0, 0);
}

void CTradeDlg::OnOtherRowChanged(std::uintptr_t cache)
{
    // The message identifies its sender by the cache's address, so changes from other caches fall
    // through here. The controls are read before the update, otherwise a change of the free assets
    // would throw away what the user has typed so far.
    if (cache != reinterpret_cast<std::uintptr_t>(securitiesWatch_.get()) &&
        cache != reinterpret_cast<std::uintptr_t>(moneyWatch_.get()))
        return;
    ReadControls();
    UpdateForm();
}

void CTradeDlg::BuildControls()
{
    // Has to come first: the rows and the tab order below use controls that are not created in
    // this method, such as days_, settlement_ and memo_.
    BuildSharedControls();
    auto* grid = new QGridLayout(this);
    auto label = [&](const char* text, int row, int col) {
        grid->addWidget(new QLabel(QString::fromLatin1(text), this), row, col);
    };

    sale_ = new QRadioButton(QStringLiteral("&Sale"), this);
    purchase_ = new QRadioButton(QStringLiteral("&Purchase"), this);
    SetControlId(sale_, 5188);
    SetControlId(purchase_, 5062);
    auto* sides = new QHBoxLayout;
    sides->addWidget(sale_);
    sides->addWidget(purchase_);
    sides->addStretch();
    grid->addLayout(sides, 0, 0, 1, 2);
    PlaceNamedRows(grid, 1);

    price_ = MakeNumeric(5172, 5, 16, false);
    currency_ = MakeCombo(5169);
    PlacePair(grid, 4, "Price:", price_, "Currency:", currency_);

    quantity_ = MakeNumeric(5180, 0, 16, false);
    securities_ = MakeNumeric(5187, 0, 16, true);
    PlacePair(grid, 5, "Quantity:", quantity_, "Available:", securities_);

    amount_ = MakeNumeric(5011, 2, 26, true); // 26.2, as the request carries it
    money_ = MakeNumeric(5147, 2, 26, true);
    PlacePair(grid, 6, "Amount:", amount_, "Available money:", money_);

    schema_ = MakeCombo(5183);
    label("Schema:", 7, 0);
    grid->addWidget(schema_, 7, 1);
    auto* daysRow = new QHBoxLayout;
    daysRow->addWidget(days_);
    daysRow->addWidget(spin_);
    label("Days:", 7, 3);
    grid->addLayout(daysRow, 7, 4);

    PlacePair(grid, 8, "Settlement:", settlement_, "Trade moment:", moment_);

    bank_ = MakeText(5035);
    depo_ = MakeText(5101);
    PlacePair(grid, 10, "Bank accounts:", bank_, "Depo accounts:", depo_);

    PlaceClosingRows(grid, 9, 11);

    // The order is given by hand because Qt would otherwise follow the order of creation, which
    // differs from the order on the page.
    ChainTabOrder({sale_, purchase_, transaction_, issueCombo_, contra_, customer_, issueCode_, price_, currency_,
                   quantity_, securities_, amount_, money_, schema_, days_, spin_, moment_, memo_, ok_, edit_,
                   rejectButton_, chat_, print_, cancel_});

    // clicked, activated and textEdited are emitted for user actions, not for setChecked,
    // setCurrentIndex or setText. Filling the page from form_ therefore does not start these
    // handlers.
    connect(sale_, &QRadioButton::clicked, this, [this] { OnSideChange(0); });
    connect(purchase_, &QRadioButton::clicked, this, [this] { OnSideChange(1); });
    connect(schema_, &QComboBox::activated, this, [this] { OnSchemaChange(); });
    connect(currency_, &QComboBox::activated, this, [this] {
        if (!guard_) return;
        ReadControls();
        UpdateForm();
    });
    // While price or quantity is being typed only the amount is written back; writing all controls
    // could disturb the field under the cursor. In states where CalcAmount does nothing, the
    // amount just read is written back unchanged.
    auto amountInput = [this] {
        if (!guard_) return;
        ReadControls();
        CalcAmount();
        guard_ = false;
        amount_->SetValueText(form_.amount);
        guard_ = true;
    };
    connect(price_, &QLineEdit::textEdited, this, amountInput);
    connect(quantity_, &QLineEdit::textEdited, this, amountInput);
}

// With save the controls go to form_, without it form_ goes to the controls. Free securities, free
// money and the accounts travel only towards the controls, since Refresh derives them. guard_ is
// put back to its earlier value rather than set to true, so a call from inside a guarded section
// does not lift that guard.
bool CTradeDlg::UpdateData(bool save)
{
    const bool guard = guard_;
    guard_ = false;
    TradeReportForm& f = form_;
    if (save) {
        f.side = purchase_->isChecked() ? 1 : 0;
        f.currency = currency_->currentText().trimmed();
        f.price = price_->GetValueText();
        f.quantity = quantity_->GetValueText();
        f.amount = amount_->GetValueText();
        f.schema = schema_->currentText().trimmed();
    } else {
        sale_->setChecked(f.side == 0);
        purchase_->setChecked(f.side == 1);
        SetComboText(currency_, f.currency);
        price_->SetValueText(f.price);
        securities_->SetValueText(f.availableSecurities);
        quantity_->SetValueText(f.quantity);
        amount_->SetValueText(f.amount);
        money_->SetValueText(f.availableMoney);
        SetComboText(schema_, f.schema);
        bank_->setText(f.bankAccounts);
        depo_->setText(f.depoAccounts);
    }
    ExchangeShared(save);
    guard_ = guard;
    return true;
}

void CTradeDlg::FillLists()
{
    FillSharedLists();
    const bool guard = guard_;
    guard_ = false;
    if (lookups_.currencies) {
        QStringList currencies = lookups_.currencies();
        // An empty filter lets the whole list through. With "USD,EUR" only these two stay, in the
        // order in which the lookup lists them.
        if (!currencyFilter_.isEmpty()) {
            const QStringList allowed = currencyFilter_.split(QLatin1Char(','), Qt::SkipEmptyParts);
            currencies.erase(std::remove_if(currencies.begin(), currencies.end(),
                                            [&](const QString& c) { return !allowed.contains(c.trimmed()); }),
                             currencies.end());
        }
        Refill(currency_, currencies);
    }
    QStringList schemas;
    if (issue_ && lookups_.schemas) schemas = lookups_.schemas(issue_->IsSignedTrading(), issue_->lstg);
    // The empty entry stands for "no schema". It is offered without an issue and for issues that
    // are neither signed nor repo; signed and repo issues have to take one from the list.
    if (!(issue_ && (issue_->IsSignedTrading() || issue_->IsRepo()))) schemas.prepend(QString());
    Refill(schema_, schemas);
    guard_ = guard;
}

// Works out the dependent values of form_ in an order that matters: the schema sets the days, the
// days set the dates, the schema can set the currency, and the currency picks the rate and the
// money row. Moving a step up would make it use values from the previous refresh.
void CTradeDlg::Refresh()
{
    TradeReportForm& f = form_;
    // 1, 2. The shown report is watched (0 stops the watch); full names.
    RefreshNames();
    // 3. Schema rules by the instrument's type word.
    if (issue_) {
        // Signed without the flag forces "KIV". Signed with the flag allows "KIV" or "T+N" and
        // falls back to "KIV". The flag alone forces "T+N". With neither, these two schemas are
        // removed and others stay: after a change from a signed issue to a plain one "KIV" is
        // cleared, while "CS" would remain.
        const bool isSigned = issue_->IsSignedTrading(), flag400 = issue_->HasTypeFlag400();
        if (isSigned && !flag400) f.schema = kKiv;
        else if (isSigned && flag400) {
            if (f.schema != kKiv && f.schema != kTn) f.schema = kKiv;
        } else if (flag400) f.schema = kTn;
        else if (f.schema == kKiv || f.schema == kTn) f.schema.clear();
    }
    // 4. Outside the error state and a quote's state every currency is offered.
    if (state_ != TRS_ERROR && state_ != TRS_BQ_QUOTE) currencyFilter_.clear();
    // 5. A schema other than T+N sets the days every time.
    if (!f.schema.isEmpty() && f.schema != kTn && lookups_.schemaDays) {
        // "T+N" is left out because its days can be typed, and setting them at each refresh would
        // undo the typing. An empty answer keeps the present days.
        const QString days = lookups_.schemaDays(f.schema);
        if (!days.isEmpty()) f.days = days;
    }
    // 6. Dates.
    if (f.tradeMoment.isEmpty()) {
        // Until there is a trade moment the dates are counted anew from the current server time at
        // each refresh. Afterwards the delivery date stands and only its text is produced.
        PackedTime t = lookups_.serverNow ? lookups_.serverNow() : ServerTimeNow();
        // An empty or non-numeric text gives 0, which adds no days. Bonds count calendar days and
        // other issues business days: 3 days from a Friday end on Monday for a bond, but on
        // Wednesday for another issue if no holiday lies between.
        const int days = f.days.toInt();
        if (issue_ && issue_->IsBondType()) PackedTimeAdd(t, PT_DAY, days);
        else AddBusinessDays(t, days);
        f.deliveryDate = QStringView(t.FormatDateTimeCs()).toString();
        f.settlementDate = SettlementText(t);
    } else {
        f.settlementDate = SettlementText(ParseDeliveryDate(f.deliveryDate));
    }
    // 9. A report to be filed on "KIV" or "T+N" pays in the currency of the customer's pair.
    const std::optional<TradeReportLookups::Pair> pair =
        lookups_.pair ? lookups_.pair(f.ViewedCustomer()) : std::nullopt;
    // Without a pair the currency is emptied, so an earlier choice does not survive. This has to
    // precede the rates and the money lookup, which both use f.currency.
    if ((f.schema == kKiv || f.schema == kTn) && state_ != TRS_ERROR && state_ != TRS_BQ_ALERT &&
        state_ != TRS_BQ_QUOTE && f.transaction.isEmpty())
        f.currency = pair ? pair->currency : QString();
    // 10. Rates of a report not filed yet.
    if (f.transaction.isEmpty() && lookups_.rate) {
        f.paymentRate = lookups_.rate(f.currency);
        f.priceRate = issue_ ? lookups_.rate(issue_->price_currency) : QString();
        f.issueRate = issue_ ? lookups_.rate(issue_->currency) : QString();
    }
    // 13. Accounts.
    f.bankAccounts = pair ? pair->bankAccounts : QString();
    f.depoAccounts = issue_ ? issue_->depo_accounts : QString();
    // 14. What the customer has free: securities to sell, money to buy with (signed instruments).
    f.availableSecurities.clear();
    f.availableMoney.clear();
    // 0 stands for no asset row found. Only the side being traded is looked up: a sale needs the
    // depo account, a purchase the bank account in the payment currency.
    std::uint32_t securitiesRow = 0, moneyRow = 0;
    if (issue_ && issue_->IsSignedTrading() && pair && lookups_.asset) {
        if (!f.IsPurchase()) {
            if (const auto a = lookups_.asset('I', issue_->name, pair->depoCode, pair->depoNum)) {
                f.availableSecurities = a->free;
                securitiesRow = a->id;
            }
        } else if (const auto a = lookups_.asset('M', f.currency, pair->bankCode, pair->bankNum)) {
            f.availableMoney = a->free;
            moneyRow = a->id;
        }
    }
    // Watches the rows whose free amounts are shown, so that OnOtherRowChanged can update the page
    // when one changes. Setting both each time also ends the watch of the other side after a
    // switch between sale and purchase.
    securitiesWatch_->SetFilter(securitiesRow, securitiesRow ? Id() : 0);
    moneyWatch_->SetFilter(moneyRow, moneyRow ? Id() : 0);
    // 15. Accrued interest for the delivery day.
    f.accrued = issue_ && lookups_.accrued ? lookups_.accrued(issue_->id, ParseDeliveryDate(f.deliveryDate)) : QString();
    // 16. Amount; the quantity is a whole number.
    CalcAmount();
    // Reading the text into a quantity and writing it out again brings it to one form. A text that
    // cannot be read stays as typed, so the check in SendRequest still gets to see it.
    if (!f.quantity.isEmpty()) {
        BcdQuantity q;
        const QString t = f.quantity.trimmed();
        if (q.SetTextW(reinterpret_cast<const char16_t*>(t.utf16())) == R_SUCCESS)
            f.quantity = QString::fromStdString(q.ToText());
    }
    // 17. New form with or without an instrument.
    if (state_ == TRS_NEW && f.issue.isEmpty()) SetState(TRS_EMPTY);
    else if (state_ == TRS_EMPTY && !f.issue.isEmpty()) SetState(TRS_NEW);
    else ShowStatus();
    FillLists();
    ApplyAccess();
    // 7. The issue codes of the customer's account.
    RefreshIssueCodes(IssueCodeEntry() == TA_ENABLED, f.schema == kTn);
}


void CTradeDlg::CalcAmount()
{
    // Outside these four states the amount is left alone, so a loaded report keeps the amount it
    // came with instead of one recalculated from price and quantity.
    if (state_ != TRS_EMPTY && state_ != TRS_NEW && state_ != TRS_BQ_ALERT && state_ != TRS_BQ_QUOTE) return;
    form_.amount = CalcTradeReportAmount(form_, issue_ ? issue_->issue_type : 0,
                                         issue_ ? QString::fromStdString(issue_->nominal.ToText()) : QString());
}


void CTradeDlg::ApplyAccess()
{
    const QString login = LoginFirm();
    // An empty login is ruled out first, otherwise it would equal an empty contra and the report
    // would count as addressed to the user's own firm.
    access_ = GetTradeAccess(state_, IsInitiator(), form_.ownership, !login.isEmpty() && form_.contra == login);
    // The order has to match access_.entries. The lines below and IssueCodeEntry read entries by
    // number: 2 is the currency, 7 the schema, 8 the days and 17 the issue code. Moving a control
    // here would give it the rights of another.
    QWidget* const controls[18] = {sale_,      purchase_, currency_,     price_, quantity_, issueCombo_,
                                   contra_,    schema_,   spin_,         customer_, ok_,    edit_,
                                   rejectButton_, chat_,  print_,        cancel_,  memo_,   issueCode_};
    ApplyEntries(controls, access_.entries.data(), 18);
    ok_->setText(access_.okCaption);
    const bool isSigned = issue_ && issue_->IsSignedTrading();
    const bool flag400 = issue_ && issue_->HasTypeFlag400();
    // From here on the rules can only narrow what the table allows. Signed or flagged issues offer
    // no currency choice, as Refresh takes the currency for "KIV" and "T+N" from the customer's
    // pair.
    currency_->setEnabled(access_.entries[2] == TA_ENABLED && !isSigned && !flag400);
    // The comparison is true when both properties hold or neither does, the two cases with a
    // choice to make. When only one holds, Refresh forces a single schema and the box would have
    // no effect.
    schema_->setEnabled(access_.entries[7] == TA_ENABLED && isSigned == flag400);
    // Days can be changed only without a schema or with "T+N"; for another schema Refresh would
    // overwrite them.
    spin_->setEnabled(access_.entries[8] == TA_ENABLED && (form_.schema.isEmpty() || form_.schema == kTn) &&
                      IsInitiator());
    days_->setEnabled(spin_->isEnabled());
    issueCode_->setEnabled(IssueCodeEntry() == TA_ENABLED && !form_.IsPurchase() && issue_ && issue_->IsSignedFlag200());
    // A chat needs the communications page; until the program has one the button stays off.
    if (!CanChatWithContra()) chat_->setEnabled(false);
}

int CTradeDlg::IssueCodeEntry() const
{
    // With "T+N" a purchase, or a report loaded with a code, keeps its code.
    if (form_.schema == kTn && (form_.IsPurchase() || !form_.loadedIssueCode.isEmpty())) return TA_DISABLED;
    return access_.entries[17];
}

void CTradeDlg::ShowStatus()
{
    // A report not yet filed has its ownership set here on each pass; ApplyAccess reads it later
    // in the same Refresh.
    if (state_ == TRS_EMPTY || state_ == TRS_NEW || state_ == TRS_BQ_ALERT || state_ == TRS_BQ_QUOTE) form_.ownership = 1;
    PaintStatus(TradeStateStatusText(state_, IsInitiator()), Qt::black);
}

void CTradeDlg::ClearForm()
{
    TradeReportForm& f = form_;
    // The copy must be taken before the form is replaced. Rates, accrued interest and accounts are
    // carried over until the next Refresh; the rest falls back to its defaults. issue_ is dropped
    // too, so callers have to assign it after this call, not before.
    const TradeReportForm keep = f;
    f = TradeReportForm{};
    f.priceRate = keep.priceRate;
    f.paymentRate = keep.paymentRate;
    f.issueRate = keep.issueRate;
    f.accrued = keep.accrued;
    f.bankAccounts = keep.bankAccounts;
    f.depoAccounts = keep.depoAccounts;
    f.issueCode.clear();
    f.quoteId = 0;
    f.loadedSide = 0;
    f.side = 0;
    f.pending = false;
    issue_.reset();
}


void CTradeDlg::OnCancel()
{
    // The watches end before the form is emptied, so that further changes of the old rows are not
    // sent to a page that no longer shows them.
    watch_->SetWatchedId(0, 0);
    securitiesWatch_->SetFilter(0, 0);
    moneyWatch_->SetFilter(0, 0);
    currencyFilter_.clear();
    ClearForm();
    state_ = previous_ = TRS_EMPTY;
    // Set after ClearForm, which replaces the whole form including this field.
    form_.viewedSide = 1;
    UpdateForm();
}

void CTradeDlg::OnOK()
{
    ReadControls();
    // Refresh comes before the step is chosen because it can change both state_ and the schema. An
    // issue typed into an empty page, for example, turns TRS_EMPTY into TRS_NEW, and TradeOkStep
    // then judges the new state.
    Refresh();
    const TradeStep step = TradeOkStep(state_, form_.schema, form_.contra);
    if (step.act && step.send) Perform(step.letter, step.next);
    UpdateForm();
}

void CTradeDlg::OnReject()
{
    ReadControls();
    Refresh();
    const TradeStep step = TradeRejectStep(state_, IsInitiator(), form_.ownership);
    if (step.act) {
        // The side is switched before Perform, because the request is composed from form_.
        if (step.purchaseFirst) form_.side = 1;
        Perform(step.letter, step.next);
    }
    UpdateForm();
}

void CTradeDlg::OnEdit()
{
    ReadControls();
    const TradeStep step = TradeEditStep(state_, previous_, !form_.issue.isEmpty());
    // Unlike OK and reject this sends nothing; it only changes the state and with it the controls
    // that ApplyAccess enables.
    if (step.act) SetState(step.next);
    UpdateForm();
}


void CTradeDlg::OnSideChange(int side)
{
    if (!guard_) return;
    // Has to be compared before ReadControls: the clicked button is already checked, so reading it
    // would make form_.side equal to side and the view would never flip. A click on the side
    // already chosen changes nothing here.
    if (form_.schema == kTn && side != form_.side) form_.viewedSide = form_.viewedSide ? 0 : 1;
    ReadControls();
    form_.side = side;
    // The test relies on the T+N states lying next to each other in the enumeration. Outside them
    // the issue code is dropped, since it was picked for the former side; within them it stays and
    // the current state is entered again.
    if (state_ < TRS_TN_FILED || state_ > TRS_TN_EOA) form_.issueCode.clear();
    else SetState(state_);
    UpdateForm();
}

void CTradeDlg::OnSchemaChange()
{
    if (!guard_) return;
    ReadControls();
    // Gives "T+N" its starting days, which Refresh does not do; without this the days of the
    // previous schema would remain.
    if (form_.schema == kTn && lookups_.schemaDays) form_.days = lookups_.schemaDays(kTn);
    UpdateForm();
}


// Returns 1 only when the request was delivered and succeeded, otherwise 0. Form, parties, amount
// and composition are checked in turn, and nothing is sent until they have all passed.
// ResolveParties must come before composing and routing, which use its result.
int CTradeDlg::SendRequest(int letter)
{
    // A new report (the page computes its amount) is checked as typed: the currency box is a lookup
    // over the currency list, so a text that names no currency (typed into it by mistake, the
    // first thing to say) never goes; the amount is never zero for a price and a quantity, never
    // more than the system holds.
    const bool typed = state_ == TRS_EMPTY || state_ == TRS_NEW || state_ == TRS_BQ_ALERT || state_ == TRS_BQ_QUOTE;
    std::function<bool(const QString&)> currencyKnown;
    if (typed && lookups_.currencies) currencyKnown = [this](const QString& c) { return lookups_.currencies().contains(c); };
    form_.reply = ValidateTradeReport(form_, state_, currencyKnown);
    if (!form_.reply.isEmpty()) {
        // A non-empty reply stops the request in either case; the beep is kept for texts that
        // begin with "Error:".
        if (form_.reply.startsWith(QStringLiteral("Error:"))) TradeReportFailureBeep();
        return 0;
    }
    form_.pending = true;
    form_.price = form_.price.trimmed();
    form_.quantity = form_.quantity.trimmed();
    TradeReportParties parties;
    if (!ResolveParties(parties)) return 0;
    form_.reply = CheckTradeReportAmount(form_, typed);
    if (!form_.reply.isEmpty()) {
        TradeReportFailureBeep();
        return 0;
    }
    MsgTrade body;
    QString error;
    if (!ComposeTradeReport(form_, state_, static_cast<char>(letter), parties, body, error)) {
        form_.reply = error;
        return 0;
    }
    // The lambda refers to body and parties by reference, so Deliver has to be done with it by the
    // time it returns the outcome.
    const RequestOutcome outcome = Deliver([&](CommServSession& session) {
        return SendTradeByRoute(RouteRequest(RequestOrigin::TradeReport, parties.issueType), body, session);
    });
    if (!outcome.Succeeded()) return 0;
    ApplyTradeReportReply(form_, outcome.reply);
    return 1;
}

int CTradeDlg::LoadWatchedRow(const CReportItem& row)
{
    // Looked up again only when the row names another issue, and before the load, which needs the
    // issue type. The result is the state that belongs to the row, as ConsumeData also uses it.
    if (!issue_ || issue_->name != row.issue_name) issue_ = LookupIssue(row.issue_name);
    return LoadTradeReportRow(form_, row, issue_ ? issue_->issue_type : 0);
}

QString CTradeDlg::StatusChangeText() const { return TradeStatusChangeText(state_, previous_, IsInitiator()); }

void CTradeDlg::OnCustomerChanged()
{
    // Issue codes belong to the customer's account, so another customer makes the old code
    // invalid; with "T+N" the code is kept.
    if (!form_.issueCode.isEmpty() && form_.schema != kTn) form_.issueCode.clear();
}

QStringList CTradeDlg::PrintLines() const { return TradeReportLines(form_, status_->text()); }

// ---- Pasted and dropped data ----------------------------------------------------------------------

int CTradeDlg::ConsumeData(CFEDataObject& data, int, int)
{
    // The typed values are read first because some branches keep them. Each branch fills form_ and
    // picks a state, which is applied at the end. Refusals come before ClearForm, so a refused
    // drop leaves the shown report untouched. An unknown table returns 0.
    const DataCells c{data};
    ReadControls();
    TradeReportForm& f = form_;
    int state = state_;
    if (data.tableName == u"Trade") {
        CReportItem row;
        // A repo report belongs to the repo report page.
        if (data.classTag != u"class_CReportItem" || !ReportRowFromData(data, row) || row.IsRepo()) return Refuse();
        ClearForm();
        issue_ = LookupIssue(row.issue_name);
        state = LoadTradeReportRow(f, row, issue_ ? issue_->issue_type : 0);
        if (f.IsPurchase() && f.customer[1].isEmpty()) f.customer[1] = DefaultCustomer(issue_);
        if (!f.IsPurchase() && f.customer[0].isEmpty()) f.customer[0] = DefaultCustomer(issue_);
    } else if (data.tableName == u"Issue" && data.classTag == u"Alert") {
        ClearForm();
        f.issue = c.Text("name");
        issue_ = LookupIssue(f.issue);
        // An ask is an offer to sell, so the page takes the purchase side, and a bid gives a sale.
        // The side must be set before the next lines, where it selects the ask or bid cells.
        f.side = c.Int("is_ask") || c.Int("is_Ask") ? 1 : 0;
        f.price = c.Decimal(f.IsPurchase() ? "ask_inside_price" : "bid_inside_price", 5);
        f.quantity = c.Decimal(f.IsPurchase() ? "ask_inside_size" : "bid_inside_size", 0);
        if (f.quantity.isEmpty()) f.quantity = QString::number(c.Int(f.IsPurchase() ? "ask_inside_size" : "bid_inside_size"));
        f.currency = c.Text("price_currency");
        // With bit 0x4 set, as in type 6, the page starts from TRS_EMPTY, which Refresh turns into
        // TRS_NEW once an issue is named. Without it, as in type 3, the quote state applies.
        state = c.Int("type") & 0x4 ? TRS_EMPTY : TRS_BQ_QUOTE;
    } else if (data.tableName == u"Issue") {
        const QString name = c.Text("issue_name");
        const auto issue = LookupIssue(name);
        if (issue && issue->IsRepo()) return Refuse();
        // In these three states the entered values stay and only the instrument is exchanged.
        // Emptying the transaction makes the form count as not filed, so its rates and currency
        // are derived again.
        if (state_ == TRS_EMPTY || state_ == TRS_NEW || state_ == TRS_FILED) f.transaction.clear();
        else ClearForm();
        // Compared before f.issue is overwritten; a schema chosen for one instrument need not suit
        // another.
        if (name != f.issue) f.schema.clear();
        f.issue = name;
        issue_ = issue;
        if (!f.IsPurchase()) f.customer[1] = DefaultCustomer(issue_);
        state = f.issue.isEmpty() ? TRS_EMPTY : TRS_NEW;
    } else if (data.tableName == u"Firm" || data.tableName == u"Limits") {
        // A firm replaces only the contra of a new or filed report. In other states the form is
        // cleared first, which also removes the issue, so the state chosen below becomes
        // TRS_EMPTY.
        if (state_ != TRS_EMPTY && state_ != TRS_NEW && state_ != TRS_FILED) ClearForm();
        f.contra = c.Text("firm_name");
        state = f.issue.isEmpty() ? TRS_EMPTY : TRS_NEW;
    } else if (data.tableName == u"Quote" && data.classTag == u"class_COwnQuoteItem") {
        ClearForm();
        f.issue = c.Text("issue_name");
        issue_ = LookupIssue(f.issue);
        f.contra = c.Text("firm_name");
        state = f.issue.isEmpty() ? TRS_EMPTY : TRS_NEW;
    } else if (data.tableName == u"Quote") {
        const QString name = c.Text("issue_name");
        const auto issue = LookupIssue(name);
        if (issue && issue->IsRepo()) return Refuse();
        ClearForm();
        issue_ = issue;
        f.side = c.Int("is_ask") || c.Int("is_Ask") ? 1 : 0;
        if (!f.IsPurchase()) f.customer[1] = DefaultCustomer(issue_);
        f.quoteId = c.Int("id");
        f.issue = name;
        f.contra = c.Text("firm_name");
        f.price = c.Decimal("price", 5);
        f.quantity = c.Decimal("qty", 0);
        f.memo[1] = c.Text("memo");
        const QString paycond = c.Text("paycond");
        // The first character of the pay condition selects the currency, and the answer can be a
        // list separated by commas. If it stays empty, the filter set below is empty too and the
        // full list is offered.
        f.currency = lookups_.payCurrency && !paycond.isEmpty() ? lookups_.payCurrency(paycond.left(1)) : QString();
        ParseQuoteDcc(c.Text("dcc"), f.schema, f.days, lookups_.schemaDays);
        // A signed issue needs no currency filter: it starts as a new report, where Refresh clears
        // the filter and takes the currency from the customer's pair.
        if (issue_ && issue_->IsSignedTrading()) {
            state = TRS_NEW;
        } else {
            // Only the pay condition's currencies are offered; a list of them leaves the choice open.
            currencyFilter_ = f.currency;
            if (f.currency.contains(QLatin1Char(','))) f.currency.clear();
            state = TRS_BQ_QUOTE;
        }
    } else {
        return 0;
    }
    if (state == TRS_CS) f.contra = kCs;
    // Comes after the branches, since clearing or loading the form would overwrite it. Setting
    // both fields marks the code as loaded, so with "T+N" a non-empty one is locked by
    // IssueCodeEntry.
    f.issueCode = f.loadedIssueCode = DefaultAccountCode();
    SetState(state);
    UpdateForm();
    return 1;
}
