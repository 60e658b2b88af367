/*
 * Runs the entry of bids in an instrument's auction: the user picks an instrument and a customer
 * pair, fills in a limit or market bid and sends it as a checked request. form_ is the model
 * behind the widgets. The edit handlers copy the widgets into it with ReadControls, update what
 * depends on the change, then let RecalcMoney and ShowForm write the result back, with muted_ set
 * so that the write-back is not taken for user input. Choosing an instrument sets kind_, which
 * decides the usable fields, and refilters the pairs and the bid list. A bid activated in that
 * list is loaded into form_ for update or deletion.
 */
#include "AuctionOrderDlg.h"

#include "AssetCaches.h"
#include "ColumnSets.h"
#include "CommonHelpers.h"
#include "Controls.h"
#include "DecimalFields.h"
#include "GlobalCaches.h"
#include "IssueCache.h"
#include "LookupControls.h"
#include "NumericEdit.h"
#include "SendRequest.h"
#include "SettlPairCaches.h"
#include "TabPages.h"
#include "TradeSupport.h"
#include "VoiceNotices.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

CIPOBidsPane::CIPOBidsPane(AuctionBuyQuoteCache& bids) : CListPaneWnd(new QuoteEntryColumnSet(), Style) { SetTable(&bids); }

namespace {
// Zero-based, so this is the third column of the pane.
constexpr int kPriceColumn = 2;
} // namespace

// Returns early when the caption already matches, so moving between two instruments that are both
// bid in price, or both in yield, costs no repaint here.
void CIPOBidsPane::ShowYieldCaption(bool yield)
{
    const QString caption = yield ? QStringLiteral("Yield") : QStringLiteral("Price");
    if (PriceCaption() == caption) return;
    GetColumns()->SetName(kPriceColumn, caption);
    update();
}

QString CIPOBidsPane::PriceCaption() const { return GetColumns()->GetName(kPriceColumn); }

namespace {

// An unset time gives an empty string, which leaves the label blank instead of full of zeros.
// Fields are zero-padded: day 5 of month 3 at 9:07:00 reads 05/03, the year, then 09:07:00.
QString EndText(const PackedTime& t)
{
    if (PackedTimeIsEmpty(t)) return QString();
    return QString::asprintf("%02u/%02u/%04u %02u:%02u:%02u", unsigned(t.day), unsigned(t.month), unsigned(t.year),
                             unsigned(t.hour), unsigned(t.minute), unsigned(t.second));
}

} // namespace

// muted_ starts true and stays so until the controls exist and the instrument list is filled, so
// nothing is read from a half-built dialog. OnClear then makes the first display from an empty
// form.
CIPODlg::CIPODlg(QWidget* parent, DSConnectionManager& manager)
    : CFECurDlg(0, parent), lookups_(AuctionLookups::Live()), order_(manager), money_(std::make_unique<AssetCache>(manager)),
      issues_(std::make_unique<AuctionIssueCache>(manager)), pairs_(std::make_unique<SettlPairOrderCache>(true, manager))
{
    // The auction instruments load while the dialog opens; the combo follows them.
    issues_->OpenDynamic();
    setWindowTitle(GetTitle());
    BuildControls();
    HandleMessage(UM_ITEMACTIVATED, [this](FeMessage& m) -> std::intptr_t {
        OnItemActivated(static_cast<std::int32_t>(m.wparam));
        return 1;
    });
    // Two sources report here: the bid list, attached by SetOwner below, and money_, whose filter
    // is given this window's id in RecalcMoney.
    HandleMessage(UM_ROWCHANGED, [this](FeMessage& m) -> std::intptr_t {
        OnRowChanged(m.wparam, m.lparam);
        return 0;
    });
    order_.SetOwner(Id());
    issue_->Refill();
    muted_ = false;
    OnClear();
    resize(GetPreferredSize());
}

