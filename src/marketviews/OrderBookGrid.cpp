/*
 * Shows a grid of order books and keeps its shape, pane sizes and display settings in the profile.
 * The first non-empty size on show triggers ApplyLayout; SetGrid then fits the wanted shape to the
 * window, retires the old books and places the new ones, and SizePanes divides the space. A single
 * book sits directly in the container, while larger shapes use a splitter, so splitter_ and
 * aloneShown_ together tell whether a grid exists. The container owns the books throughout, so
 * they must leave a splitter before it is deleted.
 */
#include "OrderBookGrid.h"

#include "Menus.h"
#include "OrderBookWnd.h"
#include "Profile.h"
#include "ProfileWriteGuard.h"
#include "QuoteItem.h"
#include "ResourceIds.h"
#include "Splitter.h"
#include "UiGuard.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QResizeEvent>
#include <QScreen>

#include <algorithm>

namespace {

constexpr char16_t kQuotesSection[] = u"Quotes";
constexpr char16_t kDisplaySection[] = u"QuoteRetreival";

// Pane sizes are kept per primary screen width, such as Res1920, so a layout dragged on one screen
// width is not applied to another. Without a screen the section is Res0.
std::u16string ResSection()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int width = screen ? screen->geometry().width() : 0;
    return QStringLiteral("Res%1").arg(width).toStdU16String();
}

std::u16string SizeKey(bool rows, int i)
{
    return (rows ? QStringLiteral("QuoteRetreivalY-%1") : QStringLiteral("QuoteRetreivalX-%1")).arg(i).toStdU16String();
}

} // namespace

// ---- widget-free -----------------------------------------------------------------------------------

QSize QuoteGridSize(const QuoteGridShape& s, const QSize& book)
{
    // Two columns by two rows of 200 x 100 books need 400 + 12 - 6 = 406 by 200 + 20 - 6 = 214.
    return {s.columns * book.width() + 6 * s.columns - 6, s.rows * book.height() + 10 * s.rows - 6};
}

// With books of 200 x 100 and a client of 500 x 300, a wanted 4 x 8 grid goes from 818 to 612 to
// 406 wide, leaving 2 columns, and its rows drop until 214 fits, leaving 2. One book remains even
// when the client is smaller than it.
QuoteGridShape FitQuoteGrid(QuoteGridShape s, const QSize& client, const QSize& book)
{
    // A stored shape is outside input: only 32 books exist.
    s.columns = std::clamp(s.columns, 1, kQuoteGridMaxColumns);
    s.rows = std::clamp(s.rows, 1, kQuoteGridMaxRows);
    while (client.width() < QuoteGridSize(s, book).width() && s.columns >= 2) --s.columns;
    while (client.height() < QuoteGridSize(s, book).height() && s.rows > 1) --s.rows;
    return s;
}

int QuoteGridColumnItems(int clientWidth, int bookWidth)
{
    // The divisor is at least 1, so a book without a width cannot divide by zero. A client
    // narrower than one book gives 0, and the menu then has no column items.
    return std::clamp(clientWidth / std::max(1, bookWidth), 0, kQuoteGridMaxColumns);
}

int QuoteGridRowItems(int clientHeight, int bookHeight)
{
    // A client 900 high with books 100 high offers 900 / 200 = 4 rows.
    return std::clamp(clientHeight / std::max(1, 2 * bookHeight), 0, kQuoteGridMaxRows);
}

QString QuoteGridItemText(int count, bool columns)
{
    const char* word = columns ? (count == 1 ? "column" : "columns") : (count == 1 ? "row" : "rows");
    return QStringLiteral("%1 %2").arg(count).arg(QString::fromLatin1(word));
}

void BuildQuoteGridMenu(QMenu* menu, const QSize& client, const QSize& book)
{
    // RebuildLayoutMenu passes null when the main window has no View menu.
    if (!menu) return;
    menu->clear();
    const int columns = QuoteGridColumnItems(client.width(), book.width());
    for (int k = 0; k < columns; ++k) AppendMenuItem(menu, kQuoteGridColumnsFirst + k, QuoteGridItemText(k + 1, true));
    AppendSeparator(menu);
    const int rows = QuoteGridRowItems(client.height(), book.height());
    for (int k = 0; k < rows; ++k) AppendMenuItem(menu, kQuoteGridRowsFirst + k, QuoteGridItemText(k + 1, false));
}

