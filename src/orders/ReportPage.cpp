/*
 * Supplies the common part of two report entry pages: it builds the shared controls, moves their
 * values to and from a form object, and keeps the shown report in step with a watched row. A
 * user's change usually goes from the control through ReadControls into the form, then UpdateForm
 * refreshes the derived values and writes the form back to the controls. The program's tables are
 * reached through the function objects of TradeReportLookups, which Live fills with readers of the
 * global caches. Sending goes through ResolveParties and Deliver, and Perform then chooses the
 * next state or the error state. The form, the states and the access rules belong to the derived
 * page, which this code calls through virtual methods. The flag guard_ is shared by the handlers:
 * while it is false they ignore changes made by code.
 */
#include "ReportPage.h"

#include "AssetCaches.h"
#include "BondCache.h"
#include "CFEDataObject.h"
#include "DataCells.h"
#include "CommonHelpers.h"
#include "Controls.h"
#include "DropAcceptTable.h"
#include "CurrencyLists.h"
#include "FilterStores.h"
#include "FirmCache.h"
#include "GlobalCaches.h"
#include "IssueCache.h"
#include "NumericEdit.h"
#include "OrderLookups.h"
#include "ReportItems.h"
#include "ResourceIds.h"
#include "SettlPairCaches.h"
#include "TabPages.h"
#include "TradeReportPrint.h"
#include "TradeSupport.h"
#include "VoiceNotices.h"
#include "WindowMessages.h"

#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QCursor>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

namespace {

using vorna::detail::LoginFirm;
using vorna::detail::ServerTimeNow;

// This contra value is not a firm: the firm look-ups skip it, and ResolveParties gives it the
// contra id 0.
const QString kCs = QStringLiteral("CS");
// The communications page of the lower strip, which a chat with the contra opens.
const QString kCommunicationsTitle = QStringLiteral(" Communications  ");
// OpenChatWithContra runs the command first and then looks for a child window with the control id
// below it.
constexpr unsigned kCommunicationsCommand = 5283;
constexpr int kCommunicationsWindow = 5225;
// The access entries of the pages' tables.
constexpr int kReadOnly = 0, kWritable = 1, kEnabled = 2, kHidden = 5;

// The time of day is ignored, so two moments of one day match whatever their hours are.
bool SameDay(const PackedTime& a, const PackedTime& b)
{
    return a.year == b.year && a.month == b.month && a.day == b.day;
}

} // namespace

void TradeReportFailureBeep() { VoiceBeep(kVoiceBeepError); }