CIPODlg::~CIPODlg()
{
    // The no-conversion setting is shared state outside the dialog, so it is switched off here;
    // after a yield auction it would otherwise stay on once the dialog is gone.
    money_->SetFilter(0, 0);
    AuctionAmountSettings::SetNoConversion(false);
    // Qt deletes remaining child widgets in the base class destructor, which runs after the
    // members are destroyed. The pane and both combos use caches owned by members, so they must be
    // deleted by hand while those still exist.
    delete pane_; // the pane lets go of the bid list before the list goes
    pane_ = nullptr;
    // The combos follow their caches: they go first.
    delete issue_;
    delete pair_;
}

void CIPODlg::BuildControls()
{
    auto* grid = new QGridLayout(this);
    auto label = [&](const char* text, int row, int col) { grid->addWidget(new QLabel(QString::fromLatin1(text), this), row, col); };
    // These value labels are not kept in members; ShowIssue, RecalcMoney and KindText find them by
    // control id, so an id changed here must change there too.
    auto text = [&](int id, int row, int col, int span = 1) {
        auto* l = new QLabel(this);
        SetControlId(l, id);
        grid->addWidget(l, row, col, 1, span);
        return l;
    };
    auto numeric = [&](int id, int decimals, int row, int col) {
        auto* e = new NumericEdit(this);
        e->SetDecimals(decimals);
        // Fields with 2 decimals may hold 24 digits, the others 16 including the decimals: a price
        // with 5 decimals leaves 16 - 5 = 11 whole digits, a quantity with none leaves 16.
        e->SetMaxDigits(decimals == 2 ? 24 : 16);
        e->SetMaxWholeDigits(decimals == 2 ? 24 : 16 - decimals); // what the packed value holds before its point
        SetControlId(e, id);
        grid->addWidget(e, row, col);
        return e;
    };
    issue_ = new LiveLookupComboBox(issues_.get(), 0, 0, this);
    // An instrument can be typed as well as chosen; a typed text is never added to the list.
    issue_->setEditable(true);
    issue_->setInsertPolicy(QComboBox::NoInsert);
    SetControlId(issue_, 5127);
    label("Instrument:", 0, 0);
    grid->addWidget(issue_, 0, 1);
    text(5128, 0, 2, 2);
    label("Kind:", 1, 0);
    text(5391, 1, 1);
    label("State:", 1, 2);
    text(5204, 1, 3);
    label("Total:", 2, 0);
    text(5364, 2, 1);
    label("Auction ends:", 2, 2);
    text(5365, 2, 3);
    pair_ = new LiveLookupComboBox(pairs_.get(), 0, 0, this);
    // While the administrator keeps the customer list empty (EmptyCustomerCombo) the pair is typed.
    pair_->setEditable(true);
    pair_->setInsertPolicy(QComboBox::NoInsert);
    SetControlId(pair_, 5084);
    label("Customer:", 3, 0);
    grid->addWidget(pair_, 3, 1);
    label("Currency:", 3, 2);
    text(5396, 3, 3);

    limit_ = new QRadioButton(QStringLiteral("&Limit"), this);
    market_ = new QRadioButton(QStringLiteral("&Market"), this);
    SetControlId(limit_, 5380);
    SetControlId(market_, 5381);
    grid->addWidget(limit_, 4, 0);
    grid->addWidget(market_, 4, 1);
    label("Price:", 5, 0);
    price_ = numeric(5172, 5, 5, 1);
    label("Yield:", 5, 2);
    yield_ = numeric(5173, 5, 5, 3);
    label("Quantity:", 6, 0);
    quantity_ = numeric(5379, 0, 6, 1);
    allOrNone_ = new QCheckBox(QStringLiteral("All or none"), this);
    SetControlId(allOrNone_, 5320);
    grid->addWidget(allOrNone_, 6, 3);
    label("Amount:", 7, 0);
    amount_ = numeric(5011, 2, 7, 1);
    label("Max amount:", 7, 2);
    maxAmount_ = numeric(5435, 2, 7, 3);
    label("Market amount:", 8, 0);
    marketAmount_ = numeric(5013, 2, 8, 1);
    label("Memo:", 8, 2);
    memo_ = new QLineEdit(this);
    memo_->setMaxLength(31);
    SetControlId(memo_, 5142);
    grid->addWidget(memo_, 8, 3);

    label("Display currency:", 9, 0);
    text(5083, 9, 1);
    label("Free money:", 10, 0);
    text(5383, 10, 1);
    label("Blocked:", 10, 2);
    text(5145, 10, 3);
    label("Free and blocked:", 11, 0);
    text(5146, 11, 1);
    label("Initial:", 11, 2);
    text(5144, 11, 3);

    new_ = new QPushButton(QStringLiteral("&New"), this);
    update_ = new QPushButton(QStringLiteral("&Update"), this);
    delete_ = new QPushButton(QStringLiteral("&Delete"), this);
    auto* clear = new QPushButton(QStringLiteral("&Clear"), this);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    SetControlId(new_, 5359);
    SetControlId(update_, 5189);
    SetControlId(delete_, 6018);
    SetControlId(clear, 1036);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {new_, update_, delete_, clear}) buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(close);
    grid->addLayout(buttons, 12, 0, 1, 4);

    pane_ = new CIPOBidsPane(order_.Bids());
    pane_->Create(this, CIPOBidsPane::ControlId, QRect(0, 0, 740, 140));
    grid->addWidget(pane_, 13, 0, 1, 4);
    grid->setRowStretch(13, 1);
    status_ = new QLabel(this);
    status_->setWordWrap(true);
    SetControlId(status_, 1035);
    grid->addWidget(status_, 14, 0, 1, 4);

    connect(issue_, &QComboBox::activated, this, [this] { OnIssueChosen(); });
    // editingFinished also comes when the edit merely loses focus. The comparison with form_
    // matters because OnIssueChosen clears the customer pair and drops the current bid, which must
    // not happen when the text is unchanged.
    connect(issue_->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        if (!muted_ && issue_->currentText().trimmed() != form_.instrument) OnIssueChosen();
    });
    connect(pair_, &QComboBox::activated, this, [this] { OnSettlPairChosen(); });
    connect(pair_->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        if (!muted_ && pair_->currentText().trimmed() != form_.settlPair) OnSettlPairChosen();
    });
    // clicked, unlike toggled, is not emitted by setChecked, so ShowForm can set the radio buttons
    // without calling OnModeChosen again.
    connect(limit_, &QRadioButton::clicked, this, [this] { OnModeChosen(0); });
    connect(market_, &QRadioButton::clicked, this, [this] { OnModeChosen(1); });
    for (NumericEdit* e : {price_, yield_, quantity_, marketAmount_})
        connect(e, &QLineEdit::textEdited, this, [this] { OnEdited(); });
    // Kept apart from the edits above because OnEdited replaces a limit bid's maximum amount with
    // price x quantity, which would overwrite what the user is typing here.
    connect(maxAmount_, &QLineEdit::textEdited, this, [this] {
        ReadControls();
        ShowForm();
    });
    connect(allOrNone_, &QCheckBox::clicked, this, [this] { ReadControls(); });
    connect(memo_, &QLineEdit::textEdited, this, [this] { ReadControls(); });
    connect(new_, &QPushButton::clicked, this, [this] { Send('N'); });
    connect(update_, &QPushButton::clicked, this, [this] { Send('U'); });
    connect(delete_, &QPushButton::clicked, this, [this] { Send('D'); });
    connect(clear, &QPushButton::clicked, this, [this] { OnClear(); });
    connect(close, &QPushButton::clicked, this, [this] { OnCancel(); });
}

