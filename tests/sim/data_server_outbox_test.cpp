// Rows changed off the router's thread (a script, the load generator, a market run by a test) reach
// a workstation through the Data Server's outbox: every change, in the order it was made, whether it
// comes in a burst (the outbox empties once a millisecond) or alone after a quiet spell (it wakes
// the router at once), and mixed with changes the router's own thread makes.
#include "DSObservableSource.h"
#include "RowReader.h"
#include "SimDsFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

// The values one text field of the rows took, row by row, in the order they came (read under the
// Data-Server lock).
class ValueLog : public DSObservableSource {
public:
    using DSObservableSource::DSObservableSource;
    std::map<std::uint32_t, std::vector<std::string>> values;
    bool synced = false;

    void OnBegin() override {}
    void OnAddRow(RowReader& r) override { Take(r); }
    void OnUpdateRow(RowReader& r) override { Take(r); }
    void OnDeleteRow(RowReader&) override {}
    void OnSynchronized() override { synced = true; }

    // The row's last value, or "" before any.
    std::string Last(std::uint32_t id) const
    {
        const auto found = values.find(id);
        return found == values.end() || found->second.empty() ? std::string() : found->second.back();
    }

private:
    void Take(RowReader& r)
    {
        const char* text = r.GetNextString();
        values[r.GetRowId()].push_back(text ? text : "");
    }
};

struct Outbox : vornatest::SimDsFixture {
    Outbox() : SimDsFixture(Options()) {}

    static vornatest::SimDsOptions Options()
    {
        vornatest::SimDsOptions o;
        o.dirPrefix = "ds-outbox";
        o.user.name = "OUTBOX@ROOT";
        o.linkTimeoutMs = 2000; // slow builds (sanitizers) must not see a lost link
        return o;
    }

    std::uint32_t Row(const std::string& name)
    {
        return Data().AddRow("Registry", {{"section", "outbox"}, {"item_name", name}, {"item_value", "0"}});
    }
    void Set(std::uint32_t id, int value) { Data().UpdateRow("Registry", id, {{"item_value", std::to_string(value)}}); }
};

std::vector<std::string> Counted(int from, int to)
{
    std::vector<std::string> out;
    for (int i = from; i <= to; ++i) out.push_back(std::to_string(i));
    return out;
}

} // namespace

TEST_F(Outbox, EveryChangeArrivesInOrderInBurstsAloneAndBesideALoadTheRouterSends)
{
    const std::uint32_t burst = Row("burst"), lone = Row("lone");
    ValueLog log(manager);
    log.Open(".ds", DSDataSource::Dynamic, "Registry", "item_value", "section", "outbox", "outbox", 0);
    ASSERT_TRUE(WaitFor([&] { return log.synced; }));

    // A burst from a thread of its own; meanwhile a second subscription opens, and the router's
    // thread sends its load between the burst's changes.
    constexpr int kBurst = 3000;
    std::thread writer([&] {
        for (int i = 1; i <= kBurst; ++i) Set(burst, i);
    });
    ValueLog late(manager);
    late.Open(".ds", DSDataSource::Dynamic, "Registry", "item_value", "section", "outbox", "outbox", 0);
    writer.join();
    const std::string last = std::to_string(kBurst);
    ASSERT_TRUE(WaitFor([&] { return log.Last(burst) == last && late.synced && late.Last(burst) == last; }));

    // Single changes, each after the last one arrived: some while the burst's turns still run,
    // the later ones after a quiet spell, when only the change itself can wake the router.
    for (int i = 1; i <= 30; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(i % 4));
        Set(lone, i);
        // Each subscription's row message is its own: the late one's may come a moment after.
        const std::string value = std::to_string(i);
        ASSERT_TRUE(WaitFor([&] { return log.Last(lone) == value && late.Last(lone) == value; }, 10000)) << "change " << i;
    }

    DSLockGuard lock(manager);
    EXPECT_EQ(log.values[burst], Counted(0, kBurst));
    EXPECT_EQ(log.values[lone], Counted(0, 30));
    // The late one: its load's value, then every change after it.
    ASSERT_FALSE(late.values[burst].empty());
    EXPECT_EQ(late.values[burst], Counted(std::stoi(late.values[burst].front()), kBurst));
    EXPECT_EQ(late.values[lone], Counted(0, 30));
}
