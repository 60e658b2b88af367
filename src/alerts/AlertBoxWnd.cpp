/*
 * Shows the fired alerts as a strip of cards with a hover pop-up and turns mouse input into
 * selection, menu commands and activation. Painting is where the layout happens: PaintCards
 * measures the cards, lays the strip out and drops the old ones that do not fit, and the mouse
 * handlers then hit-test the rectangles it left. The cards live in env_.BoxAlerts, reached under
 * its AlertsEnvLock; handlers give the lock back before they call the pop-up, the menu or
 * Activate, which take it themselves. The anchor_ and pressed_ indexes refer to the card order at
 * the time they were set.
 */
#include "AlertBoxWnd.h"

#include "AlertBox.h"
#include "AlertsDataEnv.h"
#include "Controls.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>

// ---- cards --------------------------------------------------------------------------------------

QColor AlertColor(std::uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

namespace {

// The icons of the fired alerts, drawn by the program: a rounded tile whose colour and mark tell
// the kind (news, price up or down, market maker, quote activity).
QPixmap DrawIcon(std::int32_t id)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Quote with the blue tile is what ids without a branch below get, such as 1186.
    QColor tile(70, 110, 170);
    enum { News, Up, Down, Maker, Quote } mark = Quote;
    if (id == 1169 || id == 1170) {
        mark = News;
        tile = id == 1170 ? QColor(200, 60, 40) : QColor(70, 110, 170);
    } else if (id >= 1171 && id <= 1183) {
        // Pairs of ids: the first of each pair rises, the second drops.
        mark = (id / 2) % 2 == 0 ? Up : Down;
        tile = mark == Up ? QColor(40, 140, 60) : QColor(190, 50, 50);
        if (id >= 1180) tile = tile.darker(130);
    } else if (id == 1184 || id == 1185) {
        mark = Maker;
        tile = QColor(150, 90, 160);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(tile);
    p.drawRoundedRect(QRectF(1, 1, 14, 14), 3, 3);
    p.setPen(QPen(Qt::white, 1.6));
    p.setBrush(Qt::white);
    switch (mark) {
    case News:
        p.drawLine(QPointF(4, 5), QPointF(12, 5));
        p.drawLine(QPointF(4, 8), QPointF(12, 8));
        p.drawLine(QPointF(4, 11), QPointF(10, 11));
        break;
    case Up: p.drawPolygon(QPolygonF({QPointF(8, 3.5), QPointF(12.5, 11), QPointF(3.5, 11)})); break;
    case Down: p.drawPolygon(QPolygonF({QPointF(3.5, 5), QPointF(12.5, 5), QPointF(8, 12.5)})); break;
    case Maker: p.drawEllipse(QPointF(8, 8), 3.5, 3.5); break;
    case Quote: p.drawRect(QRectF(5, 5, 6, 6)); break;
    }
    return pm;
}

} // namespace

QPixmap AlertIconPixmap(std::int32_t imageId)
{
    if (imageId < 1169 || imageId > 1194) return {};
    // Each id is drawn once and kept. The map has no lock and QPixmap belongs to the GUI thread,
    // so call this only there.
    static std::map<std::int32_t, QPixmap> cache;
    auto it = cache.find(imageId);
    if (it == cache.end()) it = cache.emplace(imageId, DrawIcon(imageId)).first;
    return it->second;
}

namespace {
int TitleWidth(const CAlertItem& alert, const QFontMetrics& fm)
{
    if (alert.Title.isEmpty()) return 0;
    // DrawAlertCard takes its text width from here too, with the same flag, so the measured card
    // and the painted title agree.
    return fm.boundingRect(QRect(0, 0, 1000, 100), Qt::TextDontClip, alert.Title).width();
}
} // namespace

void MeasureAlertCard(CAlertItem& alert, const QFont& font)
{
    const QFontMetrics fm(font);
    const QSize size = AlertCardSize(AlertIconPixmap(alert.ImageId).size(), TitleWidth(alert, fm));
    // Measured at the origin, so right and bottom are the size; PlaceAlertCards moves the card
    // later.
    alert.CardRect = AlertRect{0, 0, size.width(), size.height()};
}

void DrawAlertCard(QPainter& painter, const CAlertItem& alert, const QFont& font)
{
    const QFontMetrics fm(font);
    const int left = alert.CardRect.left, top = alert.CardRect.top;
    const QPixmap icon = AlertIconPixmap(alert.ImageId);
    painter.save();
    if (!icon.isNull()) painter.drawPixmap(left + 2, top + 1, icon);
    if (alert.PriceKind != 0) {
        QFont letterFont = font;
        letterFont.setBold(true);
        painter.setFont(letterFont);
        painter.setPen(AlertColor(AlertPriceLetterColor(alert.Rising)));
        // drawText at a point takes the baseline, hence the ascent. With a 16-pixel icon the
        // letter starts at left + 7, over the icon's right part.
        painter.drawText(QPoint(left + icon.width() - 9, top + 1 + QFontMetrics(letterFont).ascent()),
                         AlertPriceLetter(alert.PriceKind));
    }
    if (!alert.Title.isEmpty()) {
        painter.setFont(font);
        painter.setPen(AlertColor(alert.TitleColor));
        // A 16-pixel icon sits at left + 2 and ends at 18, so the title starts at 19; the 4 pixels
        // from AlertCardSize then leave one free on the right.
        const QRect r(left + icon.width() + 3, top + 2, TitleWidth(alert, fm), fm.height());
        painter.drawText(r, Qt::TextDontClip, alert.Title);
    }
    if (alert.Selected) {
        const QRect card(left, top, alert.CardRect.right - left, alert.CardRect.bottom - top);
        // XOR with white inverts the pixels of the card, so it has to come after the icon and
        // texts. restore() below puts the normal mode back.
        painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        painter.fillRect(card, Qt::white);
    }
    painter.restore();
}

// ---- the pop-up ---------------------------------------------------------------------------------

namespace {
// Used both to measure in ShowFor and to paint, so text wraps the same way in both and fits its
// cell.
int TextFlags(std::int32_t format)
{
    // The cells' formats: 0x800 no prefix, 0x10 word break, 0x1 centred.
    int flags = Qt::TextWordWrap;
    flags |= (format & 0x1) ? Qt::AlignHCenter : Qt::AlignLeft;
    return flags | Qt::AlignTop;
}
QRect ToQRect(const AlertRect& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }
} // namespace

CAlertPopupWnd::CAlertPopupWnd(CAlertListWnd& box)
    : QWidget(&box, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), box_(box)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setObjectName(QStringLiteral("AlertPopup"));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xFF, 0xFF, 0xE1));
    setPalette(pal);
    setAutoFillBackground(true);
}

