#pragma once
// The Tabs Order dialog: which tabs a strip shows and in which order. Titles move between the
// visible list (5946) and the hidden list (5950) with the buttons 1000 (show) and 1034 (hide), the
// visible block moves with 5392 (up) and 5394 (down), and titles are dragged between and within the
// lists in the "QELTabOrderFormat" drag format. The strip fills the dialog, runs it and rebuilds
// its tabs from GetVisibleTitles and GetHiddenTitles.
//
// The lists' state (rows, selection, drag marks, the insertion mark) lives in TabOrderList and
// TabsOrderModel, without widgets; the dialog mirrors it in two list boxes.
#include <QDialog>
#include <QListWidget>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QMimeData;
class QPushButton;
class QTimer;

inline constexpr int IDC_TABS_VISIBLE = 5946;
inline constexpr int IDC_TABS_HIDDEN = 5950;
inline constexpr int IDC_TABS_SHOW = 1000;
inline constexpr int IDC_TABS_HIDE = 1034;
inline constexpr int IDC_TABS_UP = 5392;
inline constexpr int IDC_TABS_DOWN = 5394;
inline constexpr int IDD_TABS_ORDER = 5773;

struct TabOrderRow {
    QString title;
    bool selected = false;
    bool marked = false; // part of a drag that started in this list
};

// One list of the dialog.
class TabOrderList {
public:
    explicit TabOrderList(bool append) : append_(append) {}

    bool Appends() const { return append_; }
    int Count() const { return static_cast<int>(rows_.size()); }
    const std::vector<TabOrderRow>& Rows() const { return rows_; }
    QStringList Titles() const;
    QStringList SelectedTitles() const;
    std::vector<int> Selection() const;
    bool HasSelection() const;
    // A selection of one block without gaps.
    bool SelectionIsBlock() const;
    void Select(int row, bool on = true);
    void SetSelection(const std::vector<int>& rows);
    void ClearSelection();
    void Insert(int row, const QString& title, bool selected = false);
    void Append(const QString& title, bool selected = false) { Insert(Count(), title, selected); }
    QString Remove(int row);

    // Drag source: marks the selected rows; after a move the marked rows go (from the bottom up),
    // otherwise the marks are cleared.
    void MarkSelected();
    void EndDrag(bool moved);
    bool DragSource() const { return dragSource_; }

    // Drop: clears the selection, then appends the titles (hidden list) or inserts them from the row
    // on (visible list); each new row is selected.
    void Drop(const QStringList& titles, int row);

    // The insertion mark during a drag over the list (-1 none). Nothing in an appending list or for
    // the row already marked; when the drag started here and the selection is one block, the rows
    // from its first row to one past its last change nothing (a drop there moves nothing). True when
    // the mark changed.
    bool ShowInsertMark(int row);
    int InsertMark() const { return insertMark_; }
    void ForgetInsertMark() { insertMark_ = -1; }

private:
    bool append_;
    bool dragSource_ = false;
    int insertMark_ = -1;
    std::vector<TabOrderRow> rows_;
};

// The two lists and the buttons' rules.
class TabsOrderModel {
public:
    TabOrderList visible{false};
    TabOrderList hidden{true};

    bool CanShow() const { return hidden.HasSelection(); }
    bool CanHide() const { return visible.HasSelection(); }
    bool CanMoveUp() const;
    bool CanMoveDown() const;
    // The commands; each does nothing without a selection in its source list.
    void Show();     // 1000
    void Hide();     // 1034
    void MoveUp();   // 5392
    void MoveDown(); // 5394
};

class CTabOrderListBox;

class CTabsOrderDlg : public QDialog {
public:
    CTabsOrderDlg();
    ~CTabsOrderDlg() override;

    // Filled by the strip before the run: label position -> title, and the titles without a tab.
    std::map<int, QString>& VisibleInput() { return visibleInput_; }
    QStringList& HiddenTitles() { return hiddenTitles_; }

    // Fills the lists and runs the dialog modally (through the runner when one is set); 1 for OK.
    int RunModal(const std::function<int(CTabsOrderDlg&)>& runner = {});

    // The input's hidden titles, then (after OK) the hidden list top to bottom.
    const QStringList& GetHiddenTitles() const { return hiddenTitles_; }
    // The visible list top to bottom (after OK).
    const QStringList& GetVisibleTitles() const { return visibleResult_; }

    TabsOrderModel& Model() { return model_; }
    CTabOrderListBox* VisibleList() const { return visibleList_; }
    CTabOrderListBox* HiddenList() const { return hiddenList_; }
    QPushButton* Button(int id) const;

    // The commands (also the buttons' clicks).
    void OnCommand(int id);
    void OnOK();
    void accept() override { OnOK(); }

    // Drag and drop between the lists (the list boxes' mouse and drop handlers call these).
    std::unique_ptr<QMimeData> BeginDrag(CTabOrderListBox* list);
    void EndDrag(CTabOrderListBox* list, bool moved);
    // False (nothing changed) when the data holds no titles in the drag format.
    bool DropData(CTabOrderListBox* list, const QMimeData* data, int row);

    // Mirrors the model in the list boxes and updates the buttons.
    void Refresh();
    void UpdateButtons();

private:
    void InitDialog();
    void BuildForm();
    void TakeSelection(CTabOrderListBox* list);
    TabOrderList& ListModel(CTabOrderListBox* list);

    TabsOrderModel model_;
    std::map<int, QString> visibleInput_;
    QStringList hiddenTitles_;
    QStringList visibleResult_;
    CTabOrderListBox* visibleList_ = nullptr;
    CTabOrderListBox* hiddenList_ = nullptr;
    bool filled_ = false;
    bool refreshing_ = false;
};

// A list of the dialog: multiple selection, a click on a selected row held back so that a drag keeps
// a multi-row selection, drags in the tab-order format, an insertion mark and auto-scroll while a
// drag hovers over its top row.
class CTabOrderListBox : public QListWidget {
public:
    static constexpr int kAutoScrollTimer = 1000;
    static constexpr int kAutoScrollMs = 700;

    CTabOrderListBox(CTabsOrderDlg* dialog, bool append);

    bool Appends() const { return append_; }
    // The drop row under a point of the viewport (see the rules in the source).
    int RowFromPoint(const QPoint& p);
    bool AutoScrollRunning() const;
    // One tick of the auto-scroll.
    void OnAutoScroll();

    // What the drag events do, at a point of the viewport: the drag over (true when the data can be
    // dropped; it shows the insertion mark), the drop (false: refused) and the leave.
    bool DragOver(const QPoint& p, const QMimeData* data);
    bool DropAt(const QPoint& p, const QMimeData* data);
    void DragLeave();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dragLeaveEvent(QDragLeaveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void SetInsertMark(int row);
    void StartDrag();

    CTabsOrderDlg* dialog_;
    bool append_;
    bool clickFlag_ = true;
    std::unique_ptr<QMouseEvent> heldPress_;
    QTimer* scrollTimer_;
};