// Looks the instrument up again on each call instead of keeping a row, so callers see what the
// lookup gives at that moment. Empty when no instrument is entered, no lookup is set or the name
// is unknown.
std::optional<IssueRow> CIPODlg::Issue() const
{
    return lookups_.issue && !form_.instrument.isEmpty() ? lookups_.issue(form_.instrument) : std::nullopt;
}

QComboBox* CIPODlg::IssueBox() const { return issue_; }
QComboBox* CIPODlg::PairBox() const { return pair_; }
QString CIPODlg::Status() const { return status_->text(); }
QString CIPODlg::KindText() const { return GetDlgItemAs<QLabel>(this, 5391)->text(); }

// Does nothing while muted, when the widgets may be only partly written and would spoil form_.
void CIPODlg::ReadControls()
{
    if (muted_) return;
    form_.instrument = issue_->currentText().trimmed();
    form_.settlPair = pair_->currentText().trimmed();
    form_.market = market_->isChecked() ? 1 : 0;
    form_.price = price_->GetValueText();
    form_.yield = yield_->GetValueText();
    form_.quantity = quantity_->GetValueText();
    form_.amount = amount_->GetValueText();
    form_.maxAmount = maxAmount_->GetValueText();
    form_.marketAmount = marketAmount_->GetValueText();
    form_.allOrNone = allOrNone_->isChecked();
    form_.memo = memo_->text();
}

