#pragma once
// Column models of the list windows. A list paints its cells column by column from its column set;
// the header windows paint, resize, move, hide and show columns through it.
//
// - ColumnSet: definitions of which any subset is visible, in any order, at any width; a wide set
//   scrolls sideways. Its layout is kept in the profile section [<key>Hdr].
// - FixedColumnSet: at most 64 columns, all visible in definition order, each between a minimum and
//   a maximum width; the set stretches or shrinks its columns to fill the window.
//
// Both derive from ColumnSetBase, the operations a list window needs. Positions handed to the
// operations are visible positions (ColumnSet) or column numbers (FixedColumnSet). Sets are used on
// the user-interface thread only.
#include "FontRecord.h"

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class CurRate;
class DSTableBase;
class ProfileFile;
class ProfileWriteGuard;
class QPainter;

// Kind bits of a column. The low bits are the text-drawing bits: list cells are drawn with the kind
// plus single line, vertically centred, end ellipsis, no prefix; header captions with the kind plus
// single line, vertically centred, end ellipsis.
inline constexpr std::uint32_t kColumnLeft = 0x0;
inline constexpr std::uint32_t kColumnCentre = 0x1;
inline constexpr std::uint32_t kColumnRight = 0x2;
inline constexpr std::uint32_t kColumnAlignMask = 0x3;
inline constexpr std::uint32_t kColumnNoClip = 0x100;
// ColumnSet only: the column goes to the front when a stored layout is read.
inline constexpr std::uint32_t kColumnFirst = 0x1000000;

// A list draws a cell's text (and a header its caption) this many pixels inside either edge of the
// column; a column's starting width leaves this room on both sides of its sample.
inline constexpr int kCellTextPadding = 3;
// The font of the list headers' captions (the desktop's general font).
LogFont HeaderCaptionLogFont();
// The pixels a column of that width leaves for its text.
inline constexpr int CellTextRoom(int columnWidth) { return columnWidth - 2 * kCellTextPadding; }

// Horizontal alignment of a kind (left, centre or right) as Qt flags.
Qt::Alignment ColumnAlignment(std::uint32_t kind);
// The alignment letter of the stored layout: "R" with bit 1, else "C" with bit 0, else "L".
QChar ColumnAlignmentLetter(std::uint32_t kind);

// Static definition of one column of a concrete set.
struct ColumnRecord {
    const char16_t* sample; // its width sets the starting (and minimum) width
    int factor;             // FixedColumnSet: maximum = minimum times factor; unused by ColumnSet
    std::uint32_t kind;
    const char16_t* name; // caption and key in the stored layout
};

// One column of a ColumnSet.
struct ColumnEntry {
    std::uint32_t flags = 0; // kind bits
    int index = 0;           // position in the definition list
    int width = 0;           // pixels
    QString name;            // caption and key
};

// What a list window asks of its column set, and the operations both kinds of set share.
class ColumnSetBase {
public:
    ColumnSetBase() = default;
    ColumnSetBase(const ColumnSetBase&) = delete;
    ColumnSetBase& operator=(const ColumnSetBase&) = delete;
    virtual ~ColumnSetBase() = default;

    // Builds the columns from their definitions: the one routine every set is built by.
    virtual void InitFromRecords(int count, const ColumnRecord* records) = 0;
    template <std::size_t N>
    void InitFromTable(const ColumnRecord (&records)[N])
    {
        InitFromRecords(int(N), records);
    }
    // The same from parallel arrays, packed into definitions.
    void InitFromArrays(int count, const char16_t* const* samples, const int* factors, const std::uint32_t* kinds,
                        const char16_t* const* names);

    // Number of visible columns (ColumnSet) or of columns (FixedColumnSet).
    virtual int GetCount() const = 0;
    // FixedColumnSet stretches or shrinks to the width; ColumnSet does nothing.
    virtual void FitToWidth(int width);
    // ColumnSet: left margin plus the visible widths; FixedColumnSet: sum of the widths.
    virtual int GetTotalWidth() const = 0;
    virtual void SetWidth(int i, int width) = 0;
    virtual int GetWidth(int i) const = 0;
    virtual QString GetName(int i) const = 0;
    virtual std::uint32_t GetKind(int i) const = 0;
    virtual int GetHeaderHeight() const { return headerHeight_; }
    virtual void SetHeaderHeight(int height) { headerHeight_ = height; }
    // Moves a rectangle's left and right (a point's x) by the scroll offset: added when back is
    // false, subtracted when true.
    virtual void ShiftRect(QRect& rect, bool back) const;
    virtual void ShiftPoint(QPoint& point, bool back) const;
    // 0 or negative: how far the columns are scrolled to the left, in pixels.
    virtual void SetScrollOffset(int x) { scrollOffset_ = x; }
    virtual int GetScrollOffset() const { return scrollOffset_; }
    // Definition index of the column at position i (the column number itself for a fixed set): the
    // column number the list model's cell texts are asked with.
    virtual int GetDefinitionIndex(int i) const = 0;
    // A concrete set may measure its columns again in the list's own font; the base does nothing.
    virtual void SetFont(const LogFont& font);
    // Deletes the set (a shared set counts its holders instead).
    virtual void Release();

