#include "RepoReportDlg.h"

#include "AssetCaches.h"
#include "Controls.h"
#include "DropAcceptTable.h"
#include "NumericEdit.h"
#include "ReportItems.h"
#include "ResourceIds.h"
#include "SendRequest.h"
#include "TradeReportPrint.h"
#include "TradeSupport.h"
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

namespace {

const QString kCs = QStringLiteral("CS");

const DropAcceptEntry kRepoAccept[] = {{1, "Trade", "class_CReportItem"},
                                       {1, "Quote", "class_CQuoteItem"},
                                       {1, "Quote", "class_COwnQuoteItem"},
                                       {1, "Quote", "Alert"},
                                       {0, nullptr, nullptr}};

const char* const kDirectionCaptions[2][4] = {
    {"Lend money", "Borrow money", "Lend securities", "Borrow securities"},
    {"Accept money", "Return money", "Accept securities", "Return securities"}};
constexpr int kDirectionIds[4] = {5925, 5927, 5911, 5912};

QString DayText(const PackedTime& t)
{
    return PackedTimeIsEmpty(t) ? QString() : QString::fromStdU16String(t.FormatCTime(u"%d %b %Y"));
}

// A repo quote names its instrument with the direction's sign in front ("+GAZP", "-GAZP").
bool SplitRepoName(const QString& name, QChar& sign, QString& instrument)
{
    if (name.isEmpty() || (name.front() != u'+' && name.front() != u'-')) return false;
    sign = name.front();
    instrument = name.mid(1).trimmed();
    return !instrument.isEmpty();
}

QString Normalised(const QString& text, int decimals)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) return t;
    BcdAmount v;
    if (v.SetTextW(reinterpret_cast<const char16_t*>(t.utf16())) != R_SUCCESS) return t;
    return QString::fromStdString(v.ToText(decimals, decimals > 0));
}

} // namespace

CRepoReportDlg::CRepoReportDlg(QWidget* parent, DSConnectionManager& manager)
    : CFECurDlg(FEW_DROPTARGET, parent), lookups_(TradeReportLookups::Live()),
      watch_(std::make_unique<ReportWatchCache>(manager))
{
    BuildControls();
    HandleMessage(UM_ROWCHANGED, [this](FeMessage& m) -> std::intptr_t {
        if (m.wparam == reinterpret_cast<std::uintptr_t>(watch_.get())) OnRowChanged(m.lparam);
        return 0;
    });
    OnCancel();
}

CRepoReportDlg::~CRepoReportDlg() { watch_->SetWatchedId(0, 0); }

