#include "TradeReportDlg.h"

#include "OrderLookups.h"
#include "AssetCaches.h"
#include "BondCache.h"
#include "CFEDataObject.h"
#include "CommonHelpers.h"
#include "Controls.h"
#include "DropAcceptTable.h"
#include "CurrencyLists.h"
#include "FilterStores.h"
#include "FirmCache.h"
#include "GlobalCaches.h"
#include "IssueCache.h"
#include "NumericEdit.h"
#include "ReportItems.h"
#include "RequestRoute.h"
#include "ResourceIds.h"
#include "SettlPairCaches.h"
#include "TabPages.h"
#include "TradeReportPrint.h"
#include "SendRequest.h"
#include "TradeSupport.h"
#include "VoiceNotices.h"
#include "WindowMessages.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <algorithm>
#include <memory>

namespace {

using vorna::detail::LoginFirm;
using vorna::detail::ServerTimeNow;

const QString kKiv = QStringLiteral("KIV");
const QString kTn = QStringLiteral("T+N");
const QString kCs = QStringLiteral("CS");
// The communications page of the lower strip, which a chat with the contra opens.
const QString kCommunicationsTitle = QStringLiteral(" Communications  ");
constexpr unsigned kCommunicationsCommand = 5283;
constexpr int kCommunicationsWindow = 5225;

bool SameDay(const PackedTime& a, const PackedTime& b)
{
    return a.year == b.year && a.month == b.month && a.day == b.day;
}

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


template <class Cache, class Name>
QStringList NamesOf(Cache* cache, Name name)
{
    QStringList out;
    if (!cache) return out;
    DSLockGuard lock(cache->GetManager(), "TradeReportLookups");
    for (std::int32_t i = 0; i < cache->GetRowCount(); ++i) out << name(cache->RowAt(i));
    return out;
}

QString SettlementText(const PackedTime& t)
{
    if (PackedTimeIsEmpty(t)) return QString();
    return QString::fromStdU16String(t.FormatCTime(u"%d %b %Y"));
}

} // namespace

void TradeReportFailureBeep() { VoiceBeep(kVoiceBeepError); }

TradeReportLookups TradeReportLookups::Live()
{
    TradeReportLookups l;
    l.issue = FindLiveIssue;
    l.firm = FindLiveFirm;
    l.loginFirm = [] { return LoginFirm(); };
    l.rate = LiveRateText;
    l.issues = [] { return NamesOf(theIssueCache, [](const IssueRow& r) { return r.name; }); };
    l.firms = [] { return NamesOf(theFirmCache, [](const FirmRow& r) { return r.name; }); };
    l.currencies = [] { return NamesOf(theCurrencyNoPctCache, [](const RegistryItemRow& r) { return r.item_name; }); };
    l.schemas = [](bool isSigned, const QString& lstg) {
        QStringList out;
        for (const QString& item : NamesOf(theDepoCache, [](const RegistryItemRow& r) { return r.item_name; })) {
            const QChar c = item.isEmpty() ? QChar() : item.front();
            const bool kt = c == u'K' || c == u'T';
            if (isSigned ? !kt : kt) continue;
            if (!isSigned && (c == u'B' || c == u'C' || c == u'E' || c == u'V') && lstg != QStringLiteral("BONDE"))
                continue;
            out << item;
        }
        return out;
    };
    l.schemaDays = [](const QString& schema) -> QString {
        if (!theDepoCache || schema.isEmpty()) return QString();
        DSLockGuard lock(theDepoCache->GetManager(), "TradeReportLookups::schemaDays");
        for (std::int32_t i = 0; i < theDepoCache->GetRowCount(); ++i) {
            const RegistryItemRow& r = theDepoCache->RowAt(i);
            if (r.item_name.startsWith(schema.front())) return QString::number(r.item_value.toInt());
        }
        return QString();
    };
    // The pairs of the instrument's accounts and currency, admitted by the customers filter.
    auto pairs = std::make_shared<SettlPairOrderCache>(true);
    l.customers = [pairs](const QString& depo, const QString& settlCurrency, const QString& issue) {
        pairs->SetFilters(depo, settlCurrency, true);
        pairs->SetThirdFilter(issue);
        pairs->WaitSynchronized(1000);
        QStringList out;
        DSLockGuard lock(pairs->GetManager(), "TradeReportLookups::customers");
        for (std::int32_t i = 0; i < pairs->GetRowCount(); ++i)
            if (!out.contains(pairs->RowAt(i).settl_pair)) out << pairs->RowAt(i).settl_pair;
        return out;
    };
    l.pair = [](const QString& code) -> std::optional<Pair> {
        SettlPairRow row;
        if (!theSettlPairCache || code.trimmed().isEmpty() || !theSettlPairCache->FindPair(code.trimmed(), LoginFirm(), row))
            return std::nullopt;
        return Pair{FixedText(row.curr_code), FixedText(row.bank_accounts), FixedText(row.depo_code),
                    FixedText(row.depo_num),  FixedText(row.bank_code),     FixedText(row.bank_num)};
    };
    l.asset = [](char type, const QString& name, const QString& code, const QString& num) -> std::optional<Asset> {
        if (!theAssetCache) return std::nullopt;
        const QString firm = LoginFirm();
        DSLockGuard lock(theAssetCache->GetManager(), "TradeReportLookups::asset");
        for (std::int32_t i = 0; i < theAssetCache->GetRowCount(); ++i) {
            const AssetRow& r = theAssetCache->RowAt(i);
            if (r.active_type != type || FixedText(r.firm_name) != firm || FixedText(r.name) != name ||
                FixedText(r.code) != code || FixedText(r.acct_num) != num)
                continue;
            if (type == 'I' && FixedText(r.i_code).trimmed() != DefaultAccountCode()) continue;
            return Asset{r.id, r.GetColumnText(7)};
        }
        return std::nullopt;
    };
    l.accrued = [](std::uint32_t issueId, const PackedTime& delivery) -> QString {
        if (!theBondCache || PackedTimeIsEmpty(delivery)) return QString();
        DSLockGuard lock(theBondCache->GetManager(), "TradeReportLookups::accrued");
        for (std::int32_t i = 0; i < theBondCache->GetRowCount(); ++i) {
            const BondRow& b = theBondCache->RowAt(i);
            if (b.issueID == issueId && SameDay(b.delivery_date, delivery))
                return FormatDecimal(b.nkd_1.data(), BCD_PRICE, 5);
        }
        return QString();
    };
    l.payCurrency = [](const QString& letter) -> QString {
        if (!thePayConditionCache || letter.isEmpty()) return QString();
        DSLockGuard lock(thePayConditionCache->GetManager(), "TradeReportLookups::payCurrency");
        for (std::int32_t i = 0; i < thePayConditionCache->GetRowCount(); ++i)
            if (thePayConditionCache->RowAt(i).item_name == letter) return thePayConditionCache->RowAt(i).item_value.trimmed();
        return QString();
    };
    l.defaultCustomer = [](const QString& depo, const QString& issue) {
        CustomersFilter* f = GetCustomersFilter();
        return f ? f->GetDefaultCustomer(depo, issue) : QString();
    };
    l.serverNow = [] { return ServerTimeNow(); };
    return l;
}

