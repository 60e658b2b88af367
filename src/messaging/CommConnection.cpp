/*
 * Holds the program's session with the messaging library in one process-wide state and carries it
 * from opening to closing. Start must come first, since it resets the state and reads the settings
 * that Register, Login and Relogin depend on; Stop saves the offset and names and closes the
 * library. The login calls clear the connected and logged-in flags and send a request; the outcome
 * is reported on the library's thread through the Conn functions at the end. UpdateStatus turns
 * those flags into the status text, and the window lists carry messages from the callback to the
 * windows.
 */
#include "CommConnection.h"

#include "ChannelRegistry.h"
#include "CodePage.h"
#include "CommServ.h"
#include "ConnectionUi.h"
#include "DSConnectionManager.h"
#include "DebugTrace.h"
#include "LoginState.h"
#include "Notifier.h"
#include "OnCommServMessage.h"
#include "Profile.h"
#include "ProfileWriteGuard.h"
#include "WindowMessages.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

PackedTime theServerTime;

namespace {

constexpr std::size_t kMaxAddress = 255;
constexpr std::size_t kMaxPath = 260;
constexpr const char* kConfigFile = "QelGUI.ini";
// Where the installation keeps the extra password: in the messaging configuration file.
constexpr const char* kExtraPasswordSection = "COMMSERV";
constexpr const char* kExtraPasswordKey = "ExtraPassword";
constexpr const char* kMissingExtraPassword =
    "The installation has no extra password: set [COMMSERV] ExtraPassword in QelGUI.ini.";

struct WindowListState {
    std::mutex mutex;
    std::vector<WindowId> windows;
};

// Shared by the user-interface thread and the library's thread. The texts, iniPath included, are
// read and written under textMutex; the flags are separate atomics, so two of them read in a row
// are not one consistent snapshot. Each window list has its own mutex, so posting to windows does
// not hold up readers of the texts.
struct ConnectionState {
    std::mutex textMutex; // Name1, Name3, the DS address, the extra password, the last error
    QString name1;
    QString name3;
    std::string dsAddress = ".ds";
    std::string extraPassword;
    std::string lastError;
    std::string iniPath;

    std::atomic<int> localLogin{0};
    std::atomic<std::int32_t> delta{0};
    std::atomic<bool> connected{false};
    std::atomic<bool> loggedIn{false};
    std::atomic<bool> versionDone{false};
    std::atomic<bool> nameReceived{false};
    std::atomic<bool> chatServWatched{false};
    std::atomic<bool> versionWarningShown{false};
    std::atomic<bool> loginUnreachable{false};

    WindowListState chat;
    WindowListState commanders;
    WindowListState state;
};

ConnectionState& S()
{
    static ConnectionState state;
    return state;
}

WindowListState& ListOf(vorna::detail::WindowList list)
{
    switch (list) {
    case vorna::detail::WindowList::Chat: return S().chat;
    case vorna::detail::WindowList::Commanders: return S().commanders;
    case vorna::detail::WindowList::State: break;
    }
    // Serves State and also any value outside the enumeration, so the function has a list to
    // return in every case.
    return S().state;
}

void AddTo(WindowListState& list, WindowId window)
{
    std::lock_guard lock(list.mutex);
    // Duplicates are kept: a window added twice gets each list message twice and needs two
    // removals.
    list.windows.push_back(window);
}

void RemoveFrom(WindowListState& list, WindowId window)
{
    std::lock_guard lock(list.mutex);
    // Takes out the first match only, and does nothing for a window that is not in the list.
    auto it = std::find(list.windows.begin(), list.windows.end(), window);
    if (it != list.windows.end())
        list.windows.erase(it);
}

std::string ToNarrow(const QString& s) { return WideToNarrow(s.toStdU16String()); }

std::string IniPath()
{
    std::lock_guard lock(S().textMutex);
    return S().iniPath;
}

// Takes textMutex through IniPath, so the caller must not hold it: the mutex is not recursive and
// the thread would block itself. A value of 300 bytes comes back as its first 255.
std::string ReadConfig(const char* section, const char* key, const char* def)
{
    std::string value = GetPrivateProfileStringA(section, key, def, IniPath());
    if (value.size() > kMaxAddress)
        value.resize(kMaxAddress);
    return value;
}

// An empty text means "no error of ours" and lets GetLastError fall back to the library's text.
// The caller must not hold textMutex.
void SetLastErrorText(std::string text)
{
    std::lock_guard lock(S().textMutex);
    S().lastError = std::move(text);
}

// Overwrites a text that held a secret before it is freed.
void Wipe(std::string& s)
{
    // The volatile pointer keeps the compiler from dropping these writes as useless just before
    // the text is cleared.
    volatile char* p = s.data();
    for (std::size_t i = 0; i < s.size(); ++i)
        p[i] = 0;
    s.clear();
}

// Posts a text command (class 126, type 0, header 12) with one "c" text to an address.
int PostTextCommand(const char* address, const std::string& text)
{
    CommServMsg msg{};
    if (!CommServConstructMsg(&msg))
        return 0;
    msg.msgClass = COMMSERV_CLASS_TEXT;
    msg.type = 0;
    msg.header = COMMSERV_HEADER_TEXT;
    // The chain stops at the first step that fails, so a message without an address or body is not
    // posted; the clean-up below runs either way.
    int r = CommServSetMsgToAddress(&msg, address) && CommServMsgCompose(&msg, "c", text.c_str()) &&
            CommServPostMsg(&msg);
    if (msg.body && msg.bodyLength)
        std::memset(msg.body, 0, msg.bodyLength); // the body may hold a password
    CommServDestructMsg(&msg);
    return r;
}

// Value of "key=" followed by a decimal number in the text; 0 when missing.
int VersionValue(const std::string& text, const char* key)
{
    auto pos = text.find(key);
    if (pos == std::string::npos)
        return 0;
    // Reading stops at the first character that is not a digit: "msgcurver=61 msgprevver=60" gives
    // 61 for "msgcurver=". A key without digits after it gives 0, like a missing key.
    return std::atoi(text.c_str() + pos + std::strlen(key));
}

} // namespace

