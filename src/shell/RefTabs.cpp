/*
 * Builds the tab windows that show reference data: each puts a list host under itself, some add a
 * filter bar above it, and the asset tab can add a detail area below. Constructors do the wiring,
 * and their order matters where a bar needs the host's columns or a detail needs the host's model.
 * Text typed in a bar comes back as UM_NOTIFY to the tab window, which hands it to a cache or view
 * that filters the rows. Sizes are settled in Layout, run from each resize. Destructors unhook
 * views and models before the child widgets are deleted.
 */
#include "RefTabs.h"

#include "MarketMinder.h"
#include "AdminCaches.h"
#include "AssetCaches.h"
#include "AssetsFilterBar.h"
#include "CFEDataObject.h"
#include "Controls.h"
#include "DropAcceptTable.h"
#include "FirmCache.h"
#include "IssueCache.h"
#include "ListVariants.h"
#include "TabPages.h"
#include "UiGuard.h"
#include "WorkstationCache.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>

#include <map>

namespace {

// The map is built on first use, so a registration made during static initialisation finds it
// ready. Callers get a reference and write into the one shared map.
std::map<RefFilterBarKind, RefFilterBarMaker>& BarMakers()
{
    static std::map<RefFilterBarKind, RefFilterBarMaker> makers;
    return makers;
}

AssetDetailMaker& DetailMaker()
{
    static AssetDetailMaker maker;
    return maker;
}

// The bar that stands in until the filter panels register theirs: the filter edit alone, whose text
// goes to the window as the bar's text filter.
class PlainFilterBar final : public FeWidget {
public:
    PlainFilterBar(QWidget* window, std::uintptr_t code) : FeWidget(window)
    {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(2, 2, 2, 2);
        edit_ = new QLineEdit(this);
        SetControlId(edit_, kFilterEditId);
        layout->addWidget(edit_);
        // The lparam carries the address of a local, so this must be a send: a posted message
        // would be read after the string is gone. The parent is looked up at each change, not
        // captured, so the notice goes to whatever window holds the bar then.
        QObject::connect(edit_, &QLineEdit::textChanged, edit_, [this, code](const QString& text) {
            const QString value = text;
            SendFeMessage(parentWidget(), UM_NOTIFY, code, reinterpret_cast<std::intptr_t>(&value));
        });
    }

private:
    QLineEdit* edit_;
};

// A registered maker wins, and its result is final: when it returns null the tab has no bar, not
// the plain one. Only a missing or empty maker falls through to the switch.
QWidget* MakeFilterBar(RefFilterBarKind kind, QWidget* window, ColumnSet* columns)
{
    const auto it = BarMakers().find(kind);
    if (it != BarMakers().end() && it->second) return it->second(RefFilterBarContext{kind, window, columns});
    switch (kind) {
    case RefFilterBarKind::Instruments: return new PlainFilterBar(window, FILTER_ISSUE_TEXT);
    case RefFilterBarKind::Firms: return new PlainFilterBar(window, FILTER_FIRM_TEXT);
    case RefFilterBarKind::Workstations: return new PlainFilterBar(window, FILTER_WKS_TEXT);
    }
    return nullptr;
}

// A child's own height when it was given one, else its preferred height, else its minimum.
int PreferredHeight(const QWidget* w)
{
    // Qt sets WA_Resized once a size was given explicitly; without it height() is just Qt's
    // default geometry. A plain widget without a layout hints -1, which the next test turns into
    // the minimum height.
    int h = w->testAttribute(Qt::WA_Resized) ? w->height() : w->sizeHint().height();
    if (h <= 0) h = w->minimumHeight();
    return std::max(0, h);
}

// An lparam of 0 becomes a null pointer, so callers test it before dereferencing and take an empty
// text instead.
const QString* TextOf(std::intptr_t lparam)
{
    return reinterpret_cast<const QString*>(lparam);
}

} // namespace

// Makers are looked up while a tab window is being constructed, so one registered later leaves the
// bars of existing windows as they are.
void RegisterRefFilterBar(RefFilterBarKind kind, RefFilterBarMaker maker) { BarMakers()[kind] = std::move(maker); }

void SetAssetDetailMaker(AssetDetailMaker maker) { DetailMaker() = std::move(maker); }

