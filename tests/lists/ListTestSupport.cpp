/*
 * Runs a list test's surroundings: a global environment starts the offscreen application, helper
 * loops deliver queued events, and a fixture joins a cache, its feed and two columns. LoadNames
 * sends rows through the feed and waits in Sync, so tests find them loaded. What a list then posts
 * reaches a Recorder once events are pumped.
 */
#include "ListTestSupport.h"
#include "OffscreenApp.h"

#include "Framework.h"
#include "Notifier.h"
#include "Profile.h"
#include "ProfileWriteGuard.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>

#include <cstdlib>
#include <memory>

namespace {

const auto* const g_env = ::testing::AddGlobalTestEnvironment(new vornatest::OffscreenApp("lists_tests", vornatest::OffscreenSettings().RunProfile().Answer(BoxAnswer::Ok)));

const char16_t* const kSamples[] = {u"XXXXXXXXXXXX", u"XXXXXX"};
const int kFactors[] = {1, 1};
const std::uint32_t kKinds[] = {kColumnLeft, kColumnRight};
const char16_t* const kNames[] = {u"Name", u"Key"};

} // namespace

namespace liststest {

bool PumpUntil(const std::function<bool()>& pred, int ms)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // The events are processed before the first check, so even a condition that already holds
        // costs one round.
        if (pred())
            return true;
        if (timer.elapsed() > ms)
            return pred();
    }
}

void Pump()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

Recorder::Recorder(QWidget* parent) : FeWidget(parent)
{
    for (unsigned m : {UM_ITEMACTIVATED, UM_FILTERKEY, 0x4FAu})
        HandleMessage(m, [this](FeMessage& msg) -> std::intptr_t {
            // Copies the message's values, so tests can check them after the sender is done.
            messages.push_back({msg.message, msg.wparam, msg.lparam});
            return 1;
        });
    HandleCommandRange(1, 65535, [this](unsigned id) { commands.push_back(id); });
}

std::vector<std::uintptr_t> Recorder::Params(unsigned message) const
{
    std::vector<std::uintptr_t> out;
    for (const Message& m : messages)
        if (m.message == message)
            out.push_back(m.wparam);
    return out;
}

ListFixture::ListFixture()
{
    cache.OpenDynamic();
    columns.InitFromArrays(2, kSamples, kFactors, kKinds, kNames);
    columns.ShowAllDefinitions();
}

ListFixture::~ListFixture() = default;

void ListFixture::LoadNames(const std::vector<std::string>& names)
{
    feed.Begin();
    // Ids count from 1 and keys in tens: the second name gets id 2 and key 20, so no test can
    // mistake one for the other.
    for (std::size_t i = 0; i < names.size(); ++i)
        feed.Add(static_cast<std::uint32_t>(i + 1), cachetest::Fields(static_cast<std::uint32_t>(10 * (i + 1)), names[i]));
    feed.ReplEnd();
    feed.Sync();
}

std::uint32_t ListFixture::IdAt(std::int32_t index)
{
    DSLockGuard lock(manager, "test");
    return cache.GetRowId(index);
}

} // namespace liststest
