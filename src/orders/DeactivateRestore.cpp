/*
 * Lists the firm's saved or live orders with a tick box per row and sends one request for each
 * ticked row, to restore it (mode 0) or deactivate it (mode 1). The cache turns table rows into
 * SavedOrderRow values, admits those that qualify and draws them. The dialog works on copies: it
 * takes one with RowCopy, sends or edits it, then stores it with WriteBack under the manager's
 * lock. The mode is fixed at construction and selects the table fields, key range, sort order,
 * columns and message action, so these must agree. The firm has to be set before the cache is
 * opened.
 */
#include "DeactivateRestore.h"

#include "AmountLimit.h"
#include "AssetRequests.h"
#include "CurrencyLists.h"
#include "DataPorts.h"
#include "ColumnSets.h"
#include "Controls.h"
#include "IssueRow.h"
#include "QuoteItem.h"
#include "ListPane.h"
#include "ListWnd.h"
#include "QuoteAnswerDlg.h"
#include "XHandle.h"
#include "OrderLookups.h"
#include "RowReader.h"
#include "SendRequest.h"
#include "TabPages.h"
#include "TradeSupport.h"
#include "VoiceNotices.h"

#include <QApplication>
#include <QGridLayout>
#include <QPainter>
#include <QPushButton>

#include <cstring>

using vorna::detail::DateTimeText;
using vorna::detail::ReadNarrow;
using vorna::detail::ReadTextField;

namespace {

// Deactivate reads "Quote", restore "SaveOrder"; both lists name only fields their table has.
constexpr const char* kQuoteFields =
    "issue_name,firm_name,price,delivery_days,paycond,qty,res_qty,moment,dcc,settl_pair,memo,order_type,catalyst,"
    "act_price,all_non,quote_order,ext_id,i_code,type,issueID,firmID,max_asset";
// The order of names here and in kQuoteFields is the order in which the SavedOrderRow constructor
// reads them. quoteID stands last because only this list has it.
constexpr const char* kSaveOrderFields =
    "issue_name,firm_name,price,delivery_days,paycond,qty,res_qty,moment,dcc,settl_pair,memo,order_type,catalyst,"
    "act_price,all_non,quote_order,ext_id,i_code,type,issueID,firmID,max_asset,quoteID";

// Uses the instrument's own number format while it is in the live list; otherwise plain decimal
// text, so the row still shows its price.
QString Decimal(const std::uint8_t* value, BcdFormat format, const QString& issue)
{
    if (const auto row = FindLiveIssue(issue)) return row->FormatDecimal(value, format);
    char text[64];
    BcdToText(text, sizeof text, value, format, -1, false);
    return QString::fromLatin1(text);
}

template <std::size_t N> void Cut(char (&field)[N], const QString& text) { CutField(field, text); }

} // namespace

SavedOrderRow::SavedOrderRow(RowReader& reader) : id(reader.GetRowId()) {}

// Reads by position, not by name: a field added, dropped or moved in the lists above needs the
// same change here, or the later fields take the wrong values. Callers test reader.Failed()
// afterwards before using the row.
SavedOrderRow::SavedOrderRow(RowReader& r, int mode) : id(r.GetRowId())
{
    issue_name = ReadNarrow(r);
    firm_name = ReadNarrow(r);
    r.GetNextBCD(price.data(), BCD_PRICE);
    delivery_days = r.GetNextUint8();
    paycond = r.GetNextChar();
    r.GetNextBCD(qty.data(), BCD_QUANTITY);
    r.GetNextBCD(res_qty.data(), BCD_QUANTITY);
    r.GetNextTime(moment);
    dcc = ReadNarrow(r);
    settl_pair = ReadNarrow(r);
    memo = ReadTextField(r);
    order_type = r.GetNextUint8();
    catalyst = r.GetNextUint8();
    r.GetNextBCD(act_price.data(), BCD_PRICE);
    all_non = r.GetNextUint8();
    quote_order = r.GetNextUint8();
    ext_id = r.GetNextUint32();
    i_code = ReadNarrow(r);
    type = r.GetNextChar();
    issueID = r.GetNextUint32();
    firmID = r.GetNextUint32();
    r.GetNextBCD(max_asset.data(), BCD_AMOUNT);
    // The list for mode 1 has no such field, so reading it there would run past the end of the
    // row.
    if (mode == 0) quoteID = r.GetNextUint32();
}