// Writes form_ to the widgets and derives from the instrument's type bits, kind_ and the bid mode
// which of them are enabled. It ends by clearing muted_ whatever its value was before, so a caller
// cannot keep the dialog muted across this call.
void CIPODlg::ShowForm()
{
    muted_ = true;
    const std::optional<IssueRow> issue = Issue();
    const std::uint32_t bits = issue ? issue->type : 0;
    const bool limit = form_.market == 0, yield = kind_ == u"AUC_Y";
    if (!(bits & 0xC0) && form_.market) form_.market = 0;
    if (issue_->currentText().trimmed() != form_.instrument) DDX_LookupCombo(false, *issue_, form_.instrument);
    if (pair_->currentText().trimmed() != form_.settlPair) DDX_LookupComboText(false, *pair_, form_.settlPair);
    limit_->setChecked(form_.market == 0);
    market_->setChecked(form_.market == 1);
    market_->setEnabled(bits & 0xC0);
    const std::pair<NumericEdit*, const QString*> values[] = {{price_, &form_.price},         {yield_, &form_.yield},
                                                              {quantity_, &form_.quantity},   {amount_, &form_.amount},
                                                              {maxAmount_, &form_.maxAmount}, {marketAmount_, &form_.marketAmount}};
    // Only differing values are written, so the edit the user is typing in is not rewritten with
    // the same text.
    for (const auto& [edit, value] : values)
        if (edit->GetValueText() != *value) edit->SetValueText(*value);
    allOrNone_->setChecked(form_.allOrNone);
    // setText would move the cursor to the end on each keystroke if the text were written
    // unconditionally.
    if (memo_->text() != form_.memo) memo_->setText(form_.memo);
    amount_->setEnabled(false); // it only shows the computed amount
    price_->setEnabled(limit && !yield);
    yield_->setEnabled(limit && yield);
    quantity_->setEnabled(limit);
    allOrNone_->setEnabled(limit && (bits & 0x10));
    pair_->setEnabled(issue.has_value());
    maxAmount_->setEnabled(limit && kind_ == u"AUC_A");
    marketAmount_->setEnabled(!limit);
    const bool can = CanSendBid(form_);
    // New and Update need a complete bid; Update and Delete also need a bid chosen from the list.
    // Delete ignores the amounts, since the chosen bid's id is what matters.
    new_->setEnabled(can);
    update_->setEnabled(can && order_.currentRowId != 0);
    delete_->setEnabled(order_.currentRowId != 0);
    muted_ = false;
}

