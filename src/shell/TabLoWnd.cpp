#include "TabLoWnd.h"

#include "CFEDataObject.h"
#include "Controls.h"
#include "HelpViewer.h"
#include "Profile.h"

#include <QEvent>
#include <QLayout>
#include <QTabBar>

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

const QString kVisibleTabsKey = QStringLiteral("VisibleTabs");
constexpr int kCommunicationsControlId = 5225;
// Room between a page and the strip's edge besides the label.
constexpr int kPageExtraHeight = 15;

// The help topic of each page that has no help context id of its own: F1 on it opens its section
// of the lower pages' help rather than the contents.
QString LowerPageHelpTopic(const char* dialogClass)
{
    static const std::pair<const char*, const char*> topics[] = {
        {"CStockBuyOrderDlg", "order"},      {"CStockSellOrderDlg", "order"}, {"CAssetWithDrawDlg", "withdrawal"},
        {"CIssueAdminDlg", "instrument"},    {"CFirmAdminDlg", "firm"},       {"CNewsAdminDlg", "news"},
        {"CWksAdminDlg", "wks"},             {"CRegAdminDlg", "registry"},    {"CRevokeAdminDlg", "revoke"},
        {"CEventAdminDlg", "event"},         {"CMessageAdminDlg", "message"},
    };
    for (const auto& [name, place] : topics)
        if (dialogClass && std::strcmp(dialogClass, name) == 0)
            return QStringLiteral("lowertabs.html#") + QLatin1String(place);
    return QString();
}

const LowerTabInfo* LowerTabByCode(int code)
{
    for (const LowerTabInfo& info : LowerTabTable())
        if (info.openCode == code)
            return &info;
    return nullptr;
}

} // namespace

CTabLoWnd::CTabLoWnd(QWidget* parent) : TabStrip(QStringLiteral("TabLoWnd"), parent)
{
    for (const LowerTabInfo& info : LowerTabTable())
        AddActivateCommand(info.command, info.title);
    // Commands of pages no factory row makes: they find no tab.
    AddActivateCommand(kBondBuyOrderCommand, QStringLiteral(" Bond Buy Order  "));
    AddActivateCommand(kBondSellOrderCommand, QStringLiteral(" Bond Sell Order  "));
}

CTabLoWnd::~CTabLoWnd() { SaveVisibleTabs(); }

int CTabLoWnd::Create(QWidget* parent, const QRect& rect, int controlId)
{
    if (parent)
        setParent(parent);
    SetControlId(this, controlId);
    setGeometry(rect);
    CFETabCtrl::Create();
    const QString stored = QStringView(
        AppProfile().GetString(Section().toStdU16String(), kVisibleTabsKey.toStdU16String())).toString();
    BuildTabs(LowerTabTitles(), stored);
    return 1;
}

TabEntry CTabLoWnd::CreateTab(const QString& title, int position)
{
    const LowerTabInfo* info = FindLowerTab(title);
    if (!info)
        return TabEntry{nullptr, title, 0, position};
    const bool gate = AppProfile().GetInt(u"Options", u"ShowGateOrders", 0) != 0;
    CFECurDlg* page = MakeLowerTabPage(LowerTabContext{this, *info, gate});
    if (page) {
        page->hide();
        SetWindowHelpId(page, info->helpId);
        if (info->helpId == -1)
            page->setProperty(kHelpTopicProperty, LowerPageHelpTopic(info->dialogClass));
        if (info->templateId == static_cast<unsigned>(kCommunicationsControlId))
            SetControlId(page, kCommunicationsControlId);
    }
    return TabEntry{page, title, 0, position};
}

void CTabLoWnd::ActivateTab(const QString& title)
{
    if (!HasTab(title))
        return;
    if (fit_)
        fit_(true);
    TabStrip::ActivateTab(title);
    // Opened by its key (F9, F10), menu item or a double-clicked row, the page takes the typing at
    // once, in its first entry field (not a button or a read-only field before it).
    if (QWidget* page = FindWindowByTitle(title); page && page->isVisible())
        FocusFirstEntryField(page);
}