void LoadQuoteDisplaySettings()
{
    const ProfileFile profile = AppProfile();
    // BookCache::RecomputeNewFlags loads this value on each run, so a change reaches the new-quote
    // flags at the next run.
    QuoteListSettings::colorTime.store(profile.GetInt(kDisplaySection, u"ColorTime", 300));
    QuoteListSettings::useAbbreviation.store(profile.GetInt(kDisplaySection, u"UseAbbreviation", 0) != 0);
    QuoteListSettings::hiPrecision.store(profile.GetInt(kDisplaySection, u"HiPrecision", 0) != 0);
}

// ---- CQuoteContainer -------------------------------------------------------------------------------

CQuoteContainer::CQuoteContainer(DSConnectionManager* manager) : CFECurWnd(0)
{
    // All books are made up front and stay hidden until SetGrid places them; changing the shape
    // never creates or destroys one.
    for (auto& book : books_) {
        book = std::make_unique<CQuotesWnd>(manager);
        book->hide();
    }
    LoadQuoteDisplaySettings();
    const ProfileFile profile = AppProfile();
    // The stored shape is taken unchecked here. SetGrid limits it before any book is indexed, and
    // ShownBooks returns nothing until then.
    columns_ = profile.GetInt(kQuotesSection, u"X", 1);
    rows_ = profile.GetInt(kQuotesSection, u"Y", 1);

    // Command 5810 means 5810 - 5808 + 1 = 3 columns, with the rows left as they are. Picking the
    // current shape again rebuilds nothing, but SizePanes still runs and can even out dragged
    // panes.
    HandleCommandRange(kQuoteGridColumnsFirst, kQuoteGridColumnsFirst + kQuoteGridMaxColumns - 1, [this](unsigned id) {
        SetGrid(static_cast<int>(id - kQuoteGridColumnsFirst + 1), rows_);
        SizePanes();
    });
    HandleCommandRange(kQuoteGridRowsFirst, kQuoteGridRowsFirst + kQuoteGridMaxRows - 1, [this](unsigned id) {
        SetGrid(columns_, static_cast<int>(id - kQuoteGridRowsFirst + 1));
        SizePanes();
    });
    // The row and column ids adjoin, so one range covers both, and the first column id divides
    // them.
    HandleUpdateRange(kQuoteGridRowsFirst, kQuoteGridColumnsFirst + kQuoteGridMaxColumns - 1, [this](CmdUI& ui) {
        if (ui.id >= kQuoteGridColumnsFirst)
            ui.SetRadio(static_cast<int>(ui.id - kQuoteGridColumnsFirst + 1) == columns_);
        else
            ui.SetRadio(static_cast<int>(ui.id - kQuoteGridRowsFirst + 1) == rows_);
    });
    HandleMessage(UM_OPTIONSCHANGED, [this](FeMessage& m) -> std::intptr_t {
        if (m.wparam == kQuoteGridCommand) {
            LoadQuoteDisplaySettings();
            for (CQuotesWnd* book : ShownBooks()) book->Redraw();
        }
        if (m.wparam == ID_ALL_COLORS_CHANGED) update();
        return 1;
    });
    HandleMessage(UM_REFRESHPANES, [this](FeMessage& m) -> std::intptr_t {
        // The message carries the address of the book to leave out. It is only compared, not
        // dereferenced, and zero leaves out none.
        const auto* except = reinterpret_cast<const CQuotesWnd*>(m.wparam);
        for (CQuotesWnd* book : ShownBooks())
            if (book != except) book->InitChart();
        return 1;
    });
}

CQuoteContainer::~CQuoteContainer()
{
    // Must come first: it reads the splitter's sizes and the books' settings while both still
    // exist, and takes the books out of the splitter.
    SaveAll();
    delete splitter_; // the books are taken out of it first (below)
    splitter_ = nullptr;
    // The books go before the QWidget base destructor deletes the remaining children, so none is
    // deleted twice.
    for (auto& book : books_) book.reset();
}

