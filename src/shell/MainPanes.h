#pragma once
// The three columns of the main window:
// - pane 1: the Market Minder over the Firm Minder. Both belong to the market views, which sit above
//   the shell, so they reach the pane through makers registered here; a row nobody registered shows
//   a labelled placeholder;
// - pane 2: the upper tab strip over the lower one;
// - pane 3: the pending trades, the confirmed trades and the calls lists.
// Panes 1 and 3 keep their row heights per screen width in [Res<width>] Pane<n>WinNum and
// Pane<n>-<i>, read when the frame restores the layout (command 57649) and written when the pane goes.
#include "CurWnd.h"
#include "HeaderWnd.h"
#include "MainFrame.h"
#include "TabLoWnd.h"
#include "TabUpWnd.h"

#include <QBasicTimer>
#include <QPointer>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class CFECurWnd;
class DSConnectionManager;
class DSTableBase;
class ProfileFile;
class ProfileWriteGuard;
class QScrollArea;
class QSplitter;
class CFEDataObject;
class DataTransferObject;

// ---- Row heights, free of widgets --------------------------------------------------------------------

// "Res%d" with the screen width.
QString PaneRowSection(int screenWidth);
// The ideal heights of the rows of pane `pane` (1 or 3): Pane<pane>-<i> (default screenHeight / rows)
// when Pane<pane>WinNum equals `rows`; otherwise screenHeight / rows for every row.
std::vector<int> PaneRowHeightsFromProfile(const ProfileFile& profile, int pane, int rows, int screenWidth,
                                           int screenHeight);
// Writes Pane<pane>WinNum = rows and Pane<pane>-<i> for each height given.
void SavePaneRowHeights(ProfileWriteGuard& guard, int pane, int screenWidth, int rows, const std::vector<int>& heights);
// The largest width and the largest height of the sizes; negative values count as 0.
QSize LargestMinimum(const std::vector<QSize>& sizes);

// ---- Pane 1's windows, made by the market views ------------------------------------------------------

enum class MainPaneContent { MarketMinder = 0, FirmMinder = 1 };

// What a maker hands back: the window of the row (its minimumSizeHint is the row's minimum) and the
// working window that stands for it in the font list (may be null).
struct MainPaneContentWindow {
    QWidget* window = nullptr;
    CFECurWnd* fontWindow = nullptr;
};
using MainPaneContentMaker = std::function<MainPaneContentWindow(QWidget* parent)>;

// Registers (or, with an empty maker, removes) the maker of one row of pane 1. Before the pane is made.
void SetMainPaneContentMaker(MainPaneContent which, MainPaneContentMaker maker);
bool HasMainPaneContentMaker(MainPaneContent which);

// The Data-Server client pane 3's own trade caches subscribe through (the process-wide one unless set).
void SetMainPanesManager(DSConnectionManager* manager);

// ---- The pane windows ---------------------------------------------------------------------------------

// Where a pane reads and writes its row heights: the main frame's profile and screen when the pane
// sits in one, else the application's profile and the primary screen.
struct PaneProfileAccess {
    std::function<ProfileFile()> profile;
    ProfileWriteGuard* guard = nullptr;
    int screenWidth = 0;
    int screenHeight = 0;
};

// A pane with rows in a vertical splitter (child 1000).
class CMainPaneRowsWnd : public CFECurWnd {
public:
    CMainPaneRowsWnd(int paneNumber, const QString& name);
    ~CMainPaneRowsWnd() override;

    QSplitter* Splitter() const { return splitter_; }
    int PaneNumber() const { return pane_; }
    int RowCount() const;
    // Heights of the rows as laid out now.
    std::vector<int> RowHeights() const;

    // Command 57649: every row shown, the row heights from the profile for this screen width.
    void RestoreLayout();
    // Pane<n>WinNum and the current heights (the destructor does it too).
    void SaveLayout();
    // Fixes where the heights are kept (tests; the pane otherwise asks its main frame).
    void SetProfileAccess(PaneProfileAccess access) { access_ = std::move(access); }
    PaneProfileAccess ProfileAccess() const;

    bool HasContent() override { return true; }
    QSize GetPreferredSize() override;

protected:
    void AddRow(QWidget* row);
    virtual std::vector<QSize> RowMinimums() const;
    void showEvent(QShowEvent* e) override;

private:
    void CaptureFrame();

    int pane_;
    QSplitter* splitter_;
    PaneProfileAccess access_;
    QPointer<CMainFrame> frame_;
    bool saved_ = false;
};

