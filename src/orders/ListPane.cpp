/*
 * Joins a fixed-column header and an embedded list into one control. A table is handed over first;
 * Create then opens an owned one that is still closed, makes it the list's model and lays the list
 * out below the header. The destructor goes the other way: model off, list deleted, owned table
 * last.
 */
#include "ListPane.h"

#include "Controls.h"
#include "DSConnectionManager.h"
#include "DSTableBase.h"

namespace {
constexpr std::uint32_t kDropTargetStyle = 0x2;
}

CListPaneWnd::CListPaneWnd(FixedColumnSet* columns, std::uint32_t style, QWidget* parent)
    : CListPaneWnd(columns, style, parent, nullptr)
{
}

CListPaneWnd::CListPaneWnd(FixedColumnSet* columns, std::uint32_t style, QWidget* parent, CFEListWnd* list)
    : FixedHeaderWnd(style, columns, parent),
      list_(list ? list : new CFEListWnd(style & ~kDropTargetStyle, this))
{
    if (list_->parentWidget() != this)
        list_->setParent(this);
    SetControlId(list_, kListChildId);
    list_->SetColumns(GetColumns());
}

CListPaneWnd::~CListPaneWnd()
{
    // The list lets go of the model before anything it shows goes away.
    list_->SetModel(nullptr);
    delete list_;
    list_ = nullptr;
    ownTable_.reset();
}

void CListPaneWnd::AdoptTable(std::unique_ptr<DSTableBase> table)
{
    // The assignment below deletes the old owned table, so a list that still shows it must let go
    // first.
    if (table_ == ownTable_.get() && list_->GetModel() == table_)
        list_->SetModel(nullptr);
    ownTable_ = std::move(table);
    table_ = ownTable_.get();
}

void CListPaneWnd::Create(QWidget* parent, int id, const QRect& rect)
{
    if (ownTable_ && ownTable_->GetState() == DSDataSource::Closed)
        ownTable_->OpenDynamic();
    if (table_)
        list_->SetModel(table_);
    if (parent && parentWidget() != parent)
        setParent(parent);
    SetControlId(this, id);
    if (rect.isValid())
        setGeometry(rect);
    FixedHeaderWnd::Create();
    list_->Create();
    const int hh = GetColumns()->GetHeaderHeight();
    // In a pane 100 high with a header of 20 the list gets 80; a header taller than the pane gives
    // 0, not a negative height.
    list_->setGeometry(0, hh, width(), std::max(0, height() - hh));
    show();
}

std::uint32_t CListPaneWnd::GetMenuFlags() { return list_->GetMenuFlags(); }
void CListPaneWnd::SetMenuFlags(std::uint32_t bits) { list_->SetMenuFlags(bits); }
ViewRateMenu& CListPaneWnd::GetRateMenu() { return list_->GetRateMenu(); }
QString CListPaneWnd::GetSettingsKey() { return list_->GetSettingsKey(); }
LogFont CListPaneWnd::GetLogFont() { return list_->GetLogFont(); }

QRect ListPaneRectInFrame(const QRect& frame)
{
    // A frame of 100 by 50 at 0,0 gives a pane of 95 by 45 at 2,2.
    return frame.adjusted(2, 2, -3, -3);
}