// Gives the reply dialog its editable form of the row. The side, the ids and max_asset are not
// carried over, which is why OnEditSavedOrder passes IsSell and the amount separately.
CQuoteItem SavedOrderRow::AsQuoteItem() const
{
    CQuoteItem q;
    q.id = id;
    q.issue_name = issue_name;
    q.firm_name = firm_name;
    q.price = price;
    q.delivery_days = delivery_days;
    q.paycond = paycond;
    q.qty = qty;
    q.res_qty = res_qty;
    q.moment = moment;
    q.dcc = dcc;
    q.settl_pair = settl_pair;
    q.memo = memo;
    q.order_type = order_type;
    q.catalyst = catalyst;
    q.act_price = act_price;
    q.all_non = all_non;
    q.quote_order = quote_order;
    q.ext_id = ext_id;
    q.i_code = i_code;
    q.leave = leave;
    return q;
}

// Takes over just the fields an edit may change. Instrument, firm, side, ids and order kind stay
// with the saved row, and max_asset is left to TakeEditedOrder.
void SavedOrderRow::TakeEdits(const CQuoteItem& edited)
{
    price = edited.price;
    qty = edited.qty;
    memo = edited.memo;
    settl_pair = edited.settl_pair;
    paycond = edited.paycond;
    i_code = edited.i_code;
    leave = edited.leave;
    all_non = edited.all_non;
}

// Works on a copy and assigns it at the end, so false leaves the caller's row untouched. When
// quantity and price are both unchanged, the amount passed in is kept instead of being worked out
// again.
bool TakeEditedOrder(SavedOrderRow& row, const CQuoteItem& edited, const BcdAmount& amount,
                     const OrderRequestLookups& lookups)
{
    SavedOrderRow next = row;
    next.TakeEdits(edited);
    next.max_asset = amount;
    const bool changed = BcdCompare(next.qty.data(), BCD_QUANTITY, row.qty.data(), BCD_QUANTITY) != 0
                      || BcdCompare(next.price.data(), BCD_PRICE, row.price.data(), BCD_PRICE) != 0;
    if (changed && next.IsSell()) {
        // A sell order's amount is its quantity: selling 500 gives max_asset 500, whatever the
        // price.
        next.max_asset = BcdAmount::Zero();
        BcdConvert(next.max_asset.data(), BCD_AMOUNT, next.qty.data(), BCD_QUANTITY);
    } else if (changed) {
        const std::optional<IssueRow> issue = lookups.issue ? lookups.issue(next.issue_name) : std::nullopt;
        if (!issue) return false;
        // Order type 0 is valued at the instrument's inside ask price, the other types at the
        // order's own price.
        const BcdPrice unit = next.order_type != 0 ? next.price : issue->ask_inside_price;
        const std::optional<BcdAmount> bought = BuyAmount(next.qty, unit, *issue, next.settl_pair, lookups);
        if (!bought) return false;
        next.max_asset = *bought;
    }
    // Applies to an unchanged amount too, so an order that is too large cannot get through by an
    // edit of its memo alone.
    if (!AmountFitsSystem(next.max_asset)) return false;
    row = next;
    return true;
}

// An empty issueKnown function admits no row.
bool AdmitsSavedOrder(const SavedOrderRow& row, const std::function<bool(const QString&)>& issueKnown)
{
    return row.quote_order == 1 && row.catalyst == 1 && issueKnown && issueKnown(row.issue_name);
}

// In mode 0 the moment decides first, negated so that later orders come first. Then come
// instrument, side, price and id, ascending. The id settles ties, so two different orders never
// compare equal and keep a fixed place.
int CompareSavedOrders(const SavedOrderRow& a, const SavedOrderRow& b, int mode)
{
    if (mode == 0) {
        const int c = PackedTimeCompare(a.moment, b.moment);
        if (c != 0) return -c;
    }
    if (const int c = a.issue_name.compare(b.issue_name); c != 0) return c < 0 ? -1 : 1;
    if (a.type != b.type) return a.type < b.type ? -1 : 1;
    if (const int c = BcdCompare(a.price.data(), BCD_PRICE, b.price.data(), BCD_PRICE); c != 0) return c < 0 ? -1 : 1;
    if (a.id != b.id) return a.id < b.id ? -1 : 1;
    return 0;
}

