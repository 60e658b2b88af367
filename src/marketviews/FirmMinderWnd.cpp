/*
 * Shows one firm's quotes under a strip of tabs that share a single page, so switching tabs
 * re-aims the same subscription instead of swapping windows. COwnQuotes keeps the firm and
 * currency pairs; ShowPage pushes a pair down through COwnQuotesWnd to OwnQuotesCache, whose rows
 * the list draws. A dropped or pasted firm travels the other way: the cache takes it first, then
 * UM_SELECTFIRM makes the minder read it back, rename the tab and save the profile. CreateMinder
 * has to run before the minder is used, and the destructor saves only if it did. Table listeners
 * run on the messaging thread and hand over to the window by posting.
 */
#include "FirmMinderWnd.h"

#include "CFEDataObject.h"
#include "ColumnSets.h"
#include "ConnectionUi.h"
#include "Controls.h"
#include "DSConnectionManager.h"
#include "DSTableBase.h"
#include "GlobalCaches.h"
#include "MarketMinderWnd.h"
#include "Profile.h"
#include "ProfileWriteGuard.h"
#include "ResourceIds.h"
#include "TabEntry.h"
#include "ViewRate.h"

#include <QEvent>
#include <QResizeEvent>
#include <QTabBar>
#include <QTimerEvent>

namespace {

std::u16string U16(const QString& s) { return s.toStdU16String(); }

// The minder three levels above the list (list -> host -> page -> minder).
COwnQuotes* MinderOf(QWidget* w)
{
    // The walk starts at the parent and takes any depth. A null widget or a chain without a minder
    // gives null, which the callers test for.
    for (QWidget* p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget())
        if (auto* minder = dynamic_cast<COwnQuotes*>(p)) return minder;
    return nullptr;
}

} // namespace

// ---- OwnQuotesCache ---------------------------------------------------------------------------------

OwnQuotesCache::OwnQuotesCache(DSConnectionManager& manager) : OwnQuotesCacheBase(false, manager)
{
    // Matches the initial showStop_ and comes before the firm, because selecting the firm already
    // makes a subscription.
    SetShowAll(true);
    SelectFirm(QString());
}

// Closing happens while the object is still an OwnQuotesCache; in the base destructor this class's
// overrides could no longer be reached.
OwnQuotesCache::~OwnQuotesCache() { Close(); }

void OwnQuotesCache::SelectFirm(const QString& name)
{
    SetFirm(name.isEmpty() ? QStringLiteral("-") : name);
}

void OwnQuotesCache::SetShowStopOrders(bool on)
{
    // Changes only the flag and the filter. COwnQuotesWnd::SetShowStopOrders reopens the cache
    // afterwards.
    showStop_ = on;
    SetShowAll(on);
}

int OwnQuotesCache::ConsumeData(CFEDataObject& table, std::intptr_t, std::intptr_t)
{
    // Only row 0 is read. An empty cell still answers 1 and selects "-", unlike the page's
    // ConsumeData, which refuses an empty value.
    const int column = table.FindColumn(QStringLiteral("firm_name"));
    if (column < 0) return 0;
    QString firm;
    table.GetText(column, 0, firm);
    SelectFirm(firm);
    return 1;
}

// ---- COwnQuotesListWnd ------------------------------------------------------------------------------

namespace {

// The wparam that tells this notice from other UM_NOTIFY messages; the list's handler answers 0 to
// those.
constexpr std::uintptr_t kNotifyIssuesReset = 0x4D8;

// The context must be the very COwnQuotesListWnd pointer given to AddListener, since the cast from
// void* checks nothing.
void RateChanged(void* list) { PostCurrencyListChanged(static_cast<COwnQuotesListWnd*>(list)->Id()); }

} // namespace

// Both run on the messaging thread under the Data-Server lock: they only post.
const TableListener COwnQuotesListWnd::kRateListener = {
    [](void* c) { RateChanged(c); },
    [](void* c, std::int32_t, std::int32_t) { RateChanged(c); },
    [](void* c, std::int32_t) { RateChanged(c); },
    [](void* c, std::int32_t) { RateChanged(c); },
    [](void* c, std::int32_t) { RateChanged(c); },
};
// Here the context is a WindowId, not the list. Only a reset posts; row changes do not affect the
// tab's firm, so the other callbacks are empty.
const TableListener COwnQuotesListWnd::kResetListener = {
    [](void* c) { PostFeMessage(*static_cast<const WindowId*>(c), UM_NOTIFY, kNotifyIssuesReset, 0); },
    [](void*, std::int32_t, std::int32_t) {},
    [](void*, std::int32_t) {},
    [](void*, std::int32_t) {},
    [](void*, std::int32_t) {},
};

