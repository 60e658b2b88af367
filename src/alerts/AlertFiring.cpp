/*
 * Carries a fired alert from its creation to the user's reaction. FireAlert stores a named copy in
 * the two alert lists of CAlertsDataEnv. MMCheckThread is one source of such alerts: on a wake it
 * picks a definition, asks MMCheckDue, counts with CountTwoSidedMMInstruments and has MakeMMAlert
 * build the record, letting go of each group of locks before it takes the next.
 * CAlertItem::Activate goes the other way, from a fired record back to its table row, which it
 * hands to a callback or to a drag.
 */
#include "AlertFiring.h"

#include "AlertSounds.h"
#include "AlertTables.h"
#include "AlertsDataEnv.h"
#include "ClipboardTarget.h"
#include "DSConnectionManager.h"
#include "FilterSelection.h"
#include "QtClipboard.h"
#include "TradeSupport.h"
#include "XHandle.h"

#include <QCoreApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QWidget>

#include <optional>
#include <string>
#include <utility>

void FireAlert(CAlertsDataEnv& env, const CAlertItem& alert)
{
    CAlertItem copy = alert;
    {
        AlertsEnvLock box(env.BoxAlerts);
        AlertsEnvLock log(env.LogAlerts);
        std::lock_guard<std::recursive_mutex> section(env.Section());
        // The name is set before the first push, so the box and the log both receive it.
        copy.TypeName = env.TypeName(copy.Type);
        env.BoxAlerts.records.push_back(copy);
        // This has to come before the move below, which takes SoundFile away with the rest of the
        // copy.
        PlayAlertSound(copy.SoundFile);
        env.LogAlerts.records.push_back(std::move(copy));
        env.RefreshLogViews();
    }
    // The block above has released its locks, so the box is called while this function holds none
    // of them.
    if (AlertBoxSink* box = env.GetAlertBox()) box->OnAlertFired();
}

bool MMCheckDue(std::int32_t option, std::int64_t wake, std::int64_t lastCheck)
{
    switch (option) {
    case 0: return true;
    // Differences are counted in wakes: with the last check at wake 3, wakes 4 and 5 give 1 and 2
    // and are not due, and wake 6 gives 3 and is.
    case 1: return wake - lastCheck >= 3;
    case 2: return wake - lastCheck >= 12;
    default: return false;
    }
}

int CountTwoSidedMMInstruments(CAlertsDataEnv& env, const QString& token, const QString& firm)
{
    struct Counts {
        int asks = 0;
        int bids = 0;
    };
    // Keyed by instrument name, so rows that share a name count as one instrument. The names are
    // copied, which lets them outlive the first lock; the tables may change before the second one
    // is taken.
    std::map<QString, Counts> marked;
    {
        DSLockGuard lock(env.Manager());
        AlertIssueTable& issues = *env.IssueFeed;
        for (std::int32_t i = 0; i < issues.GetRowCount(); ++i) {
            const AlertIssueRow& row = issues.RowAt(i);
            if (IsItemInList(token, row.properties)) marked[row.name] = Counts{};
        }
    }
    if (marked.empty()) return 0;
    int count = 0;
    {
        DSLockGuard lock(env.Manager());
        AlertQuoteTable& quotes = *env.QuoteFeed;
        for (std::int32_t i = 0; i < quotes.GetRowCount(); ++i) {
            const AlertQuoteRow& row = quotes.RowAt(i);
            if (row.firmName != firm) continue;
            auto it = marked.find(row.issueName);
            if (it == marked.end()) continue;
            if (row.isAsk) ++it->second.asks;
            else ++it->second.bids;
        }
        for (const auto& [name, counts] : marked)
            if (counts.asks > 0 && counts.bids > 0) ++count;
    }
    return count;
}

CAlertItem MakeMMAlert(const CAlertItem& definition, const PackedTime& now)
{
    CAlertItem alert = definition;
    alert.ImageId = 1184;
    alert.MaskId = 1185;
    alert.FiredTime = now;
    alert.Message = QStringLiteral("You have less than 5 double-sided quotes for MM securities!");
    AlertCardLine time;
    time.WidthPercent = 15;
    time.Format = AlertCardLine::Centred;
    time.Background = AlertCardLine::Heading;
    time.Text = QStringView(now.FormatHourMinute()).toString();
    AlertCardLine message;
    // The time cell takes 15 percent and this zero gives the message the rest of the same row.
    message.WidthPercent = 0;
    message.Format = AlertCardLine::Centred;
    message.Background = AlertCardLine::Value;
    message.Text = alert.Message;
    alert.Lines.push_back(time);
    alert.Lines.push_back(message);
    return alert;
}