void CRepoReportDlg::BuildControls()
{
    auto* grid = new QGridLayout(this);
    auto label = [&](const char* text, int row, int col, int id = 0) {
        auto* l = new QLabel(QString::fromLatin1(text), this);
        if (id) SetControlId(l, id);
        grid->addWidget(l, row, col);
        return l;
    };
    auto combo = [&](int id) {
        auto* c = new QComboBox(this);
        c->setEditable(true);
        c->setInsertPolicy(QComboBox::NoInsert);
        SetControlId(c, id);
        return c;
    };
    auto numeric = [&](int id, int decimals, bool readOnly) {
        auto* e = new NumericEdit(this);
        e->SetDecimals(decimals);
        e->SetMaxDigits(decimals == 2 ? 26 : 16);
        e->setReadOnly(readOnly);
        SetControlId(e, id);
        return e;
    };
    auto text = [&](int id) {
        auto* l = new QLabel(this);
        SetControlId(l, id);
        return l;
    };
    auto line = [&](int id, int maxLength, bool readOnly) {
        auto* e = new QLineEdit(this);
        if (maxLength) e->setMaxLength(maxLength);
        e->setReadOnly(readOnly);
        SetControlId(e, id);
        return e;
    };

    auto* radios = new QGridLayout;
    for (int d = 0; d < 4; ++d) {
        directions_[d] = new QRadioButton(QString::fromLatin1(kDirectionCaptions[0][d]), this);
        SetControlId(directions_[d], kDirectionIds[d]);
        radios->addWidget(directions_[d], d / 2, d % 2);
        connect(directions_[d], &QRadioButton::clicked, this, [this, d] { OnDirectionChange(d); });
    }
    grid->addLayout(radios, 0, 0, 2, 2);
    status_ = text(5204);
    status_->setFont(QFont(QStringLiteral("Arial"), 18));
    status_->setAlignment(Qt::AlignCenter);
    status_->setAutoFillBackground(true);
    status_->setMinimumWidth(90);
    grid->addWidget(status_, 0, 2, 2, 1);
    transaction_ = line(5164, 0, true);
    label("Transaction #:", 0, 3);
    grid->addWidget(transaction_, 0, 4);
    currency_ = text(5169);
    label("Currency:", 1, 3);
    grid->addWidget(currency_, 1, 4);

    issueCombo_ = combo(5127);
    issueFull_ = text(5131);
    label("Issue:", 2, 0);
    grid->addWidget(issueCombo_, 2, 1);
    grid->addWidget(issueFull_, 2, 3, 1, 2);
    contra_ = combo(5076);
    contraFull_ = text(5078);
    label("Contra:", 3, 0);
    grid->addWidget(contra_, 3, 1);
    grid->addWidget(contraFull_, 3, 3, 1, 2);
    customer_ = combo(5084);
    issueCode_ = combo(5126);
    label("Customer:", 4, 0);
    grid->addWidget(customer_, 4, 1);
    label("Issue code:", 4, 3);
    grid->addWidget(issueCode_, 4, 4);

    price_ = numeric(5172, 5, false);
    quantity_ = numeric(5180, 0, false);
    label("Price:", 5, 0);
    grid->addWidget(price_, 5, 1);
    label("Quantity:", 5, 3);
    grid->addWidget(quantity_, 5, 4);
    lend_ = numeric(5902, 2, false);
    repurchase_ = numeric(5929, 2, false);
    lendLabel_ = label("Lend/Borrow amount:", 6, 0, 5931);
    grid->addWidget(lend_, 6, 1);
    repurchaseLabel_ = label("Repurchase amount:", 6, 3, 5935);
    grid->addWidget(repurchase_, 6, 4);
    securities_ = numeric(5117, 0, true);
    label("Available:", 7, 3);
    grid->addWidget(securities_, 7, 4);

    days_ = line(5089, 2, false);
    spin_ = new QSpinBox(this);
    spin_->setRange(0, 99);
    SetControlId(spin_, 5199);
    settlement_ = text(5191);
    label("Days:", 7, 0);
    auto* daysRow = new QHBoxLayout;
    daysRow->addWidget(days_);
    daysRow->addWidget(spin_);
    daysRow->addWidget(settlement_);
    grid->addLayout(daysRow, 7, 1);

    moment_ = line(5143, 0, true);
    newDays_ = line(5914, 2, false);
    newSpin_ = new QSpinBox(this);
    newSpin_->setRange(0, 99);
    SetControlId(newSpin_, 5916);
    newSettlement_ = text(5192);
    momentLabel_ = label("Moment:", 8, 0, 5933);
    auto* momentRow = new QHBoxLayout;
    momentRow->addWidget(moment_);
    momentRow->addWidget(newDays_);
    momentRow->addWidget(newSpin_);
    momentRow->addWidget(newSettlement_);
    grid->addLayout(momentRow, 8, 1, 1, 4);

    memo_ = line(5142, 31, false);
    label("Memo:", 9, 0);
    grid->addWidget(memo_, 9, 1, 1, 4);
    reply_ = text(1035);
    reply_->setWordWrap(true);
    grid->addWidget(reply_, 10, 0, 1, 5);

    auto button = [&](const char* caption, int id) {
        auto* b = new QPushButton(QString::fromLatin1(caption), this);
        b->setAutoDefault(false);
        SetControlId(b, id);
        return b;
    };
    ok_ = button("&Submit", 1);
    edit_ = button("Edi&t", 1006);
    rejectButton_ = button("&Reject", 1005);
    chat_ = button("C&hat", 5072);
    print_ = button("P&rint", 5175);
    cancel_ = button("&Clear", 2);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {ok_, edit_, rejectButton_, chat_, print_, cancel_}) buttons->addWidget(b);
    grid->addLayout(buttons, 11, 0, 1, 5);
    grid->setRowStretch(12, 1);

    connect(ok_, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { OnCancel(); });
    connect(rejectButton_, &QPushButton::clicked, this, [this] { OnReject(); });
    connect(edit_, &QPushButton::clicked, this, [this] { OnEdit(); });
    connect(print_, &QPushButton::clicked, this, [this] { OnPrint(); });
    connect(chat_, &QPushButton::clicked, this, [this] {
        ReadControls();
        OpenChatWithContra(this, form_.contra);
    });
    HandleCommand(1005, [this] { OnReject(); });
    HandleCommand(1006, [this] { OnEdit(); });
    HandleCommand(5175, [this] { OnPrint(); });
    HandleCommand(ID_FILE_PRINT, [this] { OnPrint(); });
    HandleUpdate(ID_FILE_PRINT, [this](CmdUI& ui) { ui.Enable(state_ != RRS_FILED); });
    connect(issueCombo_, &QComboBox::activated, this, [this] { OnIssueChange(); });
    connect(issueCombo_->lineEdit(), &QLineEdit::editingFinished, this, [this] { OnIssueChange(); });
    auto fullRefresh = [this] {
        if (!guard_) return;
        ReadControls();
        UpdateForm();
    };
    connect(contra_, &QComboBox::activated, this, fullRefresh);
    connect(issueCode_, &QComboBox::activated, this, fullRefresh);
    connect(customer_, &QComboBox::activated, this, fullRefresh);
    connect(customer_->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& t) {
        if (!guard_ || t.trimmed() == form_.ViewedCustomer()) return;
        const int caret = customer_->lineEdit()->cursorPosition();
        ReadControls();
        UpdateForm();
        customer_->lineEdit()->setCursorPosition(caret);
    });
    connect(days_, &QLineEdit::textEdited, this, fullRefresh);
    connect(newDays_, &QLineEdit::textEdited, this, fullRefresh);
    auto spinTo = [this](QLineEdit* edit) {
        return [this, edit](int v) {
            if (!guard_) return;
            edit->setText(QString::number(v));
            ReadControls();
            UpdateForm();
        };
    };
    connect(spin_, &QSpinBox::valueChanged, this, spinTo(days_));
    connect(newSpin_, &QSpinBox::valueChanged, this, spinTo(newDays_));
}

