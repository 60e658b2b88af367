/*
 * Runs the page on which the user asks for money or securities to be withdrawn. The state is kept
 * in form_: user edits enter it through ReadControls, RefreshAvailable looks up the pair and its
 * free amounts, and ShowForm writes the result back to the controls. Dropped rows join the same
 * path through TakeWithdrawDrop, and a change of a watched asset row enters at RefreshAvailable.
 * OnWithdraw composes the message from form_, sends it and shows the reply. While code sets the
 * combo boxes itself, muted_ keeps their signals from starting another round.
 */
#include "AssetWithdrawDlg.h"

#include "AssetCaches.h"
#include "CFEDataObject.h"
#include "CommonHelpers.h"
#include "DropAcceptTable.h"
#include "Controls.h"
#include "GlobalCaches.h"
#include "IssueCache.h"
#include "NumericEdit.h"
#include "SendRequest.h"
#include "SettlPairCaches.h"
#include "TabLoWnd.h"
#include "TabPages.h"
#include "TradeSupport.h"
#include "VoiceNotices.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

// The lambdas capture nothing and test the global cache pointers when called, so a cache created
// later is picked up. Without its cache a source answers with an empty list, an empty string or
// nullopt.
AssetWithdrawSources AssetWithdrawSources::Live()
{
    AssetWithdrawSources s;
    s.customers = [] {
        QStringList out;
        if (!theSettlPairCache) return out;
        const QString own = vorna::detail::LoginFirm();
        // Held until the list is built, so that the row count and the rows stay in step while the
        // loop indexes them.
        DSLockGuard lock(theSettlPairCache->GetManager(), "AssetWithdraw::customers");
        for (std::int32_t i = 0; i < theSettlPairCache->GetRowCount(); ++i) {
            const SettlPairRow& r = theSettlPairCache->RowAt(i);
            if (FixedText(r.firm_name) == own) out << FixedText(r.settl_pair);
        }
        return out;
    };
    s.instruments = [] {
        QStringList out;
        if (!theIssueCache) return out;
        DSLockGuard lock(theIssueCache->GetManager(), "AssetWithdraw::instruments");
        for (std::int32_t i = 0; i < theIssueCache->GetRowCount(); ++i) out << theIssueCache->RowAt(i).name;
        return out;
    };
    s.pair = [](const QString& code) -> std::optional<Pair> {
        if (!theSettlPairCache || code.isEmpty()) return std::nullopt;
        const QString own = vorna::detail::LoginFirm();
        SettlPairRow row;
        // The found row's firm is compared once more: a pair of another firm counts as unknown.
        if (!theSettlPairCache->FindPair(code, own, row) || FixedText(row.firm_name) != own) return std::nullopt;
        return Pair{FixedText(row.curr_code), FixedText(row.depo_code), FixedText(row.depo_num),
                    FixedText(row.bank_code), FixedText(row.bank_num), FixedText(row.bank_accounts)};
    };
    s.asset = [](const QString& name, char type, const QString& code, const QString& num) -> std::optional<Asset> {
        if (!theAssetCache) return std::nullopt;
        DSLockGuard lock(theAssetCache->GetManager(), "AssetWithdraw::asset");
        for (std::int32_t i = 0; i < theAssetCache->GetRowCount(); ++i) {
            // The first row that agrees in type, name, account code and number wins. Its id is
            // returned too, so that RefreshAvailable can watch just that row.
            const AssetRow& r = theAssetCache->RowAt(i);
            if (r.active_type == type && FixedText(r.name) == name && FixedText(r.code) == code
                && FixedText(r.acct_num) == num)
                return Asset{r.id, QString::fromStdString(r.free.ToText(2, true))};
        }
        return std::nullopt;
    };
    s.pairOfAccount = [](const QString& code, const QString& num) {
        if (!theSettlPairCache) return QString();
        const QString own = vorna::detail::LoginFirm();
        DSLockGuard lock(theSettlPairCache->GetManager(), "AssetWithdraw::pairOfAccount");
        for (std::int32_t i = 0; i < theSettlPairCache->GetRowCount(); ++i) {
            const SettlPairRow& r = theSettlPairCache->RowAt(i);
            if (FixedText(r.firm_name) != own) continue;
            // Code and number must match on the same side. A pair with depository A/1 and bank B/2
            // is found for A/1 or B/2, but not for A/2.
            if ((FixedText(r.depo_code) == code && FixedText(r.depo_num) == num)
                || (FixedText(r.bank_code) == code && FixedText(r.bank_num) == num))
                return FixedText(r.settl_pair);
        }
        return QString();
    };
    return s;
}

