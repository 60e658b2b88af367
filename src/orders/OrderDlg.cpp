#include "OrderDlg.h"

#include "CommServ.h"
#include "CommonHelpers.h"
#include "Controls.h"
#include "GlobalCaches.h"
#include "IssueCache.h"
#include "NumericEdit.h"
#include "Profile.h"
#include "RegistryCaches.h"
#include "RequestRoute.h"
#include "VoiceNotices.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <cmath>
#include <cstdio>

// ---- Rules ---------------------------------------------------------------------------------------

bool IsOrderSendable(const OrderParams& o)
{
    if (o.qty.IsZero() || o.qty.IsClear()) return false;
    const bool price = !o.price.IsZero() && !o.price.IsClear();
    const bool act = !o.act_price.IsZero() && !o.act_price.IsClear();
    if (o.order_type == 1) return o.catalyst == 1 ? price : price && act;
    return o.catalyst == 1 ? true : act;
}

OrderSendButtons OrderSendButtonStates(std::uint32_t number, bool sendable, int loadedTypeWks)
{
    OrderSendButtons b;
    b.newOrder = sendable;
    if (number != 0) {
        b.modify = sendable && loadedTypeWks == 0;
        b.remove = true;
        b.removeKeep = loadedTypeWks == 0;
    }
    return b;
}

QString StepPriceText(const QString& text, int precision, int step)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !(v > 0)) return text;
    int c = 0;
    // Powers of ten below the value (one equal to it only upwards); whole powers are exact doubles.
    for (double p = 1; p < v || (step > 0 && p == v); p *= 10) ++c;
    const double unit = precision > c ? std::pow(10.0, -(precision - c)) : 1.0;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.5lf", v + step * unit);
    return QString::fromLatin1(buffer);
}

bool AcceptsQuoteSide(int side, bool isAsk) { return side == 0 ? !isAsk : isAsk; }

// ---- The page ------------------------------------------------------------------------------------

namespace {

template <class Cache, class Name>
QStringList NamesOf(Cache* cache, Name name)
{
    QStringList out;
    if (!cache) return out;
    DSLockGuard lock(cache->GetManager(), "OrderDlgLookups");
    for (std::int32_t i = 0; i < cache->GetRowCount(); ++i) out << name(cache->RowAt(i));
    return out;
}

template <BcdFormat F>
QString NumberText(const BcdNumber<F>& v, int decimals)
{
    if (v.IsClear() || v.IsZero()) return QString();
    return QString::fromStdString(v.ToText(decimals));
}

template <BcdFormat F>
BcdNumber<F> NumberFrom(const QString& text)
{
    BcdNumber<F> v = BcdNumber<F>::Zero();
    const QString t = text.trimmed();
    if (!t.isEmpty()) {
        const std::u16string u = t.toStdU16String();
        if (v.SetTextW(u.c_str()) != R_SUCCESS) v = BcdNumber<F>::Zero();
    }
    return v;
}

} // namespace

OrderDlgLookups OrderDlgLookups::Live()
{
    OrderDlgLookups l;
    l.request = OrderRequestLookups::Live();
    l.issues = [] {
        QStringList out;
        if (!theIssueCache) return out;
        DSLockGuard lock(theIssueCache->GetManager(), "OrderDlgLookups::issues");
        const bool all = GetPrivateProfileIntA("UseBuySellForNonKIV", "Value", 0, AppProfilePath()) != 0;
        for (std::int32_t i = 0; i < theIssueCache->GetRowCount(); ++i) {
            const IssueRow& r = theIssueCache->RowAt(i);
            if (all ? !r.IsAuction() : (r.IsSignedTrading() || r.IsBackServTrading())) out << r.name;
        }
        return out;
    };
    l.payConditions = [] {
        return NamesOf(thePayConditionNoPctCache, [](const RegistryItemRow& r) { return r.item_name; });
    };
    return l;
}

CStockOrderDlg::CStockOrderDlg(int side, std::uint8_t showGateOrders, QWidget* parent, DSConnectionManager& manager)
    : CFECurDlg(FEW_RATE | FEW_DROPTARGET, parent),
      side_(std::make_unique<QuoteEntrySide>(side, showGateOrders, manager)), lookups_(OrderDlgLookups::Live())
{
    helpId_ = -1;
    BuildControls();
    ClearDialog();
    ready_ = true;
}

