/*
 * Checks which registered addresses a system event fires, and what the registry keeps afterwards.
 * The table cases each put one entry in a fresh registry, dispatch one list of names and look at
 * both the recorded call and the entry count. The separate tests cover several pairs under one
 * address, removal by context, the null address, and callbacks that use the registry again while
 * another thread registers. Callbacks are plain function pointers, so results come back through
 * the context pointer or through statics.
 */
#include "CaseNames.h"
#include "ChannelRegistry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Fired {
    std::vector<std::string> calls;
};

// The context must point to a Fired that outlives the registration; the address is copied into a
// string, so nothing depends on how long the pointer stays valid.
void Record(const char* address, void* context)
{
    static_cast<Fired*>(context)->calls.emplace_back(address);
}

struct FiringCase {
    const char* entry;
    std::uint16_t type;
    std::vector<std::string> listed;
    bool fires;
};

// Takes the four hex digits from the highest down: 0xFF12 gives F, F, 1, 2 and so "type_FF12".
std::string TypeName(std::uint16_t type)
{
    if (type == ChannelRegistry::TypeGone) return "Gone";
    if (type == ChannelRegistry::TypeStillConnected) return "Connected";
    static const char* digits = "0123456789ABCDEF";
    std::string hex = "type_";
    for (int shift = 12; shift >= 0; shift -= 4) hex += digits[(type >> shift) & 15];
    return hex;
}

// Spells out empty names so that they stay visible: {"X", "", "ROOT"} becomes "X empty ROOT", and
// a list without names becomes "nothing".
std::string ListedText(const std::vector<std::string>& listed)
{
    if (listed.empty()) return "nothing";
    std::string text;
    for (const std::string& n : listed) text += (text.empty() ? "" : " ") + (n.empty() ? std::string("empty") : n);
    return text;
}

// Shown with a failure, and the case's name in the test's name.
void PrintTo(const FiringCase& c, std::ostream* os)
{
    *os << "entry \"" << c.entry << "\", " << TypeName(c.type) << " listing " << ListedText(c.listed)
        << (c.fires ? ": fires" : ": stays");
}

// GoogleTest needs a different name for each case. Punctuation is lost here, so ".ds" listed as
// ".ds" and as "ds" both start "ds_Gone_ds", and only the ending "fires" or "stays" tells them
// apart.
std::string FiringName(const ::testing::TestParamInfo<FiringCase>& info)
{
    const FiringCase& c = info.param;
    return conntest::CaseName({c.entry, TypeName(c.type), ListedText(c.listed), c.fires ? "fires" : "stays"});
}

class FiringTable : public ::testing::TestWithParam<FiringCase> {};

TEST_P(FiringTable, EntryFiresOnlyWhenTheListSaysSo)
{
    const FiringCase& c = GetParam();
    ChannelRegistry registry;
    Fired fired;
    registry.Register(c.entry, Record, &fired);
    registry.DispatchNames(c.type, c.listed);
    if (c.fires) {
        // An ASSERT, because the next line indexes the first call and must not run on an empty
        // list.
        ASSERT_EQ(fired.calls.size(), 1u);
        EXPECT_EQ(fired.calls[0], c.entry);
        // Firing also removes the entry, while an entry that stays must still be counted; checking
        // both catches a registry that calls without forgetting or forgets without calling.
        EXPECT_EQ(registry.EntryCount(), 0u);
    } else {
        EXPECT_TRUE(fired.calls.empty());
        EXPECT_EQ(registry.EntryCount(), 1u);
    }
}

constexpr std::uint16_t kConnected = ChannelRegistry::TypeStillConnected;
constexpr std::uint16_t kGone = ChannelRegistry::TypeGone;

INSTANTIATE_TEST_SUITE_P(
    Cases, FiringTable,
    ::testing::Values(
        // A local address is gone when its full name is listed...
        FiringCase{".ds", kGone, {".ds"}, true},
        // ...but not by a node name: the entry's node part is empty.
        FiringCase{".ds", kGone, {"ds"}, false},
        // Local addresses count as connected whenever the list names anything at all.
        FiringCase{".ds", kConnected, {"ROOT"}, false},
        FiringCase{".ds", kConnected, {"ROOT", ".ds"}, false},
        FiringCase{".ds", kConnected, {}, true},
        // A node name covers every address on that node.
        FiringCase{"ROOT.ChatServ", kGone, {"ROOT"}, true},
        FiringCase{"ROOT.ChatServ", kGone, {"ROOT.ChatServ"}, true},
        FiringCase{"ROOT.ChatServ", kGone, {"ROOT.master"}, false},
        FiringCase{"ROOT.ChatServ", kConnected, {"ROOT"}, false},
        FiringCase{"ROOT.ChatServ", kConnected, {"ROOT.ChatServ"}, false},
        FiringCase{"ROOT.ChatServ", kConnected, {"OTHER", "ROOT.master"}, true},
        // Byte-wise, case-sensitive comparison.
        FiringCase{"ROOT.ChatServ", kGone, {"root"}, false},
        FiringCase{"ROOT.ChatServ", kGone, {"ROOT.chatserv"}, false},
        // The list ends at its first empty name.
        FiringCase{"ROOT.ChatServ", kGone, {"X", "", "ROOT"}, false},
        // Other system events fire nothing.
        FiringCase{"ROOT.ChatServ", 0xFF12, {}, false}),
    FiringName);