namespace {

QString Cell(const CFEDataObject& data, const char* column)
{
    QString text;
    // An absent column gives an empty text, and without a current row (a negative index) row 0 is
    // read.
    const int c = data.FindColumn(QString::fromLatin1(column));
    if (c >= 0) data.GetText(c, data.GetCurrentRow() >= 0 ? data.GetCurrentRow() : 0, text);
    return text.trimmed();
}

// GetAcceptTable hands this out as a bare pointer without a count, so the entry with null names
// must stay last to mark the end. A new table name here also needs a branch in TakeWithdrawDrop,
// which turns down names it does not know.
const DropAcceptEntry kWithdrawAccept[] = {{1, "Asset", ""},
                                           {1, "SettlPair", ""},
                                           {1, "Trade", "class_CTradeItem"},
                                           {1, "Trade", "class_CReportItem"},
                                           {1, "Quote", "class_CQuoteItem"},
                                           {1, "Quote", "class_COwnQuoteItem"},
                                           {0, nullptr, nullptr}};

} // namespace

// Sets only the fields the dropped row speaks for and leaves the rest as the caller filled them: a
// trade, for example, changes the instrument and keeps the customer. assetClass 0 is money, 1 is
// securities.
bool TakeWithdrawDrop(AssetWithdrawForm& form, const CFEDataObject& data, const AssetWithdrawSources& sources)
{
    if (data.tableName == u"Asset") {
        const bool money = Cell(data, "active_type") == u"M";
        QString amount;
        const int c = data.FindColumn(QStringLiteral("free"));
        if (c >= 0) data.GetDecimalText(c, 0, amount, money ? 2 : 0, money);
        if (money) {
            form.moneyAmount = amount;
            form.currency = Cell(data, "name");
            form.assetClass = 0;
        } else {
            form.securitiesAmount = amount;
            form.instrument = Cell(data, "name");
            form.assetClass = 1;
        }
        // An asset row names an account, not a pair, so the pair is searched backwards from the
        // account. No match empties the customer.
        form.customer = sources.pairOfAccount ? sources.pairOfAccount(Cell(data, "code"), Cell(data, "acct_num")) : QString();
        return true;
    }
    if (data.tableName == u"SettlPair") {
        form.customer = Cell(data, "settl_pair");
        form.assetClass = 0;
        return true;
    }
    if (data.tableName == u"Trade") {
        form.instrument = Cell(data, "issue_name");
        form.assetClass = 1;
        return true;
    }
    if (data.tableName == u"Quote") {
        form.customer = Cell(data, "settl_pair");
        form.instrument = Cell(data, "issue_name");
        form.assetClass = 1;
        // The tick makes RefreshAvailable fill in the whole free quantity. An own order leaves the
        // tick as it was; it does not remove it.
        if (data.classTag != u"class_COwnQuoteItem") form.allSecurities = true;
        return true;
    }
    return false;
}

const DropAcceptEntry* CAssetWithDrawDlg::GetAcceptTable() { return kWithdrawAccept; }

bool CAssetWithDrawDlg::MatchData(const DataTransferObject* source, int keyState, int x, int y)
{
    // The base class decides first; the lambda then checks the row's content, which the accept
    // table cannot express. Tables other than Quote and Trade pass at once, while an instrument
    // that cannot be looked up is refused.
    if (!CFECurDlg::MatchData(source, keyState, x, y)) return false;
    return ConsumeDataObject(source, [this](CFEDataObject& d) {
               if (d.tableName != u"Quote" && d.tableName != u"Trade") return 1;
               const std::optional<IssueRow> issue = lookups_.issue ? lookups_.issue(Cell(d, "issue_name")) : std::nullopt;
               if (!issue || !issue->IsSignedTrading()) return 0;
               if (d.classTag == u"class_CQuoteItem" && lookups_.loginFirm && Cell(d, "firm_name") != lookups_.loginFirm())
                   return 0;
               return 1;
           }) != 0;
}

