/*
 * Lets the user turn one order-book row into a new order, either joining the row's side or trading
 * against it. The widget-free QuickOrderForm holds the row, mode and prices and composes the
 * MsgOrder; CQuickOrderDlg moves values between it and the controls with ReadControls and
 * LoadControls. OnSend reads the controls, settles the pay condition, judges the price deviation,
 * composes, sends synchronously and judges the reply. A failure goes through HandFailure to the
 * full order page, or to a message box when there is no tab strip. The live_ flag keeps
 * half-loaded controls out of the form, and armed_ decides whether the next send checks the price.
 */
#include "QuickOrderDlg.h"

#include "AssetCaches.h"
#include "BuySellOptions.h"
#include "CFEDataObject.h"
#include "CommServ.h"
#include "CommonHelpers.h"
#include "ConfirmDlgs.h"
#include "Controls.h"
#include "CurrencyLists.h"
#include "FilterStores.h"
#include "FolderTab.h"
#include "GlobalCaches.h"
#include "ItemLists.h"
#include "NumericEdit.h"
#include "OrderDlg.h"
#include "OrderBookWnd.h"
#include "OrderFormRules.h"
#include "Profile.h"
#include "RegistryCaches.h"
#include "SendRequest.h"
#include "SettlPairCaches.h"
#include "TabLoWnd.h"
#include "VoiceNotices.h"
#include "XHandle.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstring>

namespace {

// The first letter of the full pay-condition list's item whose value is the currency.
std::optional<char> PayConditionOf(const QString& currency)
{
    // An empty answer becomes nullopt rather than a letter, so TakePayCondition can leave the
    // row's own paycond standing.
    const QString letter = PayConditionForCurrency(currency);
    if (letter.isEmpty()) return std::nullopt;
    return letter.front().toLatin1();
}

// The two tabs: join the row's side, or trade against the row.
constexpr const char* kTabTitles = "Order\nAgainst the quote";

// The send button's caption in a mode.
QString SendCaption(int mode) { return mode == 1 ? QStringLiteral("&Send As\n   New") : QStringLiteral("&Send"); }

} // namespace

// Tries the row's own customer first and asks for the default customer only when that one fails.
// Both must be nonempty and held by the login firm, so the default is never proposed unchecked. A
// missing callback counts as a no. An empty result leaves the field blank, and OnSend then refuses
// to go on until a customer is chosen.
QString QuickOrderForm::ProposedSettlPair(const QString& rowPair, const std::function<QString()>& defaultCustomer,
                                         const std::function<bool(const QString& pair)>& loginFirmHolds)
{
    const auto own = [&](const QString& pair) { return !pair.isEmpty() && loginFirmHolds && loginFirmHolds(pair); };
    if (own(rowPair)) return rowPair;
    const QString fallback = defaultCustomer ? defaultCustomer() : QString();
    return own(fallback) ? fallback : QString();
}

// Replaces the row's pay condition with the one that belongs to the settlement currency: the
// instrument's own for IsBackServTrading, otherwise the currency of the chosen customer's pair. It
// therefore has to run after the customer is final and before Compose copies row.paycond. With an
// unknown pair or no matching letter, the old value stays.
void QuickOrderForm::TakePayCondition(const IssueRow& issue, const OrderRequestLookups& lookups)
{
    std::optional<char> letter;
    if (issue.IsBackServTrading()) {
        letter = PayConditionOf(issue.settl_currency);
    } else if (lookups.settlPairCurrency) {
        const QString currency = lookups.settlPairCurrency(row.settl_pair);
        if (!currency.isEmpty()) letter = PayConditionOf(currency);
    }
    if (letter) row.paycond = *letter;
}

// Expects row.price in the instrument's currency and displayCurrency already set, and leaves
// row.price as the shown figure with the original kept in rowPrice. Call it once per row: a second
// call would take the converted figure for an instrument price and convert it again.
void QuickOrderForm::TakeRowPrice(const IssueRow& issue, const OrderRequestLookups& lookups)
{
    rowPrice = HoldInstrumentPrice(issue, row.price, displayCurrency, lookups);
    row.price = rowPrice.shown;
}

