#include "ViewFunctions.h"

#include "CommConnection.h"
#include "IssueRow.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include <mutex>
#include <unordered_map>

namespace {

// Windows with a queued repaint that has not run yet. A stale entry (its window destroyed before
// the request ran) holds a null pointer and is replaced by the next request for that address.
struct PendingRepaints {
    std::mutex mutex;
    std::unordered_map<const QWidget*, QPointer<QWidget>> windows;
};

PendingRepaints& Pending()
{
    static PendingRepaints pending;
    return pending;
}

void RepaintNow(QWidget* window) { window->update(0, 0, 1, 1); }

} // namespace

QString GetLoginFirm() { return CommConnection::GetName1(); }

int RequestRepaint(QWidget* window)
{
    if (!window) return 0;
    if (QThread::currentThread() == window->thread()) {
        RepaintNow(window);
        return 1;
    }
    PendingRepaints& pending = Pending();
    {
        std::lock_guard<std::mutex> lock(pending.mutex);
        auto it = pending.windows.find(window);
        if (it != pending.windows.end() && !it->second.isNull()) return 1; // merged into the queued one
        pending.windows[window] = QPointer<QWidget>(window);
    }
    QMetaObject::invokeMethod(
        window,
        [window] {
            {
                std::lock_guard<std::mutex> lock(Pending().mutex);
                Pending().windows.erase(window);
            }
            RepaintNow(window);
        },
        Qt::QueuedConnection);
    return 1;
}

std::uint32_t PercentQuoteFlag(const QString& issueName)
{
    if (issueName.isEmpty()) return kPercentQuoteMenuFlag;
    IssueRow issue(issueName);
    if (!issue.Fetch()) return 0;
    return issue.price_currency == u"PCT" ? kPercentQuoteMenuFlag : 0;
}