CTradeDlg::CTradeDlg(QWidget* parent, DSConnectionManager& manager)
    : CFECurDlg(FEW_DROPTARGET, parent), lookups_(TradeReportLookups::Live()),
      watch_(std::make_unique<ReportWatchCache>(manager)), securitiesWatch_(std::make_unique<AssetCache>(manager)),
      moneyWatch_(std::make_unique<AssetCache>(manager))
{
    BuildControls();
    HandleMessage(UM_ROWCHANGED, [this](FeMessage& m) -> std::intptr_t {
        if (m.wparam == reinterpret_cast<std::uintptr_t>(watch_.get())) OnRowChanged(m.lparam);
        else if (m.wparam == reinterpret_cast<std::uintptr_t>(securitiesWatch_.get()) ||
                 m.wparam == reinterpret_cast<std::uintptr_t>(moneyWatch_.get())) {
            ReadControls();
            UpdateForm();
        }
        return 0;
    });
    form_.viewedSide = 1;
    form_.issueCode = QStringLiteral("AR1");
    OnCancel();
}

CTradeDlg::~CTradeDlg()
{
    watch_->SetWatchedId(0, 0);
    watch_.reset();
    securitiesWatch_->SetFilter(0, 0);
    moneyWatch_->SetFilter(0, 0);
}

QSize CTradeDlg::GetPreferredSize() { return {560, 330}; }

