/*
 * Runs the common life of the list windows: construction makes the list host with its model,
 * OnCreate adds the panel and joins the model's listeners, and destruction leaves them before the
 * host goes. Filter records, posted or built from a drop, go through ApplyRecord to the panel, the
 * model and the menu flags. Insert callbacks take a separate path from the model through a static
 * listener table to the notice hook. The hooks are process-wide and shared under one mutex. Free
 * functions hold the decisions, and switches on the kind choose profile entries, titles and
 * command ids.
 */
#include "TradeListWindows.h"

#include "CFEDataObject.h"
#include "ColumnSet.h"
#include "CommConnection.h"
#include "CommServ.h"
#include "Controls.h"
#include "DSTableBase.h"
#include "Profile.h"
#include "ProfileWriteGuard.h"
#include "ViewFunctions.h"

#include <QResizeEvent>

#include <mutex>

namespace {

// Guards the three hooks below. Readers copy the function under the lock and call the copy after
// releasing it, so a hook may itself set hooks without deadlocking, and a replacement cannot
// destroy a function that is still running.
std::mutex g_hooksMutex;
FilterPanelFactory g_panelFactory;
std::function<void(int)> g_postNotice;
std::function<bool()> g_connectionUp;

// The voice program's call-event notice: type 1296, body (event, flag, call id, value).
void PostVoiceCallEvent(int event)
{
    CommServMsg msg{};
    if (!CommServConstructMsg(&msg)) return;
    msg.type = 1296;
    // Posting happens only when both addressing and composing succeed, but the destruct call below
    // runs in either case, pairing with the successful construct above.
    if (CommServSetMsgToAddress(&msg, ".Voice") &&
        CommServMsgCompose(&msg, "1144", static_cast<unsigned>(event), 1u, 0u, 0u))
        CommServPostMsg(&msg);
    CommServDestructMsg(&msg);
}

bool DefaultConnectionUp() { return CommConnection::IsLoggedIn() && CommConnection::IsConnected(); }

void PostNewRowNotice(int event)
{
    std::function<void(int)> post;
    {
        std::lock_guard<std::mutex> lock(g_hooksMutex);
        post = g_postNotice;
    }
    if (post)
        post(event);
    else
        PostVoiceCallEvent(event);
}

bool ConnectionUp()
{
    std::function<bool()> up;
    {
        std::lock_guard<std::mutex> lock(g_hooksMutex);
        up = g_connectionUp;
    }
    return up ? up() : DefaultConnectionUp();
}

SortedListKind SortKindOf(TradeListKind kind)
{
    switch (kind) {
    case TradeListKind::Trades: return SortedListKind::Trades;
    case TradeListKind::Reports: return SortedListKind::Reports;
    case TradeListKind::Orders: break;
    }
    return SortedListKind::Orders;
}

void WriteProfile(const char16_t* section, const char16_t* key, const QString& value)
{
    ProfileWriteGuard::Instance().Write(std::u16string_view(section), std::u16string_view(key),
                                        std::u16string_view(value.toStdU16String()));
}

QString ReadProfile(const char16_t* section, const char16_t* key, const char16_t* def)
{
    return QStringView(AppProfile().GetString(section, key, def)).toString();
}

} // namespace

// ---- Decisions ---------------------------------------------------------------------------------------

bool ReadBeepOnNew(const QString& value) { return value == QStringLiteral("ON"); }

std::uint32_t FilterMenuFlags(const QString& instrument, bool singleInstrument)
{
    // PercentQuoteFlag gives 0x80 for an empty name; a record without an instrument clears the flags.
    if (instrument.isEmpty() || !singleInstrument) return 0;
    return PercentQuoteFlag(instrument);
}

bool NewRowNoticeDue(bool beepOnNew, bool connectionUp, bool modelReady)
{
    return beepOnNew && connectionUp && modelReady;
}

QString CurrentRowText(const CFEDataObject& data, const char* column)
{
    QString text;
    const int c = data.FindColumn(QString::fromLatin1(column));
    // A negative index means the column is missing, and the text then stays empty, so callers
    // cannot tell a missing column from an empty cell.
    if (c >= 0) data.GetText(c, data.GetCurrentRow(), text);
    return text;
}

