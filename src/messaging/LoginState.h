#pragma once
// The state that the login dialog shares with the connection and the message callback. The dialog
// (a window of the shell) reads and writes these fields; the callback writes them on the messaging
// library's thread. Flags are atomics; the message text is guarded by a lock.
#include "WindowTarget.h"

#include <QString>

#include <atomic>
#include <functional>
#include <mutex>

// Control ids of the login dialog that the connection layer names.
constexpr int LOGIN_CTRL_OK = 1;
constexpr int LOGIN_CTRL_STATUS = 1016;
constexpr int LOGIN_CTRL_NAME1 = 1018;
constexpr int LOGIN_CTRL_NAME3 = 1019;
constexpr int LOGIN_CTRL_PASSWORD = 1022;
constexpr int LOGIN_CTRL_MESSAGE = 1033;

// UM_NOTIFY code posted to the open login dialog when the login name arrived from the server
// (local-login mode): the dialog enables OK, Name1, Name3 and the password, empties its message
// field and shows the names of CommConnection.
constexpr std::uintptr_t NOTIFY_LOGIN_NAME_RECEIVED = 0x4C4E;

class LoginDialogState {
public:
    static LoginDialogState& Instance();

    // The status-line update shall open the dialog (a login failure or disconnection arrived
    // while it was closed).
    std::atomic<bool> loginRequested{false};
    // On OK the dialog logs in (1) or only closes (0).
    std::atomic<int> performLogin{1};
    // The dialog opens in its "Reconnecting..." form.
    std::atomic<bool> reconnectMode{false};
    // The dialog's window while it exists; 0 when the dialog is not open.
    std::atomic<WindowId> window{0};

    QString MessageText() const;
    // By value and moved in: the text is never shared with a copy another thread lets go of.
    void SetMessageText(QString text);
    // The kept text, emptied: a failure is told once, by the dialog that opens after it.
    QString TakeMessageText();

    // Sets login requested and the message text in one step.
    void RequestDialog(QString text);

    // True when the dialog has a live window.
    bool IsOpen() const;

    // Back to the state at construction (tests and a new run).
    void Reset();

private:
    mutable std::mutex mutex_;
    QString messageText_;
};
