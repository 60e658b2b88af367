/*
 * Runs one order book window: a detail header over a bid and an ask list, or a chart in the place
 * of both lists. An instrument arrives by choice, drop or profile, goes to the header first and
 * from there to the panes that are not hidden. Each pane owns the side cache that feeds its list,
 * and hands a prepared row to the installed quick-order runner. The runner, the chart maker and
 * the flag telling whether charts can be used are shared by all books of the program. CreateBook
 * builds the chart and shows the children, so it has to run before a chart can appear.
 */
#include "OrderBookWnd.h"

#include "CFEDataObject.h"
#include "ColumnSets.h"
#include "Controls.h"
#include "IssueCache.h"
#include "MarketMinder.h"
#include "Menus.h"
#include "OrderBookGrid.h"
#include "Profile.h"
#include "ProfileWriteGuard.h"
#include "QuoteDetailHeader.h"
#include "ResourceIds.h"
#include "UiGuard.h"
#include "ViewFunctions.h"
#include "ViewRate.h"
#include "UiServices.h"
#include "XHandle.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPicture>
#include <QPixmap>
#include <QTimerEvent>

#include <atomic>

namespace {

// The runner lives in a function-local static, so it is constructed on first use and can be
// installed even while other static objects are still being set up.
BookQuickOrderRunner& QuickOrderRunner()
{
    static BookQuickOrderRunner runner;
    return runner;
}

BookChartMaker& ChartMaker()
{
    static BookChartMaker maker;
    return maker;
}

// Shared by every book. CreateBook clears it when no chart pane can be made, and from then on the
// menus and the chart calls that test it leave the chart out.
std::atomic<bool> g_chartUsable{true};

const QString kPct = QStringLiteral("PCT");

// False also for an empty name or an issue that cannot be fetched, so false does not prove that
// the instrument is something other than a repo.
bool IsRepoIssue(const QString& name)
{
    IssueRow row(name);
    return !name.isEmpty() && row.Fetch() && row.IsRepo();
}

// Inserts one item before another (null: at the end); a zero id is a separator. The item is made
// as every menu item is, so choosing it runs its command through the menu's target.
void InsertItem(QMenu* menu, QAction* before, unsigned id, const QString& text)
{
    QAction* action = id == 0 ? AppendSeparator(menu) : AppendMenuItem(menu, id, text);
    // The helpers append at the end, so the action is moved afterwards. removeAction detaches it
    // without deleting it, and insertAction with a null position appends it again.
    menu->removeAction(action);
    menu->insertAction(before, action);
}

// Inserts items at the top of a menu (a zero id is a separator).
void InsertAtTop(QMenu* menu, std::initializer_list<std::pair<unsigned, const char*>> items)
{
    // The old first action is taken once, before the loop, and every item goes in front of it,
    // which keeps the given order: X and Y put into a menu holding A give X, Y, A. In an empty
    // menu the position stays null and the items are simply appended.
    QAction* before = menu->actions().isEmpty() ? nullptr : menu->actions().first();
    for (const auto& [id, text] : items) InsertItem(menu, before, id, text ? QString::fromLatin1(text) : QString());
}

// An empty or unknown name counts as no bond. SetIssue relies on this to leave yield mode for such
// a name.
bool IsBondIssue(const QString& name)
{
    IssueRow row(name);
    return !name.isEmpty() && row.Fetch() && row.IsBondType();
}

} // namespace

std::u16string BookProfileSection(int index)
{
    if (index < 0)
        return u"CQuotesWndDefault";
    return QStringLiteral("CQuotesWnd%1").arg(index).toStdU16String();
}

void InsertPriceYieldItems(QMenu* menu, const QString& issue, bool closingSeparator)
{
    if (!IsBondIssue(issue)) return;
    // A copy of the list, so the insertions below do not disturb the indexes being walked.
    const QList<QAction*> all = menu->actions();
    for (qsizetype i = 0; i < all.size(); ++i) {
        // The place is found by the exact item text. A menu without this text gets no Price and
        // Yield items at all.
        if (all[i]->text() != QStringLiteral("&Print...")) continue;
        // Everything goes in front of the action that followed Print, so Print, X becomes Print,
        // separator, Price, Yield, X. When Print is the last item the position is null and the new
        // items go to the end.
        QAction* before = i + 1 < all.size() ? all[i + 1] : nullptr;
        InsertItem(menu, before, 0, {});
        InsertItem(menu, before, BookCommand::Price, QStringLiteral("Price"));
        InsertItem(menu, before, BookCommand::Yield, QStringLiteral("Yield"));
        if (closingSeparator) InsertItem(menu, before, 0, {});
        return;
    }
}

