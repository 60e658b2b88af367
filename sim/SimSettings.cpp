/*
 * Holds the process's one settings object, built on the first call and shared by every caller.
 */
#include "SimSettings.h"

namespace vorna::sim {

SimSettings& CommandLineSettings()
{
    static SimSettings settings;
    return settings;
}

} // namespace vorna::sim
