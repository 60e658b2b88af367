#pragma once
// The column chooser: one line per column (the visible ones in display order, then the hidden
// definitions), each shown or hidden, with a width in characters or automatic, and an alignment.
// ColumnChooserState holds the lines and their rules without a widget; CColumnChooserDlg is the
// dialog over it.
#include <QDialog>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class ColumnSet;
class QButtonGroup;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

struct ChooserLine {
    int definition = 0;
    QString name;
    bool shown = false;
    bool pinned = false;        // the pinned first column (third check state): always shown, never moved
    int width = 0;              // pixels; -1 = automatic
    std::uint32_t alignment = 0; // 0 left, 1 centre, 2 right
};

class ColumnChooserState {
public:
    static constexpr int kMinChars = 2;
    static constexpr int kMaxChars = 1024;

    // What the dialog's controls say about one line.
    struct Data {
        bool automatic = false;
        int chars = 0;
        bool shown = false;
        std::uint32_t alignment = 0;
    };

    ColumnChooserState(const ColumnSet& set, bool pinFirst, int charWidth);

    const std::vector<ChooserLine>& Lines() const { return lines_; }
    int Selected() const { return selected_; }
    int CharWidth() const { return charWidth_; }

    // The controls' values for a line.
    Data DataOf(int line) const;
    // Stores the controls' values into the selected line; false (nothing changed) when a fixed width
    // lies outside 2 to 1024 characters.
    bool Store(const Data& data);
    // Stores the selected line, then selects another; false (the selection stays) when the store
    // failed.
    bool Select(int line, const Data& current);
    bool CanUp(int line) const;
    bool CanDown(int line) const;
    // Swap the selected line with its neighbour; it stays selected.
    void MoveUp();
    void MoveDown();
    void SetShown(int line, bool shown);

    // The visible columns become the shown lines in order; an automatic width is the widest cell
    // text of the column + 6, at least two characters.
    void Apply(ColumnSet& set, const std::function<int(int definition)>& maxCellWidth) const;

private:
    std::vector<ChooserLine> lines_;
    int selected_ = 0;
    int charWidth_;
};

class CColumnChooserDlg : public QDialog {
public:
    // Control ids of the dialog.
    enum : int {
        IDC_LIST = 1240,
        IDC_UP = 1241,
        IDC_DOWN = 1242,
        IDC_SHOW = 1243,
        IDC_HIDE = 1244,
        IDC_WIDTH = 1245,
        IDC_LEFT = 1247,
        IDC_CENTRE = 1248,
        IDC_RIGHT = 1249,
        IDC_FIXEDWIDTH = 1235,
        IDC_AUTOWIDTH = 1236,
    };

    CColumnChooserDlg(ColumnChooserState& state, QWidget* parent = nullptr);

    void accept() override;

private:
    ColumnChooserState::Data ReadControls() const;
    void ShowLine(int line);
    void FillList();
    void UpdateButtons();
    void OnRowChanged(int row);

    ColumnChooserState& state_;
    QListWidget* list_;
    QPushButton* up_;
    QPushButton* down_;
    QPushButton* show_;
    QPushButton* hide_;
    QLineEdit* width_;
    QRadioButton* align_[3];
    QRadioButton* fixed_;
    QRadioButton* automatic_;
    bool filling_ = false;
};
