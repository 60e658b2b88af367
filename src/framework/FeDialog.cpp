/*
 * Gives dialogs their help key, edit commands and active-window tracking, and lets a working
 * dialog live as a pane with a view rate and its background colour. Builders registered by
 * template id fill a dialog with controls; Create then runs from CreateFromTemplate or at the
 * first polish or show and sets the starting rate. After that a new rate arrives as a message, is
 * applied, and is passed on to the child windows when it changed. Destroy, or else the destructor,
 * stores the rate of a rate root and gives up the active window. One event filter on the
 * application object covers keys and clicks that go to a dialog's controls.
 */
#include "FeDialog.h"

#include "CFEDataObject.h"
#include "CurViewHandlers.h"
#include "ClipboardTarget.h"
#include "DropAcceptTable.h"
#include "HelpViewer.h"
#include "Menus.h"
#include "QtClipboard.h"
#include "ResourceIds.h"
#include "UiGuard.h"
#include "UiServices.h"
#include "XHandle.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <map>
#include <mutex>

namespace {

// ---- forms ----

std::mutex& FormsMutex()
{
    // Being function-local, the mutex and the map below exist from their first use, so a form can
    // be registered while static objects are still being constructed.
    static std::mutex m;
    return m;
}

std::map<unsigned, DialogFormBuilder>& Forms()
{
    static std::map<unsigned, DialogFormBuilder> forms;
    return forms;
}

// ---- the application-wide filter of the CFEDlg behaviour inside a dialog's controls ----

CFEDlg* EnclosingDialog(QObject* o)
{
    // Walks up from the control and stops at the nearest CFEDlg, so with nested dialogs the inner
    // one is found. A window of another kind ends the walk: a popup owned by a dialog does not
    // count as part of it. An object that is no widget gives null at once.
    for (auto* w = qobject_cast<QWidget*>(o); w; w = w->parentWidget()) {
        if (auto* d = dynamic_cast<CFEDlg*>(w))
            return d;
        if (w->isWindow() && !dynamic_cast<CFEDlg*>(w))
            return nullptr;
    }
    return nullptr;
}

class DialogKeyFilter final : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::ShortcutOverride: {
            // A control of an embedded dialog would take a key that is one of the main window's
            // accelerators (an edit takes Ctrl+C ...): let the accelerator have it.
            // F1 stays with the dialog: it opens the dialog's own help topic.
            auto* ke = static_cast<QKeyEvent*>(e);
            if (!IsHelpKey(e) && EnclosingDialog(watched) && CFEDlg::IsMainAccelerator(ke->keyCombination())) {
                // Returning true keeps the event from the control, which would accept it. Left
                // ignored, the key goes on to Qt's search for a matching shortcut.
                ke->ignore();
                return true;
            }
            break;
        }
        case QEvent::MouseButtonPress:
            // A click anywhere in the dialog makes it the active working window.
            if (CFEDlg* d = EnclosingDialog(watched); d && watched->isWidgetType())
                GuardUi([&] { CFECurWnd::SetActiveFEWindow(d); });
            break;
        default:
            break;
        }
        return false;
    }
};

void InstallDialogKeyFilter()
{
    static DialogKeyFilter* filter = nullptr;
    // Without an application object nothing is installed, and the next dialog constructed tries
    // again.
    if (filter || !QCoreApplication::instance())
        return;
    filter = new DialogKeyFilter;
    filter->setParent(QCoreApplication::instance()); // goes with the application
    QCoreApplication::instance()->installEventFilter(filter);
    // The filter is deleted with its parent. Clearing the pointer lets a later application object
    // get a filter of its own; a stale pointer would make the test above return early.
    QObject::connect(QCoreApplication::instance(), &QObject::destroyed, [] { filter = nullptr; });
}

// The focused control, when it is one of the dialog's.
QWidget* FocusIn(const QWidget* dialog)
{
    QWidget* f = QApplication::focusWidget();
    // isAncestorOf holds only within one window, so focus in a separate window owned by the dialog
    // gives null.
    return f && (f == dialog || dialog->isAncestorOf(f)) ? f : nullptr;
}