// Each function reads its cache when it is called, not when it is made, so the pages see the rows
// as they are at that moment.
TradeReportLookups TradeReportLookups::Live()
{
    TradeReportLookups l;
    // Assigns just the base part through a base reference; the members added by the derived struct
    // are filled one by one below.
    static_cast<TradingLookups&>(l) = TradingLookups::Live();
    l.issues = [] { return NamesOf(theIssueCache, [](const IssueRow& r) { return r.name; }); };
    l.firms = [] { return NamesOf(theFirmCache, [](const FirmRow& r) { return r.name; }); };
    l.currencies = [] { return NamesOf(theCurrencyNoPctCache, [](const RegistryItemRow& r) { return r.item_name; }); };
    // A signed instrument gets the items that begin with K or T, another instrument gets the rest.
    // From that rest B, C, E and V drop out unless the listing level is "BONDE": with items T, B
    // and S, a signed instrument gets T, an unsigned one on "BONDE" gets B and S, and on another
    // level S alone.
    l.schemas = [](bool isSigned, const QString& lstg) {
        QStringList out;
        for (const QString& item : NamesOf(theDepoCache, [](const RegistryItemRow& r) { return r.item_name; })) {
            // An empty item has no first character to read, so it is given a null one; it then
            // fails the K/T test and can appear in the unsigned list alone.
            const QChar c = item.isEmpty() ? QChar() : item.front();
            const bool kt = c == u'K' || c == u'T';
            if (isSigned ? !kt : kt) continue;
            if (!isSigned && (c == u'B' || c == u'C' || c == u'E' || c == u'V') && lstg != QStringLiteral("BONDE"))
                continue;
            out << item;
        }
        return out;
    };
    // The first matching row wins, so the row order matters when several items share a letter. For
    // "T+N" the first item beginning with T gives the days; a value that is not a number gives
    // "0", while no match gives an empty string.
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
    // The cache is held by a shared pointer, so copies of this function work on one and the same
    // cache and its current filters.
    l.customers = [pairs](const QString& depo, const QString& settlCurrency, const QString& issue) {
        pairs->SetFilters(depo, settlCurrency, true);
        pairs->SetThirdFilter(issue);
        // The order is filters, wait, lock: rows read before the wait could still be the pairs of
        // the instrument asked for earlier.
        pairs->WaitSynchronized(1000);
        QStringList out;
        DSLockGuard lock(pairs->GetManager(), "TradeReportLookups::customers");
        for (std::int32_t i = 0; i < pairs->GetRowCount(); ++i)
            if (!out.contains(pairs->RowAt(i).settl_pair)) out << pairs->RowAt(i).settl_pair;
        return out;
    };
    // A code that is blank after trimming is answered without a search. The result is a copy of
    // the row's texts, so it stays valid when the cache changes.
    l.pair = [](const QString& code) -> std::optional<Pair> {
        SettlPairRow row;
        if (!theSettlPairCache || code.trimmed().isEmpty() || !theSettlPairCache->FindPair(code.trimmed(), LoginFirm(), row))
            return std::nullopt;
        return Pair{FixedText(row.curr_code), FixedText(row.bank_accounts), FixedText(row.depo_code),
                    FixedText(row.depo_num),  FixedText(row.bank_code),     FixedText(row.bank_num)};
    };
    // All of type, login firm, name, code and account number must match exactly, and the first
    // such row is taken. Callers have to pass texts without padding, since the row's fields are
    // compared after FixedText.
    l.asset = [](char type, const QString& name, const QString& code, const QString& num) -> std::optional<Asset> {
        if (!theAssetCache) return std::nullopt;
        const QString firm = LoginFirm();
        DSLockGuard lock(theAssetCache->GetManager(), "TradeReportLookups::asset");
        for (std::int32_t i = 0; i < theAssetCache->GetRowCount(); ++i) {
            const AssetRow& r = theAssetCache->RowAt(i);
            if (r.active_type != type || FixedText(r.firm_name) != firm || FixedText(r.name) != name ||
                FixedText(r.code) != code || FixedText(r.acct_num) != num)
                continue;
            // Instrument rows must also carry the default account code; rows of other types are
            // taken without this test.
            if (type == 'I' && FixedText(r.i_code).trimmed() != DefaultAccountCode()) continue;
            return Asset{r.id, r.GetColumnText(7)};
        }
        return std::nullopt;
    };
    // A bond can have a row per delivery day, so the issue id alone is not enough: the day must
    // match too. An empty delivery date is answered before the search.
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
    // The filter is fetched at each call, so one that is created later is still found; without it
    // the default customer is empty.
    l.defaultCustomer = [](const QString& depo, const QString& issue) {
        CustomersFilter* f = GetCustomersFilter();
        return f ? f->GetDefaultCustomer(depo, issue) : QString();
    };
    l.serverNow = [] { return ServerTimeNow(); };
    return l;
}


bool CanChatWithContra() { return HasLowerTabPage(kCommunicationsTitle); }

// Returns true only when a chat window was found and the message to it was posted. The contra is
// not checked here.
bool OpenChatWithContra(QWidget* page, const QString& contra)
{
    if (!CanChatWithContra()) return false;
    QWidget* top = page->window();
    if (auto* frame = dynamic_cast<FeWindow*>(top)) ExecuteCommand(*frame, kCommunicationsCommand);
    // The search comes after the command because the command may be what creates the window. It
    // covers all descendants of the main window, and a match that is no FeWindow is passed over.
    for (QWidget* w : top->findChildren<QWidget*>()) {
        if (ControlId(w) != kCommunicationsWindow) continue;
        FeWindow* chat = AsFeWindow(w);
        if (!chat) continue;
        // The communications page takes the firm's name as the message's payload.
        return PostFeMessage(chat->Id(), UM_SELECTFIRM, 0, 0, std::make_unique<PayloadOf<QString>>(contra));
    }
    return false;
}


// ---- The page ------------------------------------------------------------------------------------

