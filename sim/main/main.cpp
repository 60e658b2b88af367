// vorna-sim: the trading system's simulator (router and services).
//   vorna-sim [--listen <endpoint>] [--data <folder>]   run until SIGINT or SIGTERM
//   vorna-sim --hash-password                           read a password line, print its stored hash
#include "PasswordHash.h"
#include "Router.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

namespace {

int Usage()
{
    std::fprintf(stderr,
                 "usage: vorna-sim [--listen <endpoint>] [--data <folder>]\n"
                 "       vorna-sim --hash-password   (reads the password from standard input)\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    vorna::sim::SimConfig config;
    config.dataDir = "sim/data";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--listen" && i + 1 < argc) {
            config.endpoint = argv[++i];
        } else if (arg == "--data" && i + 1 < argc) {
            config.dataDir = argv[++i];
        } else if (arg == "--hash-password") {
            std::string password;
            std::getline(std::cin, password);
            std::printf("%s\n", vorna::sim::PasswordHash::Make(password).ToText().c_str());
            return 0;
        } else {
            return Usage();
        }
    }

    // Block the stop signals in every thread; the main thread waits for them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    vorna::sim::SimRouter router(config);
    if (!router.Start()) {
        std::fprintf(stderr, "vorna-sim: %s\n", router.LastError().c_str());
        return 1;
    }
    std::printf("listening on %s\n", router.Endpoint().c_str());
    std::fflush(stdout);

    int sig = 0;
    sigwait(&stopSignals, &sig);
    router.Stop();
    return 0;
}