// Passes the shown price together with the held one, so an untouched price goes out as the book
// gave it. ConvertedPriceText uses the same inputs, which keeps the label and the sent price in
// step.
std::optional<BcdPrice> QuickOrderForm::PriceToSend(const IssueRow& issue, const OrderRequestLookups& lookups,
                                                    QString* refusal) const
{
    return InstrumentPriceToSend(issue, displayCurrency, row.price, rowPrice, IsBuy(), lookups, refusal);
}

QString QuickOrderForm::ConvertedPriceText(const IssueRow& issue, const OrderRequestLookups& lookups) const
{
    return InstrumentPriceText(issue, displayCurrency, row.price, rowPrice, IsBuy(), lookups);
}

// Fills m and route from the form without touching any control. On false, route is unchanged, m
// may be partly filled and must not be sent, and status holds the reason.
bool QuickOrderForm::Compose(const OrderRequestLookups& lookups, RequestRoute& route, MsgOrder& m,
                             QString& status) const
{
    // Set in advance so that the early returns for an unknown instrument or firm carry a text. A
    // price or amount refusal overwrites it, and success clears it at the end.
    status = QStringLiteral("Invalid data");
    const std::optional<IssueRow> issue = lookups.issue ? lookups.issue(row.issue_name) : std::nullopt;
    if (!issue) return false;
    const std::optional<FirmRow> firm = lookups.firm ? lookups.firm(row.firm_name) : std::nullopt;
    if (!firm) return false;
    const bool buy = IsBuy();
    InitMsgOrder(m);
    m.msg_action = 'N';
    m.id = 0;
    m.type = buy ? 'B' : 'A';
    m.issueID = issue->id;
    CutField(m.issue_name, issue->name);
    m.firmID = firm->id;
    CutField(m.firm_name, firm->name);
    m.type_wks = 0;
    const std::optional<BcdPrice> price = PriceToSend(*issue, lookups, &status);
    if (!price) return false;
    m.price = *price;
    m.qty = Quantity();
    // A buy commits its quantity times its price in the customer's currency (the order itself
    // names no amount): one the system cannot hold is refused here, not sent.
    if (buy && !BuyAmount(m.qty, m.price, *issue, row.settl_pair, lookups)) {
        status = QString::fromLatin1(kAmountTooLarge);
        return false;
    }
    m.paycond = row.paycond;
    CutField(m.memo, row.memo);
    m.ext_id = 0;
    CutField(m.settl_pair, row.settl_pair);
    // Only a sell looks up the account code by its customer; a buy passes no pair.
    CutField(m.i_code, AssetByAccountCache::GetAccountCode(buy ? QString() : row.settl_pair));
    m.quote_order = issue->IsSignedTrading() ? 1 : 2;
    // Nonzero order_type and catalyst mean a priced order without an activation price, so
    // act_price stays zero below.
    m.order_type = 1;
    m.catalyst = 1;
    m.all_non = allNon;
    m.act_price = BcdPrice::Zero();
    m.max_asset = BcdAmount::Zero();
    m.mm = 0;
    m.leave = leave;
    route = RouteRequest(RequestOrigin::QuickOrder, issue->type);
    status.clear();
    return true;
}

