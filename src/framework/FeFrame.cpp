/*
 * Remembers the active working window by id, not by pointer, so once that window is destroyed the
 * lookup gives null and commands go on to the panes and then the frame.
 */
#include "FeFrame.h"

FeFrame::FeFrame(QWidget* parent) : FeWindowOf<QMainWindow>(parent)
{
    HandleMessage(UM_ACTIVEWINDOW, [this](FeMessage& m) -> std::intptr_t {
        if (m.wparam == 0) {
            active_ = static_cast<WindowId>(m.lparam);
            return 0;
        }
        FeWindow* w = ActiveWorkingWindow();
        return w ? static_cast<std::intptr_t>(w->Id()) : 0;
    });
}

void FeFrame::SetActiveWorkingWindow(FeWindow* w) { active_ = w ? w->Id() : 0; }

FeWindow* FeFrame::ActiveWorkingWindow() const { return active_ ? FindFeWindow(active_) : nullptr; }

bool FeFrame::OnCmdMsg(unsigned id, CmdKind kind, CmdUI* ui)
{
    // Comparing with this prevents endless recursion if the frame is itself the active window.
    if (FeWindow* w = ActiveWorkingWindow(); w && w != this && w->OnCmdMsg(id, kind, ui))
        return true;
    if (RouteToPanes(id, kind, ui))
        return true;
    return FeWindow::OnCmdMsg(id, kind, ui);
}

bool FeFrame::RouteToPanes(unsigned, CmdKind, CmdUI*) { return false; }