void CTradeDlg::BuildControls()
{
    auto* grid = new QGridLayout(this);
    auto label = [&](const char* text, int row, int col) {
        grid->addWidget(new QLabel(QString::fromLatin1(text), this), row, col);
    };
    auto combo = [&](int id, bool editable) {
        auto* c = new QComboBox(this);
        c->setEditable(editable);
        c->setInsertPolicy(QComboBox::NoInsert);
        SetControlId(c, id);
        return c;
    };
    auto numeric = [&](int id, int decimals, bool readOnly) {
        auto* e = new NumericEdit(this);
        e->SetDecimals(decimals);
        e->SetMaxDigits(16);
        e->setReadOnly(readOnly);
        SetControlId(e, id);
        return e;
    };
    auto text = [&](int id) {
        auto* l = new QLabel(this);
        SetControlId(l, id);
        return l;
    };

    sale_ = new QRadioButton(QStringLiteral("&Sale"), this);
    purchase_ = new QRadioButton(QStringLiteral("&Purchase"), this);
    SetControlId(sale_, 5188);
    SetControlId(purchase_, 5062);
    status_ = text(5204);
    status_->setFont(QFont(QStringLiteral("Arial"), 18));
    status_->setAlignment(Qt::AlignCenter);
    status_->setAutoFillBackground(true);
    status_->setMinimumWidth(90);
    auto* sides = new QHBoxLayout;
    sides->addWidget(sale_);
    sides->addWidget(purchase_);
    sides->addStretch();
    grid->addLayout(sides, 0, 0, 1, 2);
    grid->addWidget(status_, 0, 2, 2, 1);
    transaction_ = new QLineEdit(this);
    transaction_->setReadOnly(true);
    SetControlId(transaction_, 5164);
    label("Transaction #:", 0, 3);
    grid->addWidget(transaction_, 0, 4);

    issueCombo_ = combo(5127, true);
    issueFull_ = text(5131);
    label("Issue:", 1, 0);
    grid->addWidget(issueCombo_, 1, 1);
    grid->addWidget(issueFull_, 1, 3, 1, 2);

    contra_ = combo(5076, true);
    contraFull_ = text(5078);
    label("Contra:", 2, 0);
    grid->addWidget(contra_, 2, 1);
    grid->addWidget(contraFull_, 2, 3, 1, 2);

    customer_ = combo(5084, true);
    label("Customer:", 3, 0);
    grid->addWidget(customer_, 3, 1);
    issueCode_ = combo(5126, true);
    label("Issue code:", 3, 3);
    grid->addWidget(issueCode_, 3, 4);

    price_ = numeric(5172, 5, false);
    currency_ = combo(5169, true);
    label("Price:", 4, 0);
    grid->addWidget(price_, 4, 1);
    label("Currency:", 4, 3);
    grid->addWidget(currency_, 4, 4);

    quantity_ = numeric(5180, 0, false);
    securities_ = numeric(5187, 0, true);
    label("Quantity:", 5, 0);
    grid->addWidget(quantity_, 5, 1);
    label("Available:", 5, 3);
    grid->addWidget(securities_, 5, 4);

    amount_ = numeric(5011, 2, true);
    money_ = numeric(5147, 2, true);
    label("Amount:", 6, 0);
    grid->addWidget(amount_, 6, 1);
    label("Available money:", 6, 3);
    grid->addWidget(money_, 6, 4);

    schema_ = combo(5183, true);
    days_ = new QLineEdit(this);
    days_->setMaxLength(2);
    SetControlId(days_, 5089);
    spin_ = new QSpinBox(this);
    spin_->setRange(0, 30);
    SetControlId(spin_, 5199);
    label("Schema:", 7, 0);
    grid->addWidget(schema_, 7, 1);
    auto* daysRow = new QHBoxLayout;
    daysRow->addWidget(days_);
    daysRow->addWidget(spin_);
    label("Days:", 7, 3);
    grid->addLayout(daysRow, 7, 4);

    settlement_ = text(5191);
    moment_ = new QLineEdit(this);
    moment_->setReadOnly(true);
    SetControlId(moment_, 5143);
    label("Settlement:", 8, 0);
    grid->addWidget(settlement_, 8, 1);
    label("Trade moment:", 8, 3);
    grid->addWidget(moment_, 8, 4);

    memo_ = new QLineEdit(this);
    memo_->setMaxLength(31);
    SetControlId(memo_, 5142);
    label("Memo:", 9, 0);
    grid->addWidget(memo_, 9, 1, 1, 4);

    bank_ = text(5035);
    depo_ = text(5101);
    label("Bank accounts:", 10, 0);
    grid->addWidget(bank_, 10, 1);
    label("Depo accounts:", 10, 3);
    grid->addWidget(depo_, 10, 4);

    reply_ = text(1035);
    reply_->setWordWrap(true);
    grid->addWidget(reply_, 11, 0, 1, 5);

    auto button = [&](const char* caption, int id) {
        auto* b = new QPushButton(QString::fromLatin1(caption), this);
        b->setAutoDefault(false);
        SetControlId(b, id);
        return b;
    };
    ok_ = button("&Submit", 1);
    edit_ = button("&Edit", 1006);
    rejectButton_ = button("&Reject", 1005);
    chat_ = button("C&hat", 5072);
    print_ = button("P&rint", 5175);
    cancel_ = button("&Clear", 2);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {ok_, edit_, rejectButton_, chat_, print_, cancel_}) buttons->addWidget(b);
    grid->addLayout(buttons, 12, 0, 1, 5);
    grid->setRowStretch(13, 1);

    connect(ok_, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { OnCancel(); });
    connect(rejectButton_, &QPushButton::clicked, this, [this] { OnReject(); });
    connect(edit_, &QPushButton::clicked, this, [this] { OnEdit(); });
    HandleCommand(1005, [this] { OnReject(); });
    HandleCommand(1006, [this] { OnEdit(); });
    connect(print_, &QPushButton::clicked, this, [this] { OnPrint(); });
    connect(chat_, &QPushButton::clicked, this, [this] { OnChatContra(); });
    HandleCommand(5175, [this] { OnPrint(); });
    HandleCommand(ID_FILE_PRINT, [this] { OnPrint(); });
    HandleUpdate(ID_FILE_PRINT, [this](CmdUI& ui) { ui.Enable(state_ != TRS_FILED); });
    HandleCommand(5072, [this] { OnChatContra(); });
    connect(customer_->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& t) { OnCustomerEdit(t); });
    connect(customer_, &QComboBox::activated, this, [this] { OnCustomerEdit(customer_->currentText()); });
    connect(sale_, &QRadioButton::clicked, this, [this] { OnSideChange(0); });
    connect(purchase_, &QRadioButton::clicked, this, [this] { OnSideChange(1); });
    connect(issueCombo_, &QComboBox::activated, this, [this] { OnIssueChange(); });
    connect(issueCombo_->lineEdit(), &QLineEdit::editingFinished, this, [this] { OnIssueChange(); });
    connect(schema_, &QComboBox::activated, this, [this] { OnSchemaChange(); });
    auto fullRefresh = [this] {
        if (!guard_) return;
        ReadControls();
        UpdateForm();
    };
    connect(contra_, &QComboBox::activated, this, fullRefresh);
    connect(currency_, &QComboBox::activated, this, fullRefresh);
    connect(issueCode_, &QComboBox::activated, this, fullRefresh);
    connect(days_, &QLineEdit::textEdited, this, fullRefresh);
    connect(spin_, &QSpinBox::valueChanged, this, [this](int v) {
        if (!guard_) return;
        days_->setText(QString::number(v));
        ReadControls();
        UpdateForm();
    });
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

