/*
 * Builds the tabbed watch lists and moves their contents between the profile and the widgets. The
 * CMarketMinder constructor makes the pages and loads their settings; CreateMinder later creates
 * the windows, inserts the tabs and starts the timer that refreshes the current page. Drops and
 * commands arrive at the tab control and go on to the current page, which hands data to its list
 * model. A font change enters through the hidden relay and spreads to the pages and their lists.
 * Pages are saved as they are destroyed, so a rebuild writes the old ones out before it reads the
 * profile for the new ones.
 */
#include "MarketMinderWnd.h"

#include "ColumnSets.h"
#include "CommConnection.h"
#include "ConnectionUi.h"
#include "Controls.h"
#include "DSConnectionManager.h"
#include "MarketMinder.h"
#include "Profile.h"
#include "ProfileWriteGuard.h"
#include "ResourceIds.h"
#include "TabEntry.h"

#include <QEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTabBar>
#include <QTimerEvent>

#include <algorithm>

namespace {

// Not owned; null stands for TheDSConnectionManager(). A list model is handed the manager in its
// host's constructor, so set this before the pages are built.
DSConnectionManager* g_manager = nullptr;

std::u16string U16(const QString& s) { return s.toStdU16String(); }
QString PageSection(int index) { return QStringLiteral("MM%1").arg(index); }
// The same text is a key inside [ViewRate] and a section name of its own for ViewStop. The index
// counts from 0, so the first page uses CMarketMinderWnd0.
QString PageKey(int index) { return QStringLiteral("CMarketMinderWnd%1").arg(index); }

// Page i gets id 1001 + i, because 1000 belongs to the font relay.
constexpr int kPageIdBase = 1001;

} // namespace

MinderFontRelay::MinderFontRelay(QWidget* minder, std::function<LogFont()> font,
                                 std::function<void(const LogFont&)> apply)
    : CFECurWnd(0, minder), font_(std::move(font)), apply_(std::move(apply))
{
}

void MinderFontRelay::changeEvent(QEvent* e)
{
    CFECurWnd::changeEvent(e);
    if (e->type() == QEvent::FontChange && !applying_) {
        // Qt passes fonts down to child widgets, so setting the minder's font can come back here
        // as another FontChange; the flag keeps that from starting a second round.
        applying_ = true;
        // The qualified call reads the font just set on this window. The override would return the
        // minder's current font, which is the old one at this point.
        apply_(CFECurWnd::GetLogFont());
        applying_ = false;
        if (const WindowId main = GetMainWindow()) PostFeMessage(main, WM_COMMAND, ID_ALL_COLORS_CHANGED, 0);
    }
}

void SetMindersManager(DSConnectionManager* manager) { g_manager = manager; }
DSConnectionManager& MindersManager() { return g_manager ? *g_manager : TheDSConnectionManager(); }

// ---- Free of widgets --------------------------------------------------------------------------------

int MarketMinderPageCount(int numTabs) { return std::max(numTabs, 1); }

QString MarketMinderTabText(int index, const QString& storedName)
{
    // A 32-character name on page index 2 is too long, so the tab reads "3".
    if (!storedName.isEmpty() && storedName.size() < 32) return storedName;
    return QString::number(index + 1);
}

QSize MinderMinimumSize(const CFETabCtrl& minder, const ListHeaderWnd& host)
{
    // The page sits inside the strip's margins (2 on each side) and the list keeps room for its
    // vertical scroll bar; a little more for the list's border.
    constexpr int kAround = 2 * 2 + 4;
    const int scrollBar = QScrollBar(Qt::Vertical).sizeHint().width();
    const int columns = host.GetColumns()->GetTotalWidth() + scrollBar + kAround;
    // Without a tab bar the labels count as 0 and the columns alone decide the width.
    const int labels = minder.TabBar() ? minder.TabBar()->sizeHint().width() : 0;
    return {std::max(columns, labels), host.sizeHint().height()};
}