CReportPageDlg::CReportPageDlg(const ReportPageKind& kind, QWidget* parent, DSConnectionManager& manager)
    : CFECurDlg(FEW_DROPTARGET, parent), kind_(kind), lookups_(TradeReportLookups::Live()),
      watch_(std::make_unique<ReportWatchCache>(manager)),
      issueCodes_(std::make_unique<AssetByAccountCache>(true, manager))
{
    // The sender is told by its address: wparam holds the cache's pointer value. A change of the
    // watched report goes to OnRowChanged, a change from another cache goes to the page's own
    // hook.
    HandleMessage(UM_ROWCHANGED, [this](FeMessage& m) -> std::intptr_t {
        if (m.wparam == reinterpret_cast<std::uintptr_t>(watch_.get())) OnRowChanged(m.lparam);
        else OnOtherRowChanged(m.wparam);
        return 0;
    });
    // The account cache tells of its changes; the list follows them.
    HandleMessage(UM_NOTIFY, [this](FeMessage&) -> std::intptr_t {
        // Whether the blank entry belongs in the list is read from the list itself, so a refill
        // caused by the cache keeps the choice that the last RefreshIssueCodes made.
        if (issueCode_) FillIssueCodes(issueCode_->findText(QStringLiteral(" ")) >= 0);
        return 0;
    });
}

// When this body runs the derived page is already destroyed, so a handler that called Common()
// would reach a pure virtual function. That is why the controls are disconnected before anything
// else.
CReportPageDlg::~CReportPageDlg()
{
    // The dialog hides as it goes, which moves the focus: the instrument box that had it then says
    // its edit is finished. Nothing of the page, half gone by then, may answer.
    for (QObject* child : findChildren<QObject*>()) disconnect(child, nullptr, this, nullptr);
    watch_->SetWatchedId(0, 0);
    watch_.reset();
}

// NoInsert keeps a typed text from being added to the list when Enter is pressed; the items come
// from Refill alone.
QComboBox* CReportPageDlg::MakeCombo(int id, bool editable)
{
    auto* c = new QComboBox(this);
    c->setEditable(editable);
    c->setInsertPolicy(QComboBox::NoInsert);
    SetControlId(c, id);
    return c;
}

// maxDigits counts the digits on both sides of the point. With 16 digits and 5 decimals, 11 remain
// for the whole part.
NumericEdit* CReportPageDlg::MakeNumeric(int id, int decimals, int maxDigits, bool readOnly)
{
    auto* e = new NumericEdit(this);
    e->SetDecimals(decimals);
    e->SetMaxDigits(maxDigits);
    e->SetMaxWholeDigits(maxDigits - decimals); // the packed value's digits before its point
    e->setReadOnly(readOnly);
    SetControlId(e, id);
    return e;
}

QLabel* CReportPageDlg::MakeText(int id)
{
    auto* l = new QLabel(this);
    SetControlId(l, id);
    return l;
}

QLineEdit* CReportPageDlg::MakeLine(int id, int maxLength, bool readOnly)
{
    auto* e = new QLineEdit(this);
    // A maxLength of 0 means that QLineEdit's own limit stays; passing 0 on would allow no text at
    // all.
    if (maxLength) e->setMaxLength(maxLength);
    e->setReadOnly(readOnly);
    SetControlId(e, id);
    return e;
}

void CReportPageDlg::keyPressEvent(QKeyEvent* e)
{
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    QWidget* focus = QApplication::focusWidget();
    // The focus may be on the combo box or on the line edit inside it, so both are tested.
    // Returning here keeps the key from the base dialog's handling.
    if (enter && focus && (focus == issueCombo_ || issueCombo_->isAncestorOf(focus))) {
        e->accept();
        return;
    }
    CFECurDlg::keyPressEvent(e);
}

bool CReportPageDlg::focusNextPrevChild(bool next)
{
    QWidget* focus = QApplication::focusWidget();
    // The instrument is taken before the base class looks for the next control, because the
    // refresh can enable controls that should be next. When the box then loses the focus and
    // editingFinished follows, OnIssueChange finds the same name and does nothing.
    if (issueCombo_ && focus && (focus == issueCombo_ || issueCombo_->isAncestorOf(focus))) OnIssueChange();
    return CFECurDlg::focusNextPrevChild(next);
}

