#pragma once
// Settings the vorna-sim program takes on its command line for the services of its router. The
// program fills them before the router starts; a router run inside a test leaves them unset, so
// the services read their data folder alone (no market activity, no load unless router.ini asks).
#include <cstdint>
#include <optional>
#include <string>

namespace vorna::sim {

struct SimSettings {
    std::optional<double> activity;    // market events per second (0: a still market)
    std::optional<std::uint64_t> seed; // the market's random stream
    // The load generator: updates rows of a table in turn, growing one number column.
    std::string loadTable;
    std::string loadColumn;
    std::optional<double> loadRate;    // rows per second
    // Set by the program: without --activity the scenario file's own rate applies (the demo's
    // market moves by itself); a router inside a test stays still unless its router.ini asks.
    bool program = false;
};

// The process's settings (one router per vorna-sim process).
SimSettings& CommandLineSettings();

} // namespace vorna::sim