void SetBookQuickOrderRunner(BookQuickOrderRunner runner) { QuickOrderRunner() = std::move(runner); }
bool HasBookQuickOrderRunner() { return static_cast<bool>(QuickOrderRunner()); }
// True means that the runner came back without an XHandle, not that an order was placed. Any other
// exception passes on to the caller.
bool RunBookQuickOrder(const BookQuickOrderRequest& request)
{
    const BookQuickOrderRunner& runner = QuickOrderRunner();
    if (!runner) return false;
    try {
        runner(request);
    } catch (const XHandle&) {
        return false; // the dialog does not know the instrument: no order
    }
    return true;
}
void SetBookChartMaker(BookChartMaker maker) { ChartMaker() = std::move(maker); }
bool IsBookChartUsable() { return g_chartUsable.load(); }
// Sets the flag alone. A book that was already built without a chart stays without one, because
// CreateBook tries the maker once per book.
void vorna::detail::ResetBookChartUsable() { g_chartUsable.store(true); }

// ---- CQuotesListWnd ---------------------------------------------------------------------------------

CQuotesListWnd::CQuotesListWnd(std::uint32_t flags, CQuotesPaneWnd* pane) : CBSOListWnd(flags, pane), pane_(pane)
{
    // QuickOrder, Price and Yield act through the pane and its book, so the list keeps no state of
    // its own and a change of yield mode reaches both sides.
    HandleCommand(BookCommand::QuickOrder, [this] { pane_->QuickOrder(); });
    HandleUpdate(BookCommand::QuickOrder, [this](CmdUI& ui) {
        // Without the program's quick-order dialog the command would do nothing.
        ui.Enable(QuickOrderRunner() && QuickOrderAllowed(pane_->Side().GetIssue()) && GetCurrentRow() >= 0);
    });
    HandleCommand(BookCommand::Price, [this] { pane_->Book()->SetYieldMode(false); });
    HandleCommand(BookCommand::Yield, [this] { pane_->Book()->SetYieldMode(true); });
    HandleUpdate(BookCommand::Price, [this](CmdUI& ui) { ui.SetRadio(!pane_->Book()->GetYieldMode()); });
    HandleUpdate(BookCommand::Yield, [this](CmdUI& ui) { ui.SetRadio(pane_->Book()->GetYieldMode()); });
    // The book owns the chart, so the list passes both commands on to it as WM_COMMAND, and the
    // book's own handlers for the same ids do the work.
    for (unsigned id : {BookCommand::Chart, BookCommand::ChartProperties})
        HandleCommand(id, [this, id] { PostFeMessage(pane_->Book()->Id(), WM_COMMAND, id); });
    HandleUpdate(BookCommand::Chart, [this](CmdUI& ui) {
        ui.SetCheck(0);
        ui.Enable(!IsRepoIssue(pane_->Side().GetIssue()));
    });
    // The radio mark can be fixed here: showing the chart hides both panes, so this list's menu
    // belongs to the quotes view.
    HandleUpdate(BookCommand::Quotes, [](CmdUI& ui) { ui.SetRadio(true); });
}

void CQuotesListWnd::OnEnterKey() { ActivateRow(true); }

void CQuotesListWnd::ActivateRow(bool fromEnter)
{
    const std::int32_t row = GetCurrentRow();
    if (row < 0) return;
    if (DoubleClickAction(pane_->Side(), row) == BookClickAction::QuickOrder) {
        pane_->QuickOrder();
        return;
    }
    (void)fromEnter; // Enter starts nothing else
}

void CQuotesListWnd::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || !GetModel()) return;
    // The double click stands for the second press: the row under the pointer is the one chosen.
    mousePressEvent(e);
    // Read after the press above, since the press may have moved the current row. The order must
    // be for the row under the pointer, not for the one selected before.
    const std::int32_t row = GetCurrentRow();
    if (row >= 0 && DoubleClickAction(pane_->Side(), row) == BookClickAction::QuickOrder) {
        pane_->QuickOrder();
        return;
    }
    CBSOListWnd::mouseDoubleClickEvent(e);
}

void CQuotesListWnd::PaintContent(QPainter& painter)
{
    try {
        CBSOListWnd::PaintContent(painter);
    } catch (...) {
        // A row that cannot be shown (a currency without a rate) leaves the rest of the list as it is.
    }
}

