/*
 * A dialog page that enters, sends and answers repo reports. The controls are read into form_,
 * Refresh derives the currency, dates, free securities and state from it, and ApplyAccess sets the
 * controls by state and role. The OK, Reject and Edit buttons ask a step function what the present
 * state allows, then perform it or merely change state. SendRequest checks and sends the form, and
 * takes the report's number and moment from the reply. Reports also arrive from dropped data and
 * from watched rows. Handlers that can be triggered by the page's own writes stay quiet while
 * guard_ is false.
 */
#include "RepoReportDlg.h"

#include "AssetCaches.h"
#include "CFEDataObject.h"
#include "DataCells.h"
#include "Controls.h"
#include "DropAcceptTable.h"
#include "NumericEdit.h"
#include "ReportItems.h"
#include "SendRequest.h"
#include "TradeCaches.h"
#include "ResourceIds.h"
#include "TradeSupport.h"
#include "WindowMessages.h"

#include <QColor>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <algorithm>

namespace {

// The entry of zero and nulls closes the table, so new entries go before it. Each accepted kind
// also needs a branch in ConsumeData, which tells them apart by table name and class tag.
const DropAcceptEntry kRepoAccept[] = {{1, "Trade", "class_CReportItem"},
                                       {1, "Quote", "class_CQuoteItem"},
                                       {1, "Quote", "class_COwnQuoteItem"},
                                       {1, "Quote", "Alert"},
                                       {0, nullptr, nullptr}};

// The first row is for ordinary states and the second for change states. The column is the
// direction number kept in form_.direction, and kDirectionIds follows the same order, so the
// columns cannot be rearranged on their own.
const char* const kDirectionCaptions[2][4] = {
    {"Lend money", "Borrow money", "Lend securities", "Borrow securities"},
    {"Accept money", "Return money", "Accept securities", "Return securities"}};
constexpr int kDirectionIds[4] = {5925, 5927, 5911, 5912};

QString DayText(const PackedTime& t)
{
    return PackedTimeIsEmpty(t) ? QString() : QStringView(t.FormatCTime(u"%d %b %Y")).toString();
}

// A repo quote names its instrument with the direction's sign in front ("+GAZP", "-GAZP").
bool SplitRepoName(const QString& name, QChar& sign, QString& instrument)
{
    // A sign alone, such as "+", is refused too, but by then sign has been set, so callers must go
    // by the return value. "+ ABC" gives '+' and "ABC".
    if (name.isEmpty() || (name.front() != u'+' && name.front() != u'-')) return false;
    sign = name.front();
    instrument = name.mid(1).trimmed();
    return !instrument.isEmpty();
}

// Rewrites a number with the given count of decimals. Empty text stays empty instead of turning
// into a zero, and text that does not parse comes back trimmed, so the user still sees what was
// typed.
QString Normalised(const QString& text, int decimals)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) return t;
    BcdAmount v;
    if (v.SetTextW(reinterpret_cast<const char16_t*>(t.utf16())) != R_SUCCESS) return t;
    return QString::fromStdString(v.ToText(decimals, decimals > 0));
}

// The report-list bits of repo reports (both sides of each repo kind).
constexpr std::int32_t kRepoKindsMask = 0x183F;

const ReportPageKind kRepoPage{5772,      "Repo Report", "CRepoReportDlg", QSize(560, 380), kRepoAccept,
                               RRS_ERROR, RRS_FILED,     99,               "Edi&t"};

} // namespace

CRepoReportDlg::CRepoReportDlg(QWidget* parent, DSConnectionManager& manager)
    : CReportPageDlg(kRepoPage, parent, manager), reports_(std::make_unique<TradeReportCache>(manager))
{
    state_ = previous_ = RRS_EMPTY;
    BuildControls();
    // The cancel path doubles as the initial reset. It needs the controls, so it runs after they
    // are built.
    OnCancel();
}

CRepoReportDlg::~CRepoReportDlg() = default;