bool CRepoReportDlg::UpdateData(bool save)
{
    const bool guard = guard_;
    guard_ = false;
    RepoReportForm& f = form_;
    auto setCombo = [](QComboBox* combo, const QString& text) {
        const int i = combo->findText(text);
        if (i >= 0) combo->setCurrentIndex(i);
        combo->setEditText(text);
    };
    if (save) {
        for (int d = 0; d < 4; ++d)
            if (directions_[d]->isChecked()) f.direction = d;
        f.price = price_->GetValueText();
        f.quantity = quantity_->GetValueText();
        f.lendAmount = lend_->GetValueText();
        f.repurchaseAmount = repurchase_->GetValueText();
        f.issue = issueCombo_->currentText().trimmed();
        f.contra = contra_->currentText().trimmed();
        f.customer[f.viewedSide ? 1 : 0] = customer_->currentText().trimmed();
        f.memo[f.viewedSide ? 1 : 0] = memo_->text();
        f.issueCode = issueCode_->currentText().trimmed();
        f.days = days_->text().trimmed();
        f.newDays = newDays_->text().trimmed();
    } else {
        for (int d = 0; d < 4; ++d) directions_[d]->setChecked(f.direction == d);
        price_->SetValueText(f.price);
        quantity_->SetValueText(f.quantity);
        lend_->SetValueText(f.lendAmount);
        repurchase_->SetValueText(f.repurchaseAmount);
        securities_->SetValueText(f.availableSecurities);
        setCombo(issueCombo_, f.issue);
        issueFull_->setText(f.issueFullName);
        setCombo(contra_, f.contra);
        contraFull_->setText(f.contraFullName);
        setCombo(customer_, f.ViewedCustomer());
        memo_->setText(f.ViewedMemo());
        setCombo(issueCode_, f.issueCode);
        currency_->setText(f.currency);
        moment_->setText(f.tradeMoment);
        transaction_->setText(f.transaction);
        days_->setText(f.days);
        spin_->setValue(f.days.toInt());
        settlement_->setText(f.settlementDate);
        newDays_->setText(f.newDays);
        newSpin_->setValue(f.newDays.toInt());
        newSettlement_->setText(f.newSettlementDate);
        reply_->setText(f.reply);
        reply_->setStyleSheet(f.pending ? QStringLiteral("color: rgb(127,0,0);") : QStringLiteral("color: black;"));
    }
    guard_ = guard;
    return true;
}

