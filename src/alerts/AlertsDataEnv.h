#pragma once
// The alert environment: the one object per program run that owns the alert definitions, the fired
// alerts of the box and of the log, its own subscriptions to the watched Data-Server tables, the
// market-maker worker, and the names and settings the alert windows read. `CAlerts` is the small
// owner the upper tab strip embeds; at its end it writes the run's alert log file.
//
// Threads: the user-interface thread (windows, Start, Save, destruction), the messaging library's
// thread (row events and evaluation, inside the Data-Server lock) and the market-maker worker.
// Lock order, outermost first: Definitions, BoxAlerts, LogAlerts, the section. Every list lock
// gives up after its time-out (1000 ms) with XHandle code 6, so a crossing with the Data-Server
// lock ends in a time-out, never a hang. No thread waits for an alert lock while it holds the
// Data-Server lock except the evaluation, which is bounded by that time-out.
#include "AlertItem.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class CFEDataObject;
class DSConnectionManager;
class SchemeWrapper;
class QWidget;
class AlertPickerIssueTable;
class AlertPickerFirmTable;
class AlertNewsSourceTable;
class AlertNewsTable;
class AlertIssueTable;
class AlertQuoteTable;
class AlertEvaluationSink;

// A guarded vector of alert records. The guard is re-entrant for the thread that holds it.
class AlertList {
public:
    static constexpr std::int64_t DefaultTimeoutMs = 1000;

    AlertList() = default;
    AlertList(const AlertList&) = delete;
    AlertList& operator=(const AlertList&) = delete;

    std::vector<CAlertItem> records; // oldest first; touch only while holding the list

    // The thread that holds the list (a default id when free).
    std::thread::id Owner() const { return owner_.load(std::memory_order_acquire); }
    // How long a taker waits before giving up; tests shorten it.
    void SetTimeoutMs(std::int64_t ms) { timeoutMs_ = ms; }
    std::int64_t TimeoutMs() const { return timeoutMs_; }

private:
    friend class AlertsEnvLock;
    std::timed_mutex guard_;
    std::atomic<std::thread::id> owner_{};
    int depth_ = 0; // only the owner touches it
    std::int64_t timeoutMs_ = DefaultTimeoutMs;
};

// Holds one AlertList for the calling thread for the scope. A thread that holds it already enters
// at once; another waits at most the list's time-out and then throws XHandle code 6 with the
// source "::CAlertsDataEnv" and line 289, leaving the list as it was.
class AlertsEnvLock {
public:
    explicit AlertsEnvLock(AlertList& list);
    ~AlertsEnvLock();
    AlertsEnvLock(const AlertsEnvLock&) = delete;
    AlertsEnvLock& operator=(const AlertsEnvLock&) = delete;

private:
    AlertList& list_;
};

// Where an activated alert goes: callback (code, owner, data object) answers whether a tab took it.
// Codes: 1 quote update, 2 trade report, 3 sell order, 4 buy order, 6 news.
using AlertActivationCallback = std::function<int(int code, void* owner, CFEDataObject& data)>;
struct AlertActivationTarget {
    AlertActivationCallback callback;
    void* owner = nullptr;
    // Where the alert's row is read from (the environment's Data-Server client).
    DSConnectionManager* manager = nullptr;
    const SchemeWrapper* scheme = nullptr;
    // How long the row may take to arrive.
    std::int32_t waitMs = 5000;
};

// An open alert log view registers its model with the environment to hear of fired alerts.
class AlertLogViewSink {
public:
    virtual ~AlertLogViewSink() = default;
    // Whether the model has finished loading and wants resets.
    virtual bool WantsReset() const = 0;
    // A fired alert was appended to LogAlerts (called holding LogAlerts and the section: post,
    // do not wait for another thread).
    virtual void OnAlertsReset() = 0;
    // The environment goes away; the model forgets it.
    virtual void OnEnvironmentGone() = 0;
};

// What the alert box offers the environment (the box is a window of its own area).
class AlertBoxSink {
public:
    virtual ~AlertBoxSink() = default;
    // An alert fired: repaint within 500 ms (any thread; must not block).
    virtual void OnAlertFired() = 0;
};

// The waits of the market-maker worker, replaceable by tests: Wait returns false when the worker
// is to stop (it is woken at once by Stop).
class AlertWorkerWaiter {
public:
    virtual ~AlertWorkerWaiter() = default;
    // Waits up to ms milliseconds; false when stopped.
    virtual bool Wait(std::int64_t ms) = 0;
    virtual void Stop() = 0;
};

class CAlertsDataEnv {
public:
    static constexpr const char* LockSource = "::CAlertsDataEnv";
    static constexpr std::uint32_t LockLine = 289;
    static constexpr std::int64_t WorkerPeriodMs = 300000;

    // Reads the Data-Server scheme if it has not been read, then builds and opens the six tables
    // ("Dynamic"). manager and scheme default to the process-wide ones.
    explicit CAlertsDataEnv(QWidget* parent);
    CAlertsDataEnv(QWidget* parent, DSConnectionManager& manager, SchemeWrapper& scheme);
    // Stops the worker, detaches the log views, closes the tables.
    ~CAlertsDataEnv();
    CAlertsDataEnv(const CAlertsDataEnv&) = delete;
    CAlertsDataEnv& operator=(const CAlertsDataEnv&) = delete;