void CRepoReportDlg::BuildControls()
{
    // This must come first: days_, spin_, settlement_ and moment_, among others, are not created
    // here but are placed in the layouts below.
    BuildSharedControls();
    auto* grid = new QGridLayout(this);
    // Returns the label so that captions which change with the state can be kept in members. An id
    // of 0 leaves the label without a control id.
    auto label = [&](const char* text, int row, int col, int id = 0) {
        auto* l = new QLabel(QString::fromLatin1(text), this);
        if (id) SetControlId(l, id);
        grid->addWidget(l, row, col);
        return l;
    };

    auto* radios = new QGridLayout;
    for (int d = 0; d < 4; ++d) {
        directions_[d] = new QRadioButton(QString::fromLatin1(kDirectionCaptions[0][d]), this);
        SetControlId(directions_[d], kDirectionIds[d]);
        radios->addWidget(directions_[d], d / 2, d % 2);
        // clicked is emitted for the user's clicks and not for setChecked, so loading the form
        // into the buttons does not count as a change of direction.
        connect(directions_[d], &QRadioButton::clicked, this, [this, d] { OnDirectionChange(d); });
    }
    grid->addLayout(radios, 0, 0, 2, 2);
    currency_ = MakeText(5169);
    label("Currency:", 1, 3);
    grid->addWidget(currency_, 1, 4);

    PlaceNamedRows(grid, 2);

    price_ = MakeNumeric(5172, 5, 16, false);
    quantity_ = MakeNumeric(5180, 0, 16, false);
    PlacePair(grid, 5, "Price:", price_, "Quantity:", quantity_);
    lend_ = MakeNumeric(5902, 2, 26, false);
    repurchase_ = MakeNumeric(5929, 2, 26, false);
    lendLabel_ = label("Lend/Borrow amount:", 6, 0, 5931);
    grid->addWidget(lend_, 6, 1);
    repurchaseLabel_ = label("Repurchase amount:", 6, 3, 5935);
    grid->addWidget(repurchase_, 6, 4);
    securities_ = MakeNumeric(5117, 0, 16, true);
    label("Available:", 7, 3);
    grid->addWidget(securities_, 7, 4);

    label("Days:", 7, 0);
    auto* daysRow = new QHBoxLayout;
    daysRow->addWidget(days_);
    daysRow->addWidget(spin_);
    daysRow->addWidget(settlement_);
    grid->addLayout(daysRow, 7, 1);

    newDays_ = MakeLine(5914, 2, false);
    newSpin_ = new QSpinBox(this);
    newSpin_->setRange(0, 99);
    SetControlId(newSpin_, 5916);
    newSettlement_ = MakeText(5192);
    momentLabel_ = label("Moment:", 8, 0, 5933);
    auto* momentRow = new QHBoxLayout;
    momentRow->addWidget(moment_);
    momentRow->addWidget(newDays_);
    momentRow->addWidget(newSpin_);
    momentRow->addWidget(newSettlement_);
    grid->addLayout(momentRow, 8, 1, 1, 4);

    PlaceClosingRows(grid, 9, 10);

    ChainTabOrder({directions_[0], directions_[1], directions_[2], directions_[3], transaction_, issueCombo_, contra_,
                   customer_, issueCode_, price_, quantity_, lend_, repurchase_, securities_, days_, spin_, moment_,
                   newDays_, newSpin_, memo_, ok_, edit_, rejectButton_, chat_, print_, cancel_});

    // textEdited reports typing but not setText, so the spin box handler below can write into this
    // field without starting a second round.
    connect(newDays_, &QLineEdit::textEdited, this, [this] {
        if (!guard_) return;
        ReadControls();
        UpdateForm();
    });
    // valueChanged is also emitted by setValue, so guard_ is what separates the user's step from
    // UpdateData's write. A step to 7 puts "7" in the text field first, because ReadControls takes
    // the day count from that field and not from the spin box.
    connect(newSpin_, &QSpinBox::valueChanged, this, [this](int v) {
        if (!guard_) return;
        newDays_->setText(QString::number(v));
        ReadControls();
        UpdateForm();
    });
}