int MarketMinderDropRow(int y, int headerHeight, int rowHeight, int topRow)
{
    // With a header of 20, rows of 16 and top row 3, y = 70 gives 50 / 16 = 3, so row 6. A point
    // over the header less than one row height above the first row truncates to the top row. The
    // result has no upper limit: below the last item it exceeds the row count.
    return (y - headerHeight) / std::max(1, rowHeight) + topRow;
}

// ---- CMarketMinderListWnd ---------------------------------------------------------------------------

CMarketMinderListWnd::CMarketMinderListWnd(QWidget* parent)
    : HeaderedListWnd(0xA1, AcquireSharedColumnSet(), parent), model_(new MarketMinderList(MindersManager()))
{
    GetList()->SetModel(model_);
}

CMarketMinderListWnd::~CMarketMinderListWnd()
{
    // The list belongs to the base class and outlives this body, so it must let go of the model
    // before the model is deleted.
    GetList()->SetModel(nullptr);
    delete model_;
}

std::intptr_t CMarketMinderListWnd::OnMessage(FeMessage& m)
{
    // The page's currency is its own: the frame's reset does not reach the list.
    if (m.message == UM_RESETCURRENCY) return 0;
    return HeaderedListWnd::OnMessage(m);
}

// ---- CMarketMinderWnd -------------------------------------------------------------------------------

CMarketMinderWnd::CMarketMinderWnd(QWidget* parent)
    : CFECurWnd(FEW_RATE | FEW_LISTMENU, parent), host_(new CMarketMinderListWnd(this))
{
    SetControlId(host_, 1000);
}

// Saves nothing: a page does not know its index, so CMarketMinder::DestroyPages calls SaveSettings
// before deleting it.
CMarketMinderWnd::~CMarketMinderWnd() = default;

void CMarketMinderWnd::CreatePage()
{
    if (pageCreated_) return;
    pageCreated_ = true;
    Create();
    host_->Create();
    host_->setGeometry(rect());
    host_->show();
    SetWindowHelpId(this, 25);
}

void CMarketMinderWnd::LoadSettings(int index) { LoadSettings(index, AppProfile()); }

void CMarketMinderWnd::LoadSettings(int index, const ProfileFile& profile)
{
    Model()->Load(index, profile);
    const QString rate = QStringView(profile.GetString(u"ViewRate", U16(PageKey(index)))).toString();
    ApplyViewRate(rate);
    // A missing entry counts as off and any nonzero number as on, so a stored 5 is sent as 1.
    const bool stop = profile.GetInt(U16(PageKey(index)), u"ViewStop", 0) != 0;
    SendFeMessage(this, UM_SETSTOPORDERSVIEW, stop ? 1 : 0, 0);
}

void CMarketMinderWnd::SaveSettings(int index) { SaveSettings(index, ProfileWriteGuard::Instance()); }

void CMarketMinderWnd::SaveSettings(int index, ProfileWriteGuard& guard)
{
    Model()->Save(index, guard);
    guard.Write(u"ViewRate", U16(PageKey(index)), U16(GetViewCurrency()));
    guard.WriteInt(U16(PageKey(index)), u"ViewStop", GetStopOrdersView() ? 1 : 0);
}

QStringList CMarketMinderWnd::Items() const
{
    MarketMinderList* model = Model();
    // Held over the whole loop, so that the row count and the rows read under it belong together.
    DSLockGuard lock(model->GetManager(), "CMarketMinderWnd::Items");
    QStringList names;
    for (std::int32_t i = 0; i < model->GetRowCount(); ++i) names.push_back(model->RowAt(i).name);
    return names;
}

LogFont CMarketMinderWnd::GetLogFont()
{
    if (auto* minder = dynamic_cast<CMarketMinder*>(parentWidget())) return minder->GetLogFont();
    return CFECurWnd::GetLogFont();
}

const DropAcceptEntry* CMarketMinderWnd::GetAcceptTable() { return vorna::detail::MarketDropAccepts(); }

