#pragma once
// The main window's status line (child 1255): the message pane, the connection state in colour,
// up to ten user panes with registry values (statistics with rising and falling colours), the
// server time and date, and the load progress bar over the connection pane.
#include "FeWindow.h"
#include "Profile.h"
#include "StatusPanes.h"

#include <QStatusBar>

#include <functional>
#include <vector>

class QProgressBar;
class QMainWindow;
class ProfileWriteGuard;

// One coloured piece of a pane's text.
struct PaneSegment {
    QString text;
    COLORREF color = kStatusNormal;
    friend bool operator==(const PaneSegment&, const PaneSegment&) = default;
};

class CStatus : public FeWindowOf<QStatusBar> {
public:
    static constexpr unsigned kId = 1255;
    static constexpr int kRefreshMs = 2000;
    static constexpr int kProgressId = 100;

    // The descriptors are loaded from the profile at once.
    explicit CStatus(ProfileFile profile, ProfileWriteGuard& guard);
    ~CStatus() override;

    // Becomes the frame's status bar (id 1255), starts the refresh timer and sets the indicators.
    bool Create(QMainWindow* parent);

    // The descriptors in display order.
    const std::vector<StatusPane>& Panes() const { return panes_; }
    void SetPanes(std::vector<StatusPane> panes);
    void LoadPanes();
    void SavePanes();
    void ApplyIndicators();
    int PaneIndex(unsigned id) const; // -1 when unknown

    // Texts of the panes (the message pane has id 0).
    void SetPaneText(unsigned id, const QString& text);
    QString PaneText(unsigned id) const;
    // The message pane's text (the server status texts).
    void SetMessageText(const QString& text) { SetPaneText(0, text); }

    // A user pane's text: title + formatted registry value; empty for an unknown id or a missing row.
    QString GetPaneText(unsigned id) const;
    // The pane's width becomes the text's width plus 4; with fit the first pane is narrowed when the
    // panes no longer fit.
    void SetPaneWidth(unsigned id, const QString& text, bool fit);
    int PaneWidth(int index) const;

    // What a pane shows, piece by piece with colours (statistics records are updated). Empty when
    // an owner-drawn pane's registry row is missing.
    std::vector<PaneSegment> PaneSegments(int index);
    QRect PaneRect(int index) const;
    // The pane whose tip covers the point (from index 1 on), or -1.
    int HitTestPane(const QPoint& p) const;

    // Load progress: percent up to 100 shows the bar (position percent + 5 of 105), above removes it.
    void SetProgress(int percent);
    void RepositionProgress();
    QProgressBar* ProgressBar() const { return progress_; }

    // The server's clock and the registry (tests replace them).
    void SetServerClock(std::function<PackedTime()> now) { serverNow_ = std::move(now); }
    void SetRegistryLookup(RegistryLookup lookup) { lookup_ = std::move(lookup); }
    PackedTime ServerNow() const;
    StatisticsTracker& Statistics() { return stats_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void timerEvent(QTimerEvent* e) override;
    bool event(QEvent* e) override;

private:
    std::optional<QString> Lookup(const StatusPane& p) const;
    int TextWidth(const QString& text) const;

    ProfileFile profile_;
    ProfileWriteGuard& guard_;
    std::vector<StatusPane> panes_;
    std::map<unsigned, QString> texts_;
    QProgressBar* progress_ = nullptr;
    StatisticsTracker stats_;
    int refreshTimer_ = 0;
    std::function<PackedTime()> serverNow_;
    RegistryLookup lookup_;
};

// The one status line while the main frame exists (null otherwise).
CStatus* TheStatus();
