/*
 * Builds the three panes of the main window and hands each to the frame as a MainPaneHook, through
 * which layout restores, commands and broadcasts come in. Panes 1 and 3 share a base that stacks
 * rows in a splitter, takes their heights from the profile on a restore and writes them back once,
 * at the latest in its destructor. Pane 2 keeps no heights in the profile here: it works out its
 * two rows from its own height and what the lower strip needs. The makers of pane 1 and the
 * manager of pane 3 are process-wide and read in the pane constructors, so they must be set
 * before.
 */
#include "MainPanes.h"

#include "CallsCache.h"
#include "ColumnSets.h"
#include "Controls.h"
#include "CurWnd.h"
#include "DSConnectionManager.h"
#include "MainFrame.h"
#include "OptionPages.h"
#include "Profile.h"
#include "ProfileWriteGuard.h"
#include "TabEntry.h"
#include "TabLoWnd.h"
#include "TabUpWnd.h"
#include "TradeCaches.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTimerEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace {

constexpr int kSplitterId = 1000;
constexpr int kUpperStripId = 1001;
constexpr int kLowerStripId = 1002;
constexpr int kActivationCode = 4;

} // namespace

CMainPane2Wnd::CMainPane2Wnd() : CFECurWnd(0)
{
    setObjectName(QStringLiteral("MainPane2"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    splitter_ = new QSplitter(Qt::Vertical, this);
    SetControlId(splitter_, kSplitterId);
    splitter_->setChildrenCollapsible(false);
    layout->addWidget(splitter_);
    up_ = new CTabUpWnd;
    up_->Create(splitter_, QRect(), kUpperStripId);
    // The upper strip has to join the splitter first: the stretch factors, setSizes and sizes used
    // below take index 0 as the upper row and index 1 as the lower.
    splitter_->addWidget(up_);
    // The lower strip sits in a scrolled area: a page taller than the room left to it scrolls
    // instead of pushing the main window off the screen.
    lowerArea_ = new QScrollArea(splitter_);
    lowerArea_->setObjectName(QStringLiteral("LowerStripArea"));
    lowerArea_->setFrameShape(QFrame::NoFrame);
    lowerArea_->setWidgetResizable(true);
    lowerArea_->setMinimumHeight(kLowerAreaMinimum);
    lo_ = new CTabLoWnd;
    lo_->Create(lowerArea_, QRect(), kLowerStripId);
    lowerArea_->setWidget(lo_);
    // The labels stay in view while a tall page scrolls.
    connect(lowerArea_->verticalScrollBar(), &QScrollBar::valueChanged, lo_, [this](int y) {
        // y is the scroll offset in the strip's own coordinates: at 120 the visible part begins
        // 120 pixels down the strip, so that is where the labels belong. With lo_ as the context
        // object the connection ends when the strip goes.
        if (lo_) lo_->SetLabelsTop(y);
    });
    splitter_->addWidget(lowerArea_);
    // On resize the lower strip keeps its height; the upper strip takes the rest.
    splitter_->setStretchFactor(0, 1);
    splitter_->setStretchFactor(1, 0);
    up_->setMinimumHeight(kMinUpperRow);
    // The strip calls back into the pane when the rows must change. Both hooks capture a plain
    // this, so they must not be called once the pane is gone.
    lo_->SetFitHook([this](bool show) { FitUpperRow(show); });
    lo_->SetRestoreLayoutHook([this] { RestoreLayout(); });
    // After a Tabs Order the main window's window menu lists the tabs the strips now have.
    const auto rebuildMenu = [] {
        // The frame is looked up at each call instead of being captured, so a rebuild without a
        // main window does nothing.
        if (CMainFrame* frame = TheMainFrame()) frame->BuildPaneMenu();
    };
    up_->SetMenuRebuild(rebuildMenu);
    lo_->SetMenuRebuild(rebuildMenu);
    if (AlertsHost* alerts = up_->Alerts())
        alerts->SetActivationTarget(kActivationCode, QStringLiteral("BRENK"), QStringLiteral("BLUE"), this,
                                    [](int code, void* owner, CFEDataObject& item) {
                                        // The owner travels as a void*. The cast back holds only
                                        // because the pointer passed in is exactly a
                                        // CMainPane2Wnd*; a pointer to one of its bases could have
                                        // another address.
                                        return static_cast<CMainPane2Wnd*>(owner)->OnActivateTab(code, item);
                                    });
    up_->SetOrderTabs(UpperTitles::AggregatedOrders, lo_);
    up_->SetOrderTabs(UpperTitles::QuoteRetrieval, lo_);
    Create();
    UpdateLowerMinimum();
}

// Stops at the first strip that takes the command, so the lower strip sees only what the upper one
// left. A strip that is already gone is passed over.
bool CMainPane2Wnd::RouteToStrips(unsigned id, CmdKind kind, CmdUI* ui)
{
    if (up_ && up_->OnCmdMsg(id, kind, ui)) return true;
    return lo_ && lo_->OnCmdMsg(id, kind, ui);
}

QSize CMainPane2Wnd::GetMinSize()
{
    // The upper strip's own minimum over the smallest lower area: the lower page scrolls below it.
    // Across, the wider of the upper strip and the widest lower page, so no lower page scrolls
    // sideways while the window keeps its minimum.
    const QSize a = up_ ? up_->minimumSizeHint().expandedTo(QSize(0, kMinUpperRow)) : QSize();
    const int lower = lo_ ? lo_->WidestPageMinimum() : 0;
    // With an upper minimum of 300 x 90, a widest lower page of 420 and a handle of 5, this gives
    // 420 wide and 90 + 60 + 5 = 155 high.
    return QSize(std::max({a.width(), lower, kLowerAreaMinimum}),
                 a.height() + kLowerAreaMinimum + splitter_->handleWidth());
}

int CMainPane2Wnd::LowerStripHeight()
{
    return lo_ ? lo_->GetRequiredSize().height() : 0;
}

void CMainPane2Wnd::UpdateLowerMinimum()
{
    // The strip never gets less than its shown page needs; the area around it scrolls.
    if (lo_) lo_->UpdateMinimum();
}

int CMainPane2Wnd::LowerRowFor(int clientHeight, int lowerHeight) const
{
    // The lower row gets the strip's height, but never more than half the pane: the market windows
    // above stay usable on a small screen, and a taller page scrolls.
    const int cap = std::max(kLowerAreaMinimum, clientHeight / 2);
    // In a pane 600 high the cap is 300: a strip that needs 180 gets 180, one that needs 450 gets
    // 300. In a pane 100 high the half is only 50, so the cap is raised to 60; std::clamp requires
    // that its upper bound is not below its lower one.
    return std::clamp(lowerHeight, kLowerAreaMinimum, cap);
}

// The upper row is settled first and the lower one is then taken again from what remains, so a
// lower row that does not fit shrinks before the upper one drops under kMinUpperRow. With a handle
// of 5, a pane 600 high and lower 180 give 415 and 180; a pane 50 high and lower 60 give 8 and 37.
void CMainPane2Wnd::ApplyRows(int lower)
{
    const int client = height();
    const int handle = splitter_->handleWidth();
    const int upper = std::max(kMinUpperRow, client - lower - handle);
    splitter_->setSizes({upper, std::max(0, client - upper - handle)});
}

void CMainPane2Wnd::FitUpperRow(bool show)
{
    if (!up_ || !lowerArea_) return;
    UpdateLowerMinimum();
    // The upper row is squeezed but not hidden, so it can come back without a call to show: 600
    // high with a handle of 5 gives rows of 8 and 587.
    if (!show) {
        // The lower strip fills the pane; the upper row keeps its minimum.
        splitter_->setSizes({kMinUpperRow, std::max(0, height() - kMinUpperRow - splitter_->handleWidth())});
        return;
    }
    ApplyRows(LowerRowFor(height(), LowerStripHeight()));
}

void CMainPane2Wnd::RestoreLayout()
{
    if (!up_ || !lowerArea_) return;
    UpdateLowerMinimum();
    // Both rows must be visible before the sizes are set, because a QSplitter gives a hidden child
    // no room.
    up_->show();
    lowerArea_->show();
    ApplyRows(LowerRowFor(height(), LowerStripHeight()));
    // The grids come last, since they are laid out for the height the upper strip has just been
    // given.
    up_->RelayoutGrids();
}

int CMainPane2Wnd::LowerRowHeight() const
{
    const QList<int> sizes = splitter_->sizes();
    return sizes.size() > 1 ? sizes[1] : 0;
}

int CMainPane2Wnd::UpperRowHeight() const
{
    const QList<int> sizes = splitter_->sizes();
    return sizes.isEmpty() ? 0 : sizes[0];
}

int CMainPane2Wnd::OnActivateTab(int code, CFEDataObject& item)
{
    return OpenTabWithItemInPane(code, lo_, up_, &item);
}

int CMainPane2Wnd::Broadcast(const DataTransferObject* source, int keyState, int x, int y)
{
    return up_ ? up_->AcceptData(source, keyState, x, y) : 0;
}

namespace {

// Adapts the pane to MainPaneHook. The pane starts without a parent; once it is placed in one, Qt
// deletes it with that parent and the QPointer turns null, which is why the methods test it first.
class MainPane2 final : public MainPaneHook {
public:
    MainPane2() : wnd_(new CMainPane2Wnd) {}
    ~MainPane2() override
    {
        // Only a pane that never got a parent, or lost it, is deleted here; with a parent it would
        // be deleted twice.
        if (wnd_ && !wnd_->parent())
            delete wnd_;
    }
    QWidget* Widget() override { return wnd_; }
    QSize MinimumPaneSize() const override { return wnd_ ? wnd_->GetMinSize().expandedTo(QSize(100, 100)) : QSize(100, 100); }
    bool RouteCommand(unsigned id, CmdKind kind, CmdUI* ui) override { return wnd_ && wnd_->RouteToStrips(id, kind, ui); }
    void RestoreLayout() override
    {
        if (wnd_) wnd_->RestoreLayout();
    }
    void Broadcast(const DataTransferObject* source, int keyState, int x, int y) override
    {
        if (wnd_) wnd_->Broadcast(source, keyState, x, y);
    }

private:
    QPointer<CMainPane2Wnd> wnd_;
};

} // namespace

std::unique_ptr<MainPaneHook> MakeMainPane2() { return std::make_unique<MainPane2>(); }

// ---- Row heights --------------------------------------------------------------------------------------

namespace {

std::u16string U16(const QString& s) { return s.toStdU16String(); }
// For pane 3 the count is kept under Pane3WinNum and the height of its second row under Pane3-1,
// as rows count from 0.
QString CountKey(int pane) { return QStringLiteral("Pane%1WinNum").arg(pane); }
QString RowKey(int pane, int row) { return QStringLiteral("Pane%1-%2").arg(pane).arg(row); }

} // namespace

QString PaneRowSection(int screenWidth) { return QStringLiteral("Res%1").arg(screenWidth); }

std::vector<int> PaneRowHeightsFromProfile(const ProfileFile& profile, int pane, int rows, int screenWidth,
                                           int screenHeight)
{
    // Also keeps the division below from dividing by zero.
    if (rows <= 0) return {};
    const int share = screenHeight / rows;
    std::vector<int> heights(std::size_t(rows), share);
    const std::u16string section = U16(PaneRowSection(screenWidth));
    // A missing count reads as -1, which cannot equal a positive row count, so a profile without
    // this section gives equal shares. So do heights saved for a different number of rows.
    if (profile.GetInt(section, U16(CountKey(pane)), -1) != rows) return heights;
    // A single missing height falls back to the equal share. With 3 rows on a screen 1080 high the
    // share is 360; if only Pane3-0 = 500 is stored, the result is 500, 360, 360.
    for (int i = 0; i < rows; ++i) heights[std::size_t(i)] = profile.GetInt(section, U16(RowKey(pane, i)), share);
    return heights;
}

void SavePaneRowHeights(ProfileWriteGuard& guard, int pane, int screenWidth, int rows, const std::vector<int>& heights)
{
    const std::u16string section = U16(PaneRowSection(screenWidth));
    // The count is what a later read compares with its own number of rows; when they differ, the
    // heights written below are ignored.
    guard.WriteInt(section, U16(CountKey(pane)), rows);
    for (std::size_t i = 0; i < heights.size(); ++i) guard.WriteInt(section, U16(RowKey(pane, int(i))), heights[i]);
}

QSize LargestMinimum(const std::vector<QSize>& sizes)
{
    QSize out(0, 0);
    for (const QSize& s : sizes) {
        // Width and height are taken separately and may come from different rows: 200 x 100 and
        // 150 x 300 give 200 x 300. An invalid QSize of -1 x -1 adds nothing.
        out.setWidth(std::max(out.width(), std::max(0, s.width())));
        out.setHeight(std::max(out.height(), std::max(0, s.height())));
    }
    return out;
}

// ---- Pane 1's makers ----------------------------------------------------------------------------------

namespace {

// Indexed by the value of MainPaneContent, so the array size must grow with the enum. Built on
// first use, which lets a registration during static initialisation find it ready.
std::array<MainPaneContentMaker, 2>& Makers()
{
    static std::array<MainPaneContentMaker, 2> makers;
    return makers;
}

// Not owned: whoever sets it must keep the manager alive for as long as pane 3 may be made with
// it. Null means the process-wide manager.
DSConnectionManager* g_panesManager = nullptr;

DSConnectionManager& PanesManager() { return g_panesManager ? *g_panesManager : TheDSConnectionManager(); }

// A row whose window nobody registered: its name on a plain frame.
QWidget* MakePlaceholderRow(const QString& name)
{
    auto* frame = new QFrame;
    frame->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(frame);
    // The row names carry spaces on both sides for the font list; the label shows them without.
    auto* label = new QLabel(name.trimmed(), frame);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    // This explicit minimum reaches the pane's size through RowMinimums.
    frame->setMinimumSize(60, 40);
    return frame;
}

} // namespace

void SetMainPaneContentMaker(MainPaneContent which, MainPaneContentMaker maker)
{
    Makers()[std::size_t(which)] = std::move(maker);
}

bool HasMainPaneContentMaker(MainPaneContent which) { return bool(Makers()[std::size_t(which)]); }

void SetMainPanesManager(DSConnectionManager* manager) { g_panesManager = manager; }

// ---- CMainPaneRowsWnd ---------------------------------------------------------------------------------

CMainPaneRowsWnd::CMainPaneRowsWnd(int paneNumber, const QString& name)
    : CFECurWnd(0), pane_(paneNumber), splitter_(new QSplitter(Qt::Vertical, this))
{
    // Rows are left to the derived constructors: they call AddRow for each row, set starting sizes
    // and then call Create.
    setObjectName(name);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    SetControlId(splitter_, kSplitterId);
    splitter_->setChildrenCollapsible(false);
    layout->addWidget(splitter_);
}

CMainPaneRowsWnd::~CMainPaneRowsWnd()
{
    // The rows are still children of the splitter here, so their heights can be read.
    SaveLayout();
}

int CMainPaneRowsWnd::RowCount() const { return splitter_->count(); }

std::vector<int> CMainPaneRowsWnd::RowHeights() const
{
    std::vector<int> out;
    for (int h : splitter_->sizes()) out.push_back(h);
    return out;
}

void CMainPaneRowsWnd::AddRow(QWidget* row) { splitter_->addWidget(row); }

std::vector<QSize> CMainPaneRowsWnd::RowMinimums() const
{
    std::vector<QSize> out;
    for (int i = 0; i < splitter_->count(); ++i) {
        const QWidget* w = splitter_->widget(i);
        // Takes the larger of the row's own hint and a minimum set on it explicitly, in each
        // direction. A widget without a hint reports -1 x -1 and so counts with its explicit
        // minimum, 0 x 0 if none was set.
        out.push_back(w->minimumSizeHint().expandedTo(w->minimumSize()));
    }
    return out;
}

// Asks for the widest and the tallest row, not for the sum of the heights. RowMinimums is virtual,
// so pane 3 brings its own figures.
QSize CMainPaneRowsWnd::GetPreferredSize() { return LargestMinimum(RowMinimums()); }

void CMainPaneRowsWnd::CaptureFrame()
{
    // Kept from the first time the pane is found inside a CMainFrame, so that the save in the
    // destructor need not ask window() again. The QPointer turns null if the frame goes first.
    if (!frame_) frame_ = dynamic_cast<CMainFrame*>(window());
}

void CMainPaneRowsWnd::showEvent(QShowEvent* e)
{
    CaptureFrame();
    CFECurWnd::showEvent(e);
}

PaneProfileAccess CMainPaneRowsWnd::ProfileAccess() const
{
    // An access set from outside counts only with both its profile and its guard; otherwise the
    // frame is used, and without a frame the application's profile.
    if (access_.profile && access_.guard) return access_;
    PaneProfileAccess access;
    if (CMainFrame* frame = frame_.data()) {
        // The function and the guard pointer refer to the frame directly, so the result is meant
        // to be used at once and not kept beyond the frame's life.
        access.profile = [frame] { return frame->Profile(); };
        access.guard = &frame->Guard();
        access.screenWidth = frame->ScreenWidth();
        access.screenHeight = frame->ScreenHeight();
        return access;
    }
    access.profile = [] { return AppProfile(); };
    access.guard = &ProfileWriteGuard::Instance();
    // Without a primary screen both sizes stay 0, and the section becomes Res0.
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        access.screenWidth = s->geometry().width();
        access.screenHeight = s->geometry().height();
    }
    return access;
}

void CMainPaneRowsWnd::RestoreLayout()
{
    CaptureFrame();
    // A hidden row would get no room from the splitter, so all are shown before the sizes are set.
    for (int i = 0; i < splitter_->count(); ++i) splitter_->widget(i)->show();
    const PaneProfileAccess access = ProfileAccess();
    const std::vector<int> heights =
        PaneRowHeightsFromProfile(access.profile(), pane_, RowCount(), access.screenWidth, access.screenHeight);
    // The stored heights need not add up to the height of the splitter: QSplitter keeps its own
    // size and spreads the difference by their proportions. Three rows of 360 in a pane 900 high
    // end up at just under 300 each.
    splitter_->setSizes(QList<int>(heights.begin(), heights.end()));
}

void CMainPaneRowsWnd::SaveLayout()
{
    // Writes once in the life of the pane. After an explicit call the one from the destructor does
    // nothing, so heights changed in between are not stored.
    if (saved_) return;
    saved_ = true;
    const PaneProfileAccess access = ProfileAccess();
    SavePaneRowHeights(*access.guard, pane_, access.screenWidth, RowCount(), RowHeights());
}

// ---- Pane 1 -------------------------------------------------------------------------------------------

CMainPane1Wnd::CMainPane1Wnd() : CMainPaneRowsWnd(1, QStringLiteral("MainPane1"))
{
    struct RowSpec {
        MainPaneContent which;
        const char16_t* fontName;
        int helpId;
    };
    const RowSpec specs[] = {{MainPaneContent::MarketMinder, u"  Market Minder  ", 25},
                             {MainPaneContent::FirmMinder, u"  Firm Minder  ", 26}};
    for (const RowSpec& spec : specs) {
        const QString name = QString::fromUtf16(spec.fontName);
        MainPaneContentWindow made;
        // The maker gets the splitter as parent. Without a maker, or when it returns no window,
        // the placeholder takes the row, so the pane has two rows in either case and the stored
        // row count keeps matching.
        if (const MainPaneContentMaker& maker = Makers()[std::size_t(spec.which)]) made = maker(Splitter());
        if (!made.window) made.window = MakePlaceholderRow(name);
        AddRow(made.window);
        rows_[std::size_t(spec.which)] = made.window;
        // The name is entered with its surrounding spaces, so a lookup has to use the same text.
        if (made.fontWindow) FontWindowMap::Enter(name, made.fontWindow);
        SetWindowHelpId(made.window, spec.helpId);
    }
    // Equal starting heights, in force until RestoreLayout reads the profile.
    Splitter()->setSizes({200, 200});
    Create();
}

QWidget* CMainPane1Wnd::Content(MainPaneContent which) const { return rows_[std::size_t(which)].data(); }

// Rows for which AsFeWindow gives null are skipped, and the first one that takes the command ends
// the search.
bool CMainPane1Wnd::OnCmdMsg(unsigned id, CmdKind kind, CmdUI* ui)
{
    // The Market Minder first, then the Firm Minder.
    for (const QPointer<QWidget>& row : rows_)
        if (FeWindow* w = AsFeWindow(row.data()); w && w->OnCmdMsg(id, kind, ui)) return true;
    return false;
}

// ---- Pane 3 -------------------------------------------------------------------------------------------

CPaneListWnd::CPaneListWnd(const QString& settingsKey, ColumnSet* columns, DSTableBase* model, bool ownsModel,
                           QWidget* parent)
    : HeaderedListWnd(FEW_LISTMENU, columns, parent), key_(settingsKey), model_(model)
{
    if (ownsModel) owned_.reset(model);
    // The list has its model before it is created.
    GetList()->SetModel(model_);
    Create();
}

CPaneListWnd::~CPaneListWnd()
{
    // The list leaves the model's listeners before an owned model goes.
    GetList()->SetModel(nullptr);
    // Does nothing for a referenced model, which stays with its owner.
    owned_.reset();
}

CGlassWnd::CGlassWnd(DSConnectionManager& manager, QWidget* parent)
    : CPaneListWnd(QStringLiteral("CGlassWnd"), NewTradeListColumns(), new PendingTradesCache(manager), true, parent)
{
}

namespace {

// Read before the cache exists, so its first rows already age with the stored times.
DSTableBase* ConfirmedCacheWithTimes(DSConnectionManager& manager)
{
    const ProfileFile profile = AppProfile();
    // Runs while the arguments of the base constructor are evaluated, when no member of CBQWnd
    // exists yet; hence a free function and times held outside the window.
    ConfirmedTradesTimes::Set(profile.GetInt(u"CBQWnd", u"ColorTime", 300), profile.GetInt(u"CBQWnd", u"RemoveTime", 600));
    return new ConfirmedTradesCache(manager);
}

} // namespace

CBQWnd::CBQWnd(DSConnectionManager& manager, QWidget* parent)
    : CPaneListWnd(QStringLiteral("CBQWnd"), NewTradeListColumns(), ConfirmedCacheWithTimes(manager), true, parent)
{
    timer_.start(kAgeingTimerMs, this);
}

CBQWnd::~CBQWnd()
{
    // Stopped before the base destructor deletes the cache that a tick would work on.
    timer_.stop();
    ProfileWriteGuard& guard = ProfileWriteGuard::Instance();
    // Stores the times in force now, which may differ from those read when the window was made.
    guard.WriteInt(u"CBQWnd", u"ColorTime", ConfirmedTradesTimes::ColorTime());
    guard.WriteInt(u"CBQWnd", u"RemoveTime", ConfirmedTradesTimes::RemoveTime());
}

void CBQWnd::AgeRows()
{
    if (auto* cache = dynamic_cast<ConfirmedTradesCache*>(GetModel())) cache->ExpireRows();
}

void CBQWnd::timerEvent(QTimerEvent* e)
{
    // Timers of the base classes arrive here too; without passing them on, those would stop
    // working.
    if (e->timerId() == timer_.timerId())
        AgeRows();
    else
        CPaneListWnd::timerEvent(e);
}

// The pointer is read once, at construction, and not owned: the list does not pick up a cache that
// is created afterwards.
CCallsHeaderWnd::CCallsHeaderWnd(QWidget* parent)
    : CPaneListWnd(QStringLiteral("CCallsHeaderWnd"), new CallsColumnSet, theCallsCache, false, parent)
{
}

CMainPane3Wnd::CMainPane3Wnd(DSConnectionManager* manager) : CMainPaneRowsWnd(3, QStringLiteral("MainPane3"))
{
    // A manager passed in wins over the one from SetMainPanesManager, which wins over the
    // process-wide one.
    DSConnectionManager& m = manager ? *manager : PanesManager();
    pending_ = new CGlassWnd(m);
    confirmed_ = new CBQWnd(m);
    calls_ = new CCallsHeaderWnd;
    const std::pair<CPaneListWnd*, const char16_t*> rows[] = {
        {pending_, u"  Pending Trades  "}, {confirmed_, u"  Confirmed Trades  "}, {calls_, u"  Calls  "}};
    for (const auto& [list, name] : rows) {
        // The lists are made without a parent; joining the splitter gives them one, which deletes
        // them with the pane.
        AddRow(list);
        FontWindowMap::Enter(QString::fromUtf16(name), list->GetList());
    }
    Splitter()->setSizes({100, 100, 100});
    Create();
}

// Uses the full size hints in place of the base's minimum hints, so pane 3 asks for the size its
// lists would like to have.
std::vector<QSize> CMainPane3Wnd::RowMinimums() const
{
    return {pending_->sizeHint(), confirmed_->sizeHint(), calls_->sizeHint()};
}

// ---- The hooks of panes 1 and 3 ------------------------------------------------------------------------

namespace {

// One hook serves panes 1 and 3, with the same ownership rule as MainPane2: only a pane without a
// parent is deleted here, and that also saves its row heights.
class RowsPaneHook final : public MainPaneHook {
public:
    explicit RowsPaneHook(CMainPaneRowsWnd* wnd) : wnd_(wnd) {}
    ~RowsPaneHook() override
    {
        if (wnd_ && !wnd_->parent()) delete wnd_;
    }
    QWidget* Widget() override { return wnd_; }
    QSize MinimumPaneSize() const override
    {
        return wnd_ ? wnd_->GetPreferredSize().expandedTo(QSize(100, 100)) : QSize(100, 100);
    }
    bool RouteCommand(unsigned id, CmdKind kind, CmdUI* ui) override
    {
        // Pane 1 routes to its minders; pane 3's lists take no frame commands.
        auto* pane1 = dynamic_cast<CMainPane1Wnd*>(wnd_.data());
        return pane1 && pane1->OnCmdMsg(id, kind, ui);
    }
    void RestoreLayout() override
    {
        if (wnd_) wnd_->RestoreLayout();
    }

private:
    QPointer<CMainPaneRowsWnd> wnd_;
};

} // namespace

std::unique_ptr<MainPaneHook> MakeMainPane1() { return std::make_unique<RowsPaneHook>(new CMainPane1Wnd); }
std::unique_ptr<MainPaneHook> MakeMainPane3() { return std::make_unique<RowsPaneHook>(new CMainPane3Wnd); }
