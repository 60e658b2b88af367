/*
 * Runs the alert environment: construction opens six tables, the feed tables pass their rows
 * through one sink to the evaluation functions, Start loads names, groups and definitions and then
 * starts the worker, and Save writes the settings back. Alert records are guarded by re-entrant
 * list locks with a time-out, the log views by the section, and the activation settings by a mutex
 * of their own. At the end CAlerts first writes the log file from LogAlerts and then destroys the
 * environment, which stops its worker, detaches the views and closes the tables.
 */
#include "AlertsDataEnv.h"

#include "XHandle.h"

#include <chrono>

// ---- list lock ----------------------------------------------------------------------------------

AlertsEnvLock::AlertsEnvLock(AlertList& list) : list_(list)
{
    // This test needs no lock: a thread finds its own id in owner_ just when it stored it itself,
    // and other threads' changes cannot produce that id. A nested hold raises depth_ from 1 to 2,
    // the inner destructor lowers it to 1 and returns, and the outer one reaches 0 and frees the
    // list.
    const std::thread::id self = std::this_thread::get_id();
    if (list_.owner_.load(std::memory_order_acquire) == self) {
        ++list_.depth_;
        return;
    }
#if defined(__SANITIZE_THREAD__)
    // The thread sanitizer does not see timed waits on a mutex; poll with plain try_lock so that it
    // sees every acquisition.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(list_.timeoutMs_);
    while (!list_.guard_.try_lock()) {
        if (std::chrono::steady_clock::now() >= until)
            throw XHandle(6, nullptr, 0, CAlertsDataEnv::LockSource, CAlertsDataEnv::LockLine);
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
#else
    // On a time-out neither owner_ nor depth_ has been touched, and since the constructor throws,
    // the destructor does not run and cannot lower a depth that belongs to another thread.
    if (!list_.guard_.try_lock_for(std::chrono::milliseconds(list_.timeoutMs_)))
        throw XHandle(6, nullptr, 0, CAlertsDataEnv::LockSource, CAlertsDataEnv::LockLine);
#endif
    list_.owner_.store(self, std::memory_order_release);
    list_.depth_ = 1;
}

AlertsEnvLock::~AlertsEnvLock()
{
    if (--list_.depth_ > 0) return;
    // The owner is cleared while the guard is still held. After the unlock, this store could wipe
    // the id of the next holder, whose nested holds would then wait for themselves.
    list_.owner_.store(std::thread::id(), std::memory_order_release);
    list_.guard_.unlock();
}

// ---- environment --------------------------------------------------------------------------------

#include "AlertEvaluation.h"
#include "AlertFiring.h"
#include "AlertTables.h"
#include "Profile.h"
#include "ProfileWriteGuard.h"
#include "ResourceLibrary.h"
#include "SchemeWrapper.h"

#include <QFile>

#include <filesystem>
#include <system_error>

namespace {

// The evaluation of the feed tables' rows.
class EnvEvaluationSink final : public AlertEvaluationSink {
public:
    explicit EnvEvaluationSink(CAlertsDataEnv& env) : env_(env) {}
    void OnIssueRow(const AlertIssueRow& row) override { EvaluateIssueRow(env_, row); }
    void OnNewsRow(const AlertNewsRow& row) override { EvaluateNewsRow(env_, row); }
    void OnQuoteRow(std::int32_t kinds, const AlertQuoteRow& row, const AlertQuoteRow& old) override
    {
        EvaluateQuoteRow(env_, kinds, row, old);
    }

private:
    CAlertsDataEnv& env_;
};

// Five-minute waits that a stop ends at once.
class StopWaiter final : public AlertWorkerWaiter {
public:
    bool Wait(std::int64_t ms) override
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate covers a Stop that came before the wait as well as spurious wake-ups.
        // stop_ is not cleared again, so later waits return false at once.
        cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stop_; });
        return !stop_;
    }
    void Stop() override
    {
        {
            // Setting the flag under the mutex keeps the notification from slipping in between a
            // waiter's test of stop_ and its sleep.
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        cv_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool stop_ = false;
};

// Resource strings of the kinds 1 to 6 (1137 is the manager command).
constexpr unsigned kTypeNameIds[] = {1134, 1135, 1136, 1138, 1139, 1140};

} // namespace

