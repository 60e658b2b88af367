/*
 * Keeps the two fixed tables of tabs and the registries that decide which code builds the window
 * behind each tab. A strip hands over a table row; the maker registered under that row's exact
 * title builds the window, and a labelled placeholder takes its place when there is none. The
 * alert box and the hot line work the same way with one maker each, and strip dialogs are looked
 * up by command number. The registries are shared by the whole program and read only at the moment
 * a window is made, so a maker has to be registered before the strip asks; registering later
 * leaves existing windows as they are.
 */
#include "TabPages.h"

#include "CFEDataObject.h"
#include "Controls.h"
#include "TabLoWnd.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <map>

namespace {

// Row order matters: the upper strip creates its pages in this order and makes the hot line and
// the alert box after the thirteenth row, "  Info  ". A row added above it moves that split.
// Titles are lookup keys compared with all their blanks, so "  Aggregated Orders ", with one blank
// at the end, must be spelled that way everywhere.
const std::vector<UpperTabInfo>& BuildUpperTable()
{
    // Built once, on the first call, and unchanged afterwards. The row pointers from FindUpperTab
    // and the row references in the maker contexts rely on these addresses staying valid.
    static const std::vector<UpperTabInfo> table = {
        {QStringLiteral("  Quote Retrieval  "), "CQuoteContainer", 5306, true, 1, 42, true},
        {QStringLiteral("  Aggregated Orders "), "CAggContainer", 5442, true, 1, 70, false},
        {QStringLiteral("  Orders  "), "CAllQuotesWnd", 5600, true, 1, 71, true},
        {QStringLiteral("  Market View  "), "CMarketViewWnd", 5301, true, 4, 53, true},
        {QStringLiteral("  Instruments  "), "CWideIssuesWnd", 5290, true, 3, 44, true},
        {QStringLiteral("  Firms  "), "CParticipantsWnd", 5305, true, 4, 46, true},
        {QStringLiteral("  Wks  "), "CWksWnd", 5317, true, -1, 44, true},
        {QStringLiteral("  Trades  "), "CTradesWnd", 5313, true, 5, 43, true},
        {QStringLiteral("  Reports  "), "CReportsWnd", 5309, true, 6, 49, true},
        {QStringLiteral("  Assets  "), "CAssetViewWnd", 5282, true, -1, 66, true},
        {QStringLiteral("  News  "), "CNewsWnd", 5302, true, 8, 48, true},
        {QStringLiteral("  Alert Log  "), "CAlertLogWnd", 1195, true, -1, 11, true},
        {QStringLiteral("  Info  "), "CInfoWnd", 5287, true, -1, 11, true},
        {QStringLiteral("  Admin Assets  "), "CAdminAssetWnd", 5280, true, -1, 66, false},
        {QStringLiteral("  Admin Settlement Pairs  "), "CAdminSettlPairWnd", 5316, true, -1, 69, false},
        {QStringLiteral("  Admin Bonds  "), "CAdminBondWnd", 5281, true, 6, 66, false},
        {QStringLiteral("  Registry  "), "CRegistryWnd", 5307, true, -1, 11, false},
        {QStringLiteral("  Events  "), "CEventWnd", 5285, true, -1, 44, false},
        {QStringLiteral("  Save Order  "), "CSaveOrderWnd", 5496, false, 0, 66, false},
        {QStringLiteral("  Legal Limits  "), "CLegalLimitWnd", 0, false, 0, 74, false},
    };
    return table;
}

// The class names are keys as well: RegisterLowerTabPagesByClass matches makers against them, and
// the placeholder page recognises the two order pages by them. Changing one here detaches the
// maker registered for it.
const std::vector<LowerTabInfo>& BuildLowerTable()
{
    static const std::vector<LowerTabInfo> table = {
        {QStringLiteral(" Quote Update  "), "CQuoteUpdateDlg", 5250, 15, 5311, 1},
        {QStringLiteral(" Buy Order  "), "CStockBuyOrderDlg", 5319, -1, 5296, 4},
        {QStringLiteral(" Sell Order  "), "CStockSellOrderDlg", 5324, -1, 5297, 3},
        {QStringLiteral(" Trade Report "), "CTradeDlg", 5251, 16, 5312, 2},
        {QStringLiteral(" Repo Report "), "CRepoReportDlg", 5770, 16, 5772, 0},
        {QStringLiteral(" Assets Withdrawal  "), "CAssetWithDrawDlg", 5336, -1, 5399, 0},
        {QStringLiteral(" Communications  "), "CChatDlg", 5225, 17, 5283, 5},
        {QStringLiteral(" Instrument  "), "CIssueAdminDlg", 5232, -1, 5289, 0},
        {QStringLiteral(" Firm  "), "CFirmAdminDlg", 5229, -1, 5286, 0},
        {QStringLiteral(" News  "), "CNewsAdminDlg", 5240, -1, 5303, 6},
        {QStringLiteral(" Wks  "), "CWksAdminDlg", 5253, -1, 5318, 0},
        {QStringLiteral(" Registry  "), "CRegAdminDlg", 1048, -1, 5308, 0},
        {QStringLiteral(" Revoke  "), "CRevokeAdminDlg", 5246, -1, 5310, 0},
        {QStringLiteral(" Event  "), "CEventAdminDlg", 5227, -1, 5284, 0},
        {QStringLiteral(" Message  "), "CMessageAdminDlg", 5235, -1, 5298, 0},
    };
    return table;
}

// A static inside a function is constructed on first use, so a registration made while other
// files' globals are still being initialised finds a working map.
std::map<QString, UpperTabMaker>& UpperMakers()
{
    static std::map<QString, UpperTabMaker> makers;
    return makers;
}

std::map<QString, LowerTabMaker>& LowerMakers()
{
    static std::map<QString, LowerTabMaker> makers;
    return makers;
}

std::map<unsigned, StripDialogRunner>& StripDialogs()
{
    static std::map<unsigned, StripDialogRunner> runners;
    return runners;
}

AlertsMaker& TheAlertsMaker()
{
    static AlertsMaker maker;
    return maker;
}

HotLineMaker& TheHotLineMaker()
{
    static HotLineMaker maker;
    return maker;
}

// A framed label that stands for a window of another part of the program.
QWidget* MakePlaceholderLabel(QWidget* parent, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Sunken);
    label->setAlignment(Qt::AlignCenter);
    label->setAutoFillBackground(true);
    return label;
}