void CReportPageDlg::BuildSharedControls()
{
    status_ = MakeText(5204);
    status_->setFont(QFont(QStringLiteral("Arial"), 18));
    status_->setAlignment(Qt::AlignCenter);
    // A label normally lets its parent's background show through; without this the side colour set
    // by PaintStatus would not be seen.
    status_->setAutoFillBackground(true);
    status_->setMinimumWidth(90);
    transaction_ = MakeLine(5164, 0, true);
    issueCombo_ = MakeCombo(5127);
    issueFull_ = MakeText(5131);
    contra_ = MakeCombo(5076);
    contraFull_ = MakeText(5078);
    customer_ = MakeCombo(5084);
    issueCode_ = MakeCombo(5126);
    days_ = MakeLine(5089, 2, false);
    spin_ = new QSpinBox(this);
    spin_->setRange(0, kind_.maxDays);
    SetControlId(spin_, 5199);
    settlement_ = MakeText(5191);
    moment_ = MakeLine(5143, 0, true);
    memo_ = MakeLine(5142, 31, false);
    reply_ = MakeText(1035);
    reply_->setWordWrap(true);

    auto button = [this](const char* caption, int id) {
        auto* b = new QPushButton(QString::fromLatin1(caption), this);
        // In a dialog, an auto-default button can be pressed by Enter from another control;
        // turning it off prevents an unintended submit or reject.
        b->setAutoDefault(false);
        SetControlId(b, id);
        return b;
    };
    ok_ = button("&Submit", 1);
    edit_ = button(kind_.editCaption, 1006);
    rejectButton_ = button("&Reject", 1005);
    chat_ = button("C&hat", 5072);
    print_ = button("P&rint", 5175);
    cancel_ = button("&Clear", 2);

    connect(ok_, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { OnCancel(); });
    connect(rejectButton_, &QPushButton::clicked, this, [this] { OnReject(); });
    connect(edit_, &QPushButton::clicked, this, [this] { OnEdit(); });
    connect(print_, &QPushButton::clicked, this, [this] { OnPrint(); });
    connect(chat_, &QPushButton::clicked, this, [this] { OnChatContra(); });
    // The same actions are also registered as commands, so a button and a command with its id end
    // in one method.
    HandleCommand(1005, [this] { OnReject(); });
    HandleCommand(1006, [this] { OnEdit(); });
    HandleCommand(5175, [this] { OnPrint(); });
    HandleCommand(ID_FILE_PRINT, [this] { OnPrint(); });
    HandleUpdate(ID_FILE_PRINT, [this](CmdUI& ui) { ui.Enable(state_ != kind_.printOffState); });
    HandleCommand(5072, [this] { OnChatContra(); });
    connect(issueCombo_, &QComboBox::activated, this, [this] { OnIssueChange(); });
    // Picking from the list and finishing an edit can both fire for one choice. The second call is
    // harmless because OnIssueChange compares the name with the one in the form.
    connect(issueCombo_->lineEdit(), &QLineEdit::editingFinished, this, [this] { OnIssueChange(); });
    // textEdited is sent for the user's typing and not for setText, so writing the form back does
    // not start this handler again.
    connect(customer_->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& t) { OnCustomerEdit(t); });
    connect(customer_, &QComboBox::activated, this, [this] { OnCustomerEdit(customer_->currentText()); });
    connect(customer_->lineEdit(), &QLineEdit::editingFinished, this, [this] { OnCustomerTyped(); });
    // Reading comes first: UpdateForm writes all shared values back, so a control not read before
    // it would lose what was typed.
    auto fullRefresh = [this] {
        if (!guard_) return;
        ReadControls();
        UpdateForm();
    };
    connect(contra_, &QComboBox::activated, this, fullRefresh);
    connect(issueCode_, &QComboBox::activated, this, fullRefresh);
    connect(days_, &QLineEdit::textEdited, this, fullRefresh);
    // Unlike textEdited, valueChanged also fires when code sets the value, so the guard_ test
    // matters here. The number is copied to days_ first because ExchangeShared reads the days from
    // that box and not from the spinner.
    connect(spin_, &QSpinBox::valueChanged, this, [this](int v) {
        if (!guard_) return;
        days_->setText(QString::number(v));
        ReadControls();
        UpdateForm();
    });
}

// Takes three rows from the given one: with row 2, the instrument is on 2, the contra on 3 and the
// customer on 4, so the page's own rows can begin at 5. The status label spans rows 0 and 1.
void CReportPageDlg::PlaceNamedRows(QGridLayout* grid, int row)
{
    auto label = [&](const char* text, int r, int c) { grid->addWidget(new QLabel(QString::fromLatin1(text), this), r, c); };
    grid->addWidget(status_, 0, 2, 2, 1);
    label("Transaction #:", 0, 3);
    grid->addWidget(transaction_, 0, 4);
    label("Issue:", row, 0);
    grid->addWidget(issueCombo_, row, 1);
    grid->addWidget(issueFull_, row, 3, 1, 2);
    label("Contra:", row + 1, 0);
    grid->addWidget(contra_, row + 1, 1);
    grid->addWidget(contraFull_, row + 1, 3, 1, 2);
    PlacePair(grid, row + 2, "Customer:", customer_, "Issue code:", issueCode_);
}