// ---- CRefTabWnd -------------------------------------------------------------------------------

CRefTabWnd::CRefTabWnd(std::uint32_t flags, QString title, std::uint16_t command, QString key)
    : CFECurWnd(flags), title_(std::move(title)), command_(command), key_(std::move(key))
{
}

// Until InstallHost has run there is no list to ask, and the base class answers.
LogFont CRefTabWnd::GetLogFont() { return host_ ? host_->GetLogFont() : CFECurWnd::GetLogFont(); }

// The host gets its parent, id and geometry before CreateHost runs. With the bar already installed
// it starts below it; otherwise barHeight_ is still 0 and the host covers the whole window until
// the next Layout.
void CRefTabWnd::InstallHost(TabListHost* host, int controlId)
{
    host_ = host;
    host->setParent(this);
    SetControlId(host, controlId);
    host->setGeometry(0, barHeight_, width(), std::max(0, height() - barHeight_));
    host->CreateHost();
    host->show();
}

// The height is measured once, here, and every later Layout reuses it. A null bar leaves it at 0,
// so the list gets the full window. The host is not moved from here.
void CRefTabWnd::InstallBar(QWidget* bar)
{
    bar_ = bar;
    if (!bar) return;
    if (bar->parentWidget() != this) bar->setParent(this);
    barHeight_ = PreferredHeight(bar);
    bar->show();
}

void CRefTabWnd::FocusFilterEdit()
{
    QWidget* edit = bar_ ? GetDlgItem(bar_, kFilterEditId) : nullptr;
    if (!edit) return;
    edit->setFocus(Qt::OtherFocusReason);
    // Moving the cursor drops a selection, so the last selectAll is the one that stands: the next
    // typed character replaces the old filter text.
    if (auto* line = qobject_cast<QLineEdit*>(edit)) {
        line->selectAll();
        line->setCursorPosition(line->text().size());
        line->selectAll();
    }
}