// ---------------------------------------------------------------- start, register, login

void CommConnection::Start()
{
    ConnectionState& s = S();
    {
        std::lock_guard lock(s.textMutex);
        s.name1.clear();
        s.name3.clear();
        s.dsAddress = ".ds";
        s.extraPassword.clear();
        s.lastError.clear();
        s.iniPath.clear();
    }
    // The window lists are not reset, so windows added before Start stay in them. The local-login
    // flag and the offset are missing here because they are read from the profile further down.
    s.connected = false;
    s.loggedIn = false;
    s.versionDone = false;
    s.nameReceived = false;
    s.chatServWatched = false;
    s.versionWarningShown = false;
    s.loginUnreachable = false;

    std::string path = (std::filesystem::current_path() / kConfigFile).string();
    if (path.size() > kMaxPath)
        path.resize(kMaxPath);
    CommServOpenPath(path.c_str());
    CommServSetPing(1000);

    // The library's own answer wins, and the path built above serves when it gives none. The path
    // must be stored before the reads below, which fetch it through IniPath.
    const char* ini = CommServGetIniPath();
    {
        std::lock_guard lock(s.textMutex);
        s.iniPath = (ini && *ini) ? std::string(ini) : path;
    }
    std::string ds = ReadConfig("ROOT", "DS", ".ds");
    // Read directly and not through ReadConfig, so the extra password is not cut to 255 bytes.
    // Both reads happen between the locked blocks because IniPath takes textMutex itself.
    std::string extra = GetPrivateProfileStringA(kExtraPasswordSection, kExtraPasswordKey, "", IniPath());
    {
        std::lock_guard lock(s.textMutex);
        s.dsAddress = ds;
        s.extraPassword = std::move(extra);
    }

    ProfileFile profile = AppProfile();
    SetNames(QStringView(profile.GetString(u"Login", u"Name1")).toString(),
             QStringView(profile.GetString(u"Login", u"Name3")).toString());
    s.localLogin = profile.GetInt(u"Login", u"LocalLogin", 0);
    s.delta = profile.GetInt(u"Time", u"Delta", 0);
    // Must follow the reading of Delta, which it adds to the local time.
    InitServerTime();
}

int CommConnection::Register(const std::string& name)
{
    // In normal mode a failed identification skips the callback registration; in local mode there
    // is no identification at all. The name is sent without any password here, so this step does
    // not log in. An empty name is replaced by "GUI3".
    bool ok;
    if (IsLocalLogin()) {
        ok = CommServRegisterCallback(ClientName, OnCommServMessage) != 0;
    } else {
        ok = CommServIdentify(name.empty() ? ClientName : name.c_str(), "", "") != 0 &&
             CommServRegisterCallback(ClientName, OnCommServMessage) != 0;
    }
    if (ok) {
        CommServSetFilter(KeepCommServMessage);
        return 1;
    }
    GetNotifier().MessageBox(NarrowToWide(CommServGetLastError()), u"", BoxButtons::Ok, BoxIcon::Error);
    return 0;
}