void CAlertPopupWnd::ShowFor(int index)
{
    // Mouse moves over the same card end here, so the pop-up is not laid out again or made to
    // flicker.
    if (index == shown_ && (index < 0 || isVisible())) return;
    hide();
    shown_ = -1;
    if (index < 0) return;
    CAlertsDataEnv& env = box_.Env();
    AlertsEnvLock lock(env.BoxAlerts);
    if (index >= static_cast<int>(env.BoxAlerts.records.size())) return;
    const CAlertItem& card = env.BoxAlerts.records[index];
    // Set after hide(), whose hideEvent puts shown_ back to -1.
    shown_ = index;
    // The cells are copies, so paintEvent needs neither the list nor its lock.
    cells_ = AlertPopupCells(card);
    const QFontMetrics fm(font());
    const QSize size = LayoutAlertPopup(cells_, [&](const AlertCardLine& cell, const QRect& allotted) {
        return fm.boundingRect(allotted, TextFlags(cell.Format), cell.Text);
    });
    const QRect boxRect(box_.mapToGlobal(QPoint(0, 0)), box_.size());
    QScreen* screen = box_.screen() ? box_.screen() : QGuiApplication::primaryScreen();
    const QRect work = screen ? screen->availableGeometry() : QRect(-100000, -100000, 200000, 200000);
    setGeometry(PlaceAlertPopup(boxRect, card.CardRect, size, work));
    show();
    update();
}

void CAlertPopupWnd::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setFont(font());
    for (const AlertCardLine& cell : cells_) {
        const QRect r = ToQRect(cell.Rect);
        // The grown areas of neighbours meet with no gap: a cell from 3 to 78 fills from 1 up to
        // 79, and the next, starting at 81, fills from 79.
        const QRect grown = r.adjusted(-2, -2, 1, 1);
        p.fillRect(grown, AlertColor(cell.Background));
        p.setPen(AlertColor(cell.TextColor));
        p.drawText(r, TextFlags(cell.Format), cell.Text);
        // Left plus width, not QRect::right(), which is one less; the white edges thus lie just
        // past the filled area.
        const int l = grown.left(), t = grown.top(), rt = grown.left() + grown.width(), b = grown.top() + grown.height();
        p.setPen(QColor(0x80, 0x80, 0x80));
        p.drawLine(l, b, l, t);
        p.drawLine(l, t, rt, t);
        p.setPen(Qt::white);
        p.drawLine(l, b, rt, b);
        p.drawLine(rt, b, rt, t);
    }
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    p.drawRect(0, 0, width() - 1, height() - 1);
}

void CAlertPopupWnd::mouseReleaseEvent(QMouseEvent*) { hide(); }