void CReportPageDlg::PlacePair(QGridLayout* grid, int row, const char* leftLabel, QWidget* left,
                               const char* rightLabel, QWidget* right)
{
    grid->addWidget(new QLabel(QString::fromLatin1(leftLabel), this), row, 0);
    grid->addWidget(left, row, 1);
    grid->addWidget(new QLabel(QString::fromLatin1(rightLabel), this), row, 3);
    grid->addWidget(right, row, 4);
}

void CReportPageDlg::PlaceClosingRows(QGridLayout* grid, int memoRow, int replyRow)
{
    grid->addWidget(new QLabel(QStringLiteral("Memo:"), this), memoRow, 0);
    grid->addWidget(memo_, memoRow, 1, 1, 4);
    grid->addWidget(reply_, replyRow, 0, 1, 5);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {ok_, edit_, rejectButton_, chat_, print_, cancel_}) buttons->addWidget(b);
    grid->addLayout(buttons, replyRow + 1, 0, 1, 5);
    // The buttons are on the row after the reply, and the row after them takes the spare height.
    // With replyRow 10 these are rows 11 and 12, so the page must leave both free.
    grid->setRowStretch(replyRow + 2, 1);
}

// The index is set before the text, since choosing an index replaces the edit text. An editable
// box shows a text that is not in its list, but its index then stays at the former item, so the
// text and not the index is the value. A fixed list shows nothing for an unknown text.
void CReportPageDlg::SetComboText(QComboBox* combo, const QString& text)
{
    const int i = combo->findText(text);
    if (i >= 0) combo->setCurrentIndex(i);
    if (combo->isEditable()) combo->setEditText(text);
    else if (i < 0) combo->setCurrentIndex(-1);
}

// The text is saved first because clearing and adding items changes it. Equal lists are left
// alone, which spares a rebuild at each refresh.
void CReportPageDlg::Refill(QComboBox* combo, const QStringList& items)
{
    const QString text = combo->currentText();
    QStringList current;
    for (int i = 0; i < combo->count(); ++i) current << combo->itemText(i);
    if (current != items) {
        combo->clear();
        combo->addItems(items);
    }
    combo->setEditText(text);
}

void CReportPageDlg::ExchangeShared(bool save)
{
    ReportForm& f = Common();
    if (save) {
        f.issue = issueCombo_->currentText().trimmed();
        f.contra = contra_->currentText().trimmed();
        f.days = days_->text().trimmed();
        // Customer and memo are kept per side, slot 1 when viewedSide is set and slot 0 otherwise.
        // Read the controls before switching viewedSide, or the text of one side is stored under
        // the other.
        f.customer[f.viewedSide ? 1 : 0] = customer_->currentText().trimmed();
        f.memo[f.viewedSide ? 1 : 0] = memo_->text();
        f.issueCode = issueCode_->currentText().trimmed();
        return;
    }
    SetComboText(issueCombo_, f.issue);
    issueFull_->setText(f.issueFullName);
    SetComboText(contra_, f.contra);
    contraFull_->setText(f.contraFullName);
    days_->setText(f.days);
    // Text that is no number gives 0, and the spinner limits the value to its range: with maxDays
    // 30, days "45" shows 30 in the spinner while the form keeps "45".
    spin_->setValue(f.days.toInt());
    settlement_->setText(f.settlementDate);
    moment_->setText(f.tradeMoment);
    transaction_->setText(f.transaction);
    SetComboText(customer_, f.ViewedCustomer());
    memo_->setText(f.ViewedMemo());
    SetComboText(issueCode_, f.issueCode);
    reply_->setText(f.reply);
    // Dark red while a request is under way or after it failed.
    reply_->setStyleSheet(f.pending ? QStringLiteral("color: rgb(127,0,0);") : QStringLiteral("color: black;"));
}

// Refresh must run before the write, as it derives the names and lists that are then shown. Input
// not yet read into the form is overwritten.
void CReportPageDlg::UpdateForm()
{
    Refresh();
    status_->update();
    UpdateData(false);
}

// previous_ is set even when the state does not change, and then equals state_. The controls'
// values are not written here; that takes an UpdateForm.
void CReportPageDlg::SetState(int state)
{
    previous_ = state_;
    state_ = state;
    ShowStatus();
    ApplyAccess();
}

void CReportPageDlg::RefreshNames()
{
    ReportForm& f = Common();
    // An empty or unreadable transaction number becomes 0, the same id the destructor uses to end
    // the watch.
    watch_->SetWatchedId(f.transaction.trimmed().toUInt(), Id());
    // The row is kept between refreshes and looked up again when the name differs. An unknown
    // instrument leaves issue_ empty, so it is tried again at the next refresh.
    if (!issue_ || issue_->name != f.issue) issue_ = LookupIssue(f.issue);
    const auto contra = lookups_.firm && f.contra != kCs ? lookups_.firm(f.contra) : std::nullopt;
    f.contraFullName = contra ? contra->full_name : QString();
    f.issueFullName = issue_ ? issue_->full_name : QString();
}