void CQuotesListWnd::AdjustContextMenu(QMenu* popup)
{
    // Later insertions land above earlier ones. With the chart usable the top of the menu
    // therefore reads Quotes, Chart, separator, Chart Properties, separator, Quick order,
    // separator, and then the items that were there before.
    InsertAtTop(popup, {{BookCommand::QuickOrder, "Quick order..."}, {0, nullptr}});
    if (IsBookChartUsable())
        InsertAtTop(popup, {{BookCommand::Quotes, "Quotes"},
                            {BookCommand::Chart, "Chart"},
                            {0, nullptr},
                            {BookCommand::ChartProperties, "Chart Properties..."},
                            {0, nullptr}});
    InsertPriceYieldItems(popup, pane_->Side().GetIssue(), false);
    CBSOListWnd::AdjustContextMenu(popup);
}

// The font comes down one chain: list and pane ask the book, and the book asks its grid when it
// has one, so all of them draw with the same font.
LogFont CQuotesListWnd::GetLogFont() { return pane_->Book()->GetLogFont(); }

std::intptr_t CQuotesListWnd::OnMessage(FeMessage& m)
{
    if (m.message == UM_RESETCURRENCY) return 0; // the book's currency comes from its header
    return CBSOListWnd::OnMessage(m);
}

// ---- CQuotesPaneWnd -----------------------------------------------------------------------------------

CQuotesPaneWnd::CQuotesPaneWnd(CQuotesWnd* book, std::unique_ptr<OrderBookSide> side)
    : FixedHeaderWnd(kFlags, new FirmPriceSizeColumnSet, book), book_(book), side_(std::move(side)),
      list_(new CQuotesListWnd(kFlags & ~std::uint32_t{2}, this))
{
    SetControlId(list_, kListChildId);
    // The header strip and the list use one column set, which keeps the headings above their
    // columns.
    list_->SetColumns(GetColumns());
    // The list is given a pointer into the table of side_ and does not own it, so the model must
    // be cleared before side_ goes away.
    list_->SetModel(&side_->Table());
    SetMenuFlags(kPercentQuoteMenuFlag);
    list_->SetMenuFlags(kPercentQuoteMenuFlag);
}

CQuotesPaneWnd::~CQuotesPaneWnd()
{
    // The list lets go of the cache before the cache closes.
    list_->SetModel(nullptr);
    side_.reset();
}

CFEListWnd* CQuotesPaneWnd::GetList() { return list_; }

void CQuotesPaneWnd::SetIssue(const QString& name)
{
    const std::uint32_t percent = PercentQuoteFlag(name);
    SetMenuFlags(percent);
    list_->SetMenuFlags(percent);
    // The same instrument again keeps its rows (no new subscription, no flicker).
    if (name.isEmpty() || name != openedIssue_) {
        // An empty name gets through even when the side is already closed. It closes the side, and
        // it also clears openedIssue_ so that the same instrument can be opened again later.
        side_->SetIssue(name);
        // Noted after the cache took the name. If that call throws, the old name stays and the
        // next attempt is not mistaken for a repeat.
        openedIssue_ = name;
        // The cache's switch subscribes again; it is set only once there is an instrument.
        if (!name.isEmpty() && side_->GetShowStopOrders() != showStop_) side_->SetShowStopOrders(showStop_);
    }
    list_->ScrollTo(0);
    list_->Redraw();
}

void CQuotesPaneWnd::QuickOrder()
{
    const std::int32_t row = list_->GetCurrentRow();
    if (row < 0) return;
    // The row index may be out of date by now, as the cache changes with the market. The side
    // decides whether the row still gives an order, and returns nothing if it does not.
    const std::optional<BookQuickOrder> order = side_->PrepareQuickOrder(row);
    if (!order) return; // the row went away: no dialog
    const BookQuickOrderRunner& runner = QuickOrderRunner();
    if (!runner) return;
    BookQuickOrderRequest request;
    request.order = *order;
    request.parent = this;
    request.orderTabs = book_->Container() ? book_->Container()->OrderTabs() : nullptr;
    request.viewCurrency = GetViewCurrency();
    try {
        runner(request);
    } catch (const XHandle&) {
        // The dialog does not know the instrument: no order.
    }
}

void CQuotesPaneWnd::SetShowStopOrders(bool show)
{
    showStop_ = show;
    if (openedIssue_.isEmpty()) return; // taken when an instrument is opened
    side_->SetShowStopOrders(show);
    list_->ScrollTo(0);
    list_->Redraw();
}