CStockOrderDlg::~CStockOrderDlg() = default;

void CStockOrderDlg::SetLookups(OrderDlgLookups lookups)
{
    lookups_ = std::move(lookups);
    ready_ = false;
    const QString current = issueCombo_->currentText();
    issueCombo_->clear();
    if (lookups_.issues) issueCombo_->addItems(lookups_.issues());
    issueCombo_->setEditText(current);
    paycond_->clear();
    paycond_->addItem(QString());
    if (lookups_.payConditions) paycond_->addItems(lookups_.payConditions());
    ready_ = true;
    LoadControls();
}

void CStockOrderDlg::BuildControls()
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
    auto numeric = [&](int id, int decimals) {
        auto* e = new NumericEdit(this);
        e->SetDecimals(decimals);
        e->SetMaxDigits(16);
        SetControlId(e, id);
        return e;
    };
    auto button = [&](int id, const char* text) {
        auto* b = new QPushButton(QString::fromLatin1(text), this);
        b->setAutoDefault(false);
        SetControlId(b, id);
        return b;
    };

    issueCombo_ = combo(5127, true);
    pairCombo_ = combo(5405, true);
    label("Issue:", 0, 0);
    grid->addWidget(issueCombo_, 0, 1);
    label("Customer:", 0, 2);
    grid->addWidget(pairCombo_, 0, 3);
    currency_ = new QLabel(this);
    SetControlId(currency_, 5083);
    grid->addWidget(currency_, 0, 4);

    limit_ = new QRadioButton(QStringLiteral("&Limit"), this);
    market_ = new QRadioButton(QStringLiteral("&Market"), this);
    activation_ = new QCheckBox(QStringLiteral("&Activation price"), this);
    average_ = new QCheckBox(QStringLiteral("A&verage price"), this);
    SetControlId(limit_, 5330);
    SetControlId(market_, 5331);
    SetControlId(activation_, 5332);
    SetControlId(average_, 5948);
    auto* kinds = new QHBoxLayout;
    kinds->addWidget(limit_);
    kinds->addWidget(market_);
    kinds->addWidget(activation_);
    kinds->addWidget(average_);
    kinds->addStretch();
    grid->addLayout(kinds, 1, 0, 1, 5);

    price_ = numeric(5172, 5);
    actPrice_ = numeric(5339, 5);
    qty_ = numeric(5379, 0);
    resQty_ = numeric(5380, 0);
    label("Price:", 2, 0);
    grid->addWidget(price_, 2, 1);
    label("Activation:", 2, 2);
    grid->addWidget(actPrice_, 2, 3);
    auto* priceSteps = new QHBoxLayout;
    const struct {
        int id;
        const char* text;
        bool activation;
        int step;
    } steps[] = {{5524, "+1", false, 1},  {5952, "-1", false, -1}, {5525, "+5", false, 5},  {5527, "-5", false, -5},
                 {5526, "+10", false, 10}, {5528, "-10", false, -10}, {5956, "+1", true, 1},  {5954, "-1", true, -1},
                 {5532, "+5", true, 5},   {5529, "-5", true, -5},   {5533, "+10", true, 10}, {5531, "-10", true, -10}};
    auto* actSteps = new QHBoxLayout;
    for (const auto& s : steps) {
        QPushButton* b = button(s.id, s.text);
        b->setMaximumWidth(36);
        (s.activation ? actSteps : priceSteps)->addWidget(b);
        (s.activation ? actSteps_ : priceSteps_).push_back(b);
        connect(b, &QPushButton::clicked, this, [this, a = s.activation, st = s.step] { OnPriceStep(a, st); });
    }
    grid->addLayout(priceSteps, 3, 1);
    grid->addLayout(actSteps, 3, 3);

    label("Quantity:", 4, 0);
    grid->addWidget(qty_, 4, 1);
    label("Hidden qty:", 4, 2);
    grid->addWidget(resQty_, 4, 3);

    validity_ = combo(5344, false);
    for (const ValidityItem& v : kValidityItems) validity_->addItem(QString::fromLatin1(v.text), v.leave);
    paycond_ = combo(5595, false);
    delivery_ = combo(5596, true);
    label("Validity:", 5, 0);
    grid->addWidget(validity_, 5, 1);
    label("Pay condition:", 5, 2);
    grid->addWidget(paycond_, 5, 3);
    label("Settlement:", 6, 0);
    grid->addWidget(delivery_, 6, 1);
    allNon_ = new QCheckBox(QStringLiteral("All or &none"), this);
    SetControlId(allNon_, 5320);
    grid->addWidget(allNon_, 6, 3);
    memo_ = new QLineEdit(this);
    memo_->setMaxLength(31);
    SetControlId(memo_, 5142);
    label("Memo:", 7, 0);
    grid->addWidget(memo_, 7, 1, 1, 3);

    statusLabel_ = new QLabel(this);
    SetControlId(statusLabel_, 1035);
    statusLabel_->setWordWrap(true);
    grid->addWidget(statusLabel_, 8, 0, 1, 5);

    newButton_ = button(5160, "&New");
    modifyButton_ = button(1043, "&Modify");
    deleteButton_ = button(1005, "&Delete");
    deleteKeepButton_ = button(1006, "Delete, &keep");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {newButton_, modifyButton_, deleteButton_, deleteKeepButton_}) buttons->addWidget(b);
    grid->addLayout(buttons, 9, 0, 1, 5);
    grid->setRowStretch(10, 1);

    connect(issueCombo_, &QComboBox::currentTextChanged, this, [this] {
        if (ready_) OnIssueChosen();
    });
    connect(newButton_, &QPushButton::clicked, this, [this] { OnNewOrder(); });
    connect(modifyButton_, &QPushButton::clicked, this, [this] { OnModifyOrder(); });
    connect(deleteButton_, &QPushButton::clicked, this, [this] { OnDeleteOrder(); });
    connect(deleteKeepButton_, &QPushButton::clicked, this, [this] { OnDeleteKeepOrder(); });
    auto reread = [this] {
        if (!ready_) return;
        ReadControls();
        UpdateSendButtons();
    };
    for (NumericEdit* e : {qty_, resQty_, actPrice_}) connect(e, &QLineEdit::textEdited, this, reread);
    connect(price_, &QLineEdit::textEdited, this, [this, reread] {
        arming_.ArmBoth(); // a changed price is checked again
        reread();
    });
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{limit_, market_, activation_, average_, allNon_})
        connect(b, &QAbstractButton::clicked, this, [this] {
            if (!ready_) return;
            ReadControls();
            LoadControls();
        });
}

