#include "MainFrame.h"

#include "Notifier.h"

#include "CommConnection.h"
#include "ConnectionUi.h"
#include "ClearingWarning.h"
#include "Controls.h"
#include "CoreCommands.h"
#include "CurWnd.h"
#include "GlobalCaches.h"
#include "TabPages.h"
#include "Menus.h"
#include "Profile.h"
#include "ProfileWriteGuard.h"
#include "RegistryCaches.h"
#include "ResourceIds.h"
#include "ResourceLibrary.h"
#include "SettlPairCaches.h"
#include "Status.h"
#include "TableRegistry.h"
#include "UiGuard.h"
#include "UiServices.h"
#include "ViewRate.h"

#include <QApplication>
#include <QSize>

#include <algorithm>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QSplitter>
#include <QStringList>
#include <QTimer>
#include <QWindow>

namespace {

CMainFrame* g_frame = nullptr;

constexpr int kStatusTextMax = 128;
constexpr int kPaneUpdateMs = 500;
constexpr unsigned ID_RESET_CURRENCY = 1260;
constexpr char16_t kDefaultClassName[] = u"QEL Client-Server Workstation2";

std::u16string U16(const QString& s) { return s.toStdU16String(); }

// A column until the panes exist: an empty framed area with a fixed minimum size.
class PlaceholderPane final : public MainPaneHook {
public:
    explicit PlaceholderPane(int index) : widget_(new QFrame)
    {
        widget_->setFrameShape(QFrame::StyledPanel);
        widget_->setObjectName(QStringLiteral("MainPane%1").arg(index + 1));
        widget_->setMinimumSize(MinimumPaneSize());
    }
    ~PlaceholderPane() override
    {
        if (widget_ && !widget_->parent()) delete widget_;
    }
    QWidget* Widget() override { return widget_; }
    QSize MinimumPaneSize() const override { return QSize(100, 100); }
    bool RouteCommand(unsigned, CmdKind, CmdUI*) override { return false; }

private:
    QPointer<QFrame> widget_;
};

} // namespace

CMainFrame* TheMainFrame() { return g_frame; }

// ---- placement ----

QString FramePlacement::Format() const
{
    // A minimised window reopens maximised.
    const unsigned show = showCmd == 2 ? 3 : showCmd;
    QString s;
    for (unsigned v : {length, flags, show}) s += QString::number(v) + u',';
    for (int v : {minX, minY, maxX, maxY, left, top, right, bottom}) s += QString::number(v) + u',';
    return s;
}

bool FramePlacement::Parse(const QString& text, FramePlacement& out)
{
    if (text.isEmpty()) return false;
    long long v[11];
    int start = 0;
    for (int i = 0; i < 11; ++i) {
        const int comma = text.indexOf(u',', start);
        if (comma < 0) return false;
        // Each piece is read like a C reader: leading digits after an optional sign.
        const QString piece = text.mid(start, comma - start).trimmed();
        int end = 0;
        if (end < piece.size() && (piece[end] == u'-' || piece[end] == u'+')) ++end;
        while (end < piece.size() && piece[end].isDigit()) ++end;
        v[i] = piece.left(end).toLongLong();
        start = comma + 1;
    }
    out.length = unsigned(v[0]);
    out.flags = unsigned(v[1]);
    out.showCmd = unsigned(v[2]);
    out.minX = int(v[3]);
    out.minY = int(v[4]);
    out.maxX = int(v[5]);
    out.maxY = int(v[6]);
    out.left = int(v[7]);
    out.top = int(v[8]);
    out.right = int(v[9]);
    out.bottom = int(v[10]);
    return true;
}

QRect FitNormalRect(const QRect& normal, const QRect& available, const QMargins& frame, const QSize& minimum)
{
    if (!available.isValid()) return normal;
    // What must fit is the window with its frame.
    const QRect room = available.marginsRemoved(frame);
    const int width = std::max(std::min(normal.width(), room.width()), minimum.width());
    const int height = std::max(std::min(normal.height(), room.height()), minimum.height());
    // Inside the room; a window larger than it keeps its top left corner (the title bar) on it.
    const int left = std::max(room.left(), std::min(normal.left(), room.right() + 1 - width));
    const int top = std::max(room.top(), std::min(normal.top(), room.bottom() + 1 - height));
    return QRect(left, top, width, height);
}