bool IsEditControl(QWidget* w)
{
    if (!w)
        return false;
    if (qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QTextEdit*>(w))
        return true;
    auto* combo = qobject_cast<QComboBox*>(w);
    return combo && combo->isEditable();
}

// The application's wait cursor while a request is under way.
class WaitCursor final : public RequestWaitIndicator {
public:
    void BeginWait() override
    {
        if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            // Override cursors form a stack. The flag makes EndWait take off only a cursor that
            // this object put on.
            on_ = true;
        }
    }
    void EndWait() override
    {
        if (on_)
            QApplication::restoreOverrideCursor();
        on_ = false;
    }

private:
    bool on_ = false;
};

} // namespace

void RegisterDialogForm(unsigned templateId, DialogFormBuilder builder)
{
    std::lock_guard lock(FormsMutex());
    // Registering an id again replaces its earlier builder.
    Forms()[templateId] = std::move(builder);
}

bool HasDialogForm(unsigned templateId)
{
    std::lock_guard lock(FormsMutex());
    return Forms().count(templateId) != 0;
}

bool BuildDialogForm(unsigned templateId, QWidget* dialog)
{
    // The builder is copied under the lock and run after its release. A builder that itself builds
    // or registers a form would otherwise lock the same non-recursive mutex twice and hang.
    DialogFormBuilder builder;
    {
        std::lock_guard lock(FormsMutex());
        const auto it = Forms().find(templateId);
        if (it == Forms().end())
            return false;
        builder = it->second;
    }
    // A null dialog, an empty builder and a builder that reports failure all give the same false
    // as an unknown id.
    return dialog && builder && builder(dialog);
}

// ---- CFEHelpDlg ----

CFEHelpDlg::CFEHelpDlg(QWidget* parent) : FeWindowOf<QDialog>(parent)
{
    HandleMessage(UM_SETHELPID, [this](FeMessage& m) -> std::intptr_t {
        const int id = static_cast<int>(static_cast<std::intptr_t>(m.wparam));
        // An id already held is answered with 0 and goes no further; a new one is stored, sent to
        // the descendants and answered with 1.
        if (id == helpId_)
            return 0;
        helpId_ = id;
        SendToDescendants(this, UM_SETHELPID, m.wparam, 0, true);
        return 1;
    });
}

void CFEHelpDlg::ShowDialogHelp()
{
    // A dialog without a context id opens its own topic page when it names one.
    if (const QString topic = property(kHelpTopicProperty).toString(); helpId_ == -1 && !topic.isEmpty()) {
        ShowHelpPage(topic);
        return;
    }
    // -1 means no context id here, and the help service is given 0 in its place.
    GetDialogService().ShowHelp(helpId_ == -1 ? 0 : helpId_);
}

bool CFEHelpDlg::event(QEvent* e)
{
    // F1 is the dialog's own key, not the main window's help contents.
    if (AcceptHelpShortcut(e))
        return true;
    if (e->type() == QEvent::KeyPress && IsHelpKey(e)) {
        GuardUi([&] { ShowDialogHelp(); });
        return true;
    }
    return FeWindowOf<QDialog>::event(e);
}

// ---- CFEDlg ----

CFEDlg::CFEDlg(QWidget* parent) : CFEHelpDlg(parent)
{
    // With 0 instead of -1, ShowDialogHelp asks the help service even when a topic page is named;
    // the page is used once the id is set to -1.
    helpId_ = 0;
    InstallDialogKeyFilter();
    HandleCommand(ID_EDIT_COPY, [this] { OnEditCopy(); });
    HandleUpdate(ID_EDIT_COPY, [this](CmdUI& ui) { ui.Enable(CanEditCopy()); });
    HandleCommand(ID_EDIT_PASTE, [this] { OnEditPaste(); });
    HandleUpdate(ID_EDIT_PASTE, [this](CmdUI& ui) { ui.Enable(CanEditPaste()); });
}

