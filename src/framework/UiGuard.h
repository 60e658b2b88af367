#pragma once
// The one guard around every event and command handler: no exception may cross a Qt event handler.
// XHandle and text exceptions become the last-chance boxes; the main window is enabled again (a
// modal state the exception interrupted may have left it disabled) and the program goes on.
#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>
#include <utility>

class XHandle;

// The main window, enabled again after a last-chance box; also the owner of program-wide boxes.
// (Named apart from the connection layer's window-id pair, which lives in the same program.)
void SetMainWidget(QWidget* w);
QWidget* GetMainWidget();

// The text of the last-chance box for an XHandle.
QString LastChanceText(const XHandle& x);

// Shows the box for the exception being handled (call inside a catch block only).
void ReportCurrentException() noexcept;

// Runs f inside the guard. Returns false when an exception was caught and reported.
template <class F>
bool GuardUi(F&& f) noexcept
{
    try {
        std::forward<F>(f)();
        return true;
    } catch (...) {
        ReportCurrentException();
        return false;
    }
}

// The same for a handler with a result; fallback when it threw.
template <class R, class F>
R GuardUiResult(F&& f, R fallback) noexcept
{
    try {
        return std::forward<F>(f)();
    } catch (...) {
        ReportCurrentException();
        return fallback;
    }
}