void CTradeDlg::SetComboText(QComboBox* combo, const QString& text)
{
    const int i = combo->findText(text);
    if (i >= 0) combo->setCurrentIndex(i);
    if (combo->isEditable()) combo->setEditText(text);
    else if (i < 0) combo->setCurrentIndex(-1);
}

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
        f.issue = issueCombo_->currentText().trimmed();
        f.contra = contra_->currentText().trimmed();
        f.schema = schema_->currentText().trimmed();
        f.days = days_->text().trimmed();
        f.customer[f.viewedSide ? 1 : 0] = customer_->currentText().trimmed();
        f.memo[f.viewedSide ? 1 : 0] = memo_->text();
        f.issueCode = issueCode_->currentText().trimmed();
    } else {
        sale_->setChecked(f.side == 0);
        purchase_->setChecked(f.side == 1);
        SetComboText(currency_, f.currency);
        price_->SetValueText(f.price);
        securities_->SetValueText(f.availableSecurities);
        quantity_->SetValueText(f.quantity);
        amount_->SetValueText(f.amount);
        money_->SetValueText(f.availableMoney);
        SetComboText(issueCombo_, f.issue);
        issueFull_->setText(f.issueFullName);
        SetComboText(contra_, f.contra);
        contraFull_->setText(f.contraFullName);
        SetComboText(schema_, f.schema);
        days_->setText(f.days);
        spin_->setValue(f.days.toInt());
        settlement_->setText(f.settlementDate);
        moment_->setText(f.tradeMoment);
        transaction_->setText(f.transaction);
        SetComboText(customer_, f.ViewedCustomer());
        memo_->setText(f.ViewedMemo());
        SetComboText(issueCode_, f.issueCode);
        bank_->setText(f.bankAccounts);
        depo_->setText(f.depoAccounts);
        reply_->setText(f.reply);
        // Dark red while a request is under way or after it failed.
        reply_->setStyleSheet(f.pending ? QStringLiteral("color: rgb(127,0,0);") : QStringLiteral("color: black;"));
    }
    guard_ = guard;
    return true;
}

void CTradeDlg::ReadControls() { UpdateData(true); }

void CTradeDlg::UpdateForm()
{
    Refresh();
    status_->update();
    UpdateData(false);
}