bool CRepoReportDlg::UpdateData(bool save)
{
    // The old guard value is put back at the end instead of a plain true, so a call made while
    // handlers are already silenced does not wake them early.
    const bool guard = guard_;
    guard_ = false;
    RepoReportForm& f = form_;
    if (save) {
        // With no button checked the direction keeps its earlier value. The available securities,
        // the currency and the new settlement date are not read back, since they are there for
        // display.
        for (int d = 0; d < 4; ++d)
            if (directions_[d]->isChecked()) f.direction = d;
        f.price = price_->GetValueText();
        f.quantity = quantity_->GetValueText();
        f.lendAmount = lend_->GetValueText();
        f.repurchaseAmount = repurchase_->GetValueText();
        f.newDays = newDays_->text().trimmed();
    } else {
        for (int d = 0; d < 4; ++d) directions_[d]->setChecked(f.direction == d);
        price_->SetValueText(f.price);
        quantity_->SetValueText(f.quantity);
        lend_->SetValueText(f.lendAmount);
        repurchase_->SetValueText(f.repurchaseAmount);
        securities_->SetValueText(f.availableSecurities);
        currency_->setText(f.currency);
        newDays_->setText(f.newDays);
        // Empty text gives 0 on the spin box while the text field stays empty. If the spin box
        // stood at 5 and the guard were up, its handler would write "0" into the field and so turn
        // "no new date" into zero days.
        newSpin_->setValue(f.newDays.toInt());
        newSettlement_->setText(f.newSettlementDate);
    }
    ExchangeShared(save);
    guard_ = guard;
    return true;
}

// Brings everything derived from the form up to date. The order matters: the customer's pair feeds
// the currency and the free securities, the delivery date feeds the settlement text and the access
// rules, and the state has to be settled before ApplyAccess reads it.
void CRepoReportDlg::Refresh()
{
    RepoReportForm& f = form_;
    RefreshNames();
    FollowInstrument();
    // A new report pays in the currency of the customer's pair; its side follows the direction.
    const auto pair = lookups_.pair ? lookups_.pair(f.ViewedCustomer()) : std::nullopt;
    // A report that already has a transaction number keeps its currency, direction and side; so
    // does one in the error state.
    if (f.transaction.isEmpty() && state_ != RRS_ERROR) {
        f.currency = pair ? pair->currency : QString();
        RepoDirectionAndSide(' ', false, true, f.direction, f.side);
    }
    // Dates: a new report from now, a change from the trade moment, in calendar days.
    const PackedTime now = lookups_.serverNow ? lookups_.serverNow() : PackedTime{};
    // An empty day count converts to 0 and gives today. With "3" on 10 March the delivery date is
    // 13 March, counted afresh at each refresh until the report has a trade moment.
    if (f.tradeMoment.isEmpty()) {
        PackedTime t = now;
        PackedTimeAdd(t, PT_DAY, f.days.toInt());
        f.deliveryDate = QStringView(t.FormatDateTimeCs()).toString();
    } else if (state_ == RRS_CHANGE) {
        // In this state the dates follow the day fields, counted from the trade moment. In other
        // states a report with a trade moment keeps the delivery date it has.
        const PackedTime moment = ParseDeliveryDate(f.tradeMoment);
        if (!PackedTimeIsEmpty(moment)) {
            PackedTime t = moment;
            PackedTimeAdd(t, PT_DAY, f.days.toInt());
            f.deliveryDate = QStringView(t.FormatDateTimeCs()).toString();
            if (!f.newDays.isEmpty()) {
                PackedTime n = moment;
                PackedTimeAdd(n, PT_DAY, f.newDays.toInt());
                f.newDate = QStringView(n.FormatDateTimeCs()).toString();
            }
        }
    }
    f.settlementDate = DayText(ParseDeliveryDate(f.deliveryDate));
    f.newSettlementDate = DayText(ParseDeliveryDate(f.newDate));
    // Securities the customer has free to lend (signed instruments, sale).
    f.availableSecurities.clear();
    // The field stays empty, not zero, when a condition fails or the look-up finds nothing, so
    // "not applicable" differs from "none free".
    if (issue_ && issue_->IsSignedTrading() && !f.IsPurchase() && pair && lookups_.asset)
        if (const auto a = lookups_.asset('I', issue_->name, pair->depoCode, pair->depoNum)) f.availableSecurities = a->free;
    // Amounts as the instrument shows them.
    f.price = Normalised(f.price, issue_ ? std::max(issue_->GetPrecision(), 0) : 5);
    // Quantities are whole and money amounts carry two decimals, the same counts their edit fields
    // are created with.
    f.quantity = Normalised(f.quantity, 0);
    f.lendAmount = Normalised(f.lendAmount, 2);
    f.repurchaseAmount = Normalised(f.repurchaseAmount, 2);
    // Naming an instrument turns an empty page into a new report, and clearing it turns it back.
    // All other states are kept here and just have their status repainted.
    if (state_ == RRS_NEW && f.issue.isEmpty()) SetState(RRS_EMPTY);
    else if (state_ == RRS_EMPTY && !f.issue.isEmpty()) SetState(RRS_NEW);
    else ShowStatus();
    FillSharedLists();
    ApplyAccess();
    // The issue codes of the customer's account.
    RefreshIssueCodes(access_.entries[9] == RA_ENABLED, false);
}