int CMarketMinderWnd::ConsumeData(CFEDataObject& data, int x, int y)
{
    CFEListWnd* list = List();
    std::int32_t row = list->GetFirstRow();
    if (x != 0 || y != 0) {
        // The list sits under the header; the header's height is counted from the host's top.
        const int yInHost = host_->mapFrom(this, QPoint(x, y)).y();
        row = MarketMinderDropRow(yInHost, host_->GetHeaderHeight(), list->GetRowHeight(), list->GetFirstRow());
    }
    if (!Model()->ConsumeData(data, row, 0)) return 0;
    list->Redraw();
    return 1;
}

void CMarketMinderWnd::resizeEvent(QResizeEvent* e)
{
    CFECurWnd::resizeEvent(e);
    host_->setGeometry(rect());
}

void CMarketMinderWnd::focusInEvent(QFocusEvent* e)
{
    CFECurWnd::focusInEvent(e);
    // The page passes the focus to its list, so command 5299, which focuses the page, ends there
    // too.
    List()->setFocus();
}

// ---- CMarketMinder ----------------------------------------------------------------------------------

CMarketMinder::CMarketMinder(QWidget* parent) : CFETabCtrl(25, parent)
{
    setObjectName(QStringLiteral("MMinder"));
    HandleCommand(5299, [this] {
        if (CMarketMinderWnd* page = CurrentPage()) page->setFocus(Qt::OtherFocusReason);
    });
    HandleMessage(UM_OPTIONSCHANGED, [this](FeMessage& m) -> std::intptr_t {
        if (m.wparam == 5299) Rebuild();
        return 1;
    });
    BuildPages();
}

CMarketMinder::~CMarketMinder()
{
    // Stopped first, so that no tick looks for a page while the pages are being torn down.
    timer_.stop();
    Destroy(); // [Font] MMinder
    DestroyPages();
}

void CMarketMinder::BuildPages()
{
    const ProfileFile profile = AppProfile();
    // The colour time is shared by all pages; the current value is the default, so a missing entry
    // leaves it unchanged.
    CMMItem::colorTime.store(profile.GetInt(u"MMinder", u"ColorTime", CMMItem::colorTime.load()));
    const int count = MarketMinderPageCount(profile.GetInt(u"MMinder", u"NumTabs", 4));
    for (int i = 0; i < count; ++i) {
        auto* page = new CMarketMinderWnd(this);
        page->hide();
        page->LoadSettings(i, profile);
        pages_.push_back(page);
    }
}

void CMarketMinder::CreatePages()
{
    const ProfileFile profile = AppProfile();
    const LogFont font = GetLogFont();
    for (int i = 0; i < int(pages_.size()); ++i) {
        CMarketMinderWnd* page = pages_[std::size_t(i)];
        SetControlId(page, kPageIdBase + i);
        page->setGeometry(GetDisplayRect());
        page->CreatePage();
        page->SetWindowFont(&font);
        page->List()->SetWindowFont(&font);
        // Row height depends on the font, so it is recalculated after the list has taken it.
        page->List()->RecalcRowHeight();
        const QString name = QStringView(profile.GetString(U16(PageSection(i)), u"Name")).toString();
        InsertItem(i, MarketMinderTabText(i, name), page);
    }
    SelectTab(0);
}

void CMarketMinder::DestroyPages()
{
    for (int i = 0; i < int(pages_.size()); ++i) {
        // The position in pages_ is the index BuildPages loaded from; the order must stay the same
        // or lists would swap sections.
        pages_[std::size_t(i)]->SaveSettings(i);
        delete pages_[std::size_t(i)];
    }
    pages_.clear();
}