// The order of steps matters: the instrument is fetched first because the currency, customer and
// controls all depend on it, then the form is filled, then the controls are built, and only at the
// end does live_ let the controls write back to the form.
CQuickOrderDlg::CQuickOrderDlg(const CQuoteItem& row, bool askRow, const BcdQty16& summedQty, QWidget* parent,
                               QWidget* handOver, const QString& currency, DSConnectionManager& manager)
    : CFECurDlg(FEW_RATE, parent), issue_(row.issue_name), handOver_(handOver),
      lookups_(OrderRequestLookups::Live()), validity_(std::make_unique<CValidityList>())
{
    Q_UNUSED(manager);
    // Without the instrument's data there is no currency, precision or customer filter to work
    // with, so construction stops here by exception.
    if (!issue_.Fetch()) throw XHandle(1);
    form_.row = row;
    form_.askRow = askRow;
    form_.summedQty = summedQty;
    // Must be set before TakeRowPrice, which converts into this currency. When the book names
    // none, the instrument's own price currency is used and nothing is converted.
    form_.displayCurrency = currency.isEmpty() ? issue_.price_currency : currency;
    // The book hands its row as it got it, in the instrument's currency.
    form_.TakeRowPrice(issue_, lookups_);
    const QString loginFirm = lookups_.loginFirm ? lookups_.loginFirm() : QString();
    form_.row.settl_pair = QuickOrderForm::ProposedSettlPair(
        form_.row.settl_pair,
        [this] {
            CustomersFilter* f = GetCustomersFilter();
            return f ? f->GetDefaultCustomer(issue_.depo_accounts, issue_.name) : QString();
        },
        [&loginFirm](const QString& pair) {
            // The found row's firm is compared as well, so a pair counts only when the row
            // returned really names the login firm.
            SettlPairRow held;
            return theSettlPairCache && !loginFirm.isEmpty() && theSettlPairCache->FindPair(pair, loginFirm, held) &&
                   FixedText(held.firm_name) == loginFirm;
        });
    if (form_.row.type_wks == 1) form_.row.memo.clear();
    setWindowTitle(QStringLiteral("Quick Order"));
    BuildControls();
    // A favourite customer's key (the instruments' keys do nothing here: the row fixes the instrument).
    HandleCommandRange(6060, 6069, [this](unsigned id) {
        const std::optional<QString> text = FavouriteForCommand(AppProfile(), static_cast<int>(id));
        const QWidget* focus = QApplication::focusWidget();
        // The key acts only while the focus is inside this dialog, and only when a favourite is
        // stored for it.
        if (!text || !focus || !isAncestorOf(focus)) return;
        // Reading first keeps what the user has typed so far; LoadControls would otherwise put the
        // older form values back over it.
        ReadControls();
        form_.row.settl_pair = *text;
        LoadControls();
    });
    InstallOrderAccelerators(this, *this);
    ApplyViewRate(form_.displayCurrency);
    // Comes after ApplyViewRate because the dialog's background follows the display currency.
    tabs_->SetBackground(GetBackgroundColor());
    validity_->SetIssue(issue_.name);
    validity_->Fill();
    validity_->Attach(validityCombo_);
    form_.leave = 1;
    form_.allNon = 0;
    if (issue_.IsSignedFlag200())
        account_->setEditText(QStringLiteral("AR1"));
    else
        account_->setEnabled(false);
    SelectMode(1); // the book opens it to trade against the row
    // Held back until now so that SelectMode above did not read the still empty controls over the
    // row taken from the book.
    live_ = true;
    LoadControls();
}

CQuickOrderDlg::~CQuickOrderDlg() = default;

bool CQuickOrderDlg::event(QEvent* e)
{
    // The tabs stand on the dialog's own background, which follows the display currency.
    if (e->type() == QEvent::PaletteChange && tabs_) tabs_->SetBackground(GetBackgroundColor());
    return CFECurDlg::event(e);
}

QString CQuickOrderDlg::BannerText() const { return form_.IsBuy() ? QStringLiteral("BUY") : QStringLiteral("SELL"); }