// Chooses by table name which cells feed the record: Issue gives an instrument, Limits and Firm a
// firm, Quote both. The report-item test must stay ahead of the plain Trade test, which would
// otherwise take reports too and drop their firm. The mask passes through unchanged into each
// record.
ReportsDropResult ReportsFilterFromDrop(const QString& tableName, const QString& classTag,
                                        const std::function<QString(const char*)>& cell, bool belowPanel,
                                        std::int32_t actMask)
{
    ReportsDropResult result;
    if (tableName == u"Issue") {
        result.record = ReportsFilterRecord(cell("issue_name"), QString(), actMask);
    } else if (tableName == u"Limits" || tableName == u"Firm") {
        result.record = ReportsFilterRecord(QString(), cell("firm_name"), actMask);
    } else if (tableName == u"Quote") {
        result.record = ReportsFilterRecord(cell("issue_name"), cell("firm_name"), actMask);
    } else if (tableName == u"Trade" && classTag == u"class_CReportItem") {
        // Only a dragged report looks at the drop position; the other tables set the filter
        // wherever they land in the window.
        if (belowPanel) {
            result.accepted = true; // a report dragged within the list changes nothing
            return result;
        }
        const QString ownership = cell("ownership");
        QString firm;
        // The ownership cell decides where the firm comes from: "1" or "2" takes firm_name, while
        // "0" or "3" gives a firm only when both sides agree. With init "ABC" and conf "ABC" the
        // firm is "ABC"; with conf "XYZ" it stays empty, as it does for other ownership values,
        // and the record then filters by instrument alone.
        if (ownership == u"1" || ownership == u"2") {
            firm = cell("firm_name");
        } else if (ownership == u"0" || ownership == u"3") {
            const QString init = cell("init_repowndata_name");
            if (init == cell("conf_repowndata_name")) firm = init;
        }
        result.record = ReportsFilterRecord(cell("issue_name"), firm, actMask);
    } else if (tableName == u"Trade") {
        result.record = ReportsFilterRecord(cell("issue_name"), QString(), actMask);
    } else {
        // An unknown table leaves accepted false, which the reports window returns as 0, not
        // handled.
        return result;
    }
    result.accepted = true;
    return result;
}

ReportsDropResult ReportsFilterFromDrop(const CFEDataObject& data, bool belowPanel, std::int32_t actMask)
{
    return ReportsFilterFromDrop(data.tableName, data.classTag,
                                 [&](const char* column) { return CurrentRowText(data, column); }, belowPanel,
                                 actMask);
}

void SetFilterPanelFactory(FilterPanelFactory factory)
{
    std::lock_guard<std::mutex> lock(g_hooksMutex);
    g_panelFactory = std::move(factory);
}

// Both hooks change under a single lock, but a notice reads them in two separate steps, so one
// already under way can use the old connection test with the new post function.
void SetNewRowNoticeHooks(std::function<void(int event)> post, std::function<bool()> connectionUp)
{
    std::lock_guard<std::mutex> lock(g_hooksMutex);
    g_postNotice = std::move(post);
    g_connectionUp = std::move(connectionUp);
}

// ---- TradeListHost -------------------------------------------------------------------------------------

TradeListHost::TradeListHost(TradeListKind kind, ColumnSet* columns, DSTableBase* model, QWidget* parent)
    : HeaderedListWnd(HDR_CURRENCYCOLOR | FEW_LISTMENU | HDR_SORT, columns, parent), kind_(kind), model_(model)
{
    const ListSortState sort = GetListSortState(SortKindOf(kind_));
    // Starts with the sort state kept for the kind. The sign of direction carries the order: -1
    // becomes descending = 1, +1 becomes 0, and 0 means no sort is set.
    if (sort.direction != 0 && sort.column >= 0) SetSort(sort.column, sort.direction < 0 ? 1 : 0);
}

TradeListHost::~TradeListHost()
{
    // The list leaves the model's listeners before the model goes.
    // The list lets go of the model (and never locks it again) before the model goes.
    GetList()->SetModel(nullptr);
    model_.reset();
}

// The sort belongs to the kind and not to this window, so the click is combined with the stored
// state and written back, which also changes other open windows of the same kind.
void TradeListHost::OnSortChanged(int definition, int descending)
{
    // Setting the state re-sorts every live list of the kind under the Data-Server lock.
    SetListSortState(SortKindOf(kind_),
                     ApplySortChange(GetListSortState(SortKindOf(kind_)), definition, descending));
    update();
    GetList()->Redraw();
}

std::intptr_t TradeListHost::OnMessage(FeMessage& m)
{
    if (m.message == UM_RESETCURRENCY) return 0; // the window's own currency stays
    return HeaderedListWnd::OnMessage(m);
}

// ---- TradeListWindow -------------------------------------------------------------------------------------

namespace {

// The context is the window pointer given to AddListener, so the cast holds only while
// registration passes a TradeListWindow.
void NoticeInsert(void* context, std::int32_t) { static_cast<TradeListWindow*>(context)->OnModelInsertThunk(); }
void Nothing(void*) {}
void Nothing2(void*, std::int32_t, std::int32_t) {}
void Nothing1(void*, std::int32_t) {}

} // namespace