void CRepoReportDlg::ReadControls() { UpdateData(true); }

void CRepoReportDlg::UpdateForm()
{
    Refresh();
    status_->update();
    UpdateData(false);
}

void CRepoReportDlg::Refresh()
{
    RepoReportForm& f = form_;
    watch_->SetWatchedId(f.transaction.trimmed().toUInt(), Id());
    if (!issue_ || issue_->name != f.issue) issue_ = lookups_.issue ? lookups_.issue(f.issue) : std::nullopt;
    const auto contra = lookups_.firm && f.contra != kCs ? lookups_.firm(f.contra) : std::nullopt;
    f.contraFullName = contra ? contra->full_name : QString();
    f.issueFullName = issue_ ? issue_->full_name : QString();
    // A new report pays in the currency of the customer's pair; its side follows the direction.
    const auto pair = lookups_.pair ? lookups_.pair(f.ViewedCustomer()) : std::nullopt;
    if (f.transaction.isEmpty() && state_ != RRS_ERROR) {
        f.currency = pair ? pair->currency : QString();
        RepoDirectionAndSide(' ', false, true, f.direction, f.side);
    }
    // Dates: a new report from now, a change from the trade moment, in calendar days.
    const PackedTime now = lookups_.serverNow ? lookups_.serverNow() : PackedTime{};
    if (f.tradeMoment.isEmpty()) {
        PackedTime t = now;
        PackedTimeAdd(t, PT_DAY, f.days.toInt());
        f.deliveryDate = QString::fromStdU16String(t.FormatDateTimeCs());
    } else if (state_ == RRS_CHANGE) {
        const PackedTime moment = ParseDeliveryDate(f.tradeMoment);
        if (!PackedTimeIsEmpty(moment)) {
            PackedTime t = moment;
            PackedTimeAdd(t, PT_DAY, f.days.toInt());
            f.deliveryDate = QString::fromStdU16String(t.FormatDateTimeCs());
            if (!f.newDays.isEmpty()) {
                PackedTime n = moment;
                PackedTimeAdd(n, PT_DAY, f.newDays.toInt());
                f.newDate = QString::fromStdU16String(n.FormatDateTimeCs());
            }
        }
    }
    f.settlementDate = DayText(ParseDeliveryDate(f.deliveryDate));
    f.newSettlementDate = DayText(ParseDeliveryDate(f.newDate));
    // Securities the customer has free to lend (signed instruments, sale).
    f.availableSecurities.clear();
    if (issue_ && issue_->IsSignedTrading() && !f.IsPurchase() && pair && lookups_.asset)
        if (const auto a = lookups_.asset('I', issue_->name, pair->depoCode, pair->depoNum)) f.availableSecurities = a->free;
    // Amounts as the instrument shows them.
    f.price = Normalised(f.price, issue_ ? std::max(issue_->GetPrecision(), 0) : 5);
    f.quantity = Normalised(f.quantity, 0);
    f.lendAmount = Normalised(f.lendAmount, 2);
    f.repurchaseAmount = Normalised(f.repurchaseAmount, 2);
    if (state_ == RRS_NEW && f.issue.isEmpty()) SetState(RRS_EMPTY);
    else if (state_ == RRS_EMPTY && !f.issue.isEmpty()) SetState(RRS_NEW);
    else ShowStatus();
    // The lists offered.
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
    QStringList firms = lookups_.firms ? lookups_.firms() : QStringList();
    if (!(issue_ && issue_->IsSignedTrading())) firms.prepend(kCs);
    refill(contra_, firms);
    if (issue_ && lookups_.customers)
        refill(customer_, lookups_.customers(issue_->depo_accounts, issue_->settl_currency, issue_->name));
    refill(issueCode_, f.issueCode.isEmpty() ? QStringList() : QStringList{f.issueCode});
    guard_ = guard;
    ApplyAccess();
}