// Replays a key typed in the list as key presses on the filter edit. Unlike FocusFilterEdit it
// selects nothing, so the character joins the text already there.
std::intptr_t CRefTabWnd::ForwardFilterKey(const FeMessage& m)
{
    QWidget* edit = bar_ ? GetDlgItem(bar_, kFilterEditId) : nullptr;
    if (!edit) return 0;
    edit->setFocus(Qt::OtherFocusReason);
    // The character sits in bits 16 to 31 of lparam and the repeat count in the low 16. For
    // 0x00610002 that is 'a' twice, sent with key code 'A' (0x41). Without a character the key
    // code is wparam and the text is empty; a count of 0 still sends one press.
    const QChar ch(static_cast<char16_t>((static_cast<std::uintptr_t>(m.lparam) >> 16) & 0xFFFF));
    const int repeat = std::max(1, static_cast<int>(m.lparam & 0xFFFF));
    const QString text = ch.isNull() ? QString() : QString(ch);
    const int key = ch.isNull() ? static_cast<int>(m.wparam) : static_cast<int>(ch.toUpper().unicode());
    for (int i = 0; i < repeat; ++i)
        QCoreApplication::postEvent(edit, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
    return 0;
}

// Runs from resizeEvent with the new client size. The heights are held at 0 or more: a window 20
// high with a bar of 24 gives the list 0, not -4.
void CRefTabWnd::Layout(int cx, int cy)
{
    if (bar_) bar_->setGeometry(0, 0, cx, barHeight_);
    if (host_) host_->setGeometry(0, barHeight_, cx, std::max(0, cy - barHeight_));
}

void CRefTabWnd::resizeEvent(QResizeEvent* e)
{
    CFECurWnd::resizeEvent(e);
    Layout(e->size().width(), e->size().height());
}

void CRefTabWnd::changeEvent(QEvent* e)
{
    CFECurWnd::changeEvent(e);
    // Font changes that arrive before the host is installed or the window is created are skipped,
    // as there is no list ready to take them.
    if (e->type() != QEvent::FontChange || !host_ || !IsCreated()) return;
    CFEListWnd* list = host_->GetList();
    // The base version is named on purpose: this class's GetLogFont returns the list's font, which
    // would hand the list back its old one.
    const LogFont font = CFECurWnd::GetLogFont();
    list->SetWindowFont(&font);
    list->RecalcRowHeight();
}

// Each failed step returns 0 with the selection untouched: no model, no such column in the data,
// no text, or no row that starts with it. The search begins at row 0.
int CRefTabWnd::SelectDropped(CFEDataObject& data, const char* column)
{
    if (!host_ || !host_->GetModel()) return 0;
    QString text;
    const int col = data.FindColumn(QString::fromLatin1(column));
    if (col < 0 || !data.GetText(col, -1, text)) return 0;
    const std::int32_t row = host_->GetModel()->FindPrefix(text, 0);
    if (row < 0) return 0;
    host_->GetList()->SelectRow(row, true);
    // The main window brings this tab forward through the upper strip.
    if (FeWindow* main = AsFeWindow(GetMainWidget())) PostFeMessage(main->Id(), WM_COMMAND, GetCommandId());
    return 1;
}

// ---- Instruments ------------------------------------------------------------------------------

CWideIssuesWnd::CWideIssuesWnd()
    : CRefTabWnd(FEW_DROPTARGET, QStringLiteral("Instruments"), 5290, QStringLiteral("CWideIssuesWnd"))
{
    // No columns are passed, since the host is made only afterwards. In exchange the bar's height
    // is known when the host is placed.
    InstallBar(MakeFilterBar(RefFilterBarKind::Instruments, this, nullptr));
    InstallHost(MakeInstrumentsHost(32));
    // The view starts with every named instrument (deleted ones too).
    if (theIssueCache) theIssueCache->AttachView(View());
}

CWideIssuesWnd::~CWideIssuesWnd()
{
    // The cache may show another window's view by now, and that one must stay attached. This
    // window's view comes from the host, a child widget deleted only in the base destructor, so it
    // is still valid here. Refilter follows the detach so that it runs without this view.
    if (theIssueCache && theIssueCache->GetView() == View()) {
        theIssueCache->DetachView();
        theIssueCache->Refilter();
    }
}

// The cast relies on the model that MakeInstrumentsHost gives its host; a different host here
// would need a different cast.
ListingIssueCache* CWideIssuesWnd::View() const { return host_ ? static_cast<ListingIssueCache*>(host_->GetModel()) : nullptr; }

const DropAcceptEntry* CWideIssuesWnd::GetAcceptTable()
{
    return vorna::detail::MarketDropAccepts(); // every row that names an instrument
}

int CWideIssuesWnd::ConsumeData(CFEDataObject& data, int, int) { return SelectDropped(data, "issue_name"); }

// UM_NOTIFY ends here with 0 whatever its code, while UM_RESETCURRENCY also goes on to the base
// class.
std::intptr_t CWideIssuesWnd::OnMessage(FeMessage& m)
{
    switch (m.message) {
    case UM_NOTIFY: {
        ListingIssueCache* view = View();
        if (!view || !theIssueCache) return 0;
        // The listing level and the deleted flag are set on the view, so the cache has to be told
        // to filter again; the text is given to the cache itself.
        if (m.wparam == FILTER_LISTING) {
            view->SetListingFilter(m.lparam ? *TextOf(m.lparam) : QString());
            theIssueCache->Refilter();
        } else if (m.wparam == FILTER_ISSUE_TEXT) {
            theIssueCache->SetFilterText(m.lparam ? *TextOf(m.lparam) : QString());
        } else if (m.wparam == FILTER_ISSUE_DELETED) {
            // The flag is the lparam value itself, whereas the Firms tab gets a pointer to an int.
            view->SetShowDeleted(m.lparam != 0);
            theIssueCache->Refilter();
        }
        return 0;
    }
    case UM_FILTERKEY: return ForwardFilterKey(m);
    case UM_RESETCURRENCY:
        if (host_) {
            // The list is laid out again: grown by one pixel and back, then repainted.
            const QRect r = host_->geometry();
            // Setting an unchanged rectangle causes no resize, so the height has to differ first,
            // as in 300 to 301 and back to 300.
            host_->setGeometry(r.adjusted(0, 0, 0, 1));
            host_->setGeometry(r);
            host_->GetList()->Redraw();
        }
        break;
    default: break;
    }
    return CRefTabWnd::OnMessage(m);
}

void CWideIssuesWnd::focusInEvent(QFocusEvent* e)
{
    CRefTabWnd::focusInEvent(e);
    FocusFilterEdit();
}

// ---- Firms ------------------------------------------------------------------------------------

CParticipantsWnd::CParticipantsWnd()
    : CRefTabWnd(FEW_DROPTARGET, QStringLiteral("Firms"), 5305, QStringLiteral("CParticipantsWnd"))
{
    // The host comes first, the reverse of the Instruments tab, because the bar's maker is given
    // the host's columns.
    InstallHost(MakeFirmsHost(292));
    InstallBar(MakeFilterBar(RefFilterBarKind::Firms, this, host_->GetColumns()));
    if (theFirmCache) theFirmCache->AttachView(View());
}

CParticipantsWnd::~CParticipantsWnd()
{
    if (theFirmCache && theFirmCache->GetView() == View()) theFirmCache->DetachView();
}

FilteredFirmCache* CParticipantsWnd::View() const { return host_ ? static_cast<FilteredFirmCache*>(host_->GetModel()) : nullptr; }

const DropAcceptEntry* CParticipantsWnd::GetAcceptTable()
{
    // The table is static because its address is returned; the row of zero and nulls closes it.
    static const DropAcceptEntry table[] = {
        {1, "Firm", ""},
        {1, "Trade", "class_CReportItem"},
        {1, "Quote", "class_COwnQuoteItem"},
        {1, "Quote", "Alert"},
        {0, nullptr, nullptr},
    };
    return table;
}

int CParticipantsWnd::ConsumeData(CFEDataObject& data, int, int) { return SelectDropped(data, "firm_name"); }

std::intptr_t CParticipantsWnd::OnMessage(FeMessage& m)
{
    switch (m.message) {
    case UM_NOTIFY: {
        FilteredFirmCache* view = View();
        if (!view || !theFirmCache) return 0;
        if (m.wparam == FILTER_FIRM_DELETED) {
            // Here lparam is the address of an int, not the flag: a null pointer and a pointed-to
            // 0 both hide deleted firms.
            view->SetShowDeleted(m.lparam && *reinterpret_cast<const int*>(m.lparam) != 0);
            theFirmCache->Refilter();
        } else if (m.wparam == FILTER_FIRM_TEXT) {
            theFirmCache->SetFilterText(m.lparam ? *TextOf(m.lparam) : QString());
        }
        return 0;
    }
    case UM_FILTERKEY: return ForwardFilterKey(m);
    // Answered here so that the base class does not get to see these three messages.
    case 0x4F7:
    case 0x4F8:
    case 0x4F9: return 0;
    default: break;
    }
    return CRefTabWnd::OnMessage(m);
}

void CParticipantsWnd::focusInEvent(QFocusEvent* e)
{
    CRefTabWnd::focusInEvent(e);
    FocusFilterEdit();
}

// ---- Assets -----------------------------------------------------------------------------------

CAssetViewWnd::CAssetViewWnd() : CRefTabWnd(0, QStringLiteral("Assets\tF8"), 5282, QStringLiteral("CAssetViewWnd"))
{
    auto* bar = new CAssetsFilterDlg;
    bar->CreateBar(this);
    InstallBar(bar);
    InstallHost(MakeAssetsHost(36), kAssetsHostId);
    if (DetailMaker()) {
        // The host must be installed by now, since Source() is dereferenced. When no detail comes
        // back, detailHeight_ stays 0 and the list takes the space down to the bottom edge.
        detail_ = DetailMaker()(this, *Source());
        if (detail_ && detail_->Window()) {
            detailHeight_ = PreferredHeight(detail_->Window());
            detail_->Window()->show();
        }
    }
}

// The detail was made with a reference to the host's model, so it goes first; the host is deleted
// later with the other child widgets.
CAssetViewWnd::~CAssetViewWnd() { detail_.reset(); }

AssetPairListCache* CAssetViewWnd::Source() const
{
    return host_ ? static_cast<AssetPairListCache*>(host_->GetModel()) : nullptr;
}

CAssetsFilterDlg* CAssetViewWnd::Bar() const { return static_cast<CAssetsFilterDlg*>(bar_.data()); }

std::intptr_t CAssetViewWnd::OnMessage(FeMessage& m)
{
    if (m.message == UM_POSTOBJECT) {
        // TakePayload passes ownership of the record to this scope, so it is freed even when there
        // is no source to filter.
        if (std::unique_ptr<FilterRecord> record = m.TakePayload<FilterRecord>()) {
            if (AssetPairListCache* source = Source()) {
                FilterSelectionPair pair(record->text, record->text2);
                // A non-empty list replaces the instrument half of the pair with a group
                // selection; otherwise the pair built from the two texts is used as it is.
                if (!record->list.isEmpty()) {
                    pair.instrument.mode = FilterSelection::Group;
                    pair.instrument.items = record->list;
                }
                PassFilterToModel(*source, pair);
            }
        }
        return 0;
    }
    if (m.message == UM_ITEMACTIVATED) {
        CFEListWnd* list = List();
        // Activations from any other list are swallowed without effect.
        if (list && static_cast<WindowId>(m.lparam) == list->Id()) {
            current_ = static_cast<std::int32_t>(m.wparam);
            // The source's row is moved even without a detail, since SelectRow is evaluated before
            // detail_ is tested. The detail redraws only when the source accepted the row.
            if (Source() && Source()->SelectRow(current_) && detail_) detail_->ShowCurrentRow();
        }
        return 0;
    }
    return CRefTabWnd::OnMessage(m);
}

// The detail keeps its height at the bottom and the list takes what remains. With cy 400, a bar of
// 30 and a detail of 120, the list runs from 30 for 250 and the detail starts at 280.
void CAssetViewWnd::Layout(int cx, int cy)
{
    if (bar_) bar_->setGeometry(0, 0, cx, barHeight_);
    if (host_) host_->setGeometry(0, barHeight_, cx, std::max(0, cy - detailHeight_ - barHeight_));
    if (detail_ && detail_->Window()) detail_->Window()->setGeometry(0, cy - detailHeight_, cx, detailHeight_);
}

// ---- Lists only -------------------------------------------------------------------------------

CAdminAssetWnd::CAdminAssetWnd()
    : CRefTabWnd(0, QStringLiteral("Admin Assets"), 5280, QStringLiteral("CAdminAssetWnd")),
      cache_(std::make_unique<AssetAccountListCache>(false, true, RefTabsManager()))
{
    InstallHost(MakeAdminAssetsHost(cache_.get(), 0));
}

// cache_ is a member and dies before the base destructor deletes the child widgets, so a list
// still bound to it would point at freed memory.
CAdminAssetWnd::~CAdminAssetWnd()
{
    // The list leaves the cache before the cache goes.
    if (host_) host_->GetList()->SetModel(nullptr);
}

// With no bar installed barHeight_ stays 0, and the base Layout gives the list the whole window.
// The other list-only tabs work the same way.
CLegalLimitWnd::CLegalLimitWnd() : CRefTabWnd(0, QStringLiteral("Legal Limit"), 6040, QStringLiteral("CLegalLimitWnd"))
{
    InstallHost(MakeLegalLimitHost(0));
}

CAdminBondWnd::CAdminBondWnd() : CRefTabWnd(0, QStringLiteral("Admin Bonds"), 5281, QStringLiteral("CAdminBondWnd"))
{
    InstallHost(MakeBondsHost(0));
}

CInfoWnd::CInfoWnd() : CRefTabWnd(0, QStringLiteral("Info"), 5287, QStringLiteral("CInfoWnd"))
{
    // Mind the names: MakeRegistryHost serves this Info tab, while the Registry tab uses
    // MakeRegistryAreasHost.
    InstallHost(MakeRegistryHost(32));
}

CRegistryWnd::CRegistryWnd() : CRefTabWnd(0, QStringLiteral("Registry"), 5307, QStringLiteral("CRegistryWnd"))
{
    InstallHost(MakeRegistryAreasHost(512));
}

CAdminSettlPairWnd::CAdminSettlPairWnd()
    : CRefTabWnd(0, QStringLiteral("Admin Settlement Pairs"), 5316, QStringLiteral("CAdminSettlPairWnd"))
{
    InstallHost(MakeSettlPairsHost(0));
}

CSaveOrderWnd::CSaveOrderWnd() : CRefTabWnd(0, QStringLiteral("Save Order"), 5496, QStringLiteral("CSaveOrderWnd"))
{
    InstallHost(MakeSavedOrdersHost(0));
}

// ---- Workstations -----------------------------------------------------------------------------

CWksWnd::CWksWnd()
    : CRefTabWnd(0, QStringLiteral("Wks"), 5317, QStringLiteral("CWksWnd")),
      cache_(std::make_unique<FilteredWorkstationCache>(true, RefTabsManager()))
{
    // Kept under its own type because GetView is called on it below. The view is attached once the
    // host is installed, and the bar comes last since it needs the host's columns.
    auto* host = new WksListHost(1056);
    InstallHost(host);
    cache_->AttachView(host->GetView());
    InstallBar(MakeFilterBar(RefFilterBarKind::Workstations, this, host->GetColumns()));
}

CWksWnd::~CWksWnd()
{
    // No check of the current view is needed as in the Instruments and Firms tabs, because this
    // cache belongs to the window. It is destroyed before the host that supplied the view.
    cache_->DetachView();
}

std::intptr_t CWksWnd::OnMessage(FeMessage& m)
{
    if (m.message != UM_NOTIFY) return CRefTabWnd::OnMessage(m);
    if (m.wparam == FILTER_WKS_COLUMNS) {
        if (bar_) {
            // The bar lines its edits up with the columns again.
            QResizeEvent resize(bar_->size(), bar_->size());
            // Old and new size are equal: the point is to run the bar's resize handling without
            // changing its geometry. sendEvent returns after delivery, so an event on the stack
            // will do.
            QCoreApplication::sendEvent(bar_, &resize);
        }
    } else if (m.wparam == FILTER_WKS_TEXT) {
        cache_->SetFilterText(m.lparam ? *TextOf(m.lparam) : QString());
    }
    return 0;
}

void CWksWnd::Layout(int cx, int cy)
{
    if (bar_) {
        int barWidth = cx;
        if (host_ && host_->GetColumns()) {
            const int scroll = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
            // The bar may be wider than the window so that it spans columns scrolled out of sight.
            // Columns of 500 and a scroll bar of 16 give 516 in a window of 400, but 800 in a
            // window of 800.
            barWidth = std::max(cx, host_->GetColumns()->GetTotalWidth() + scroll);
        }
        bar_->setGeometry(0, 0, barWidth, barHeight_);
    }
    if (host_) host_->setGeometry(0, barHeight_, cx, std::max(0, cy - barHeight_));
}

// ---- Registration -----------------------------------------------------------------------------

void RegisterRefTabWindows()
{
    // Only factories are registered here; a window and its caches come into being when its lambda
    // is called. The titles are padded with two blanks on each side and are separate from what
    // GetTitle returns, such as "Legal Limits" here against "Legal Limit" there.
    RegisterUpperTabWindow(QStringLiteral("  Instruments  "), [](const UpperTabContext&) { return new CWideIssuesWnd; });
    RegisterUpperTabWindow(QStringLiteral("  Firms  "), [](const UpperTabContext&) { return new CParticipantsWnd; });
    RegisterUpperTabWindow(QStringLiteral("  Wks  "), [](const UpperTabContext&) { return new CWksWnd; });
    RegisterUpperTabWindow(QStringLiteral("  Assets  "), [](const UpperTabContext&) { return new CAssetViewWnd; });
    RegisterUpperTabWindow(QStringLiteral("  Info  "), [](const UpperTabContext&) { return new CInfoWnd; });
    RegisterUpperTabWindow(QStringLiteral("  Admin Assets  "), [](const UpperTabContext&) { return new CAdminAssetWnd; });
    RegisterUpperTabWindow(QStringLiteral("  Admin Settlement Pairs  "),
                           [](const UpperTabContext&) { return new CAdminSettlPairWnd; });
    RegisterUpperTabWindow(QStringLiteral("  Admin Bonds  "), [](const UpperTabContext&) { return new CAdminBondWnd; });
    RegisterUpperTabWindow(QStringLiteral("  Registry  "), [](const UpperTabContext&) { return new CRegistryWnd; });
    RegisterUpperTabWindow(QStringLiteral("  Save Order  "), [](const UpperTabContext&) { return new CSaveOrderWnd; });
    RegisterUpperTabWindow(QStringLiteral("  Legal Limits  "), [](const UpperTabContext&) { return new CLegalLimitWnd; });
}
