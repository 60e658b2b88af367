/*
 * Keeps a QTabBar and the vector pages_ in step, so that index i means the same tab in both, and
 * has the current tab's page alone on show. A tab change by the user arrives through
 * currentChanged and ends in ShowPage; SelectTab silences that signal and calls ShowPage itself.
 * The font is read once by Create, at the latest at the first show, and written once by Destroy or
 * the destructor. Drag events pass through OfferDrop to CanAcceptData, which may switch tabs, and
 * a drop then goes to AcceptData of the page current by then.
 */
#include "TabCtrl.h"

#include "CFEDataObject.h"
#include "ClipboardTarget.h"
#include "DropAcceptTable.h"
#include "FeDialog.h"
#include "Menus.h"
#include "QtClipboard.h"
#include "ResourceIds.h"
#include "UiGuard.h"
#include "UiServices.h"
#include "ViewRate.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QResizeEvent>
#include <QTabBar>

#include <algorithm>

namespace {

// The frame around the display area, as the native strip draws it.
constexpr int kDisplayMargin = 2;

} // namespace

CFETabCtrl::CFETabCtrl(int helpId, QWidget* parent)
    : FeWindowOf<QWidget>(parent), bar_(new QTabBar(this)), helpId_(helpId), font_(ListLogFont())
{
    bar_->setDrawBase(true);
    bar_->setExpanding(false);
    // With TabFocus a mouse click does not focus the labels, so the focus can go to the page; the
    // keyboard still reaches them.
    bar_->setFocusPolicy(Qt::TabFocus);
    ApplyFont();
    QObject::connect(bar_, &QTabBar::currentChanged, this, [this](int index) {
        // The index is -1 when the last tab has gone, and then there is no page to show.
        if (index >= 0)
            GuardUi([&] { ShowPage(index); });
    });
    // A click on the label of the page already shown gives that page the focus too (F1 then is
    // help on it), as a click on another label does.
    QObject::connect(bar_, &QTabBar::tabBarClicked, this, [this](int index) {
        if (index >= 0 && index == bar_->currentIndex())
            if (QWidget* page = GetPage(index); page && page->isVisible())
                page->setFocus(Qt::MouseFocusReason);
    });

    HandleMessage(UM_SETHELPID, [this](FeMessage& m) -> std::intptr_t {
        // The cast goes through the signed type so that an id of -1 arrives as -1.
        const int id = static_cast<int>(static_cast<std::intptr_t>(m.wparam));
        // An id already in force ends here with 0, and the descendants are not told again.
        if (id == helpId_)
            return 0;
        helpId_ = id;
        SendToDescendants(this, UM_SETHELPID, m.wparam, 0, true);
        return 1;
    });
    HandleMessage(UM_BUILDMENU, [this](FeMessage& m) -> std::intptr_t {
        auto* menu = reinterpret_cast<QMenu*>(m.wparam);
        // wparam carries the menu and lparam the request flags. Without BUILDMENU_OWNITEM the
        // strip adds nothing, nor does a strip whose GetCommandId is still the base's 0xFFFF.
        if (menu && (static_cast<std::uint32_t>(m.lparam) & BUILDMENU_OWNITEM)) {
            const std::uint16_t id = GetCommandId();
            if (id == ViewRateMenu::SeparatorId)
                AppendSeparator(menu, id);
            else if (id != 0xFFFF && !FindMenuItem(menu, id)) // once, though the request may come twice
                AppendMenuItem(menu, id, GetTitle());
        }
        return 0;
    });
}

CFETabCtrl::~CFETabCtrl()
{
    if (!destroyed_) {
        destroyed_ = true;
        // The key kept by Create is used because a subclass's GetSettingsKey can no longer be
        // reached from the base destructor. A strip that was never created writes nothing.
        if (created_)
            WriteFontEntry(createdKey_, font_);
    }
}

void CFETabCtrl::Create()
{
    if (created_)
        return;
    created_ = true;
    setAcceptDrops(true);
    createdKey_ = GetSettingsKey();
    // The entry is read into a copy, so a failed read leaves font_ with its earlier value.
    LogFont stored = font_;
    if (ReadFontEntry(createdKey_, stored))
        font_ = stored;
    ApplyFont();
    LayoutPages();
}

void CFETabCtrl::Destroy()
{
    if (destroyed_)
        return;
    // Set even when Create never ran, so neither a second call nor the destructor writes the entry
    // again.
    destroyed_ = true;
    if (created_)
        WriteFontEntry(GetSettingsKey(), font_);
}

void CFETabCtrl::ApplyFont()
{
    const QFont f = ToQFont(font_);
    setFont(f);
    bar_->setFont(f);
    // The height of the labels' row follows the font, so the pages have to move with it.
    LayoutPages();
}