// Without a table the list uses theIssueCache; if that is null too, it joins nothing and the
// destructor leaves nothing.
COwnQuotesListWnd::COwnQuotesListWnd(std::uint32_t flags, DSTableBase* issues)
    : CFEListWnd(flags), issues_(issues ? issues : theIssueCache), selfId_(Id())
{
    // The minder is known only on the user-interface thread: the reset notice goes there first.
    HandleMessage(UM_NOTIFY, [this](FeMessage& m) -> std::intptr_t {
        if (m.wparam != kNotifyIssuesReset) return 0;
        if (COwnQuotes* minder = MinderOf(this)) PostFeMessage(minder->Id(), UM_SELECTFIRM, 0, 0);
        return 1;
    });
    // Paste reads the clipboard as a drop would, whether or not the list has the focus.
    HandleCommand(ID_EDIT_PASTE, [this] {
        if (MatchData(nullptr, 1, 0, 0)) ReadData(nullptr, 1, 0, 0);
    });
    // Stays enabled when either the accept table matches the clipboard or the base list can paste.
    HandleUpdate(ID_EDIT_PASTE, [this](CmdUI& ui) { ui.Enable(MatchData(nullptr, 0, 0, 0) || CanPaste()); });
    if (issues_) {
        // One lock covers both joins. The callbacks run under the same lock, so no change can fall
        // between the two.
        DSLockGuard lock(issues_->GetManager(), "COwnQuotesListWnd::Join");
        issues_->AddListener(&kRateListener, this);
        issues_->AddListener(&kResetListener, &selfId_);
    }
}

COwnQuotesListWnd::~COwnQuotesListWnd()
{
    // Taking the lock waits out a callback in progress, and after both removals none can reach
    // this object or selfId_. Leaving must therefore come before the members are destroyed.
    if (!issues_) return;
    DSLockGuard lock(issues_->GetManager(), "COwnQuotesListWnd::Leave");
    issues_->RemoveListener(this);
    issues_->RemoveListener(&selfId_);
}

void COwnQuotesListWnd::PaintContent(QPainter& painter)
{
    // A row that cannot be drawn (an undefined rate) must not break the window.
    try {
        CFEListWnd::PaintContent(painter);
    } catch (...) {
    }
}

const DropAcceptEntry* COwnQuotesListWnd::GetAcceptTable()
{
    return GetModel() ? GetModel()->GetAcceptTable() : CFEListWnd::GetAcceptTable();
}

int COwnQuotesListWnd::ConsumeData(CFEDataObject& data, int, int)
{
    DSTableBase* model = GetModel();
    if (!model || !model->ConsumeData(data, 0, 0)) return 0;
    // The message carries no name: TakePageFirm reads the firm from the cache, so the cache must
    // have accepted it before this post. A refusal above posts nothing and the tab keeps its name.
    if (COwnQuotes* minder = MinderOf(this)) PostFeMessage(minder->Id(), UM_SELECTFIRM, 0, 0);
    return 1;
}

LogFont COwnQuotesListWnd::GetLogFont()
{
    if (COwnQuotes* minder = MinderOf(this)) return minder->GetLogFont();
    return CFEListWnd::GetLogFont();
}

// ---- COwnQuotesHostWnd ------------------------------------------------------------------------------

COwnQuotesHostWnd::COwnQuotesHostWnd(DSConnectionManager& manager, QWidget* parent)
    // Rate-aware like the page: the list converts the prices into the tab's currency and its menus
    // offer the currencies.
    : HeaderedListWnd(FEW_RATE | FEW_LISTMENU, new BidAskColumnSet2, parent,
                      new COwnQuotesListWnd(FEW_RATE | FEW_LISTMENU)),
      cache_(new OwnQuotesCache(manager))
{
    GetList()->SetModel(cache_);
}

COwnQuotesHostWnd::~COwnQuotesHostWnd()
{
    // The list outlives this body, so it must let go of the cache before the cache is deleted;
    // otherwise it would keep a dangling model pointer.
    GetList()->SetModel(nullptr);
    delete cache_;
}