void CTradeDlg::FillLists()
{
    const bool guard = guard_;
    guard_ = false;
    auto refill = [](QComboBox* combo, const QStringList& items) {
        const QString text = combo->currentText();
        QStringList current;
        for (int i = 0; i < combo->count(); ++i) current << combo->itemText(i);
        if (current != items) {
            combo->clear();
            combo->addItems(items);
        }
        combo->setEditText(text);
    };
    if (lookups_.issues) refill(issueCombo_, lookups_.issues());
    if (lookups_.currencies) {
        QStringList currencies = lookups_.currencies();
        if (!currencyFilter_.isEmpty()) {
            const QStringList allowed = currencyFilter_.split(QLatin1Char(','), Qt::SkipEmptyParts);
            currencies.erase(std::remove_if(currencies.begin(), currencies.end(),
                                            [&](const QString& c) { return !allowed.contains(c.trimmed()); }),
                             currencies.end());
        }
        refill(currency_, currencies);
    }
    QStringList firms = lookups_.firms ? lookups_.firms() : QStringList();
    // "CS" (the clearing system) only for instruments that are not traded signed.
    if (!(issue_ && issue_->IsSignedTrading())) firms.prepend(kCs);
    refill(contra_, firms);
    QStringList schemas;
    if (issue_ && lookups_.schemas) schemas = lookups_.schemas(issue_->IsSignedTrading(), issue_->lstg);
    if (!(issue_ && (issue_->IsSignedTrading() || issue_->IsRepo()))) schemas.prepend(QString());
    refill(schema_, schemas);
    if (issue_ && lookups_.customers)
        refill(customer_, lookups_.customers(issue_->depo_accounts, issue_->settl_currency, issue_->name));
    QStringList codes;
    if (form_.schema == kTn) codes << QStringLiteral(" ");
    if (!form_.issueCode.isEmpty()) codes << form_.issueCode;
    refill(issueCode_, codes);
    guard_ = guard;
}

void CTradeDlg::Refresh()
{
    TradeReportForm& f = form_;
    // 1. The shown report is watched (0 stops the watch).
    watch_->SetWatchedId(f.transaction.trimmed().toUInt(), Id());
    // 2. Full names.
    if (!issue_ || issue_->name != f.issue) issue_ = lookups_.issue ? lookups_.issue(f.issue) : std::nullopt;
    const auto contra = lookups_.firm && f.contra != kCs ? lookups_.firm(f.contra) : std::nullopt;
    f.contraFullName = contra ? contra->full_name : QString();
    f.issueFullName = issue_ ? issue_->full_name : QString();
    // 3. Schema rules by the instrument's type word.
    if (issue_) {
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
        const QString days = lookups_.schemaDays(f.schema);
        if (!days.isEmpty()) f.days = days;
    }
    // 6. Dates.
    if (f.tradeMoment.isEmpty()) {
        PackedTime t = lookups_.serverNow ? lookups_.serverNow() : ServerTimeNow();
        const int days = f.days.toInt();
        if (issue_ && issue_->IsBondType()) PackedTimeAdd(t, PT_DAY, days);
        else AddBusinessDays(t, days);
        f.deliveryDate = QString::fromStdU16String(t.FormatDateTimeCs());
        f.settlementDate = SettlementText(t);
    } else {
        f.settlementDate = SettlementText(ParseDeliveryDate(f.deliveryDate));
    }
    // 9. A report to be filed on "KIV" or "T+N" pays in the currency of the customer's pair.
    const std::optional<TradeReportLookups::Pair> pair =
        lookups_.pair ? lookups_.pair(f.ViewedCustomer()) : std::nullopt;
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
    securitiesWatch_->SetFilter(securitiesRow, securitiesRow ? Id() : 0);
    moneyWatch_->SetFilter(moneyRow, moneyRow ? Id() : 0);
    // 15. Accrued interest for the delivery day.
    f.accrued = issue_ && lookups_.accrued ? lookups_.accrued(issue_->id, ParseDeliveryDate(f.deliveryDate)) : QString();
    // 16. Amount; the quantity is a whole number.
    CalcAmount();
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
}

void CTradeDlg::CalcAmount()
{
    if (state_ != TRS_EMPTY && state_ != TRS_NEW && state_ != TRS_BQ_ALERT && state_ != TRS_BQ_QUOTE) return;
    form_.amount = CalcTradeReportAmount(form_, issue_ ? issue_->issue_type : 0,
                                         issue_ ? QString::fromStdString(issue_->nominal.ToText()) : QString());
}

void CTradeDlg::SetState(int state)
{
    previous_ = state_;
    state_ = state;
    ShowStatus();
    ApplyAccess();
}