void CQuotesPaneWnd::LoadSettings(int index)
{
    // Two sections are in use: for index 2 the bid pane keeps its columns in CQuotesWnd2Bid, while
    // the issue and the stop-order switch come from CQuotesWnd2, which both sides share.
    const QString section = QStringLiteral("CQuotesWnd%1%2").arg(index).arg(QString::fromLatin1(SideName()));
    FixedColumnSet::LoadLayout(*GetColumns(), section);
    const ProfileFile profile = AppProfile();
    // Without a stored value a pane shows stop orders, unlike the book's own switch.
    showStop_ = profile.GetInt(BookProfileSection(index), u"ViewStop", 1) != 0;
    // Comes after showStop_ is read, because SetIssue passes that switch on to the cache once an
    // instrument is open. An empty name closes the side.
    SetIssue(QStringView(profile.GetString(BookProfileSection(index), u"Issue")).toString());
}

void CQuotesPaneWnd::SaveSettings(int index)
{
    ProfileWriteGuard& guard = ProfileWriteGuard::Instance();
    // Both panes write this key in the shared section, so the pane saved last decides the value.
    // The column layout below has a section for each side.
    guard.Write(BookProfileSection(index), u"Currency", GetViewCurrency().toStdU16String());
    const QString section = QStringLiteral("CQuotesWnd%1%2").arg(index).arg(QString::fromLatin1(SideName()));
    FixedColumnSet::SaveLayout(*GetColumns(), guard, section);
}

COLORREF CQuotesPaneWnd::GetRateColor(const QString& code)
{
    // A COLORREF holds its bytes as blue, green, red from the top, so this is a light red: red
    // 0xFF, green and blue 0xCC. It marks the PCT colour while the side shows yields.
    if (code == kPct && side_->GetYieldMode()) return 0xCCCCFF;
    return FixedHeaderWnd::GetRateColor(code);
}

LogFont CQuotesPaneWnd::GetLogFont() { return book_->GetLogFont(); }

std::intptr_t CQuotesPaneWnd::OnMessage(FeMessage& m)
{
    if (m.message == UM_RESETCURRENCY) return 0;
    return FixedHeaderWnd::OnMessage(m);
}

QSize CQuotesPaneWnd::minimumSizeHint() const { return FixedHeaderWnd::minimumSizeHint(); }

void CQuotesPaneWnd::PaintHeader(QPainter& painter)
{
    const QPicture* picture = book_->TransparencyPicture();
    const QRect source = picture ? picture->boundingRect() : QRect();
    if (!picture || source.isEmpty()) {
        FixedHeaderWnd::PaintHeader(painter);
        return;
    }
    // Double-buffered: button face, the chart stretched over the headers of both sides (this
    // pane's share of it), faded so the strip stays readable, then the strip itself.
    const int h = GetColumns()->GetHeaderHeight();
    if (width() <= 0 || h <= 0) return;
    QPixmap buffer(width(), h);
    buffer.fill(ToQColor(GetSysColor(COLOR_BTNFACE)));
    {
        QPainter p(&buffer);
        // The saved state keeps the opacity, shift and scale below away from the header strip,
        // which has to be drawn solid and at its normal size.
        p.save();
        p.setOpacity(0.5);
        // Shifts by the pane's place in the book, so that each side shows its own part of one
        // picture. In a book 800 wide the ask pane starts at 400 and shows the right half. As the
        // shift is set before the scale, it counts in plain pixels.
        p.translate(-x(), 0);
        // Stretches the picture to the width of the whole book and the height of the strip: a
        // picture of 400 by 200 in a book 800 wide with a strip of 20 is scaled by 2 and by 0.1.
        p.scale(static_cast<double>(std::max(1, book_->width())) / source.width(), static_cast<double>(h) / source.height());
        // The picture's bounding rectangle need not start at zero. Taking off its corner brings
        // the drawn part to the left top of the strip.
        p.drawPicture(-source.left(), -source.top(), *picture);
        p.restore();
        p.setFont(ToQFont(GetLogFont()));
        GetColumns()->DrawHeader(p, ToQColor(GetBackgroundColor()));
    }
    painter.drawPixmap(0, 0, buffer);
}

// The bid and ask classes differ in the cache they create. That cache also decides SideName, and
// with it the profile section of the columns.
CQuotesBidWnd::CQuotesBidWnd(CQuotesWnd* book, DSConnectionManager& manager)
    : CQuotesPaneWnd(book, std::make_unique<BidBookCache>(manager))
{
}

