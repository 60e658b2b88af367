/*
 * Runs a strip of tabs whose pages are looked up by title, and builds on it the upper strip, which
 * also keeps a hot line and an alert box below its pages. The shared state is entries_, where each
 * entry ties a title and its window to a label position. BuildTabs fills it from the stored list,
 * ApplyTabsOrder rebuilds it after the dialog, and SaveVisibleTabs writes the titles back when the
 * upper strip is destroyed. The entries stand in creation or label order during a build and in
 * title order afterwards, and sorted_ tells the lookups which holds. A label is therefore
 * addressed by an entry's position, not by its index in the vector.
 */
#include "TabUpWnd.h"

#include <atomic>

#include "CFEDataObject.h"
#include "ColorRef.h"
#include "ColorTable.h"
#include "Controls.h"
#include "ListPrint.h"
#include "Menus.h"
#include "OptionPages.h"
#include "Profile.h"
#include "ProfileWriteGuard.h"
#include "ResourceIds.h"
#include "TabsOrderDlg.h"
#include "UiGuard.h"
#include "ViewRate.h"
#include "XHandle.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QPainter>
#include <QResizeEvent>
#include <QTabBar>

#include <algorithm>
#include <map>

namespace {

const QString kVisibleTabsKey = QStringLiteral("VisibleTabs");
const QString kAlertsSection = QStringLiteral("Alerts");
const QString kShowAlertBoxKey = QStringLiteral("ShowAlertBox");
const QString kTabsOrderText = QStringLiteral("&Tabs Order...");

// Colour items of a label's group.
constexpr std::int32_t kStripeItem = 3;
constexpr std::int32_t kTextItem = 5;

// One runner for all strips, handed to the Tabs Order dialog each time it is run.
vorna::detail::TabStrip::TabsOrderRunner& TheTabsOrderRunner()
{
    static vorna::detail::TabStrip::TabsOrderRunner runner;
    return runner;
}

std::map<QString, CTabUpWnd::Relayout>& Relayouts()
{
    static std::map<QString, CTabUpWnd::Relayout> relayouts;
    return relayouts;
}

std::map<QString, CTabUpWnd::OrderTabsSetter>& OrderTabsSetters()
{
    static std::map<QString, CTabUpWnd::OrderTabsSetter> setters;
    return setters;
}

// Falls back to the palette colour when there is no colour table or the lookup throws XHandle, so
// one group without a colour does not stop the painting of the other labels.
QColor GroupColor(std::int32_t group, std::int32_t item, const QColor& fallback)
{
    if (!theColorTable)
        return fallback;
    try {
        return ToQColor(theColorTable->GetColor(group, item));
    } catch (const XHandle&) {
        return fallback;
    }
}

// Sorting and the binary search in FindTabIndex must share this comparison; with different orders,
// existing titles would not be found.
bool TitleLess(const TabEntry& a, const TabEntry& b) { return a.title < b.title; } // code-unit order

} // namespace

namespace vorna::detail {

int NextTabControlId()
{
    // Above the ids of the strip's own hot line and alert box, so a control id names one window.
    static std::atomic<int> counter{kAlertBoxControlId};
    // Incremented before use, so the first page gets kAlertBoxControlId + 1. Numbers are not
    // handed out again: a page that a Tabs Order creates anew gets a fresh one.
    return ++counter;
}

TabStrip::TabStrip(QString section, QWidget* parent) : CFETabCtrl(0, parent), section_(std::move(section))
{
    // The call is virtual and happens when the command arrives, so the derived strip's
    // RunTabsOrder runs even though the handler is installed in the base constructor.
    HandleCommand(ID_TABS_ORDER, [this] { RunTabsOrder(); });
}

TabStrip::~TabStrip() = default;

// The cast is valid because the strip itself is not const here. The pointer leads into entries_,
// so adding, erasing or sorting entries makes it stale.
TabEntry* TabStrip::FindEntry(const QString& title)
{
    return const_cast<TabEntry*>(static_cast<const TabStrip*>(this)->FindEntry(title));
}

const TabEntry* TabStrip::FindEntry(const QString& title) const
{
    const int i = FindTabIndex(title);
    return i < 0 ? nullptr : &entries_[static_cast<std::size_t>(i)];
}

// Gives the index in entries_, which is not the label position, or -1 for an unknown title.
int TabStrip::FindTabIndex(const QString& title) const
{
    if (sorted_) {
        TabEntry key;
        key.title = title;
        const auto it = std::lower_bound(entries_.begin(), entries_.end(), key, TitleLess);
        // lower_bound yields the first title not less than the key, so equality still has to be
        // tested: with "  News  " and "  Reports  " present, a search for "  Orders  " stops at "
        // Reports  ".
        return it != entries_.end() && it->title == title ? static_cast<int>(it - entries_.begin()) : -1;
    }
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].title == title)
            return static_cast<int>(i);
    return -1;
}

