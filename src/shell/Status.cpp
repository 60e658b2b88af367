/*
 * Draws the main window's status line itself, from pane descriptors held in display order and
 * texts kept apart by pane id. Geometry follows from the pane widths, counted from the right edge,
 * so a pane other than the first shows nothing until it has a width. The refresh timer only asks
 * for a repaint; painting fetches the registry values through PaneSegments and brings the
 * statistics records up to date. Construction loads the descriptors, and Create must follow to
 * attach the line to its window and start the timer.
 */
#include "Status.h"

#include "CommConnection.h"
#include "Controls.h"
#include "ProfileWriteGuard.h"
#include "RegistryReference.h"

#include <QFontDatabase>
#include <QHelpEvent>
#include <QMainWindow>
#include <QPainter>
#include <QProgressBar>
#include <QTimerEvent>
#include <QToolTip>

namespace {

CStatus* g_status = nullptr;

constexpr int kBorder = 2;     // gap between panes
constexpr int kTextMargin = 4; // the width a pane adds to its text

QColor ButtonFace() { return QColor(0xF0, 0xF0, 0xF0); }

} // namespace

CStatus* TheStatus() { return g_status; }

CStatus::CStatus(ProfileFile profile, ProfileWriteGuard& guard) : profile_(std::move(profile)), guard_(guard)
{
    setSizeGripEnabled(false);
    setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    LoadPanes();
    g_status = this;
}

CStatus::~CStatus()
{
    // A line built later may have taken the pointer over, so it is cleared only when it still
    // names this one.
    if (g_status == this) g_status = nullptr;
}

bool CStatus::Create(QMainWindow* parent)
{
    if (!parent) return false;
    parent->setStatusBar(this);
    SetControlId(this, int(kId));
    refreshTimer_ = startTimer(kRefreshMs);
    ApplyIndicators();
    return true;
}

void CStatus::SetPanes(std::vector<StatusPane> panes)
{
    // Texts set before survive the exchange, since texts_ is keyed by id and not by position.
    panes_ = std::move(panes);
    update();
}

void CStatus::LoadPanes() { SetPanes(LoadStatusPanes(profile_)); }

void CStatus::SavePanes() { SaveStatusPanes(panes_, guard_); }

void CStatus::ApplyIndicators()
{
    // Widths start at nothing until the update handlers measure their texts; the connection
    // pane keeps the width of its longest state.
    for (StatusPane& p : panes_)
        if (p.id == ID_STATUS_CONNECT && p.width == 0) p.width = TextWidth(QStringLiteral(" NOT CONNECTED")) + kTextMargin;
    RepositionProgress();
    update();
}

int CStatus::PaneIndex(unsigned id) const
{
    for (std::size_t i = 0; i < panes_.size(); ++i)
        if (panes_[i].id == id) return int(i);
    return -1;
}

void CStatus::SetPaneText(unsigned id, const QString& text)
{
    // A new id gets an empty entry first, so setting an empty text on it ends without a repaint.
    QString& t = texts_[id];
    if (t == text) return;
    t = text;
    update();
}

QString CStatus::PaneText(unsigned id) const
{
    auto it = texts_.find(id);
    return it == texts_.end() ? QString() : it->second;
}

std::optional<QString> CStatus::Lookup(const StatusPane& p) const
{
    return lookup_ ? lookup_(p.name, p.internal) : LookupRegistryValue(p.name, p.internal);
}

QString CStatus::GetPaneText(unsigned id) const
{
    const int i = PaneIndex(id);
    if (i < 0 || !panes_[i].user) return QString();
    const StatusPane& p = panes_[i];
    const auto value = Lookup(p);
    if (!value) return QString();
    return p.title + FormatStatusValue(p.name, p.internal, *value);
}

int CStatus::TextWidth(const QString& text) const { return fontMetrics().horizontalAdvance(text); }

void CStatus::SetPaneWidth(unsigned id, const QString& text, bool fit)
{
    const int i = PaneIndex(id);
    if (i < 0) return;
    const int w = TextWidth(text) + kTextMargin;
    if (panes_[i].width != w) {
        panes_[i].width = w;
        RepositionProgress();
        update();
    }
    if (fit) {
        int sum = 0;
        for (std::size_t k = 1; k < panes_.size(); ++k) sum += panes_[k].width + kBorder;
        // The message pane takes what is left; it never becomes negative.
        panes_[0].width = std::max(0, width() - sum - kBorder);
    }
}

int CStatus::PaneWidth(int index) const
{
    return index >= 0 && index < int(panes_.size()) ? panes_[index].width : 0;
}

PackedTime CStatus::ServerNow() const
{
    if (serverNow_) return serverNow_();
    CommConnection::InitServerTime();
    return theServerTime;
}

// Not const because a statistics pane passes its value to the tracker, so painting a visible one
// updates its record.
std::vector<PaneSegment> CStatus::PaneSegments(int index)
{
    if (index < 0 || index >= int(panes_.size())) return {};
    const StatusPane& p = panes_[index];
    if (p.id == ID_STATUS_CONNECT) {
        const QString t = PaneText(p.id);
        return {{t, ConnectionPaneColors(t).text}};
    }
    if (!p.user) return {{PaneText(p.id), kStatusNormal}};
    const auto value = Lookup(p);
    if (!value) return {};
    if (p.name == StatisticsSection) {
        const PackedTime now = ServerNow();
        const StatisticsRecord& r = stats_.Update(p.internal, *value, now);
        return {{p.title, kStatusNormal},
                {r.valueText, StatisticsTracker::ValueColor(r, now)},
                {QStringLiteral(" ("), kStatusNormal},
                {r.changeText, StatisticsTracker::ChangeColor(r)},
                {QStringLiteral(")"), kStatusNormal}};
    }
    return {{p.title + FormatStatusValue(p.name, p.internal, *value), kStatusNormal}};
}

