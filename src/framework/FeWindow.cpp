/*
 * Keeps a table from window ids to live windows and carries messages and commands to them. A sent
 * message is a direct call of OnMessage on the widget's own thread; a posted one becomes a FeEvent
 * that Qt delivers later to event(), where DispatchFeEvent unpacks it. Commands take another path,
 * through OnCmdMsg, which routing windows override and which ends in a window's own handler maps.
 * The id table is shared between threads under one lock, while the handler maps have none and
 * belong to the window's thread.
 */
#include "FeWindow.h"

#include "UiGuard.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace {

struct Entry {
    QWidget* widget;
    FeWindow* window;
};

// The registry of live framework windows. Posting looks a window up and queues the event while
// holding the lock; a window leaves the registry (under the same lock) before its QObject part is
// destroyed, and Qt then drops its queued events, which frees their payloads.
struct Registry {
    std::mutex mutex;
    std::unordered_map<WindowId, Entry> windows;
    std::atomic<WindowId> next{1};
};

Registry& Reg()
{
    static Registry* r = new Registry; // outlives every window, also at exit
    return *r;
}

bool OnOwnThread(QWidget* w) { return w && QThread::currentThread() == w->thread(); }

class RegistryTarget final : public WindowTarget {
public:
    bool Post(WindowId window, unsigned message, std::uintptr_t wparam, std::intptr_t lparam,
              std::unique_ptr<PostPayload> payload) override
    {
        return PostFeMessage(window, message, wparam, lparam, std::move(payload));
    }
    std::intptr_t Send(WindowId window, unsigned message, std::uintptr_t wparam, std::intptr_t lparam) override
    {
        return SendFeMessage(window, message, wparam, lparam);
    }
    bool IsWindow(WindowId window) const override { return IsFeWindow(window); }
};

} // namespace

// WM_COMMAND is 0x0111 (273), below QEvent::User (1000), so a command travels under
// kCommandEventType while msg_ keeps the original number. The base is initialized before msg_, so
// the number is read before m is moved from.
FeEvent::FeEvent(FeMessage m)
    : QEvent(static_cast<QEvent::Type>(m.message == WM_COMMAND ? kCommandEventType : static_cast<int>(m.message))),
      msg_(std::move(m))
{
}

// FeWindowOf constructs its Qt base first, so self is already a widget when it enters the
// registry. Ids start at 1, which leaves 0 free to mean no window.
FeWindow::FeWindow(QWidget* self) : self_(self), id_(Reg().next.fetch_add(1))
{
    std::lock_guard lock(Reg().mutex);
    Reg().windows.emplace(id_, Entry{self, this});
}

FeWindow::~FeWindow()
{
    std::lock_guard lock(Reg().mutex);
    Reg().windows.erase(id_);
}

std::intptr_t FeWindow::OnMessage(FeMessage& m)
{
    // A registered handler takes precedence, even for UM_ISFEWINDOW. The 0 for an unhandled
    // message is what lets SendToParents carry on to the next parent.
    const auto it = messages_.find(m.message);
    if (it != messages_.end())
        return it->second(m);
    if (m.message == UM_ISFEWINDOW)
        return 1;
    return 0;
}

bool FeWindow::OnCmdMsg(unsigned id, CmdKind kind, CmdUI* ui) { return OnOwnCmdMsg(id, kind, ui); }

namespace {
template <class Map>
auto FindRange(Map& map, unsigned id) -> decltype(&map.begin()->second)
{
    // The range that starts last at or before id is the only candidate. With ranges 100-109 and
    // 200-200, id 105 steps back from 200 to 100 and matches, while 150 reaches the same entry and
    // fails against 109. Ranges must not overlap, because an earlier range that also covers the id
    // is not tried.
    auto it = map.upper_bound(id);
    if (it == map.begin())
        return nullptr;
    --it;
    return id <= it->second.last ? &it->second : nullptr;
}
} // namespace

bool FeWindow::OnOwnCmdMsg(unsigned id, CmdKind kind, CmdUI* ui)
{
    switch (kind) {
    case CmdKind::Execute:
        if (auto* r = FindRange(commands_, id)) {
            r->command(id);
            return true;
        }
        return false;
    case CmdKind::Probe:
        return FindRange(commands_, id) != nullptr;
    case CmdKind::Update:
        if (auto* r = FindRange(updates_, id); r && ui) {
            ui->id = id;
            r->update(*ui);
            return true;
        }
        return false;
    }
    return false;
}

void FeWindow::HandleMessage(unsigned message, MessageHandler handler) { messages_[message] = std::move(handler); }

void FeWindow::HandleCommand(unsigned id, std::function<void()> handler)
{
    // A single id is a range that ends where it starts. Registering the same first id again
    // replaces the earlier handler.
    commands_[id] = Range{id, [h = std::move(handler)](unsigned) { h(); }, {}};
}

void FeWindow::HandleCommandRange(unsigned first, unsigned last, CommandHandler handler)
{
    commands_[first] = Range{last, std::move(handler), {}};
}