const TableListener TradeListWindow::kNoticeListener = {&Nothing, &Nothing2, &NoticeInsert, &Nothing1, &Nothing1};
// Same shape as the table above, with the insert slot also doing nothing. Orders register with it,
// so joining and leaving stay the same for the three kinds.
const TableListener TradeListWindow::kSilentListener = {&Nothing, &Nothing2, &Nothing1, &Nothing1, &Nothing1};

TradeListWindow::TradeListWindow(TradeListKind kind, ColumnSet* columns, DSTableBase* model)
    : CFECurWnd(FEW_RATE | FEW_DROPTARGET), kind_(kind), host_(new TradeListHost(kind, columns, model, this))
{
    SetControlId(host_, 1000);
    HandleMessage(UM_POSTOBJECT, [this](FeMessage& m) -> std::intptr_t {
        ApplyRecord(m);
        return 1;
    });
    // Orders have no such entry, so their flag keeps its initial false.
    if (kind_ == TradeListKind::Trades)
        beepOnNew_ = ReadBeepOnNew(ReadProfile(u"Trade", u"BeepOnNew", u""));
    else if (kind_ == TradeListKind::Reports)
        beepOnNew_ = ReadBeepOnNew(ReadProfile(u"Report", u"BeepOnNew", u""));
}

TradeListWindow::~TradeListWindow()
{
    // Repeats the derived destructors' call as a fallback. It needs the model alive, which holds
    // because the host is a child widget, deleted only after this body by the QWidget destructor.
    LeaveListeners();
    // Called from a destructor, this runs this class's version even if a derived class overrides
    // WriteRateEntry.
    WriteRateEntry();
    if (kind_ == TradeListKind::Trades) WriteProfile(u"Trade", u"BeepOnNew", BeepOnNewText(beepOnNew_));
    if (kind_ == TradeListKind::Reports) WriteProfile(u"Report", u"BeepOnNew", BeepOnNewText(beepOnNew_));
    // The panel (a child) saves its own settings when it goes; the host frees the model.
}

void TradeListWindow::OnCreate()
{
    FilterPanelFactory factory;
    {
        std::lock_guard<std::mutex> lock(g_hooksMutex);
        factory = g_panelFactory;
    }
    if (factory) panel_ = factory(kind_, this);
    if (panel_) {
        panelWidget_ = panel_->PanelWidget();
        // A widget without a layout or its own size hint reports -1 here, so its present height is
        // used. The result is fixed now and later resizes do not measure it again.
        const int hinted = panelWidget_->sizeHint().height();
        panelHeight_ = hinted > 0 ? hinted : panelWidget_->height();
    }
    host_->GetList()->SetModel(Model());
    host_->Create();
    host_->show();
    if (panelWidget_) panelWidget_->show();
    // Reports read their currency here. Trades and orders read it when they are made, but the
    // framework's creation has since given them their parent's: they take their own again.
    SetViewRate(ReadRateEntry());
    // Joined after the panel and list are set up. From here on insert callbacks can arrive on the
    // messaging thread, until LeaveListeners.
    Model()->AddListener(kind_ == TradeListKind::Orders ? &kSilentListener : &kNoticeListener, this);
    listening_ = true;
    PlaceChildren();
}

void TradeListWindow::LeaveListeners()
{
    // Covers both a second call and a window destroyed before OnCreate, which never joined.
    if (!listening_) return;
    listening_ = false;
    Model()->RemoveListener(this);
}

void TradeListWindow::OnModelInsertThunk()
{
    // The flag is atomic because it is read here on the messaging thread while SetBeepOnNew may
    // run elsewhere. The three arguments are evaluated before the call, so the connection and the
    // model are queried even when the beep is off.
    if (!NewRowNoticeDue(beepOnNew_.load(), ConnectionUp(), IsModelReady())) return;
    PostNewRowNotice(kind_ == TradeListKind::Trades ? 8 : 9);
}

std::uint16_t TradeListWindow::GetCommandId()
{
    switch (kind_) {
    case TradeListKind::Trades: return 5313;
    case TradeListKind::Reports: return 5309;
    case TradeListKind::Orders: break;
    }
    return 5600;
}

QString TradeListWindow::GetTitle()
{
    switch (kind_) {
    case TradeListKind::Trades: return QStringLiteral("Trades\tF4");
    case TradeListKind::Reports: return QStringLiteral("Reports\tF6");
    case TradeListKind::Orders: break;
    }
    return QStringLiteral("Orders\tF12");
}

