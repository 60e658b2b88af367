#pragma once
// Four lists that each change one aspect of the virtual list:
//
// - CMultiRowListWnd: rows come in groups; a group row spans the whole width and folds and unfolds
//   (arrow keys, numeric-pad + and -, a click in the margin); child rows hang on tree lines. The
//   model's grouped operations are its checked-row operations: IsRowChecked(line, folded) answers
//   whether the line is a group row and its folded mark, SetRowChecked and SetAllChecked fold and
//   unfold, MapIndex turns a row index of a notice into a display line.
// - CBSOListWnd: the list may have no current row (-1); deleting the current row leaves none and
//   tells nobody.
// - CFEListRAWnd: the current row is anchored by its row id: after a reload or any change the same
//   row is current again, wherever it moved.
// - CFEListFilterWnd: typed characters go to the filter edit of the list's host (UM_FILTERKEY)
//   instead of the type-ahead search.
#include "ListWnd.h"

class CMultiRowListWnd : public CFEListWnd {
public:
    explicit CMultiRowListWnd(std::uint32_t flags = 0, QWidget* parent = nullptr);
    ~CMultiRowListWnd() override;

    void PaintContent(QPainter& painter) override;
    // As painted here: a group row's text across the whole row, a child row's from column 1 on.
    std::vector<CutListCell> FindCutCells() override;
    // Redraws only when the row's display line is shown (a row in a folded group is not).
    void OnRowInsertedOrDeleted(std::int32_t row, std::int32_t kind) override;

protected:
    void OnModelMove(std::int32_t first, std::int32_t last) override;
    void OnModelUpdate(std::int32_t row) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    void PaintGroupRow(QPainter& painter, std::int32_t row, int y, bool highlighted, bool collapsed,
                       bool nextIsGroup);
};

class CBSOListWnd : public CFEListWnd {
public:
    // The list starts without a current row.
    explicit CBSOListWnd(std::uint32_t flags = 0, QWidget* parent = nullptr);
    ~CBSOListWnd() override;
};

class CFEListRAWnd : public CFEListWnd {
public:
    explicit CFEListRAWnd(std::uint32_t flags = 0, QWidget* parent = nullptr);
    ~CFEListRAWnd() override;

    // Selects the row (with a notice) and anchors it.
    virtual void SelectAndAnchor(std::int32_t row);
    // Remembers the current row's id (when the anchor is not valid, or with force).
    void AnchorCurrentRow(bool force);
    // Makes the anchored row current again; when it is gone, row 0 becomes current and anchored,
    // with a notice.
    void RestoreAnchoredRow(bool force);
    std::int32_t GetAnchorId();

    void SetModel(DSTableBase* model) override;

protected:
    void RecomputeIndices() override;
    void OnModelReset() override;
    void OnModelMove(std::int32_t first, std::int32_t last) override;
    void OnModelInsert(std::int32_t row) override;
    void OnModelDelete(std::int32_t row) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    // Puts the current row back on the anchored row when it still exists (no notice).
    void FollowAnchor();
    void BringCurrentIntoView();

    std::int32_t anchorId_ = -1;
    bool anchorValid_ = false;
};

// UM_FILTERKEY, sent to the parent of the list's parent: wparam = the Windows-style key code
// (48-57 digits, 65-90 letters, 96-105 numeric-pad digits, 186-192 and 219-222 punctuation),
// lparam = the repeat count in the low 16 bits and the typed character (UTF-16) in the high 16
// bits, so that the receiver can replay the key into its edit.
class CFEListFilterWnd : public CFEListWnd {
public:
    explicit CFEListFilterWnd(std::uint32_t flags = 0, QWidget* parent = nullptr);
    ~CFEListFilterWnd() override;

    // The key code a key event forwards, or 0 when the list handles the key itself.
    static int FilterKeyCode(const QKeyEvent& e);

protected:
    void keyPressEvent(QKeyEvent* e) override;
};