std::optional<IssueRow> CStockOrderDlg::Issue() const
{
    return lookups_.request.issue && !side_->instrument.isEmpty() ? lookups_.request.issue(side_->instrument)
                                                                   : std::nullopt;
}

void CStockOrderDlg::ReadControls()
{
    OrderParams& o = side_->current;
    side_->instrument = issueCombo_->currentText().trimmed();
    side_->settlPair = pairCombo_->currentText().trimmed();
    o.issue_name = side_->instrument;
    o.settl_pair = side_->settlPair;
    o.price = NumberFrom<BCD_PRICE>(price_->GetValueText());
    o.act_price = NumberFrom<BCD_PRICE>(actPrice_->GetValueText());
    o.qty = NumberFrom<BCD_QUANTITY>(qty_->GetValueText());
    o.res_qty = NumberFrom<BCD_QUANTITY>(resQty_->GetValueText());
    o.leave = validity_->currentData().toInt();
    o.paycond = paycond_->currentText().left(1);
    o.delivery = delivery_->currentText().trimmed();
    o.memo = memo_->text();
    o.all_non = allNon_->isChecked() ? 1 : 0;
    averagePrice_ = average_->isChecked();
    side_->kindRadio = market_->isChecked() ? 1 : 0;
    side_->activationCheck = activation_->isChecked() ? 1 : 0;
    side_->TakeKind();
    o.type = side_->SideLetter();
}

bool CStockOrderDlg::UpdateData(bool saveAndValidate)
{
    if (saveAndValidate)
        ReadControls();
    else
        LoadControls();
    return true;
}

