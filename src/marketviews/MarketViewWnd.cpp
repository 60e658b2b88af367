/*
 * Shows one sortable list of instruments and keeps its names and sort order in the profile. The
 * constructor already loads the items; OnCreate then binds the model to the list, restores the
 * sort in the header and starts the timer. A tick refreshes the model and redraws only when
 * something changed. The sort state lives in MarketViewSettings, outside the window: a sort change
 * in the header updates it and sorts again, LoadItems fills it from the profile and SaveItems
 * writes it back.
 */
#include "MarketViewWnd.h"

#include "CommConnection.h"
#include "Controls.h"
#include "IssueCache.h"
#include "MarketMinder.h"
#include "MarketView.h"
#include "Profile.h"
#include "ProfileWriteGuard.h"

#include <QRegularExpression>
#include <QResizeEvent>
#include <QTimerEvent>

#include <algorithm>

namespace {

constexpr std::uint32_t L = kColumnLeft;
constexpr std::uint32_t C = kColumnCentre;
constexpr std::uint32_t R = kColumnRight;

// Two columns are titled Average, so a title does not identify a column.
const ColumnRecord kMarketViewColumns[] = {
    {u"MMMMMMM", 1, L, u"  Instr"},
    {u"XXXXX", 100, C, u"  Tick"},
    {u"0000.0000", 100, R, u"  Last"},
    {u"0000.0000+", 100, R, u"  \u00B1Last"},
    {u"88/88/88 88:88:88", 100, L, u"  Moment"},
    {u"000.00000", 100, R, u"  Bid"},
    {u"000.00000", 100, R, u"  Ask"},
    {u"0000.0000", 100, R, u"  High"},
    {u"0000.0000", 100, R, u"  Low"},
    {u"00000.00000", 100, R, u"  Average"}, // 5 decimals and the cell margin
    {u"00000.00000", 100, R, u"  Market"},
    {u"0000.0000", 100, R, u"  Volume"},
    {u"0000.0000", 100, R, u"  BOV"},
    {u"0000.0000", 100, R, u"  SOV"},
    {u"000.00000", 100, R, u"  Close"},
    {u"000.00000+", 100, R, u"  \u00B1Close"},
    {u"000.00000+", 100, R, u"  %Close"},
    {u"000.00000", 100, R, u"  Open"},
    {u"000.00000+", 100, R, u"  \u00B1Open"},
    {u"000.00000+", 100, R, u"  %Open"},
    {u"000.00000", 100, R, u"  Spread"},
    {u"000.00000", 100, R, u"  %Spread"},
    {u"000.00000", 100, R, u"  %Volume"},
    {u"99999", 100, R, u"  Trades"},
    {u"00000.00000", 100, R, u"  Average"}, // as the first Average: 5 decimals
};

constexpr char16_t kSection[] = u"Market View";

std::u16string ItemKey(int k) { return QStringLiteral("Item%1").arg(k).toStdU16String(); }

} // namespace

MarketViewColumnSet::MarketViewColumnSet()
{
    InitFromTable(kMarketViewColumns);
}

std::optional<std::pair<int, int>> ParseMarketViewSort(const QString& text)
{
    // "%d,%d": optional blanks and sign before each number; anything may follow the second.
    static const QRegularExpression pattern(QStringLiteral("^\\s*([+-]?\\d+)\\s*,\\s*([+-]?\\d+)"));
    // "3,-1" gives (3, -1) and " +2 , 1abc" gives (2, 1), while "5" gives nothing.
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch()) return std::nullopt;
    bool ok1 = false, ok2 = false;
    const int column = m.captured(1).toInt(&ok1);
    const int direction = m.captured(2).toInt(&ok2);
    // The pattern sets no limit on the digits; a number too large for int, as in "99999999999,1",
    // is refused here.
    if (!ok1 || !ok2) return std::nullopt;
    return std::make_pair(column, direction);
}

QString MarketViewSortText(int column, int direction) { return QStringLiteral("%1,%2").arg(column).arg(direction); }

QStringList ReadMarketViewItems()
{
    const ProfileFile profile = AppProfile();
    QStringList names;
    for (int k = 0;; ++k) {
        const QString name = QStringView(profile.GetString(kSection, ItemKey(k))).toString();
        if (name.isEmpty()) break;
        names.push_back(name);
    }
    return names;
}

// ---- CMarketViewListWnd ---------------------------------------------------------------------------

CMarketViewListWnd::CMarketViewListWnd(DSConnectionManager& manager, QWidget* parent)
    : HeaderedListWnd(HDR_CURRENCYCOLOR | FEW_LISTMENU | HDR_SORT, new MarketViewColumnSet, parent),
      model_(new MarketViewCache(manager))
{
}

CMarketViewListWnd::~CMarketViewListWnd()
{
    // The list outlives this body, so it is unbound before its model goes.
    GetList()->SetModel(nullptr);
    delete model_;
}

void CMarketViewListWnd::OnSortChanged(int definition, int descending)
{
    const ListSortState state = ApplySortChange(GetListSortState(SortedListKind::MarketView), definition, descending);
    // Resort takes no arguments, so the new state has to be stored before it runs.
    MarketViewSettings::SetSort(state.column, state.direction);
    model_->Resort();
    update();
    GetList()->Redraw();
}

std::intptr_t CMarketViewListWnd::OnMessage(FeMessage& m)
{
    if (m.message == UM_RESETCURRENCY) return 0;
    // Nothing in the market view follows the selection.
    if (m.message == UM_ITEMACTIVATED) return 0;
    return HeaderedListWnd::OnMessage(m);
}

// ---- CMarketViewWnd -------------------------------------------------------------------------------

