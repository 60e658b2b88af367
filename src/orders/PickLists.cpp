#include "PickLists.h"

#include "ColumnSets.h"
#include "DSTableBase.h"
#include "ListVariants.h"
#include "OrderEntry.h"
#include "WindowMessages.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

namespace {

const QEvent::Type kPickResizeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

} // namespace

QString PickListTitle(PickListVariant variant)
{
    switch (variant) {
    case PickListVariant::Asks: return QStringLiteral("Asks");
    case PickListVariant::Bids: return QStringLiteral("Bids");
    default: return QString();
    }
}

std::intptr_t PickListLParam(PickListVariant variant) { return variant == PickListVariant::Bids ? 66 : 65; }

PickListSize ComputePickListSize(std::int32_t rowCount, const PickListMetrics& m)
{
    PickListSize out;
    if (rowCount <= 0) {
        out.close = true;
        return out;
    }
    out.rows = std::min(rowCount, PICK_LIST_MAX_ROWS);
    out.scrollBar = rowCount > PICK_LIST_MAX_ROWS;
    const int width = m.columnsWidth + 2 * m.frameWidth + (out.scrollBar ? m.scrollBarWidth : 0);
    const int height = m.captionHeight + 2 * m.frameHeight + out.rows * m.rowHeight;
    out.size = QSize(width, height);
    return out;
}

bool SendPick(DSTableBase& model, std::int32_t row, WindowId owner, std::intptr_t lparam)
{
    std::uint32_t id = 0;
    {
        DSLockGuard lock(model.GetManager(), "SendPick");
        if (!model.SelectRow(row)) return false;
        id = static_cast<std::uint32_t>(model.GetCurrentId());
    }
    // Sent outside the lock: the owner reads its own lists while it handles the pick.
    if (WindowTarget* target = GetWindowTarget()) target->Send(owner, UM_PICKQUOTE, id, lparam);
    return true;
}

// ---- the window ---------------------------------------------------------------------------------

CPickListWnd::CPickListWnd(PickListVariant variant)
    : CFEListWnd(0, nullptr), variant_(variant), columns_(std::make_unique<QuoteBookColumnSet>())
{
    SetColumns(columns_.get());
}

CPickListWnd::~CPickListWnd()
{
    DetachModel();
    SetColumns(nullptr);
}

void CPickListWnd::CreatePickList(const QRect& rect, WindowId owner, QWidget* parent, DSTableBase* model)
{
    owner_ = owner;
    lastRowCount_ = -1;
    setParent(parent, Qt::Tool | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    setWindowTitle(PickListTitle(variant_));
    setGeometry(rect);
    SetModel(model);
    Create();
    RecalcRowHeight();
    RecalcSize();
}

PickListMetrics CPickListWnd::Metrics()
{
    PickListMetrics m;
    // The window system draws the frame and the caption outside the client area Qt sizes. The
    // framework's list keeps its vertical scroll bar's place at all times (the bar is disabled
    // while nothing scrolls), so that width belongs to every size.
    const int bar = VertScrollBar() ? VertScrollBar()->sizeHint().width() : 0;
    m.columnsWidth = columns_->GetTotalWidth() + bar;
    m.rowHeight = GetRowHeight();
    return m;
}

void CPickListWnd::RecalcSize()
{
    DSTableBase* model = GetModel();
    const std::int32_t count = model ? model->GetRowCount() : 0;
    const PickListSize size = ComputePickListSize(count, Metrics());
    if (size.close) {
        QTimer::singleShot(0, this, [this] { close(); });
        return;
    }
    if (count != lastRowCount_) {
        lastRowCount_ = count;
        resize(size.size);
    }
}

void CPickListWnd::Pick()
{
    if (DSTableBase* model = GetModel()) SendPick(*model, GetCurrentRow(), owner_, PickListLParam(variant_));
    close();
}

void CPickListWnd::RequestResize() { QCoreApplication::postEvent(this, new QEvent(kPickResizeEvent)); }

void CPickListWnd::OnEnterKey() { Pick(); }

bool CPickListWnd::OnEscapeKey()
{
    close();
    return true;
}

void CPickListWnd::OnRowInsertedOrDeleted(std::int32_t row, std::int32_t kind)
{
    CFEListWnd::OnRowInsertedOrDeleted(row, kind);
    RequestResize();
}

void CPickListWnd::OnModelReset()
{
    CFEListWnd::OnModelReset();
    RequestResize();
}

void CPickListWnd::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) return;
    mousePressEvent(e); // the row under the pointer becomes current
    Pick();
}

bool CPickListWnd::event(QEvent* e)
{
    if (e->type() == kPickResizeEvent) {
        RecalcSize();
        if (variant_ == PickListVariant::QuoteDialog && onEmptyChanged) {
            DSTableBase* model = GetModel();
            onEmptyChanged(!model || model->GetRowCount() == 0);
        }
        return true;
    }
    if (e->type() == QEvent::WindowDeactivate && isVisible()) {
        // A click elsewhere ends the list without a pick.
        QTimer::singleShot(0, this, [this] { close(); });
    }
    // So does a click on another of the program's windows before the window system made the list
    // the active window (then no deactivation comes): the program's mouse presses are watched
    // while the list shows.
    if (e->type() == QEvent::Show) qApp->installEventFilter(this);
    else if (e->type() == QEvent::Hide) qApp->removeEventFilter(this);
    return CFEListWnd::event(e);
}

bool CPickListWnd::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::MouseButtonPress && isVisible() && watched->isWidgetType()) {
        const QWidget* at = static_cast<QWidget*>(watched)->window();
        // Not the list's own parts, nor a menu the list opened.
        if (at != this && at->windowType() != Qt::Popup) QTimer::singleShot(0, this, [this] { close(); });
    }
    return CFEListWnd::eventFilter(watched, e);
}

// ---- the own-orders pane ------------------------------------------------------------------------

COwnOrdersPane::COwnOrdersPane(QuoteEntrySide& side)
    : CListPaneWnd(new OrderBookColumnSet(), Style, nullptr, new CBSOListWnd(Style & ~0x2u)), side_(side)
{
    SetTable(&side_.Source());
}

COwnOrdersPane::~COwnOrdersPane() = default;

void COwnOrdersPane::CreateOver(QWidget* dialog, const QRect& frame)
{
    if (side_.Source().GetState() == DSDataSource::Closed) side_.Source().OpenDynamic();
    Create(dialog, ControlId, frame);
}

std::uint16_t COwnOrdersPane::GetCommandId() { return GetList()->GetCommandId(); }