void CStockOrderDlg::LoadControls()
{
    const bool wasReady = ready_;
    ready_ = false;
    const OrderParams& o = side_->current;
    const std::optional<IssueRow> issue = Issue();
    const int precision = issue ? issue->GetPrecision() : 0;
    if (issueCombo_->currentText() != side_->instrument) issueCombo_->setEditText(side_->instrument);
    pairCombo_->setEditText(side_->settlPair);
    price_->SetValueText(o.price.IsZero() || o.price.IsClear() ? QString() : FormatDecimal(o.price.data(), BCD_PRICE, precision));
    actPrice_->SetValueText(o.act_price.IsZero() || o.act_price.IsClear()
                                ? QString()
                                : FormatDecimal(o.act_price.data(), BCD_PRICE, precision));
    qty_->SetValueText(NumberText(o.qty, 0));
    resQty_->SetValueText(NumberText(o.res_qty, 0));
    for (int i = 0; i < validity_->count(); ++i)
        if (validity_->itemData(i).toInt() == o.leave) validity_->setCurrentIndex(i);
    const int pc = paycond_->findText(o.paycond, Qt::MatchStartsWith);
    if (pc >= 0 && !o.paycond.isEmpty()) paycond_->setCurrentIndex(pc); else paycond_->setCurrentIndex(paycond_->count() ? 0 : -1);
    delivery_->setEditText(o.delivery);
    memo_->setText(loadedTypeWks_ == 1 ? QString() : o.memo);
    allNon_->setChecked(o.all_non != 0);
    (side_->kindRadio == 1 ? market_ : limit_)->setChecked(true);
    activation_->setChecked(side_->activationCheck == 1);
    average_->setChecked(averagePrice_);
    currency_->setText(GetViewCurrency());

    // Inputs follow the instrument's type word.
    const std::uint32_t type = issue ? issue->type : 0;
    const bool on = issue.has_value();
    const bool quoteRoute = !(type & IssueSigned) && !((type & IssueBackServ) && (type & IssueBackServ2));
    price_->setEnabled(on && o.order_type == 1 && !averagePrice_);
    actPrice_->setEnabled(on && o.catalyst == 0 && (type & 0xC0) && !averagePrice_);
    for (QPushButton* b : priceSteps_) b->setEnabled(price_->isEnabled());
    for (QPushButton* b : actSteps_) b->setEnabled(actPrice_->isEnabled());
    market_->setEnabled(on && (type & 0x20) && !averagePrice_);
    activation_->setEnabled(on && (type & 0xC0) && !averagePrice_);
    limit_->setEnabled(on && !averagePrice_);
    average_->setEnabled(on && (type & IssueSigned));
    allNon_->setEnabled(on && (type & 0x10) && !averagePrice_);
    paycond_->setEnabled(on && quoteRoute);
    delivery_->setEnabled(on && !(type & IssueSigned) && !((type & IssueBackServ) && (type & IssueBackServ2)));
    validity_->setEnabled(on && side_->kindRadio == 0);
    resQty_->setEnabled(on && side_->kindRadio == 0 && o.leave != 0 && !(type & (IssueSigned | 0x100 | IssueBackServ2)));
    qty_->setEnabled(on);
    memo_->setEnabled(on);
    pairCombo_->setEnabled(on);

    statusLabel_->setText(status_);
    statusLabel_->setStyleSheet(error_ ? QStringLiteral("color: rgb(127, 0, 0);") : QStringLiteral("color: black;"));
    UpdateSendButtons();
    ready_ = wasReady;
}

void CStockOrderDlg::UpdateSendButtons()
{
    const OrderSendButtons b =
        OrderSendButtonStates(side_->currentNumber, !side_->instrument.isEmpty() && IsOrderSendable(side_->current),
                              loadedTypeWks_);
    newButton_->setEnabled(b.newOrder);
    modifyButton_->setEnabled(b.modify);
    deleteButton_->setEnabled(b.remove);
    deleteKeepButton_->setEnabled(b.removeKeep);
    for (QPushButton* p : {newButton_, modifyButton_, deleteButton_, deleteKeepButton_})
        p->setFocusPolicy(p->isEnabled() ? Qt::StrongFocus : Qt::NoFocus);
}

void CStockOrderDlg::ClearDialog()
{
    const bool wasReady = ready_;
    ready_ = false;
    side_->ResetAll();
    side_->instrument.clear();
    side_->settlPair.clear();
    side_->currentNumber = 0;
    side_->current.leave = 1;
    status_.clear();
    error_ = false;
    averagePrice_ = false;
    loadedTypeWks_ = 0;
    arming_.ArmBoth();
    issueCombo_->setEditText(QString());
    ready_ = wasReady;
    LoadControls();
}