CMarketViewWnd::CMarketViewWnd(DSConnectionManager* manager)
    : CFECurWnd(FEW_RATE | FEW_DROPTARGET), host_(new CMarketViewListWnd(ManagerOf(manager), this))
{
    SetControlId(host_, 1000);
    HandleMessage(UM_OPTIONSCHANGED, [this](FeMessage& m) -> std::intptr_t {
        if (m.wparam == 5301) {
            // Saved first, because LoadItems empties the model and refills it from the profile;
            // unsaved changes to the list would be lost.
            SaveItems();
            LoadItems();
        }
        return 1;
    });
    LoadViewRate();
    LoadItems();
}

CMarketViewWnd::~CMarketViewWnd()
{
    // After the timer stops, the saves can still read the model: the host that owns it is a child
    // widget, deleted only after this body.
    timer_.stop();
    SaveViewRate();
    SaveItems();
}

void CMarketViewWnd::OnCreate()
{
    List()->SetModel(Model());
    host_->Create();
    // The framework's creation of the window and its list gave them their parent's currency; the
    // window keeps its own, and the list follows it.
    LoadViewRate();
    const ListSortState sort = GetListSortState(SortedListKind::MarketView);
    // Direction 0 means unsorted and leaves the header alone. A negative direction is descending,
    // so -1 is passed as 1 and 1 as 0.
    if (sort.direction != 0) host_->SetSort(sort.column, sort.direction < 0 ? 1 : 0);
    host_->setGeometry(rect());
    host_->show();
    timer_.start(kRefreshTimerMs, this);
}

LogFont CMarketViewWnd::GetLogFont() { return host_->GetLogFont(); }

const DropAcceptEntry* CMarketViewWnd::GetAcceptTable() { return vorna::detail::MarketDropAccepts(); }

int CMarketViewWnd::ConsumeData(CFEDataObject& data, int x, int y)
{
    CFEListWnd* list = List();
    // Measured from the list itself, so no header height is subtracted. A point above the list
    // gives a negative y, which is raised to 0 and lands on the first shown row. With rows of 16
    // and first row 5, y = 40 gives offset 2 and row 7.
    const int listY = list->mapFrom(this, QPoint(x, y)).y();
    const int offset = std::max(0, listY) / std::max(1, list->GetRowHeight());
    const std::int32_t row = list->GetFirstRow() + offset;
    if (!Model()->ConsumeData(data, row, 0)) return 0;
    list->Redraw();
    return 1;
}

bool CMarketViewWnd::RefreshNow()
{
    CommConnection::InitServerTime();
    // A refresh that changes nothing leaves resortPending_ set for a later tick.
    if (!Model()->Refresh()) return false;
    // Rows loaded before the instrument list got their figures only now: sort them once.
    if (resortPending_) {
        resortPending_ = false;
        Model()->Resort();
    }
    List()->Redraw();
    return true;
}

void CMarketViewWnd::LoadItems()
{
    // Rows are removed from the end, then the stored names are appended in order, so loading again
    // does not double the list.
    MarketViewCache* model = Model();
    while (model->GetRowCount() > 0) model->RemoveRow(model->GetRowCount() - 1);
    const QStringList names = ReadMarketViewItems();
    for (const QString& name : names) model->InsertItem(model->GetRowCount(), name);
    const ProfileFile profile = AppProfile();
    MarketViewSettings::SetColorTime(profile.GetInt(kSection, u"Color Time", MarketViewSettings::ColorTime()));
    // Text that does not parse leaves the current sort state as it is.
    if (const auto sort = ParseMarketViewSort(QStringView(profile.GetString(kSection, u"MVISort")).toString()))
        MarketViewSettings::SetSort(sort->first, sort->second);
    // New rows hold only their names: they take the instrument's figures before they are sorted.
    model->Refresh();
    resortPending_ = !theIssueCache || !theIssueCache->IsReady();
    // Comes after both the stored sort and the refresh, since it needs the sort column and the
    // figures in it.
    model->Resort();
    if (model->IsReady()) model->NotifyReset();
}

void CMarketViewWnd::SaveItems()
{
    ProfileWriteGuard& guard = ProfileWriteGuard::Instance();
    MarketViewCache* model = Model();
    QStringList names;
    {
        // The names are copied under the lock and written after it is released, so the lock is not
        // held during the profile writes.
        DSLockGuard lock(model->GetManager(), "CMarketViewWnd::SaveItems");
        for (std::int32_t i = 0; i < model->GetRowCount(); ++i) names.push_back(model->RowAt(i).name);
    }
    for (int k = 0; k < names.size(); ++k) guard.Write(kSection, ItemKey(k), names[k].toStdU16String());
    // ReadMarketViewItems stops at the first empty value, so removing one key ends the list. When
    // five names shrink to three, Item0 to Item2 are written and Item3 is deleted; Item4 may
    // remain but is no longer reached.
    guard.DeleteKey(kSection, ItemKey(int(names.size())));
    guard.Write(kSection, u"MVISort",
                MarketViewSortText(MarketViewSettings::SortColumn(), MarketViewSettings::SortDirection()).toStdU16String());
}

void CMarketViewWnd::resizeEvent(QResizeEvent* e)
{
    CFECurWnd::resizeEvent(e);
    host_->setGeometry(rect());
}

void CMarketViewWnd::focusInEvent(QFocusEvent* e)
{
    CFECurWnd::focusInEvent(e);
    // The list takes the focus in place of the window, so that keys go to the rows.
    List()->setFocus();
}

void CMarketViewWnd::timerEvent(QTimerEvent* e)
{
    // Timers other than the refresh timer are left to the base class.
    if (e->timerId() == timer_.timerId())
        RefreshNow();
    else
        CFECurWnd::timerEvent(e);
}