QWidget* TabStrip::FindWindowByTitle(const QString& title) const
{
    const TabEntry* e = FindEntry(title);
    return e ? e->window : nullptr;
}

bool TabStrip::HasTab(const QString& title) const { return FindEntry(title) != nullptr; }

// Puts each entry in the slot of its position, then reads the slots from left to right: A at 2, B
// at 0 and C at 1 give B, C, A. An entry whose position lies outside the labels, such as one
// refused by the label limit, is left out.
QStringList TabStrip::LabelTitles() const
{
    std::vector<const TabEntry*> byPosition(static_cast<std::size_t>(GetItemCount()), nullptr);
    for (const TabEntry& e : entries_)
        if (e.position >= 0 && e.position < GetItemCount())
            byPosition[static_cast<std::size_t>(e.position)] = &e;
    QStringList titles;
    for (const TabEntry* e : byPosition)
        if (e)
            titles.push_back(e->title);
    return titles;
}

void TabStrip::ActivateTab(const QString& title)
{
    if (const TabEntry* e = FindEntry(title))
        SelectTab(e->position);
}

// Appends at the end, so callers must insert in ascending position for label index and entry
// position to agree.
void TabStrip::InsertTab(const TabEntry& entry) { InsertItem(GetItemCount(), entry.title, entry.window); }

// Creates the pages in factory order first and adds the labels in planned order second. If the
// plan creates A and C with the labels C, A, the entries start as A 0, C 1 and end as A 1, C 0.
// `between` runs before the title at index `split`, whether or not the titles around it get a
// page.
void TabStrip::BuildTabs(const QStringList& factoryTitles, const QString& stored, int split,
                         const std::function<void()>& between)
{
    entries_.clear();
    // Entries are now appended in factory order, so lookups must scan one by one until SortEntries
    // has run.
    sorted_ = false;
    const TabList::Plan plan = TabList::PlanTabs(factoryTitles, stored);
    for (int i = 0; i < factoryTitles.size(); ++i) {
        if (split > 0 && i == split && between)
            between();
        const QString& title = factoryTitles[i];
        allTitles_.push_back(title);
        if (plan.create.contains(title))
            entries_.push_back(CreateTab(title, static_cast<int>(entries_.size())));
    }
    // Labels in the stored order; positions follow the labels.
    for (int label = 0; label < plan.labels.size(); ++label)
        if (TabEntry* e = FindEntry(plan.labels[label])) {
            e->position = label;
            InsertTab(*e);
        }
    if (GetItemCount() > 0)
        SelectTab(0);
    // Sorting moves whole entries and their positions go with them, so the labels still find their
    // pages.
    SortEntries();
}

void TabStrip::SortEntries()
{
    std::sort(entries_.begin(), entries_.end(), TitleLess);
    sorted_ = true;
}

// A command of 0 gets no handler; the "  Legal Limits  " row has 0 and is given its own command in
// InstallCommands.
void TabStrip::AddActivateCommand(std::uint16_t command, const QString& title)
{
    if (command == 0)
        return;
    // Captures the title and not the entry, because tabs come and go with each Tabs Order. While
    // the tab is hidden the command does nothing.
    HandleCommand(command, [this, title] { ActivateTab(title); });
    HandleUpdate(command, [this, title](CmdUI& ui) {
        if (const TabEntry* e = FindEntry(title))
            ui.SetRadio(GetCurSel() == e->position);
    });
}

