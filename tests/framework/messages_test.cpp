// Private messages between windows: posting from other threads, sending, broadcasting, command
// routing and the last-chance guard.
#include "FeFrame.h"
#include "FeWindow.h"
#include "TestSupport.h"
#include "UiGuard.h"
#include "XHandle.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Sends messages and commands between small framework windows and checks who receives them, on
// which thread and with what answer. Posts go by window id through PostToWindow and arrive only
// when Drain runs the UI thread's queue, while sends are direct calls that return the handler's
// answer. Commands are offered to the frame's active working window first and then to the frame.
// The last tests throw from handlers and check the box shown in place of the escaping exception.
// The two counters here are shared by the tests, so one that compares them must set both to zero
// first.
std::atomic<int> g_made{0};
std::atomic<int> g_freed{0};

// Equal totals of made and freed show that no payload leaked. The counters are atomic because a
// payload may be made on one thread and freed on another.
struct CountedPayload final : PostPayload {
    explicit CountedPayload(int v) : value(v) { ++g_made; }
    ~CountedPayload() override { ++g_freed; }
    int value;
};

void Drain()
{
    // Delivers what is already queued; the event loop turn after it picks up what those handlers
    // posted in their turn.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

TEST(Messages, PayloadPostedWhileWindowIsDestroyedIsFreedOnceAndNeverDelivered)
{
    g_made = 0;
    g_freed = 0;
    std::atomic<int> delivered{0};
    // The outcome depends on where the delete falls among the posts, so the race is run many
    // times.
    for (int round = 0; round < 50; ++round) {
        auto* w = new FeWidget;
        // The UI thread never runs its queue between creating and deleting the window, so any call
        // of this handler would be a delivery to a destroyed window.
        w->HandleMessage(UM_POSTOBJECT, [&](FeMessage& m) -> std::intptr_t {
            ++delivered;
            m.TakePayload<CountedPayload>();
            return 0;
        });
        // Taken before the thread starts: the poster works with the id alone and must not touch
        // the window, which may vanish at any moment.
        const WindowId id = w->Id();
        std::atomic<bool> started{false};
        std::atomic<int> refused{0};
        std::thread poster([&] {
            // Posts until the window is gone; a few more after that must be refused too.
            for (int i = 0; refused < 3; ++i) {
                if (!PostToWindow(id, UM_POSTOBJECT, 0, 0, std::make_unique<CountedPayload>(i)))
                    ++refused;
                // Set after the first attempt, so the delete below starts while posts are under
                // way, not before the thread has begun.
                started = true;
            }
        });
        while (!started)
            std::this_thread::yield();
        delete w; // while the other thread goes on posting
        poster.join();
        // Run after the join, when no more posts can come, so anything still queued for the dead
        // window would show up as delivered.
        Drain();
    }
    EXPECT_EQ(delivered.load(), 0);
    EXPECT_EQ(g_made.load(), g_freed.load());
}

TEST(Messages, PostFromAnotherThreadIsDeliveredOnTheUiThreadWithItsPayload)
{
    FeWidget w;
    int got = -1;
    bool onUi = false;
    w.HandleMessage(UM_POSTOBJECT, [&](FeMessage& m) -> std::intptr_t {
        onUi = QThread::currentThread() == QCoreApplication::instance()->thread();
        if (auto p = m.TakePayload<CountedPayload>())
            got = p->value;
        return 0;
    });
    // The thread captures only the id, not the window. Joining it here means the post has been
    // made before the next check.
    std::thread([id = w.Id()] { PostToWindow(id, UM_POSTOBJECT, POST_SERVER_STATUS, 0, std::make_unique<CountedPayload>(7)); })
        .join();
    EXPECT_EQ(got, -1) << "nothing is delivered before the UI thread runs its queue";
    Drain();
    EXPECT_EQ(got, 7);
    EXPECT_TRUE(onUi);
}

TEST(Messages, PostsThatCannotTravelAreRefusedAndFreeThePayload)
{
    g_made = 0;
    g_freed = 0;
    FeWidget w;
    EXPECT_FALSE(PostToWindow(0, UM_NOTIFY, 0, 0, std::make_unique<CountedPayload>(1)));
    EXPECT_FALSE(PostToWindow(w.Id() + 100000, UM_NOTIFY, 0, 0, std::make_unique<CountedPayload>(2)));
    // The window is real here, so it is the message number alone that gets the post refused.
    EXPECT_FALSE(PostToWindow(w.Id(), 0x10 /* below the private range */, 0, 0, std::make_unique<CountedPayload>(3)));
    EXPECT_EQ(g_made.load(), 3);
    // Checked without a Drain: a refused payload is freed by the time the call's statement ends,
    // not later from the queue.
    EXPECT_EQ(g_freed.load(), 3);
}

TEST(Messages, SendIsADirectCallWithTheAnswer)
{
    FeWidget w;
    QWidget plain;
    w.HandleMessage(UM_GETVIEWFLAGS, [](FeMessage& m) -> std::intptr_t { return static_cast<std::intptr_t>(m.wparam * 2); });
    EXPECT_EQ(SendFeMessage(&w, UM_GETVIEWFLAGS, 21), 42);
    // No handler was set for this message: a framework window answers it by itself, which tells it
    // apart from the plain widget below.
    EXPECT_EQ(SendFeMessage(&w, UM_ISFEWINDOW), 1);
    EXPECT_EQ(SendFeMessage(&plain, UM_ISFEWINDOW), 0);
    EXPECT_EQ(GetWindowTarget()->Send(w.Id(), UM_GETVIEWFLAGS, 5, 0), 10);
    EXPECT_TRUE(GetWindowTarget()->IsWindow(w.Id()));

    // Starts at -1 so that the expected 0 is known to be the answer of the refused send; 42 would
    // mean that the handler ran on the wrong thread.
    std::intptr_t fromOtherThread = -1;
    std::thread([&] { fromOtherThread = SendFeMessage(&w, UM_GETVIEWFLAGS, 21); }).join();
    EXPECT_EQ(fromOtherThread, 0) << "a send from another thread must not run the handler there";
}

TEST(Messages, BroadcastReachesChildrenOrEveryDescendantInOrder)
{
    FeWidget root;
    auto* a = new FeWidget(&root);
    auto* a1 = new FeWidget(a);
    auto* plain = new QWidget(&root); // not a framework window: skipped, but its children are reached
    auto* p1 = new FeWidget(plain);
    auto* b = new FeWidget(&root);
    std::vector<QWidget*> seen;
    for (FeWidget* w : {a, a1, p1, b})
        w->HandleMessage(UM_NOTIFY, [&seen, w](FeMessage&) -> std::intptr_t {
            seen.push_back(w);
            return 0;
        });

    // With true the walk goes down the whole tree, each window before its children and siblings in
    // order of creation, so p1 is reached through the plain widget and comes before b.
    SendToDescendants(&root, UM_NOTIFY, NOTIFY_SET_TITLE, 0, true);
    EXPECT_EQ(seen, (std::vector<QWidget*>{a, a1, p1, b}));

    seen.clear();
    // With false only the direct children get the message; p1 is left out because its parent, not
    // the root, owns it.
    SendToDescendants(&root, UM_NOTIFY, NOTIFY_SET_TITLE, 0, false);
    EXPECT_EQ(seen, (std::vector<QWidget*>{a, b}));
}

TEST(Messages, BroadcastSurvivesAWindowThatDeletesASibling)
{
    FeWidget root;
    auto* a = new FeWidget(&root);
    auto* b = new FeWidget(&root);
    int reachedB = 0;
    // Deletes a window the running broadcast has yet to reach. The broadcast has to notice that b
    // is gone and not call through an old pointer; the root does not delete b again, since a
    // QObject leaves its parent when destroyed.
    a->HandleMessage(UM_NOTIFY, [b](FeMessage&) -> std::intptr_t {
        delete b;
        return 0;
    });
    b->HandleMessage(UM_NOTIFY, [&](FeMessage&) -> std::intptr_t { return ++reachedB; });
    SendToDescendants(&root, UM_NOTIFY, 0, 0, true);
    EXPECT_EQ(reachedB, 0);
}

TEST(Messages, ItemActivationGoesUpToTheFirstParentThatAnswers)
{
    FeWidget top;
    auto* middle = new FeWidget(&top);
    auto* list = new FeWidget(middle);
    int topCalls = 0;
    // An answer of 0 counts as no answer, so the message goes on to the top window, which returns
    // 4 + 1 = 5.
    middle->HandleMessage(UM_ITEMACTIVATED, [](FeMessage&) -> std::intptr_t { return 0; });
    top.HandleMessage(UM_ITEMACTIVATED, [&](FeMessage& m) -> std::intptr_t {
        ++topCalls;
        return static_cast<std::intptr_t>(m.wparam) + 1;
    });
    EXPECT_EQ(SendToParents(list, UM_ITEMACTIVATED, 4, 0), 5);
    EXPECT_EQ(topCalls, 1);
}

TEST(Commands, ActiveWindowFirstThenTheFrame)
{
    FeFrame frame;
    std::vector<std::string> log;
    // Both the frame and the active window handle 57634, so the log shows which comes first; 1081
    // is handled by the frame alone and 57637 by neither.
    frame.HandleCommand(57634, [&] { log.push_back("frame copy"); });
    frame.HandleCommand(1081, [&] { log.push_back("frame font"); });
    auto* active = new FeWidget(&frame);
    active->HandleCommand(57634, [&] { log.push_back("window copy"); });
    active->HandleCommandRange(1023, 1032, [&](unsigned id) { log.push_back("rate " + std::to_string(id)); });
    frame.SetActiveWorkingWindow(active);

    EXPECT_TRUE(ExecuteCommand(frame, 57634));
    EXPECT_TRUE(ExecuteCommand(frame, 1081));
    EXPECT_TRUE(ExecuteCommand(frame, 1025));
    EXPECT_FALSE(ExecuteCommand(frame, 57637));
    EXPECT_EQ(log, (std::vector<std::string>{"window copy", "frame font", "rate 1025"}));

    // Once the active window is gone the frame takes the command.
    delete active;
    log.clear();
    EXPECT_TRUE(ExecuteCommand(frame, 57634));
    EXPECT_EQ(log, (std::vector<std::string>{"frame copy"}));
}

TEST(Commands, PostedCommandAndActiveWindowMessageTakeTheSameRoute)
{
    FeFrame frame;
    FeWidget other;
    int windowCopies = 0;
    other.HandleCommand(57634, [&] { ++windowCopies; });
    // With wparam 0 the message sets the active window from the id in lparam; with 1 it returns
    // the current id. The window is not a child of the frame, so the route follows this setting
    // and not the parentage.
    SendFeMessage(&frame, UM_ACTIVEWINDOW, 0, static_cast<std::intptr_t>(other.Id()));
    EXPECT_EQ(SendFeMessage(&frame, UM_ACTIVEWINDOW, 1, 0), static_cast<std::intptr_t>(other.Id()));

    std::thread([id = frame.Id()] { PostToWindow(id, WM_COMMAND, 57634, 0); }).join();
    Drain();
    EXPECT_EQ(windowCopies, 1);
}

TEST(Commands, UpdateStateComesFromTheRoute)
{
    FeFrame frame;
    auto* active = new FeWidget(&frame);
    frame.SetActiveWorkingWindow(active);
    frame.HandleCommand(57607, [] {});
    active->HandleUpdate(1082, [](CmdUI& ui) { ui.SetCheck(1); });
    // SetRadio makes the item a radio item whatever its argument, which only decides the mark:
    // 1025 is radio but unchecked, 1024 is both.
    active->HandleUpdateRange(1023, 1032, [](CmdUI& ui) { ui.SetRadio(ui.id == 1024); });
    frame.HandleUpdate(57634, [](CmdUI& ui) { ui.Enable(false); });

    struct Case {
        unsigned id;
        bool enabled, checked, radio;
    };
    // An update handler is enough to enable a command: 1082 has no command handler and still comes
    // out enabled, while 57634 is disabled because its update handler says so.
    const Case cases[] = {
        {57607, true, false, false}, // handler but no update handler: enabled
        {57637, false, false, false}, // no handler anywhere: disabled
        {1082, true, true, false},
        {1024, true, true, true},
        {1025, true, false, true},
        {57634, false, false, false},
    };
    for (const Case& c : cases) {
        const CmdUI ui = QueryCommand(frame, c.id);
        EXPECT_EQ(ui.enabled, c.enabled) << c.id;
        EXPECT_EQ(ui.checked, c.checked) << c.id;
        EXPECT_EQ(ui.radio, c.radio) << c.id;
    }
}

TEST(Guard, ExceptionsInHandlersShowTheLastChanceBox)
{
    struct Case {
        std::function<void()> thrower;
        QString text;
    };
    const Case cases[] = {
        {[] { throw XHandle(4, nullptr, 0, nullptr, 16); },
         QStringLiteral("(XHandle):\nInvalid CTSearch.\nGeneric error.\nPlease contact the QEL Help desk\n")},
        {[] { throw XHandle(6, nullptr, 0, "::CAlertsDataEnv", 289); },
         QStringLiteral("(XHandle):\nBound violation.\nfile ::CAlertsDataEnv line 289\nGeneric error.\n"
                        "Please contact the QEL Help desk\n")},
        {[] { throw std::u16string(u"Data Server Error: gone"); }, QStringLiteral("Data Server Error: gone")},
        {[] { throw std::runtime_error("bad thing"); }, QStringLiteral("bad thing")},
    };
    QWidget main;
    SetMainWidget(&main);
    for (const Case& c : cases) {
        RecordingNotifier boxes;
        FeFrame frame;
        frame.HandleMessage(UM_NOTIFY, [&](FeMessage&) -> std::intptr_t {
            c.thrower();
            // Not reached, as every thrower throws; the 0 expected from the send is thus the
            // guard's answer and not the handler's.
            return 1;
        });
        frame.HandleCommand(1081, c.thrower);
        main.setEnabled(false);

        EXPECT_EQ(SendFeMessage(&frame, UM_NOTIFY), 0);
        EXPECT_FALSE(ExecuteCommand(frame, 1081));
        PostToWindow(frame.Id(), UM_NOTIFY, 0, 0);
        Drain();

        const auto shown = boxes.Boxes();
        // One box for each way in: the send, the command and the posted message.
        ASSERT_EQ(shown.size(), 3u);
        for (const RecordedBox& b : shown)
            EXPECT_EQ(b.text, c.text);
        // Disabled before the throws, so the guard must have enabled it again; otherwise the
        // program's main window would stay locked after an error.
        EXPECT_TRUE(main.isEnabled());
    }
    // The widget is a local of this test, so the global pointer has to be cleared before it is
    // destroyed.
    SetMainWidget(nullptr);
}

} // namespace

namespace {

// A Qt object outside the framework whose handler throws: the application's guard still catches it.
class ThrowingObject final : public QObject {
protected:
    void customEvent(QEvent*) override { throw XHandle(1); }
};

TEST(Guard, ExceptionFromAnyEventHandlerIsCaughtByTheApplication)
{
    RecordingNotifier boxes;
    ThrowingObject o;
    // Qt owns the event from here on. The receiver is a plain QObject, so no framework window
    // stands between the throw and the application.
    QCoreApplication::postEvent(&o, new QEvent(QEvent::Type(QEvent::User + 1)));
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text,
              QStringLiteral("(XHandle):\nInvalid data parameter.\nGeneric error.\nPlease contact the QEL Help desk\n"));
    EXPECT_EQ(boxes.Boxes()[0].caption, QStringLiteral("VORNA"));
}

} // namespace