void CTradeDlg::ApplyAccess()
{
    const QString login = lookups_.loginFirm ? lookups_.loginFirm() : QString();
    access_ = GetTradeAccess(state_, IsInitiator(), form_.ownership, !login.isEmpty() && form_.contra == login);
    QWidget* controls[18] = {sale_, purchase_, currency_, price_, quantity_, issueCombo_, contra_, schema_, spin_,
                             customer_, ok_, edit_, rejectButton_, chat_, print_, cancel_, memo_, issueCode_};
    for (int i = 0; i < 18; ++i) {
        const int e = access_.entries[i];
        if (auto* edit = qobject_cast<QLineEdit*>(controls[i]); edit && (e == TA_READONLY || e == TA_WRITABLE)) {
            edit->setReadOnly(e == TA_READONLY);
            edit->setEnabled(true);
        } else {
            controls[i]->setEnabled(e == TA_ENABLED || e == TA_WRITABLE);
        }
    }
    ok_->setText(access_.okCaption);
    const bool isSigned = issue_ && issue_->IsSignedTrading();
    const bool flag400 = issue_ && issue_->HasTypeFlag400();
    currency_->setEnabled(access_.entries[2] == TA_ENABLED && !isSigned && !flag400);
    schema_->setEnabled(access_.entries[7] == TA_ENABLED && isSigned == flag400);
    spin_->setEnabled(access_.entries[8] == TA_ENABLED && (form_.schema.isEmpty() || form_.schema == kTn) &&
                      IsInitiator());
    days_->setEnabled(spin_->isEnabled());
    int codeEntry = access_.entries[17];
    if (form_.schema == kTn && (form_.IsPurchase() || !form_.loadedIssueCode.isEmpty())) codeEntry = TA_DISABLED;
    issueCode_->setEnabled(codeEntry == TA_ENABLED && !form_.IsPurchase() && issue_ && issue_->IsSignedFlag200());
    // A chat needs the communications page; until the program has one the button stays off.
    if (!CanChatWithContra()) chat_->setEnabled(false);
}

void CTradeDlg::ShowStatus()
{
    if (state_ == TRS_EMPTY || state_ == TRS_NEW || state_ == TRS_BQ_ALERT || state_ == TRS_BQ_QUOTE) form_.ownership = 1;
    status_->setText(TradeStateStatusText(state_, IsInitiator()));
    QPalette p = status_->palette();
    p.setColor(QPalette::Window, form_.IsPurchase() ? QColor(192, 192, 255) : QColor(255, 192, 192));
    status_->setPalette(p);
}

void CTradeDlg::ClearForm()
{
    TradeReportForm& f = form_;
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
    watch_->SetWatchedId(0, 0);
    securitiesWatch_->SetFilter(0, 0);
    moneyWatch_->SetFilter(0, 0);
    currencyFilter_.clear();
    ClearForm();
    state_ = previous_ = TRS_EMPTY;
    form_.viewedSide = 1;
    UpdateForm();
}

void CTradeDlg::Perform(char letter, int next)
{
    form_.pending = true;
    SetState(SendRequest(letter) ? next : TRS_ERROR);
}

void CTradeDlg::OnOK()
{
    ReadControls();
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
        if (step.purchaseFirst) form_.side = 1;
        Perform(step.letter, step.next);
    }
    UpdateForm();
}

void CTradeDlg::OnEdit()
{
    ReadControls();
    const TradeStep step = TradeEditStep(state_, previous_, !form_.issue.isEmpty());
    if (step.act) SetState(step.next);
    UpdateForm();
}

void CTradeDlg::OnSideChange(int side)
{
    if (!guard_) return;
    if (form_.schema == kTn && side != form_.side) form_.viewedSide = form_.viewedSide ? 0 : 1;
    ReadControls();
    form_.side = side;
    if (state_ < TRS_TN_FILED || state_ > TRS_TN_EOA) form_.issueCode.clear();
    else SetState(state_);
    UpdateForm();
}

void CTradeDlg::OnIssueChange()
{
    if (!guard_) return;
    const QString before = form_.issue;
    ReadControls();
    if (form_.issue == before) return;
    form_.schema.clear();
    issue_ = lookups_.issue ? lookups_.issue(form_.issue) : std::nullopt;
    if (issue_ && lookups_.defaultCustomer)
        form_.customer[form_.viewedSide ? 1 : 0] = lookups_.defaultCustomer(issue_->depo_accounts, issue_->name);
    UpdateForm();
}

void CTradeDlg::OnSchemaChange()
{
    if (!guard_) return;
    ReadControls();
    if (form_.schema == kTn && lookups_.schemaDays) form_.days = lookups_.schemaDays(kTn);
    UpdateForm();
}