bool CommConnection::ShowLoginDialog(int performLogin)
{
    // Set before the dialog runs, because RunLoginDialog returns only with the dialog's result.
    LoginDialogState::Instance().performLogin = performLogin;
    return GetConnectionUi().RunLoginDialog();
}

int CommConnection::Login(const std::string& name, const std::string& password)
{
    ConnectionState& s = S();
    // Cleared before anything is sent: the library's thread may set these flags as soon as the
    // request is out, and clearing them afterwards could wipe out its answer.
    s.connected = false;
    s.loggedIn = false;
    s.loginUnreachable = false;
    SetLastErrorText({});

    if (password.empty()) {
        // A cancelled login: the name stays with the library and nothing logs in. Without the
        // extra password the library also gives up the login it holds (the router ends the
        // session, so the lists stop moving under " NOT CONNECTED") and forgets its password, so
        // a link coming back does not log in by itself; with the extra password it would log in
        // again with the last good password, no one having typed it. The local mode's text would
        // ask the Data Server to log in without one.
        if (IsLocalLogin())
            return 1;
        const int r = CommServIdentify(name.c_str(), "", "");
        if (!r)
            SetLastErrorText(CommServGetLastError());
        return r;
    }

    // Works on a copy so that textMutex is not held during the library calls; the copy is
    // overwritten at the end.
    std::string extra;
    {
        std::lock_guard lock(s.textMutex);
        extra = s.extraPassword;
    }
    if (extra.empty()) {
        SetLastErrorText(kMissingExtraPassword);
        return 0;
    }

    int r;
    if (!IsLocalLogin()) {
        // A non-zero result sets neither connected nor loggedIn; those wait for the callback.
        r = CommServIdentify(name.c_str(), password.c_str(), extra.c_str());
        if (!r)
            SetLastErrorText(CommServGetLastError());
    } else {
        // The local login always goes to the Data Server's own address, whatever [ROOT] DS says.
        std::string text = "RELOGIN PWD=" + password + " EPWD=" + extra + " NAME=" + name;
        r = PostTextCommand(".ds", text);
        Wipe(text);
        if (!r)
            SetLastErrorText(CommServGetLastError());
    }
    // Without a link nobody judged the login: the user is told the system is out of reach, not
    // that the name or password is wrong.
    s.loginUnreachable = !r && !CommServDefaultSession().IsLinkUp();
    Wipe(extra);
    return r;
}

void CommConnection::Relogin()
{
    ConnectionState& s = S();
    // Cleared before the request for the same reason as in Login. The loginUnreachable flag is
    // left alone, so LoginFoundNoServer keeps speaking of the last Login.
    s.connected = false;
    s.loggedIn = false;
    std::string name = ToNarrow(GetLoginName());
    if (IsLocalLogin()) {
        // The upper-case address is deliberate: the re-login goes to ".DS", whatever [ROOT] DS says.
        if (!PostTextCommand(".DS", "RELOGIN NAME=" + name))
            SetLastErrorText(CommServGetLastError());
        return;
    }
    std::string extra;
    {
        std::lock_guard lock(s.textMutex);
        extra = s.extraPassword;
    }
    if (extra.empty()) {
        SetLastErrorText(kMissingExtraPassword);
        DebugTrace(u"Relogin: %S\n", kMissingExtraPassword);
        return;
    }
    // The empty password together with the extra one lets the library log in again with the last
    // good password it holds. A cancelled login passes neither, which is what keeps it from doing
    // so.
    if (!CommServIdentify(name.c_str(), "", extra.c_str()))
        SetLastErrorText(CommServGetLastError());
    Wipe(extra);
}

// ---------------------------------------------------------------- status line

void CommConnection::UpdateStatus(const std::function<void(const QString&)>& setPaneText)
{
    ConnectionState& s = S();
    ConnectionUi& ui = GetConnectionUi();
    // Reached when the login is complete but the callback has not marked the version as done.
    // Setting versionDone at once keeps later updates out of this block, while versionWarningShown
    // holds for the whole run even if the callback clears versionDone again.
    if (s.connected && s.loggedIn && !s.versionDone) {
        s.versionDone = true;
        // Once per run: the server speaks another message version.
        if (!s.versionWarningShown && !ui.VersionWarningExists()) {
            s.versionWarningShown = true;
            ui.ShowVersionWarning();
            if (GetMainWindow() != 0)
                ui.EnableMainWindow(false);
        }
    }

    // The connected flag is tested first, so a logged-in flag without a connection still shows "
    // NOT CONNECTED".
    QString text;
    if (!s.connected)
        text = QStringLiteral(" NOT CONNECTED");
    else if (s.loggedIn)
        text = QStringLiteral(" ON LINE");
    else
        text = QStringLiteral(" CONNECTED");
    if (setPaneText)
        setPaneText(text);

    LoginDialogState& dlg = LoginDialogState::Instance();
    // The exchange comes first and uses up the request even when the dialog is already open, so
    // that request does not open a second dialog once the first is closed.
    if (dlg.loginRequested.exchange(false) && !dlg.IsOpen()) {
        dlg.reconnectMode = true;
        ui.OpenReconnectDialog();
    }
}