void CReportPageDlg::FillSharedLists()
{
    // The former value is put back instead of true, so a call made while the guard is already
    // cleared does not open it too early.
    const bool guard = guard_;
    guard_ = false;
    if (lookups_.issues) Refill(issueCombo_, lookups_.issues());
    QStringList firms = lookups_.firms ? lookups_.firms() : QStringList();
    // "CS" (the clearing system) only for instruments that are not traded signed.
    if (!(issue_ && issue_->IsSignedTrading())) firms.prepend(kCs);
    Refill(contra_, firms);
    // Without a known instrument the customer list stays as it was, because the accounts and
    // currency that select the pairs come from the instrument.
    if (issue_ && lookups_.customers)
        Refill(customer_, lookups_.customers(issue_->depo_accounts, issue_->settl_currency, issue_->name));
    guard_ = guard;
}

// The box can show more than is returned. With account codes A and B, a present code C and a blank
// offered, it lists " ", A, B, C, while the caller gets A and B, so a default is picked from codes
// the account holds.
QStringList CReportPageDlg::FillIssueCodes(bool offerBlank)
{
    QStringList codes;
    {
        DSLockGuard lock(issueCodes_->GetManager(), "CReportPageDlg::FillIssueCodes");
        for (std::int32_t i = 0; i < issueCodes_->GetRowCount(); ++i) {
            QString code;
            issueCodes_->SelectRow(i);
            issueCodes_->GetCellText(0, code, nullptr);
            code = code.trimmed();
            if (!code.isEmpty() && !codes.contains(code)) codes << code;
        }
    }
    QStringList items = codes;
    const QString current = Common().issueCode;
    if (!current.isEmpty() && !items.contains(current)) items << current;
    if (offerBlank) items.prepend(QStringLiteral(" "));
    const bool guard = guard_;
    guard_ = false;
    Refill(issueCode_, items);
    guard_ = guard;
    return codes;
}

// A disabled list keeps its code, and a purchase with the list enabled loses it. Both leave
// issueCodesFor_ untouched, so coming back to the same instrument and customer does not open the
// account cache again.
void CReportPageDlg::RefreshIssueCodes(bool enabled, bool offerBlank)
{
    ReportForm& f = Common();
    if (!enabled || f.IsPurchase()) {
        if (enabled) f.issueCode.clear();
        const bool guard = guard_;
        guard_ = false;
        QStringList items;
        if (offerBlank) items << QStringLiteral(" ");
        if (!f.issueCode.isEmpty()) items << f.issueCode;
        Refill(issueCode_, items);
        guard_ = guard;
        return;
    }
    // The account cache follows the instrument and the customer's pair; it opens again only when
    // one of them changed.
    const QString customer = f.ViewedCustomer();
    const bool changed = issueCodesFor_[0] != f.issue || issueCodesFor_[1] != customer;
    // The key is stored before the cache is opened, so later refreshes with the same pair go
    // straight to FillIssueCodes.
    if (changed) {
        issueCodesFor_[0] = f.issue;
        issueCodesFor_[1] = customer;
        issueCodes_->SetSettlPairAndNotify(Id(), f.issue, customer);
    }
    const QStringList codes = FillIssueCodes(offerBlank);
    // A default is set just in the refresh that changed the key, so a code chosen by the user
    // afterwards stays. With present code X and account codes A and B, a change gives A; if the
    // instrument has the 0x200 flag, X is kept and A is taken only when the code was empty.
    if (changed && !codes.isEmpty() && (f.issueCode.isEmpty() || !(issue_ && issue_->IsSignedFlag200())))
        f.issueCode = codes.front();
}

// The leading :: reaches the free function, which the member of the same name would otherwise
// hide.
void CReportPageDlg::ChainTabOrder(std::initializer_list<QWidget*> order) { ::ChainTabOrder(this, order); }

// Both arrays need at least count elements, in matching order.
void CReportPageDlg::ApplyEntries(QWidget* const* controls, const int* entries, int count)
{
    for (int i = 0; i < count; ++i) {
        const int e = entries[i];
        QWidget* w = controls[i];
        w->setVisible(e != kHidden);
        // A line edit with entry 0 stays enabled, so its text can still be selected and copied; a
        // combo box with entry 0 is disabled instead. Entry 2 enables a line edit without touching
        // its read-only flag.
        if (auto* edit = qobject_cast<QLineEdit*>(w); edit && (e == kReadOnly || e == kWritable)) {
            edit->setReadOnly(e == kReadOnly);
            edit->setEnabled(true);
        } else {
            w->setEnabled(e == kEnabled || e == kWritable);
        }
    }
}

