// vorna-sim: the trading system's simulator (router and services). `vorna-sim --help` lists the
// options; bad options exit 2 with the usage.
#include "PasswordHash.h"
#include "Router.h"
#include "SimSettings.h"

#include <CLI/CLI.hpp>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    vorna::sim::SimConfig config;
    config.dataDir = "sim/data";
    vorna::sim::SimSettings& settings = vorna::sim::CommandLineSettings();
    settings.program = true;

    CLI::App app{"vorna-sim: the trading system's simulator (message router and services). Runs until "
                 "SIGINT or SIGTERM."};
    app.name("vorna-sim");
    bool hashPassword = false;
    double activity = 0;
    std::uint64_t seed = 0;
    double loadRate = 0;
    app.add_option("--listen", config.endpoint, "Endpoint to listen on (tcp://host:port; port * picks one)")
        ->capture_default_str();
    app.add_option("--data", config.dataDir, "Data folder: users.txt, router.ini, market.ini, tables/")
        ->capture_default_str();
    CLI::Option* activityOpt =
        app.add_option("--activity", activity,
                       "Market events per second (0: a still market); default: the Activity of market.ini")
            ->check(CLI::Range(0.0, 1e6));
    CLI::Option* seedOpt =
        app.add_option("--seed", seed, "Seed of the market's random stream (same seed, same stream); default: "
                                       "the Seed of market.ini");
    app.add_option("--load-table", settings.loadTable, "Load generator: the table whose rows it updates in turn");
    app.add_option("--load-column", settings.loadColumn, "Load generator: the number column it grows by one unit");
    CLI::Option* loadRateOpt =
        app.add_option("--load-rate", loadRate, "Load generator: rows per second (0: none)")->check(CLI::Range(0.0, 1e7));
    app.add_flag("--hash-password", hashPassword,
                 "Read a password line from standard input, print its stored hash and exit");
    try {
        // CLI11 reports --help by an exception too. CallForHelp derives from ParseError, so its
        // handler has to come first, or asking for help would exit 2 like a bad option.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // Only the printed message of exit() is wanted here; its return value gives way to the
        // fixed code 2.
        app.exit(e);
        std::cerr << app.help();
        return 2;
    }
    // Handled before the signals are blocked and the router is made, so hashing needs no data
    // folder. getline drops the newline, which is therefore not part of the password.
    if (hashPassword) {
        std::string password;
        std::getline(std::cin, password);
        std::printf("%s\n", vorna::sim::PasswordHash::Make(password).ToText().c_str());
        return 0;
    }
    // An option converts to true only when it was given. That keeps "--activity 0" (a still
    // market) apart from no option at all, which leaves the optional empty.
    if (*activityOpt) settings.activity = activity;
    if (*seedOpt) settings.seed = seed;
    if (*loadRateOpt) settings.loadRate = loadRate;

    // Block the stop signals in every thread; the main thread waits for them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // This has to precede the router: a thread inherits the mask of the one that starts it, and a
    // thread with SIGTERM unblocked would let the default action end the process without Stop.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    vorna::sim::SimRouter router(config);
    if (!router.Start()) {
        std::fprintf(stderr, "vorna-sim: %s\n", router.LastError().c_str());
        return 1;
    }
    std::printf("listening on %s\n", router.Endpoint().c_str());
    // Into a pipe stdout is buffered in blocks, so without the flush a parent process waiting for
    // the port would not see the line.
    std::fflush(stdout);

    int sig = 0;
    // A stop signal that arrived while the router was starting is still pending and is taken here
    // at once.
    sigwait(&stopSignals, &sig);
    router.Stop();
    return 0;
}
