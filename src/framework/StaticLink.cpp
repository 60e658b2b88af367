/*
 * A label acts as a link: it draws underlined text in a link colour and opens its target when the
 * left button is released over it. Opening goes through an installed opener if there is one,
 * otherwise through the desktop. Success sets a visited flag that all links in the process share.
 */
#include "StaticLink.h"

#include "UiGuard.h"
#include "UiServices.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

#include <atomic>

namespace {

std::atomic<bool> g_visited{false};

CStaticLink::Opener& InstalledOpener()
{
    // A function-local static is built on first use, so an opener can be installed even during
    // static initialisation.
    static CStaticLink::Opener opener;
    return opener;
}

bool OpenWithDesktop(const QString& target)
{
    const QUrl url = QUrl::fromUserInput(target);
    return url.isValid() && QDesktopServices::openUrl(url);
}

} // namespace

CStaticLink::CStaticLink(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setCursor(Qt::PointingHandCursor);
    SetStaticStyle(TextLeft);
}

void CStaticLink::SetStaticStyle(int style)
{
    style_ = style;
    switch (style) {
    case TextCenter: setAlignment(Qt::AlignHCenter | Qt::AlignTop); break;
    case TextRight: setAlignment(Qt::AlignRight | Qt::AlignTop); break;
    case TextLeft: setAlignment(Qt::AlignLeft | Qt::AlignTop); break;
    default: break;
    }
    update();
}

COLORREF CStaticLink::TextColor() const
{
    if (!IsTextStyle())
        return ToColorRef(palette().color(QPalette::WindowText));
    return g_visited ? visitedColor_ : linkColor_;
}

bool CStaticLink::IsVisited() { return g_visited; }
void CStaticLink::SetVisited(bool visited) { g_visited = visited; }
void CStaticLink::SetOpener(Opener opener) { InstalledOpener() = std::move(opener); }

void CStaticLink::Open()
{
    // The text is stored as the target on the first opening, so a later change of text does not
    // alter where the link leads.
    if (target_.isEmpty())
        target_ = text();
    const Opener& opener = InstalledOpener();
    const bool opened = opener ? opener(target_) : OpenWithDesktop(target_);
    if (!opened) {
        GetDialogService().Beep();
        return;
    }
    g_visited = true;
    // Only this label is repainted; other links take the visited colour at their next paint.
    update();
}

void CStaticLink::paintEvent(QPaintEvent* e)
{
    if (!IsTextStyle()) {
        QLabel::paintEvent(e);
        return;
    }
    if (!underlined_) {
        underlined_ = font();
        underlined_->setUnderline(true);
    }
    QPainter painter(this);
    painter.setFont(*underlined_);
    painter.setPen(ToQColor(TextColor()));
    painter.drawText(contentsRect(), int(alignment()) | Qt::TextWordWrap, text());
}

void CStaticLink::mouseReleaseEvent(QMouseEvent* e)
{
    // Releasing outside the label lets the user back out of a click.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) {
        GuardUi([this] { Open(); });
        e->accept();
        return;
    }
    QLabel::mouseReleaseEvent(e);
}