bool CRepoReportDlg::DeliveryIsToday() const
{
    const PackedTime d = ParseDeliveryDate(form_.deliveryDate);
    const PackedTime now = lookups_.serverNow ? lookups_.serverNow() : PackedTime{};
    return !PackedTimeIsEmpty(d) && d.year == now.year && d.month == now.month && d.day == now.day;
}

void CRepoReportDlg::SetState(int state)
{
    previous_ = state_;
    state_ = state;
    ShowStatus();
    ApplyAccess();
}

void CRepoReportDlg::ApplyAccess()
{
    RepoAccessContext c;
    c.state = state_;
    c.initiator = IsInitiator();
    c.ownership = form_.ownership;
    c.repoKind = form_.repoKind;
    c.editMode = form_.editMode;
    c.hasInstrument = !form_.issue.isEmpty();
    c.hasNewDate = !form_.newDate.isEmpty();
    c.deliveryToday = DeliveryIsToday();
    const QString login = lookups_.loginFirm ? lookups_.loginFirm() : QString();
    c.contraIsOwnFirm = !login.isEmpty() && form_.contra == login;
    access_ = GetRepoAccess(c);
    QWidget* controls[25] = {repurchase_, lend_,    days_,          price_,         quantity_,      issueCombo_, contra_,
                             spin_,       customer_, issueCode_,    ok_,            edit_,          rejectButton_, chat_,
                             print_,      cancel_,   memo_,         directions_[0], directions_[1], directions_[2],
                             directions_[3], moment_, newDays_,     newSpin_,       newSettlement_};
    for (int i = 0; i < 25; ++i) {
        const int e = access_.entries[i];
        QWidget* w = controls[i];
        w->setVisible(e != RA_HIDDEN);
        if (auto* edit = qobject_cast<QLineEdit*>(w); edit && (e == RA_READONLY || e == RA_WRITABLE)) {
            edit->setReadOnly(e == RA_READONLY);
            edit->setEnabled(true);
        } else {
            w->setEnabled(e == RA_ENABLED || e == RA_WRITABLE);
        }
    }
    newSpin_->setEnabled(newDays_->isEnabled() && !newDays_->isReadOnly());
    ok_->setEnabled(access_.okEnabled);
    edit_->setEnabled(access_.editEnabled);
    ok_->setText(access_.okCaption);
    edit_->setText(access_.editCaption);
    if (!CanChatWithContra()) chat_->setEnabled(false);
    // The change states name the legs differently.
    const bool change = form_.ChangeMode(state_);
    momentLabel_->setText(change ? QStringLiteral("New date:") : QStringLiteral("Moment:"));
    lendLabel_->setText(change ? QStringLiteral("Repurchase amount:") : QStringLiteral("Lend/Borrow amount:"));
    repurchaseLabel_->setText(change ? QStringLiteral("New amount:") : QStringLiteral("Repurchase amount:"));
    for (int d = 0; d < 4; ++d) directions_[d]->setText(QString::fromLatin1(kDirectionCaptions[change ? 1 : 0][d]));
}

void CRepoReportDlg::ShowStatus()
{
    if (state_ == RRS_EMPTY || state_ == RRS_NEW) form_.ownership = 1;
    const bool initiator = IsInitiator();
    status_->setText(RepoStateStatusText(state_, initiator));
    QPalette p = status_->palette();
    p.setColor(QPalette::Window, form_.IsPurchase() ? QColor(192, 192, 255) : QColor(255, 192, 192));
    // A proposed new repurchase date stands out in the report colours.
    QColor text = Qt::black;
    if (state_ == RRS_CHANGE && !form_.newDate.isEmpty()) {
        const std::uint32_t c = CReportItem::Color(initiator ? 41 : 40);
        text = QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
    }
    p.setColor(QPalette::WindowText, text);
    status_->setPalette(p);
}

void CRepoReportDlg::ClearForm()
{
    form_ = RepoReportForm{};
    issue_.reset();
}

void CRepoReportDlg::OnCancel()
{
    watch_->SetWatchedId(0, 0);
    ClearForm();
    state_ = previous_ = RRS_EMPTY;
    UpdateForm();
}