void CReportPageDlg::PaintStatus(const QString& text, const QColor& textColor)
{
    status_->setText(text);
    QPalette p = status_->palette();
    p.setColor(QPalette::Window, Common().IsPurchase() ? QColor(192, 192, 255) : QColor(255, 192, 192));
    p.setColor(QPalette::WindowText, textColor);
    status_->setPalette(p);
}

// pending is set before the send and is not cleared here, so the next write of the form shows the
// reply in the dark red. SendRequest finishes before the state changes.
void CReportPageDlg::Perform(char letter, int next)
{
    Common().pending = true;
    SetState(SendRequest(letter) ? next : kind_.errorState);
}

std::optional<IssueRow> CReportPageDlg::LookupIssue(const QString& name) const
{
    return lookups_.issue ? lookups_.issue(name) : std::nullopt;
}

QString CReportPageDlg::DefaultCustomer(const std::optional<IssueRow>& issue) const
{
    return issue && lookups_.defaultCustomer ? lookups_.defaultCustomer(issue->depo_accounts, issue->name) : QString();
}

// Inside the class this name hides the free function of the same name, so the page asks the
// replaceable look-up. With none set the firm is empty.
QString CReportPageDlg::LoginFirm() const { return lookups_.loginFirm ? lookups_.loginFirm() : QString(); }

bool CReportPageDlg::ResolveParties(TradeReportParties& parties)
{
    ReportForm& f = Common();
    // The instrument is looked up again instead of using issue_, so the request carries the ids
    // the tables hold now. On a false return parties may be partly filled and must not be used.
    const std::optional<IssueRow> issue = LookupIssue(f.issue);
    parties.ownFirmName = LoginFirm();
    const std::optional<FirmRow> own = lookups_.firm ? lookups_.firm(parties.ownFirmName) : std::nullopt;
    const std::optional<FirmRow> contra = lookups_.firm && f.contra != kCs ? lookups_.firm(f.contra) : std::nullopt;
    // Nothing goes out with an instrument or firm the tables do not know.
    if (!issue || !own || (f.contra != kCs && !contra)) {
        f.reply = QStringLiteral("Error: Issue/Firm not found");
        TradeReportFailureBeep();
        return false;
    }
    parties.issueId = issue->id;
    parties.issueType = issue->type;
    parties.priceCurrency = issue->price_currency;
    parties.ownFirmId = own->id;
    parties.contraId = contra ? contra->id : 0;
    return true;
}

RequestOutcome CReportPageDlg::Deliver(const std::function<RequestOutcome(CommServSession&)>& send)
{
    // Override cursors are stacked in Qt, so each set needs its one restore, which must come
    // before the method goes on.
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    const RequestOutcome outcome = send(session_ ? *session_ : CommServDefaultSession());
    QApplication::restoreOverrideCursor();
    Common().reply = outcome.text;
    if (!outcome.Succeeded()) TradeReportFailureBeep();
    return outcome;
}

int CReportPageDlg::Refuse()
{
    UpdateForm();
    return 0;
}

void CReportPageDlg::OnIssueChange()
{
    if (!guard_) return;
    ReportForm& f = Common();
    // The old name has to be saved before ReadControls overwrites it in the form; it is the only
    // way to tell a real change from a repeated signal.
    const QString before = f.issue;
    ReadControls();
    if (f.issue == before) return;
    // The hook runs while issue_ still holds the former instrument and the form already has the
    // new name.
    OnInstrumentChosen();
    issue_ = LookupIssue(f.issue);
    // The default replaces the customer of the viewed side, even with an empty text; for an
    // unknown instrument the customer stays.
    if (issue_ && lookups_.defaultCustomer) f.customer[f.viewedSide ? 1 : 0] = DefaultCustomer(issue_);
    UpdateForm();
}

void CReportPageDlg::OnCustomerEdit(const QString& text)
{
    // Both sides are compared without outer blanks, so a space typed at the end causes no refresh.
    if (!guard_ || text.trimmed() == Common().ViewedCustomer()) return;
    // UpdateForm sets the text again, which moves the caret to the end. Without saving it, typing
    // in the middle of a code would continue at its end.
    const int caret = customer_->lineEdit()->cursorPosition();
    ReadControls();
    OnCustomerChanged();
    UpdateForm();
    customer_->lineEdit()->setCursorPosition(caret);
}