MsgOrder ComposeSavedOrderRequest(const SavedOrderRow& row, int mode)
{
    // Value initialisation zeroes the message first, so members not assigned below do not carry
    // stray bytes.
    MsgOrder m{};
    m.msg_action = mode ? 'S' : 'R';
    // Deactivating names the live order by its row id. Restoring names the order by quoteID,
    // because the row id there belongs to the saved record.
    m.id = mode ? row.id : row.quoteID;
    m.type = row.type;
    m.issueID = row.issueID;
    m.firmID = row.firmID;
    Cut(m.issue_name, row.issue_name);
    Cut(m.firm_name, row.firm_name);
    Cut(m.i_code, row.i_code);
    m.type_wks = 0;
    m.price = row.price;
    m.qty = row.qty;
    m.paycond = row.paycond;
    Cut(m.memo, row.memo);
    m.ext_id = 0;
    m.mm = 0;
    Cut(m.settl_pair, row.settl_pair);
    m.quote_order = row.quote_order;
    m.order_type = row.order_type;
    m.catalyst = row.catalyst;
    m.all_non = row.all_non;
    m.act_price = row.act_price;
    m.max_asset = row.max_asset;
    // Deactivation sends 1 whatever the row holds; a restored order keeps its own value, which the
    // edit dialog may have changed.
    m.leave = mode ? 1 : row.leave;
    return m;
}

// Mode 0 adds two more key parts, each after a \x01 separator: a blank for the low end and \x7F
// for the high end, so the range spans the values in between. For firm "AB" the low bound is "AB",
// \x01, blank, \x01, blank. Mode 1 uses the firm alone at both ends.
std::string SavedOrderBound(const QString& firm, int mode, bool high)
{
    if (firm.isEmpty()) return std::string();
    std::string bound = NarrowText(firm).str();
    if (mode == 0) {
        const char part = high ? '\x7F' : ' ';
        bound += '\x01';
        bound += part;
        bound += '\x01';
        bound += part;
    }
    // Leaves one byte of the range buffer for the terminating zero that GetRangeLow and
    // GetRangeHigh copy along.
    return bound.substr(0, SavedOrderCache::RangeBufferSize - 1);
}

// ---- the cache ---------------------------------------------------------------------------------------

SavedOrderCache::SavedOrderCache(int mode, DSConnectionManager& manager)
    : DSTableCache(false, manager), mode_(mode), issueKnown_([](const QString& name) { return FindLiveIssue(name).has_value(); })
{
    // Gives the range a non-empty key until the dialog sets the login firm.
    SetFirm(QStringLiteral("-"));
}

// Closes while this class's overrides and members still exist; in the base destructor, virtual
// calls would no longer reach them.
SavedOrderCache::~SavedOrderCache() { Close(); }

const char* SavedOrderCache::GetFieldList() const { return mode_ ? kQuoteFields : kSaveOrderFields; }

void SavedOrderCache::SetFirm(const QString& firm)
{
    // The lock keeps the firm and its two bounds in step for other holders of it. The call only
    // stores them and does not reload rows.
    DSLockGuard lock(GetManager(), "SavedOrderCache::SetFirm");
    firm_ = firm;
    low_ = SavedOrderBound(firm, mode_, false);
    high_ = SavedOrderBound(firm, mode_, true);
}

const char* SavedOrderCache::GetRangeLow(char* buffer)
{
    // The buffer must hold RangeBufferSize bytes; SavedOrderBound has already cut the text to fit.
    std::memcpy(buffer, low_.c_str(), low_.size() + 1);
    return buffer;
}

const char* SavedOrderCache::GetRangeHigh(char* buffer)
{
    std::memcpy(buffer, high_.c_str(), high_.size() + 1);
    return buffer;
}

void SavedOrderCache::OnAddRow(RowReader& reader)
{
    SavedOrderRow row(reader, mode_);
    // The whole row is read before the test, so a row that broke off halfway is dropped and not
    // shown half filled.
    if (!reader.Failed()) InsertRow(row);
}

void SavedOrderCache::OnUpdateRow(RowReader& reader)
{
    SavedOrderRow row(reader, mode_);
    if (!reader.Failed()) UpdateRow(row);
}

void SavedOrderCache::OnDeleteRow(RowReader& reader) { DeleteRowById(reader.GetRowId()); }

int SavedOrderCache::InsertRow(SavedOrderRow& row)
{
    if (!AdmitsSavedOrder(row, issueKnown_)) return 0;
    return DSTableCache::InsertRow(row);
}

int SavedOrderCache::UpdateRow(SavedOrderRow& row)
{
    if (!AdmitsSavedOrder(row, issueKnown_)) return 0;
    return DSTableCache::UpdateRow(row);
}

