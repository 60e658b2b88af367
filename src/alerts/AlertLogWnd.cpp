/*
 * Shows the alert log of CAlertsDataEnv as a list, newest alert first. AlertLogModel keeps no list
 * of its own: SelectRow copies one record into current_ under the log's lock, and the cell methods
 * then answer from that copy. Mouse input in CAlertLogList is turned into row numbers and goes to
 * MarkRow or ActivateRow. Changes come back through OnAlertsReset, which queues a re-read.
 * CAlertLogWnd owns the model and ties model, list, header and environment together, and takes
 * them apart in a set order.
 */
#include "AlertLogWnd.h"

#include "AlertBoxWnd.h"
#include "AlertsArea.h"
#include "ColumnSet.h"
#include "Controls.h"
#include "DSConnectionManager.h"
#include "WindowMessages.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>

// ---- the model ------------------------------------------------------------------------------

QString AlertLogCellText(const CAlertItem& a, std::int32_t column)
{
    // The numbers are positions in kAlertLogColumns. Column 1 has no text and falls to the
    // default, as DrawCell paints it.
    switch (column) {
    case 0: return QStringView(a.FiredTime.FormatDateTime()).toString();
    case 2: return a.Message;
    case 3: return a.Firm;
    case 4: return a.Price;
    case 5: return a.Currency;
    case 6: return a.Quantity;
    case 7: return a.TypeName;
    case 8: {
        QString note = a.MessageText;
        // Each character is replaced by itself, so a CR LF pair leaves two spaces.
        note.replace(QLatin1Char('\r'), QLatin1Char(' '));
        note.replace(QLatin1Char('\n'), QLatin1Char(' '));
        return note;
    }
    default: return {};
    }
}

AlertLogModel::AlertLogModel(DSConnectionManager& manager) : DSTableBase(manager) {}

AlertLogModel::~AlertLogModel()
{
    // Without this the environment would go on notifying a model that no longer exists.
    if (env_) env_->RemoveLogView(this);
}

void AlertLogModel::Attach(CAlertsDataEnv* env)
{
    // Leaves the earlier environment first, so a model is not told about two logs. A null env just
    // detaches it.
    if (env_ && env_ != env) env_->RemoveLogView(this);
    env_ = env;
    notify_ = env != nullptr;
    if (env_) env_->AddLogView(this);
}

void AlertLogModel::OnAlertsReset()
{
    // The firing thread holds LogAlerts: the list re-reads on the user-interface thread, under the
    // Data-Server lock, once the alert lists are free.
    QMetaObject::invokeMethod(
        &poster_,
        [this] {
            DSLockGuard lock(GetManager(), "AlertLogModel::Reset");
            NotifyReset();
        },
        Qt::QueuedConnection);
}

void AlertLogModel::OnEnvironmentGone()
{
    // Clearing the pointer is enough here; it also keeps the destructor from calling RemoveLogView
    // on an environment that has gone.
    env_ = nullptr;
    notify_ = false;
}

std::int32_t AlertLogModel::GetRowCount()
{
    if (!env_) return 0;
    AlertsEnvLock lock(env_->LogAlerts);
    return static_cast<std::int32_t>(env_->LogAlerts.records.size());
}

// Makes a row current for the cell methods, which have to be called after it. A row out of range
// returns 0 and leaves current_ at the earlier record.
int AlertLogModel::SelectRow(std::int32_t r)
{
    if (!env_) return 0;
    AlertsEnvLock lock(env_->LogAlerts);
    const auto& list = env_->LogAlerts.records;
    const auto count = static_cast<std::int32_t>(list.size());
    if (r < 0 || r >= count) return 0;
    // New alerts are appended, so counting from the end puts them on top: with 5 records, row 0 is
    // index 4 and row 4 is index 0.
    current_ = list[static_cast<std::size_t>(count - 1 - r)];
    return 1;
}

void AlertLogModel::GetCellText(std::int32_t column, QString& text, const CurRate*)
{
    text = AlertLogCellText(current_, column);
}

void AlertLogModel::GetListCellText(std::int32_t column, QString& text, const CurRate*)
{
    text = AlertLogCellText(current_, column);
}