QRect FirstNormalRect(const QRect& available, const QMargins& frame, const QSize& minimum)
{
    const QRect inner = available.adjusted(available.width() / 20, available.height() / 20, -available.width() / 20,
                                           -available.height() / 20);
    return FitNormalRect(inner.marginsRemoved(frame), available, frame, minimum);
}

QString FrameWidthSection(int screenWidth) { return QStringLiteral("Res%1-NEW").arg(screenWidth); }

std::vector<int> ColumnWidthsFromProfile(const ProfileFile& profile, int screenWidth, int screenHeight,
                                         const std::vector<int>& minimums)
{
    const int columns = int(minimums.size());
    const std::u16string section = U16(FrameWidthSection(screenWidth));
    std::vector<int> widths = minimums;
    if (columns == 0 || profile.GetInt(section, u"MainFrameWinNum", -1) != columns) return widths;
    for (int i = 0; i < columns; ++i)
        widths[i] = profile.GetInt(section, U16(QStringLiteral("MainFrame-%1").arg(i)), screenHeight / columns);
    return widths;
}

std::vector<int> ShareColumnWidths(int room, const std::vector<int>& minimums)
{
    std::vector<int> widths = minimums;
    std::vector<bool> fixed(minimums.size(), false);
    // Each pass fixes the columns whose minimum exceeds an equal share of what is left.
    for (bool changed = true; changed;) {
        changed = false;
        int left = room;
        int open = 0;
        for (std::size_t i = 0; i < widths.size(); ++i) {
            if (fixed[i]) left -= minimums[i];
            else ++open;
        }
        if (open == 0) return minimums;
        const int share = left / open;
        for (std::size_t i = 0; i < widths.size(); ++i)
            if (!fixed[i] && minimums[i] > share) fixed[i] = changed = true;
        if (changed) continue;
        // The last open column takes what the division leaves over.
        int rest = left - share * open;
        for (std::size_t i = widths.size(); i-- > 0;) {
            if (fixed[i]) continue;
            widths[i] = share + rest;
            rest = 0;
        }
    }
    return widths;
}

// ---- the base-currency listener ----

struct CMainFrame::BaseCurrencyListener {
    WindowId frame = 0;
    static void OnReset(void* context)
    {
        // Messaging thread, lock held: only post.
        auto* self = static_cast<BaseCurrencyListener*>(context);
        PostFeMessage(self->frame, WM_COMMAND, ID_RESET_CURRENCY, 0);
    }
    static void OnMove(void*, std::int32_t, std::int32_t) {}
    static void OnIndex(void*, std::int32_t) {}
    static constexpr TableListener kListener{&OnReset, &OnMove, &OnIndex, &OnIndex, &OnIndex};
};

// ---- construction ----

CMainFrame::CMainFrame(QWidget* parent) : FeFrame(parent) { Init(); }

CMainFrame::CMainFrame(const std::string& profilePath, QWidget* parent)
    : FeFrame(parent), profilePath_(profilePath), ownGuard_(std::make_unique<ProfileWriteGuard>(profilePath))
{
    Init();
}

void CMainFrame::Init()
{
    g_frame = this;
    title_ = LoadResString(IDS_MAINFRAME_TITLE).value_or(QStringLiteral("VORNA"));
    for (int i = 0; i < kPaneCount; ++i) panes_[i] = std::make_unique<PlaceholderPane>(i);
    status_ = new CStatus(Profile(), Guard());
    // The profile is read first; the value alone decides (no system version check here).
    transparency_ = Profile().GetInt(u"Quotes", u"Transparency", 0) == 1;
    core_ = std::make_unique<CoreCommandUi>(this);
    exitQuestion_ = [](QWidget* parent, bool& dontAsk) {
        QMessageBox box(QMessageBox::Question, qApp->applicationName(), QStringLiteral("Do you want to exit?"),
                        QMessageBox::Ok | QMessageBox::Cancel, parent);
        auto* check = new QCheckBox(QStringLiteral("Do not ask again"), &box);
        box.setCheckBox(check);
        const bool ok = box.exec() == QMessageBox::Ok;
        dontAsk = check->isChecked();
        return ok;
    };
    InstallHandlers();
    core_->Install(*this);
}