QSize CTabLoWnd::GetRequiredSize()
{
    int width = 0;
    int height = 0;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        auto* page = dynamic_cast<CFECurDlg*>(entries_[i].window);
        if (!page)
            continue;
        const QSize s = page->GetPreferredSize();
        const int label = TabBar()->tabRect(static_cast<int>(i)).height();
        width = std::max(width, s.width());
        height = std::max(height, label + kPageExtraHeight + s.height());
    }
    return {width, height};
}

QSize CTabLoWnd::PageMinimum(QWidget* page)
{
    if (!page)
        return {0, 0};
    // A laid-out page shrinks to its layout's minimum; a page of placed controls needs its size.
    QSize need(0, 0);
    if (page->layout())
        need = page->minimumSizeHint();
    else if (auto* dlg = dynamic_cast<CFECurDlg*>(page))
        need = dlg->GetPreferredSize();
    return need.expandedTo(page->minimumSize()).expandedTo(QSize(0, 0));
}

QSize CTabLoWnd::ShownPageMinimum()
{
    QWidget* page = GetPage(GetCurSel());
    return page ? StripSizeFor(PageMinimum(page)) : QSize(0, 0);
}

int CTabLoWnd::WidestPageMinimum()
{
    int width = 0;
    for (const TabEntry& entry : entries_)
        width = std::max(width, PageMinimum(entry.window).width());
    return width > 0 ? StripSizeFor(QSize(width, 0)).width() : 0;
}

void CTabLoWnd::UpdateMinimum()
{
    const QSize need = ShownPageMinimum();
    if (need == minimumSize())
        return;
    setMinimumSize(need);
    // A smaller minimum resizes nothing by itself: the scrolled area around the strip lays it out
    // again, so a bar the former page needed goes.
    updateGeometry();
}

void CTabLoWnd::ShowPage(int index)
{
    TabStrip::ShowPage(index);
    UpdateMinimum();
}

void CTabLoWnd::SetLabelsTop(int y)
{
    labelsTop_ = std::max(0, y);
    PlaceLabels();
}

void CTabLoWnd::PlaceLabels()
{
    QTabBar* bar = TabBar();
    // The strip's own layout puts the labels at its top; scrolled, they move down to stay in view
    // over the page (whose rows scroll under them, none hidden for good), drawn on their own
    // background.
    bar->move(bar->x(), labelsTop_);
    bar->setAutoFillBackground(labelsTop_ > 0);
    if (labelsTop_ > 0) bar->raise();
}

void CTabLoWnd::resizeEvent(QResizeEvent* e)
{
    TabStrip::resizeEvent(e);
    PlaceLabels();
}

bool CTabLoWnd::event(QEvent* e)
{
    // The shown page's layout changed its minimum (a list filled a combo box, the page restacked).
    if (e->type() == QEvent::LayoutRequest)
        UpdateMinimum();
    return TabStrip::event(e);
}

int CTabLoWnd::OpenTabWithItem(int code, CTabLoWnd* strip, CFEDataObject* item)
{
    if (!strip)
        return 0;
    const LowerTabInfo* info = LowerTabByCode(code);
    if (!info || code < 1 || code > 6)
        return 0;
    auto* page = dynamic_cast<CFECurDlg*>(strip->FindWindowByTitle(info->title));
    if (!page)
        return 0;
    // What the page's activate command does, without the route through the current page.
    strip->ActivateTab(info->title);
    if (item)
        page->ConsumeData(*item, 0, 0);
    return 1;
}

bool CTabLoWnd::RunTabsOrder()
{
    if (!ApplyTabsOrder())
        return false;
    if (!entries_.empty()) {
        SortEntries();
        SelectTab(0);
    }
    RebuildMenu();
    if (restoreLayout_)
        restoreLayout_();
    return true;
}

int OpenTabWithItemInPane(int code, CTabLoWnd* lower, CTabUpWnd* upper, CFEDataObject* item)
{
    if (CTabLoWnd::OpenTabWithItem(code, lower, item))
        return 1;
    return CTabUpWnd::OpenTabWithItem(code, upper, item);
}