int AlertLogModel::IsCellEmphasized(std::int32_t column)
{
    // The "Alert" text is bold when the alert has an action.
    return column == 2 && (current_.ShowMessage != 0 || current_.Option != 0);
}

int AlertLogModel::DrawCell(void* painter, const void* rect, std::int32_t column)
{
    if (column != 1 || !painter || !rect) return 0;
    auto& p = *static_cast<QPainter*>(painter);
    const QRect& cell = *static_cast<const QRect*>(rect);
    // Measuring and placing change the card, so they work on a copy and leave current_ alone for
    // the other cells of the row.
    CAlertItem card = current_;
    MeasureAlertCard(card, p.font());
    const int h = card.CardRect.bottom;
    // Centres the card and keeps it inside the cell. At cell top 100 and height 40, a card 30 high
    // gets offset 5 and spans 105 to 135; one 60 high gets offset 0 and ends at 140.
    card.CardRect = AlertRect{cell.left(), cell.top() + std::max(0, (cell.height() - h) / 2),
                              cell.left() + std::min(card.CardRect.right, cell.width()),
                              cell.top() + std::max(0, (cell.height() - h) / 2) + std::min(h, cell.height())};
    // Save and restore confine the clip to this cell; otherwise it would stay on the painter for
    // the next ones.
    p.save();
    p.setClipRect(cell);
    DrawAlertCard(p, card, p.font());
    p.restore();
    return 1;
}

bool AlertLogModel::MarkRow(std::int32_t row, bool shift)
{
    if (!SelectRow(row) || !env_) return false;
    {
        DSLockGuard lock(GetManager(), "AlertLogModel::MarkRow");
        AlertsEnvLock logLock(env_->LogAlerts);
        auto& list = env_->LogAlerts.records;
        const auto count = static_cast<std::int32_t>(list.size());
        // Checked again because SelectRow released its lock before returning, and the log may have
        // become shorter since. Negative rows were already refused there.
        if (row >= count) return false;
        CAlertItem& pressed = list[static_cast<std::size_t>(count - 1 - row)];
        if (shift) {
            // With Shift the whole log takes the opposite of the pressed row's mark: pressing a
            // marked row clears all, pressing an unmarked one marks all.
            const std::int32_t mark = pressed.Selected ? 0 : 1;
            for (CAlertItem& a : list) a.Selected = mark;
        } else {
            pressed.Selected = pressed.Selected ? 0 : 1;
        }
    }
    // Called after the block has released both locks.
    env_->RefreshLogViews();
    return true;
}

bool AlertLogModel::ActivateRow(std::int32_t row, bool click, QWidget* window)
{
    if (!env_ || !SelectRow(row)) return false;
    // Activate may wait for data and run a callback or a drag; a SelectRow during that time would
    // overwrite current_, so it works from its own copy. The return value says that the row
    // existed, not that anything opened.
    const CAlertItem copy = current_;
    copy.Activate(env_->GetActivationTarget(), click ? 1 : 0, window);
    return true;
}

// ---- the list -------------------------------------------------------------------------------

void CAlertLogList::DragRow(std::int32_t row)
{
    // With a null window, Activate uses the clipboard target's own drag and posts no release.
    if (AlertLogModel* m = Model()) m->ActivateRow(row, false, nullptr);
}

void CAlertLogList::mousePressEvent(QMouseEvent* e)
{
    pressMarked_ = false;
    if (e->button() != Qt::RightButton || !Model()) return CFEListWnd::mousePressEvent(e);
    // A right press on a row marks it in place of opening the list's menu.
    setFocus(Qt::MouseFocusReason);
    // With rows 20 high and the first visible row 10, a press at y 45 gives 2 + 10 = row 12. The
    // max keeps a height of 0 from dividing by zero.
    const std::int32_t row = e->position().toPoint().y() / std::max(1, GetRowHeight()) + GetFirstRow();
    pressMarked_ = Model()->MarkRow(row, e->modifiers() & Qt::ShiftModifier);
    // A press below the last row marks nothing, so the list handles it as usual and its menu can
    // open.
    if (!pressMarked_) CFEListWnd::mousePressEvent(e);
}

