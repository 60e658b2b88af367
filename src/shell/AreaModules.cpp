/*
 * Keeps the registered areas in one process-wide list and runs their optional callbacks: starts in
 * registration order, exits in reverse.
 */
#include "AreaModules.h"

#include <mutex>
#include <vector>

namespace {

struct AreaState {
    AreaModule module;
    bool started = false;
};

std::vector<AreaState>& Areas()
{
    static std::vector<AreaState> areas;
    return areas;
}

bool g_windowsRegistered = false;

} // namespace

void RegisterAreaModule(AreaModule module)
{
    for (auto& a : Areas()) {
        if (a.module.name == module.name) {
            // The started flag stays as it was, so replacing a running area does not start it
            // again.
            a.module = std::move(module);
            return;
        }
    }
    Areas().push_back({std::move(module), false});
}

void ClearAreaModules()
{
    // No exit callback runs here; started areas are simply dropped.
    Areas().clear();
    g_windowsRegistered = false;
}

void RegisterAreaWindows()
{
    if (g_windowsRegistered)
        return;
    g_windowsRegistered = true;
    for (auto& a : Areas())
        if (a.module.windows)
            a.module.windows();
}

void StartAreaModules()
{
    for (auto& a : Areas()) {
        if (a.started)
            continue;
        a.started = true; // set first: a start that throws still gets its exit
        if (a.module.start)
            a.module.start();
    }
}

void ExitAreaModules()
{
    auto& areas = Areas();
    for (auto it = areas.rbegin(); it != areas.rend(); ++it) {
        if (!it->started)
            continue;
        // Cleared before the callback, so a second call skips this area.
        it->started = false;
        if (it->module.exit)
            it->module.exit();
    }
}