    // Pixels reserved before the first column (0 unless a header asks for a margin).
    int GetLeftMargin() const { return leftMargin_; }

    // ---- Helpers for the list window (not part of the virtual set) ----

    // x of the left edge of column i: left margin + scroll offset + widths of the columns before it.
    int GetColumnLeft(int i) const;
    // The column under x (scroll offset and margin counted), or -1 outside every column.
    int ColumnAt(int x) const;
    // Text of column i of the model's current row, with the list's display currency.
    void GetCellText(DSTableBase& model, int i, QString& text, const CurRate* viewRate) const;
    Qt::Alignment GetAlignment(int i) const { return ColumnAlignment(GetKind(i)); }
    bool IsNoClip(int i) const { return (GetKind(i) & kColumnNoClip) != 0; }

protected:
    int headerHeight_ = 24;
    int scrollOffset_ = 0;
    int leftMargin_ = 0;
};

// Deleter that goes through Release, for owners that hold a set in a unique_ptr.
struct ColumnSetReleaser {
    void operator()(ColumnSetBase* set) const
    {
        if (set)
            set->Release();
    }
};
using ColumnSetPtr = std::unique_ptr<ColumnSetBase, ColumnSetReleaser>;

class ColumnSet : public ColumnSetBase {
public:
    ColumnSet() = default;

    // Appends one definition per column: caption trimmed, starting width = the sample's width in
    // the program's list font plus the cell padding on both sides, so a text as wide as the sample
    // shows whole. The visible list stays empty until LoadLayout.
    void InitFromRecords(int count, const ColumnRecord* records) override;

    int GetCount() const override { return int(visible_.size()); }
    int GetTotalWidth() const override;
    void SetWidth(int i, int width) override { visible_[std::size_t(i)].width = width; }
    int GetWidth(int i) const override { return visible_[std::size_t(i)].width; }
    QString GetName(int i) const override { return visible_[std::size_t(i)].name; }
    std::uint32_t GetKind(int i) const override { return visible_[std::size_t(i)].flags; }
    int GetDefinitionIndex(int i) const override { return visible_[std::size_t(i)].index; }

    // Replaces the visible list with the layout of the section: "Visible" lists the shown names, each
    // followed by a comma; each name's key holds "name,width,L|C|R". Unknown names and values with
    // another letter are skipped; a column whose definition has kColumnFirst goes to the front; a
    // width that is no number in 0..16384 gives the starting width. A value with fewer than three
    // fields ends the reading: the answer is false and the columns read before it stay. When no
    // column is visible at the end, every definition is shown at its starting width.
    virtual bool LoadLayout(const ProfileFile& profile, const QString& section);
    // Writes one key per visible column in display order, then "Visible"; keys of hidden columns
    // stay as they were. Answers true.
    virtual bool SaveLayout(ProfileWriteGuard& guard, const QString& section);
    // The same on the application's profile and its write guard.
    bool LoadLayout(const QString& section);
    bool SaveLayout(const QString& section);

    // ---- Operations of the header window and the column chooser ----

    // (left, 0) .. (left + width, header height) as QRect(left, 0, width, header height); an empty
    // rectangle for a position out of range.
    QRect GetColumnRect(int i) const;
    // 0: on the right border of column i (5 pixels either side of its edge); 1: inside column i;
    // 2: nowhere (i = -1).
    int HitTestBorder(int x, int& i) const;
    // The first column whose middle is right of x; past all columns, the visible count.
    int GetInsertPosition(int x) const;
    // Visible position of the column named exactly name, or -1.
    int FindVisible(const QString& name) const;
    // Inserts definition d (its kind and starting width) before position (clamped to the end).
    void ShowDefinition(int d, int position);
    // Moves a visible column; to is counted before the removal (the column lands at to when it
    // moves left, at to - 1 when it moves right).
    void MoveVisible(int from, int to);
    void HideVisible(int i);
    void ClearVisible() { visible_.clear(); }
    void SetVisibleKind(int i, std::uint32_t kind) { visible_[std::size_t(i)].flags = kind; }
    const std::vector<ColumnEntry>& Visible() const { return visible_; }