CAlertsDataEnv::CAlertsDataEnv(QWidget* parent) : CAlertsDataEnv(parent, TheDSConnectionManager(), TheSchemeWrapper()) {}

CAlertsDataEnv::CAlertsDataEnv(QWidget* parent, DSConnectionManager& manager, SchemeWrapper& scheme)
    : parent_(parent), manager_(manager), scheme_(scheme)
{
    Construct();
}

void CAlertsDataEnv::Construct()
{
    // The scheme is read on first need; without a connection it is read when one comes.
    try {
        scheme_.Open(false);
    } catch (...) {
    }
    AlertRowFormats::Instance().SetScheme(&scheme_);
    // The sink has to exist before the three feed tables, which receive its raw pointer and may
    // deliver rows as soon as they open.
    sink_ = std::make_unique<EnvEvaluationSink>(*this);
    waiter_ = std::make_unique<StopWaiter>();
    // Each table opens as soon as it is made, so its rows start to arrive.
    PickerIssues = std::make_unique<AlertPickerIssueTable>(manager_);
    PickerIssues->OpenDynamic();
    PickerFirms = std::make_unique<AlertPickerFirmTable>(manager_);
    PickerFirms->OpenDynamic();
    NewsSources = std::make_unique<AlertNewsSourceTable>(manager_);
    NewsSources->OpenDynamic();
    NewsFeed = std::make_unique<AlertNewsTable>(manager_, sink_.get());
    NewsFeed->OpenDynamic();
    IssueFeed = std::make_unique<AlertIssueTable>(manager_, sink_.get());
    IssueFeed->OpenDynamic();
    QuoteFeed = std::make_unique<AlertQuoteTable>(manager_, sink_.get());
    QuoteFeed->OpenDynamic();
}

CAlertsDataEnv::~CAlertsDataEnv()
{
    // The worker uses this object, so it has to be joined before anything below is taken apart.
    StopWorker();
    {
        // The views forget the environment; a list held elsewhere for too long does not stop that.
        std::unique_ptr<AlertsEnvLock> hold;
        try {
            hold = std::make_unique<AlertsEnvLock>(LogAlerts);
        } catch (const XHandle&) {
        }
        std::lock_guard<std::recursive_mutex> section(section_);
        // A view must not call RemoveLogView from this callback: the section is re-entrant, so the
        // erase would go through and invalidate the loop's iterator.
        for (AlertLogViewSink* view : logViews_) view->OnEnvironmentGone();
        logViews_.clear();
    }
    alertBox_.store(nullptr, std::memory_order_release);
    // The tables close in the reverse order of their opening, and while sink_, to which the feeds
    // point, is still alive.
    QuoteFeed.reset();
    IssueFeed.reset();
    NewsFeed.reset();
    NewsSources.reset();
    PickerFirms.reset();
    PickerIssues.reset();
    AlertRowFormats::Instance().Reset();
}

void CAlertsDataEnv::Start() { Start(AppProfile()); }

void CAlertsDataEnv::Start(const ProfileFile& profile)
{
    for (unsigned id : kTypeNameIds) {
        // A missing string still adds an empty pair, because the position stands for the kind:
        // 1134 becomes kind 1 at index 0, and 1140 becomes kind 6 at index 5. A text "A;B" gives
        // the name A and the description B; without a semicolon the whole text is the name.
        const QString text = LoadResString(id).value_or(QString());
        const qsizetype semi = text.indexOf(QLatin1Char(';'));
        if (semi < 0) TypeNames.emplace_back(text, QString());
        else TypeNames.emplace_back(text.left(semi), text.mid(semi + 1));
    }
    LoadAlertGroups(kFirmGroupPrefix, GetFirmGroups(), profile);
    {
        // All three lists are held together, in the fixed lock order, so no other thread sees new
        // definitions beside alerts of an earlier state.
        AlertsEnvLock d(Definitions);
        AlertsEnvLock b(BoxAlerts);
        AlertsEnvLock l(LogAlerts);
        LoadAlertDefinitions(Definitions.records, profile);
        BoxAlerts.records.clear();
        LogAlerts.records.clear();
        SoundFiles.insert(QString());
        for (const CAlertItem& item : Definitions.records) SoundFiles.insert(item.SoundFile);
    }
    BoxOrder = profile.GetInt(kAlertsSection, u"Order", 1);
    // The worker starts last, when the names and definitions are in place. A further call does not
    // start a second thread while this one is joinable.
    if (!worker_.joinable()) worker_ = std::thread([this] { WorkerMain(); });
}