int CAssetWithDrawDlg::ConsumeData(CFEDataObject& data, int, int)
{
    // Read first, so that fields the dropped row does not touch keep what the controls show.
    ReadControls();
    if (!TakeWithdrawDrop(form_, data, sources_)) return 0;
    muted_ = true;
    // ShowForm does not write the combo boxes, so they are set here. An unlisted customer gives
    // index -1, which empties the edit line, hence the text is put in afterwards. The instrument
    // box is not editable and shows nothing for an unlisted name.
    customer_->setCurrentIndex(customer_->findText(form_.customer));
    customer_->setEditText(form_.customer);
    instrument_->setCurrentIndex(instrument_->findText(form_.instrument));
    muted_ = false;
    // Must come after the muted section: muted_ is a plain flag, not a counter, and ShowForm
    // clears it at its end.
    RefreshAvailable();
    setFocus();
    return 1;
}

CAssetWithDrawDlg::CAssetWithDrawDlg(QWidget* parent)
    : CFECurDlg(FEW_DROPTARGET, parent), lookups_(AssetRequestLookups::Live()), sources_(AssetWithdrawSources::Live()),
      moneyWatch_(std::make_unique<AssetCache>()), securitiesWatch_(std::make_unique<AssetCache>()),
      reserve_(std::make_unique<AssetRegistryCache>())
{
    reserve_->OpenDynamic();
    // Live() leaves this source unset; the page answers it from the first row of its own list, or
    // with an empty text when there is none. SetSources replaces it together with the others.
    sources_.reserve = [this] {
        DSLockGuard lock(reserve_->GetManager(), "AssetWithdraw::reserve");
        return reserve_->GetRowCount() > 0 ? reserve_->RowAt(0).item_value : QString();
    };
    BuildControls();
    // wparam carries the address of the cache that reports, which tells the two watches apart from
    // other senders.
    HandleMessage(UM_ROWCHANGED, [this](FeMessage& m) -> std::intptr_t {
        if (m.wparam == reinterpret_cast<std::uintptr_t>(moneyWatch_.get())
            || m.wparam == reinterpret_cast<std::uintptr_t>(securitiesWatch_.get()))
            RefreshAvailable();
        return 0;
    });
    // The controls must exist by now, because both calls use them without a null check.
    FillLists();
    OnClear();
}

CAssetWithDrawDlg::~CAssetWithDrawDlg()
{
    // Clears the filters as RefreshAvailable does when no asset is found, so that the watches no
    // longer name this window when the members are destroyed.
    moneyWatch_->SetFilter(0, 0);
    securitiesWatch_->SetFilter(0, 0);
}

void CAssetWithDrawDlg::SetSources(AssetWithdrawSources sources)
{
    // Only the lists are refilled here; the amounts come from the new sources at the next
    // RefreshAvailable.
    sources_ = std::move(sources);
    FillLists();
}