// Takes away labels only; entries_ keeps its entries and window pointers for the rebuild that
// follows.
void TabStrip::DeleteAllLabels()
{
    while (GetItemCount() > 0)
        DeleteItem(GetItemCount() - 1);
}

// Neither deletes the label nor renumbers the other entries, so the caller has to clear the labels
// first and assign new positions afterwards, as ApplyTabsOrder does.
void TabStrip::RemoveTab(const QString& title)
{
    const int i = FindTabIndex(title);
    if (i < 0)
        return;
    QWidget* window = entries_[static_cast<std::size_t>(i)].window;
    // The entry goes first, so a lookup made while the window is being destroyed no longer finds
    // it. Erasing keeps the remaining order, and a sorted list stays searchable.
    entries_.erase(entries_.begin() + i);
    // Destroy is called while the object still has its full type; once its destructor has reached
    // the base class, virtual calls no longer get to the derived window. A null window passes
    // through both casts and the delete without effect.
    if (auto* fe = dynamic_cast<CFECurWnd*>(window))
        fe->Destroy();
    else if (auto* dlg = dynamic_cast<CFECurDlg*>(window))
        dlg->Destroy();
    delete window;
}

void TabStrip::SetTabsOrderRunner(TabsOrderRunner runner) { TheTabsOrderRunner() = std::move(runner); }

// Returns false and changes nothing when the dialog is not accepted. On success entries_ is left
// in label order and unsorted; the caller still has to sort it, select a tab and rebuild the menu.
bool TabStrip::ApplyTabsOrder()
{
    CTabsOrderDlg dlg;
    QStringList existing;
    for (const TabEntry& e : entries_)
        existing.push_back(e.title);
    // Walks the titles in factory order: a tab that exists goes to the slot of its label position,
    // the others to the hidden list.
    for (const QString& title : allTitles_) {
        if (const TabEntry* e = FindEntry(title))
            dlg.VisibleInput()[e->position] = title;
        else
            dlg.HiddenTitles().push_back(title);
    }
    if (dlg.RunModal(TheTabsOrderRunner()) != QDialog::Accepted)
        return false;

    // The labels go before the windows, so no label is left standing for a deleted page.
    DeleteAllLabels();
    const TabList::Rebuild plan = TabList::PlanRebuild(allTitles_, existing, dlg.GetVisibleTitles());
    for (const QString& title : plan.remove)
        RemoveTab(title);
    // Collected in a separate list because FindEntry still has to find the reused pages in
    // entries_. A reused entry is copied with its window pointer, so that page keeps its state.
    std::vector<TabEntry> rebuilt;
    for (std::size_t i = 0; i < plan.labels.size(); ++i) {
        const int position = static_cast<int>(i);
        if (plan.labels[i].create) {
            rebuilt.push_back(CreateTab(plan.labels[i].title, position));
        } else if (TabEntry* e = FindEntry(plan.labels[i].title)) {
            e->position = position;
            rebuilt.push_back(*e);
        }
    }
    entries_ = std::move(rebuilt);
    // The new list follows the labels, not the titles, so binary search would miss entries until
    // the next sort. Inserting in this order makes each label index equal the entry's position.
    sorted_ = false;
    for (const TabEntry& e : entries_)
        InsertTab(e);
    // The pages take their places in the new layout.
    QResizeEvent resize(size(), size());
    // The strip's size has not changed, so Qt would not send a resize by itself. sendEvent
    // delivers before it returns, which is why an event on the stack will do.
    QCoreApplication::sendEvent(this, &resize);
    return true;
}

bool TabStrip::RunTabsOrder()
{
    if (!ApplyTabsOrder())
        return false;
    if (!entries_.empty()) {
        SortEntries();
        SelectTab(0);
    }
    RebuildMenu();
    return true;
}

void TabStrip::RebuildMenu()
{
    if (menuRebuild_)
        menuRebuild_();
}