std::intptr_t COwnQuotesHostWnd::OnMessage(FeMessage& m)
{
    // The currency reset ends here with 0 and does not reach the base class. The stop-order switch
    // goes straight to the list, whose answer becomes the host's.
    if (m.message == UM_RESETCURRENCY) return 0;
    if (m.message == UM_SETSTOPORDERSVIEW) return SendFeMessage(GetList(), m.message, m.wparam, m.lparam);
    return HeaderedListWnd::OnMessage(m);
}

// ---- COwnQuotesWnd ----------------------------------------------------------------------------------

COwnQuotesWnd::COwnQuotesWnd(DSConnectionManager& manager, QWidget* parent)
    : CFECurWnd(FEW_RATE | FEW_STOPORDERS_ON, parent), host_(new COwnQuotesHostWnd(manager, this))
{
    SetControlId(host_, 1000);
}

COwnQuotesWnd::~COwnQuotesWnd() = default;

void COwnQuotesWnd::CreatePage()
{
    if (pageCreated_) return;
    pageCreated_ = true;
    Create();
    host_->Create();
    host_->setGeometry(rect());
    host_->show();
    SetWindowHelpId(this, 26);
}

void COwnQuotesWnd::SetFirm(const QString& name)
{
    Cache()->SelectFirm(name);
    // The old firm's selection and scroll position mean nothing among the new firm's rows.
    List()->SelectRow(0, false);
    List()->ScrollTo(0);
}

QString COwnQuotesWnd::GetFirm() const { return Cache()->GetFirm(); }

void COwnQuotesWnd::SetShowStopOrders(bool on)
{
    // LoadTabs relies on this test: it sends UM_SETSTOPORDERSVIEW, which can arrive here through
    // OnMessage, and then calls this method itself. The second call finds the value already set
    // and does not subscribe again.
    if (Cache()->ShowsStopOrders() == on) return;
    // The filter is set before Reopen so that the new subscription starts with it.
    Cache()->SetShowStopOrders(on);
    Cache()->Reopen();
    List()->ScrollTo(0);
}

LogFont COwnQuotesWnd::GetLogFont()
{
    if (auto* minder = dynamic_cast<COwnQuotes*>(parentWidget())) return minder->GetLogFont();
    return CFECurWnd::GetLogFont();
}

const DropAcceptEntry* COwnQuotesWnd::GetAcceptTable() { return Cache()->GetAcceptTable(); }

int COwnQuotesWnd::ConsumeData(CFEDataObject& data, int, int)
{
    const QString column = data.tableName == QStringLiteral("Trade") ? QStringLiteral("init_repowndata_name")
                                                                      : QStringLiteral("firm_name");
    const int c = data.FindColumn(column);
    QString value;
    // A missing column, a table without rows and an empty cell all leave value empty, so the one
    // test below refuses all three before the firm is touched.
    if (c >= 0 && data.GetRowCount() > 0) data.GetText(c, 0, value);
    if (value.isEmpty()) return 0;
    SetFirm(value);
    // Sent, not posted as in the list: the tab has its new name before this method returns.
    SendFeMessage(parentWidget(), UM_SELECTFIRM, 0, 0);
    return 1;
}

std::intptr_t COwnQuotesWnd::OnMessage(FeMessage& m)
{
    const std::intptr_t answer = CFECurWnd::OnMessage(m);
    if (m.message == UM_SETSTOPORDERSVIEW && answer) SetShowStopOrders(m.wparam != 0);
    return answer;
}

void COwnQuotesWnd::resizeEvent(QResizeEvent* e)
{
    CFECurWnd::resizeEvent(e);
    host_->setGeometry(rect());
}

void COwnQuotesWnd::focusInEvent(QFocusEvent* e)
{
    CFECurWnd::focusInEvent(e);
    // The page passes keyboard focus on to its list, so command 5304, which focuses the page, ends
    // up there.
    List()->setFocus();
}

// ---- COwnQuotes -------------------------------------------------------------------------------------