QString TradeListWindow::GetSettingsKey()
{
    switch (kind_) {
    case TradeListKind::Trades: return QStringLiteral("CTradesWnd");
    case TradeListKind::Reports: return QStringLiteral("CReportsWnd");
    case TradeListKind::Orders: break;
    }
    return QStringLiteral("CAllQuotesWnd");
}

LogFont TradeListWindow::GetLogFont() { return host_->GetLogFont(); }

// Section and key swap places for reports: [ViewRate] ReportsWnd, against [TradesWnd] ViewRate and
// [OrdersWnd] ViewRate. WriteRateEntry must use the same pairs or a saved currency would not be
// found again; USD is the default for a missing entry.
QString TradeListWindow::ReadRateEntry()
{
    switch (kind_) {
    case TradeListKind::Trades: return ReadProfile(u"TradesWnd", u"ViewRate", u"USD");
    case TradeListKind::Reports: return ReadProfile(u"ViewRate", u"ReportsWnd", u"USD");
    case TradeListKind::Orders: break;
    }
    return ReadProfile(u"OrdersWnd", u"ViewRate", u"USD");
}

void TradeListWindow::WriteRateEntry()
{
    switch (kind_) {
    case TradeListKind::Trades: WriteProfile(u"TradesWnd", u"ViewRate", GetViewCurrency()); return;
    case TradeListKind::Reports: WriteProfile(u"ViewRate", u"ReportsWnd", GetViewCurrency()); return;
    case TradeListKind::Orders: break;
    }
    WriteProfile(u"OrdersWnd", u"ViewRate", GetViewCurrency());
}

// Takes the payload out of the message, and without a record of the expected type returns before
// anything changes. The model gets its filter before the list goes back to the top and selects row
// 0, so the old scroll position and selection do not carry over to the new contents.
void TradeListWindow::ApplyRecord(FeMessage& m)
{
    const bool fromDrop = m.lparam == 1;
    std::uint32_t flags = 0;
    if (kind_ == TradeListKind::Reports) {
        const std::unique_ptr<ReportsFilterRecord> record = m.TakePayload<ReportsFilterRecord>();
        if (!record) return;
        if (panel_) panel_->ApplyReportsFilter(*record);
        SetModelFilter(nullptr, record.get());
        flags = FilterMenuFlags(record->instrument, true);
    } else {
        const std::unique_ptr<FilterSelectionPayload> record = m.TakePayload<FilterSelectionPayload>();
        if (!record) return;
        // Refers into the payload, so the record must live until the end of this branch.
        const FilterSelection& selection = record->value;
        if (panel_) panel_->ApplyFilter(selection);
        SetModelFilter(&selection, nullptr);
        const bool single = selection.mode == FilterSelection::Single;
        flags = FilterMenuFlags(selection.text, single);
        List()->ScrollTo(0);
        List()->SelectRow(0, false);
        host_->SetMenuFlags(flags);
        if (panel_) panel_->SetMenuFlags(flags);
        // The panel switches to its instrument mode and posts its own record in turn.
        if (fromDrop && single && !selection.text.isEmpty() && panel_) panel_->SetMode(0);
        return;
    }
    List()->ScrollTo(0);
    List()->SelectRow(0, false);
    host_->SetMenuFlags(flags);
    if (panel_) panel_->SetMenuFlags(flags);
}

// Applies the record directly and does not post it, so the filter is in place when the drop
// returns. The lparam of 1 is what lets ApplyRecord switch the panel to its instrument mode.
int TradeListWindow::FilterByDroppedInstrument(CFEDataObject& data)
{
    FeMessage m;
    m.message = UM_POSTOBJECT;
    m.lparam = 1;
    m.payload = std::make_unique<FilterSelectionPayload>(FilterSelection(CurrentRowText(data, "issue_name")));
    ApplyRecord(m);
    return 1;
}

void TradeListWindow::PlaceChildren()
{
    const int w = width();
    const int h = height();
    if (panelWidget_) panelWidget_->setGeometry(0, 0, w, panelHeight_);
    // Without a panel the height is 0 and the list fills the window. The clamp matters in a small
    // window: 40 high with a panel of 60 gives the list height 0, not -20.
    host_->setGeometry(0, panelHeight_, w, std::max(0, h - panelHeight_));
}

void TradeListWindow::resizeEvent(QResizeEvent* e)
{
    CFECurWnd::resizeEvent(e);
    PlaceChildren();
}

void TradeListWindow::focusInEvent(QFocusEvent* e)
{
    CFECurWnd::focusInEvent(e);
    // Hands the focus on so that keys reach the list and not the surrounding window.
    host_->GetList()->setFocus();
}
