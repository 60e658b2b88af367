#pragma once
// Shared by the control tests: the offscreen application with the framework and the resource
// library installed once for the run, and a drain of posted events.
#include <QCoreApplication>

namespace controlstest {

inline void Drain()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

} // namespace controlstest