// ---- tabs ----

int CFETabCtrl::InsertItem(int index, const QString& text, QWidget* page)
{
    // An index out of range is pulled to the nearest end: with 3 tabs, -1 inserts at 0 and 9
    // appends at 3.
    index = std::clamp(index, 0, GetItemCount());
    if (page) {
        if (page->parentWidget() != this)
            page->setParent(this);
        page->hide();
        page->setGeometry(GetDisplayRect());
    }
    pages_.insert(pages_.begin() + index, QPointer<QWidget>(page));
    const QSignalBlocker block(bar_); // the first tab is shown by the caller's SelectTab
    const int at = bar_->insertTab(index, text);
    // The page got its place before the tab existed; the new label can change the row's height, so
    // all pages are laid out again.
    LayoutPages();
    return at;
}

bool CFETabCtrl::DeleteItem(int index)
{
    if (index < 0 || index >= GetItemCount())
        return false;
    // The page leaves the vector before the tab goes, because removeTab can emit currentChanged at
    // once and ShowPage then looks up the new index. With A, B, C and A current, deleting A makes
    // B current as index 0, which must already be B in pages_. The removed page itself is neither
    // hidden nor deleted here; that stays with its owner.
    pages_.erase(pages_.begin() + index);
    bar_->removeTab(index);
    return true;
}

int CFETabCtrl::GetItemCount() const { return bar_->count(); }
int CFETabCtrl::GetCurSel() const { return bar_->currentIndex(); }
QString CFETabCtrl::GetItemText(int index) const { return bar_->tabText(index); }

QWidget* CFETabCtrl::GetPage(int index) const
{
    // An empty strip has the current index -1, so callers may pass GetCurSel() unchecked and test
    // for null.
    if (index < 0 || index >= static_cast<int>(pages_.size()))
        return nullptr;
    return pages_[static_cast<std::size_t>(index)].data();
}

int CFETabCtrl::HitTest(const QPoint& p) const
{
    const QPoint inBar = bar_->mapFrom(this, p);
    return bar_->rect().contains(inBar) ? bar_->tabAt(inBar) : -1;
}

QRect CFETabCtrl::GetDisplayRect() const
{
    // With a strip of 400 x 300 and a labels' row 24 high, the area starts at (2, 26) and measures
    // 396 x 272. A strip too small for row and frame gives a width or height of 0, not a negative
    // one.
    const int top = bar_->sizeHint().height();
    QRect r(0, top, width(), height() - top);
    r.adjust(kDisplayMargin, kDisplayMargin, -kDisplayMargin, -kDisplayMargin);
    if (r.width() < 0)
        r.setWidth(0);
    if (r.height() < 0)
        r.setHeight(0);
    return r;
}

QSize CFETabCtrl::StripSizeFor(const QSize& page) const
{
    // The reverse of GetDisplayRect: a page of 396 x 272 under a row of 24 needs 400 x 300.
    // Negative page sizes count as 0.
    return {std::max(0, page.width()) + 2 * kDisplayMargin,
            std::max(0, page.height()) + bar_->sizeHint().height() + 2 * kDisplayMargin};
}

void CFETabCtrl::LayoutPages()
{
    bar_->setGeometry(0, 0, width(), bar_->sizeHint().height());
    const QRect display = GetDisplayRect();
    // Hidden pages too, so a page shown later already has its size.
    for (const QPointer<QWidget>& page : pages_)
        if (page)
            page->setGeometry(display);
}

// ---- hooks ----

void CFETabCtrl::ShowPage(int index)
{
    QWidget* shown = GetPage(index);
    // The others are hidden first, so two pages are not visible together. A tab without a window
    // still hides the rest and leaves the area empty.
    for (int i = 0; i < static_cast<int>(pages_.size()); ++i)
        if (QWidget* page = GetPage(i); page && page != shown)
            page->hide();
    if (shown) {
        shown->setGeometry(GetDisplayRect());
        shown->show();
        shown->setFocus(Qt::OtherFocusReason);
    }
}

void CFETabCtrl::SelectTab(int index)
{
    if (index < 0 || index >= GetItemCount())
        return;
    {
        // Blocked so that ShowPage does not run twice. The direct call below is needed anyway,
        // since QTabBar emits nothing when the index is already current, as for the first tab
        // inserted.
        const QSignalBlocker block(bar_);
        bar_->setCurrentIndex(index);
    }
    ShowPage(index);
}

std::uint16_t CFETabCtrl::GetCommandId() { return 0xFFFF; }
QString CFETabCtrl::GetTitle() { return QString(); }