std::unique_ptr<QMenu> TabStrip::MakeStripMenu()
{
    auto menu = std::make_unique<QMenu>(this);
    AppendMenuItem(menu.get(), ID_TABS_ORDER, kTabsOrderText);
    return menu;
}

// Accepting the event keeps it from going on to the parent widget, which would otherwise be
// offered the same click.
void TabStrip::contextMenuEvent(QContextMenuEvent* e)
{
    e->accept();
    GuardUi([&] {
        std::unique_ptr<QMenu> menu = MakeStripMenu();
        TrackPopupMenu(menu.get(), e->globalPos(), *this);
    });
}

// Saves the labels and deletes the pages, once; saved_ turns a second call into a no-op.
void TabStrip::SaveVisibleTabs()
{
    if (saved_)
        return;
    saved_ = true;
    // Read before any window is deleted, because the list depends on the labels that are still in
    // the strip.
    const QStringList titles = LabelTitles();
    for (TabEntry& e : entries_) {
        QWidget* window = e.window;
        // Cleared before the delete, so a lookup by title during the window's destruction gets
        // null instead of a window that is half gone.
        e.window = nullptr;
        delete window;
    }
    ProfileWriteGuard& guard = WindowProfileWriteGuard();
    if (!guard.IsFailed())
        guard.Write(section_.toStdU16String(), kVisibleTabsKey.toStdU16String(),
                    TabList::Format(titles).toStdU16String());
}

} // namespace vorna::detail

// ---- CTabUpWnd ----

CTabUpWnd::CTabUpWnd(QWidget* parent)
    : TabStrip(QStringLiteral("TabUpWnd"), parent), hotLine_(MakeHotLineHost()), alerts_(MakeAlertsHost())
{
    // Lets eventFilter take over the bar's paint events; the labels are drawn by PaintLabels.
    TabBar()->installEventFilter(this);
    InstallCommands();
}

// The order counts: the alerts are saved first, then the pages are deleted while alerts_ and
// hotLine_ still exist. Left to Qt's child cleanup, the pages would go only after those members,
// although their makers were given the alerts pointer.
CTabUpWnd::~CTabUpWnd()
{
    if (alertsStarted_)
        alerts_->Save();
    SaveVisibleTabs();
    // The bar outlives this destructor's body, and by then the object is no longer a CTabUpWnd
    // whose eventFilter could handle its events.
    TabBar()->removeEventFilter(this);
}