CFEDlg::~CFEDlg() = default;

// Both hooks are empty, and keyPressEvent accepts Return and Escape after calling them. QDialog
// therefore never sees the plain keys, and Escape does not hide an embedded pane. A dialog that
// should close must do so in its override.
void CFEDlg::OnOK() {}
void CFEDlg::OnCancel() {}

void CFEDlg::LeaveActiveWindow()
{
    // Another window may have become active meanwhile; its place is left alone.
    if (CFECurWnd::GetActiveFEWindow() == this)
        CFECurWnd::SetActiveFEWindow(nullptr);
}

bool CFEDlg::IsMainAccelerator(const QKeyCombination& key)
{
    QWidget* main = GetMainWidget();
    if (!main)
        return false;
    // The sequence holds one key combination, so only single-step shortcuts can equal it: Ctrl+K
    // does not match an action on Ctrl+K, Ctrl+C. The actions searched are those added to the main
    // widget itself.
    const QKeySequence pressed(key);
    for (const QAction* a : main->actions())
        for (const QKeySequence& s : a->shortcuts())
            if (s == pressed)
                return true;
    return false;
}

void CFEDlg::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter on the number pad carries KeypadModifier and still counts as plain; Ctrl+Return
        // goes to the base class.
        if (e->modifiers() & ~(Qt::KeypadModifier))
            break;
        GuardUi([&] { OnOK(); });
        e->accept();
        return;
    case Qt::Key_Escape:
        if (e->modifiers() != Qt::NoModifier)
            break;
        GuardUi([&] { OnCancel(); });
        e->accept();
        return;
    default:
        break;
    }
    CFEHelpDlg::keyPressEvent(e);
}

void CFEDlg::showEvent(QShowEvent* e)
{
    // A dialog embedded in a window stays where its owner put it (a free dialog is centred).
    if (isWindow())
        CFEHelpDlg::showEvent(e);
    else
        QWidget::showEvent(e);
}

void CFEDlg::focusInEvent(QFocusEvent* e)
{
    CFEHelpDlg::focusInEvent(e);
    // This runs when the dialog itself gets the focus. A click on one of its controls reaches the
    // same call through the application filter.
    GuardUi([&] { CFECurWnd::SetActiveFEWindow(this); });
}

unsigned CFEDlg::ContextMenuId() const { return IsFrameworkTestMode() ? IDR_TEST_MENU : IDR_WINDOW_MENU; }

void CFEDlg::contextMenuEvent(QContextMenuEvent* e)
{
    GuardUi([&] {
        // Taking the focus leads to focusInEvent, which makes this the active working window
        // before the menu opens.
        setFocus(Qt::OtherFocusReason);
        // The popup is a submenu of this menu, which must live until tracking is over.
        std::unique_ptr<QMenu> menu = LoadMenuResource(ContextMenuId(), this);
        QMenu* popup = menu ? SubMenuAt(menu.get(), 0) : nullptr;
        if (!popup)
            return;
        // Commands go to the main window when it is an FeWindow, otherwise to this dialog.
        FeWindow* main = AsFeWindow(GetMainWidget());
        TrackPopupMenu(popup, e->globalPos(), main ? *main : static_cast<FeWindow&>(*this));
    });
    // Accepted even when no menu was found, so the event does not travel on to the parent.
    e->accept();
}

void CFEDlg::OnEditCopy()
{
    // The command acts on the focused control and does nothing for one without text. An editable
    // combo box is the focus widget itself, because its line edit hands the focus to it, hence the
    // separate branch.
    QWidget* f = FocusIn(this);
    if (auto* le = qobject_cast<QLineEdit*>(f))
        le->copy();
    else if (auto* pe = qobject_cast<QPlainTextEdit*>(f))
        pe->copy();
    else if (auto* te = qobject_cast<QTextEdit*>(f))
        te->copy();
    else if (auto* cb = qobject_cast<QComboBox*>(f); cb && cb->lineEdit())
        cb->lineEdit()->copy();
}