void CIPODlg::FillPairs()
{
    const std::optional<IssueRow> issue = Issue();
    if (!issue) return; // the combo is disabled without an instrument
    // All filters must be set before the wait, and the combo refilled after it, or it would list
    // the previous instrument's pairs. The wait is limited to FilterWaitMs and holds up the dialog
    // meanwhile.
    pairs_->SetFilters(issue->depo_accounts, issue->settl_currency, true);
    pairs_->SetThirdFilter(issue->name);
    pairs_->WaitSynchronized(AuctionOrder::FilterWaitMs);
    pair_->Refill();
}

QString CIPODlg::PairCurrency() const
{
    if (form_.settlPair.isEmpty()) return QString();
    {
        // The lock keeps the rows from changing during the walk. The inner block ends it before
        // the lookup below is called.
        DSLockGuard lock(pairs_->GetManager(), "CIPODlg::PairCurrency");
        for (std::int32_t i = 0; i < pairs_->GetRowCount(); ++i)
            if (pairs_->RowAt(i).settl_pair == form_.settlPair) return pairs_->RowAt(i).curr_code;
    }
    // A typed pair the list does not hold (EmptyCustomerCombo keeps it empty) still has a currency.
    const std::optional<AuctionPair> pair = lookups_.pair ? lookups_.pair(form_.settlPair) : std::nullopt;
    return pair ? pair->currency : QString();
}

void CIPODlg::ShowIssue()
{
    const std::optional<IssueRow> issue = Issue();
    kind_ = AuctionKind(issue);
    auto set = [this](int id, const QString& text) { GetDlgItemAs<QLabel>(this, id)->setText(text); };
    set(5128, issue ? issue->full_name : QString());
    set(5365, issue ? EndText(issue->end_ipo) : QString());
    set(5364, issue ? GroupedQtyAbbrev(issue->total_amt) : QString());
    set(5391, AuctionKindText(kind_));
    // Open needs an auction kind, an end time and a server time strictly before that end; at the
    // very second of the end the state is already Closed.
    const bool open = issue && !kind_.isEmpty() && !PackedTimeIsEmpty(issue->end_ipo)
                      && PackedTimeCompare(vorna::detail::ServerTimeNow(), issue->end_ipo) < 0;
    set(5204, open ? QStringLiteral("Open") : QStringLiteral("Closed"));
    const QString display = issue && issue->IsAuction() ? issue->price_currency : QStringLiteral("USD");
    set(5083, display);
    SetViewRate(display);
    // Must be set for the other kinds as well, because the setting is shared and would keep the
    // value of the last instrument shown.
    AuctionAmountSettings::SetNoConversion(kind_ == u"AUC_Y");
    pane_->ShowYieldCaption(kind_ == u"AUC_Y");
    order_.SetInstrument(form_.instrument);
}

void CIPODlg::RecalcMoney()
{
    auto set = [this](int id, const QString& text) { GetDlgItemAs<QLabel>(this, id)->setText(text); };
    // Blanked first, so that a missing instrument, pair or money row leaves no figures of the
    // previous customer behind.
    for (int id : {5383, 5145, 5146, 5144}) set(id, QString());
    const std::optional<AuctionPair> pair = lookups_.pair ? lookups_.pair(form_.settlPair) : std::nullopt;
    set(5396, PairCurrency());
    std::uint32_t moneyId = 0;
    if (Issue() && pair && theAssetCache) {
        // The pair's money: its bank account in its currency (the pay condition names that currency).
        DSLockGuard lock(theAssetCache->GetManager(), "CIPODlg::RecalcMoney");
        for (std::int32_t i = 0; i < theAssetCache->GetRowCount(); ++i) {
            const AssetRow& r = theAssetCache->RowAt(i);
            // Currency, bank code and account number must all match; the first such money row is
            // taken and the walk stops.
            if (!r.IsMoney() || FixedText(r.name) != pair->currency || FixedText(r.code) != pair->bankCode
                || FixedText(r.acct_num) != pair->bankNum)
                continue;
            moneyId = r.id;
            // In the style of the dialog's edits (the amount lists' blanks taken out first).
            const auto amount = [&r](int column) {
                return GroupedNumberText(r.GetAmountText(column).remove(QLatin1Char(' ')));
            };
            set(5383, amount(1));
            set(5145, amount(2));
            // These two figures appear once the amount that applies to the bid mode is set, so
            // callers run ApplyAmountRule before RecalcMoney.
            if (!IsAmountTextEmpty(form_.market ? form_.marketAmount : form_.amount)) {
                set(5146, amount(3));
                set(5144, amount(4));
            }
            break;
        }
    }
    // The figures come from the global cache, while the dialog's own cache is narrowed to that one
    // row so that its changes reach OnRowChanged. Without a row both arguments are 0.
    money_->SetFilter(moneyId, moneyId ? Id() : 0);
}