void CRepoReportDlg::Perform(char letter, int next)
{
    form_.pending = true;
    SetState(SendRequest(letter) ? next : RRS_ERROR);
}

void CRepoReportDlg::OnOK()
{
    ReadControls();
    form_.editMode = false;
    Refresh();
    const RepoStep step = RepoOkStep(state_, IsInitiator(), !form_.newDate.isEmpty());
    if (step.act && step.send) Perform(step.letter, step.next);
    UpdateForm();
}

void CRepoReportDlg::OnReject()
{
    ReadControls();
    Refresh();
    const RepoStep step = RepoRejectStep(state_);
    if (step.act) Perform(step.letter, step.next);
    UpdateForm();
}

void CRepoReportDlg::OnEdit()
{
    ReadControls();
    const RepoStep step = RepoEditStep(state_, previous_, IsInitiator());
    if (step.enterEditMode) {
        // The counterparty proposes a new leg: it starts from the present one.
        form_.editMode = true;
        form_.repurchaseAmount = form_.lendAmount;
        form_.newDate = form_.deliveryDate;
        form_.newDays = form_.days;
        SetState(state_);
    } else if (step.act && step.send) {
        Perform(step.letter, step.next);
    } else if (step.act) {
        SetState(step.next);
    }
    UpdateForm();
}

void CRepoReportDlg::OnDirectionChange(int direction)
{
    if (!guard_) return;
    form_.issueCode.clear();
    ReadControls();
    form_.direction = direction;
    if ((state_ == RRS_FILED && (direction == 1 || direction == 2)) ||
        (state_ == RRS_CHANGE_SENT && (direction == 0 || direction == 3)))
        form_.issueCode = form_.loadedIssueCode;
    if (state_ == RRS_CHANGE || state_ == RRS_CHANGE_DELETED) form_.viewedSide = form_.viewedSide ? 0 : 1;
    SetState(state_);
    UpdateForm();
}

void CRepoReportDlg::OnIssueChange()
{
    if (!guard_) return;
    const QString before = form_.issue;
    ReadControls();
    if (form_.issue == before) return;
    issue_ = lookups_.issue ? lookups_.issue(form_.issue) : std::nullopt;
    if (issue_ && lookups_.defaultCustomer)
        form_.customer[form_.viewedSide ? 1 : 0] = lookups_.defaultCustomer(issue_->depo_accounts, issue_->name);
    UpdateForm();
}

int CRepoReportDlg::SendRequest(int letter)
{
    form_.reply = ValidateRepoReport(form_);
    if (!form_.reply.isEmpty()) return 0;
    form_.pending = true;
    const std::optional<IssueRow> issue = lookups_.issue ? lookups_.issue(form_.issue) : std::nullopt;
    TradeReportParties parties;
    parties.ownFirmName = lookups_.loginFirm ? lookups_.loginFirm() : QString();
    const auto own = lookups_.firm ? lookups_.firm(parties.ownFirmName) : std::nullopt;
    const auto contra = lookups_.firm && form_.contra != kCs ? lookups_.firm(form_.contra) : std::nullopt;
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
    if (!ComposeRepoReport(form_, state_, static_cast<char>(letter), parties,
                           lookups_.serverNow ? lookups_.serverNow() : PackedTime{}, body, error)) {
        form_.reply = error;
        TradeReportFailureBeep();
        return 0;
    }
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    const RequestOutcome outcome = SendCheckedRequest(body, session_ ? *session_ : CommServDefaultSession());
    QApplication::restoreOverrideCursor();
    form_.reply = outcome.text;
    if (!outcome.Succeeded()) {
        TradeReportFailureBeep();
        return 0;
    }
    form_.pending = false;
    form_.tradeMoment = QString::fromStdU16String(outcome.reply.moment.FormatDateHourMinute());
    form_.transaction = QStringLiteral("%1").arg(outcome.reply.number, 9, 10, QLatin1Char('0'));
    return 1;
}

void CRepoReportDlg::OnRowChanged(std::intptr_t change)
{
    if (form_.transaction.isEmpty()) return;
    ReadControls();
    const QString reply = form_.reply;
    CReportItem row;
    if (change != ROW_DELETED && watch_->GetWatchedRow(row) && row.IsRepo()) {
        const int state = LoadRepoReportRow(form_, row);
        if (state != state_) SetState(state);
    }
    form_.reply = reply;
    UpdateForm();
}