// Runs in the constructor, before any tab exists. That works because the handlers look up their
// tab or dialog each time they are called.
void CTabUpWnd::InstallCommands()
{
    for (const UpperTabInfo& info : UpperTabTable())
        AddActivateCommand(info.command, info.title);
    AddActivateCommand(kLegalLimitCommand, UpperTitles::LegalLimits);

    HandleCommand(ID_TOGGLE_ALERT_BOX, [this] {
        alerts_->ToggleAlertBox();
        ProfileWriteGuard& guard = WindowProfileWriteGuard();
        if (!guard.IsFailed())
            guard.WriteInt(kAlertsSection.toStdU16String(), kShowAlertBoxKey.toStdU16String(),
                           alerts_->IsAlertBoxVisible() ? 1 : 0);
        // The toggle changes only the box's own height; this gives the freed room to the pages or
        // takes it back from them.
        Layout();
    });
    HandleUpdate(ID_TOGGLE_ALERT_BOX, [this](CmdUI& ui) { ui.SetCheck(alerts_->IsAlertBoxVisible() ? 1 : 0); });
    HandleCommand(ID_ALERTS_MANAGER, [this] { alerts_->RunManager(this); });
    HandleCommand(ID_ASSETS_HISTORY, [this] { RunStripDialog(ID_ASSETS_HISTORY, this); });
    for (unsigned id : {ID_DEACTIVATE_ORDERS, ID_RESTORE_ORDERS})
        HandleCommand(id, [this, id] {
            RunStripDialog(id, this);
            // Goes out once the runner has returned, so after the dialog has closed.
            SendFeMessage(window(), UM_ACTIVEWINDOW, 0, 0);
        });
    // A command whose dialog nobody registered does nothing: it is disabled.
    for (unsigned id : {ID_ASSETS_HISTORY, ID_DEACTIVATE_ORDERS, ID_RESTORE_ORDERS})
        HandleUpdate(id, [id](CmdUI& ui) { ui.Enable(HasStripDialog(id)); });
    HandleCommand(ID_UPPER_IGNORED, [] {});
    HandleUpdate(ID_UPPER_IGNORED, [](CmdUI&) {});

    // Makes a handler that brings the titled tab to the front and passes the message on to its
    // window. The message is dropped when the tab is hidden. Title and message are captured by
    // value, since the arguments are gone when the handler runs.
    const auto forward = [this](const QString& title, unsigned message) {
        HandleMessage(message, [this, title, message](FeMessage& m) -> std::intptr_t {
            if (!HasTab(title))
                return 0;
            ActivateTab(title);
            if (auto* fe = AsFeWindow(FindWindowByTitle(title)))
                PostFeMessage(fe->Id(), message, m.wparam, m.lparam);
            return 0;
        });
    };
    forward(UpperTitles::News, UM_SHOWNEWS);
    forward(UpperTitles::Reports, UM_SHOWREPORT);
    HandleMessage(UM_MMNOTICE, [this](FeMessage& m) -> std::intptr_t {
        alerts_->OnMMNotice(m.wparam);
        return 0;
    });
    HandleMessage(UM_OPTIONSCHANGED, [this](FeMessage& m) -> std::intptr_t {
        if (m.wparam == ID_ALL_COLORS_CHANGED) {
            update();
            // The labels are painted on the bar, a widget of its own, so updating the strip alone
            // would leave them in the old colours.
            TabBar()->update();
        }
        return 0;
    });
}

int CTabUpWnd::Create(QWidget* parent, const QRect& rect, int controlId)
{
    if (parent)
        setParent(parent);
    SetControlId(this, controlId);
    setGeometry(rect);
    CFETabCtrl::Create();

    const QString stored = TabList::RenameOldTitles(QStringView(
        AppProfile().GetString(Section().toStdU16String(), kVisibleTabsKey.toStdU16String())).toString());
    const QStringList titles = UpperTabTitles();
    // The hot line and the alert box are made between the first thirteen tabs and the rest.
    BuildTabs(titles, stored, 13, [this, rect] {
        if (hotLine_->HasContent()) {
            if (QWidget* w = hotLine_->Create(this, kHotLineControlId)) {
                // A first place only; the Layout call at the end of Create sets the final one.
                w->setGeometry(0, rect.height() - hotLine_->Height(), rect.width(), hotLine_->Height());
                SetWindowHelpId(w, kHotLineHelpId);
            }
        }
        // Without a stored setting the box is shown. A hidden box is still created, 1 pixel high,
        // so that the toggle command has a window to enlarge.
        const bool show = AppProfile().GetInt(kAlertsSection.toStdU16String(), kShowAlertBoxKey.toStdU16String(), 1) != 0;
        alerts_->CreateAlertBox(this, kAlertBoxControlId, show ? alerts_->GetAlertBoxSize().height() : 1);
        alerts_->Start();
        // Tells the destructor that there is alert data to save; a strip that was never created
        // skips that.
        alertsStarted_ = true;
    });
    Layout();
    return 1;
}

// An unknown title gives an entry without a window, so code that walks the entries must expect
// null. A known one is parented, hidden and numbered before its own Create runs.
TabEntry CTabUpWnd::CreateTab(const QString& title, int position)
{
    const UpperTabInfo* info = FindUpperTab(title);
    if (!info)
        return TabEntry{nullptr, title, 0, position};
    CFECurWnd* window = MakeUpperTabWindow(UpperTabContext{this, alerts_.get(), *info});
    window->setParent(this);
    window->hide();
    // A provisional size; Layout or ShowPage sets the real one.
    window->setGeometry(0, 0, 100, 100);
    SetControlId(window, vorna::detail::NextTabControlId());
    window->setProperty(kPrintTitleProperty, title.trimmed()); // the name a print of it proposes
    window->Create();
    if (info->sendsHelpId)
        SetWindowHelpId(window, info->helpId);
    if (info->fontListed)
        FontWindowMap::Enter(title, window);
    return TabEntry{window, title, info->colorGroup, position};
}

