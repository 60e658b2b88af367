/*
 * Gives every non-dialog window its shared behaviour: a saved font, a display currency that flows
 * from parent to children, context menus, help, paste and drop. The constructor installs the
 * message and command handlers, mostly those of CurViewShared. Create then loads the font, takes
 * the parent's currency and colour and runs the subclass's own steps, either by direct call or at
 * the first Polish or Show event. A currency change on a created window travels as a message to
 * itself, is applied to rate_ and is passed on to the children only when it changed something. The
 * flags created_, destroyed_ and joined_ keep each stage to one run.
 */
#include "CurWnd.h"

#include "CurViewHandlers.h"

#include "CFEDataObject.h"
#include "ClipboardTarget.h"
#include "DropAcceptTable.h"
#include "Menus.h"
#include "QtClipboard.h"
#include "ResourceIds.h"
#include "UiGuard.h"
#include "UiServices.h"
#include "XHandle.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <atomic>

namespace {

// One switch for all windows; ContextMenuId reads it at each call, so a change shows with the next
// menu.
std::atomic<bool> g_testMode{false};

} // namespace

// Each button or modifier sets its own bit, so they add up: a left-button drag with Ctrl held
// gives 0x1 | 0x8 = 0x9.
int KeyStateOf(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    int state = 0;
    if (buttons & Qt::LeftButton)
        state |= 0x1;
    if (buttons & Qt::RightButton)
        state |= 0x2;
    if (modifiers & Qt::ShiftModifier)
        state |= 0x4;
    if (modifiers & Qt::ControlModifier)
        state |= 0x8;
    if (buttons & Qt::MiddleButton)
        state |= 0x10;
    if (modifiers & Qt::AltModifier)
        state |= 0x20;
    return state;
}

// Serves drag enter, drag move and drop alike, as Qt derives the drag events from QDropEvent.
// canAccept must be callable, while accept may be empty. The data object lives only for this call,
// so neither callback may keep its pointer.
void HandleDropTargetEvent(QDropEvent* e, const DropQuery& canAccept, const DropQuery& accept)
{
    GuardUi([&] {
        DataTransferObject source;
        source.content = FromMimeData(e->mimeData());
        const QPoint p = e->position().toPoint();
        const int keyState = KeyStateOf(e->buttons(), e->modifiers());
        // Asked again on the drop itself, so accept runs only for data that was taken at the final
        // point.
        if (!canAccept(&source, keyState, p.x(), p.y())) {
            e->ignore();
            return;
        }
        e->setDropAction(Qt::CopyAction);
        e->accept();
        if (accept && e->type() == QEvent::Drop)
            accept(&source, keyState, p.x(), p.y());
    });
}

void SetFrameworkTestMode(bool on) { g_testMode = on; }
bool IsFrameworkTestMode() { return g_testMode; }

CFECurWnd::CFECurWnd(std::uint32_t flags, QWidget* parent)
    : FeWindowOf<QWidget>(parent),
      flags_(flags),
      rate_(flags),
      stopOrdersView_((flags & FEW_STOPORDERS_ON) != 0),
      font_(ListLogFont())
{
    // The window font is the window's own; it is not inherited from the parent widget.
    setFont(ToQFont(font_));

    // The handlers for the rate commands and the stop-orders switch are installed by flags_, which
    // must be set by now. The 0 is the answer to an options notice that is not about colours.
    CurViewShared::InstallHandlers(*this, 0);
    HandleMessage(UM_SETHELPID, [this](FeMessage& m) -> std::intptr_t {
        // The id is signed but travels unsigned; the step through intptr_t brings -1 back as -1.
        const int id = static_cast<int>(static_cast<std::intptr_t>(m.wparam));
        // An unchanged id ends here and is not sent to the children again.
        if (id == helpId_)
            return 0;
        helpId_ = id;
        SendToDescendants(this, UM_SETHELPID, m.wparam, 0, true);
        return 1;
    });
    HandleCommand(ID_FONT_DIALOG, [this] { OnFontDialog(); });
    // The menus apply every item's state before they show: the item keeps the switch's mark.
    if (IsStopOrdersCapable())
        HandleUpdate(ID_VIEW_STOP_ORDERS, [this](CmdUI& ui) { ui.SetCheck(stopOrdersView_ ? 1 : 0); });
}

CFECurWnd::~CFECurWnd()
{
    if (!destroyed_) {
        destroyed_ = true;
        // Virtual calls no longer reach a subclass during destruction, and GetSettingsKey would
        // give the base's empty key. So the key noted at creation is used with font_ directly. A
        // window never created writes nothing.
        if (created_)
            WriteFontEntry(createdKey_, font_);
    }
    CurViewShared::LeaveRateNotices(*this);
}