CMainFrame::~CMainFrame()
{
    if (baseListener_ && theBaseCurrencyCache) theBaseCurrencyCache->RemoveListener(baseListener_.get());
    if (GetMainWindow() == Id()) SetMainWindow(0);
    if (g_frame == this) g_frame = nullptr;
    // A status line that never became the frame's bar has no parent to delete it.
    if (status_ && !status_->parent()) delete status_;
    // Pane widgets belong to the splitter; the hooks go after it.
    delete splitter_;
    splitter_ = nullptr;
}

ProfileFile CMainFrame::Profile() const { return ProfileFile(profilePath_.empty() ? AppProfilePath() : profilePath_); }

ProfileWriteGuard& CMainFrame::Guard() const { return ownGuard_ ? *ownGuard_ : ProfileWriteGuard::Instance(); }

void CMainFrame::SetTitleNames(const QString& name1, const QString& name3)
{
    setWindowTitle(title_ + QStringLiteral(" - [") + name1 + u' ' + name3 + u']');
}

void CMainFrame::SetPane(int index, std::unique_ptr<MainPaneHook> pane)
{
    if (index < 0 || index >= kPaneCount || !pane || splitter_) return;
    panes_[index] = std::move(pane);
}

MainPaneHook* CMainFrame::Pane(int index) const
{
    return index >= 0 && index < kPaneCount ? panes_[index].get() : nullptr;
}

// ---- creation ----

bool CMainFrame::LoadFrame()
{
    // The class name is kept in the profile and written back; here it names the window object.
    const QString className = QStringView(Profile().GetString(u"Names", u"MainFrame", kDefaultClassName)).toString();
    Guard().Write(u"Names", u"MainFrame", U16(className));
    setObjectName(className);
    if (const QIcon icon = LoadResIcon(IDR_MAINFRAME); !icon.isNull()) setWindowIcon(icon);

    if (!status_ || !status_->Create(this)) return false;
    status_->setMouseTracking(true);

    BuildMenus();
    const int empty = Profile().GetInt(u"Admin Options", u"EmptyCustomerCombo", 8);
    if (QAction* a = FindMenuItem(SubMenuAt(menuBar(), 2), ID_EMPTY_CUSTOMER_COMBO)) a->setChecked(empty == 8);
    SetEmptyCustomerCombo(empty == 8);

    setMinimumSize(MinimumFrameSize());

    CreateClient();
    SetMainWindow(Id());
    SetMainWidget(this);

    paneTimer_ = new QTimer(this);
    connect(paneTimer_, &QTimer::timeout, this, [this] { GuardUi([this] { UpdateStatusPanes(); }); });
    paneTimer_->start(kPaneUpdateMs);
    UpdateStatusPanes();
    return true;
}

void CMainFrame::BuildMenus()
{
    if (!LoadMenuBar(menuBar(), IDR_MAINFRAME)) return;
    BindMenu(menuBar(), *this);
    InstallAccelerators(this, IDR_MAINFRAME, *this);
    if (QAction* a = FindMenuItem(SubMenuAt(menuBar(), 2), ID_EMPTY_CUSTOMER_COMBO)) a->setCheckable(true);
    // The menu loop: the active working window adds its rate items to the fourth menu (View) while
    // that menu is open, and removes them after.
    if (QMenu* rateMenu = SubMenuAt(menuBar(), 3)) {
        connect(rateMenu, &QMenu::aboutToShow, this, [this, rateMenu] {
            GuardUi([&] { OnRateMenuShow(rateMenu); });
        });
        connect(rateMenu, &QMenu::aboutToHide, this, [this, rateMenu] {
            GuardUi([&] { OnRateMenuHide(rateMenu); });
        });
    }
}