void CAlertsDataEnv::Save() { Save(ProfileWriteGuard::Instance()); }

void CAlertsDataEnv::Save(ProfileWriteGuard& guard)
{
    // The lock comes before the first write, so a time-out throws with nothing stored.
    AlertsEnvLock d(Definitions);
    SaveAlertDefinitions(Definitions.records, guard);
    SaveAlertGroups(kFirmGroupPrefix, GetFirmGroups(), guard);
    guard.WriteInt(kAlertsSection, u"Order", BoxOrder);
}

void CAlertsDataEnv::AssignDefinitions(const std::vector<CAlertItem>& list)
{
    // Copying before the lock keeps the hold down to one swap. The old records end up in copy,
    // which is destroyed after the lock is released.
    std::vector<CAlertItem> copy = list;
    AlertsEnvLock d(Definitions);
    Definitions.records.swap(copy);
}

void CAlertsDataEnv::RefreshLogViews()
{
    // The list is taken before the section, as in the destructor; the opposite order could make
    // two threads block each other.
    AlertsEnvLock l(LogAlerts);
    std::lock_guard<std::recursive_mutex> section(section_);
    for (AlertLogViewSink* view : logViews_)
        if (view->WantsReset()) view->OnAlertsReset();
}

void CAlertsDataEnv::AddLogView(AlertLogViewSink* view)
{
    if (!view) return;
    // The set keeps a view once, even if it is added twice.
    std::lock_guard<std::recursive_mutex> section(section_);
    logViews_.insert(view);
}

void CAlertsDataEnv::RemoveLogView(AlertLogViewSink* view)
{
    // The views are called with the section held, so once this returns no other thread is still
    // inside a call to the removed view.
    std::lock_guard<std::recursive_mutex> section(section_);
    logViews_.erase(view);
}

void CAlertsDataEnv::SetAlertBox(AlertBoxSink* box) { alertBox_.store(box, std::memory_order_release); }

std::vector<FilterSelection>& CAlertsDataEnv::GetIssueGroups() { return ::GetIssueGroups(); }

void CAlertsDataEnv::SetActivationTarget(std::int32_t code, const QString& ownSource, const QString& token,
                                         void* owner, AlertActivationCallback callback)
{
    // The code is an atomic of its own and is not covered by the mutex that guards the four
    // settings below.
    ActivationCode.store(code);
    std::lock_guard<std::mutex> lock(activationMutex_);
    OwnSourceName = ownSource;
    MarketMakerToken = token;
    activationOwner_ = owner;
    activationCallback_ = std::move(callback);
}

AlertActivationTarget CAlertsDataEnv::GetActivationTarget() const
{
    std::lock_guard<std::mutex> lock(activationMutex_);
    // The callback is handed out as a copy, so the caller can run it without holding this
    // non-re-entrant mutex, and it may itself ask for the source name or token.
    return AlertActivationTarget{activationCallback_, activationOwner_, &manager_, &scheme_, 5000};
}

QString CAlertsDataEnv::GetMarketMakerToken() const
{
    std::lock_guard<std::mutex> lock(activationMutex_);
    return MarketMakerToken;
}

QString CAlertsDataEnv::GetOwnSourceName() const
{
    std::lock_guard<std::mutex> lock(activationMutex_);
    return OwnSourceName;
}

QString CAlertsDataEnv::TypeName(std::int32_t type) const
{
    // Kind 1 is at index 0; with six names, 0 and 7 both give an empty text.
    if (type < 1 || static_cast<std::size_t>(type) > TypeNames.size()) return QString();
    return TypeNames[static_cast<std::size_t>(type) - 1].first;
}

void CAlertsDataEnv::SetTypeNames(std::vector<std::pair<QString, QString>> names) { TypeNames = std::move(names); }

