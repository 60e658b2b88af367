#pragma once
// The program's side of the link to the messaging library: opening it with the messaging
// configuration, identifying the workstation and registering the one message callback, login and
// re-login (normal and local-login mode), the connection flags, the server's message version, the
// offset between the server's clock and ours, the two parts of the login name, and the three
// window lists the message callback feeds.
//
// One module with process-wide state. Operations run on the user-interface thread unless said
// otherwise; the message callback changes the state on the messaging library's thread.
#include "PackedTime.h"
#include "WindowTarget.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <string>

// The server's time as last computed by CommConnection::InitServerTime (local time + Delta).
extern PackedTime theServerTime;

class CommConnection {
public:
    // The program's message version; the server must offer it as its current or previous one.
    static constexpr int MessageVersion = 60;
    static constexpr const char* ClientName = "GUI3";

    // Opens the messaging library with "QelGUI.ini" in the working directory and reads the
    // Data-Server address, the login settings and the time offset. Resets the state first.
    static void Start();
    // Identifies (normal mode) and registers the message callback. `name` is the narrow login
    // name. Returns 1 on success, 0 after showing the failure.
    static int Register(const std::string& name);
    // Sets the dialog's perform-login field and runs the login dialog; true on OK.
    static bool ShowLoginDialog(int performLogin);
    // Logs in with narrow texts; returns the identification's result (non-zero on success) or
    // the result of posting the local-mode login text. An empty password (a cancelled login)
    // only keeps the name with the library: a login held ends, and nothing logs in until the
    // next login with a password.
    static int Login(const std::string& name, const std::string& password);
    // The re-login command.
    static void Relogin();
    // Update handler of the status-line pane: shows the version warning once when needed, sets
    // the pane text through `setPaneText`, and opens the login dialog when a failure asked for it.
    static void UpdateStatus(const std::function<void(const QString&)>& setPaneText);
    // Name1 + "@" + Name3, or the empty text when both are empty.
    static QString GetLoginName();
    static QString GetName1();
    static QString GetName3();
    // theServerTime = local time + Delta seconds.
    static void InitServerTime();
    // Answers a name request from `address` (type 0x502 "ccc": Name1, Name3, empty).
    static void ReplyNames(const char* address);
    // Watches the chat service's channel (once).
    static void WatchChatServ();
    // The chat service's address: [Root] ChatServ of the messaging configuration (default
    // "ROOT.ChatServ"), read at every call.
    static std::string GetChatServAddress();
    // Registry callback: the chat service's channel is gone.
    static void OnChatServDropped(const char* address, void* context);
    // Called by the version-warning dialog when it closes: gives the main window back.
    static void OnVersionWarningClosed();

    static void AddChatWindow(WindowId window);
    static void AddCommandersWindow(WindowId window);
    static void AddStateWindow(WindowId window);
    static void RemoveChatWindow(WindowId window);
    static void RemoveCommandersWindow(WindowId window);
    static void RemoveStateWindow(WindowId window);

    // Saves the time offset (and the login name in normal mode) and closes the library.
    static void Stop();

    // State read by the rest of the program (any thread).
    static bool IsConnected();
    static bool IsLoggedIn();
    static bool IsVersionDone();
    static bool IsNameReceived();
    static bool IsChatServWatched();
    static bool IsLocalLogin();
    static std::int32_t GetDelta();
    // Messaging address of the Data Server ([ROOT] DS, default ".ds").
    static std::string GetDSAddress();
    // The text of the last failure of Login or Relogin: ours when the installation lacks a
    // setting, otherwise the messaging library's last error.
    static std::string GetLastError();
    // True when the last Login failed because the messaging server could not be reached (no link
    // to it), rather than being refused.
    static bool LoginFoundNoServer();

    // Sets Name1 and Name3 (the login dialog's fields).
    static void SetNames(const QString& name1, const QString& name3);

    // Whether a connected event's text offers our message version.
    static bool IsVersionAccepted(const std::string& text);
    // Splits a login name at its first "@": (before, after); without "@" all of it is the second.
    static std::pair<QString, QString> SplitLoginName(const QString& name);
};

// Operations of the message callback on the connection state (messaging library's thread).
namespace vorna::detail {
void ConnOnNameReceived(const QString& name1, const QString& name3);
void ConnSetConnected(bool on);
void ConnSetLoggedIn(bool on);
void ConnSetVersionDone(bool on);
void ConnSetNameReceived(bool on);
void ConnSetDelta(std::int32_t delta);
// Posts to every live window of a list; `make` builds one payload per window (may be null).
enum class WindowList { Chat, Commanders, State };
void ConnPostToList(WindowList list, unsigned message, std::uintptr_t wparam, std::intptr_t lparam,
                    const std::function<std::unique_ptr<PostPayload>()>& make);
// Posts to the first live window of a list only (a message that must be answered once); false
// when the list has none or the post failed.
bool ConnPostToFirst(WindowList list, unsigned message, std::unique_ptr<PostPayload> payload);
} // namespace vorna::detail