CQuotesAskWnd::CQuotesAskWnd(CQuotesWnd* book, DSConnectionManager& manager)
    : CQuotesPaneWnd(book, std::make_unique<AskBookCache>(manager))
{
}

// ---- CQuotesWnd ---------------------------------------------------------------------------------------

CQuotesWnd::CQuotesWnd(DSConnectionManager* manager)
    : CFECurWnd(kFlags), manager_(ManagerOf(manager)), header_(new CQuoteDetailDlg(this)),
      bid_(new CQuotesBidWnd(this, manager_)), ask_(new CQuotesAskWnd(this, manager_))
{
    SetControlId(bid_, kBookBidPaneId);
    SetControlId(ask_, kBookAskPaneId);
    // Both panes start hidden until CreateBook shows them. SetIssue skips hidden panes, so before
    // that a name set on the book reaches the header alone.
    bid_->hide();
    ask_->hide();
    header_->SetMenuFlags(kPercentQuoteMenuFlag);
    InstallCommands();
}

// The children are deleted by hand while the book is still whole. Left to Qt they would go in the
// base destructor, after the book's own members are gone.
CQuotesWnd::~CQuotesWnd()
{
    newFlagsTimer_.stop();
    chart_.reset();
    delete ask_;
    delete bid_;
    delete header_;
}

void CQuotesWnd::InstallCommands()
{
    // One command serves both directions: with Shift held down the focus moves backward.
    HandleCommand(ID_NEXT_PANE, [this] { NextPane((QApplication::keyboardModifiers() & Qt::ShiftModifier) != 0); });
    HandleCommand(BookCommand::PreviousPane, [this] { NextPane(true); });
    HandleCommand(BookCommand::Quotes, [this] { ShowChart(false); });
    HandleCommand(BookCommand::Chart, [this] { ShowChart(true); });
    HandleCommand(ID_FONT_DIALOG, [this] { ChooseFont(); });
    HandleCommand(BookCommand::ChartProperties, [this] {
        if (chart_) chart_->RunProperties();
    });
    HandleUpdate(BookCommand::Quotes, [this](CmdUI& ui) { ui.SetRadio(!chartShown_); });
    HandleUpdate(BookCommand::Chart, [this](CmdUI& ui) {
        ui.SetRadio(chartShown_);
        ui.Enable(chart_ != nullptr && !IsRepoIssue(GetIssue()));
    });
    HandleCommand(BookCommand::Price, [this] { SetYieldMode(false); });
    HandleCommand(BookCommand::Yield, [this] { SetYieldMode(true); });
}

void CQuotesWnd::CreateBook(QWidget* parent, const QRect& rect, int id)
{
    // setParent hides a widget and resets its window flags, so it is called only when the parent
    // really changes.
    if (parent != parentWidget()) setParent(parent);
    SetControlId(this, id);
    setGeometry(rect);
    Create();
    if (!built_) {
        built_ = true;
        header_->CreateHeader(this);
        if (IsBookChartUsable() && ChartMaker()) chart_ = ChartMaker()(*this, this);
        if (!chart_) {
            // Reached when there is no maker, when the maker gives null, or when an earlier book
            // already failed. Books built before may still hold a chart, which is why having one
            // and the flag are separate questions.
            g_chartUsable.store(false); // for the rest of the run
        } else {
            SetControlId(chart_->Widget(), kBookChartPaneId);
            InitChart();
        }
        // Has to come before the children are shown: headerSize_ is still zero until Relayout asks
        // the header for its size.
        Relayout();
        if (chart_ && chartShown_) {
            chart_->Widget()->show();
        } else {
            bid_->show();
            ask_->show();
            if (chart_) chart_->Widget()->hide();
        }
        header_->show();
        SendFeMessage(this, UM_SETHELPID, 1);
    }
    // Retire stops this timer, so a later CreateBook on the same window starts it again. A running
    // timer keeps its rhythm.
    if (!newFlagsTimer_.isActive()) newFlagsTimer_.start(kBookNewFlagsTimerMs, this);
    PlaceChildren();
}

// The empty names also clear what each pane remembers as opened. Without that, a later load of the
// same instrument would be taken for a repeat and the sides would stay closed.
void CQuotesWnd::Retire()
{
    newFlagsTimer_.stop();
    bid_->SetIssue(QString());
    ask_->SetIssue(QString());
}