void CReportPageDlg::OnCustomerTyped()
{
    if (!guard_) return;
    // A customer typed (in any case) is the one of the list it names, taken as if it was picked.
    // The box may list no customers (the administrator's empty customer box): then the firm's pair
    // of that code in capitals, as the pairs are kept, is the one named.
    const QString typed = customer_->currentText().trimmed();
    // MatchFixedString compares whole texts without regard to case: "ab1" finds the item "AB1",
    // and the item's spelling is taken.
    const int at = typed.isEmpty() ? -1 : customer_->findText(typed, Qt::MatchFixedString);
    QString named = at >= 0 ? customer_->itemText(at) : typed;
    // The capitals are tried only when the code as typed is no pair, so a pair kept in small
    // letters is not replaced.
    if (at < 0 && !typed.isEmpty() && lookups_.pair && !lookups_.pair(typed) && lookups_.pair(typed.toUpper()))
        named = typed.toUpper();
    if (named != customer_->currentText()) {
        const bool guard = guard_;
        guard_ = false;
        customer_->setEditText(named);
        guard_ = guard;
    }
    const QString before = Common().ViewedCustomer();
    ReadControls();
    // The edits so far have already put "ab1" in the form; once the box says "AB1" the texts
    // differ and the page is told of the change again.
    if (Common().ViewedCustomer() != before) OnCustomerChanged();
    UpdateForm();
}

void CReportPageDlg::OnRowChanged(std::intptr_t change)
{
    ReportForm& f = Common();
    // A form without a transaction number shows no report, so a late message must not touch it.
    if (f.transaction.isEmpty()) return;
    // The system no longer holds the shown report (its data was reloaded without it after a new
    // login): the page follows and shows it no more.
    CReportItem gone;
    // A deletion message alone is not enough: the number must still be the watched one and the row
    // must really be absent from the watch.
    if (change == ROW_DELETED && f.transaction.trimmed().toUInt() == watch_->WatchedId() && !watch_->GetWatchedRow(gone)) {
        // The number is copied because OnCancel runs before the reply text is built.
        const QString transaction = f.transaction.trimmed();
        OnCancel();
        Common().reply = QStringLiteral("Report %1 is no longer in the system").arg(transaction);
        UpdateForm();
        return;
    }
    // Values typed but not yet read are saved into the form, since UpdateForm at the end writes it
    // back over the controls.
    ReadControls();
    const QString reply = f.reply;
    CReportItem row;
    // The row is loaded straight from the watch; the user's clipboard is left alone.
    if (change != ROW_DELETED && watch_->GetWatchedRow(row)) {
        const int state = LoadWatchedRow(row);
        // -1 means the page did not take the row. An unchanged state is not set again, so
        // previous_ keeps the state before the last real change.
        if (state >= 0 && state != state_) SetState(state);
    }
    // Loading the row may have changed the reply, so the former one is put back; a text for the
    // change of state then takes its place.
    f.reply = reply;
    const QString text = StatusChangeText();
    if (!text.isEmpty()) f.reply = text;
    UpdateForm();
}

void CReportPageDlg::OnPrint()
{
    // The controls are read first so that the printed lines include what was just typed.
    ReadControls();
    OutputReport(this, PrintKind(), PrintLines());
}

void CReportPageDlg::OnChatContra()
{
    ReadControls();
    OpenChatWithContra(this, Common().contra);
}

// Data without the column gives an empty name, which MatchData accepts. This version does not
// refuse; an override does so by returning nullopt.
std::optional<QString> CReportPageDlg::InstrumentOfData(const CFEDataObject& data) const
{
    const DataCells c{data};
    return c.Has("issue_name") ? c.Text("issue_name") : QString();
}

bool CReportPageDlg::MatchData(const DataTransferObject* source, int keyState, int x, int y)
{
    // The base class checks first, and data it refuses is not opened.
    if (!CFECurDlg::MatchData(source, keyState, x, y)) return false;
    // Data without an instrument is taken; an instrument must be known and not be auctioned.
    return ConsumeDataObject(source, [this](CFEDataObject& d) {
               const std::optional<QString> name = InstrumentOfData(d);
               // Three answers are kept apart: nullopt refuses, an empty name is taken, and a name
               // is taken when it is known and not auctioned.
               if (!name) return 0;
               if (name->isEmpty()) return 1;
               const auto issue = LookupIssue(*name);
               return issue && !issue->IsAuction() ? 1 : 0;
           }) != 0;
}