// Keeps labelGroups_ in step with the labels. At the label limit the entry gets no label, though
// it stays in entries_.
void CTabUpWnd::InsertTab(const TabEntry& entry)
{
    const int index = GetItemCount();
    if (index >= kMaxTabLabels)
        return;
    TabStrip::InsertTab(entry);
    // Also shrinks the list: after a Tabs Order has removed all labels, the first insert cuts the
    // old list down to one element.
    labelGroups_.resize(static_cast<std::size_t>(index + 1));
    labelGroups_[static_cast<std::size_t>(index)] = entry.colorGroup;
}

std::int32_t CTabUpWnd::LabelColorGroup(int index) const
{
    return index >= 0 && index < static_cast<int>(labelGroups_.size()) ? labelGroups_[static_cast<std::size_t>(index)]
                                                                       : 0;
}

void CTabUpWnd::RegisterRelayout(const QString& title, Relayout relayout) { Relayouts()[title] = std::move(relayout); }

void CTabUpWnd::RegisterOrderTabs(const QString& title, OrderTabsSetter setter)
{
    OrderTabsSetters()[title] = std::move(setter);
}

// Returns false when the tab is hidden or no setter is registered. It reaches only the window that
// exists now; one created later by a Tabs Order needs another call.
bool CTabUpWnd::SetOrderTabs(const QString& title, QWidget* lowerStrip)
{
    const auto it = OrderTabsSetters().find(title);
    QWidget* window = FindWindowByTitle(title);
    if (!window || it == OrderTabsSetters().end() || !it->second)
        return false;
    it->second(window, lowerStrip);
    return true;
}

bool CTabUpWnd::RunTabsOrder()
{
    if (!ApplyTabsOrder())
        return false;
    // InsertTab trims the list only when it runs. If the user hides all tabs it does not run, and
    // the old groups would stay.
    labelGroups_.resize(static_cast<std::size_t>(GetItemCount()));
    if (!entries_.empty()) {
        SortEntries();
        SelectTab(0);
        RelayoutGrids();
    }
    RebuildMenu();
    return true;
}

void CTabUpWnd::RelayoutGrids()
{
    for (const QString& title : {UpperTitles::QuoteRetrieval, UpperTitles::AggregatedOrders}) {
        const auto it = Relayouts().find(title);
        if (QWidget* w = FindWindowByTitle(title); w && it != Relayouts().end() && it->second)
            it->second(w);
    }
}

// The room left for a page above the hot line and the alert box. A display area 400 high with a
// hot line of 16 and one card of 20 leaves 364.
QRect CTabUpWnd::PageRect() const
{
    QRect r = GetDisplayRect();
    r.setBottom(r.bottom() - hotLine_->Height() - alerts_->GetAlertBoxHeight());
    // In a very low strip the subtraction goes below zero, for example 30 - 16 - 20 = -6; the page
    // then gets height 0.
    if (r.height() < 0)
        r.setHeight(0);
    return r;
}

// Places all pages, hidden ones too, and then stacks the hot line and the alert box upwards from
// the bottom edge.
void CTabUpWnd::Layout()
{
    const QRect pages = PageRect();
    for (const TabEntry& e : entries_)
        if (e.window)
            e.window->setGeometry(pages);
    const QRect display = GetDisplayRect();
    // QRect::bottom() is the last row inside, so 1 is added to get the edge. For top 20 and height
    // 400 the edge is 420; a hot line of 16 starts at 404 and a box of 20 at 384, just where the
    // pages end.
    int bottom = display.bottom() + 1;
    if (QWidget* hot = hotLine_->Window()) {
        hot->setGeometry(display.left(), bottom - hotLine_->Height(), display.width(), hotLine_->Height());
        bottom -= hotLine_->Height();
    }
    if (QWidget* box = alerts_->GetAlertBoxWnd()) {
        const int h = alerts_->GetAlertBoxHeight();
        box->setGeometry(display.left(), bottom - h, display.width(), h);
    }
}