void CQuotesWnd::InitChart()
{
    if (!chart_ || !IsBookChartUsable()) return;
    chart_->LoadDefaults();
    chart_->SetChartFont(ChartFont());
    if (chartShown_) chart_->Refresh();
}

void CQuotesWnd::SelectIssue(const QString& name)
{
    IssueRow row(name);
    if (name.isEmpty() || !row.Fetch() || row.IsAuction()) return;
    SetIssue(name);
}

void CQuotesWnd::SetIssue(const QString& name)
{
    header_->SetIssue(name);
    // isHidden is true for a pane hidden on purpose, not for one whose parent is not on screen
    // yet. A skipped pane gets the header's instrument in ShowQuotes, and a skipped chart gets it
    // in ShowChart.
    for (CQuotesPaneWnd* pane : {bid_, ask_})
        if (!pane->isHidden()) pane->SetIssue(name);
    if (chart_ && IsBookChartUsable() && !chart_->Widget()->isHidden()) chart_->SetIssue(name);
    // Yield mode is left when the new instrument is not a bond or is unknown. A bond keeps the
    // mode that was set before.
    if (!IsBondIssue(name)) SetYieldMode(false);
}

QString CQuotesWnd::GetIssue() const { return header_->GetIssue(); }

void CQuotesWnd::SetYieldMode(bool on)
{
    bid_->Side().SetYieldMode(on);
    ask_->Side().SetYieldMode(on);
    // The panes choose the PCT colour by yield mode, so their colours have to be refreshed
    // together with the switch.
    SendToDescendants(this, UM_OPTIONSCHANGED, ID_ALL_COLORS_CHANGED);
}

// The bid side answers for both, as the book sets the mode on the two sides together.
bool CQuotesWnd::GetYieldMode() { return bid_->Side().GetYieldMode(); }

void CQuotesWnd::ShowQuotes()
{
    const QString issue = GetIssue();
    bid_->show();
    ask_->show();
    bid_->SetIssue(issue);
    ask_->SetIssue(issue);
    if (chart_) chart_->Widget()->hide();
    bid_->List()->setFocus();
    chartShown_ = false;
}

void CQuotesWnd::ShowChart(bool show)
{
    // Without a chart pane a request for the chart shows the lists instead, so chartShown_ is
    // never true while chart_ is null.
    if (!show || !chart_) {
        ShowQuotes();
        return;
    }
    chart_->SetIssue(GetIssue());
    bid_->hide();
    ask_->hide();
    chart_->Widget()->show();
    chartShown_ = true;
}

void CQuotesWnd::LoadSettings(int index)
{
    header_->LoadSettings(index);
    // Each pane opens the instrument from the profile itself. When ShowChart then hands over the
    // header's instrument, the same name does not open the sides a second time.
    bid_->LoadSettings(index);
    ask_->LoadSettings(index);
    if (chart_ && IsBookChartUsable()) chart_->LoadSettings(index);
    const ProfileFile profile = AppProfile();
    const bool chart = profile.GetInt(BookProfileSection(index), u"ShowChart", 0) != 0;
    ShowChart(chart && chart_ && IsBookChartUsable());
    // The section here is ViewRate and the book's section name is the key, so book 3 reads
    // CQuotesWnd3 inside [ViewRate]. SaveSettings writes it the same way round.
    const QString rate = QStringView(profile.GetString(u"ViewRate", BookProfileSection(index))).toString();
    SetViewRate(rate);
    if (chart_) chart_->SetViewCurrency(GetViewCurrency());
    // Goes through OnMessage, which passes the switch to both panes if the base class accepts it.
    // It then replaces the value the panes loaded themselves, and its default is 0 where theirs is
    // 1.
    SendFeMessage(this, UM_SETSTOPORDERSVIEW, profile.GetInt(BookProfileSection(index), u"ViewStop", 0) != 0 ? 1 : 0);
    const bool yield = profile.GetInt(BookProfileSection(index), u"ShowYield", 0) != 0;
    bid_->Side().SetYieldMode(yield);
    ask_->Side().SetYieldMode(yield);
    LogFont font;
    // fontSet_ turns true only when an entry was found, so SaveSettings does not write an
    // inherited font as if it were the book's own.
    if (ReadFontEntry(QStringLiteral("CQuotesWndChart%1").arg(index), font)) {
        SetWindowFont(&font);
        fontSet_ = true;
        if (chart_ && IsBookChartUsable()) chart_->SetChartFont(font);
    }
}