// Keeps the report cache on the instrument shown. reportsFor_ remembers the last one, so the
// frequent refreshes do not set the same filter again, and a page without an instrument closes the
// cache.
void CRepoReportDlg::FollowInstrument()
{
    const QString instrument = issue_ ? issue_->name : QString();
    if (instrument == reportsFor_) return;
    reportsFor_ = instrument;
    if (instrument.isEmpty()) {
        reports_->Close();
        return;
    }
    TradeReportCache::Filter filter;
    filter.issue = instrument;
    filter.mask = kRepoKindsMask;
    reports_->SetFilter(filter);
}

// Compares year, month and day and ignores the time, so a delivery late tonight counts as today.
// An empty delivery date does not.
bool CRepoReportDlg::DeliveryIsToday() const
{
    const PackedTime d = ParseDeliveryDate(form_.deliveryDate);
    const PackedTime now = lookups_.serverNow ? lookups_.serverNow() : PackedTime{};
    return !PackedTimeIsEmpty(d) && d.year == now.year && d.month == now.month && d.day == now.day;
}


// Collects what the access rules depend on, then applies their answer to the controls, buttons and
// captions.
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
    const QString login = LoginFirm();
    // The login firm is checked for being empty first; otherwise an unknown login and a blank
    // counterparty would pass for the same firm.
    c.contraIsOwnFirm = !login.isEmpty() && form_.contra == login;
    access_ = GetRepoAccess(c);
    // The position in this array is the index into access_.entries, so the order must match the
    // one GetRepoAccess fills, and the count of 25 must match in both. Refresh also reads entry 9
    // by number.
    QWidget* const controls[25] = {repurchase_, lend_,      days_,          price_,         quantity_,
                                   issueCombo_, contra_,    spin_,          customer_,      issueCode_,
                                   ok_,         edit_,      rejectButton_,  chat_,          print_,
                                   cancel_,     memo_,      directions_[0], directions_[1], directions_[2],
                                   directions_[3], moment_, newDays_,       newSpin_,       newSettlement_};
    ApplyEntries(controls, access_.entries.data(), 25);
    // Runs after ApplyEntries and overrides its result: the spin box writes into the day field, so
    // it may be used only while that field can be edited.
    newSpin_->setEnabled(newDays_->isEnabled() && !newDays_->isReadOnly());
    ok_->setEnabled(access_.okEnabled);
    edit_->setEnabled(access_.editEnabled);
    ok_->setText(access_.okCaption);
    edit_->setText(access_.editCaption);
    // Takes the chat button away when there is nobody to chat with, but does not enable it against
    // the access entry.
    if (!CanChatWithContra()) chat_->setEnabled(false);
    // The change states name the legs differently.
    const bool change = form_.ChangeMode(state_);
    // The same two fields change meaning: in change mode the lend field shows the present
    // repurchase amount and the repurchase field the proposed one. OnEdit relies on this when it
    // copies the first into the second.
    momentLabel_->setText(change ? QStringLiteral("New date:") : QStringLiteral("Moment:"));
    lendLabel_->setText(change ? QStringLiteral("Repurchase amount:") : QStringLiteral("Lend/Borrow amount:"));
    repurchaseLabel_->setText(change ? QStringLiteral("New amount:") : QStringLiteral("Repurchase amount:"));
    for (int d = 0; d < 4; ++d) directions_[d]->setText(QString::fromLatin1(kDirectionCaptions[change ? 1 : 0][d]));
}

void CRepoReportDlg::ShowStatus()
{
    // An unsent report counts as the user's own. This is more than display, since ApplyAccess
    // passes the ownership on to the access rules.
    if (state_ == RRS_EMPTY || state_ == RRS_NEW) form_.ownership = 1;
    const bool initiator = IsInitiator();
    // A proposed new repurchase date stands out in the report colours.
    QColor text = Qt::black;
    if (state_ == RRS_CHANGE && !form_.newDate.isEmpty()) {
        // The colour is packed with red in the lowest byte: 0x0080FF gives red 255, green 128,
        // blue 0.
        const std::uint32_t c = CReportItem::Color(initiator ? 41 : 40);
        text = QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
    }
    PaintStatus(RepoStateStatusText(state_, initiator), text);
}


