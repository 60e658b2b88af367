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
    return messageText_;
}

void LoginDialogState::SetMessageText(const QString& text)
{
    std::lock_guard lock(mutex_);
    messageText_ = text;
}

QString LoginDialogState::TakeMessageText()
{
    std::lock_guard lock(mutex_);
    return std::exchange(messageText_, QString());
}

void LoginDialogState::RequestDialog(const QString& text)
{
    SetMessageText(text);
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