void CQuotesWnd::SaveSettings(int index)
{
    header_->SaveSettings(index);
    // Only the view on screen is saved. The stored settings of the other view stay as they were.
    if (!chartShown_) {
        bid_->SaveSettings(index);
        ask_->SaveSettings(index);
    } else if (chart_) {
        chart_->SaveSettings(index);
    }
    ProfileWriteGuard& guard = ProfileWriteGuard::Instance();
    guard.WriteInt(BookProfileSection(index), u"ShowChart", chartShown_ ? 1 : 0);
    guard.WriteInt(BookProfileSection(index), u"ShowYield", GetYieldMode() ? 1 : 0);
    guard.Write(u"ViewRate", BookProfileSection(index), GetViewCurrency().toStdU16String());
    if (fontSet_) WriteFontEntry(QStringLiteral("CQuotesWndChart%1").arg(index), WindowFont());
}

void CQuotesWnd::Relayout()
{
    bid_->List()->RecalcRowHeight();
    ask_->List()->RecalcRowHeight();
    header_->Relayout();
    // Read after the header's own Relayout, which works with the new font; PlaceChildren then
    // needs the fresh size.
    headerSize_ = header_->Layout().BookHeaderSize();
    PlaceChildren();
    if (container_) container_->RebuildLayoutMenu();
}

void CQuotesWnd::PlaceChildren()
{
    const int w = width();
    const int h = height();
    // The header takes at most the height of the book, so in a very low window the lists shrink to
    // nothing rather than to a negative height.
    const int hh = std::min(h, headerSize_.height());
    header_->setGeometry(0, 0, w, hh);
    bid_->setGeometry(0, hh, w / 2, std::max(0, h - hh));
    // The ask pane takes what the halving leaves over: at a width of 801 the bid pane gets 400 and
    // the ask pane 401, with no gap between them.
    ask_->setGeometry(w / 2, hh, w - w / 2, std::max(0, h - hh));
    if (chart_) chart_->Widget()->setGeometry(0, hh, w, std::max(0, h - hh));
}

void CQuotesWnd::RecomputeNewFlags()
{
    if (bid_->Side().RecomputeNewFlags()) bid_->List()->update();
    if (ask_->Side().RecomputeNewFlags()) ask_->List()->update();
}

void CQuotesWnd::AddBookMenuItems(QMenu* menu)
{
    if (!IsBookChartUsable() || !chart_) return;
    InsertAtTop(menu, {{BookCommand::Quotes, "Quotes"},
                       {BookCommand::Chart, "Chart"},
                       {0, nullptr},
                       {BookCommand::ChartProperties, "Chart Properties..."},
                       {0, nullptr}});
}

const QPicture* CQuotesWnd::TransparencyPicture() const
{
    return chart_ && IsBookChartUsable() ? chart_->TransparencyPicture() : nullptr;
}

void CQuotesWnd::ChartPictureChanged()
{
    bid_->update();
    ask_->update();
}

void CQuotesWnd::ChooseFont()
{
    const std::optional<QFont> chosen = GetDialogService().GetFont(this, ToQFont(ChartFont()));
    if (!chosen) return;
    // The book's present window font is passed along as the base for the conversion. The choice
    // reaches the profile with the next SaveSettings, not here.
    const LogFont font = ToLogFont(*chosen, WindowFont());
    SetWindowFont(&font);
    fontSet_ = true;
    if (chart_ && IsBookChartUsable()) chart_->SetChartFont(font);
}

LogFont CQuotesWnd::ChartFont() { return fontSet_ ? WindowFont() : GetLogFont(); }

LogFont CQuotesWnd::GetLogFont()
{
    if (container_) return container_->GetLogFont();
    return CFECurWnd::GetLogFont();
}

QSize CQuotesWnd::GetPreferredSize() { return minimumSizeHint(); }

QSize CQuotesWnd::minimumSizeHint() const
{
    const QSize pane = bid_->minimumSizeHint();
    // The bid pane's minimum stands for both sides. A pane of 150 by 80 under a header of at least
    // 40 gives 300 by 120.
    return {2 * pane.width(), pane.height() + header_->Layout().MinimumSize().height()};
}

const DropAcceptEntry* CQuotesWnd::GetAcceptTable() { return vorna::detail::MarketDropAccepts(); }

int CQuotesWnd::ConsumeData(CFEDataObject& data, int, int)
{
    const int column = data.FindColumn(QStringLiteral("issue_name"));
    QString name;
    // Data without an issue_name column, or without a text in the current row, is turned down with
    // 0. After that the drop counts as taken, even if SelectIssue refuses the instrument.
    if (column < 0 || !data.GetText(column, data.GetCurrentRow(), name)) return 0;
    SelectIssue(name);
    return 1;
}