void CTabUpWnd::ShowPage(int index)
{
    CFETabCtrl::ShowPage(index);
    // Set again after the base class has shown the page, so that it leaves room for the two
    // windows below.
    if (QWidget* page = GetPage(index))
        page->setGeometry(PageRect());
}

void CTabUpWnd::resizeEvent(QResizeEvent* e)
{
    CFETabCtrl::resizeEvent(e);
    Layout();
}

// Takes the largest width and the largest height separately, possibly from different pages, so
// that each page gets its preferred size.
QSize CTabUpWnd::GetRequiredSize()
{
    int width = 0;
    int height = 0;
    for (const TabEntry& e : entries_)
        if (auto* w = dynamic_cast<CFECurWnd*>(e.window)) {
            const QSize s = w->GetPreferredSize();
            width = std::max(width, s.width());
            height = std::max(height, s.height());
        }
    height += hotLine_->Height() + alerts_->GetAlertBoxHeight();
    // From the pages' area to the strip's: the labels above and the frame around.
    const QRect display = GetDisplayRect();
    // The labels and frame are measured from the current geometry: a strip of 500 x 450 with a
    // display area of 490 x 420 adds 10 and 30.
    return {width + (this->width() - display.width()), height + (this->height() - display.height())};
}

// Offers the data to each page window, the hidden ones included, and returns 1 whatever they
// answer.
int CTabUpWnd::AcceptData(const DataTransferObject* source, int keyState, int x, int y)
{
    for (const TabEntry& e : entries_)
        if (auto* w = dynamic_cast<CFECurWnd*>(e.window))
            w->AcceptData(source, keyState, x, y);
    return 1;
}

// Only code 6, news, belongs to this strip. It returns 1 once the news page is there, even without
// an item and whatever ConsumeData answers; with the tab hidden it returns 0.
int CTabUpWnd::OpenTabWithItem(int code, CTabUpWnd* strip, CFEDataObject* item)
{
    if (!strip || code != 6)
        return 0;
    strip->ActivateTab(UpperTitles::News);
    auto* news = dynamic_cast<CFECurWnd*>(strip->FindWindowByTitle(UpperTitles::News));
    if (!news)
        return 0;
    if (item)
        news->ConsumeData(*item, 0, 0);
    return 1;
}

bool CTabUpWnd::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == TabBar() && e->type() == QEvent::Paint) {
        GuardUi([&] { PaintLabels(); });
        // Returning true stops the bar's own painting, so PaintLabels has to draw the background,
        // outline and text of each label.
        return true;
    }
    return TabStrip::eventFilter(watched, e);
}

void CTabUpWnd::PaintLabels()
{
    QTabBar* bar = TabBar();
    QPainter p(bar);
    p.setFont(bar->font());
    const int current = bar->currentIndex();
    for (int i = 0; i < bar->count(); ++i) {
        // The current label is inset more at the sides and ends higher than the others: a tab of
        // 80 x 22 is filled 74 x 19 when current and 77 x 21 otherwise.
        QRect r = bar->tabRect(i);
        if (i == current)
            r.adjust(2, 2, -4, -1);
        else
            r.adjust(1, 2, -2, 1);
        const std::int32_t group = LabelColorGroup(i);
        p.fillRect(r, GroupColor(group, kStripeItem, bar->palette().color(QPalette::Button)));
        // The label's outline, so that neighbours of one colour stay apart.
        p.setPen(bar->palette().color(QPalette::Mid));
        // drawRect with a one-pixel pen covers one pixel more than the given width and height. The
        // -1 keeps the outline on the fill, while the current label's bottom line falls just below
        // it.
        p.drawRect(r.adjusted(0, 0, -1, i == current ? 0 : -1));
        p.setPen(GroupColor(group, kTextItem, bar->palette().color(QPalette::ButtonText)));
        p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, bar->tabText(i));
    }
}