void CAssetWithDrawDlg::BuildControls()
{
    auto* grid = new QGridLayout(this);
    auto label = [&](const char* text, int row, int col) { grid->addWidget(new QLabel(QString::fromLatin1(text), this), row, col); };
    // Money fields take 2 decimals and security quantities 0. The two available amounts are
    // read-only because they are results, not input.
    auto numeric = [&](int id, int decimals, bool readOnly) {
        auto* e = new NumericEdit(this);
        e->SetDecimals(decimals);
        e->SetMaxDigits(24);
        e->setReadOnly(readOnly);
        SetControlId(e, id);
        return e;
    };
    customer_ = new QComboBox(this);
    customer_->setEditable(true);
    // Otherwise pressing Enter in the edit line would add the typed text to the list of pairs.
    customer_->setInsertPolicy(QComboBox::NoInsert);
    SetControlId(customer_, 5084);
    label("Customer:", 0, 0);
    grid->addWidget(customer_, 0, 1);
    currency_ = new QLabel(this);
    grid->addWidget(currency_, 0, 2);

    money_ = new QRadioButton(QStringLiteral("&Money"), this);
    securities_ = new QRadioButton(QStringLiteral("&Securities"), this);
    SetControlId(money_, 5384);
    SetControlId(securities_, 5385);
    grid->addWidget(money_, 1, 0);
    grid->addWidget(securities_, 1, 2);

    availableMoney_ = numeric(5388, 2, true);
    label("Available:", 2, 0);
    grid->addWidget(availableMoney_, 2, 1);
    moneyAmount_ = numeric(5053, 2, false);
    label("Amount:", 3, 0);
    grid->addWidget(moneyAmount_, 3, 1);
    allMoney_ = new QCheckBox(QStringLiteral("All money"), this);
    SetControlId(allMoney_, 5386);
    grid->addWidget(allMoney_, 4, 1);

    instrument_ = new QComboBox(this);
    SetControlId(instrument_, 5127);
    label("Instrument:", 2, 2);
    grid->addWidget(instrument_, 2, 3);
    issueCode_ = new QComboBox(this);
    issueCode_->addItem(QStringLiteral("AR1"));
    SetControlId(issueCode_, 5618);
    label("Issue code:", 3, 2);
    grid->addWidget(issueCode_, 3, 3);
    availableSecurities_ = numeric(5055, 0, true);
    label("Available:", 4, 2);
    grid->addWidget(availableSecurities_, 4, 3);
    securitiesAmount_ = numeric(5057, 0, false);
    label("Quantity:", 5, 2);
    grid->addWidget(securitiesAmount_, 5, 3);
    allSecurities_ = new QCheckBox(QStringLiteral("All securities"), this);
    SetControlId(allSecurities_, 5387);
    grid->addWidget(allSecurities_, 6, 3);

    requestKind_ = new QCheckBox(QStringLiteral("Free of delivery"), this);
    SetControlId(requestKind_, 5632);
    grid->addWidget(requestKind_, 7, 0, 1, 2);

    withdraw_ = new QPushButton(QStringLiteral("&Withdraw"), this);
    SetControlId(withdraw_, 6018);
    auto* clear = new QPushButton(QStringLiteral("&Clear"), this);
    SetControlId(clear, 1036);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(withdraw_);
    buttons->addWidget(clear);
    buttons->addStretch();
    grid->addLayout(buttons, 8, 0, 1, 4);
    reply_ = new QLabel(this);
    reply_->setWordWrap(true);
    SetControlId(reply_, 1035);
    grid->addWidget(reply_, 9, 0, 1, 4);
    grid->setRowStretch(10, 1);
    grid->setColumnStretch(4, 1);

    // The combo boxes emit currentTextChanged for changes made by code as well, hence the test of
    // muted_. clicked and textEdited come only from the user.
    const auto changed = [this] {
        if (!muted_) OnChanged();
    };
    connect(customer_, &QComboBox::currentTextChanged, this, changed);
    connect(instrument_, &QComboBox::currentTextChanged, this, changed);
    connect(issueCode_, &QComboBox::currentTextChanged, this, changed);
    connect(money_, &QRadioButton::clicked, this, changed);
    connect(securities_, &QRadioButton::clicked, this, changed);
    connect(requestKind_, &QCheckBox::clicked, this, changed);
    connect(moneyAmount_, &QLineEdit::textEdited, this, changed);
    connect(securitiesAmount_, &QLineEdit::textEdited, this, changed);
    // The two "all" boxes have their own handlers because removing the tick must also empty the
    // amount, which OnChanged does not do.
    connect(allMoney_, &QCheckBox::clicked, this, [this] { OnAllMoney(); });
    connect(allSecurities_, &QCheckBox::clicked, this, [this] { OnAllSecurities(); });
    connect(withdraw_, &QPushButton::clicked, this, [this] { OnWithdraw(); });
    connect(clear, &QPushButton::clicked, this, [this] { OnClear(); });
}