void CFEDlg::OnEditPaste()
{
    QWidget* f = FocusIn(this);
    if (auto* le = qobject_cast<QLineEdit*>(f))
        le->paste();
    else if (auto* pe = qobject_cast<QPlainTextEdit*>(f))
        pe->paste();
    else if (auto* te = qobject_cast<QTextEdit*>(f))
        te->paste();
    else if (auto* cb = qobject_cast<QComboBox*>(f); cb && cb->lineEdit())
        cb->lineEdit()->paste();
}

bool CFEDlg::CanEditCopy() const
{
    // The branches follow those of OnEditCopy. A control type added to one must be added to the
    // other, or the command's enabled state no longer fits what it does.
    QWidget* f = FocusIn(this);
    if (auto* le = qobject_cast<QLineEdit*>(f))
        return le->hasSelectedText();
    if (auto* pe = qobject_cast<QPlainTextEdit*>(f))
        return pe->textCursor().hasSelection();
    if (auto* te = qobject_cast<QTextEdit*>(f))
        return te->textCursor().hasSelection();
    if (auto* cb = qobject_cast<QComboBox*>(f); cb && cb->lineEdit())
        return cb->lineEdit()->hasSelectedText();
    return false;
}

bool CFEDlg::CanEditPaste() const
{
    const ClipboardTarget* clipboard = GetClipboardTarget();
    // A missing clipboard target, a clipboard without text8 and a focus outside the edit controls
    // each disable the command.
    return clipboard && clipboard->Get().text8.has_value() && IsEditControl(FocusIn(this));
}

// ---- CFECurDlg ----

CFECurDlg::CFECurDlg(std::uint32_t flags, QWidget* parent)
    : CFEDlg(parent), flags_(flags), rate_(flags), stopOrdersView_((flags & FEW_STOPORDERS_ON) != 0)
{
    // A working dialog is a pane of its parent (a filter bar, a tab page, a header): a QDialog with
    // a parent would otherwise be a window of its own, floating at the screen's corner.
    if (parent)
        setWindowFlags(Qt::Widget);
    CurViewShared::InstallHandlers(*this, 1);
    if (IsStopOrdersCapable())
        HandleUpdate(ID_VIEW_STOP_ORDERS, [this](CmdUI& ui) { ui.SetCheck(stopOrdersView_ ? 1 : 0); });
}

CFECurDlg::~CFECurDlg()
{
    if (!destroyed_) {
        destroyed_ = true;
        // Uses the key and the root answer kept from creation. In a destructor the overrides of a
        // derived class are no longer reached, and the parent may itself be half destroyed, so
        // asking again could give another answer.
        if (created_ && rateRootAtCreate_)
            WriteViewRateEntry(createdKey_, GetViewCurrency());
        LeaveActiveWindow();
    }
    // Stands outside the test, so it runs a second time after Destroy and must bear that.
    CurViewShared::LeaveRateNotices(*this);
}

void CFECurDlg::Create()
{
    if (!CurViewShared::BeginCreate(*this))
        return;
    // A rate root starts from its stored rate, or the default when none is stored. Other dialogs
    // take the rate of their parent.
    rateRootAtCreate_ = IsRateRoot();
    QString code;
    if (rateRootAtCreate_) {
        code = ReadViewRateEntry(createdKey_);
        if (code.isEmpty())
            code = CFECurWnd::GetDefaultViewRate();
    } else {
        code = GetInitialRate();
    }
    SetViewRate(code);
    // ApplyViewRate sets the background only on a change, so a starting rate equal to the one
    // already held would leave the palette untouched without this call.
    ApplyBackground(CurViewShared::BackgroundOf(*this));
}

void CFECurDlg::Destroy()
{
    if (destroyed_)
        return;
    // Set before the entry is written, so neither a second call nor the destructor stores the rate
    // again.
    destroyed_ = true;
    if (created_ && rateRootAtCreate_)
        WriteViewRateEntry(createdKey_, GetViewCurrency());
    CurViewShared::LeaveRateNotices(*this);
    LeaveActiveWindow();
}

