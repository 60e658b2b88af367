#pragma once
// The program's one top-level window: the status line, three pane columns, placement kept per
// screen width, command routing (active working window, panes, frame, application), the private
// notifications of the messaging thread (server texts, load progress, title, exit) and the
// administrator's core commands.
#include "FeFrame.h"
#include "ServerErrorBox.h"

#include <QMargins>
#include <QRect>
#include <QSize>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CStatus;
class DataTransferObject;
class QSplitter;
class QTimer;
class QMenu;
class CoreCommandUi;
class ProfileFile;
class ProfileWriteGuard;

// The placement of the frame as the profile keeps it: 11 numbers, each followed by ",".
struct FramePlacement {
    unsigned length = 44;
    unsigned flags = 0;
    unsigned showCmd = 1; // 1 normal, 2 minimised, 3 maximised
    int minX = -1, minY = -1;
    int maxX = -1, maxY = -1;
    int left = 0, top = 0, right = 0, bottom = 0; // the normal rectangle

    // "%u,%u,%u,%i,%i,%i,%i,%i,%i,%i,%i," (a minimised window is written as maximised).
    QString Format() const;
    // False (and nothing changed) when any of the eleven commas is missing.
    static bool Parse(const QString& text, FramePlacement& out);
};

// The window's normal (not maximised) place on the screen's free area `available`: the same size
// and place when the window with its frame (`frame`: the title bar and borders the window manager
// adds) fits there, else shrunk to fit and moved inside, so a window taken back from maximised
// never reaches past the screen or hides its title bar. Never smaller than `minimum`.
QRect FitNormalRect(const QRect& normal, const QRect& available, const QMargins& frame, const QSize& minimum);
// The normal place of a first start (no placement saved): centred on the free area, with a margin
// of a twentieth of it on each side, so un-maximising gives a window that shows whole.
QRect FirstNormalRect(const QRect& available, const QMargins& frame, const QSize& minimum);

// The width section of the frame's columns: "Res%d-NEW" with the screen width.
QString FrameWidthSection(int screenWidth);
// The ideal width of each column: MainFrame-<i> of the width section when its MainFrameWinNum equals
// the number of columns (default the screen height divided by that number), else the pane's minimum.
std::vector<int> ColumnWidthsFromProfile(const ProfileFile& profile, int screenWidth, int screenHeight,
                                         const std::vector<int>& minimums);
// The columns' widths when none are saved for the screen width: the room shared equally, but no
// column below its minimum (a wide column takes its minimum and the others share the rest); the
// minimums themselves when the room is smaller than their sum.
std::vector<int> ShareColumnWidths(int room, const std::vector<int>& minimums);

// One pane column's slot. The panes come later; until then a column is a plain placeholder that
// routes nothing and reports a fixed minimum size.
class MainPaneHook {
public:
    virtual ~MainPaneHook() = default;
    virtual QWidget* Widget() = 0;
    virtual QSize MinimumPaneSize() const = 0;
    // Routes a command on to the pane's children; true when handled.
    virtual bool RouteCommand(unsigned id, CmdKind kind, CmdUI* ui) = 0;
    // Asked after the column widths are applied (command 57649).
    virtual void RestoreLayout() {}
    // The frame's broadcast slot (pane 2 passes it to the upper strip's windows).
    virtual void Broadcast(const DataTransferObject*, int /*keyState*/, int /*x*/, int /*y*/) {}
};

class CMainFrame : public FeFrame {
public:
    static constexpr unsigned kStatusId = 1255;
    static constexpr unsigned kSplitterId = 0xE900;
    static constexpr int kStatusTextTimer = 103;
    static constexpr int kStatusTextMs = 5000;
    static constexpr int kPaneCount = 3;

    // Uses the application's profile ("USER.ini") and its write guard.
    explicit CMainFrame(QWidget* parent = nullptr);
    // Uses a profile file of its own with a write guard of its own (tests).
    explicit CMainFrame(const std::string& profilePath, QWidget* parent = nullptr);
    ~CMainFrame() override;

    ProfileFile Profile() const;
    ProfileWriteGuard& Guard() const;

    // The last stop of command routing after the frame's own handlers (the application object).
    using CommandRoute = std::function<bool(unsigned id, CmdKind kind, CmdUI* ui)>;
    void SetApplicationRoute(CommandRoute route) { appRoute_ = std::move(route); }

    // Creates the status line, the menu and the client area, restores the placement (maximised when
    // there is none) and shows the window. False when the status line could not be made.
    bool LoadFrame();