void CommConnection::OnVersionWarningClosed()
{
    // The warning took the main window away; closing it gives it back.
    if (GetMainWindow() != 0)
        GetConnectionUi().EnableMainWindow(true);
}

// ---------------------------------------------------------------- names and time

QString CommConnection::GetLoginName()
{
    std::lock_guard lock(S().textMutex);
    // One empty part still keeps the "@": Name1 "A" with an empty Name3 gives "A@", which
    // SplitLoginName takes apart into the same two parts.
    if (S().name1.isEmpty() && S().name3.isEmpty())
        return QString();
    return S().name1 + QLatin1Char('@') + S().name3;
}

QString CommConnection::GetName1()
{
    std::lock_guard lock(S().textMutex);
    return S().name1;
}

QString CommConnection::GetName3()
{
    std::lock_guard lock(S().textMutex);
    return S().name3;
}

void CommConnection::SetNames(const QString& name1, const QString& name3)
{
    // Both parts change under one lock, so GetLoginName cannot join a new Name1 to an old Name3.
    std::lock_guard lock(S().textMutex);
    S().name1 = name1;
    S().name3 = name3;
}

std::pair<QString, QString> CommConnection::SplitLoginName(const QString& name)
{
    qsizetype at = name.indexOf(QLatin1Char('@'));
    if (at < 0)
        return {QString(), name};
    // Only the first "@" separates: "A@B@C" gives "A" and "B@C", and "@B" gives an empty first
    // part.
    return {name.left(at), name.mid(at + 1)};
}

void CommConnection::InitServerTime()
{
    // Computed in a local value and assigned once complete. With a Delta of 30, a local time of
    // 12:00:00 becomes 12:00:30; a negative Delta moves it back.
    PackedTime t;
    PackedTimeNow(t);
    PackedTimeAdd(t, PT_SECOND, S().delta.load());
    theServerTime = t;
}

bool CommConnection::IsVersionAccepted(const std::string& text)
{
    // With MessageVersion 60, "msgcurver=61 msgprevver=60" is accepted through the second test,
    // and "msgcurver=62 msgprevver=61" is refused. A missing key counts as 0 and so does not
    // match.
    return VersionValue(text, "msgcurver=") == MessageVersion ||
           VersionValue(text, "msgprevver=") == MessageVersion;
}

// ---------------------------------------------------------------- replies and watches

void CommConnection::ReplyNames(const char* address)
{
    std::string name1 = ToNarrow(GetName1());
    std::string name3 = ToNarrow(GetName3());
    CommServMsg msg{};
    if (!CommServConstructMsg(&msg))
        return;
    msg.type = 0x502;
    msg.header = COMMSERV_HEADER_TEXT;
    // A null address becomes the empty text. A failure at any step drops the reply without
    // recording an error, and the message is destructed in either case.
    if (CommServSetMsgToAddress(&msg, address ? address : "") &&
        CommServMsgCompose(&msg, "ccc", name1.c_str(), name3.c_str(), ""))
        CommServPostMsg(&msg);
    CommServDestructMsg(&msg);
}

void CommConnection::WatchChatServ()
{
    if (S().chatServWatched)
        return;
    std::string address = GetChatServAddress();
    // Set before registering: if the channel drops right after Register, OnChatServDropped clears
    // the flag, and setting it later would leave it true with no entry in the registry.
    S().chatServWatched = true;
    ChannelRegistry::Instance().Register(address.c_str(), &CommConnection::OnChatServDropped, nullptr);
}

std::string CommConnection::GetChatServAddress() { return ReadConfig("Root", "ChatServ", "ROOT.ChatServ"); }

void CommConnection::OnChatServDropped(const char*, void*)
{
    // The registry has already removed the entry it fires, so the flag is cleared to let
    // WatchChatServ register again. This comes before the post, so a window reacting to the
    // hang-up can start the new watch.
    S().chatServWatched = false;
    vorna::detail::ConnPostToList(vorna::detail::WindowList::Chat, UM_CHAT_HANGUP, 0, 0, nullptr);
}

// ---------------------------------------------------------------- window lists