void CIPODlg::OnIssueChosen()
{
    ReadControls();
    // The pair and the current bid belong to the previous instrument, so both are dropped before
    // the new pairs are loaded.
    form_.settlPair.clear();
    order_.currentRowId = 0;
    kind_ = AuctionKind(Issue());
    // A typed instrument the system does not know is named at once, not only when the bid is sent.
    status_->setText(!form_.instrument.isEmpty() && !Issue() ? QStringLiteral("Error: Issue not found") : QString());
    FillPairs();
    ShowIssue();
    if (kind_ == u"AUC_Y") {
        // A yield auction is bid in yield; the price is the nominal, so the amount is the money
        // the bonds cost at issue.
        const OrderParams& bid = order_.current;
        // Here the yield comes from the price of the order held in order_.current, which replaces
        // any typed yield; a zero or cleared price gives an empty field.
        form_.yield = bid.price.IsZero() || bid.price.IsClear() ? QString() : QString::fromStdString(bid.price.ToText(5, true));
        const std::optional<IssueRow> issue = Issue();
        form_.price = issue ? QString::fromStdString(issue->nominal.ToText(5, true)) : QString();
        // With the nominal as the price, a limit bid for 5 bonds of nominal 1000 gets the amount
        // 5000.
        ApplyAmountRule(form_, kind_);
    } else {
        form_.yield.clear();
    }
    RecalcMoney();
    ShowForm();
}

void CIPODlg::OnSettlPairChosen()
{
    ReadControls();
    order_.SetSettlPair(form_.settlPair);
    RecalcMoney();
    ShowForm();
}

void CIPODlg::OnModeChosen(int market)
{
    ReadControls();
    // Set after ReadControls, which takes the mode from the radio buttons; the argument therefore
    // wins even when the call did not come from a click.
    form_.market = market;
    if (market) form_.allOrNone = false;
    ApplyAmountRule(form_, kind_);
    RecalcMoney();
    ShowForm();
}

void CIPODlg::OnEdited()
{
    if (muted_) return;
    ReadControls();
    if (form_.market == 0) {
        // A new price or quantity shows price x quantity as the maximum amount too.
        AuctionBidForm product = form_;
        // An empty amount and no kind make the rule give the plain product. For AUC_A with price
        // 99.5, quantity 100 and an amount of 12000, the maximum becomes 9950, while the call
        // below keeps 12000 as the amount.
        product.amount.clear();
        ApplyAmountRule(product, QString());
        form_.maxAmount = product.amount;
    }
    ApplyAmountRule(form_, kind_);
    RecalcMoney();
    ShowForm();
}

void CIPODlg::SetPrice(const QString& price, const QString& quantity)
{
    price_->SetValueText(price);
    quantity_->SetValueText(quantity);
    // textEdited is emitted for the user's typing, not for text set by code, so the recalculation
    // is called directly.
    OnEdited();
}

