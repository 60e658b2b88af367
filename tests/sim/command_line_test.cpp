// vorna-sim's command line, as a user meets it.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

struct SimRun {
    int code = -1;
    std::string output; // standard output and error
};

// Returns only once the program has ended, since the reading goes on to end of file: pass
// arguments that make it exit by itself, or the test hangs.
SimRun Sim(const std::string& args)
{
    SimRun r;
    // The shell splits args into words; 2>&1 sends error text down the same pipe, and input from
    // /dev/null is at its end at once.
    const std::string cmd = std::string(VORNA_SIM_EXE) + " " + args + " 2>&1 </dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) r.output += buf;
    const int status = pclose(p);
    // pclose returns a wait status, not the exit code; on Linux exit 2 arrives as 512.
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

} // namespace

TEST(SimCommandLine, HelpListsEveryOptionAndSucceeds)
{
    const SimRun r = Sim("--help");
    EXPECT_EQ(r.code, 0);
    for (const char* option : {"--listen", "--data", "--activity", "--seed", "--load-table", "--load-column",
                               "--load-rate", "--hash-password", "--help"})
        EXPECT_NE(r.output.find(option), std::string::npos) << option;
}

TEST(SimCommandLine, BadOptionsExitTwoWithTheUsage)
{
    for (const char* args : {"--bogus", "--activity", "--activity -5", "--activity fast", "--seed x", "extra",
                             "--load-rate -1"}) {
        const SimRun r = Sim(args);
        EXPECT_EQ(r.code, 2) << args;
        EXPECT_NE(r.output.find("Usage:"), std::string::npos) << args;
        // A bad option must be refused before the simulator starts serving.
        EXPECT_EQ(r.output.find("listening on"), std::string::npos) << args;
    }
}

TEST(SimCommandLine, AMissingDataFolderFailsAtStart)
{
    // Port 0 lets the system choose, so a busy port cannot cause the failure.
    const SimRun r = Sim("--listen tcp://127.0.0.1:0 --data /nonexistent/vorna-data");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.output.find("vorna-sim:"), std::string::npos);
}