void CQuoteContainer::SaveAll()
{
    SaveSplitterSizes();
    ProfileWriteGuard& guard = ProfileWriteGuard::Instance();
    guard.WriteInt(kQuotesSection, u"X", columns_);
    guard.WriteInt(kQuotesSection, u"Y", rows_);
    const std::vector<CQuotesWnd*> shown = ShownBooks();
    for (std::size_t k = 0; k < shown.size(); ++k) shown[k]->SaveSettings(static_cast<int>(k));
    // Qt deletes a widget's children with it, so a book left inside the splitter would be freed
    // there and again by its unique_ptr.
    for (auto& book : books_)
        if (book->parentWidget() != this) book->setParent(this);
}

std::vector<CQuotesWnd*> CQuoteContainer::ShownBooks() const
{
    std::vector<CQuotesWnd*> out;
    // Before a grid is built, columns_ and rows_ may still hold profile values that exceed the
    // array.
    if (!splitter_ && !aloneShown_) return out;
    for (int k = 0; k < columns_ * rows_; ++k) out.push_back(books_[static_cast<std::size_t>(k)].get());
    return out;
}

QSize CQuoteContainer::BookMinimumSize() const { return books_[0]->minimumSizeHint(); }

QSize CQuoteContainer::GetPreferredSize() { return QuoteGridSize(Shape(), BookMinimumSize()); }

QSize CQuoteContainer::minimumSizeHint() const { return QuoteGridSize(Shape(), BookMinimumSize()); }

void CQuoteContainer::ApplyLayout()
{
    // Laid out again in the same shape (the main window relays its grids out): the panes keep the
    // sizes they have, those the user dragged or the profile gave, and only fill the window anew.
    const bool again = layoutApplied_ && (splitter_ || aloneShown_);
    // The old state is taken before SetGrid, which may change both the shape and the flags
    // compared below.
    const QuoteGridShape before = Shape();
    // Set before the books are built, so that a resize event arriving meanwhile does not start a
    // second layout.
    layoutApplied_ = true;
    SetGrid(columns_, rows_);
    if (again && Shape() == before) {
        if (splitter_) splitter_->RecalcLayout();
        return;
    }
    SizePanes();
}

// Must run while columns_ and rows_ still hold the old shape, since ShownBooks and the settings
// indexes follow from them.
void CQuoteContainer::RetireShownBooks()
{
    const std::vector<CQuotesWnd*> shown = ShownBooks();
    for (std::size_t k = 0; k < shown.size(); ++k) {
        CQuotesWnd* book = shown[k];
        book->SaveSettings(static_cast<int>(k));
        book->SetContainer(nullptr);
        book->Retire();
        book->setParent(this); // out of the splitter before it goes
        book->hide();
    }
}

void CQuoteContainer::SetGrid(int columns, int rows)
{
    const QuoteGridShape fit = FitQuoteGrid({columns, rows}, size(), BookMinimumSize());
    if (splitter_ || aloneShown_) {
        // The fitted shape is compared, not the requested one: asking for 4 columns where only 2
        // fit leaves a 2-column grid untouched.
        if (fit == Shape()) return;
        RetireShownBooks();
        // Null when a single book was shown, which delete accepts.
        delete splitter_;
        splitter_ = nullptr;
        aloneShown_ = false;
    }
    columns_ = fit.columns;
    rows_ = fit.rows;
    // A single book needs no splitter; resizeEvent then sets its geometry directly and SizePanes
    // returns at once.
    if (columns_ == 1 && rows_ == 1) {
        CQuotesWnd* book = books_[0].get();
        book->SetContainer(this);
        book->CreateBook(this, rect(), 1001); // the grid's one child
        book->Relayout();
        book->LoadSettings(0);
        book->show();
        aloneShown_ = true;
        update();
        return;
    }
    splitter_ = new CFESplitter(this);
    splitter_->CreateStatic(this, rows_, columns_, kSplitterFirstPaneId);
    splitter_->setGeometry(rect());
    for (int r = 0; r < rows_; ++r) {
        for (int c = 0; c < columns_; ++c) {
            // Books are numbered along the rows: with 3 columns, row 1 and column 2 give book 5.
            // SaveSettings uses the same number when the grid is retired, so each place finds its
            // own settings again.
            const int k = r * columns_ + c;
            CQuotesWnd* book = books_[static_cast<std::size_t>(k)].get();
            book->SetContainer(this);
            book->CreateBook(splitter_, QRect(0, 0, 200, 100), CFESplitter::IdFromRowCol(r, c));
            splitter_->SetPane(r, c, book);
            book->Relayout();
            book->LoadSettings(k);
            book->show();
        }
    }
    // Starting sizes only; the callers in this class run SizePanes after a rebuild.
    splitter_->SetRowInfo(0, 200, 0);
    splitter_->SetColumnInfo(0, 100, 0);
    splitter_->RecalcLayout();
    splitter_->show();
}