// The alert box until the alerts join: one row of cards of a fixed height.
class PlaceholderAlerts final : public AlertsHost {
public:
    static constexpr int kCardHeight = 20;

    QWidget* CreateAlertBox(QWidget* parent, int controlId, int height) override
    {
        box_ = MakePlaceholderLabel(parent, QStringLiteral("Alerts"));
        SetControlId(box_, controlId);
        // Only the height counts here; the width comes from the strip's layout. A height of 1
        // makes a box that exists but counts as hidden, because it is below one card.
        box_->resize(box_->width(), height);
        box_->show();
        return box_;
    }
    QWidget* GetAlertBoxWnd() override { return box_; }
    bool IsAlertBoxVisible() override { return box_ && box_->height() >= kCardHeight; }
    int GetAlertBoxHeight() override
    {
        // Integer division drops a partial card: a height of 47 gives 47 / 20 * 20 = 40, and a
        // collapsed box of height 1 gives 0, so it takes no room from the pages. Without a box one
        // card, 20, is reported.
        return box_ ? box_->height() / kCardHeight * kCardHeight : kCardHeight;
    }
    QSize GetAlertBoxSize() override { return {4 * kCardHeight, kCardHeight}; }
    void ToggleAlertBox() override
    {
        // Opening goes back to a single card whatever the height was before: a box of 60 collapses
        // to 1 and reopens at 20.
        if (box_)
            box_->resize(box_->width(), IsAlertBoxVisible() ? 1 : kCardHeight);
    }
    void RunManager(QWidget*) override {}
    void OnMMNotice(std::uintptr_t) override {}
    void Start() override {}
    void Save() override {}

private:
    // The strip, as Qt parent, owns the box. QPointer turns null when the box is deleted, so the
    // checks above then report that there is no box.
    QPointer<QWidget> box_;
};

