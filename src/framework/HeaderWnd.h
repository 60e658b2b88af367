#pragma once
// Header windows: the column captions above a list, the owner of the list's column set.
//
// - ListHeaderWnd shows a ColumnSet: a border dragged resizes its column, a caption dragged moves
//   its column (the view scrolls sideways while the pointer is held beyond an edge), a caption
//   dropped outside hides its column, a click sorts (flag 0x40), the context menu shows and hides
//   columns (commands 1209 + definition index) and opens the column chooser (1205). The layout is
//   read from [<settings key>Hdr] at creation and written back at destruction.
// - HeaderedListWnd is a ListHeaderWnd whose list (child 1002) is a CFEListWnd member.
// - FixedHeaderWnd shows a FixedColumnSet whose columns always fill the width.
//
// The sort column is kept as a definition index, so moving or hiding other columns never moves the
// arrow to another column.
#include "ColumnSet.h"
#include "CurWnd.h"
#include "ListWnd.h"

#include <QBasicTimer>
#include <QPointer>

#include <memory>

class QMenu;

// Header flags (they share the word with the window kind flags).
inline constexpr std::uint32_t HDR_CURRENCYCOLOR = 0x1; // background from the display currency
inline constexpr std::uint32_t HDR_SORT = 0x40;         // a click on a caption sorts
inline constexpr std::uint32_t HDR_FACETAIL = 0x80;     // area right of the columns in button face
inline constexpr std::uint32_t HDR_PINFIRST = 0x200;    // 30-pixel margin; first column pinned

inline constexpr unsigned ID_COLUMN_FIRST = 1209; // 1209 + definition index shows or hides it
inline constexpr unsigned ID_COLUMN_LAST = 1273;
inline constexpr unsigned ID_COLUMN_MORE = 1205;  // the column chooser
inline constexpr int kListChildId = 1002;

class ListHeaderWnd : public FeWidget {
public:
    // Takes the column set over (released with the window).
    ListHeaderWnd(std::uint32_t flags, ColumnSet* columns, QWidget* parent = nullptr);
    ~ListHeaderWnd() override;

    // The creation steps, once (also run at the first show): header height, stored layout, the list
    // child below the header, the background colour.
    void Create();
    bool IsCreated() const { return created_; }

    // ---- Hooks ----
    // The first non-empty settings key of a working window up the parents.
    virtual QString GetSettingsKey();
    virtual CFEListWnd* GetList();
    virtual void OnSortChanged(int definition, int descending);
    virtual void OnColumnResizing(int position);
    virtual void OnColumnResized(int position);
    virtual void OnColumnsChanged(int position);

    ColumnSet* GetColumns() const;
    std::uint32_t GetFlags() const { return flags_; }
    int GetHeaderHeight() const;
    COLORREF GetBackground() const { return background_; }
    // Sort state: the definition index (-1 none) and the direction.
    int GetSortDefinition() const { return sortDefinition_; }
    int IsDescending() const { return descending_; }
    void SetSort(int definition, int descending);
    // Visible position of the sort column, or -1.
    int GetSortColumn() const;

    // The context menu: one item per definition (command 1209 + d), a separator, "More...".
    std::unique_ptr<QMenu> BuildColumnMenu();
    void OnColumnCommand(unsigned id);
    void RunColumnChooser();

    // Sideways scrolling while a caption is held beyond an edge: one step of the timer (right =
    // timer 101), and the timer's current interval.
    void AutoScrollStep(bool right);
    int AutoScrollInterval() const { return scrollInterval_; }
    // Where a dragged caption would land for a point in client coordinates: a visible position,
    // or -1 (the column would be removed).
    int DropPosition(const QPoint& point) const;
    bool IsDragging() const { return dragWindow_ != nullptr; }

    QSize sizeHint() const override;
    // The colour notices (UM_OPTIONSCHANGED 57649, UM_CURRENCYLISTCHANGED) re-read the colour of a
    // header that shows its currency, before the window's own handling.
    std::intptr_t OnMessage(FeMessage& m) override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void timerEvent(QTimerEvent* e) override;
    bool event(QEvent* e) override;

    void SetBackground(COLORREF color);
    // With HDR_CURRENCYCOLOR: the colour of the currency the header shows.
    void SetCurrencyBackground(const QString& code);
    // The list's horizontal scroll bar and both windows repainted after a change of the columns.
    void ColumnsChanged();

private:
    std::intptr_t OnSetCurrency(std::uintptr_t wparam);
    void PlaceList();
    void EndDrag();
    void ShowMarks(int position);
    void HideMarks();
    LogFont CaptionFont() const;

    std::uint32_t flags_;
    ColumnSetPtr columns_;
    QString section_; // [<key>Hdr], fixed at creation
    bool created_ = false;
    bool forwarding_ = false;
    COLORREF background_ = 0xFFFFFF;
    QString currency_;         // the currency whose colour the header shows (HDR_CURRENCYCOLOR)
    bool hasCurrency_ = false; // white until a currency is known
    int resizeColumn_ = -1;
    int dragColumn_ = -1;
    int sortDefinition_ = -1;
    int descending_ = 0;
    bool captured_ = false;
    QPoint pressPoint_;
    int minWidth_ = 6;
    int dropPosition_ = -1;
    QBasicTimer scrollTimer_;
    bool scrollRight_ = false;
    int scrollInterval_ = 1000;
    QPointer<QWidget> dragWindow_;
    QPointer<QWidget> marks_[2];
};

class HeaderedListWnd : public ListHeaderWnd {
public:
    HeaderedListWnd(std::uint32_t flags, ColumnSet* columns, QWidget* parent = nullptr);
    ~HeaderedListWnd() override;

    // The list's settings key; when it has none, the key of the nearest framework window above.
    QString GetSettingsKey() override;
    CFEListWnd* GetList() override { return list_; }
    LogFont GetLogFont() { return list_->GetLogFont(); }
    std::uint32_t GetMenuFlags() { return list_->GetMenuFlags(); }
    void SetMenuFlags(std::uint32_t bits) { list_->SetMenuFlags(bits); }
    ViewRateMenu& GetRateMenu() { return list_->GetRateMenu(); }

protected:
    // Subclasses with a list of their own kind pass it here (it becomes a child of the header).
    HeaderedListWnd(std::uint32_t flags, ColumnSet* columns, QWidget* parent, CFEListWnd* list);

private:
    CFEListWnd* list_;
};

class FixedHeaderWnd : public CFECurWnd {
public:
    // Takes the column set over.
    FixedHeaderWnd(std::uint32_t flags, FixedColumnSet* columns, QWidget* parent = nullptr);
    ~FixedHeaderWnd() override;

    virtual CFEListWnd* GetList();
    virtual void PaintHeader(QPainter& painter);
    FixedColumnSet* GetColumns() const;

    QSize GetPreferredSize() override;
    void PaintContent(QPainter& painter) override;
    bool OnCmdMsg(unsigned id, CmdKind kind, CmdUI* ui) override;
    QSize minimumSizeHint() const override;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;

private:
    ColumnSetPtr columns_;
    int dragBorder_ = -1;
};