void CQuickOrderDlg::BuildControls()
{
    auto* grid = new QGridLayout(this);
    banner_ = new QLabel(this);
    SetControlId(banner_, 5617);
    banner_->setAlignment(Qt::AlignCenter);
    banner_->setMinimumHeight(26);
    grid->addWidget(banner_, 0, 0, 1, 4);
    tabs_ = new CFolderTabCtrl(this);
    tabs_->Create(QRect(0, 0, 260, 22), this, kTabId, FTS_FRAME);
    tabs_->LoadTabsFromText(QString::fromLatin1(kTabTitles));
    tabs_->setMinimumHeight(22);
    grid->addWidget(tabs_, 1, 0, 1, 4);
    HandleMessage(WM_NOTIFY, [this](FeMessage& m) -> std::intptr_t {
        if (static_cast<int>(m.wparam) == kTabId) SelectMode(tabs_->GetSelectedTab() == 1 ? 1 : 0);
        return 0;
    });
    auto* name = new QLabel(QStringLiteral(" ") + issue_.name, this);
    SetControlId(name, 5618);
    grid->addWidget(name, 2, 0, 1, 4);

    grid->addWidget(new QLabel(QStringLiteral("Customer:"), this), 3, 0);
    pairCombo_ = new QComboBox(this);
    pairCombo_->setEditable(true);
    // A typed customer is used for this order but is not added to the list.
    pairCombo_->setInsertPolicy(QComboBox::NoInsert);
    SetControlId(pairCombo_, 5405);
    grid->addWidget(pairCombo_, 3, 1);
    auto* fav = new QPushButton(QStringLiteral("\u2605"), this);
    fav->setMaximumWidth(28);
    // Push buttons in a QDialog are auto-default, so Enter would press this one while it has the
    // focus. Cancel has it turned off for the same reason.
    fav->setAutoDefault(false);
    SetControlId(fav, 5690);
    grid->addWidget(fav, 3, 2);
    connect(fav, &QPushButton::clicked, this, [this] {
        CFavouritesDlg dlg(FavouriteList::Customers, this);
        if (dlg.exec() == QDialog::Accepted && !dlg.GetChosen().isEmpty()) {
            ReadControls();
            form_.row.settl_pair = dlg.GetChosen();
            LoadControls();
        }
    });
    accountLabel_ = new QLabel(QStringLiteral("Account:"), this);
    SetControlId(accountLabel_, 5126);
    grid->addWidget(accountLabel_, 4, 0);
    account_ = new QComboBox(this);
    account_->setEditable(true);
    account_->addItems({QString(), QStringLiteral("AR1")});
    SetControlId(account_, 5127);
    grid->addWidget(account_, 4, 1);

    grid->addWidget(new QLabel(QStringLiteral("Price:"), this), 5, 0);
    price_ = new NumericEdit(this);
    price_->SetDecimals(5);
    price_->SetMaxDigits(16);
    price_->SetMaxWholeDigits(11); // what a packed price holds before its point
    SetControlId(price_, 5172);
    grid->addWidget(price_, 5, 1);
    converted_ = new QLabel(this);
    SetControlId(converted_, 5654);
    grid->addWidget(converted_, 5, 2, 1, 2);
    connect(price_, &QLineEdit::textEdited, this, [this] {
        // Ignores edits that arise while LoadControls is filling the fields.
        if (!live_) return;
        ReadControls();
        // A new price has not been judged yet, so the deviation check applies again. Only the
        // label is refreshed: LoadControls would rewrite the price field under the user's typing.
        armed_ = true;
        converted_->setText(form_.ConvertedPriceText(issue_, lookups_));
    });
    grid->addWidget(new QLabel(QStringLiteral("Quantity:"), this), 6, 0);
    qty_ = new NumericEdit(this);
    qty_->SetDecimals(0);
    // The quantity comes from the form's Quantity() and is never read back from this field.
    qty_->setReadOnly(true);
    SetControlId(qty_, 5379);
    grid->addWidget(qty_, 6, 1);
    grid->addWidget(new QLabel(QStringLiteral("Validity:"), this), 7, 0);
    validityCombo_ = new QComboBox(this);
    SetControlId(validityCombo_, 5344);
    grid->addWidget(validityCombo_, 7, 1);
    allNon_ = new QCheckBox(QStringLiteral("All or &none"), this);
    SetControlId(allNon_, 5320);
    grid->addWidget(allNon_, 7, 2, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Memo:"), this), 8, 0);
    memo_ = new QLineEdit(this);
    memo_->setMaxLength(31);
    SetControlId(memo_, 5142);
    grid->addWidget(memo_, 8, 1, 1, 3);

    send_ = new QPushButton(QStringLiteral("&Send"), this);
    SetControlId(send_, kSendId);
    send_->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setAutoDefault(false);
    // Send's caption takes two lines against the quote: both buttons are as high as that and as
    // wide as the widest caption, so a change of tab neither cuts a caption nor moves the buttons.
    QSize buttonSize = cancel->sizeHint();
    for (const QString& caption : {SendCaption(0), SendCaption(1)}) {
        send_->setText(caption);
        buttonSize = buttonSize.expandedTo(send_->sizeHint());
    }
    send_->setFixedSize(buttonSize);
    cancel->setFixedSize(buttonSize);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(send_);
    buttons->addWidget(cancel);
    grid->addLayout(buttons, 9, 0, 1, 4);
    connect(send_, &QPushButton::clicked, this, [this] { OnSend(); });
    connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });

    // The customers the instrument may be ordered for.
    auto pairs = std::make_unique<SettlPairOrderCache>(true);
    pairs->SetFilters(issue_.depo_accounts, issue_.IsBackServTrading() ? QString() : issue_.settl_currency, true);
    pairs->SetThirdFilter(issue_.name);
    // Rows are read only after this bounded wait. Its result is not tested, so the list offers
    // whatever has arrived by then; the combo is editable, so a customer that is not listed can
    // still be typed.
    pairs->WaitSynchronized(2000);
    QStringList names;
    {
        DSLockGuard lock(pairs->GetManager(), "CQuickOrderDlg::pairs");
        // The names are copied out under the lock because the cache is local and ends with this
        // method.
        for (std::int32_t i = 0; i < pairs->GetRowCount(); ++i) names << pairs->RowAt(i).settl_pair;
    }
    names.removeDuplicates();
    pairCombo_->addItems(names);
}