    // The title from string 5000.
    const QString& Title() const { return title_; }
    // Window text = title + " - [" + name1 + " " + name3 + "]".
    void SetTitleNames(const QString& name1, const QString& name3);

    CStatus* Status() const { return status_; }
    bool TransparencyAllowed() const { return transparency_; }
    bool InSizeMove() const { return inSizeMove_; }

    // The last server status text (at most 128 characters) and whether its timer runs.
    const QString& StatusText() const { return statusText_; }
    // The running status-text timer (null when none).
    QTimer* StatusTextTimer() const { return statusTimer_; }
    // Timer 103 fired: the timer goes and the status line's message is emptied.
    void OnTimer(int id);

    // Runs the update handlers of the status panes into the status line (a timer does it).
    void UpdateStatusPanes();

    // Replaces the placeholder of column i (0..2) before LoadFrame; the frame owns the hook.
    void SetPane(int index, std::unique_ptr<MainPaneHook> pane);
    MainPaneHook* Pane(int index) const;
    QSplitter* Splitter() const { return splitter_; }

    // The smallest the window may get: the columns' minimum widths side by side plus 64, and the
    // tallest column's minimum height.
    QSize MinimumFrameSize() const;

    // Placement and column widths (profile "USER.ini"). The restored normal place is fitted to the
    // screen (FitNormalRect).
    bool RestorePlacement();
    void SavePlacement();
    void ApplyColumnWidths();
    void SaveColumnWidths();
    // The screen width the width sections are keyed by (tests may fix it).
    int ScreenWidth() const;
    void SetScreenWidthForTest(int width) { screenWidthOverride_ = width; }
    int ScreenHeight() const;

    // The window menu (the fifth): its first item, then the items of the panes' windows, asked for
    // again (after the Tabs Order dialog changed the tabs).
    void BuildPaneMenu();

    // The forwarding slot of the panes (pane 2's broadcast).
    virtual void ForwardToPane2(const DataTransferObject* source, int keyState, int x, int y);

    // Exit path: the question unless [OnExit] ShowDialog is 0; true when the window closed.
    bool CloseAsked();
    // Saves placement and widths and closes without asking.
    void ExitNow();
    // The exit question; tests and the later confirmation dialog replace it. Returns whether the
    // answer was OK and sets dontAsk from the do-not-ask-again box.
    using ExitQuestion = std::function<bool(QWidget* parent, bool& dontAsk)>;
    void SetExitQuestion(ExitQuestion question) { exitQuestion_ = std::move(question); }

    // The core-command handlers (their dialogs can be scripted in tests).
    CoreCommandUi& CoreCommands() const { return *core_; }

    bool OnCmdMsg(unsigned id, CmdKind kind, CmdUI* ui) override;

protected:
    bool RouteToPanes(unsigned id, CmdKind kind, CmdUI* ui) override;
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void Init();
    void InstallHandlers();
    void BuildMenus();
    // The View menu opens and closes: the active working window's rate items come and go.
    void OnRateMenuShow(QMenu* menu);
    void OnRateMenuHide(QMenu* menu);
    static void RemoveRateItems(QMenu* menu);
    void CreateClient();
    void OnServerStatusText(const QString& text);
    void OnLoadProgress(std::uintptr_t wparam, std::intptr_t lparam);
    void OnResetCurrency();
    // The free area of the screen the window is on, and the frame the window manager draws (an
    // usual one until the window has been shown with its frame).
    QRect AvailableArea() const;
    QMargins FrameMargins() const;

    std::string profilePath_;
    std::unique_ptr<ProfileWriteGuard> ownGuard_;
    CommandRoute appRoute_;
    QString title_;
    std::array<std::unique_ptr<MainPaneHook>, kPaneCount> panes_;
    QSplitter* splitter_ = nullptr;
    CStatus* status_ = nullptr;
    QTimer* paneTimer_ = nullptr;
    QTimer* statusTimer_ = nullptr;
    QString statusText_;
    bool transparency_ = false;
    bool inSizeMove_ = false;
    bool closing_ = false;
    int screenWidthOverride_ = 0;
    ExitQuestion exitQuestion_;
    bool asking_ = false; // the exit question is up
    std::unique_ptr<CoreCommandUi> core_;
    struct BaseCurrencyListener;
    std::unique_ptr<BaseCurrencyListener> baseListener_;
    ServerErrorBox errorBox_; // the server's error texts, one box at a time
};

// The one main frame while it exists (null before and after).
CMainFrame* TheMainFrame();
