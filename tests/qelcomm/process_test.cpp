// Two clients and the test service through the simulator program in another process.
#include "SimHarness.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>

#include <sys/wait.h>
#include <unistd.h>

using namespace qtest;

namespace {

// The built simulator, started with its own data folder on an ephemeral loopback port.
class SimProcess {
public:
    // Blocks until the child prints its first line or closes its stdout, so a non-empty endpoint
    // means the simulator has already reported that it listens.
    explicit SimProcess(const std::string& dataDir, const std::string& listen = "tcp://127.0.0.1:*")
    {
        int out[2];
        if (pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            execl(VORNA_SIM_EXE, VORNA_SIM_EXE, "--listen", listen.c_str(), "--data", dataDir.c_str(),
                  static_cast<char*>(nullptr));
            // Reached only if execl fails. _exit skips the exit handlers and stdio buffers copied
            // from the test process, which would otherwise run or be flushed twice.
            _exit(127);
        }
        // While the parent holds a write end, the pipe has no end of file, and fgets would hang on
        // a child that exits without printing.
        close(out[1]);
        FILE* f = fdopen(out[0], "r");
        char line[512] = {};
        if (f && std::fgets(line, sizeof line, f)) {
            std::string text(line);
            const std::string prefix = "listening on ";
            if (text.rfind(prefix, 0) == 0) endpoint_ = text.substr(prefix.size(), text.find_last_not_of("\r\n") + 1 - prefix.size());
        }
        if (f) std::fclose(f);
    }
    ~SimProcess()
    {
        // Covers a test that returns early on a failed ASSERT. After Stop the pid has been reaped
        // and may belong to another process, so it must not be signalled again.
        if (pid_ > 0 && !waited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& Endpoint() const { return endpoint_; }
    // Sends the signal and returns the exit status (-1 when it did not end normally).
    int Stop(int sig = SIGTERM)
    {
        kill(pid_, sig);
        int status = 0;
        waitpid(pid_, &status, 0);
        waited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    bool waited_ = false;
    std::string endpoint_;
};

TEST(SimProcessTest, TwoClientsThroughTheSimulatorProgram)
{
    const std::string data = MakeDataDir();
    std::string endpoint;
    {
        SimProcess sim(data);
        endpoint = sim.Endpoint();
        ASSERT_FALSE(endpoint.empty());
        Client a, b;
        ASSERT_TRUE(a.Open(endpoint));
        ASSERT_TRUE(b.Open(endpoint));
        EXPECT_FALSE(a.Login("ROOT@ADMIN", "wrong"));
        ASSERT_TRUE(a.Login("ROOT@ADMIN", "admin1"));
        ASSERT_TRUE(b.Login("BRKA@TRADER", "trader1"));

        Msg req("sim.test", 1);
        CommServMsgCompose(req.get(), "c", "over the wire");
        Msg reply;
        ASSERT_TRUE(a.session.SendMsg(req.get(), reply.get()));
        EXPECT_EQ(reply.Text(), "over the wire");

        Msg post("BRKA@TRADER", 0x530);
        CommServMsgCompose(post.get(), "c", "to b");
        ASSERT_TRUE(a.session.PostMsg(post.get()));
        ASSERT_TRUE(WaitUntil([&] { return !b.rec.Of(0, 0x530).empty(); }));
        EXPECT_EQ(b.rec.Of(0, 0x530)[0].address, "ROOT@ADMIN");
        EXPECT_TRUE(b.session.GroupContainsUser("Commanders", "ROOT@ADMIN"));

        b.session.Close();
        ASSERT_TRUE(a.rec.WaitEvent(COMMSERV_EV_GONE_LIST));
        EXPECT_EQ(a.rec.Events(COMMSERV_EV_GONE_LIST)[0].texts, std::vector<std::string>{"BRKA@TRADER"});

        // SIGTERM stops it cleanly; the client hears the link go.
        EXPECT_EQ(sim.Stop(SIGTERM), 0);
        ASSERT_TRUE(a.rec.WaitEvent(COMMSERV_EV_DISCONNECTED));

        // Started again on the same port, it takes the client back.
        SimProcess again(data, endpoint);
        // The client gets no new Open or Login below, so the port must be the same for its link to
        // come back by itself.
        ASSERT_EQ(again.Endpoint(), endpoint);
        ASSERT_TRUE(a.rec.WaitEvent(COMMSERV_EV_CONNECTED, 2));
        ASSERT_TRUE(a.session.SendMsg(req.get(), reply.get()));
        EXPECT_EQ(again.Stop(SIGINT), 0);
    }
    std::filesystem::remove_all(data);
}

TEST(SimProcessTest, RefusesToStartWithoutItsData)
{
    SimProcess sim("/nonexistent/vorna-data");
    EXPECT_TRUE(sim.Endpoint().empty());
    // The child may have exited already; until waitpid reaps it, its status is kept. A 1 also
    // tells the program's own refusal from a failed execl, which gives 127.
    EXPECT_EQ(sim.Stop(SIGTERM), 1);
}

} // namespace