COwnQuotes::COwnQuotes(DSConnectionManager* manager, QWidget* parent)
    : CFETabCtrl(0, parent), page_(new COwnQuotesWnd(manager ? *manager : MindersManager(), this))
{
    setObjectName(QStringLiteral("COwnQuotes"));
    page_->hide();
    HandleCommand(5304, [this] { page_->setFocus(Qt::OtherFocusReason); });
    HandleMessage(UM_OPTIONSCHANGED, [this](FeMessage& m) -> std::intptr_t {
        if (m.wparam == 5304 || m.wparam == ID_ALL_COLORS_CHANGED) {
            while (GetItemCount() > 0) DeleteItem(GetItemCount() - 1);
            // With current_ at -1, the ShowPage that follows does not write the page's old
            // currency into the freshly loaded pairs.
            current_ = -1;
            LoadTabs();
            SelectTab(0);
        }
        return 1;
    });
    HandleMessage(UM_SELECTFIRM, [this](FeMessage&) -> std::intptr_t {
        TakePageFirm();
        return 1;
    });
}

COwnQuotes::~COwnQuotes()
{
    timer_.stop();
    // A minder that was never created has no pairs; saving it would write NumTabs 0 over the
    // user's tabs.
    if (minderCreated_ && !saved_) {
        saved_ = true;
        // The page holds the current tab's latest currency, which is otherwise copied into the
        // pair only when ShowPage runs.
        if (current_ >= 0 && current_ < int(pairs_.size())) pairs_[std::size_t(current_)].rate = page_->GetViewCurrency();
        Destroy();
        SaveTabs();
    }
    // The page goes before the strip's own parts (its list leaves the cache first).
    delete page_;
}

void COwnQuotes::CreateMinder()
{
    if (minderCreated_) return;
    minderCreated_ = true;
    Create();
    // The first callback gives the relay the current font; the second brings a chosen font to
    // ApplyFontToPage.
    relay_ = new MinderFontRelay(
        this, [this] { return GetLogFont(); }, [this](const LogFont& font) { ApplyFontToPage(font); });
    SetControlId(relay_, 1000);
    relay_->hide();
    relay_->Create();
    SetWindowHelpId(this, 26);
    LoadTabs();
    // Gives the page the first tab's currency before it is created. NumTabs can be 0, hence the
    // test.
    if (!pairs_.empty()) page_->SetViewRate(pairs_.front().rate);
    SetControlId(page_, 1001);
    // The size comes before CreatePage, which lays out the host from the page's rect().
    page_->setGeometry(GetDisplayRect());
    page_->CreatePage();
    timer_.start(kTimerMs, this);
    SelectTab(0);
}

void COwnQuotes::LoadTabs()
{
    pairs_.clear();
    const ProfileFile profile = AppProfile();
    OwnQuotesCacheBase::LoadSettings(profile);
    {
        OwnQuotesCache* cache = page_->Cache();
        DSLockGuard lock(cache->GetManager(), "COwnQuotes::LoadTabs");
        // A cache that already has rows is told to start over, so the settings just loaded apply
        // to them too.
        if (cache->IsReady()) cache->NotifyReset();
    }
    const bool stop = profile.GetInt(u"COwnQuotesWnd", u"fViewStop", 1) != 0;
    // The message informs the framework's own state; the direct call below makes the cache follow
    // even if the framework answers 0.
    SendFeMessage(page_, UM_SETSTOPORDERSVIEW, stop ? 1 : 0, 0);
    page_->SetShowStopOrders(stop);
    // A count of 3 reads Company0 to Company2 here and OwnQuotes0 to OwnQuotes2 from the separate
    // ViewRate section.
    const int count = profile.GetInt(u"OwnQuotes", u"NumTabs", 3);
    // The current font is the starting value and is replaced only if the profile has an entry.
    LogFont font = GetLogFont();
    if (ReadFontEntry(QStringLiteral("OwnQuotes"), font)) {
        WindowFont() = font;
        ApplyFont();
    }
    for (int n = 0; n < count; ++n) {
        TabPair pair;
        pair.firm = QStringView(profile.GetString(u"OwnQuotes", U16(QStringLiteral("Company%1").arg(n)))).toString();
        pair.rate =
            QStringView(profile.GetString(u"ViewRate", U16(QStringLiteral("OwnQuotes%1").arg(n)))).toString();
        pairs_.push_back(pair);
        InsertItem(n, pair.firm, page_);
    }
}