void CAlertPopupWnd::hideEvent(QHideEvent*) { shown_ = -1; }

// ---- the alert box ------------------------------------------------------------------------------

CAlertListWnd::CAlertListWnd(CAlertsDataEnv& env, QWidget* parent)
    : QWidget(parent), env_(env), cardUnit_(AlertCardUnit(QFontMetrics(font()).height()))
{
    setObjectName(QStringLiteral("AlertList"));
    setMouseTracking(true);
    // Qt does not clear the background with this set, so paintEvent has to cover the whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { update(); });
    close_ = new QPushButton(QStringLiteral("X"), this);
    SetControlId(close_, CloseButtonId);
    close_->setGeometry(0, 0, 12, 12);
    close_->setFocusPolicy(Qt::NoFocus);
    QObject::connect(close_, &QPushButton::clicked, this, [this] { OnRemoveSelected(); });
    popup_ = new CAlertPopupWnd(*this);
}

CAlertListWnd::~CAlertListWnd() = default;

int CAlertListWnd::WholeCardHeight() const { return AlertWholeCardHeight(height(), cardUnit_); }

bool CAlertListWnd::IsBoxVisible() const { return WholeCardHeight() >= cardUnit_; }

void CAlertListWnd::Toggle()
{
    // The bottom edge stays put and the top moves. Height 1 is the collapsed state: it holds no
    // whole card row, so IsBoxVisible is false.
    const int bottom = y() + height();
    const int newHeight = IsBoxVisible() ? 1 : cardUnit_;
    setGeometry(x(), bottom - newHeight, width(), newHeight);
    // A posted resize event with the old size equal to the new one runs the parent's resize
    // handler again without changing its size; the event queue owns the event.
    if (QWidget* parent = parentWidget())
        QCoreApplication::postEvent(parent, new QResizeEvent(parent->size(), parent->size()));
}

// Starting a running timer restarts it, so a burst of calls ends in one repaint, TimerMs after the
// last call.
void CAlertListWnd::ArmTimer() { timer_.start(TimerMs); }

void CAlertListWnd::OnRemoveSelected()
{
    RemoveSelectedAlerts(env_);
    update();
}

void CAlertListWnd::OnRemoveAll()
{
    if (RemoveAllBoxAlerts(env_)) update();
}

QMenu* CAlertListWnd::BuildMenu()
{
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("AlertListMenu"));
    // Each item carries its command id as the program's menus do (1137, 2, 1).
    auto add = [&](const char* text, unsigned id, auto run) {
        QAction* a = menu->addAction(QString::fromLatin1(text));
        a->setData(id);
        QObject::connect(a, &QAction::triggered, this, run);
        return a;
    };
    add("&Alerts Manager...", ManagerCommand, [this] {
        if (managerHook_) managerHook_(this);
    });
    add("&Remove selected", RemoveSelectedCommand, [this] { OnRemoveSelected(); });
    QAction* all = add("Remove A&ll", RemoveAllCommand, [this] { OnRemoveAll(); });
    AlertsEnvLock lock(env_.BoxAlerts);
    all->setEnabled(!env_.BoxAlerts.records.empty());
    return menu;
}

void CAlertListWnd::PaintCards(QPainter& p)
{
    const int H0 = WholeCardHeight();
    AlertsEnvLock lock(env_.BoxAlerts);
    auto& cards = env_.BoxAlerts.records;
    if (cards.empty()) return;
    std::vector<QSize> sizes;
    for (CAlertItem& c : cards) {
        MeasureAlertCard(c, font());
        sizes.emplace_back(c.CardRect.right, c.CardRect.bottom);
    }
    const AlertBoxLayout layout = LayoutAlertBox(sizes, size(), H0, env_.BoxOrder);
    // Leaving before PlaceAlertCards matters: a box too low for a row, such as the collapsed one,
    // draws nothing but keeps all its cards.
    if (layout.rows < 1) return;
    PlaceAlertCards(cards, layout);
    const int H = layout.rowHeight;
    for (const CAlertItem& c : cards) {
        DrawAlertCard(p, c, font());
        const int r = c.CardRect.right;
        p.setPen(QColor(0xAC, 0xAC, 0xAC));
        // The three separator lines at r + 1 to r + 3 stand in the 4-pixel gap LayoutAlertBox
        // leaves, since the next card in the row starts at r + 4.
        p.drawLine(r + 1, c.CardRect.top, r + 1, c.CardRect.top + H);
        p.drawLine(r + 3, c.CardRect.top, r + 3, c.CardRect.top + H);
        p.setPen(Qt::black);
        p.drawLine(r + 2, c.CardRect.top, r + 2, c.CardRect.top + H);
    }
    p.setPen(Qt::black);
    for (int y = 0; y < height(); y += H) p.drawLine(0, y, layout.usableWidth, y);
}