void CFECurWnd::Create()
{
    // Sets created_ first, so a Show event arriving during the steps below cannot start them
    // again, and SetViewRate already goes by message. It also reads the settings key, which a
    // subclass must have ready by now.
    if (!CurViewShared::BeginCreate(*this))
        return;
    LoadFont();
    setFont(ToQFont(font_));
    // A child starts in its parent's currency unless it already holds one of its own (read from the
    // profile before it was created): that one is what the user chose for it.
    if (!IsRateRoot() && GetViewCurrency().isEmpty())
        SetViewRate(GetInitialRate());
    // Needed even when no rate was set above, as for a rate root or a window that already held a
    // currency.
    ApplyBackground(CurViewShared::BackgroundOf(*this));
    // Comes last, so children made here find the parent's currency in place when they are created
    // themselves.
    OnCreate();
}

void CFECurWnd::Destroy()
{
    if (destroyed_)
        return;
    destroyed_ = true;
    // Here the object is still whole, so overrides of SaveFont and GetSettingsKey take effect,
    // unlike in the destructor.
    if (created_)
        SaveFont();
    CurViewShared::LeaveRateNotices(*this);
}

// ---- Hooks ----

void CFECurWnd::OnCreate() {}
COLORREF CFECurWnd::GetRateColor(const QString& code) { return CurrencyColor(code); }
bool CFECurWnd::HasContent() { return false; }
void CFECurWnd::Redraw() { update(); }
void CFECurWnd::PaintContent(QPainter&) {}
std::uint16_t CFECurWnd::GetCommandId() { return 0xFFFF; }
QString CFECurWnd::GetTitle() { return QString(); }
void CFECurWnd::AdjustContextMenu(QMenu*) {}
QSize CFECurWnd::GetPreferredSize() { return QSize(0, 0); }
std::uint32_t CFECurWnd::GetMenuFlags() { return menuFlags_; }
void CFECurWnd::SetMenuFlags(std::uint32_t bits) { menuFlags_ = bits; }
ViewRateMenu& CFECurWnd::GetRateMenu() { return rateMenu_; }

QString CFECurWnd::GetSettingsKey() { return QString(); }
LogFont CFECurWnd::GetLogFont() { return font_; }

bool CFECurWnd::LoadFont() { return ReadFontEntry(GetSettingsKey(), font_); }

bool CFECurWnd::SaveFont() { return WriteFontEntry(GetSettingsKey(), font_); }

bool CFECurWnd::UpdateData(bool) { return true; }

// ---- View rate ----

void CFECurWnd::SetViewRate(const QString& code)
{
    // Before creation only rate_ changes, with no redraw and nothing sent to children. Afterwards
    // the message also reaches a handler a subclass has put in place; it carries the address of
    // the caller's string, valid during the send.
    if (created_)
        SendFeMessage(this, UM_SETVIEWCURRENCY, reinterpret_cast<std::uintptr_t>(&code));
    else
        ApplyViewRate(code);
}

bool CFECurWnd::ApplyViewRate(const QString& code)
{
    // The colour is asked through the virtual GetRateColor, so a subclass's own colours apply here
    // too.
    return rate_.Apply(code, GetViewRateSource(), [this](const QString& c) { return GetRateColor(c); });
}

std::intptr_t CFECurWnd::OnSetViewCurrency(const QString& code)
{
    if (ApplyViewRate(code)) {
        // Children get the currency now held, not the code asked for: an empty code, for one,
        // stands for the default currency.
        PassViewCurrency(this, GetViewCurrency());
        Redraw();
    }
    return 1;
}

bool CFECurWnd::TakesViewCurrency() const { return true; }
bool CFECurWnd::CanPaste() { return MatchData(nullptr, 0, 0, 0) != 0; }
// BuildMenu adds just this window's own item; BuildMenuOfTree asks the descendants itself.
bool CFECurWnd::ForwardsMenuRequest() const { return false; }
void CFECurWnd::ApplyBackground(COLORREF color) { rate_.SetBackground(color); }

bool CFECurWnd::HasParentWindow() const { return parentWidget() != nullptr; }

bool CFECurWnd::IsRateRoot() const { return IsViewRateRoot(const_cast<CFECurWnd*>(this)); }

QString CFECurWnd::GetInitialRate() const
{
    if (IsRateRoot())
        return QString();
    const QString* parent = ParentViewRate(const_cast<CFECurWnd*>(this));
    return parent ? *parent : QString();
}

void CFECurWnd::LoadViewRate()
{
    // Called before Create, this leaves a non-empty currency that Create will not replace with the
    // parent's.
    SetViewRate(ReadViewRateEntry(GetSettingsKey()));
}

void CFECurWnd::SaveViewRate() { WriteViewRateEntry(GetSettingsKey(), GetViewCurrency()); }

QString CFECurWnd::GetDefaultViewRate() { return GetViewRateSource().DefaultCurrency(); }

// ---- Font, help, active window ----

void CFECurWnd::SetWindowFont(const LogFont* font)
{
    if (!font)
        return;
    // Both copies must change together: font_ is what painting and saving use, the widget font is
    // what Qt uses. The profile is written only at destruction.
    font_ = *font;
    setFont(ToQFont(font_));
    update();
}