void CAlertLogList::contextMenuEvent(QContextMenuEvent* e)
{
    // Swallows the menu request that belongs to a marking press. A request from the keyboard still
    // opens the menu.
    if (e->reason() == QContextMenuEvent::Mouse && pressMarked_) {
        pressMarked_ = false;
        e->accept();
        return;
    }
    CFEListWnd::contextMenuEvent(e);
}

void CAlertLogList::mouseDoubleClickEvent(QMouseEvent* e)
{
    CFEListWnd::mouseDoubleClickEvent(e);
    if (e->button() != Qt::LeftButton || !Model()) return;
    const std::int32_t row = e->position().toPoint().y() / std::max(1, GetRowHeight()) + GetFirstRow();
    if (row < Model()->GetRowCount()) Model()->ActivateRow(row, true, nullptr);
}

// ---- the window -----------------------------------------------------------------------------

namespace {

// The order sets the column numbers used by AlertLogCellText, IsCellEmphasized and DrawCell;
// moving an entry means changing all three.
const ColumnRecord kAlertLogColumns[] = {
    {u"88/88/88 88:88:88", 1, 0x100, u"Moment"}, // as FormatDateTime writes it, seconds included
    {u"XXXXXXXXXXXXXXXX", 100, 0, u"Icon"},
    {u"WWWWWWWWWWWWWWWWWWW", 100, 0, u"Alert"},
    {u"XXXXXXX", 100, 1, u"Firm"},
    {u"99999999999.99999", 100, 2, u"Price"},
    {u"WWWW", 100, 1, u"Curr"},
    {u"999999999", 100, 2, u"Quantity"},
    {u"XXXXXXXXXXXX", 100, 0, u"Type"},
    {u"XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX", 100, 0, u"Note"},
};

class AlertLogColumnSet final : public ColumnSet {
public:
    AlertLogColumnSet() { InitFromTable(kAlertLogColumns); }
};

class CAlertLogHeader final : public HeaderedListWnd {
public:
    explicit CAlertLogHeader(CAlertLogList* list) : HeaderedListWnd(0x20, new AlertLogColumnSet, nullptr, list) {}
};

const DropAcceptEntry kNoSources[] = {{0, nullptr, nullptr}};

} // namespace

CAlertLogWnd::CAlertLogWnd(CAlertsDataEnv* env)
    : CFECurWnd(0), model_(env ? env->Manager() : TheDSConnectionManager())
{
    setObjectName(QStringLiteral("CAlertLogWnd"));
    list_ = new CAlertLogList;
    header_ = new CAlertLogHeader(list_);
    header_->setParent(this);
    SetControlId(header_, 1000);
    list_->SetModel(&model_);
    header_->Create();
    header_->show();
    if (env) Attach(env);
}

CAlertLogWnd::~CAlertLogWnd()
{
    // The list leaves the model's listeners before the model goes.
    if (list_) list_->SetModel(nullptr);
    // Deleted here rather than left to the parent: child widgets are destroyed by the base class,
    // after the member model_ has already gone.
    delete header_;
}

void CAlertLogWnd::Attach(CAlertsDataEnv* env)
{
    {
        DSLockGuard lock(model_.GetManager(), "CAlertLogWnd::Attach");
        model_.Attach(env);
    }
    // Queued for a null env as well, so the list re-reads and finds no rows.
    model_.OnAlertsReset();
}

LogFont CAlertLogWnd::GetLogFont() { return list_ ? list_->GetLogFont() : CFECurWnd::GetLogFont(); }

const DropAcceptEntry* CAlertLogWnd::GetAcceptTable() { return kNoSources; }

std::intptr_t CAlertLogWnd::OnMessage(FeMessage& m)
{
    if (m.message == UM_RESETCURRENCY && list_) list_->update();
    return CFECurWnd::OnMessage(m);
}

void CAlertLogWnd::resizeEvent(QResizeEvent* e)
{
    CFECurWnd::resizeEvent(e);
    if (header_) header_->setGeometry(0, 0, e->size().width(), e->size().height());
}
