// Areas above the shell plug in by registration: windows once, start in order, exit in reverse,
// and only what started is ended.
#include "AreaModules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

AreaModule Recording(const std::string& name, std::vector<std::string>& log)
{
    return {name, [&log, name] { log.push_back("windows " + name); }, [&log, name] { log.push_back("start " + name); },
            [&log, name] { log.push_back("exit " + name); }};
}

TEST(AreaModules, StartInOrderExitInReverseWindowsOnce)
{
    ClearAreaModules();
    std::vector<std::string> log;
    RegisterAreaModule(Recording("views", log));
    RegisterAreaModule(Recording("orders", log));
    RegisterAreaWindows();
    RegisterAreaWindows();
    StartAreaModules();
    ExitAreaModules();
    ExitAreaModules(); // a second shutdown ends nothing twice
    EXPECT_EQ(log, (std::vector<std::string>{"windows views", "windows orders", "start views", "start orders",
                                             "exit orders", "exit views"}));
    ClearAreaModules();
}

TEST(AreaModules, ExitWithoutStartEndsNothingAndSameNameReplaces)
{
    ClearAreaModules();
    std::vector<std::string> log;
    RegisterAreaModule(Recording("alerts", log));
    RegisterAreaModule({"alerts", nullptr, [&log] { log.push_back("start new"); }, nullptr});
    ExitAreaModules();
    EXPECT_TRUE(log.empty());
    StartAreaModules();
    ExitAreaModules(); // the replacing area has no exit
    EXPECT_EQ(log, (std::vector<std::string>{"start new"}));
    ClearAreaModules();
}

} // namespace
