#pragma once
// Windows of the framework and their private messages.
//
// A framework window is a QWidget subclass that also derives from FeWindow (use FeWindowOf<Base>).
// Each one gets a WindowId when it is made; the id is never reused, so a stale id can never reach a
// newer window. Messages keep their numeric values (UM_... from WindowMessages.h, all at or above
// QEvent::User) and travel as QEvents when posted; a sent message is a direct call on the UI thread
// that returns the window's answer. A posted payload belongs to the receiver; when the window is gone
// before delivery the payload is freed with the undelivered event.
#include "WindowMessages.h"
#include "WindowTarget.h"

#include <QEvent>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>

// Standard window messages the framework carries besides the private ones.
inline constexpr unsigned WM_COMMAND = 0x0111;
// UM_ISFEWINDOW answers 1 for every framework window.
inline constexpr unsigned UM_ISFEWINDOW_VALUE = UM_ISFEWINDOW;

// One message as a handler sees it.
struct FeMessage {
    unsigned message = 0;
    std::uintptr_t wparam = 0;
    std::intptr_t lparam = 0;
    std::unique_ptr<PostPayload> payload; // posted messages only; the handler may take it

    // The payload as T, taken over by the caller; null when there is none or it is another type.
    template <class T>
    std::unique_ptr<T> TakePayload()
    {
        if (auto* p = dynamic_cast<T*>(payload.get())) {
            payload.release();
            return std::unique_ptr<T>(p);
        }
        return nullptr;
    }
};

// The QEvent type that carries posted commands (WM_COMMAND): outside the range of private messages.
inline constexpr int kCommandEventType = QEvent::User + 0x7111;

class FeEvent final : public QEvent {
public:
    explicit FeEvent(FeMessage m);
    FeMessage& Message() { return msg_; }

private:
    FeMessage msg_;
};

// State of one command for menus and accelerators, filled by update handlers.
struct CmdUI {
    unsigned id = 0;
    bool enabled = true;
    bool checked = false;
    bool radio = false; // checked with a radio mark
    bool hasText = false;
    QString text;

    void Enable(bool on = true) { enabled = on; }
    void SetCheck(int check = 1) { checked = check != 0; radio = false; }
    void SetRadio(bool on = true) { checked = on; radio = true; }
    void SetText(const QString& t) { text = t; hasText = true; }
};

enum class CmdKind {
    Execute, // run the handler
    Update,  // run the update handler into the CmdUI
    Probe,   // only tell whether a handler exists
};

class FeWindow {
public:
    using MessageHandler = std::function<std::intptr_t(FeMessage&)>;
    using CommandHandler = std::function<void(unsigned id)>;
    using UpdateHandler = std::function<void(CmdUI&)>;

    explicit FeWindow(QWidget* self);
    virtual ~FeWindow();
    FeWindow(const FeWindow&) = delete;
    FeWindow& operator=(const FeWindow&) = delete;

    WindowId Id() const { return id_; }
    QWidget* Widget() const { return self_; }

    // Handles one message; the default runs the handler registered for it (UM_ISFEWINDOW gives 1).
    virtual std::intptr_t OnMessage(FeMessage& m);
    // Command routing: true when this window (or a window it routes to) handled the request.
    virtual bool OnCmdMsg(unsigned id, CmdKind kind, CmdUI* ui);

    // Handler registration, in the spirit of a message map.
    void HandleMessage(unsigned message, MessageHandler handler);
    void HandleCommand(unsigned id, std::function<void()> handler);
    void HandleCommandRange(unsigned first, unsigned last, CommandHandler handler);
    void HandleUpdate(unsigned id, UpdateHandler handler);
    void HandleUpdateRange(unsigned first, unsigned last, UpdateHandler handler);

protected:
    // For the event() override of the widget: true when e was a framework event and is now handled.
    bool DispatchFeEvent(QEvent* e);
    // Own command and update handlers only (no routing).
    bool OnOwnCmdMsg(unsigned id, CmdKind kind, CmdUI* ui);

private:
    struct Range {
        unsigned last;
        CommandHandler command;
        UpdateHandler update;
    };
    QWidget* self_;
    WindowId id_;
    std::map<unsigned, MessageHandler> messages_;
    std::map<unsigned, Range> commands_; // keyed by first id
    std::map<unsigned, Range> updates_;
};

// A framework window on any QWidget base (QWidget, QDialog, QFrame, QMainWindow ...).
template <class Base>
class FeWindowOf : public Base, public FeWindow {
public:
    template <class... Args>
    explicit FeWindowOf(Args&&... args) : Base(std::forward<Args>(args)...), FeWindow(this)
    {
    }

protected:
    bool event(QEvent* e) override { return DispatchFeEvent(e) || Base::event(e); }
};

using FeWidget = FeWindowOf<QWidget>;

// ---- Reaching windows ----

// The framework window of a widget; null for other widgets and for windows being destroyed.
FeWindow* AsFeWindow(QWidget* w);
// The live window of an id (UI thread only); null when gone.
FeWindow* FindFeWindow(WindowId id);
bool IsFeWindow(WindowId id);

// Sends: a direct call on the UI thread with the window's answer; 0 for a non-framework widget, a
// window that is gone, or a call from another thread.
std::intptr_t SendFeMessage(QWidget* w, unsigned message, std::uintptr_t wparam = 0, std::intptr_t lparam = 0);
std::intptr_t SendFeMessage(WindowId id, unsigned message, std::uintptr_t wparam = 0, std::intptr_t lparam = 0);
// Posts from any thread (also WM_COMMAND with the command id in wparam). False when the window is
// gone or the message cannot travel; the payload is then freed.
bool PostFeMessage(WindowId id, unsigned message, std::uintptr_t wparam = 0, std::intptr_t lparam = 0,
                   std::unique_ptr<PostPayload> payload = nullptr);

// Sends to the parent chain until a window answers non-zero; returns that answer (0 when none did).
std::intptr_t SendToParents(QWidget* w, unsigned message, std::uintptr_t wparam = 0, std::intptr_t lparam = 0);
// Sends to the direct children, or with deep to every descendant (children before grandchildren of
// the same child, in child order). Windows that disappear during the walk are skipped.
void SendToDescendants(QWidget* w, unsigned message, std::uintptr_t wparam = 0, std::intptr_t lparam = 0,
                       bool deep = true);

// Runs a command through a window's routing (guarded). True when some handler ran.
bool ExecuteCommand(FeWindow& target, unsigned id);
// The state of a command through a window's routing: the update handlers' answer; without one the
// command is enabled exactly when some window on the route handles it.
CmdUI QueryCommand(FeWindow& target, unsigned id);

// The implementation of WindowTarget over the registry of live windows.
WindowTarget& FrameworkWindowTarget();