void CMainFrame::OnRateMenuShow(QMenu* menu)
{
    // Items a window that is gone meanwhile could not take back go first.
    RemoveRateItems(menu);
    if (FeWindow* w = ActiveWorkingWindow(); w && w != this)
        SendFeMessage(w->Id(), UM_BUILDMENU, reinterpret_cast<std::uintptr_t>(menu), BUILDMENU_ADDRATES);
    // The menu ran its update handlers before the items were there: the current mode's mark now.
    UpdateMenu(menu, *this);
}

void CMainFrame::OnRateMenuHide(QMenu* menu)
{
    // A click closes the menu before Qt triggers the chosen item: the items leave the menu here but
    // are deleted only later (DeleteMenuItem), so the chosen one still runs its command.
    if (FeWindow* w = ActiveWorkingWindow(); w && w != this)
        SendFeMessage(w->Id(), UM_BUILDMENU, reinterpret_cast<std::uintptr_t>(menu), BUILDMENU_DELETERATES);
    RemoveRateItems(menu);
}

void CMainFrame::RemoveRateItems(QMenu* menu)
{
    DeleteMenuItem(menu, ViewRateMenu::SeparatorId);
    for (unsigned id = ViewRateMenu::FirstCommand; id <= ViewRateMenu::LastCommand; ++id)
        DeleteMenuItem(menu, id);
}

void CMainFrame::CreateClient()
{
    splitter_ = new QSplitter(Qt::Horizontal, this);
    SetControlId(splitter_, int(kSplitterId));
    splitter_->setChildrenCollapsible(false);
    for (auto& pane : panes_) splitter_->addWidget(pane->Widget());
    setCentralWidget(splitter_);

    BuildPaneMenu();

    setWindowTitle(title_);
    ApplyColumnWidths();
    if (RestorePlacement()) {
        show();
    } else {
        // The normal place is what un-maximising gives back: a window that shows whole on the
        // screen, title bar and all (where no window manager maximises, the window shows there).
        setGeometry(FirstNormalRect(AvailableArea(), FrameMargins(), minimumSize()));
        showMaximized();
    }
    PostFeMessage(Id(), WM_COMMAND, ID_ALL_COLORS_CHANGED, 0);

    if (theBaseCurrencyCache) {
        baseListener_ = std::make_unique<BaseCurrencyListener>();
        baseListener_->frame = Id();
        theBaseCurrencyCache->AddListener(&BaseCurrencyListener::kListener, baseListener_.get());
    }
}

void CMainFrame::BuildPaneMenu()
{
    // Every item of the fifth menu but the first goes, then each pane's windows add their own items
    // (so a tab the Tabs Order dialog hid leaves the menu, and one it showed comes in).
    QMenu* paneMenu = SubMenuAt(menuBar(), 4);
    if (!paneMenu) return;
    const QList<QAction*> items = paneMenu->actions();
    for (int i = 1; i < items.size(); ++i) DiscardMenuAction(paneMenu, items[i]);
    for (auto& pane : panes_) {
        if (pane && pane->Widget()) BuildMenuOfTree(pane->Widget(), paneMenu);
    }
}

// ---- placement and widths ----

QSize CMainFrame::MinimumFrameSize() const
{
    // The columns stand side by side: their minimum widths add up (plus 64), and the tallest
    // column's minimum height is the frame's (adding the heights up would ask for a window taller
    // than the screen).
    int width = 64, height = 0;
    for (const auto& pane : panes_) {
        const QSize m = pane->MinimumPaneSize();
        width += m.width();
        height = std::max(height, m.height());
    }
    return {width, height};
}

int CMainFrame::ScreenWidth() const
{
    if (screenWidthOverride_ > 0) return screenWidthOverride_;
    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    return s ? s->geometry().width() : 0;
}

int CMainFrame::ScreenHeight() const
{
    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    return s ? s->geometry().height() : 0;
}