// ---- hooks ----

COLORREF CFECurDlg::GetRateColor(const QString& code) { return CurrencyColor(code); }
bool CFECurDlg::HasContent() { return false; }

void CFECurDlg::Redraw()
{
    if (!(flags_ & FEW_RATE))
        return;
    update();
    // findChildren goes down through all levels, so controls inside nested panes are repainted
    // too.
    for (QWidget* w : findChildren<QWidget*>())
        w->update();
}

void CFECurDlg::PaintContent(QPainter&) {}
std::uint16_t CFECurDlg::GetCommandId() { return 0xFFFF; }
QString CFECurDlg::GetTitle() { return QString(); }
void CFECurDlg::AdjustContextMenu(QMenu*) {}
int CFECurDlg::OnClickActivate(int) { return 0; }

int CFECurDlg::SendRequest(int kind)
{
    // The indicator lives on the stack for this one call; the request cycle must not keep its
    // address.
    WaitCursor wait;
    return RunRequestCycle(*this, kind, GetRequestMessaging(), &wait);
}

QSize CFECurDlg::GetPreferredSize() { return QSize(0, 0); }
std::uint32_t CFECurDlg::GetMenuFlags() { return menuFlags_; }
void CFECurDlg::SetMenuFlags(std::uint32_t bits) { menuFlags_ = bits; }

void CFECurDlg::setVisible(bool visible)
{
    // Run modally (exec), it is a dialog window again.
    if (visible && testAttribute(Qt::WA_ShowModal) && !isWindow())
        setWindowFlags(Qt::Dialog);
    // Changing the window flags hides a widget, so the base call that shows it has to come
    // afterwards.
    CFEDlg::setVisible(visible);
}

bool CFECurDlg::CreateFromTemplate(unsigned templateId, QWidget* parent)
{
    // Tested before the parent changes: an unknown template leaves the dialog where it was. A
    // builder that fails later leaves it under the new parent, without the Create call below.
    if (!HasDialogForm(templateId))
        return false;
    // A modeless child: a part of its parent's window, not a window of its own.
    setParent(parent, Qt::Widget);
    if (!BuildDialogForm(templateId, this))
        return false;
    // The controls exist by now, so creation works on the finished form.
    Create();
    return true;
}

QString CFECurDlg::GetSettingsKey() { return QString(); }
bool CFECurDlg::UpdateData(bool) { return true; }

// ---- view rate ----

void CFECurDlg::SetViewRate(const QString& code)
{
    // The message carries the address of the caller's string, so it has to be handled before this
    // call returns. Before creation the rate is applied directly and no child is told.
    if (created_)
        SendFeMessage(this, UM_SETVIEWCURRENCY, reinterpret_cast<std::uintptr_t>(&code));
    else
        ApplyViewRate(code);
}

bool CFECurDlg::ApplyViewRate(const QString& code)
{
    const bool changed = rate_.Apply(code, GetViewRateSource(), [this](const QString& c) { return GetRateColor(c); });
    if (changed)
        ApplyBackground(rate_.Background());
    return changed;
}

void CFECurDlg::ApplyBackground(COLORREF color)
{
    // The colour is remembered for every dialog, but shown only with FEW_RATE.
    rate_.SetBackground(color);
    // The dialog, its static texts and buttons show the background; edits and lists keep their own.
    if (flags_ & FEW_RATE) {
        QPalette pal = palette();
        pal.setColor(QPalette::Window, ToQColor(color));
        setPalette(pal);
        // An embedded widget does not fill its own background by default, so the palette colour
        // alone might not show.
        setAutoFillBackground(true);
    }
}