TEST(ChannelRegistry, FiringCallsEveryPairInOrderOnceAndForgetsTheEntry)
{
    ChannelRegistry registry;
    std::vector<std::pair<std::string, int>> calls;
    // The lambda has to convert to a function pointer and so cannot capture; a static is reachable
    // without capture, and it is pointed at this run's local vector.
    static std::vector<std::pair<std::string, int>>* sink;
    sink = &calls;
    auto cb = [](const char* a, void* ctx) { sink->emplace_back(a, *static_cast<int*>(ctx)); };
    int one = 1, two = 2, three = 3;
    registry.Register("ROOT.BackServ", cb, &one);
    // The same address and callback with another context adds a second pair to the same entry, and
    // the pairs are expected to fire in the order they were registered.
    registry.Register("ROOT.BackServ", cb, &two);
    registry.Register(".ds", cb, &three);
    registry.DispatchNames(kGone, {"ROOT"});
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], (std::pair<std::string, int>{"ROOT.BackServ", 1}));
    EXPECT_EQ(calls[1], (std::pair<std::string, int>{"ROOT.BackServ", 2}));
    registry.DispatchNames(kGone, {"ROOT"});
    EXPECT_EQ(calls.size(), 2u) << "an entry fires at most once";
    // The entry left is ".ds", which a list naming only ROOT does not touch.
    EXPECT_EQ(registry.EntryCount(), 1u);
}

TEST(ChannelRegistry, UnregisterRemovesOnlyThatContextAndCounts)
{
    ChannelRegistry registry;
    Fired a, b;
    registry.Register(".ds", Record, &a);
    registry.Register(".ds", Record, &b);
    // The context a is registered twice, with b between them, so one Unregister call must remove
    // both of its pairs, return 2 and leave b in place.
    registry.Register(".ds", Record, &a);
    EXPECT_EQ(registry.Unregister(".ds", &a), 2u);
    EXPECT_EQ(registry.Unregister(".ds", &a), 0u);
    EXPECT_EQ(registry.Unregister("ROOT.x", &a), 0u);
    registry.DispatchNames(kGone, {".ds"});
    EXPECT_TRUE(a.calls.empty());
    EXPECT_EQ(b.calls.size(), 1u);

    // Unregistering the last pair leaves a harmless empty entry.
    registry.Register("ROOT.x", Record, &a);
    registry.Unregister("ROOT.x", &a);
    registry.DispatchNames(kGone, {"ROOT"});
    EXPECT_TRUE(a.calls.empty());
}

TEST(ChannelRegistry, NullAddressIsTheEmptyText)
{
    ChannelRegistry registry;
    Fired f;
    registry.Register(nullptr, Record, &f);
    // Found under "", which shows that a null address is stored as empty text and not ignored.
    EXPECT_EQ(registry.Unregister("", &f), 1u);
    registry.Register(nullptr, Record, &f);
    // An empty list of connected names fires the entry, and the callback then receives "" rather
    // than a null pointer.
    registry.DispatchNames(kConnected, {});
    ASSERT_EQ(f.calls.size(), 1u);
    EXPECT_EQ(f.calls[0], "");
}

// A callback runs outside the registry's lock: it may register and unregister, and it may take a
// lock that another thread holds while that thread registers (the Data-Server lock order).
TEST(ChannelRegistry, CallbacksMayReenterAndTakeTheOuterLock)
{
    // Static so that the captureless callback can reach them. They outlive one run of the test,
    // hence the reset of the counter and the Clear below when tests are repeated in one process.
    static ChannelRegistry registry;
    static std::recursive_mutex dsLock;
    static std::atomic<int> reopened;
    reopened = 0;
    registry.Clear();
    auto cb = [](const char* address, void* ctx) {
        std::lock_guard lock(dsLock);
        registry.Unregister(address, ctx); // nothing left: already fired
        // Registers a callback that does nothing, so the reopened address cannot count itself
        // again.
        registry.Register(address, [](const char*, void*) {}, ctx);
        ++reopened;
    };
    int ctx = 0;
    for (int i = 0; i < 200; ++i)
        registry.Register(".ds", cb, &ctx);

    // This thread takes dsLock and then the registry's lock inside Register. If dispatch kept the
    // registry's lock during callbacks, which wait for dsLock, the two threads could block each
    // other for good; the many rounds on both sides make the overlap likely.
    std::thread other([&] {
        for (int i = 0; i < 2000; ++i) {
            std::lock_guard lock(dsLock);
            registry.Register("ROOT.x", [](const char*, void*) {}, nullptr);
        }
    });
    registry.DispatchNames(kGone, {".ds"});
    other.join();
    EXPECT_EQ(reopened.load(), 200);
    // Entries are counted, not pairs: ".ds", reopened by the callbacks, and "ROOT.x" with all its
    // registrations.
    EXPECT_EQ(registry.EntryCount(), 2u);
}

} // namespace