void CAlertListWnd::paintEvent(QPaintEvent*)
{
    // Double-buffered: the cards go to a pixmap first, then to the window at once.
    QPixmap buffer(size());
    buffer.fill(Qt::white);
    {
        // The block ends this painter before the pixmap is drawn from.
        QPainter p(&buffer);
        p.setFont(font());
        PaintCards(p);
    }
    QPainter w(this);
    w.fillRect(rect(), Qt::white);
    // Only the part left of the close button is copied; the rest stays white.
    w.drawPixmap(0, 0, buffer, 0, 0, std::max(0, width() - WholeCardHeight()), height());
}

void CAlertListWnd::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    const int h = WholeCardHeight();
    // The button is as wide as the box's whole card rows are high, the same width LayoutAlertBox
    // takes off for it. A collapsed box gives h 0 and hides it.
    close_->setGeometry(e->size().width() - h, 2, h, std::max(0, h - 2));
    close_->setVisible(h > 2);
}

void CAlertListWnd::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    int hit = -1;
    bool changed = false;
    {
        AlertsEnvLock lock(env_.BoxAlerts);
        auto& cards = env_.BoxAlerts.records;
        if (cards.empty()) return;
        hit = AlertBoxHitTest(cards, pos);
        if (hit >= 0 && (e->buttons() & Qt::LeftButton)) changed = AlertBoxDragOver(cards, hit, anchor_);
    }
    popup_->ShowFor(hit);
    if (changed) update();
    // A press that moves far enough becomes a drag of the card's row.
    if (pressed_ >= 0 && (e->buttons() & Qt::LeftButton) &&
        (pos - pressPos_).manhattanLength() >= QApplication::startDragDistance()) {
        // Cleared before Activate, so moves that arrive while it runs cannot start a second drag.
        const int index = pressed_;
        pressed_ = -1;
        popup_->ShowFor(-1);
        Activate(index, false);
    }
}

void CAlertListWnd::leaveEvent(QEvent*) { popup_->ShowFor(-1); }

void CAlertListWnd::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) return;
    AlertsEnvLock lock(env_.BoxAlerts);
    pressPos_ = e->position().toPoint();
    pressed_ = AlertBoxHitTest(env_.BoxAlerts.records, pressPos_);
}

void CAlertListWnd::mouseReleaseEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    pressed_ = -1;
    if (e->button() != Qt::LeftButton) return;
    AlertsEnvLock lock(env_.BoxAlerts);
    const int hit = AlertBoxHitTest(env_.BoxAlerts.records, pos);
    if (AlertBoxLeftClick(env_.BoxAlerts.records, hit, e->modifiers() & Qt::ControlModifier,
                          e->modifiers() & Qt::ShiftModifier, anchor_))
        update();
}

void CAlertListWnd::contextMenuEvent(QContextMenuEvent* e)
{
    e->accept();
    pressed_ = -1;
    {
        AlertsEnvLock lock(env_.BoxAlerts);
        // The hit card becomes the only selected one in the box before the menu opens, so "Remove
        // selected" acts on it.
        AlertBoxRightClick(env_.BoxAlerts.records, AlertBoxHitTest(env_.BoxAlerts.records, e->pos()), anchor_);
    }
    update();
    popup_->ShowFor(-1); // the top-most card pop-up would lie over the menu
    QMenu* menu = BuildMenu();
    // popup() returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QSize hint = menu->sizeHint();
    menu->popup(e->globalPos() - QPoint(hint.width() / 2, 5));
}

void CAlertListWnd::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) return;
    int hit = -1;
    {
        AlertsEnvLock lock(env_.BoxAlerts);
        hit = AlertBoxHitTest(env_.BoxAlerts.records, e->position().toPoint());
    }
    // The second press of a double click arrives here instead of in mousePressEvent; clearing
    // pressed_ leaves no drag pending.
    pressed_ = -1;
    if (hit >= 0) Activate(hit, true);
}

void CAlertListWnd::Activate(int index, bool click)
{
    // The row read may wait for the Data Server: work on a copy with the list free, so alerts
    // can fire meanwhile.
    CAlertItem copy;
    {
        AlertsEnvLock lock(env_.BoxAlerts);
        // The index comes from an earlier lock, and cards may have gone since, so it is checked
        // again.
        if (index < 0 || index >= static_cast<int>(env_.BoxAlerts.records.size())) return;
        copy = env_.BoxAlerts.records[index];
    }
    copy.Activate(env_.GetActivationTarget(), click ? 1 : 0, click ? nullptr : this);
}