// Saves the user's edits, switches the mode and reloads the controls. The side is asked from the
// form only after the mode is set, since the caption, the account field and the banner must match
// the new one. Any mode other than 1 counts as 0.
void CQuickOrderDlg::SelectMode(int mode)
{
    if (live_) ReadControls();
    form_.mode = mode == 1 ? 1 : 0;
    tabs_->SelectTab(form_.mode);
    send_->setText(SendCaption(form_.mode));
    const bool buy = form_.IsBuy();
    account_->setVisible(!buy);
    accountLabel_->setVisible(!buy);
    pairCombo_->setFocus();
    LoadControls();
}

void CQuickOrderDlg::ReadControls()
{
    // Trimmed so that a customer of blanks alone counts as empty and OnSend stops on it.
    form_.row.settl_pair = pairCombo_->currentText().trimmed();
    form_.row.memo = memo_->text();
    BcdPrice p = BcdPrice::Zero();
    const std::u16string t = price_->GetValueText().trimmed().toStdU16String();
    // Text that does not parse gives a zero price, not the previous one, so a stale price cannot
    // go out unnoticed.
    if (!t.empty() && p.SetTextW(t.c_str()) != R_SUCCESS) p = BcdPrice::Zero();
    // The price is kept in the dialog's currency as typed; the request converts it.
    form_.row.price = p;
    std::intptr_t leave = form_.leave;
    validity_->Exchange(true, leave);
    form_.leave = static_cast<std::uint16_t>(leave);
    form_.allNon = allNon_->isChecked() ? 1 : 0;
}

void CQuickOrderDlg::LoadControls()
{
    // The previous state is restored at the end instead of true, so a call made during
    // construction leaves the controls still not live.
    const bool wasLive = live_;
    live_ = false;
    const bool buy = form_.IsBuy();
    banner_->setText(BannerText());
    banner_->setStyleSheet(buy ? QStringLiteral("background: rgb(0, 128, 0); color: white; font-weight: bold;")
                               : QStringLiteral("background: rgb(192, 0, 0); color: white; font-weight: bold;"));
    pairCombo_->setEditText(form_.row.settl_pair);
    memo_->setText(form_.row.memo);
    price_->SetValueText(OrderPriceText(form_.row.price, issue_.GetPrecision()));
    const BcdQty16 q = form_.Quantity();
    qty_->SetValueText(q.IsZero() ? QString() : QString::fromStdString(q.ToText(0)));
    std::intptr_t leave = form_.leave;
    validity_->Exchange(false, leave);
    allNon_->setChecked(form_.allNon != 0);
    // The label shows the price in the instrument's currency, so it takes that currency's colour,
    // not the display currency's.
    const QColor c = PriceCurrencyColor(issue_.price_currency);
    converted_->setStyleSheet(QStringLiteral("color: %1;").arg(c.name()));
    converted_->setText(form_.ConvertedPriceText(issue_, lookups_));
    live_ = wasLive;
}

void CQuickOrderDlg::OnOK()
{
    if (GetPrivateProfileIntA("UseEnterForSend", "Value", 0, AppProfilePath()) == 0) OnSend();
}

