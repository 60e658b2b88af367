#pragma once
// A row of folder-style tabs drawn by the program itself. A dialog places it over a placeholder
// control, loads the titles from one resource string (pieces separated by newlines) and hears of a
// click on another tab through WM_NOTIFY (code FTN_TABCHANGED) sent to its parent.
//
// FolderTabRow is the widget-free part: the tabs, their outlines, the layout, hit test, selection
// with the areas it invalidates, and the painting order. CFolderTabCtrl is the widget over it.
#include "ColorRef.h"
#include "FontRecord.h"

#include <QPolygon>
#include <QRect>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

inline constexpr unsigned WM_NOTIFY = 0x004E;
// The notification code of a click that selected another tab.
inline constexpr unsigned FTN_TABCHANGED = 1;
// Flags bit 0: a raised frame below the tab row.
inline constexpr std::uint32_t FTS_FRAME = 0x1;

struct FolderTabItem {
    QString text;
    QRect rect;         // in the row
    QRect raisedRect;   // rect widened by 2 left and right and raised by 2 at the top
    QPolygon region;    // the outline of rect
    QPolygon raisedRegion;
    COLORREF color = GetSysColor(COLOR_BTNFACE);
};

// What the parent receives (wparam = the control id, lparam = a pointer to this).
struct FolderTabNotify {
    QWidget* from = nullptr;
    int idFrom = 0;
    unsigned code = FTN_TABCHANGED;
    int index = -1;
    const FolderTabItem* tab = nullptr;
};

// The six-point outline of a tab rectangle (right and bottom exclusive), as filled and hit-tested.
QPolygon FolderTabOutline(const QRect& r);

// The titles of a tab string: the pieces between newlines (a trailing newline gives a last, empty
// title); none for an empty text.
std::vector<QString> SplitTabTitles(const QString& text);

class FolderTabRow {
public:
    // Sizes of the platform's menu bar the row is measured in, in pixels.
    static constexpr int kMenuBarHeight = 20;
    static constexpr int kMenuButtonHeight = 19;

    int AddTab(const QString& text);
    int Count() const { return static_cast<int>(tabs_.size()); }
    // The item, or null out of range.
    const FolderTabItem* GetTab(int index) const;
    void Clear() { tabs_.clear(); selected_ = 0; }

    // Lays the tabs out with the font (text widths from the program's text measurer).
    void Layout(const LogFont& font);
    int RowWidth() const { return rowWidth_; }

    int Selected() const { return selected_; }
    // -1 for an index out of range, the index when it is already selected; otherwise the selection
    // moves and the raised rectangles to repaint are added to `invalidated` (by tab index): the old
    // selection's neighbours, the old selection, the new one.
    int Select(int index, std::vector<int>* invalidated = nullptr);

    // The first tab, in order, whose (unselected) outline holds the point; -1 when none or the
    // point lies outside the client area.
    int HitTest(const QPoint& p, const QRect& client) const;

    // The tabs painting draws, in order: every tab but the selected one until the first that ends
    // beyond clientRight (drawn, then the loop stops); the selected one last when the loop reached it.
    std::vector<int> PaintOrder(int clientRight) const;

    void SetBackground(COLORREF color);
    COLORREF Background() const { return background_; }

private:
    std::vector<FolderTabItem> tabs_;
    int selected_ = 0;
    int rowWidth_ = 0;
    COLORREF background_ = GetSysColor(COLOR_BTNFACE);
};

class CFolderTabCtrl : public QWidget {
public:
    explicit CFolderTabCtrl(QWidget* parent = nullptr);
    ~CFolderTabCtrl() override;

    // Makes the control a child of the parent over the rectangle, with the control id and the flags
    // (FTS_FRAME); its fonts are the platform's dialog font whose lines are the menu button height
    // less 4 high.
    virtual bool Create(const QRect& rect, QWidget* parent, int id, std::uint32_t flags);
    // Takes the place of the dialog's control of that id (which is deleted), with FTS_FRAME; false
    // when the dialog has no such control.
    bool CreateOverControl(int controlId, QWidget* dialog);
    // Loads the titles from a resource string; false, no tab added, when it cannot be loaded or is
    // empty.
    virtual bool LoadTabs(unsigned stringId);
    // The same from a text.
    bool LoadTabsFromText(const QString& text);

    int AddTab(const QString& text);
    const FolderTabItem* GetTab(int index) const { return row_.GetTab(index); }
    int GetTabCount() const { return row_.Count(); }
    int GetSelectedTab() const { return row_.Selected(); }
    // Selects a tab without notifying; -1 out of range.
    int SelectTab(int index);
    void SetBackground(COLORREF color);
    const FolderTabRow& Row() const { return row_; }
    std::uint32_t Flags() const { return flags_; }
    const LogFont& NormalFont() const { return normalFont_; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    void DrawTab(QPainter& p, int index, bool selected);
    void Relayout();

    FolderTabRow row_;
    std::uint32_t flags_ = 0;
    LogFont normalFont_;
    LogFont selectedFont_;
};