    // Loads type names, firm groups, definitions and BoxOrder, and starts the worker. The profile
    // and resource texts default to the application's; tests pass their own.
    void Start();
    void Start(const ProfileFile& profile);
    // Stores definitions, firm groups and BoxOrder in the profile through the guard.
    void Save();
    void Save(ProfileWriteGuard& guard);

    // Replaces Definitions by a copy while holding its lock.
    void AssignDefinitions(const std::vector<CAlertItem>& list);

    // Tells every registered log view that wants it (holding LogAlerts and the section).
    void RefreshLogViews();
    void AddLogView(AlertLogViewSink* view);
    void RemoveLogView(AlertLogViewSink* view);

    // The alert box window's hook (null: none).
    void SetAlertBox(AlertBoxSink* box);
    AlertBoxSink* GetAlertBox() const { return alertBox_.load(std::memory_order_acquire); }

    std::vector<FilterSelection>& GetIssueGroups();

    // Activation settings, given once by the main window's second pane.
    void SetActivationTarget(std::int32_t code, const QString& ownSource, const QString& token, void* owner,
                             AlertActivationCallback callback);
    AlertActivationTarget GetActivationTarget() const;
    // Copies taken under the activation settings' own lock (they may change while the worker runs).
    QString GetMarketMakerToken() const;
    QString GetOwnSourceName() const;

    // The name of a kind (1 to 6); empty when unknown.
    QString TypeName(std::int32_t type) const;
    // Replaces the kind names (pairs of name and description); Start loads them from the resource
    // strings 1134, 1135, 1136, 1138, 1139, 1140.
    void SetTypeNames(std::vector<std::pair<QString, QString>> names);

    // The worker's waits (before Start); default: a condition variable and the steady clock.
    void SetWorkerWaiter(std::unique_ptr<AlertWorkerWaiter> waiter);
    // Stops and joins the worker (also done by the destructor).
    void StopWorker();

    DSConnectionManager& Manager() const { return manager_; }
    SchemeWrapper& Scheme() const { return scheme_; }
    QWidget* ParentWindow() const { return parent_; }

    // ---- members (see the lock rules above) ----
    AlertList Definitions;
    AlertList BoxAlerts;
    AlertList LogAlerts;
    std::atomic<std::int32_t> ActivationCode{4};
    QString OwnSourceName;                              // read through GetOwnSourceName
    QString MarketMakerToken = QStringLiteral("BLUE"); // read through GetMarketMakerToken
    std::vector<std::pair<QString, QString>> TypeNames; // filled by Start, then read without a lock
    std::set<QString> SoundFiles;
    std::int32_t BoxOrder = 1;
    std::unique_ptr<AlertPickerIssueTable> PickerIssues;
    std::unique_ptr<AlertPickerFirmTable> PickerFirms;
    std::unique_ptr<AlertNewsSourceTable> NewsSources;
    std::unique_ptr<AlertNewsTable> NewsFeed;
    std::unique_ptr<AlertIssueTable> IssueFeed;
    std::unique_ptr<AlertQuoteTable> QuoteFeed;

    // The section: guards the log views and the hand-over of a fired alert.
    std::recursive_mutex& Section() { return section_; }

private:
    void Construct();
    void WorkerMain();

    QWidget* parent_;
    DSConnectionManager& manager_;
    SchemeWrapper& scheme_;
    mutable std::mutex activationMutex_;
    AlertActivationCallback activationCallback_;
    void* activationOwner_ = nullptr;
    std::recursive_mutex section_;
    std::set<AlertLogViewSink*> logViews_;
    std::atomic<AlertBoxSink*> alertBox_{nullptr};
    std::unique_ptr<AlertEvaluationSink> sink_;
    std::unique_ptr<AlertWorkerWaiter> waiter_;
    std::thread worker_;
};

// The alert log file of a run: base name from [COMMSERV] LOGFILE of the configuration file
// (default "nul": no log), ".alerts" appended; ".alerts.2" dropped, ".alerts.1" moved to ".2",
// ".alerts" to ".1"; then one line per fired alert of LogAlerts, newest first, in UTF-16LE without
// a byte-order mark. Returns the path written, or an empty text when none was.
std::string WriteAlertLogFile(CAlertsDataEnv& env, const std::string& configPath = "QelGUI.ini");
// One line of that file: the fired time (dd/mm/yy hh:mm:ss), an empty column, the message, the
// firm, the price, the currency, the quantity and the kind's name, each followed by "; ", then
// CR LF.
QString AlertLogLine(const CAlertItem& alert);

// Owner of the environment, embedded in the upper tab strip.
class CAlerts {
public:
    explicit CAlerts(QWidget* parent);
    // For tests and other wiring: an environment over the given Data-Server client.
    CAlerts(QWidget* parent, DSConnectionManager& manager, SchemeWrapper& scheme,
            std::string configPath = "QelGUI.ini");
    // Writes the alert log file, then deletes the environment.
    virtual ~CAlerts();
    CAlerts(const CAlerts&) = delete;
    CAlerts& operator=(const CAlerts&) = delete;

    CAlertsDataEnv& Env() { return *env_; }
    void SetActivationTarget(std::int32_t code, const QString& ownSource, const QString& token, void* owner,
                             AlertActivationCallback callback);

private:
    std::unique_ptr<CAlertsDataEnv> env_;
    std::string configPath_;
};