// Returns a copy made under the lock, so the caller can send or edit for a long time without
// holding it. An index past the end gives nullopt, which is how OnOK finds the end of the list.
std::optional<SavedOrderRow> SavedOrderCache::RowCopy(std::int32_t index)
{
    DSLockGuard lock(GetManager(), "SavedOrderCache::RowCopy");
    if (index < 0 || index >= GetRowCount()) return std::nullopt;
    return RowAt(index);
}

int SavedOrderCache::GetRowCommand(std::int32_t)
{
    // Posted rather than run here, so the edit dialog opens after the list has finished its own
    // handling. 1006 is also the Edit button's id; in mode 1 the handler returns at once.
    if (const WindowId window = window_.load()) PostFeMessage(window, WM_COMMAND, 1006);
    return 0;
}

int SavedOrderCache::OnCellClick(std::int32_t index, std::int32_t column)
{
    if (column != 0) return 0;
    DSLockGuard lock(GetManager(), "SavedOrderCache::OnCellClick");
    if (index < 0 || index >= GetRowCount()) return 0;
    SavedOrderRow row = RowAt(index);
    // A row already carried out cannot be ticked again, so the same order is not sent twice from
    // this list.
    row.selected = row.done ? false : !row.selected;
    UpdateRowKept(row);
    return 1;
}

int SavedOrderCache::DrawCell(void* painter, const void* rect, std::int32_t column)
{
    if (column != 0) return 0;
    const SavedOrderRow* row = CurrentRow();
    if (!row) return 0;
    auto* p = static_cast<QPainter*>(painter);
    const QRect cell = *static_cast<const QRect*>(rect);
    // Leaves a margin of about two pixels and never goes below zero: a cell 60 wide and 18 high
    // gets a box with side 14.
    const int side = std::max(0, std::min(cell.width(), cell.height()) - 4);
    const QRect box(cell.center().x() - side / 2, cell.center().y() - side / 2, side, side);
    p->save();
    p->setPen(Qt::black);
    p->setBrush(Qt::NoBrush);
    p->drawRect(box);
    if (row->selected) {
        const QPoint a(box.left() + 2, box.center().y()), b(box.center().x(), box.bottom() - 2),
            c(box.right() - 1, box.top() + 1);
        p->drawLine(a, b);
        p->drawLine(b, c);
    }
    p->restore();
    return 1;
}

std::uint32_t SavedOrderCache::GetCellTextColor(std::int32_t)
{
    const SavedOrderRow* row = CurrentRow();
    return GetColorSource().GetColor(42, row && row->done ? 18 : 5);
}

QString SavedOrderCache::ColumnText(const SavedOrderRow& row, int mode, int column)
{
    // Shifts to the numbering with the moment column. In mode 1, column 0 stays the tick, column 1
    // becomes case 2, the instrument, and column 8 becomes case 9, the message.
    if (mode != 0 && column >= 1) ++column; // no "Moment" column when deactivating
    switch (column) {
    case 0: return row.selected ? QStringLiteral("X") : QString();
    case 1: return DateTimeText(row.moment);
    case 2: return row.issue_name;
    case 3: return QStringLiteral("AR1");
    case 4: return row.IsSell() ? QStringLiteral("S") : QStringLiteral("B");
    case 5: return row.settl_pair;
    case 6: return row.price.IsZero() ? QString() : Decimal(row.price.data(), BCD_PRICE, row.issue_name);
    case 7: return row.qty.IsZero() ? QString() : QString::fromStdString(row.qty.ToText(0));
    case 8: return row.res_qty.IsZero() ? QString() : QString::fromStdString(row.res_qty.ToText(0));
    case 9: return row.message;
    default: return QString();
    }
}

// ---- the dialogs -------------------------------------------------------------------------------------