void CIPODlg::OnItemActivated(std::int32_t index)
{
    order_.ResetCurrent();
    if (!order_.SelectOwnOrder(index)) return;
    order_.TakeCopiedRow();
    const OrderParams& p = order_.current;
    form_.settlPair = p.settl_pair;
    // Order type 0 is a market bid and the other types are shown as limit bids, the same mapping
    // as AuctionOrder::ShowKind for types 0, 1 and 2.
    form_.market = p.order_type == 0 ? 1 : 0;
    form_.price = p.price.IsZero() ? QString() : QString::fromStdString(p.price.ToText(5, true));
    form_.quantity = p.qty.IsZero() ? QString() : QString::fromStdString(p.qty.ToText(0));
    // One stored value serves both modes: it fills the maximum amount, and for a market bid the
    // market amount too.
    const QString maxAsset = p.max_asset.IsZero() ? QString() : QString::fromStdString(p.max_asset.ToText(2, true));
    form_.maxAmount = maxAsset;
    form_.marketAmount = form_.market ? maxAsset : QString();
    form_.allOrNone = p.all_non != 0;
    form_.memo = p.memo;
    // In a yield auction the bid's price is its yield, so it moves to the yield field and the
    // nominal takes its place as the price.
    if (kind_ == u"AUC_Y") {
        form_.yield = form_.price;
        const std::optional<IssueRow> issue = Issue();
        form_.price = issue ? QString::fromStdString(issue->nominal.ToText(5, true)) : QString();
    }
    // Clearing the amount and passing no kind keeps an amount of the previously shown bid from
    // surviving through the AUC_A exception. For a market bid the rule fills the price instead:
    // 9950 for 100 gives 99.5.
    form_.amount.clear();
    ApplyAmountRule(form_, QString());
    RecalcMoney();
    ShowForm();
}

void CIPODlg::OnRowChanged(std::uintptr_t source, std::intptr_t change)
{
    // The source is the address of the cache that reports. Change 2 from the bid list drops the
    // current bid, after which ShowForm disables Update and Delete until a bid is chosen again.
    if (source == reinterpret_cast<std::uintptr_t>(&order_.Bids()) && change == 2) order_.currentRowId = 0;
    RecalcMoney();
    ShowForm();
}

void CIPODlg::Send(char action)
{
    ReadControls();
    MsgOrder body;
    QString error;
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    status_->clear();
    // Painted at once, because the request below runs before control returns to the event loop and
    // the old status would stay visible meanwhile.
    status_->repaint();
    RequestOutcome outcome;
    const bool composed = ComposeAuctionBid(action, order_.currentRowId, form_, lookups_, body, error);
    if (composed) outcome = SendCheckedRequest(body, session_ ? *session_ : CommServDefaultSession());
    // Restored before the early return below, since each override cursor must be matched by one
    // restore.
    QApplication::restoreOverrideCursor();
    if (!composed) {
        status_->setText(error);
        VoiceBeep(kVoiceBeepError);
        return;
    }
    // The reply is shown, not judged: the bid list shows the effect.
    status_->setText(outcome.text);
    // The beep marks a request that failed to go through; other outcomes show their text silently.
    if (outcome.kind == RequestOutcome::Kind::SendFailed || outcome.kind == RequestOutcome::Kind::TransportError)
        VoiceBeep(kVoiceBeepError);
    ShowForm();
}

// With an empty form there is no instrument, so FillPairs returns at once and ShowIssue blanks the
// labels, shows Closed and clears the bid list's instrument.
void CIPODlg::OnClear()
{
    form_ = AuctionBidForm{};
    order_.ResetAll();
    order_.currentRowId = 0;
    kind_.clear();
    FillPairs();
    ShowIssue();
    RecalcMoney();
    ShowForm();
}

void RegisterAuctionOrderDialog()
{
    // The dialog lives on the stack of the callback and exec blocks until it is closed, so its
    // caches and filters last exactly as long as it is open.
    RegisterStripDialog(CIPODlg::Command, [](QWidget* parent) {
        CIPODlg dlg(parent);
        dlg.Create();
        dlg.exec();
    });
}