QStringList CRepoReportDlg::PrintLines() const { return RepoReportLines(form_, status_->text()); }

void CRepoReportDlg::OnPrint()
{
    ReadControls();
    OutputReport(this, QStringLiteral("Trade"), PrintLines());
}

// ---- Pasted and dropped data ----------------------------------------------------------------------

const DropAcceptEntry* CRepoReportDlg::GetAcceptTable() { return kRepoAccept; }

bool CRepoReportDlg::MatchData(const DataTransferObject* source, int keyState, int x, int y)
{
    if (!CFECurDlg::MatchData(source, keyState, x, y)) return false;
    return ConsumeDataObject(source, [this](CFEDataObject& d) {
               const ReportCells c{d};
               if (d.tableName == u"Trade" && c.Text("type_ext") != u"R") return 0;
               if (!c.Has("issue_name")) return 1;
               QString name = c.Text("issue_name");
               QChar sign;
               QString instrument;
               if (d.tableName == u"Quote" && d.classTag != u"class_COwnQuoteItem" && SplitRepoName(name, sign, instrument))
                   name = instrument;
               const auto issue = lookups_.issue ? lookups_.issue(name) : std::nullopt;
               return issue && !issue->IsAuction() ? 1 : 0;
           }) != 0;
}

int CRepoReportDlg::ConsumeData(CFEDataObject& data, int, int)
{
    const ReportCells c{data};
    ReadControls();
    RepoReportForm& f = form_;
    auto refuse = [this] {
        UpdateForm();
        return 0;
    };
    auto defaultCustomer = [this](const QString& instrument) {
        const auto issue = lookups_.issue ? lookups_.issue(instrument) : std::nullopt;
        return issue && lookups_.defaultCustomer ? lookups_.defaultCustomer(issue->depo_accounts, issue->name) : QString();
    };
    int state = state_;
    if (data.tableName == u"Trade") {
        CReportItem row;
        // Only repo reports belong here; trade reports have their own page.
        if (!ReportRowFromData(data, row) || !row.IsRepo()) return refuse();
        ClearForm();
        state = LoadRepoReportRow(f, row);
        if (f.ViewedCustomer().isEmpty()) f.customer[f.viewedSide ? 1 : 0] = defaultCustomer(f.issue);
    } else if (data.classTag == u"class_COwnQuoteItem") {
        ClearForm();
        f.issue = c.Text("issue_name");
        f.contra = c.Text("firm_name");
        state = f.issue.isEmpty() ? RRS_EMPTY : RRS_NEW;
    } else if (data.tableName == u"Quote") {
        QChar sign;
        QString instrument;
        if (!SplitRepoName(c.Text("issue_name"), sign, instrument)) return refuse();
        if (!lookups_.issue || !lookups_.issue(instrument)) return refuse();
        ClearForm();
        const bool ask = c.Int("is_ask") || c.Int("is_Ask");
        f.direction = sign == u'+' ? (ask ? RD_BORROW_SECURITIES : RD_LEND_SECURITIES)
                                   : (ask ? RD_BORROW_MONEY : RD_LEND_MONEY);
        f.quoteId = c.Int("id");
        f.issue = instrument;
        f.contra = c.Text("firm_name");
        f.price = c.Decimal("price", 5);
        const QString qty = c.Decimal("qty", 0);
        if (f.direction >= RD_LEND_SECURITIES) f.quantity = qty;
        else f.lendAmount = qty;
        f.memo[1] = c.Text("memo");
        const QString paycond = c.Text("paycond");
        f.currency = lookups_.payCurrency && !paycond.isEmpty() ? lookups_.payCurrency(paycond.left(1)) : QString();
        if (f.currency.contains(QLatin1Char(','))) f.currency.clear();
        if (f.ViewedCustomer().isEmpty()) f.customer[1] = defaultCustomer(f.issue);
        state = RRS_NEW;
    } else {
        return 0;
    }
    f.issueCode = f.loadedIssueCode = DefaultAccountCode();
    SetState(state);
    UpdateForm();
    return 1;
}