void CQuotesWnd::AdjustContextMenu(QMenu* popup)
{
    AddBookMenuItems(popup);
    CFECurWnd::AdjustContextMenu(popup);
}

std::intptr_t CQuotesWnd::OnMessage(FeMessage& m)
{
    if (m.message == UM_SELECTISSUE) {
        if (auto payload = m.TakePayload<SelectIssuePayload>()) SelectIssue(payload->value);
        return 1;
    }
    if (m.message == UM_SETSTOPORDERSVIEW) {
        // The base class decides first. The panes follow only on its answer 1, so they cannot
        // drift away from the state the base keeps.
        const std::intptr_t accepted = CFECurWnd::OnMessage(m);
        if (accepted == 1) {
            bid_->SetShowStopOrders(m.wparam != 0);
            ask_->SetShowStopOrders(m.wparam != 0);
        }
        return accepted;
    }
    return CFECurWnd::OnMessage(m);
}

void CQuotesWnd::NextPane(bool backward)
{
    QWidget* focus = QApplication::focusWidget();
    // The focus usually sits in a child such as a list or the header's combo, so being inside a
    // pane counts as well as being the pane itself.
    const auto within = [focus](QWidget* w) { return focus && (focus == w || w->isAncestorOf(focus)); };
    QWidget* headerTarget = header_->Combo() ? static_cast<QWidget*>(header_->Combo()) : header_;
    QWidget* target = nullptr;
    // Forward runs header, bid, ask and back to the header; backward runs the other way. With the
    // focus outside these windows, forward starts at the header and backward at the bid list.
    if (!backward) {
        if (within(header_))
            target = bid_->List();
        else if (within(bid_))
            target = ask_->List();
        else
            target = headerTarget;
    } else {
        if (within(bid_))
            target = headerTarget;
        else if (within(header_))
            target = ask_->List();
        else
            target = bid_->List();
    }
    target->setFocus(Qt::TabFocusReason);
}

void CQuotesWnd::resizeEvent(QResizeEvent* e)
{
    CFECurWnd::resizeEvent(e);
    PlaceChildren();
}

void CQuotesWnd::focusInEvent(QFocusEvent* e)
{
    CFECurWnd::focusInEvent(e);
    if (header_->Combo())
        header_->Combo()->setFocus();
    else
        header_->setFocus();
}

void CQuotesWnd::timerEvent(QTimerEvent* e)
{
    // The base class may run timers on the same window, so any other id must go on to it.
    if (e->timerId() == newFlagsTimer_.timerId())
        RecomputeNewFlags();
    else
        CFECurWnd::timerEvent(e);
}

void CQuotesWnd::contextMenuEvent(QContextMenuEvent* e)
{
    if (chartShown_) SetActiveFEWindow(this);
    // The holder owns the whole loaded menu while popup points at a submenu inside it, so it has
    // to live until the menu has been tracked.
    std::unique_ptr<QMenu> holder;
    QMenu* popup = nullptr;
    if (IsBookChartUsable()) {
        holder = LoadMenuResource(IDR_LIST_MENU, this);
        popup = holder ? SubMenuAt(holder.get(), 0) : nullptr;
    }
    // Covers both a program without a usable chart and a menu resource that gives no submenu: the
    // items are then collected in an empty menu.
    if (!popup) {
        holder = std::make_unique<QMenu>(this);
        popup = holder.get();
    }
    if (GetFlags() & FEW_RATE) SendFeMessage(this, UM_BUILDMENU, reinterpret_cast<std::uintptr_t>(popup), BUILDMENU_ADDRATES);
    if (!IsBookChartUsable() && (GetFlags() & FEW_STOPORDERS))
        SendFeMessage(this, UM_BUILDMENU, reinterpret_cast<std::uintptr_t>(popup), BUILDMENU_STOPORDERS);
    AdjustContextMenu(popup);
    if (!popup->isEmpty()) TrackPopupMenu(popup, e->globalPos(), *this);
}

void CQuotesWnd::mousePressEvent(QMouseEvent* e)
{
    // A right press brings the focus into the book before the menu opens, and focusInEvent hands
    // it on to the header or its combo.
    if (e->button() == Qt::RightButton) setFocus(Qt::MouseFocusReason);
    CFECurWnd::mousePressEvent(e);
}
