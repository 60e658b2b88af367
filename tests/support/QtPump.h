#pragma once
// Waiting on the UI thread: runs the Qt event loop until a condition holds (bounded), or for a few
// rounds so that posted events arrive.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <functional>

namespace vornatest {

// Processes events until pred holds or ms have passed; the last answer of pred counts.
inline bool PumpUntil(const std::function<bool()>& pred, int ms = 30000)
{
    QElapsedTimer timer;
    timer.start();
    while (!pred()) {
        if (timer.elapsed() > ms) return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

// Three rounds of the event loop: what was posted is delivered.
inline void Pump()
{
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace vornatest