QRect CMainFrame::AvailableArea() const
{
    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    return s ? s->availableGeometry() : QRect();
}

QMargins CMainFrame::FrameMargins() const
{
    // Until the window manager has framed the window its frame is unknown: room for a generous
    // title bar and border, so the framed window still fits whatever frame it gets (a border of
    // 1 on three sides and 5 at the foot is as common as 4 all round).
    const QRect frame = frameGeometry();
    const QRect client = geometry();
    if (isVisible() && frame != client)
        return QMargins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                        frame.bottom() - client.bottom());
    return QMargins(8, 32, 8, 8);
}

bool CMainFrame::RestorePlacement()
{
    FramePlacement p;
    if (!FramePlacement::Parse(QStringView(Profile().GetString(u"Placement", u"MainFrame")).toString(), p))
        return false;
    // A place saved on a larger screen, or one as large as the screen, is fitted to this one.
    setGeometry(FitNormalRect(QRect(QPoint(p.left, p.top), QPoint(p.right - 1, p.bottom - 1)), AvailableArea(),
                              FrameMargins(), minimumSize()));
    if (p.showCmd == 3 || p.showCmd == 2)
        setWindowState(Qt::WindowMaximized);
    return true;
}

void CMainFrame::SavePlacement()
{
    FramePlacement p;
    const QRect r = normalGeometry().isValid() ? normalGeometry() : geometry();
    p.left = r.left();
    p.top = r.top();
    p.right = r.right() + 1;
    p.bottom = r.bottom() + 1;
    p.showCmd = isMinimized() ? 2 : isMaximized() ? 3 : 1;
    Guard().Write(u"Placement", u"MainFrame", U16(p.Format()));
}

void CMainFrame::ApplyColumnWidths()
{
    if (!splitter_) return;
    std::vector<int> minimums;
    for (auto& pane : panes_) minimums.push_back(pane->MinimumPaneSize().width());
    std::vector<int> ideal = ColumnWidthsFromProfile(Profile(), ScreenWidth(), ScreenHeight(), minimums);
    if (Profile().GetInt(U16(FrameWidthSection(ScreenWidth())), u"MainFrameWinNum", -1) != kPaneCount) {
        // None saved: the splitter's room (the screen's width before the first show) shared out,
        // as the splitter would otherwise grow each column in proportion to its minimum.
        const int handles = splitter_->handleWidth() * (kPaneCount - 1);
        const int room = (splitter_->isVisible() ? splitter_->width() : ScreenWidth()) - handles;
        ideal = ShareColumnWidths(room, minimums);
    }
    QList<int> sizes;
    for (int i = 0; i < kPaneCount; ++i) {
        panes_[i]->Widget()->setMinimumWidth(minimums[i]);
        sizes << std::max(ideal[i], minimums[i]);
    }
    splitter_->setSizes(sizes);
}

void CMainFrame::SaveColumnWidths()
{
    const std::u16string section = U16(FrameWidthSection(ScreenWidth()));
    int count = 0;
    for (auto& pane : panes_)
        if (pane && pane->Widget()) ++count;
    Guard().WriteInt(section, u"MainFrameWinNum", count);
    if (!splitter_) return;
    const QList<int> sizes = splitter_->sizes();
    for (int i = 0; i < count && i < sizes.size(); ++i)
        Guard().WriteInt(section, U16(QStringLiteral("MainFrame-%1").arg(i)), sizes[i]);
}

// ---- routing ----

bool CMainFrame::OnCmdMsg(unsigned id, CmdKind kind, CmdUI* ui)
{
    if (FeFrame::OnCmdMsg(id, kind, ui)) return true;
    return appRoute_ && appRoute_(id, kind, ui);
}

bool CMainFrame::RouteToPanes(unsigned id, CmdKind kind, CmdUI* ui)
{
    for (auto& pane : panes_)
        if (pane && pane->RouteCommand(id, kind, ui)) return true;
    return false;
}

void CMainFrame::ForwardToPane2(const DataTransferObject* source, int keyState, int x, int y)
{
    if (panes_[1]) panes_[1]->Broadcast(source, keyState, x, y);
}