void CQuoteContainer::SizePanes()
{
    if (!splitter_) return;
    const QSize book = BookMinimumSize();
    int H = 0, W = 0;
    // The total height is summed down the first column and the total width across the first row,
    // so the sizes set below share out what the books occupy now.
    for (int r = 0; r < rows_; ++r) H += Book(r * columns_)->height();
    for (int c = 0; c < columns_; ++c) W += Book(c)->width();
    // The flag is cleared only once a splitter exists, so after a start with a single book the
    // stored sizes still apply to the first larger grid. A missing key falls back to an even
    // share: 900 over 3 rows gives 300.
    if (firstSizing_) {
        firstSizing_ = false;
        const ProfileFile profile = AppProfile();
        const std::u16string section = ResSection();
        for (int i = 0; i <= rows_ - 2; ++i)
            splitter_->SetRowInfo(i, profile.GetInt(section, SizeKey(true, i), H / rows_), book.height());
        for (int i = 0; i <= columns_ - 2; ++i)
            splitter_->SetColumnInfo(i, profile.GetInt(section, SizeKey(false, i), W / columns_), book.width());
    } else {
        // Later calls discard dragged sizes and share the space evenly; integer division drops any
        // remainder.
        for (int i = 0; i < rows_; ++i) splitter_->SetRowInfo(i, H / rows_, book.height());
        for (int i = 0; i < columns_; ++i) splitter_->SetColumnInfo(i, W / columns_, book.width());
    }
    splitter_->RecalcLayout();
}

void CQuoteContainer::SaveSplitterSizes()
{
    if (!splitter_) return; // a single book has no sizes to keep
    ProfileWriteGuard& guard = ProfileWriteGuard::Instance();
    const std::u16string section = ResSection();
    int cur = 0, min = 0;
    // The last row and column are left out, matching what SizePanes reads back: 3 rows store two
    // heights. The minimum is fetched but not stored, since it comes from the book.
    for (int i = 0; i <= rows_ - 2; ++i) {
        splitter_->GetRowInfo(i, cur, min);
        guard.WriteInt(section, SizeKey(true, i), cur);
    }
    for (int i = 0; i <= columns_ - 2; ++i) {
        splitter_->GetColumnInfo(i, cur, min);
        guard.WriteInt(section, SizeKey(false, i), cur);
    }
}

void CQuoteContainer::RebuildLayoutMenu()
{
    auto* main = qobject_cast<QMainWindow*>(GetMainWidget());
    if (!main) return;
    QMenu* view = SubMenuAt(main->menuBar(), kMainMenuViewPos);
    BuildQuoteGridMenu(view ? SubMenuAt(view, kViewQuotesLayoutPos) : nullptr, size(), BookMinimumSize());
}

void CQuoteContainer::Redraw()
{
    CFECurWnd::Redraw();
    // A new font: every shown book lays out again, then the panes are sized.
    const LogFont font = GetLogFont();
    // An ordinary redraw stops here. Going on would call SizePanes and lose the sizes the user
    // dragged.
    if (font == lastFont_) return;
    lastFont_ = font;
    for (CQuotesWnd* book : ShownBooks()) book->Relayout();
    SizePanes();
}

void CQuoteContainer::resizeEvent(QResizeEvent* e)
{
    CFECurWnd::resizeEvent(e);
    // The strip makes the window before its page has a size; the first size on show builds the grid.
    if (!layoutApplied_ && isVisible() && !e->size().isEmpty()) ApplyLayout();
    if (splitter_)
        splitter_->setGeometry(rect());
    else if (aloneShown_)
        books_[0]->setGeometry(rect());
    // The menu's counts depend on the client size, so they are renewed on every resize.
    RebuildLayoutMenu();
}

void CQuoteContainer::showEvent(QShowEvent* e)
{
    CFECurWnd::showEvent(e);
    // Covers a window that got its size while hidden, when resizeEvent skips the layout;
    // layoutApplied_ keeps the two from both building it.
    if (!layoutApplied_ && !size().isEmpty()) ApplyLayout();
}