QRect CStatus::PaneRect(int index) const
{
    if (index < 0 || index >= int(panes_.size())) return {};
    // Fixed panes from the right edge; the message pane takes the rest on the left.
    int right = width() - kBorder;
    for (int k = int(panes_.size()) - 1; k > index; --k) right -= panes_[k].width + kBorder;
    const int w = index == 0 ? std::max(0, right - kBorder) : panes_[index].width;
    return QRect(right - w, kBorder, w, height() - 2 * kBorder);
}

int CStatus::HitTestPane(const QPoint& p) const
{
    for (int i = 1; i < int(panes_.size()); ++i)
        if (PaneRect(i).contains(p)) return i;
    return -1;
}

void CStatus::SetProgress(int percent)
{
    const auto pos = ProgressPosition(percent);
    if (!pos) {
        // Deleting takes the bar off the line, and the null pointer makes the next percentage in
        // range build a new one; with no bar up, deleting null does nothing.
        delete progress_;
        progress_ = nullptr;
        return;
    }
    if (!progress_) {
        progress_ = new QProgressBar(this);
        SetControlId(progress_, kProgressId);
        progress_->setRange(0, kProgressRange);
        progress_->setTextVisible(false);
        // Placed before it is shown, so that it appears in position; a child added to a window
        // already visible stays hidden until show().
        RepositionProgress();
        progress_->show();
    }
    progress_->setValue(*pos);
}

void CStatus::RepositionProgress()
{
    if (progress_) progress_->setGeometry(PaneRect(1));
}

QSize CStatus::sizeHint() const
{
    // With a font 16 high this gives 16 + 8 + 2 = 26; PaneRect takes 4 off and the frame 2,
    // leaving 20 for the text.
    return QSize(QStatusBar::sizeHint().width(), fontMetrics().height() + 4 * kBorder + 2);
}

QSize CStatus::minimumSizeHint() const { return QSize(0, sizeHint().height()); }

// The base class is not called, so QStatusBar's own temporary messages are not drawn.
void CStatus::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), ButtonFace());
    painter.setPen(QColor(0xA0, 0xA0, 0xA0));
    painter.drawLine(0, 0, width(), 0); // the top border
    const QFontMetrics fm = fontMetrics();
    for (int i = 0; i < int(panes_.size()); ++i) {
        const QRect r = PaneRect(i);
        // Skipping here also spares the registry lookup of a pane not measured yet.
        if (r.width() <= 0) continue;
        painter.setPen(QColor(0xA0, 0xA0, 0xA0));
        painter.drawRect(r.adjusted(0, 0, -1, -1));
        const StatusPane& p = panes_[i];
        const QRect inner = r.adjusted(1, 1, -1, -1);
        if (p.id == ID_STATUS_CONNECT) {
            const QString t = PaneText(p.id);
            const PaneColors c = ConnectionPaneColors(t);
            if (c.background) painter.fillRect(inner, ToQColor(*c.background));
            painter.setPen(ToQColor(c.text));
            painter.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter, t);
            continue;
        }
        const std::vector<PaneSegment> segments = PaneSegments(i);
        if (i == 0) {
            painter.setPen(Qt::black);
            painter.drawText(inner.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                             segments.empty() ? QString() : segments.front().text);
            continue;
        }
        int total = 0;
        for (const PaneSegment& s : segments) total += fm.horizontalAdvance(s.text);
        // The pieces are centred as one run: 60 of text in 96 starts 18 in. Text that is too wide
        // starts at the left edge.
        int x = inner.left() + std::max(0, (inner.width() - total) / 2);
        for (const PaneSegment& s : segments) {
            painter.setPen(ToQColor(s.color));
            const int w = fm.horizontalAdvance(s.text);
            painter.drawText(QRect(x, inner.top(), w, inner.height()), Qt::AlignLeft | Qt::AlignVCenter, s.text);
            x += w;
        }
    }
}

void CStatus::resizeEvent(QResizeEvent* e)
{
    QStatusBar::resizeEvent(e);
    RepositionProgress();
}

void CStatus::timerEvent(QTimerEvent* e)
{
    if (e->timerId() == refreshTimer_) {
        update(); // the owner-drawn panes read their registry values again
        return;
    }
    QStatusBar::timerEvent(e);
}

bool CStatus::event(QEvent* e)
{
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        const int i = HitTestPane(help->pos());
        // The text is escaped so that a tip holding markup is shown as written, and the rectangle
        // lets the tip vanish once the pointer leaves the pane.
        if (i > 0 && !panes_[i].tip.isEmpty())
            QToolTip::showText(help->globalPos(), panes_[i].tip.toHtmlEscaped(), this, PaneRect(i));
        else
            QToolTip::hideText();
        return true;
    }
    return FeWindowOf<QStatusBar>::event(e);
}