// ---- handlers ----

void CMainFrame::InstallHandlers()
{
    // UM_ACTIVEWINDOW is the frame base's: the active working window, named by window id.
    HandleMessage(UM_POSTOBJECT, [this](FeMessage& m) -> std::intptr_t {
        // The payload is owned here whatever the wparam, so nothing leaks.
        auto text = m.TakePayload<PayloadOf<QString>>();
        if (!text) return 0;
        if (m.wparam == POST_SERVER_STATUS) {
            OnServerStatusText(text->value);
        } else if (m.wparam == POST_SERVER_ERROR) {
            errorBox_.Show(text->value, qApp->applicationName()); // one box up at a time
        }
        return 0;
    });
    HandleMessage(UM_LOADPROGRESS, [this](FeMessage& m) -> std::intptr_t {
        OnLoadProgress(m.wparam, m.lparam);
        return 0;
    });
    HandleMessage(UM_NOTIFY, [this](FeMessage& m) -> std::intptr_t {
        if (m.wparam == NOTIFY_REOPEN_ALL && m.lparam == 1) {
            TableRegistry::Instance().ReopenAll();
        } else if (m.wparam == NOTIFY_SET_TITLE) {
            SetTitleNames(CommConnection::GetName1(), CommConnection::GetName3());
            SendToDescendants(this, UM_NOTIFY, NOTIFY_SET_TITLE, m.lparam, true);
        }
        return 0;
    });
    HandleMessage(UM_CLEARINGWARNING, [](FeMessage& m) -> std::intptr_t {
        OnClearingWarningPosted(std::move(m.payload));
        return 0;
    });
    HandleMessage(UM_EXIT, [this](FeMessage&) -> std::intptr_t {
        ExitNow();
        return 0;
    });
    HandleCommand(ID_RESET_CURRENCY, [this] { OnResetCurrency(); });
    HandleCommand(ID_ALL_COLORS_CHANGED, [this] {
        ApplyColumnWidths();
        for (auto& pane : panes_) {
            if (!pane || !pane->Widget()) continue;
            pane->Widget()->show();
            pane->RestoreLayout();
        }
    });
    HandleCommand(ID_EMPTY_CUSTOMER_COMBO, [this] {
        // The flag is the truth: a checkable item has already turned its own mark when this runs.
        const bool on = !IsEmptyCustomerCombo();
        if (QAction* a = FindMenuItem(SubMenuAt(menuBar(), 2), ID_EMPTY_CUSTOMER_COMBO)) a->setChecked(on);
        SetEmptyCustomerCombo(on);
        Guard().WriteInt(u"Admin Options", u"EmptyCustomerCombo", on ? 8 : 0);
    });
    HandleUpdate(ID_EMPTY_CUSTOMER_COMBO, [](CmdUI& ui) { ui.SetCheck(IsEmptyCustomerCombo() ? 1 : 0); });
    // The auction order (5400) and rights (5401) dialogs, made by the areas that register them.
    for (unsigned id : {5400u, 5401u}) {
        HandleCommand(id, [this, id] {
            RunStripDialog(id, this);
            SendFeMessage(this, UM_ACTIVEWINDOW, 0, 0);
        });
        HandleUpdate(id, [id](CmdUI& ui) { ui.Enable(HasStripDialog(id)); });
    }
    HandleCommand(ID_APP_EXIT, [this] { CloseAsked(); });
    // Help > Help Topics (F1 on the main window): the help contents.
    HandleCommand(ID_HELP_FINDER, [] { GetDialogService().ShowHelp(0); });

    // The panes of the status line.
    HandleUpdate(ID_STATUS_DATE, [](CmdUI& ui) {
        CommConnection::InitServerTime();
        ui.SetText(QStringView(theServerTime.FormatDate()).toString());
    });
    HandleUpdate(ID_STATUS_TIME, [](CmdUI& ui) {
        CommConnection::InitServerTime();
        ui.SetText(CommConnection::IsConnected() ? QStringView(theServerTime.FormatTime()).toString() : QString());
    });
    HandleUpdateRange(ID_STATUS_USER_FIRST, ID_STATUS_USER_FIRST + kMaxUserPanes - 1, [this](CmdUI& ui) {
        ui.SetText(status_ ? status_->GetPaneText(ui.id) : QString());
    });
}