class PlaceholderHotLine final : public HotLineHost {
public:
    bool HasContent() override { return true; }
    QWidget* Create(QWidget* parent, int controlId) override
    {
        window_ = MakePlaceholderLabel(parent, QStringLiteral("Hot line"));
        SetControlId(window_, controlId);
        // One pixel above and one below the text line: a font 15 pixels high gives 17. The strip
        // reads Height after Create has returned, so it places the window with this value.
        height_ = window_->fontMetrics().height() + 2;
        window_->show();
        return window_;
    }
    QWidget* Window() override { return window_; }
    int Height() override { return height_; }

private:
    QPointer<QWidget> window_;
    int height_ = 16;
};

} // namespace

// ---- Tables ----

const std::vector<UpperTabInfo>& UpperTabTable() { return BuildUpperTable(); }
const std::vector<LowerTabInfo>& LowerTabTable() { return BuildLowerTable(); }

QStringList UpperTabTitles()
{
    QStringList titles;
    for (const UpperTabInfo& info : UpperTabTable())
        titles.push_back(info.title);
    return titles;
}

QStringList LowerTabTitles()
{
    QStringList titles;
    for (const LowerTabInfo& info : LowerTabTable())
        titles.push_back(info.title);
    return titles;
}

// Exact comparison, blanks included; an unknown title gives null. The pointer leads into the
// static table, so the caller must not delete it.
const UpperTabInfo* FindUpperTab(const QString& title)
{
    for (const UpperTabInfo& info : UpperTabTable())
        if (info.title == title)
            return &info;
    return nullptr;
}

const LowerTabInfo* FindLowerTab(const QString& title)
{
    for (const LowerTabInfo& info : LowerTabTable())
        if (info.title == title)
            return &info;
    return nullptr;
}

// ---- Makers ----

void RegisterUpperTabWindow(const QString& title, UpperTabMaker maker) { UpperMakers()[title] = std::move(maker); }
void RegisterLowerTabPage(const QString& title, LowerTabMaker maker) { LowerMakers()[title] = std::move(maker); }

// Goes from the table to the makers, so a class name that no row carries is passed over silently.
// When the list names one class twice, the later maker replaces the earlier one.
void RegisterLowerTabPagesByClass(std::initializer_list<std::pair<const char*, LowerTabMaker>> makers)
{
    for (const LowerTabInfo& info : LowerTabTable())
        for (const auto& [dialogClass, maker] : makers)
            if (info.dialogClass && QString::fromLatin1(info.dialogClass) == QLatin1String(dialogClass))
                RegisterLowerTabPage(info.title, maker);
}

// The makers of the alert box and the hot line are held apart from these maps and stay set;
// passing an empty maker to their setters resets them.
void ClearTabMakers()
{
    UpperMakers().clear();
    LowerMakers().clear();
    StripDialogs().clear();
}

// Does not return null: a missing maker, an empty one and one that returns null all end in a
// placeholder. CTabUpWnd::CreateTab uses the result without a check.
CFECurWnd* MakeUpperTabWindow(const UpperTabContext& context)
{
    const auto it = UpperMakers().find(context.info.title);
    if (it != UpperMakers().end() && it->second)
        if (CFECurWnd* window = it->second(context))
            return window;
    return new CPlaceholderTabWnd(context.info);
}

// Unlike the upper version, a registered maker has the last word here: when it returns null, the
// caller gets null and no placeholder is tried.
CFECurDlg* MakeLowerTabPage(const LowerTabContext& context)
{
    const auto it = LowerMakers().find(context.info.title);
    // The second test skips an entry registered with an empty function, since calling an empty
    // std::function throws.
    if (it != LowerMakers().end() && it->second)
        return it->second(context);
    auto* page = new CPlaceholderTabDlg(context.info, context.showGateOrders);
    if (!page->CreatePage(context.strip)) {
        // Nobody else has received the page yet, so it is deleted here. Should the strip already
        // be its parent, Qt takes it off the parent's child list.
        delete page;
        return nullptr;
    }
    return page;
}