    int GetDefinitionCount() const { return int(definitions_.size()); }
    QString GetDefinitionName(int d) const { return definitions_[std::size_t(d)].name; }
    // The definition's kind masked to the two alignment bits.
    std::uint32_t GetDefinitionKind(int d) const { return definitions_[std::size_t(d)].flags & kColumnAlignMask; }
    // The definition's full kind (with the no-clip and first bits).
    std::uint32_t GetDefinitionFlags(int d) const { return definitions_[std::size_t(d)].flags; }
    int GetDefinitionWidth(int d) const { return definitions_[std::size_t(d)].width; }
    // Five pixels per visible column (the header's preferred width).
    int GetNarrowWidth() const { return 5 * GetCount(); }

    // 30 when the header reserves a margin before the first column, else 0.
    void SetLeftMargin(int margin) { leftMargin_ = margin; }

    // Every definition visible in definition order at its starting width (first bit cleared).
    void ShowAllDefinitions();

private:
    std::vector<ColumnEntry> visible_;
    std::vector<ColumnEntry> definitions_;
};

class FixedColumnSet : public ColumnSetBase {
public:
    static constexpr int kMaxColumns = 64;

    FixedColumnSet() = default;

    // Header height = height of "X" in the list font + 6; each column: minimum = sample width + the
    // cell padding on both sides, width = minimum, maximum = minimum times factor. Columns beyond 64
    // are dropped.
    void InitFromRecords(int count, const ColumnRecord* records) override;

    int GetCount() const override { return count_; }
    void FitToWidth(int width) override;
    int GetTotalWidth() const override;
    void SetWidth(int i, int width) override { width_[std::size_t(i)] = width; }
    int GetWidth(int i) const override { return int(width_[std::size_t(i)]); }
    QString GetName(int i) const override { return name_[std::size_t(i)]; }
    std::uint32_t GetKind(int i) const override { return kind_[std::size_t(i)]; }
    int GetDefinitionIndex(int i) const override { return i; }

    // The default header strip: a 3-D framed cell per column with its caption centred.
    virtual void DrawHeader(QPainter& painter, const QColor& background) const;

    // The column whose right border is within 5 pixels of the point (the last column has none), or -1.
    int HitTestBorder(QPoint point) const;
    // The border right of column k follows the point; the columns right of k give or take the
    // difference so that the total width stays the same.
    void DragBorder(int k, QPoint point);

    // Layout in a section of the owner's choice ("Visible" plus one key per column).
    static bool SaveLayout(FixedColumnSet& set, ProfileWriteGuard& guard, const QString& section);
    static bool LoadLayout(FixedColumnSet& set, const ProfileFile& profile, const QString& section);
    static bool SaveLayout(FixedColumnSet& set, const QString& section);
    static bool LoadLayout(FixedColumnSet& set, const QString& section);

    int GetMinWidth(int i) const { return minimum_[std::size_t(i)]; }
    int GetMaxWidth(int i) const { return maximum_[std::size_t(i)]; }
    int GetMinTotalWidth() const;
    void SetKind(int i, std::uint32_t kind) { kind_[std::size_t(i)] = kind; }
    // A caption that depends on what the list shows (e.g. "Yield" for a price column); columns
    // outside the set are ignored. The owner repaints the header.
    void SetName(int i, const QString& name)
    {
        if (i >= 0 && i < count_) name_[std::size_t(i)] = name;
    }

protected:
    // Measures the samples in the font: minimum = width + 5, width = minimum, maximum = minimum
    // times factor; captions and kinds as given. A set already fitted to a window is fitted to
    // that width again, so a new font does not leave the columns at their minima.
    void BuildColumns(const LogFont& font, int count, const ColumnRecord* records);

private:
    int count_ = 0;
    int fittedWidth_ = -1; // the width of the last FitToWidth, -1 before the first
    std::array<double, kMaxColumns> width_{};
    std::array<int, kMaxColumns> minimum_{};
    std::array<int, kMaxColumns> maximum_{};
    std::array<std::uint32_t, kMaxColumns> kind_{};
    std::array<QString, kMaxColumns> name_{};
};

// ---- Sorting of a list kind ----

// Sort column (definition index) and direction (1 ascending, -1 descending, 0 unsorted).
struct ListSortState {
    int column = -1;
    int direction = -1;
    friend bool operator==(const ListSortState&, const ListSortState&) = default;
};

// The state after a click on a caption reported as (definition index, descending): the column
// becomes the index; descending 0 gives direction 1, 1 gives -1, other values keep the direction.
ListSortState ApplySortChange(ListSortState state, int definitionIndex, int descending);

// The list kinds whose sort state is program-wide (kept with their rows' ordering in the data model).
enum class SortedListKind { Trades, Reports, Orders, MarketView };
ListSortState GetListSortState(SortedListKind kind);
// Sets the state of the kind (the data model re-sorts its live lists of that kind).
void SetListSortState(SortedListKind kind, ListSortState state);
// Visible position of the sort column in a column set (for the header's arrow), or -1.
int VisibleSortPosition(const ColumnSetBase& set, const ListSortState& state);