// True means the order was accepted and the dialog has ended. False covers a missing customer, a
// cancelled warning and a failure, but also a confirmed warning, where the send follows from the
// timer.
bool CQuickOrderDlg::OnSend()
{
    ReadControls();
    if (form_.row.settl_pair.isEmpty()) {
        pairCombo_->setFocus();
        return false;
    }
    form_.TakePayCondition(issue_, lookups_);
    if (armed_) {
        // The price judged is the one that goes.
        const std::optional<BcdPrice> price = form_.PriceToSend(issue_, lookups_);
        QString warning;
        if (price && !CheckPriceDeviation(issue_.name, *price, issue_.price_currency, form_.IsBuy(), warning, lookups_)) {
            CWarningDlg dlg(DeviationQuestion(warning), this);
            if (dlg.exec() != QDialog::Accepted) return false;
            // Disarming lets the second pass skip the check. For example, the first OnSend runs
            // armed, warns and gets OK; the timer calls OnSend again, which skips the check, arms
            // it again and sends. The timer is tied to this dialog, so it does nothing if the
            // dialog is gone by then.
            armed_ = false;
            QTimer::singleShot(0, this, [this] { OnSend(); });
            return false;
        }
    }
    armed_ = true;
    RequestRoute route{RequestService::BackServer, 22, false};
    MsgOrder order{};
    if (!form_.Compose(lookups_, route, order, status_)) {
        VoiceBeep(kVoiceBeepError);
        HandFailure();
        return false;
    }
    // The form composes only a MsgOrder; the quote body is there because the routed send takes
    // both.
    MsgQuote unused{};
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    const OrderRequestResult r = JudgeOrderReply(SendOrderByRoute(route, order, unused,
                                                                  session_ ? *session_ : CommServDefaultSession()));
    // The override cursor is a stack in Qt, so each set needs its restore, or the wait cursor
    // stays on for the whole program.
    QApplication::restoreOverrideCursor();
    if (r.beep) VoiceBeep(kVoiceBeepError);
    status_ = r.status;
    if (!r.error) {
        EndDialog(QDialog::Accepted);
        return true;
    }
    HandFailure();
    return false;
}

void CQuickOrderDlg::HandFailure()
{
    if (status_.isEmpty()) status_ = QStringLiteral("Error");
    auto* strip = dynamic_cast<CTabLoWnd*>(handOver_);
    if (!strip) {
        QMessageBox::critical(this, windowTitle(), status_);
        return;
    }
    // The order goes to the full page of its side, with the error beside it.
    const int code = form_.IsBuy() ? 4 : 3;
    CQuoteItem row = form_.row;
    // The full page gets the values as a new order, without the id of the book's row.
    row.id = 0;
    // A row's price is in the instrument's currency: the page shows it in its own.
    const std::optional<BcdPrice> price = form_.PriceToSend(issue_, lookups_);
    // When the typed price does not fit the instrument's currency, the page gets the book's
    // original price instead of none.
    row.price = price ? *price : form_.rowPrice.price;
    CFEDataObject item;
    row.ExportTo(item, nullptr);
    CTabLoWnd::OpenTabWithItem(code, strip, &item);
    CFEDataObject reply;
    reply.tableName = QStringLiteral("Reply");
    reply.AddColumn(QStringLiteral("issue_name"), 18);
    reply.AddColumn(QStringLiteral("Reply"), 18);
    reply.AddColumn(QStringLiteral("Severity"), 7);
    // These indexes follow the order of the AddColumn calls above and must change with them.
    const int name = 0, text = 1, severity = 2;
    reply.AddRows(1);
    reply.SetCString(name, 0, issue_.name);
    reply.SetCString(text, 0, status_);
    reply.SetInt(severity, 0, 128);
    // Sent after the row, so the error reaches the page that already has the order. The dialog
    // then ends as rejected because the order is now in the page's hands.
    CTabLoWnd::OpenTabWithItem(code, strip, &reply);
    EndDialog(QDialog::Rejected);
}

void InstallQuickOrderRunner()
{
    // The dialog is modal and lives only for this call. Its result is not needed, since OnSend and
    // HandFailure have already dealt with success and failure.
    SetBookQuickOrderRunner([](const BookQuickOrderRequest& r) {
        // The book's side letter is the order's: a buy comes from an ask row.
        CQuickOrderDlg dlg(r.order.quote, r.order.side == 'B', r.order.quantity, r.parent, r.orderTabs,
                           r.viewCurrency);
        dlg.exec();
    });
}