// Pane 1: the Market Minder (help 25) over the Firm Minder (help 26).
class CMainPane1Wnd final : public CMainPaneRowsWnd {
public:
    CMainPane1Wnd();
    // The window of a row; a placeholder label when no maker was registered.
    QWidget* Content(MainPaneContent which) const;

    bool OnCmdMsg(unsigned id, CmdKind kind, CmdUI* ui) override;

private:
    QPointer<QWidget> rows_[2];
};

// One list of pane 3: a header window with its list over a model, owned or referenced.
class CPaneListWnd : public HeaderedListWnd {
public:
    CPaneListWnd(const QString& settingsKey, ColumnSet* columns, DSTableBase* model, bool ownsModel,
                 QWidget* parent = nullptr);
    ~CPaneListWnd() override;

    QString GetSettingsKey() override { return key_; }
    DSTableBase* GetModel() const { return model_; }

private:
    QString key_;
    DSTableBase* model_;
    std::unique_ptr<DSTableBase> owned_;
};

// Pending trades: its own PendingTradesCache.
class CGlassWnd final : public CPaneListWnd {
public:
    explicit CGlassWnd(DSConnectionManager& manager, QWidget* parent = nullptr);
};

// Confirmed trades: its own ConfirmedTradesCache, aged every 10 seconds; [CBQWnd] ColorTime and
// RemoveTime read when made and written when gone.
class CBQWnd final : public CPaneListWnd {
public:
    static constexpr int kAgeingTimerMs = 10000;

    explicit CBQWnd(DSConnectionManager& manager, QWidget* parent = nullptr);
    ~CBQWnd() override;

    // One tick of the ageing timer.
    void AgeRows();
    bool TimerRunning() const { return timer_.isActive(); }

protected:
    void timerEvent(QTimerEvent* e) override;

private:
    QBasicTimer timer_;
};

// Calls: theCallsCache (referenced; no model while it does not exist).
class CCallsHeaderWnd final : public CPaneListWnd {
public:
    explicit CCallsHeaderWnd(QWidget* parent = nullptr);
};

// Pane 3: pending trades, confirmed trades, calls.
class CMainPane3Wnd final : public CMainPaneRowsWnd {
public:
    explicit CMainPane3Wnd(DSConnectionManager* manager = nullptr);
    CGlassWnd* Pending() const { return pending_; }
    CBQWnd* Confirmed() const { return confirmed_; }
    CCallsHeaderWnd* Calls() const { return calls_; }

protected:
    std::vector<QSize> RowMinimums() const override;

private:
    CGlassWnd* pending_;
    CBQWnd* confirmed_;
    CCallsHeaderWnd* calls_;
};

// Pane 2: the upper tab strip over the lower one. The lower strip keeps its height when the window
// is resized (the upper strip takes the rest); its row is at most half the pane, and a page taller
// than that scrolls.
class CMainPane2Wnd final : public CFECurWnd {
public:
    static constexpr int kMinUpperRow = 8;
    static constexpr int kLowerAreaMinimum = 60;

    CMainPane2Wnd();

    CTabUpWnd* Upper() const { return up_; }
    CTabLoWnd* Lower() const { return lo_; }
    QScrollArea* LowerArea() const { return lowerArea_; }

    // Commands go to the strips, upper first.
    bool RouteToStrips(unsigned id, CmdKind kind, CmdUI* ui);
    // The upper strip's minimum over the smallest lower area.
    QSize GetMinSize();
    // Command 57649: both strips shown, the lower row as high as its tallest page (at most half).
    void RestoreLayout();
    // true: the upper row takes what the lower strip leaves; false: the lower strip fills the pane.
    void FitUpperRow(bool show);
    int UpperRowHeight() const;
    int LowerRowHeight() const;
    // An activated alert's item: the lower strip first, then the upper. 1 when a tab took it.
    int OnActivateTab(int code, CFEDataObject& item);
    // The upper strip's broadcast (every tab window's AcceptData).
    int Broadcast(const DataTransferObject* source, int keyState, int x, int y);

private:
    int LowerStripHeight();
    void UpdateLowerMinimum();
    int LowerRowFor(int clientHeight, int lowerHeight) const;
    void ApplyRows(int lower);

    QSplitter* splitter_ = nullptr;
    QScrollArea* lowerArea_ = nullptr;
    QPointer<CTabUpWnd> up_;
    QPointer<CTabLoWnd> lo_;
};

std::unique_ptr<MainPaneHook> MakeMainPane1();
std::unique_ptr<MainPaneHook> MakeMainPane2();
std::unique_ptr<MainPaneHook> MakeMainPane3();