// Drops the form together with the instrument resolved for it, so neither outlives the other. The
// state is left as it is, and callers set it themselves.
void CRepoReportDlg::ClearForm()
{
    form_ = RepoReportForm{};
    issue_.reset();
}

void CRepoReportDlg::OnCancel()
{
    // The watch is reset before the form is emptied, because a watched row is loaded into this
    // same form.
    watch_->SetWatchedId(0, 0);
    ClearForm();
    state_ = previous_ = RRS_EMPTY;
    UpdateForm();
}

void CRepoReportDlg::OnOK()
{
    ReadControls();
    // Edit mode ends and the form is refreshed before the step is chosen, since the refresh may
    // move the state between empty and new and the step depends on the state.
    form_.editMode = false;
    Refresh();
    const RepoStep step = RepoOkStep(state_, IsInitiator(), !form_.newDate.isEmpty());
    // A step that acts without sending does nothing here, whereas OnEdit treats such a step as a
    // local change of state.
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

// Edit has three outcomes: opening the fields for a counterproposal, sending a request, or moving
// to another state without sending.
void CRepoReportDlg::OnEdit()
{
    ReadControls();
    const RepoStep step = RepoEditStep(state_, previous_, IsInitiator());
    if (step.enterEditMode) {
        // The counterparty proposes a new leg: it starts from the present one.
        form_.editMode = true;
        // The day count is copied along with the date because Refresh recomputes the new date from
        // the days in the change state.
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
    // Going by the captions, these are the directions that hand over securities: on the first leg
    // borrowing money or lending securities, on the return leg the opposite two. For them the code
    // the report was loaded with comes back; otherwise it stays as read.
    if ((state_ == RRS_FILED && (direction == 1 || direction == 2)) ||
        (state_ == RRS_CHANGE_SENT && (direction == 0 || direction == 3)))
        form_.issueCode = form_.loadedIssueCode;
    // In the change states the other direction means looking at the other party, so the viewed
    // side flips and with it the customer that ViewedCustomer returns.
    if (state_ == RRS_CHANGE || state_ == RRS_CHANGE_DELETED) form_.viewedSide = form_.viewedSide ? 0 : 1;
    SetState(state_);
    UpdateForm();
}


// Returns 1 when the server accepted the request and 0 otherwise. An empty text from the two
// checks means the form passed; any other text is the reason, kept in form_.reply.
int CRepoReportDlg::SendRequest(int letter)
{
    form_.reply = ValidateRepoReport(form_);
    if (!form_.reply.isEmpty()) return 0;
    // Nothing goes with an amount of zero or one the system cannot hold (a delete sends none).
    if (letter != 'D') form_.reply = CheckRepoReportAmounts(form_);
    if (!form_.reply.isEmpty()) {
        TradeReportFailureBeep();
        return 0;
    }
    // Set before the parties are resolved and cleared below only on success, so a failure from
    // here on leaves the report marked as pending.
    form_.pending = true;
    TradeReportParties parties;
    if (!ResolveParties(parties)) return 0;
    MsgTrade body;
    QString error;
    if (!ComposeRepoReport(form_, state_, static_cast<char>(letter), parties,
                           lookups_.serverNow ? lookups_.serverNow() : PackedTime{}, body, error)) {
        form_.reply = error;
        TradeReportFailureBeep();
        return 0;
    }
    const RequestOutcome outcome =
        Deliver([&](CommServSession& session) { return SendCheckedRequest(body, session); });
    if (!outcome.Succeeded()) return 0;
    form_.pending = false;
    // Taking the moment and number from the reply ends the recalculation in Refresh: with a trade
    // moment the delivery date no longer runs from now, and with a transaction the currency and
    // direction stay. Number 4512 becomes "000004512".
    form_.tradeMoment = QStringView(outcome.reply.moment.FormatDateHourMinute()).toString();
    form_.transaction = QStringLiteral("%1").arg(outcome.reply.number, 9, 10, QLatin1Char('0'));
    return 1;
}

// A row that is no repo report gives -1 and leaves the form untouched.
int CRepoReportDlg::LoadWatchedRow(const CReportItem& row) { return row.IsRepo() ? LoadRepoReportRow(form_, row) : -1; }

QStringList CRepoReportDlg::PrintLines() const { return RepoReportLines(form_, status_->text()); }

// ---- Pasted and dropped data ----------------------------------------------------------------------

std::optional<QString> CRepoReportDlg::InstrumentOfData(const CFEDataObject& d) const
{
    // There are three answers: no value for a trade that is not a repo, an empty string for data
    // without an instrument column, and otherwise the name. For quotes other than own ones a
    // leading sign is removed, so "-ABC" gives "ABC".
    const DataCells c{d};
    if (d.tableName == u"Trade" && c.Text("type_ext") != u"R") return std::nullopt;
    if (!c.Has("issue_name")) return QString();
    QString name = c.Text("issue_name");
    QChar sign;
    QString instrument;
    if (d.tableName == u"Quote" && d.classTag != u"class_COwnQuoteItem" && SplitRepoName(name, sign, instrument))
        name = instrument;
    return name;
}

// Fills the form from dropped data. Each branch does its refusals before ClearForm, so data that
// does not fit leaves the present report in place.
int CRepoReportDlg::ConsumeData(CFEDataObject& data, int, int)
{
    const DataCells c{data};
    ReadControls();
    RepoReportForm& f = form_;
    auto defaultCustomer = [this](const QString& instrument) { return DefaultCustomer(LookupIssue(instrument)); };
    int state = state_;
    if (data.tableName == u"Trade") {
        CReportItem row;
        // Only repo reports belong here; trade reports have their own page.
        if (!ReportRowFromData(data, row) || !row.IsRepo()) return Refuse();
        ClearForm();
        state = LoadRepoReportRow(f, row);
        if (f.ViewedCustomer().isEmpty()) f.customer[f.viewedSide ? 1 : 0] = defaultCustomer(f.issue);
    } else if (data.classTag == u"class_COwnQuoteItem") {
        // Own quotes are tested by class tag ahead of the general quote branch, which would refuse
        // a name without a sign. Without an instrument the page ends up empty instead of new.
        ClearForm();
        f.issue = c.Text("issue_name");
        f.contra = c.Text("firm_name");
        state = f.issue.isEmpty() ? RRS_EMPTY : RRS_NEW;
    } else if (data.tableName == u"Quote") {
        QChar sign;
        QString instrument;
        if (!SplitRepoName(c.Text("issue_name"), sign, instrument)) return Refuse();
        if (!LookupIssue(instrument)) return Refuse();
        ClearForm();
        // Both spellings of the column are read, and either one set marks an ask.
        const bool ask = c.Int("is_ask") || c.Int("is_Ask");
        // A plus means securities and a minus means money; an ask borrows and a bid lends. A bid
        // on "-ABC" therefore becomes lending money.
        f.direction = sign == u'+' ? (ask ? RD_BORROW_SECURITIES : RD_LEND_SECURITIES)
                                   : (ask ? RD_BORROW_MONEY : RD_LEND_MONEY);
        f.quoteId = c.Int("id");
        f.issue = instrument;
        f.contra = c.Text("firm_name");
        f.price = c.Decimal("price", 5);
        const QString qty = c.Decimal("qty", 0);
        // The quote's quantity counts securities in one case and money in the other. The
        // comparison relies on the two securities directions being numbered after the two money
        // ones: a bid of 1000 on "+ABC" fills the quantity, on "-ABC" the lend amount.
        if (f.direction >= RD_LEND_SECURITIES) f.quantity = qty;
        else f.lendAmount = qty;
        f.memo[1] = c.Text("memo");
        const QString paycond = c.Text("paycond");
        f.currency = lookups_.payCurrency && !paycond.isEmpty() ? lookups_.payCurrency(paycond.left(1)) : QString();
        // A comma means the look-up gave more than one currency, so none is taken.
        if (f.currency.contains(QLatin1Char(','))) f.currency.clear();
        if (f.ViewedCustomer().isEmpty()) f.customer[1] = defaultCustomer(f.issue);
        state = RRS_NEW;
    } else {
        return 0;
    }
    // The loaded code is stored beside the current one so that OnDirectionChange can restore it
    // after the user switches direction.
    f.issueCode = f.loadedIssueCode = DefaultAccountCode();
    SetState(state);
    UpdateForm();
    return 1;
}
