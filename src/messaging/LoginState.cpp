/*
 * Holds the login dialog's state for the whole process: a message text guarded by a mutex, and
 * flags and a window id that are loaded and stored without it.
 */
#include "LoginState.h"

#include <utility>

LoginDialogState& LoginDialogState::Instance()
{
    static LoginDialogState state;
    return state;
}

QString LoginDialogState::MessageText() const
{
    std::lock_guard lock(mutex_);
    return QString(messageText_.constData(), messageText_.size()); // a copy of its own, shared with no thread
}

void LoginDialogState::SetMessageText(QString text)
{
    std::lock_guard lock(mutex_);
    messageText_ = std::move(text);
}

QString LoginDialogState::TakeMessageText()
{
    std::lock_guard lock(mutex_);
    // Reading and clearing under one lock hands a stored text to one caller only.
    return std::exchange(messageText_, QString());
}

void LoginDialogState::RequestDialog(QString text)
{
    SetMessageText(std::move(text));
    // Raised after the text is stored, so a thread that sees the request finds the text already in
    // place.
    loginRequested.store(true);
}

bool LoginDialogState::IsOpen() const
{
    WindowId id = window.load();
    if (id == 0)
        return false;
    WindowTarget* target = GetWindowTarget();
    return target && target->IsWindow(id);
}

void LoginDialogState::Reset()
{
    loginRequested.store(false);
    performLogin.store(1);
    reconnectMode.store(false);
    window.store(0);
    SetMessageText(QString());
}