bool CFETabCtrl::CanAcceptData(const DataTransferObject* source, int keyState, int x, int y)
{
    // This question has a side effect: it opens the tab under the cursor. Over the display area
    // the hit is -1 and the current tab stays; a tab already current is not shown again at each
    // move. The page is looked up after the switch and gets x and y still in the strip's
    // coordinates.
    const int hit = HitTest(QPoint(x, y));
    if (hit >= 0 && hit != GetCurSel())
        SelectTab(hit);
    auto* page = dynamic_cast<CFECurDlg*>(GetPage(GetCurSel()));
    return page && page->CanAcceptData(source, keyState, x, y);
}

int CFETabCtrl::AcceptData(const DataTransferObject* source, int keyState, int x, int y)
{
    // No tab is looked up here: CanAcceptData must have run for the same point first, as OfferDrop
    // does.
    auto* page = dynamic_cast<CFECurDlg*>(GetPage(GetCurSel()));
    return page ? page->AcceptData(source, keyState, x, y) : 0;
}

QString CFETabCtrl::GetSettingsKey() { return QStringLiteral("CFETabCtrl"); }
LogFont CFETabCtrl::GetLogFont() { return font_; }

bool CFETabCtrl::OnCmdMsg(unsigned id, CmdKind kind, CmdUI* ui)
{
    QWidget* current = GetPage(GetCurSel());
    if (id == ID_EDIT_PASTE) {
        // Paste reaches only a working dialog page; otherwise the command is off here.
        if (auto* dlg = dynamic_cast<CFECurDlg*>(current))
            return dlg->OnCmdMsg(id, kind, ui);
        // An update is answered with "disabled" and counts as handled; an attempt to run the
        // command returns false.
        if (kind == CmdKind::Update && ui) {
            ui->id = id;
            ui->Enable(false);
            return true;
        }
        return false;
    }
    if (FeWindow* page = AsFeWindow(current); page && page->OnCmdMsg(id, kind, ui))
        return true;
    return FeWindow::OnCmdMsg(id, kind, ui);
}

// ---- events ----

bool CFETabCtrl::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::Polish:
    case QEvent::Show:
        // Create calls the virtual GetSettingsKey, so it waits for these events, when the subclass
        // is fully built, and does not run in the constructor.
        if (!created_)
            GuardUi([&] { Create(); });
        break;
    case QEvent::ShortcutOverride:
        // Accepting the override makes Qt deliver F1 as the key press handled below instead of as
        // a shortcut.
        if (AcceptHelpShortcut(e))
            return true;
        break;
    case QEvent::KeyPress:
        if (IsHelpKey(e)) {
            // F1 on the strip (its labels just clicked) is help on the page it shows.
            GuardUi([&] {
                if (auto* page = dynamic_cast<CFEHelpDlg*>(GetPage(GetCurSel())))
                    page->ShowDialogHelp();
                else
                    GetDialogService().ShowHelp(helpId_ == -1 ? 0 : helpId_);
            });
            return true;
        }
        break;
    default:
        break;
    }
    return FeWindowOf<QWidget>::event(e);
}

void CFETabCtrl::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    LayoutPages();
}

void CFETabCtrl::contextMenuEvent(QContextMenuEvent* e)
{
    e->accept(); // the strip has no menu, and no parent's menu opens over it
}

bool CFETabCtrl::OfferDrop(QDropEvent* e, bool drop)
{
    return GuardUiResult<bool>(
        [&] {
            DataTransferObject source;
            source.content = FromMimeData(e->mimeData());
            const QPoint p = e->position().toPoint();
            const int keyState = KeyStateOf(e->buttons(), e->modifiers());
            // Asked again at the drop itself, so the tab under the final point is current before
            // AcceptData runs. The result of AcceptData is not used: an accepted offer counts as
            // taken, and an exception gives false.
            if (!CanAcceptData(&source, keyState, p.x(), p.y()))
                return false;
            if (drop)
                AcceptData(&source, keyState, p.x(), p.y());
            return true;
        },
        false);
}

void CFETabCtrl::dragEnterEvent(QDragEnterEvent* e)
{
    // The strip follows every move, so it takes the drag even where no page accepts yet.
    OfferDrop(e, false);
    // Copy is set whatever the source proposed, so a source that allows moving does not remove its
    // data.
    e->setDropAction(Qt::CopyAction);
    e->accept();
}

void CFETabCtrl::dragMoveEvent(QDragMoveEvent* e)
{
    if (OfferDrop(e, false)) {
        e->setDropAction(Qt::CopyAction);
        e->accept();
    } else {
        // Refuses this position only; later moves still arrive, so the cursor can go on to another
        // tab.
        e->ignore();
    }
}

void CFETabCtrl::dropEvent(QDropEvent* e)
{
    if (OfferDrop(e, true)) {
        e->setDropAction(Qt::CopyAction);
        e->accept();
    } else {
        e->ignore();
    }
}
