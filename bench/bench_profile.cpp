// The profile writes of one exit (every window's state, the login settings: a few hundred values)
// on a large USER.ini: many sections adding up to 1 MB, or one line of 5 MB or 30 MB as a
// serialised definition can make it. Saved together in a batch they cost one replace of the file;
// written one by one (the batched argument 0) each value replaces the whole file.
// The profile sits in the build folder, on the disk the program's profile would be on, so the
// fsyncs cost what they cost there.
#include "Profile.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr int kWindows = 40;        // windows that save their state at exit
constexpr int kValuesPerWindow = 9; // 360 values, plus the login settings

std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// A profile of about `bytes`: one huge value when huge is set, else many ordinary sections.
std::string MakeProfile(std::size_t bytes, bool huge)
{
    std::string text = "[Login]\r\nName1=FIRM01\r\nName3=ADMIN\r\n\r\n[Time]\r\nDelta=-3600\r\n";
    if (huge) {
        text += "\r\n[Alerts]\r\nDefinitions=" + std::string(bytes, 'a') + "\r\n";
    } else {
        for (int s = 0; text.size() < bytes; ++s) {
            text += "\r\n[Saved" + std::to_string(s) + "]\r\n";
            for (int k = 0; k < 20; ++k)
                text += "Column" + std::to_string(k) + "=" + std::to_string(k * 37) + ",1,0,Left,120\r\n";
        }
    }
    for (int w = 0; w < kWindows; ++w) {
        text += "\r\n[Window" + std::to_string(w) + "]\r\n";
        for (int v = 0; v < kValuesPerWindow; ++v)
            text += "Value" + std::to_string(v) + "=0\r\n";
    }
    return text;
}

void ExitWrites(const std::string& path, int round)
{
    ProfileFile f(path);
    for (int w = 0; w < kWindows; ++w) {
        const std::u16string section = U16("Window" + std::to_string(w));
        for (int v = 0; v < kValuesPerWindow; ++v)
            f.WriteInt(section, U16("Value" + std::to_string(v)), round * 1000 + w * 10 + v);
    }
    f.WriteString(u"Login", u"Name1", u"FIRM02");
    f.WriteString(u"Login", u"Name3", u"ADMIN");
    f.WriteInt(u"Time", u"Delta", round);
}

// Arguments: profile size in KiB, whether it is one huge line, whether the exit is batched.
void BM_ExitOnLargeProfile(benchmark::State& state)
{
    const std::size_t bytes = static_cast<std::size_t>(state.range(0)) * 1024;
    const bool huge = state.range(1) != 0;
    const bool batched = state.range(2) != 0;
    const std::filesystem::path dir =
        std::filesystem::current_path() / ("bench-profile-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "USER.ini").string();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << MakeProfile(bytes, huge);
    }
    ProfileFile(path).GetInt(u"Time", u"Delta", 0); // read once, as the running program has

    int round = 0;
    const std::uint64_t before = vorna::detail::ProfileReplaceCount();
    for (auto _ : state) {
        ++round;
        if (batched) {
            ProfileBatch batch(path);
            ExitWrites(path, round);
            if (!batch.Commit())
                state.SkipWithError("the profile could not be saved");
        } else {
            ExitWrites(path, round);
        }
    }
    state.counters["replaces_per_exit"] =
        static_cast<double>(vorna::detail::ProfileReplaceCount() - before) / static_cast<double>(round);
    state.counters["profile_MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ExitOnLargeProfile)
    ->ArgNames({"KiB", "huge", "batched"})
    ->Args({1024, 0, 1})
    ->Args({1024, 1, 1})
    ->Args({5 * 1024, 1, 1})
    ->Args({30 * 1024, 1, 1})
    ->Args({1024, 0, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