void CAlertsDataEnv::SetWorkerWaiter(std::unique_ptr<AlertWorkerWaiter> waiter)
{
    // WorkerMain keeps a reference to the waiter, so a replacement is ignored while a worker
    // exists. A null waiter is ignored too, which leaves the present one in use.
    if (!worker_.joinable() && waiter) waiter_ = std::move(waiter);
}

void CAlertsDataEnv::StopWorker()
{
    // Stop has to precede the join, which would otherwise last until the running wait ends.
    // Calling this twice does no harm, as a joined thread is no longer joinable.
    if (waiter_) waiter_->Stop();
    if (worker_.joinable()) worker_.join();
}

void CAlertsDataEnv::WorkerMain() { MMCheckThread(*this, *waiter_); }

// ---- log file -----------------------------------------------------------------------------------

QString AlertLogLine(const CAlertItem& alert)
{
    const QString sep = QStringLiteral("; ");
    QString line = QStringView(alert.FiredTime.FormatDateTime()).toString();
    line += sep;
    line += sep; // the card column is drawn, not written
    // Every field is followed by the separator, empty ones too, so the columns keep their places
    // and the line ends in "; " before the line break.
    for (const QString* text : {&alert.Message, &alert.Firm, &alert.Price, &alert.Currency, &alert.Quantity,
                                &alert.TypeName}) {
        line += *text;
        line += sep;
    }
    line += QStringLiteral("\r\n");
    return line;
}

std::string WriteAlertLogFile(CAlertsDataEnv& env, const std::string& configPath)
{
    const std::u16string config = QString::fromStdString(configPath).toStdU16String();
    QString base = QStringView(GetPrivateProfileStringW(u"COMMSERV", u"LOGFILE", u"nul", config)).toString();
    // The limit applies to the base name alone; the suffixes come on top of it.
    base.truncate(259);
    // "nul" names the null device: no log is kept.
    if (base.isEmpty() || base.compare(QLatin1String("nul"), Qt::CaseInsensitive) == 0) return {};
    const std::string name = (base + QStringLiteral(".alerts")).toStdString();
    namespace fs = std::filesystem;
    std::error_code ec;
    // The oldest file goes first, so that each rename finds its target free; the other way round,
    // the current log would replace ".1" before that had been moved. Errors land in ec and are
    // ignored, as on a first run none of these files exist.
    fs::remove(name + ".2", ec);
    fs::rename(name + ".1", name + ".2", ec);
    fs::rename(name, name + ".1", ec);

    QFile file(QString::fromStdString(name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return {};
    QByteArray bytes;
    try {
        AlertsEnvLock l(env.LogAlerts);
        const auto& alerts = env.LogAlerts.records;
        // The records are stored oldest first, so walking backwards writes the newest first.
        for (auto it = alerts.rbegin(); it != alerts.rend(); ++it) {
            const QString line = AlertLogLine(*it);
            for (QChar c : line) {
                // The low byte goes first whatever the machine's byte order: the letter A, 0x0041,
                // is written as 41 00.
                bytes.append(static_cast<char>(c.unicode() & 0xFF));
                bytes.append(static_cast<char>(c.unicode() >> 8));
            }
        }
    } catch (const XHandle&) {
        // The log was held too long: the file stays empty.
    }
    // The text was gathered in memory, so the list is already released during the disk write.
    file.write(bytes);
    file.close();
    return name;
}

// ---- owner --------------------------------------------------------------------------------------

CAlerts::CAlerts(QWidget* parent) : env_(std::make_unique<CAlertsDataEnv>(parent)), configPath_("QelGUI.ini") {}

CAlerts::CAlerts(QWidget* parent, DSConnectionManager& manager, SchemeWrapper& scheme, std::string configPath)
    : env_(std::make_unique<CAlertsDataEnv>(parent, manager, scheme)), configPath_(std::move(configPath))
{
}

CAlerts::~CAlerts()
{
    // An exception that left a destructor would end the program, so a failed log is dropped and
    // the environment is still destroyed.
    try {
        WriteAlertLogFile(*env_, configPath_);
    } catch (...) {
    }
    env_.reset();
}

void CAlerts::SetActivationTarget(std::int32_t code, const QString& ownSource, const QString& token, void* owner,
                                  AlertActivationCallback callback)
{
    env_->SetActivationTarget(code, ownSource, token, owner, std::move(callback));
}