void COwnQuotes::SaveTabs()
{
    ProfileWriteGuard& guard = ProfileWriteGuard::Instance();
    OwnQuotesCacheBase::SaveSettings(guard);
    guard.WriteInt(u"COwnQuotesWnd", u"fViewStop", page_->Cache()->ShowsStopOrders() ? 1 : 0);
    // With two pairs this writes NumTabs 2 and the entries numbered 0 and 1. Higher entries from
    // earlier are not removed, but LoadTabs stops at NumTabs.
    guard.WriteInt(u"OwnQuotes", u"NumTabs", int(pairs_.size()));
    WriteFontEntry(QStringLiteral("OwnQuotes"), GetLogFont());
    for (std::size_t n = 0; n < pairs_.size(); ++n) {
        guard.Write(u"OwnQuotes", U16(QStringLiteral("Company%1").arg(n)), U16(pairs_[n].firm));
        guard.Write(u"ViewRate", U16(QStringLiteral("OwnQuotes%1").arg(n)), U16(pairs_[n].rate));
    }
}

void COwnQuotes::ShowPage(int index)
{
    // The page is shared, so the tab being left must save its currency before the page changes.
    // Going from tab 0 to tab 2 stores into pairs_[0], sets current_ to 2, then loads pairs_[2].
    if (current_ >= 0 && current_ < int(pairs_.size())) pairs_[std::size_t(current_)].rate = page_->GetViewCurrency();
    current_ = index;
    CFETabCtrl::ShowPage(index);
    if (index < 0 || index >= int(pairs_.size())) return;
    TabPair& pair = pairs_[std::size_t(index)];
    page_->SetFirm(pair.firm);
    page_->SetViewRate(pair.rate);
    // Read back so that the pair records the currency the page settled on, not just the one
    // requested.
    pair.rate = page_->GetViewCurrency();
}

void COwnQuotes::TakePageFirm()
{
    const QString firm = page_->GetFirm();
    const int selected = GetCurSel();
    if (selected < 0 || selected >= int(pairs_.size())) return;
    pairs_[std::size_t(selected)].firm = firm;
    TabBar()->setTabText(selected, firm);
    // Saved at once, so a new firm does not depend on the destructor to reach the profile.
    SaveTabs();
}

bool COwnQuotes::Tick()
{
    // The list is redrawn only when a recent mark changed.
    if (!page_->Cache()->RecomputeRecent()) return false;
    page_->List()->Redraw();
    return true;
}

bool COwnQuotes::CanAcceptData(const DataTransferObject* source, int keyState, int x, int y)
{
    const int hit = HitTest(QPoint(x, y));
    // Dragging over another tab selects it, so this query has a side effect: the drop then changes
    // the firm of the tab under the pointer.
    if (hit >= 0 && hit != GetCurSel()) SelectTab(hit);
    const QPoint p = page_->mapFrom(this, QPoint(x, y));
    return page_->CanAcceptData(source, keyState, p.x(), p.y());
}

int COwnQuotes::AcceptData(const DataTransferObject* source, int keyState, int x, int y)
{
    const QPoint p = page_->mapFrom(this, QPoint(x, y));
    const int taken = page_->AcceptData(source, keyState, p.x(), p.y());
    // Renames the tab before returning. A UM_SELECTFIRM that arrives for the same drop merely
    // stores the same firm again.
    if (taken) TakePageFirm();
    return taken;
}

bool COwnQuotes::OnCmdMsg(unsigned id, CmdKind kind, CmdUI* ui)
{
    if (page_->OnCmdMsg(id, kind, ui)) return true;
    // A paste the page did not take stops here and is not offered to the strip.
    if (id == ID_EDIT_PASTE) return false;
    return CFETabCtrl::OnCmdMsg(id, kind, ui);
}

QSize COwnQuotes::minimumSizeHint() const { return MinderMinimumSize(*this, *page_->Host()); }

void COwnQuotes::ApplyFontToPage(const LogFont& font)
{
    WindowFont() = font;
    ApplyFont();
    // The page and list get the font explicitly, and the row height is recomputed last because it
    // depends on the font.
    page_->SetWindowFont(&font);
    page_->List()->SetWindowFont(&font);
    page_->List()->RecalcRowHeight();
}

void COwnQuotes::timerEvent(QTimerEvent* e)
{
    // Other timer ids belong to the base class and must still reach it.
    if (e->timerId() == timer_.timerId())
        Tick();
    else
        CFETabCtrl::timerEvent(e);
}