void CommConnection::AddChatWindow(WindowId window) { AddTo(S().chat, window); }
void CommConnection::AddCommandersWindow(WindowId window) { AddTo(S().commanders, window); }
void CommConnection::AddStateWindow(WindowId window) { AddTo(S().state, window); }
void CommConnection::RemoveChatWindow(WindowId window) { RemoveFrom(S().chat, window); }
void CommConnection::RemoveCommandersWindow(WindowId window) { RemoveFrom(S().commanders, window); }
void CommConnection::RemoveStateWindow(WindowId window) { RemoveFrom(S().state, window); }

// ---------------------------------------------------------------- stop

void CommConnection::Stop()
{
    ProfileWriteGuard& guard = ProfileWriteGuard::Instance();
    guard.Write(u"Time", u"Delta", QString::number(S().delta.load()).toStdU16String());
    // In local-login mode the names in the profile stay as they were.
    if (!IsLocalLogin()) {
        guard.Write(u"Login", u"Name1", GetName1().toStdU16String());
        guard.Write(u"Login", u"Name3", GetName3().toStdU16String());
    }
    // What was dropped for its sender is written while the library's log is still open.
    FlushSenderRefusals(true);
    TheDSConnectionManager().FlushDroppedEvents(true);
    CommServClose();
}

// ---------------------------------------------------------------- state

bool CommConnection::IsConnected() { return S().connected; }
bool CommConnection::IsLoggedIn() { return S().loggedIn; }
bool CommConnection::IsVersionDone() { return S().versionDone; }
bool CommConnection::IsNameReceived() { return S().nameReceived; }
bool CommConnection::IsChatServWatched() { return S().chatServWatched; }
bool CommConnection::IsLocalLogin() { return S().localLogin != 0; }
std::int32_t CommConnection::GetDelta() { return S().delta; }

std::string CommConnection::GetDSAddress()
{
    // The value read by Start; a later change in the configuration file is not seen here, unlike
    // the chat service's address, which is read at each call.
    std::lock_guard lock(S().textMutex);
    return S().dsAddress;
}

std::string CommConnection::GetLastError()
{
    {
        std::lock_guard lock(S().textMutex);
        if (!S().lastError.empty())
            return S().lastError;
    }
    // Reached with textMutex already released, so the library is not called under our lock.
    return CommServGetLastError();
}

bool CommConnection::LoginFoundNoServer() { return S().loginUnreachable; }

// ---------------------------------------------------------------- callback side

namespace vorna::detail {

void ConnOnNameReceived(const QString& name1, const QString& name3)
{
    // The names are stored before the flag is raised, so a thread that sees the flag go up finds
    // the new names in place.
    CommConnection::SetNames(name1, name3);
    S().nameReceived = true;
}

void ConnSetConnected(bool on) { S().connected = on; }
void ConnSetLoggedIn(bool on) { S().loggedIn = on; }
void ConnSetVersionDone(bool on) { S().versionDone = on; }
void ConnSetNameReceived(bool on) { S().nameReceived = on; }
// Stores the offset only; theServerTime does not move until InitServerTime runs again.
void ConnSetDelta(std::int32_t delta) { S().delta = delta; }

void ConnPostToList(WindowList list, unsigned message, std::uintptr_t wparam, std::intptr_t lparam,
                    const std::function<std::unique_ptr<PostPayload>()>& make)
{
    WindowListState& l = ListOf(list);
    // Held through the whole loop, so a removal waits until posting is over and no post from this
    // loop follows it. For the same reason `make` must not add to or remove from this list. It is
    // called once for each live window and not for skipped ones.
    std::lock_guard lock(l.mutex);
    WindowTarget* target = GetWindowTarget();
    if (!target)
        return;
    for (WindowId w : l.windows) {
        // A window that is gone is skipped; each live one gets its own payload.
        if (w == 0 || !target->IsWindow(w))
            continue;
        target->Post(w, message, wparam, lparam, make ? make() : nullptr);
    }
}

bool ConnPostToFirst(WindowList list, unsigned message, std::unique_ptr<PostPayload> payload)
{
    WindowListState& l = ListOf(list);
    std::lock_guard lock(l.mutex);
    WindowTarget* target = GetWindowTarget();
    if (!target)
        return false;
    // The first live window decides the result. The payload has been handed over by then, so a
    // failed post is not tried on the next window; with no live window the payload is freed on
    // return.
    for (WindowId w : l.windows)
        if (w != 0 && target->IsWindow(w))
            return target->Post(w, message, 0, 0, std::move(payload));
    return false;
}

} // namespace vorna::detail
