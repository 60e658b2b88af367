#pragma once
// What the connection layer asks of the application shell, on the user-interface thread: running
// the login dialog, the version warning, enabling the main window; and which shell windows exist.
// The shell installs its implementation; without one, dialogs end with Cancel and nothing shows.
#include "WindowTarget.h"

class ConnectionUi {
public:
    virtual ~ConnectionUi() = default;
    // Runs the login dialog modally; true when it ended with OK.
    virtual bool RunLoginDialog() { return false; }
    // Runs the login dialog in its reconnecting form for the status-line update that asked for it
    // (the reconnect mode is set). The shell runs it once the update has returned, so the status
    // line shows the connection state and goes on ticking while the dialog is up.
    virtual void OpenReconnectDialog() { RunLoginDialog(); }
    // True while the version-warning dialog has a window.
    virtual bool VersionWarningExists() { return false; }
    // Creates the modeless version-warning dialog without parent and enables it. Its OK and
    // Cancel close it and call CommConnection::OnVersionWarningClosed.
    virtual void ShowVersionWarning() {}
    // Enables or disables the main window (when there is one).
    virtual void EnableMainWindow(bool /*enable*/) {}
};

ConnectionUi& GetConnectionUi();
void SetConnectionUi(ConnectionUi* ui); // null restores the default

// Windows of the shell that the message callback posts to; 0 while they do not exist.
void SetMainWindow(WindowId window);
WindowId GetMainWindow();
// Published by the shell only while it runs the start-up progress dialog.
void SetStartupProgressDialog(WindowId window);
WindowId GetStartupProgressDialog();