void CMainFrame::UpdateStatusPanes()
{
    if (!status_) return;
    for (const StatusPane& p : std::vector<StatusPane>(status_->Panes())) {
        if (p.id == 0) continue;
        CmdUI ui = QueryCommand(*this, p.id);
        if (p.id == ID_STATUS_CONNECT && !ui.hasText)
            CommConnection::UpdateStatus([&ui](const QString& t) { ui.SetText(t); });
        if (!ui.hasText) continue;
        if (p.id != ID_STATUS_CONNECT) status_->SetPaneWidth(p.id, ui.text, p.id == ID_STATUS_DATE);
        status_->SetPaneText(p.id, ui.text);
    }
}

void CMainFrame::OnServerStatusText(const QString& text)
{
    statusText_ = text.left(kStatusTextMax);
    delete statusTimer_;
    statusTimer_ = new QTimer(this);
    statusTimer_->setSingleShot(true);
    connect(statusTimer_, &QTimer::timeout, this, [this] { OnTimer(kStatusTextTimer); });
    statusTimer_->start(kStatusTextMs);
    if (status_) status_->SetMessageText(statusText_);
}

void CMainFrame::OnTimer(int id)
{
    if (id != kStatusTextTimer || !statusTimer_) return;
    statusTimer_->deleteLater();
    statusTimer_ = nullptr;
    if (status_) status_->SetMessageText(QString());
}

void CMainFrame::OnLoadProgress(std::uintptr_t wparam, std::intptr_t lparam)
{
    if (lparam == 0 && status_) status_->SetProgress(int(wparam));
    if (wparam > 100) PostFeMessage(Id(), WM_COMMAND, ID_RESET_CURRENCY, 0);
}

void CMainFrame::OnResetCurrency()
{
    // The text lives for the whole send.
    static const QString usd = QStringLiteral("USD");
    SendToDescendants(this, UM_RESETCURRENCY, reinterpret_cast<std::uintptr_t>(&usd), 0, true);
}

// ---- exit ----

bool CMainFrame::CloseAsked()
{
    bool dontAsk = false;
    if (Profile().GetInt(u"OnExit", u"ShowDialog", 1) != 0) {
        // A close while the question is up waits for its answer instead of asking twice.
        if (asking_) return false;
        asking_ = true;
        const bool ok = exitQuestion_ ? exitQuestion_(this, dontAsk) : true;
        asking_ = false;
        if (closing_) return true; // an exit signal closed the window meanwhile
        if (!ok) {
            if (dontAsk) Guard().Write(u"OnExit", u"ShowDialog", u"0");
            return false;
        }
    }
    ProfileWriteGuard::Batch batch(Guard()); // the answer and the exit's writes: one save
    if (dontAsk) Guard().Write(u"OnExit", u"ShowDialog", u"0");
    ExitNow();
    return true;
}

void CMainFrame::ExitNow()
{
    ProfileWriteGuard::Batch batch(Guard()); // saved once, with what the closing windows write
    SavePlacement();
    SaveColumnWidths();
    closing_ = true;
    close();
}

void CMainFrame::closeEvent(QCloseEvent* e)
{
    if (closing_) {
        FeFrame::closeEvent(e);
        return;
    }
    // The window's own close goes the exit path (the question first), once this close has been
    // handled: the exit's close() made inside it would find the window still closing and do
    // nothing, so the window would go and the program would not end.
    e->ignore();
    QTimer::singleShot(0, this, [this] { GuardUi([this] { CloseAsked(); }); });
}

void CMainFrame::resizeEvent(QResizeEvent* e)
{
    FeFrame::resizeEvent(e);
    if (status_) status_->RepositionProgress();
}