void CAssetWithDrawDlg::FillLists()
{
    muted_ = true;
    // clear() loses the current texts, so they are saved and put back. The customer text returns
    // even if it is no longer listed, the instrument only if it still is.
    const QString customer = customer_->currentText(), instrument = instrument_->currentText();
    customer_->clear();
    if (sources_.customers) customer_->addItems(sources_.customers());
    customer_->setCurrentIndex(customer_->findText(customer));
    customer_->setEditText(customer);
    instrument_->clear();
    if (sources_.instruments) instrument_->addItems(sources_.instruments());
    instrument_->setCurrentIndex(instrument_->findText(instrument));
    muted_ = false;
}

void CAssetWithDrawDlg::ReadControls()
{
    // Reads the input only. Currency, available amounts and reply are results and keep their
    // values in form_.
    form_.customer = customer_->currentText().trimmed();
    form_.instrument = instrument_->currentIndex() >= 0 ? instrument_->currentText() : QString();
    form_.issueCode = issueCode_->currentText();
    form_.assetClass = securities_->isChecked() ? 1 : 0;
    form_.allMoney = allMoney_->isChecked();
    form_.allSecurities = allSecurities_->isChecked();
    form_.fullRequest = requestKind_->isChecked();
    form_.moneyAmount = moneyAmount_->GetValueText();
    form_.securitiesAmount = securitiesAmount_->GetValueText();
}

void CAssetWithDrawDlg::ShowForm()
{
    muted_ = true;
    const int mode = form_.Mode();
    const std::optional<IssueRow> issue =
        lookups_.issue && !form_.instrument.isEmpty() ? lookups_.issue(form_.instrument) : std::nullopt;
    const AssetWithdrawEnables e = WithdrawEnables(mode, issue);
    // A tick on a box that can no longer be used would otherwise stay in the form and count in the
    // request.
    if (!e.requestKind) form_.fullRequest = false;
    money_->setChecked(form_.assetClass == 0);
    securities_->setChecked(form_.assetClass == 1);
    money_->setEnabled(mode != 0);
    securities_->setEnabled(mode != 0);
    allMoney_->setChecked(form_.allMoney);
    allMoney_->setEnabled(e.allMoney);
    moneyAmount_->setEnabled(e.moneyAmount);
    instrument_->setEnabled(e.instrument);
    allSecurities_->setChecked(form_.allSecurities);
    allSecurities_->setEnabled(e.allSecurities);
    securitiesAmount_->setEnabled(e.securitiesAmount);
    issueCode_->setEnabled(e.issueCode);
    requestKind_->setChecked(form_.fullRequest);
    requestKind_->setEnabled(e.requestKind);
    availableMoney_->SetValueText(form_.availableMoney);
    availableSecurities_->SetValueText(form_.availableSecurities);
    // Written only when different, so that the field the user is typing in is not rewritten at
    // each keystroke.
    if (moneyAmount_->GetValueText() != form_.moneyAmount) moneyAmount_->SetValueText(form_.moneyAmount);
    if (securitiesAmount_->GetValueText() != form_.securitiesAmount) securitiesAmount_->SetValueText(form_.securitiesAmount);
    currency_->setText(form_.currency);
    withdraw_->setEnabled(mode == 1 || mode == 2 || mode == 4 || mode == 5);
    reply_->setText(form_.reply);
    muted_ = false;
}