void MMCheckThread(CAlertsDataEnv& env, AlertWorkerWaiter& waiter, std::function<QString()> firm)
{
    // Both counters start at 0, so Option 0 checks on the first wake, while Option 1 first checks
    // at wake 3, which is the fourth wait.
    std::int64_t wake = 0;
    std::int64_t last = 0;
    for (;;) {
        if (!waiter.Wait(CAlertsDataEnv::WorkerPeriodMs)) return;
        try {
            std::optional<CAlertItem> definition;
            bool due = false;
            {
                AlertsEnvLock hold(env.Definitions);
                const auto& list = env.Definitions.records;
                // The search runs from the end and stops at the first enabled market-maker
                // definition with a non-zero Activity, due or not. With several of them in the
                // list, the last one alone sets the schedule.
                for (auto it = list.rbegin(); it != list.rend(); ++it) {
                    if (it->Enabled && it->Type == CAlertItem::MarketMaker && it->Activity) {
                        due = MMCheckDue(it->Option, wake, last);
                        if (due) definition = *it;
                        break;
                    }
                }
            }
            if (!definition) {
                // Not due, or no such definition: the wake is counted but last stays, so the
                // distance MMCheckDue measures keeps growing.
                ++wake;
                continue;
            }
            // The tables are read without holding Definitions, so the messaging thread (which
            // holds the Data-Server lock and then waits for Definitions) is never kept waiting.
            const QString own = firm ? firm() : vorna::detail::LoginFirm();
            if (CountTwoSidedMMInstruments(env, env.GetMarketMakerToken(), own) < 5) {
                PackedTime now;
                PackedTimeNow(now);
                FireAlert(env, MakeMMAlert(*definition, now));
            }
        } catch (...) {
            // A lock time-out abandons this check; the schedule goes on from here.
        }
        // Reached after a check that fired, one that found enough quotes and one that threw, so
        // the next interval is measured from this wake in all three cases.
        last = wake;
        ++wake;
    }
}

// ---- activation ---------------------------------------------------------------------------------

namespace {
// The tab code a click asks for; 0 for none.
int ActivationCode(const CAlertItem& alert)
{
    switch (alert.Type) {
    case CAlertItem::PriceChange:
    case CAlertItem::PriceLevel:
    case CAlertItem::GainLoss:
    case CAlertItem::QuoteActivity:
        // With ActivationFlag set, Option plays no part: a bid-side alert (PriceKind 2) gives 3,
        // another side gives 4, and ShowMessage 0 gives none. Without the flag, Option 1 gives 1
        // and another non-zero Option gives 2.
        if (alert.ActivationFlag) return alert.ShowMessage ? (alert.PriceKind == 2 ? 3 : 4) : 0;
        if (alert.Option == 1) return 1;
        return alert.Option ? 2 : 0;
    case CAlertItem::NewsWords: return alert.ShowMessage ? 6 : 0;
    default: return 0;
    }
}
} // namespace

int AlertActivationCodeOf(const CAlertItem& alert) { return ActivationCode(alert); }

void CAlertItem::Activate(const AlertActivationTarget& target, int click, QWidget* window) const
{
    if (!target.callback || RowId == 0 || !target.manager || !target.scheme) return;
    const char* table = nullptr;
    switch (Type) {
    case PriceChange:
    case PriceLevel:
    case GainLoss:
    case QuoteActivity: table = "Issue"; break;
    case NewsWords: table = "News"; break;
    default: return;
    }
    CFEDataObject data;
    {
        // The reader lives in this block alone. The row is copied into data, and the reader is
        // gone before the callback or the drag runs, either of which may take long.
        AlertRowReader reader(*target.manager, *target.scheme);
        reader.SetTag("Alert", PriceKind);
        const std::string id = std::to_string(RowId);
        reader.Open(DSDataSource::Static, table, "id", id.c_str(), id.c_str());
        if (!reader.WaitSynchronized(target.waitMs) || !reader.HasRow()) return;
        data = reader.DataObject();
    }
    if (click) {
        // A click ends here even when the code is 0; it never goes on to the drag.
        if (const int code = ActivationCode(*this)) target.callback(code, target.owner, data);
        return;
    }
    ClipboardTarget* clipboard = GetClipboardTarget();
    if (!clipboard) return;
    ClipboardContent content;
    content.universal = data.WriteToGlobal();
    // Stays false on the path without QtClipboard too, so a given window gets its release there as
    // well as after an ignored drag.
    bool dropped = false;
    if (window && dynamic_cast<QtClipboard*>(clipboard)) dropped = ::StartDrag(window, content) != Qt::IgnoreAction;
    else clipboard->StartDrag(content);
    // The drag took the button's release: the window that started it gets one, where the pointer is.
    if (!dropped && window) {
        const QPoint global = QCursor::pos();
        // The event is made on the heap because postEvent takes ownership and delivers it later.
        // It needs the position in both window and global coordinates.
        QCoreApplication::postEvent(window, new QMouseEvent(QEvent::MouseButtonRelease, QPointF(window->mapFromGlobal(global)),
                                                            QPointF(global), Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
    }
}