void CStockOrderDlg::OnIssueChosen()
{
    const QString previous = side_->instrument;
    ReadControls();
    if (side_->instrument == previous) return;
    const std::optional<IssueRow> issue = Issue();
    if (!issue) {
        LoadControls();
        return;
    }
    status_.clear();
    side_->currentNumber = 0;
    loadedTypeWks_ = 0;
    const QString name = side_->instrument;
    const QString pair = side_->settlPair;
    side_->ResetCurrent();
    side_->current.leave = 1;
    side_->current.order_type = 1;
    side_->current.catalyst = 1;
    side_->kindRadio = 0;
    side_->activationCheck = 0;
    side_->SetInstrument(name);
    side_->settlPair = pair;
    // An order on an instrument traded neither signed nor through the back server goes all or none.
    side_->current.all_non = !(issue->IsSignedTrading() || issue->IsBackServTrading()) ? 1 : 0;
    LoadControls();
}

void CStockOrderDlg::OnPriceStep(bool activation, int step)
{
    ReadControls();
    const std::optional<IssueRow> issue = Issue();
    const int precision = issue ? issue->GetPrecision() : 0;
    BcdPrice& value = activation ? side_->current.act_price : side_->current.price;
    const QString text = value.IsClear() ? QString() : FormatDecimal(value.data(), BCD_PRICE, precision);
    const QString stepped = StepPriceText(text, precision, step);
    if (stepped != text) value = NumberFrom<BCD_PRICE>(stepped);
    if (!activation) arming_.ArmBoth();
    LoadControls();
}

OrderRequestResult CStockOrderDlg::Send(char action)
{
    OrderRequestInput in;
    in.action = action;
    in.side = side_->side;
    in.number = action == 'N' ? 0 : side_->currentNumber;
    in.instrument = side_->instrument;
    in.params = side_->current;
    in.settlPair = side_->settlPair;
    in.averagePrice = averagePrice_;
    in.quoteFlag = -1;
    in.displayCurrency = GetViewCurrency();
    status_.clear();
    statusLabel_->clear();
    statusLabel_->repaint();
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    const OrderRequestResult r =
        SendOrderRequest(in, lookups_.request, session_ ? *session_ : CommServDefaultSession());
    QApplication::restoreOverrideCursor();
    status_ = r.status;
    error_ = r.error;
    return r;
}

void CStockOrderDlg::SendWithCheck(bool modify)
{
    ReadControls();
    OrderRequestInput in;
    in.side = side_->side;
    in.instrument = side_->instrument;
    in.params = side_->current;
    in.displayCurrency = GetViewCurrency();
    QString warning;
    if (!PassDeviationCheck(in, modify, arming_, warning, lookups_.request)) {
        status_ = warning;
        error_ = true;
        LoadControls();
        return;
    }
    const OrderRequestResult r = Send(modify ? 'U' : 'N');
    if (!modify && !r.error && r.reply) {
        // The new order is the one of the reply's number: loaded from the own orders when its row
        // is already there, else kept by its number until the row comes.
        side_->currentNumber = r.reply->number;
        if (side_->FindOwnOrder(false) >= 0) {
            side_->CopyLoadedToCurrent();
            loadedTypeWks_ = side_->current.type_wks;
            averagePrice_ = side_->current.order_type == 2;
        }
    }
    LoadControls();
}

void CStockOrderDlg::OnNewOrder() { SendWithCheck(false); }
void CStockOrderDlg::OnModifyOrder() { SendWithCheck(true); }

void CStockOrderDlg::OnDeleteOrder()
{
    ReadControls();
    const OrderRequestResult r = Send('D');
    if (r.sent) {
        side_->currentNumber = 0;
        loadedTypeWks_ = 0;
        side_->ResetCurrent();
        side_->current.leave = 1;
    }
    LoadControls();
}

void CStockOrderDlg::OnDeleteKeepOrder()
{
    ReadControls();
    Send('D');
    statusLabel_->setText(status_);
    LoadControls();
}

void CStockOrderDlg::OnOK()
{
    if (modifyButton_->isEnabled() && GetPrivateProfileIntA("UseEnterForSend", "Value", 0, AppProfilePath()) == 0)
        OnModifyOrder();
}

void CStockOrderDlg::OnCancel() { ClearDialog(); }