void CAssetWithDrawDlg::RefreshAvailable()
{
    // Works from form_, not from the controls, so a handler for a user's edit has to call
    // ReadControls first.
    const std::optional<AssetWithdrawSources::Pair> pair =
        sources_.pair ? sources_.pair(form_.customer) : std::nullopt;
    form_.availableMoney.clear();
    form_.availableSecurities.clear();
    std::uint32_t moneyId = 0, securitiesId = 0;
    // A pair whose bank accounts read "NON" is treated like an unknown one: currency and available
    // amounts stay empty and no row is watched.
    if (pair && pair->bankAccounts != u"NON") {
        form_.currency = pair->currency;
        if (const auto money = sources_.asset ? sources_.asset(pair->currency, 'M', pair->bankCode, pair->bankNum) : std::nullopt) {
            form_.availableMoney = money->free;
            moneyId = money->id;
        }
        if (!form_.instrument.isEmpty())
            if (const auto held = sources_.asset ? sources_.asset(form_.instrument, 'I', pair->depoCode, pair->depoNum) : std::nullopt) {
                bool ok = false;
                // Quantities are shown whole, with the fraction cut off: "250.75" becomes "250". A
                // text that is not a number leaves the quantity empty, but the row is still
                // watched.
                const double v = held->free.toDouble(&ok);
                form_.availableSecurities = ok ? QString::number(static_cast<qlonglong>(v)) : QString();
                securitiesId = held->id;
            }
    } else {
        form_.currency.clear();
    }
    // Computed again at each refresh, so a ticked box follows changes on the server and overwrites
    // the amount in the form.
    if (form_.allMoney) form_.moneyAmount = AllMoneyAmount(form_.availableMoney, sources_.reserve ? sources_.reserve() : QString());
    if (form_.allSecurities) form_.securitiesAmount = form_.availableSecurities;
    // Id 0 means that no asset was found; the filter is then cleared, so that the row shown before
    // stops reporting.
    moneyWatch_->SetFilter(moneyId, moneyId ? Id() : 0);
    securitiesWatch_->SetFilter(securitiesId, securitiesId ? Id() : 0);
    ShowForm();
}

void CAssetWithDrawDlg::OnClear()
{
    muted_ = true;
    // The combo boxes are emptied by hand because ShowForm does not write them. Resetting form_
    // alone would leave the old customer and instrument on screen, and the next ReadControls would
    // take them back.
    customer_->setCurrentIndex(-1);
    customer_->setEditText(QString());
    instrument_->setCurrentIndex(-1);
    moneyAmount_->SetValueText(QString());
    securitiesAmount_->SetValueText(QString());
    muted_ = false;
    form_ = AssetWithdrawForm{};
    RefreshAvailable();
}

void CAssetWithDrawDlg::OnChanged()
{
    ReadControls();
    RefreshAvailable();
}

void CAssetWithDrawDlg::OnAllMoney()
{
    ReadControls();
    // Removing the tick empties the amount; setting it needs nothing here, since RefreshAvailable
    // fills the amount in.
    if (!form_.allMoney) form_.moneyAmount.clear();
    RefreshAvailable();
}

void CAssetWithDrawDlg::OnAllSecurities()
{
    ReadControls();
    if (!form_.allSecurities) form_.securitiesAmount.clear();
    RefreshAvailable();
}

void CAssetWithDrawDlg::OnWithdraw()
{
    ReadControls();
    MsgAssetOut body;
    QString error;
    form_.reply.clear();
    // When composing fails nothing is sent: the error becomes the reply and the entered values
    // stay for correction.
    if (!ComposeAssetWithdrawal(form_, lookups_, body, error)) {
        form_.reply = error;
        VoiceBeep(kVoiceBeepError);
        ShowForm();
        return;
    }
    reply_->setText(QString::fromLatin1(kRequestWaitText));
    // Disabled while the request is out, so that a second press cannot start another one.
    setEnabled(false);
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    const RequestOutcome outcome = SendCheckedRequest(body, session_ ? *session_ : CommServDefaultSession());
    QApplication::restoreOverrideCursor();
    setEnabled(true);
    form_.reply = outcome.text;
    if (!outcome.Succeeded()) VoiceBeep(kVoiceBeepError);
    // Also replaces the wait text, since ShowForm at its end writes form_.reply. The entered
    // values remain after a success too.
    RefreshAvailable();
}

void RegisterAssetWithdrawPage()
{
    RegisterLowerTabPage(QStringLiteral(" Assets Withdrawal  "), [](const LowerTabContext& context) -> CFECurDlg* {
        auto* page = new CAssetWithDrawDlg;
        // Qt::Widget makes the page a child inside the strip and not a window of its own; as its
        // Qt parent, the strip also deletes it.
        page->setParent(context.strip, Qt::Widget);
        page->Create();
        return page;
    });
}