std::intptr_t CFECurDlg::OnSetViewCurrency(const QString& code)
{
    // Only a change is passed down and redrawn, which ends the chain when the same rate comes
    // again. The children get the rate now held, not the text received. The answer is 1 either
    // way.
    if (ApplyViewRate(code)) {
        PassViewCurrency(this, GetViewCurrency());
        Redraw();
    }
    return 1;
}

bool CFECurDlg::TakesViewCurrency() const { return (flags_ & FEW_RATE) != 0; }
// A null source means the clipboard. The two conditions match the two ways OnPaste can go: a row
// from the accept table, or text for the focused edit.
bool CFECurDlg::CanPaste() { return MatchData(nullptr, 0, 0, 0) || CanEditPaste(); }
bool CFECurDlg::ForwardsMenuRequest() const { return true; }

bool CFECurDlg::HasParentWindow() const { return parentWidget() != nullptr; }

bool CFECurDlg::IsRateRoot() const { return IsViewRateRoot(const_cast<CFECurDlg*>(this)); }

QString CFECurDlg::GetInitialRate() const
{
    // Null means that no parent supplies a rate, and the default is used.
    const QString* parent = ParentViewRate(const_cast<CFECurDlg*>(this));
    return parent ? *parent : CFECurWnd::GetDefaultViewRate();
}

// ---- menus ----

unsigned CFECurDlg::ContextMenuId() const { return IsFrameworkTestMode() ? IDR_TEST_MENU : IDR_LIST_MENU; }

std::intptr_t CFECurDlg::OnBuildMenu(QMenu* menu, std::uint32_t bits)
{
    return CurViewShared::BuildMenu(*this, menu, bits);
}

void CFECurDlg::contextMenuEvent(QContextMenuEvent* e)
{
    GuardUi([&] { CurViewShared::ShowContextMenu(*this, e->globalPos()); });
    e->accept();
}

// ---- paste and drop ----

void CFECurDlg::OnPaste()
{
    // A row the page takes is loaded, and only loaded: its text pasted first into the field that
    // has the focus would replace what that field holds (the instrument box then names no
    // instrument, and a refused row leaves the page cleared). Plain text goes into the field.
    if (MatchData(nullptr, 1, 0, 0)) {
        ReadData(nullptr, 1, 0, 0);
        return;
    }
    OnEditPaste();
}

// All three events meet in OfferDragEvent, which tells the drop from the others by its type.
void CFECurDlg::dragEnterEvent(QDragEnterEvent* e) { OfferDragEvent(e); }
void CFECurDlg::dragMoveEvent(QDragMoveEvent* e) { OfferDragEvent(e); }
void CFECurDlg::dropEvent(QDropEvent* e) { OfferDragEvent(e); }

// ---- events ----

bool CFECurDlg::event(QEvent* e)
{
    switch (e->type()) {
    // Polish comes before the first showing, so rate and background are in place for the first
    // paint. A dialog already created passes straight to the base class.
    case QEvent::Polish:
    case QEvent::Show:
        if (!created_)
            GuardUi([&] { Create(); });
        break;
    default:
        break;
    }
    return CFEDlg::event(e);
}

void CFECurDlg::paintEvent(QPaintEvent* e)
{
    // The base class paints first and PaintContent draws over it. The painter is confined to the
    // inner block, so it has ended before paintEvent returns.
    CFEDlg::paintEvent(e);
    CurViewShared::PaintGuarded(*this, [&] {
        QPainter painter(this);
        PaintContent(painter);
    });
}

void CFECurDlg::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton || e->button() == Qt::RightButton) {
        // Either button takes the focus, and with it the active-window role, before the click hook
        // runs; the hook is for the left button alone.
        setFocus(Qt::MouseFocusReason);
        if (e->button() == Qt::LeftButton)
            GuardUi([&] { OnClickActivate(0); });
    }
    CFEDlg::mousePressEvent(e);
}

std::intptr_t CFECurDlg::OnMessage(FeMessage& m)
{
    // Colours are reread before the message is dispatched, so its handlers work with the new ones.
    CurViewShared::RereadColors(*this, m);
    return FeWindow::OnMessage(m);
}
