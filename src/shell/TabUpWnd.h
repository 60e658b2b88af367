#pragma once
// The tab strips of the main window's second pane. The upper strip holds the market and
// reference-data windows, with the alert box and the hot line below its pages; the lower strip
// (TabLoWnd.h) holds the order-entry and administration dialogs. Both make their tabs from the titles
// kept in the profile ([TabUpWnd] / [TabLoWnd] VisibleTabs), activate a tab by its command (the
// menu item shows a radio mark while it is current), let the user hide, show and reorder tabs in the
// Tabs Order dialog (command 1976, also from the strip's right-click menu) and write the order back
// when they are destroyed.
#include "TabCtrl.h"
#include "TabEntry.h"
#include "TabPages.h"

#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CFEDataObject;
class CTabsOrderDlg;
class QMenu;

// The market-maker notice for the alerts (wparam: the notice's text handle).
inline constexpr unsigned UM_MMNOTICE = 0x4F5;

inline constexpr unsigned ID_TABS_ORDER = 1976;
inline constexpr unsigned ID_TOGGLE_ALERT_BOX = 5440;
inline constexpr unsigned ID_ALERTS_MANAGER = 5441;
inline constexpr unsigned ID_ASSETS_HISTORY = 5389;
inline constexpr unsigned ID_DEACTIVATE_ORDERS = 5486;
inline constexpr unsigned ID_RESTORE_ORDERS = 5488;
inline constexpr unsigned ID_UPPER_IGNORED = 6038;
// The strips' own command id (the window menu's separator) and the bottom windows' control ids.
inline constexpr unsigned kTabStripCommandId = 1040;
inline constexpr int kHotLineControlId = 1001;
inline constexpr int kAlertBoxControlId = 1002;
inline constexpr int kHotLineHelpId = 14;

namespace vorna::detail {

// What both strips share: the entries, the lookups by title, the activate commands, the right-click
// menu, the Tabs Order rebuild and the saving of the visible tabs.
class TabStrip : public CFETabCtrl {
public:
    TabStrip(QString section, QWidget* parent);
    ~TabStrip() override;

    // The section of the stored list ("TabUpWnd" / "TabLoWnd").
    const QString& Section() const { return section_; }

    // Selects the label of the tab; nothing when there is no such tab.
    virtual void ActivateTab(const QString& title);
    QWidget* FindWindowByTitle(const QString& title) const;
    bool HasTab(const QString& title) const;
    // The index in the entry vector (sorted by title once creation is complete), or -1.
    int FindTabIndex(const QString& title) const;
    const std::vector<TabEntry>& Entries() const { return entries_; }
    // Every factory title, in table order.
    const QStringList& AllTitles() const { return allTitles_; }
    // The titles that have a label, in label order.
    QStringList LabelTitles() const;

    // Destroys the tab's window and erases its entry (its label must be gone already).
    void RemoveTab(const QString& title);
    // Writes [section] VisibleTabs from the labels and deletes every tab window (the destructor runs
    // it; once).
    void SaveVisibleTabs();

    // Command 1976: the Tabs Order dialog; true when it ended with OK and the strip was rebuilt.
    virtual bool RunTabsOrder();
    // The right-click menu: one item, 1976 "&Tabs Order...".
    std::unique_ptr<QMenu> MakeStripMenu();

    // The main window's hook to rebuild its window menu after a Tabs Order.
    void SetMenuRebuild(std::function<void()> hook) { menuRebuild_ = std::move(hook); }

    std::uint16_t GetCommandId() override { return kTabStripCommandId; }
    QString GetTitle() override { return QString(); }

    // How the modal Tabs Order dialog runs (tests script it); empty restores exec().
    using TabsOrderRunner = std::function<int(CTabsOrderDlg&)>;
    static void SetTabsOrderRunner(TabsOrderRunner runner);

protected:
    // The factory: makes the window of the title with the label position.
    virtual TabEntry CreateTab(const QString& title, int position) = 0;
    // Adds the label of the entry at the end.
    virtual void InsertTab(const TabEntry& entry);
    // Builds the entries and labels from the stored text (creation steps of both strips). make is
    // called per title in table order, between the titles of the table's two halves when split > 0.
    void BuildTabs(const QStringList& factoryTitles, const QString& stored, int split = 0,
                   const std::function<void()>& between = {});
    void SortEntries();
    // Registers each activate command and its radio-mark update.
    void AddActivateCommand(std::uint16_t command, const QString& title);
    // Deletes every label.
    void DeleteAllLabels();
    // Applies the dialog's result; false when the dialog did not end with OK.
    bool ApplyTabsOrder();
    void RebuildMenu();

    void contextMenuEvent(QContextMenuEvent* e) override;

    std::vector<TabEntry> entries_;
    QStringList allTitles_;

private:
    TabEntry* FindEntry(const QString& title);
    const TabEntry* FindEntry(const QString& title) const;

    QString section_;
    bool sorted_ = false;
    bool saved_ = false;
    std::function<void()> menuRebuild_;
};

// The control ids of tab windows: one counter for the whole run, above the hot line and alert box.
int NextTabControlId();

} // namespace vorna::detail

class CTabUpWnd : public vorna::detail::TabStrip {
public:
    explicit CTabUpWnd(QWidget* parent = nullptr);
    ~CTabUpWnd() override;

    // Builds the strip in the parent over the rectangle: the tabs, the hot line and the alert box.
    int Create(QWidget* parent, const QRect& rect, int controlId);

    TabEntry CreateTab(const QString& title, int position) override;
    QSize GetRequiredSize();
    // Every tab window's AcceptData with the same arguments, results ignored; 1.
    int AcceptData(const DataTransferObject* source, int keyState, int x, int y) override;

    // Code 6 opens the News tab and hands it the item. 1 when the News window took it, else 0 (also
    // for every other code and a strip without a window).
    static int OpenTabWithItem(int code, CTabUpWnd* strip, CFEDataObject* item);

    AlertsHost* Alerts() const { return alerts_.get(); }
    HotLineHost* HotLine() const { return hotLine_.get(); }
    // The colour group of label i (0 past the end).
    std::int32_t LabelColorGroup(int index) const;

    // The re-layout a tab window gets after a Tabs Order (the grids of the quote and aggregated
    // orders tabs); registered by the window's maker.
    using Relayout = std::function<void(QWidget* window)>;
    static void RegisterRelayout(const QString& title, Relayout relayout);
    // How a tab window takes the lower strip it opens order pages in (the quote and aggregated
    // orders grids); registered by the window's maker, called by the pane after both strips exist.
    using OrderTabsSetter = std::function<void(QWidget* window, QWidget* lowerStrip)>;
    static void RegisterOrderTabs(const QString& title, OrderTabsSetter setter);
    // Hands the lower strip to the tab of the title; false when the tab or its setter is missing.
    bool SetOrderTabs(const QString& title, QWidget* lowerStrip);

    bool RunTabsOrder() override;
    // Lays the grids of the quote and aggregated-orders tabs out again.
    void RelayoutGrids();

protected:
    void InsertTab(const TabEntry& entry) override;
    void ShowPage(int index) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void InstallCommands();
    void Layout();
    // The rectangle the pages fill: the display area less the hot line and the alert box.
    QRect PageRect() const;
    void PaintLabels();

    std::unique_ptr<HotLineHost> hotLine_;
    std::unique_ptr<AlertsHost> alerts_;
    std::vector<std::int32_t> labelGroups_; // per label index
    bool alertsStarted_ = false;
};