CSavedOrdersDlg::CSavedOrdersDlg(int mode, QWidget* parent, DSConnectionManager& manager)
    : CFECurDlg(0, parent), mode_(mode), manager_(manager), cache_(std::make_unique<SavedOrderCache>(mode, manager))
{
    setWindowTitle(GetTitle());
    auto* grid = new QGridLayout(this);
    // Has to come before OpenStatic, because the key range is taken from the firm.
    cache_->SetFirm(vorna::detail::LoginFirm());
    cache_->SetWindow(Id());
    pane_ = new CListPaneWnd(new SavedOrderColumnSet(mode), 4);
    pane_->SetTable(cache_.get());
    cache_->OpenStatic();
    pane_->Create(this, 1000, QRect(0, 0, 880, 280));
    grid->addWidget(pane_, 0, 0, 1, 4);
    grid->setRowStretch(0, 1);
    send_ = new QPushButton(mode ? QStringLiteral("Deactivate") : QStringLiteral("Restore"), this);
    SetControlId(send_, 1);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    SetControlId(close, 2);
    edit_ = new QPushButton(QStringLiteral("&Edit..."), this);
    SetControlId(edit_, 1006);
    edit_->setVisible(mode == 0);
    grid->addWidget(send_, 1, 0);
    grid->addWidget(edit_, 1, 1);
    grid->addWidget(close, 1, 3);
    grid->setColumnStretch(2, 1);
    connect(send_, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(close, &QPushButton::clicked, this, [this] { OnCancel(); });
    connect(edit_, &QPushButton::clicked, this, [this] { OnEditSavedOrder(); });
    HandleCommand(1006, [this] { OnEditSavedOrder(); });
    resize(GetPreferredSize());
}

// Qt deletes child widgets in the base class destructor, after the members of this class, so
// without this delete the pane would outlive cache_.
CSavedOrdersDlg::~CSavedOrdersDlg()
{
    delete pane_; // the pane lets go of the cache before the cache goes
    pane_ = nullptr;
}

// Goes through the list by index and handles ticked rows one after another, with the result text
// put in each row. A failed request leaves the row ticked, so pressing the button again retries
// it; a successful one is marked done.
void CSavedOrdersDlg::OnOK()
{
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    for (std::int32_t i = 0;; ++i) {
        std::optional<SavedOrderRow> row = cache_->RowCopy(i);
        if (!row) break;
        if (row->selected && mode_ == 0 && !AmountFitsSystem(row->max_asset)) {
            // A saved amount the system cannot hold is refused here, not sent.
            row->message = QString::fromLatin1(kAmountTooLarge);
            row->selected = false;
            VoiceBeep(kVoiceBeepError);
        } else if (row->selected) {
            const RequestOutcome outcome =
                SendCheckedRequest(ComposeSavedOrderRequest(*row, mode_), session_ ? *session_ : CommServDefaultSession());
            row->message = outcome.text;
            if (outcome.kind == RequestOutcome::Kind::SendFailed || outcome.kind == RequestOutcome::Kind::TransportError)
                VoiceBeep(kVoiceBeepError);
            if (outcome.Succeeded()) {
                row->selected = false;
                row->done = true;
            }
        }
        // Taken only now, so the lock is not held while the request waits for its answer.
        DSLockGuard lock(cache_->GetManager(), "CSavedOrdersDlg::OnOK");
        cache_->WriteBack(*row);
    }
    QApplication::restoreOverrideCursor();
}

// Applies to restoring alone, and to rows not yet done. The dialog edits local copies, so Cancel,
// or an instrument that has gone, leaves the saved order as it was.
void CSavedOrdersDlg::OnEditSavedOrder()
{
    if (mode_ != 0 || !pane_ || !pane_->GetList()) return;
    std::optional<SavedOrderRow> row = cache_->RowCopy(pane_->GetList()->GetCurrentRow());
    if (!row || row->done) return;
    CQuoteItem edited = row->AsQuoteItem();
    BcdAmount amount = row->max_asset;
    try {
        CQuoteReplyDlg dlg(edited, row->IsSell(), QStringLiteral("Edit Saved Order"), &amount, this, QString(),
                           manager_);
        if (dlg.exec() != QDialog::Accepted) return;
    } catch (const XHandle&) {
        return; // the instrument left the program's list meanwhile
    }
    // The amount follows the edited quantity and price; one that does not fit keeps the saved order.
    if (!TakeEditedOrder(*row, edited, amount, OrderRequestLookups::Live())) {
        row->message = QString::fromLatin1(kAmountTooLarge);
        row->selected = false;
    }
    DSLockGuard lock(cache_->GetManager(), "CSavedOrdersDlg::OnEditSavedOrder");
    // Also reached after a refusal, to show the message and remove the tick; the order's own
    // fields are then still the earlier ones.
    cache_->WriteBack(*row);
}

void RegisterSavedOrderDialogs()
{
    // The mode is captured by value because the factory runs after the loop has ended. Dialog 5486
    // deactivates and 5488 restores.
    for (int mode : {1, 0})
        RegisterStripDialog(mode ? 5486 : 5488, [mode](QWidget* parent) {
            CSavedOrdersDlg dlg(mode, parent);
            dlg.Create();
            dlg.exec();
        });
}