void FeWindow::HandleUpdate(unsigned id, UpdateHandler handler) { updates_[id] = Range{id, {}, std::move(handler)}; }

void FeWindow::HandleUpdateRange(unsigned first, unsigned last, UpdateHandler handler)
{
    updates_[first] = Range{last, {}, std::move(handler)};
}

bool FeWindow::DispatchFeEvent(QEvent* e)
{
    if (e->type() < QEvent::User)
        return false;
    // Event types from User upwards are open to other code too, so the class is checked, not just
    // the number. A payload the handler does not take is freed with the event.
    auto* fe = dynamic_cast<FeEvent*>(e);
    if (!fe)
        return false;
    FeMessage& m = fe->Message();
    // A posted command goes through OnCmdMsg and its routing, not through the message handlers.
    if (e->type() == kCommandEventType)
        ExecuteCommand(*this, static_cast<unsigned>(m.wparam));
    else
        GuardUi([&] { OnMessage(m); });
    return true;
}

FeWindow* AsFeWindow(QWidget* w) { return dynamic_cast<FeWindow*>(w); }

FeWindow* FindFeWindow(WindowId id)
{
    // The lock covers the lookup only. The pointer returned can be used only on the UI thread,
    // where the window cannot be destroyed in between.
    std::lock_guard lock(Reg().mutex);
    const auto it = Reg().windows.find(id);
    return it == Reg().windows.end() ? nullptr : it->second.window;
}

bool IsFeWindow(WindowId id) { return FindFeWindow(id) != nullptr; }

std::intptr_t SendFeMessage(QWidget* w, unsigned message, std::uintptr_t wparam, std::intptr_t lparam)
{
    FeWindow* fe = AsFeWindow(w);
    if (!fe || !OnOwnThread(w))
        return 0;
    return GuardUiResult<std::intptr_t>(
        [&] {
            FeMessage m{message, wparam, lparam, nullptr};
            return fe->OnMessage(m);
        },
        0);
}

std::intptr_t SendFeMessage(WindowId id, unsigned message, std::uintptr_t wparam, std::intptr_t lparam)
{
    FeWindow* fe = FindFeWindow(id);
    return fe ? SendFeMessage(fe->Widget(), message, wparam, lparam) : 0;
}

bool PostFeMessage(WindowId id, unsigned message, std::uintptr_t wparam, std::intptr_t lparam,
                   std::unique_ptr<PostPayload> payload)
{
    // WM_COMMAND is let through by name because it lies below the range; other numbers serve
    // directly as Qt event types and must fit it. On each false return the payload is freed with
    // the parameter.
    if (message != WM_COMMAND && (message < QEvent::User || message > QEvent::MaxUser))
        return false;
    if (message == WM_COMMAND && payload)
        return false;
    if (!QCoreApplication::instance())
        return false;
    std::lock_guard lock(Reg().mutex);
    const auto it = Reg().windows.find(id);
    if (it == Reg().windows.end())
        return false;
    QCoreApplication::postEvent(it->second.widget, new FeEvent(FeMessage{message, wparam, lparam, std::move(payload)}));
    return true;
}

std::intptr_t SendToParents(QWidget* w, unsigned message, std::uintptr_t wparam, std::intptr_t lparam)
{
    // The walk starts at the parent, so w itself is not asked. Plain Qt widgets in between are
    // passed over without ending it.
    for (QWidget* p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget()) {
        if (!AsFeWindow(p))
            continue;
        if (const std::intptr_t r = SendFeMessage(p, message, wparam, lparam))
            return r;
    }
    return 0;
}

void SendToDescendants(QWidget* w, unsigned message, std::uintptr_t wparam, std::intptr_t lparam, bool deep)
{
    if (!w)
        return;
    // Handlers may delete or add widgets, so the walk uses a copy of the child list. A deleted
    // child turns null in its QPointer, and children added meanwhile are not visited.
    std::vector<QPointer<QWidget>> children;
    for (QObject* o : w->children())
        if (auto* c = qobject_cast<QWidget*>(o))
            children.emplace_back(c);
    for (const QPointer<QWidget>& c : children) {
        if (!c)
            continue;
        SendFeMessage(c.data(), message, wparam, lparam);
        // The child is tested again because its own handler may just have deleted it.
        if (deep && c)
            SendToDescendants(c.data(), message, wparam, lparam, true);
    }
}

bool ExecuteCommand(FeWindow& target, unsigned id)
{
    return GuardUiResult<bool>([&] { return target.OnCmdMsg(id, CmdKind::Execute, nullptr); }, false);
}

CmdUI QueryCommand(FeWindow& target, unsigned id)
{
    CmdUI ui;
    ui.id = id;
    GuardUi([&] {
        // The probe runs only when no update handler answered, and it looks for a command handler
        // without running it.
        if (!target.OnCmdMsg(id, CmdKind::Update, &ui))
            ui.enabled = target.OnCmdMsg(id, CmdKind::Probe, nullptr);
    });
    return ui;
}

WindowTarget& FrameworkWindowTarget()
{
    static RegistryTarget target;
    return target;
}