void CMarketMinder::CreateMinder()
{
    if (minderCreated_) return;
    minderCreated_ = true;
    // The strip comes first because the relay and the pages take their font from it. The timer
    // starts last, once there are tabs to refresh.
    Create(); // the strip and [Font] MMinder
    relay_ = new MinderFontRelay(
        this, [this] { return GetLogFont(); }, [this](const LogFont& font) { ApplyFontToPages(font); });
    SetControlId(relay_, 1000);
    relay_->hide();
    relay_->Create();
    {
        const LogFont font = GetLogFont();
        relay_->SetWindowFont(&font);
    }
    CreatePages();
    timer_.start(kTimerMs, this);
}

// Tabs are removed from the last to the first, before their pages are deleted. Called before
// CreateMinder, it only replaces the loaded pages.
void CMarketMinder::Rebuild()
{
    while (GetItemCount() > 0) DeleteItem(GetItemCount() - 1);
    DestroyPages();
    BuildPages();
    if (minderCreated_) CreatePages();
    // The size has not changed, so Qt would send no resize event; this one makes the control lay
    // out the new pages.
    QResizeEvent resize(size(), size());
    resizeEvent(&resize);
}

bool CMarketMinder::Tick()
{
    CommConnection::InitServerTime();
    CMarketMinderWnd* page = CurrentPage();
    if (!page || !page->Model()->Refresh()) return false;
    page->List()->Redraw();
    return true;
}

CMarketMinderWnd* CMarketMinder::Page(int index) const
{
    return index >= 0 && index < int(pages_.size()) ? pages_[std::size_t(index)] : nullptr;
}

// Looks in the tab strip, not in pages_, which is filled before any tab is inserted; callers must
// be ready for null.
CMarketMinderWnd* CMarketMinder::CurrentPage() const { return dynamic_cast<CMarketMinderWnd*>(GetPage(GetCurSel())); }

bool CMarketMinder::CanAcceptData(const DataTransferObject* source, int keyState, int x, int y)
{
    // Dragging over another tab's label selects it, so a hidden list can be reached without
    // letting go.
    const int hit = HitTest(QPoint(x, y));
    if (hit >= 0 && hit != GetCurSel()) SelectTab(hit);
    CMarketMinderWnd* page = CurrentPage();
    if (!page) return false;
    const QPoint p = page->mapFrom(this, QPoint(x, y));
    return page->CanAcceptData(source, keyState, p.x(), p.y());
}

int CMarketMinder::AcceptData(const DataTransferObject* source, int keyState, int x, int y)
{
    CMarketMinderWnd* page = CurrentPage();
    if (!page) return 0;
    // No hit test here: the drop goes to whichever page CanAcceptData left selected. The point is
    // converted to page coordinates, so with the page at (2, 24) a drop at (50, 60) becomes (48,
    // 36).
    const QPoint p = page->mapFrom(this, QPoint(x, y));
    return page->AcceptData(source, keyState, p.x(), p.y());
}

bool CMarketMinder::OnCmdMsg(unsigned id, CmdKind kind, CmdUI* ui)
{
    // The current page gets every command first, paste included.
    if (CMarketMinderWnd* page = CurrentPage(); page && page->OnCmdMsg(id, kind, ui)) return true;
    // A paste the page did not take ends here instead of reaching the tab control's own handling.
    if (id == ID_EDIT_PASTE) return false;
    return CFETabCtrl::OnCmdMsg(id, kind, ui);
}

QSize CMarketMinder::minimumSizeHint() const
{
    // The first page can stand for the others because they share one column set.
    return pages_.empty() ? QSize(0, 0) : MinderMinimumSize(*this, *pages_.front()->Host());
}

void CMarketMinder::ApplyFontToPages(const LogFont& font)
{
    WindowFont() = font;
    ApplyFont();
    for (CMarketMinderWnd* page : pages_) {
        page->SetWindowFont(&font);
        page->List()->SetWindowFont(&font);
        page->List()->RecalcRowHeight();
    }
}

void CMarketMinder::timerEvent(QTimerEvent* e)
{
    // Qt hands out the timer's id, so the test is against timer_ and not kTimerId.
    if (e->timerId() == timer_.timerId())
        Tick();
    else
        CFETabCtrl::timerEvent(e);
}
