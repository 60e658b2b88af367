#pragma once
// The top-level frame of the framework. Commands go first to the active working window (while it
// lives), then to the frame's panes, then to the frame itself.
#include "FeWindow.h"

#include <QMainWindow>

class FeFrame : public FeWindowOf<QMainWindow> {
public:
    explicit FeFrame(QWidget* parent = nullptr);

    // UM_ACTIVEWINDOW does the same: wparam 0 sets the window whose id is lparam, else answers the id.
    void SetActiveWorkingWindow(FeWindow* w);
    FeWindow* ActiveWorkingWindow() const; // null when none or gone

    bool OnCmdMsg(unsigned id, CmdKind kind, CmdUI* ui) override;

protected:
    // The frame's panes in their order; each routes on to its own children.
    virtual bool RouteToPanes(unsigned id, CmdKind kind, CmdUI* ui);

private:
    WindowId active_ = 0;
};