// ---- Placeholders ----

CPlaceholderTabWnd::CPlaceholderTabWnd(const UpperTabInfo& info)
    : CFECurWnd(0), title_(info.title), command_(info.command ? info.command : 0xFFFF)
{
}

int CPlaceholderTabWnd::ConsumeData(CFEDataObject&, int, int)
{
    // Counted for the tests, but a placeholder keeps nothing, so it never claims the item.
    ++taken_;
    return 0;
}

void CPlaceholderTabWnd::PaintContent(QPainter& painter)
{
    painter.drawText(rect(), Qt::AlignCenter, title_.trimmed());
}

CPlaceholderTabDlg::CPlaceholderTabDlg(const LowerTabInfo& info, bool showGateOrders)
    : CFECurDlg(0), title_(info.title), class_(QString::fromLatin1(info.dialogClass)),
      templateId_(info.templateId), command_(info.command), showGateOrders_(showGateOrders)
{
}

// Uses the registered form when the template has one, and only that way can fail. Otherwise the
// page is a single label filling a layout.
bool CPlaceholderTabDlg::CreatePage(QWidget* strip)
{
    if (HasDialogForm(templateId_))
        return CreateFromTemplate(templateId_, strip);
    // Qt::Widget replaces the window flags of a dialog, so the page is embedded in the strip
    // instead of opening as a window of its own.
    setParent(strip, Qt::Widget);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(MakePlaceholderLabel(this, title_.trimmed()));
    Create();
    return true;
}

QString CPlaceholderTabDlg::GetTitle()
{
    // The order pages' captions carry their accelerator keys.
    if (class_ == QLatin1String("CStockBuyOrderDlg"))
        return QStringLiteral("Buy Order\tF9");
    if (class_ == QLatin1String("CStockSellOrderDlg"))
        return QStringLiteral("Sell Order\tF10");
    return title_.trimmed();
}

QString CPlaceholderTabDlg::GetSettingsKey()
{
    // Only the order pages have keys of their own; nothing else of a placeholder is kept.
    if (class_ == QLatin1String("CStockBuyOrderDlg") || class_ == QLatin1String("CStockSellOrderDlg"))
        return class_;
    return QString();
}

int CPlaceholderTabDlg::ConsumeData(CFEDataObject&, int, int)
{
    // Counted for the tests, but a placeholder keeps nothing, so it never claims the item.
    ++taken_;
    return 0;
}

// ---- Alert box and hot line ----

void SetAlertsMaker(AlertsMaker maker) { TheAlertsMaker() = std::move(maker); }
void SetHotLineMaker(HotLineMaker maker) { TheHotLineMaker() = std::move(maker); }

// The result is never null, which lets the strip call its host without checks. A maker that
// returns null is treated like no maker at all.
std::unique_ptr<AlertsHost> MakeAlertsHost()
{
    // The first pair of parentheses fetches the stored maker, the second one runs it.
    if (TheAlertsMaker())
        if (auto host = TheAlertsMaker()())
            return host;
    return std::make_unique<PlaceholderAlerts>();
}

std::unique_ptr<HotLineHost> MakeHotLineHost()
{
    if (TheHotLineMaker())
        if (auto host = TheHotLineMaker()())
            return host;
    return std::make_unique<PlaceholderHotLine>();
}

// ---- Dialogs of strip commands ----

void RegisterStripDialog(unsigned command, StripDialogRunner runner) { StripDialogs()[command] = std::move(runner); }

// An entry with an empty runner counts as not registered, the same rule RunStripDialog applies, so
// an enabled command has something to run.
bool HasStripDialog(unsigned command)
{
    const auto it = StripDialogs().find(command);
    return it != StripDialogs().end() && it->second;
}

// Returns true when a runner was called, whatever the user did in the dialog; the runner itself
// reports nothing back.
bool RunStripDialog(unsigned command, QWidget* parent)
{
    const auto it = StripDialogs().find(command);
    if (it == StripDialogs().end() || !it->second)
        return false;
    it->second(parent);
    return true;
}