void CFECurWnd::OnFontDialog()
{
    const std::optional<QFont> chosen = GetDialogService().GetFont(this, ToQFont(font_));
    if (!chosen)
        return;
    const LogFont lf = ToLogFont(*chosen, font_);
    SetWindowFont(&lf);
}

void CFECurWnd::ShowWindowHelp()
{
    // The help contents for -1, the window's topic otherwise.
    GetDialogService().ShowHelp(helpId_ == -1 ? 0 : helpId_);
}

void CFECurWnd::SetActiveFEWindow(QWidget* window)
{
    // The main frame keeps the window by id, so a window that is gone is never handed out.
    FeWindow* fe = AsFeWindow(window);
    if (QWidget* main = GetMainWidget())
        SendFeMessage(main, UM_ACTIVEWINDOW, 0, fe ? static_cast<std::intptr_t>(fe->Id()) : 0);
}

QWidget* CFECurWnd::GetActiveFEWindow()
{
    QWidget* main = GetMainWidget();
    // An id of 0 means no active window and is not looked up.
    const std::intptr_t id = main ? SendFeMessage(main, UM_ACTIVEWINDOW, 1, 0) : 0;
    FeWindow* fe = id ? FindFeWindow(static_cast<WindowId>(id)) : nullptr;
    return fe ? fe->Widget() : nullptr;
}

// ---- Menus ----

std::intptr_t CFECurWnd::OnBuildMenu(QMenu* menu, std::uint32_t bits)
{
    return CurViewShared::BuildMenu(*this, menu, bits);
}

unsigned CFECurWnd::ContextMenuId() const
{
    // Test mode wins over FEW_LISTMENU.
    if (IsFrameworkTestMode())
        return IDR_TEST_MENU;
    return (flags_ & FEW_LISTMENU) ? IDR_LIST_MENU : IDR_WINDOW_MENU;
}

std::unique_ptr<QMenu> CFECurWnd::BuildContextMenu(QMenu*& popup)
{
    // The popup belongs to the returned menu, so keep that while using it. A resource without a
    // sub-menu gives null too.
    return CurViewShared::BuildContextMenu(*this, popup);
}

unsigned CFECurWnd::ShowContextMenu(const QPoint& globalPos)
{
    return CurViewShared::ShowContextMenu(*this, globalPos);
}

void BuildMenuOfTree(QWidget* window, QMenu* menu)
{
    if (!window)
        return;
    const auto wparam = reinterpret_cast<std::uintptr_t>(menu);
    // The window comes first: when a descendant has the same command id, BuildMenu finds the item
    // present and adds no second one.
    SendFeMessage(window, UM_BUILDMENU, wparam, BUILDMENU_OWNITEM);
    SendToDescendants(window, UM_BUILDMENU, wparam, BUILDMENU_OWNITEM, true);
}

// ---- Paste and drop ----

void CFECurWnd::OnPaste()
{
    // Only rows of the accept table reach ConsumeData, as with a drop.
    if (!MatchData(nullptr, 1, 0, 0))
        return;
    if (ReadData(nullptr, 1, 0, 0))
        UpdateData(false);
}

void CFECurWnd::dragEnterEvent(QDragEnterEvent* e) { OfferDragEvent(e); }
void CFECurWnd::dragMoveEvent(QDragMoveEvent* e) { OfferDragEvent(e); }
void CFECurWnd::dropEvent(QDropEvent* e) { OfferDragEvent(e); }

// ---- Events ----

bool CFECurWnd::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::Polish:
    case QEvent::Show:
        // Whichever of the two events comes first creates the window, before the base class
        // handles it.
        if (!created_)
            GuardUi([&] { Create(); });
        break;
    case QEvent::ShortcutOverride:
        // F1 is the window's own key, not the main window's help contents.
        if (AcceptHelpShortcut(e))
            return true;
        break;
    case QEvent::KeyPress:
        if (IsHelpKey(e)) {
            GuardUi([&] { ShowWindowHelp(); });
            return true;
        }
        break;
    default:
        break;
    }
    return FeWindowOf<QWidget>::event(e);
}

void CFECurWnd::paintEvent(QPaintEvent*)
{
    // If PaintContent meets an undefined rate, the painter is destroyed before the guard sets the
    // default currency, so no painter is open on the window while it changes.
    CurViewShared::PaintGuarded(*this, [&] {
        QPainter painter(this);
        painter.setFont(ToQFont(font_));
        PaintContent(painter);
    });
}

void CFECurWnd::contextMenuEvent(QContextMenuEvent* e)
{
    GuardUi([&] { ShowContextMenu(e->globalPos()); });
    // Accepted so that Qt does not offer the request to the parent, which would show its own menu.
    e->accept();
}

void CFECurWnd::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::RightButton)
        setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(e);
}

std::intptr_t CFECurWnd::OnMessage(FeMessage& m)
{
    // Runs before the handlers, so they already see the new background. A subclass overriding
    // OnMessage must call this one to keep following the colours.
    CurViewShared::RereadColors(*this, m);
    return FeWindow::OnMessage(m);
}