int CTradeDlg::SendRequest(int letter)
{
    form_.reply = ValidateTradeReport(form_, state_);
    if (!form_.reply.isEmpty()) return 0;
    form_.pending = true;
    form_.price = form_.price.trimmed();
    form_.quantity = form_.quantity.trimmed();

    TradeReportParties parties;
    const std::optional<IssueRow> issue = lookups_.issue ? lookups_.issue(form_.issue) : std::nullopt;
    parties.ownFirmName = lookups_.loginFirm ? lookups_.loginFirm() : QString();
    const std::optional<FirmRow> own = lookups_.firm ? lookups_.firm(parties.ownFirmName) : std::nullopt;
    const std::optional<FirmRow> contra =
        lookups_.firm && form_.contra != kCs ? lookups_.firm(form_.contra) : std::nullopt;
    // Nothing goes out with an instrument or firm the tables do not know.
    if (!issue || !own || (form_.contra != kCs && !contra)) {
        form_.reply = QStringLiteral("Error: Issue/Firm not found");
        TradeReportFailureBeep();
        return 0;
    }
    parties.issueId = issue->id;
    parties.issueType = issue->type;
    parties.priceCurrency = issue->price_currency;
    parties.ownFirmId = own->id;
    parties.contraId = contra ? contra->id : 0;
    MsgTrade body;
    QString error;
    if (!ComposeTradeReport(form_, state_, static_cast<char>(letter), parties, body, error)) {
        form_.reply = error;
        return 0;
    }
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    const RequestOutcome outcome = SendTradeByRoute(RouteRequest(RequestOrigin::TradeReport, parties.issueType), body,
                                                    session_ ? *session_ : CommServDefaultSession());
    QApplication::restoreOverrideCursor();
    form_.reply = outcome.text;
    if (!outcome.Succeeded()) {
        TradeReportFailureBeep();
        return 0;
    }
    ApplyTradeReportReply(form_, outcome.reply);
    return 1;
}

void CTradeDlg::OnRowChanged(std::intptr_t change)
{
    if (form_.transaction.isEmpty()) return;
    ReadControls();
    const QString reply = form_.reply;
    CReportItem row;
    if (change != ROW_DELETED && watch_->GetWatchedRow(row)) {
        // The row is loaded straight from the watch; the user's clipboard is left alone.
        if (!issue_ || issue_->name != row.issue_name)
            issue_ = lookups_.issue ? lookups_.issue(row.issue_name) : std::nullopt;
        const int state = LoadTradeReportRow(form_, row, issue_ ? issue_->issue_type : 0);
        if (state != state_) SetState(state);
    }
    form_.reply = reply;
    const QString text = TradeStatusChangeText(state_, previous_, IsInitiator());
    if (!text.isEmpty()) form_.reply = text;
    UpdateForm();
}

void CTradeDlg::OnCustomerEdit(const QString& text)
{
    if (!guard_ || text.trimmed() == form_.ViewedCustomer()) return;
    const int caret = customer_->lineEdit()->cursorPosition();
    ReadControls();
    if (!form_.issueCode.isEmpty() && form_.schema != kTn) form_.issueCode.clear();
    UpdateForm();
    customer_->lineEdit()->setCursorPosition(caret);
}

QStringList CTradeDlg::PrintLines() const { return TradeReportLines(form_, status_->text()); }

void CTradeDlg::OnPrint()
{
    ReadControls();
    OutputReport(this, QStringLiteral("Trade"), PrintLines());
}

void CTradeDlg::OnChatContra()
{
    ReadControls();
    OpenChatWithContra(this, form_.contra);
}

bool CanChatWithContra() { return HasLowerTabPage(kCommunicationsTitle); }

bool OpenChatWithContra(QWidget* page, const QString& contra)
{
    if (!CanChatWithContra()) return false;
    QWidget* top = page->window();
    if (auto* frame = dynamic_cast<FeWindow*>(top)) ExecuteCommand(*frame, kCommunicationsCommand);
    for (QWidget* w : top->findChildren<QWidget*>()) {
        if (ControlId(w) != kCommunicationsWindow) continue;
        FeWindow* chat = AsFeWindow(w);
        if (!chat) continue;
        // The communications page takes the firm's name as the message's payload.
        return PostFeMessage(chat->Id(), UM_SELECTFIRM, 0, 0, std::make_unique<PayloadOf<QString>>(contra));
    }
    return false;
}

// ---- Pasted and dropped data ----------------------------------------------------------------------

const DropAcceptEntry* CTradeDlg::GetAcceptTable() { return kTradeAccept; }

bool CTradeDlg::MatchData(const DataTransferObject* source, int keyState, int x, int y)
{
    if (!CFECurDlg::MatchData(source, keyState, x, y)) return false;
    // Data without an instrument is taken; an instrument must be known and not be auctioned.
    return ConsumeDataObject(source, [this](CFEDataObject& d) {
               const ReportCells c{d};
               if (!c.Has("issue_name")) return 1;
               const auto issue = lookups_.issue ? lookups_.issue(c.Text("issue_name")) : std::nullopt;
               return issue && !issue->IsAuction() ? 1 : 0;
           }) != 0;
}

