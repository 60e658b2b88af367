#pragma once
// The "Quote Retrieval" window of the upper tab strip: a grid of up to 4 columns by 8 rows of
// order books in a grid splitter. It owns 32 books for the whole run and shows the first
// columns x rows of them (book k at row k / columns, column k % columns, settings index k). It
// also keeps the program-wide quote display settings [QuoteRetreival] ColorTime, UseAbbreviation
// and HiPrecision that every quote view reads.
//
// The arithmetic of the grid (its size, the fit to the window, the layout menu's counts and the
// pane sizes) is widget-free below; CQuoteContainer is the window over it.
#include "CurWnd.h"

#include <QSize>
#include <QString>

#include <array>
#include <memory>
#include <vector>

class CFESplitter;
class CQuotesWnd;
class DSConnectionManager;
class QMenu;

// ---- widget-free ---------------------------------------------------------------------------------

inline constexpr int kQuoteGridMaxColumns = 4;
inline constexpr int kQuoteGridMaxRows = 8;
inline constexpr int kQuoteGridBooks = kQuoteGridMaxColumns * kQuoteGridMaxRows;
// Layout menu commands: rows 5800 to 5807 (1 to 8 rows), columns 5808 to 5811 (1 to 4 columns).
inline constexpr unsigned kQuoteGridRowsFirst = 5800;
inline constexpr unsigned kQuoteGridColumnsFirst = 5808;
inline constexpr unsigned kQuoteGridCommand = 5306;

struct QuoteGridShape {
    int columns = 1;
    int rows = 1;
    friend bool operator==(const QuoteGridShape&, const QuoteGridShape&) = default;
};

// The size of a grid of books of the given minimum size: c x w + 6c - 6 by r x h + 10r - 6.
QSize QuoteGridSize(const QuoteGridShape& shape, const QSize& book);
// The shape within 1..4 columns and 1..8 rows, then shrunk to the client area: columns first
// (never below 1), then rows (never below 1).
QuoteGridShape FitQuoteGrid(QuoteGridShape wanted, const QSize& client, const QSize& book);
// The layout menu's counts: client width / book width columns (at most 4) and client height /
// (2 x book height) rows (at most 8).
int QuoteGridColumnItems(int clientWidth, int bookWidth);
int QuoteGridRowItems(int clientHeight, int bookHeight);
// "1 column", "2 columns" ... / "1 row", "2 rows" ...
QString QuoteGridItemText(int count, bool columns);
// Fills a menu with the column items, a separator and the row items (everything in it first removed).
void BuildQuoteGridMenu(QMenu* menu, const QSize& client, const QSize& book);

// [QuoteRetreival] ColorTime (300), UseAbbreviation (0), HiPrecision (0) into the program-wide
// quote list settings.
void LoadQuoteDisplaySettings();

// ---- the window ----------------------------------------------------------------------------------

class CQuoteContainer final : public CFECurWnd {
public:
    explicit CQuoteContainer(DSConnectionManager* manager = nullptr);
    ~CQuoteContainer() override;

    std::uint16_t GetCommandId() override { return kQuoteGridCommand; }
    QString GetTitle() override { return QStringLiteral("Quote Retrieval\tF2"); }
    QString GetSettingsKey() override { return QStringLiteral("Quotes"); }
    QSize GetPreferredSize() override;
    QSize minimumSizeHint() const override;

    void SetOrderTabs(QWidget* tabs) { orderTabs_ = tabs; }
    QWidget* OrderTabs() const { return orderTabs_; }

    // SetGrid with the stored shape, then SizePanes.
    void ApplyLayout();
    // Shows the first c x r books (shrunk to fit); books that leave the grid save their settings
    // under their index first. The current shape again changes nothing.
    void SetGrid(int columns, int rows);
    // The splitter's row and column sizes: stored ones the first time, even ones after that.
    void SizePanes();
    // The layout sub-menu of the main window's menu, rebuilt to the counts that fit.
    void RebuildLayoutMenu();

    QuoteGridShape Shape() const { return {columns_, rows_}; }
    CQuotesWnd* Book(int index) const { return books_.at(static_cast<std::size_t>(index)).get(); }
    CFESplitter* Splitter() const { return splitter_; }
    // The books on show, in row order.
    std::vector<CQuotesWnd*> ShownBooks() const;
    // The minimum size of book 0.
    QSize BookMinimumSize() const;

    void Redraw() override;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void RetireShownBooks();
    void SaveSplitterSizes();
    void SaveAll();

    std::array<std::unique_ptr<CQuotesWnd>, kQuoteGridBooks> books_;
    int columns_ = 1;
    int rows_ = 1;
    CFESplitter* splitter_ = nullptr;
    bool aloneShown_ = false;
    QWidget* orderTabs_ = nullptr;
    bool firstSizing_ = true;
    bool layoutApplied_ = false;
    LogFont lastFont_;
};

// Registers the grid under its title in the upper tab strip's makers (with its re-layout after a
// Tabs Order). Called once by the program before the main window is built.
void RegisterOrderBookWindows();