int CTradeDlg::ConsumeData(CFEDataObject& data, int, int)
{
    const ReportCells c{data};
    ReadControls();
    TradeReportForm& f = form_;
    auto lookupIssue = [this](const QString& name) { return lookups_.issue ? lookups_.issue(name) : std::nullopt; };
    auto defaultCustomer = [this](const std::optional<IssueRow>& issue) {
        return issue && lookups_.defaultCustomer ? lookups_.defaultCustomer(issue->depo_accounts, issue->name) : QString();
    };
    auto refuse = [this] {
        UpdateForm();
        return 0;
    };
    int state = state_;
    if (data.tableName == u"Trade") {
        CReportItem row;
        // A repo report belongs to the repo report page.
        if (data.classTag != u"class_CReportItem" || !ReportRowFromData(data, row) || row.IsRepo()) return refuse();
        ClearForm();
        issue_ = lookupIssue(row.issue_name);
        state = LoadTradeReportRow(f, row, issue_ ? issue_->issue_type : 0);
        if (f.IsPurchase() && f.customer[1].isEmpty()) f.customer[1] = defaultCustomer(issue_);
        if (!f.IsPurchase() && f.customer[0].isEmpty()) f.customer[0] = defaultCustomer(issue_);
    } else if (data.tableName == u"Issue" && data.classTag == u"Alert") {
        ClearForm();
        f.issue = c.Text("name");
        issue_ = lookupIssue(f.issue);
        f.side = c.Int("is_ask") || c.Int("is_Ask") ? 1 : 0;
        f.price = c.Decimal(f.IsPurchase() ? "ask_inside_price" : "bid_inside_price", 5);
        f.quantity = c.Decimal(f.IsPurchase() ? "ask_inside_size" : "bid_inside_size", 0);
        if (f.quantity.isEmpty()) f.quantity = QString::number(c.Int(f.IsPurchase() ? "ask_inside_size" : "bid_inside_size"));
        f.currency = c.Text("price_currency");
        state = c.Int("type") & 0x4 ? TRS_EMPTY : TRS_BQ_QUOTE;
    } else if (data.tableName == u"Issue") {
        const QString name = c.Text("issue_name");
        const auto issue = lookupIssue(name);
        if (issue && issue->IsRepo()) return refuse();
        if (state_ == TRS_EMPTY || state_ == TRS_NEW || state_ == TRS_FILED) f.transaction.clear();
        else ClearForm();
        if (name != f.issue) f.schema.clear();
        f.issue = name;
        issue_ = issue;
        if (!f.IsPurchase()) f.customer[1] = defaultCustomer(issue_);
        state = f.issue.isEmpty() ? TRS_EMPTY : TRS_NEW;
    } else if (data.tableName == u"Firm" || data.tableName == u"Limits") {
        if (state_ != TRS_EMPTY && state_ != TRS_NEW && state_ != TRS_FILED) ClearForm();
        f.contra = c.Text("firm_name");
        state = f.issue.isEmpty() ? TRS_EMPTY : TRS_NEW;
    } else if (data.tableName == u"Quote" && data.classTag == u"class_COwnQuoteItem") {
        ClearForm();
        f.issue = c.Text("issue_name");
        issue_ = lookupIssue(f.issue);
        f.contra = c.Text("firm_name");
        state = f.issue.isEmpty() ? TRS_EMPTY : TRS_NEW;
    } else if (data.tableName == u"Quote") {
        const QString name = c.Text("issue_name");
        const auto issue = lookupIssue(name);
        if (issue && issue->IsRepo()) return refuse();
        ClearForm();
        issue_ = issue;
        f.side = c.Int("is_ask") || c.Int("is_Ask") ? 1 : 0;
        if (!f.IsPurchase()) f.customer[1] = defaultCustomer(issue_);
        f.quoteId = c.Int("id");
        f.issue = name;
        f.contra = c.Text("firm_name");
        f.price = c.Decimal("price", 5);
        f.quantity = c.Decimal("qty", 0);
        f.memo[1] = c.Text("memo");
        const QString paycond = c.Text("paycond");
        f.currency = lookups_.payCurrency && !paycond.isEmpty() ? lookups_.payCurrency(paycond.left(1)) : QString();
        ParseQuoteDcc(c.Text("dcc"), f.schema, f.days, lookups_.schemaDays);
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
    f.issueCode = f.loadedIssueCode = DefaultAccountCode();
    SetState(state);
    UpdateForm();
    return 1;
}
