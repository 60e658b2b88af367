// How the tab windows meet the rest of the program: their makers in the upper strip's factory, a
// double-clicked row that opens its editor page, the asset detail below the asset list, and the
// commands of the assets filter bar.
#include "RefdataTestSupport.h"

#include "AssetCaches.h"
#include "AssetsFilterBar.h"
#include "ClipboardTarget.h"
#include "GlobalCaches.h"
#include "ListWnd.h"
#include "LookupControls.h"
#include "RefTabs.h"
#include "RegistryAreaCache.h"
#include "TabPages.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace refdatatest;

namespace {

// Create() runs on a widget that already has its size, and the pump handles what show() has posted
// before the test goes on.
template <class W>
std::unique_ptr<W> Show(int w = 640, int h = 320)
{
    auto window = std::make_unique<W>();
    window->resize(w, h);
    window->Create();
    window->show();
    Pump();
    return window;
}

// Double-clicks the list's line (its client rows start at the top).
void DoubleClickLine(CFEListWnd* list, int line)
{
    const QPoint at(20, line * list->GetRowHeight() + list->GetRowHeight() / 2);
    // A plain click goes first, as in a real double-click, whose first press arrives as a single
    // click.
    QTest::mouseClick(list, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(list, Qt::LeftButton, Qt::NoModifier, at);
}

// Puts a clipboard held in memory in place of the current target, so a test can read what a window
// copied and the desktop's clipboard stays untouched.
struct Wiring : RefSim {
    MemoryClipboard clipboard;
    ClipboardTarget* previous = nullptr;
    void SetUp() override
    {
        RefSim::SetUp();
        previous = GetClipboardTarget();
        SetClipboardTarget(&clipboard);
    }
    void TearDown() override
    {
        // The clipboard is a member and dies with the fixture, so the global target must stop
        // pointing at it. The tab makers are global as well and are cleared so that they do not
        // carry over into the next test.
        SetClipboardTarget(previous);
        ClearTabMakers();
        RefSim::TearDown();
    }
};

} // namespace

TEST_F(Wiring, FactoryMakesEachWindowUnderItsTitle)
{
    // The makers have to be registered before MakeUpperTabWindow is asked for a window.
    RegisterRefTabWindows();
    // The titles are looked up together with their two blanks on each side.
    struct Case {
        const char* title;
        std::uint16_t command;
        const char* key;
    };
    const Case cases[] = {
        {"  Instruments  ", 5290, "CWideIssuesWnd"},     {"  Firms  ", 5305, "CParticipantsWnd"},
        {"  Wks  ", 5317, "CWksWnd"},                    {"  Assets  ", 5282, "CAssetViewWnd"},
        {"  Info  ", 5287, "CInfoWnd"},                  {"  Admin Assets  ", 5280, "CAdminAssetWnd"},
        {"  Admin Settlement Pairs  ", 5316, "CAdminSettlPairWnd"}, {"  Admin Bonds  ", 5281, "CAdminBondWnd"},
        {"  Registry  ", 5307, "CRegistryWnd"},          {"  Save Order  ", 5496, "CSaveOrderWnd"},
        // Answers its own command, which the strip does not route.
        {"  Legal Limits  ", 6040, "CLegalLimitWnd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const UpperTabInfo* info = FindUpperTab(QString::fromLatin1(c.title));
        ASSERT_NE(info, nullptr);
        // The factory hands back a plain pointer, which is owned here and freed at the end of each
        // round.
        std::unique_ptr<CFECurWnd> window(MakeUpperTabWindow(UpperTabContext{nullptr, nullptr, *info}));
        auto* tab = dynamic_cast<CRefTabWnd*>(window.get());
        ASSERT_NE(tab, nullptr);
        EXPECT_EQ(tab->GetCommandId(), c.command);
        EXPECT_EQ(tab->GetSettingsKey(), QString::fromLatin1(c.key));
        // The key comes from the window and windowClass from the tab table. The two are written in
        // different places and have to agree.
        EXPECT_EQ(tab->GetSettingsKey(), QString::fromLatin1(info->windowClass));
        EXPECT_NE(tab->Host(), nullptr);
    }
}

TEST_F(Wiring, DoubleClickedInstrumentOpensItsEditorWithTheRow)
{
    auto window = Show<CWideIssuesWnd>();
    CFEListWnd* list = window->List();
    ASSERT_TRUE(WaitRows(list, std::int32_t(Seed("Issue"))));
    DoubleClickLine(list, 2);
    // Two commands are awaited, since the first may arrive alone. Their order is checked as well:
    // the editor's command comes before 57637.
    ASSERT_TRUE(PumpUntil([&] { return main->commands.size() >= 2; }));
    EXPECT_EQ(main->commands, (std::vector<unsigned>{5289, 57637}));
    // The optional is checked with an assertion because the next line dereferences it.
    ASSERT_TRUE(clipboard.Get().universal.has_value());
    const CFEDataObject data(*clipboard.Get().universal);
    EXPECT_EQ(data.tableName, QStringLiteral("Issue"));
}

TEST_F(Wiring, RegistryGroupLineFoldsAndItemLineOpensTheRegistryPage)
{
    auto window = Show<CRegistryWnd>();
    CFEListWnd* list = window->List();
    auto* cache = static_cast<RegistryAreaCache*>(window->Host()->GetModel());
    // The item count of each section is used in the sums below, so the whole table must be in
    // before the sections are read.
    ASSERT_TRUE(PumpUntil([&] { return cache->IsReady() && cache->GetItemCount() == std::int32_t(Seed("Registry")); }));
    const auto sections = cache->GetSections();
    const std::int32_t groups = std::int32_t(sections.size());
    // All groups start folded, so the list shows one line per group and no items.
    ASSERT_TRUE(WaitRows(list, groups));

    DoubleClickLine(list, 0);
    // Opening the first group adds its items: with 4 groups and 3 items in the first one, the list
    // grows from 4 to 7 lines.
    ASSERT_TRUE(WaitRows(list, groups + sections[0].count));
    // Commands may arrive late, so events are pumped before checking that a group line sends none.
    Pump();
    EXPECT_TRUE(main->commands.empty());

    DoubleClickLine(list, 1);
    ASSERT_TRUE(PumpUntil([&] { return main->commands.size() >= 2; }));
    EXPECT_EQ(main->commands, (std::vector<unsigned>{RegistryAreaCache::ItemCommand, 57637}));
    // An item line opens its page and leaves the folding as it was.
    EXPECT_EQ(list->GetRowCount(), groups + sections[0].count);
}

namespace {
// Counts the calls and notes the current id instead of displaying anything. The widget belongs to
// its Qt parent, so the plain pointer is valid only as long as that parent is.
class FakeDetail final : public AssetDetail {
public:
    explicit FakeDetail(QWidget* parent, AssetPairListCache& source) : widget(new QWidget(parent)), source_(source)
    {
        // A fixed height gives the layout check a known number to work with.
        widget->setFixedHeight(40);
    }
    QWidget* Window() override { return widget; }
    void ShowCurrentRow() override
    {
        ++shown;
        // The id is read from the source during the call, so the source's current row must already
        // have changed when the window calls this.
        lastId = source_.GetCurrentId();
    }
    QWidget* widget;
    int shown = 0;
    std::int32_t lastId = -1;

private:
    AssetPairListCache& source_;
};
} // namespace

TEST_F(Wiring, AssetDetailFollowsTheCurrentRow)
{
    FakeDetail* detail = nullptr;
    SetAssetDetailMaker([&](QWidget* parent, AssetPairListCache& source) {
        auto made = std::make_unique<FakeDetail>(parent, source);
        // Ownership goes to the caller with the returned pointer. The test keeps a plain one,
        // which it may use while the window lives.
        detail = made.get();
        return made;
    });
    auto window = Show<CAssetViewWnd>(800, 400);
    // The maker is global and captures a local by reference, so it is removed as soon as the
    // window has been made.
    SetAssetDetailMaker({});
    ASSERT_NE(detail, nullptr);
    // Filter bar, list, detail.
    const int bar = window->FilterBarHeight();
    EXPECT_EQ(window->FilterBar()->geometry(), QRect(0, 0, 800, bar));
    // The host gets what the bar and the detail leave over: a bar of 30 would give 400 - 40 - 30 =
    // 330, and the detail starts at 400 - 40 = 360.
    EXPECT_EQ(window->Host()->geometry(), QRect(0, bar, 800, 400 - 40 - bar));
    EXPECT_EQ(detail->widget->geometry(), QRect(0, 360, 800, 40));

    CFEListWnd* list = window->List();
    AssetPairListCache* source = window->Source();
    // The bar's records have reached the source and its last load is complete.
    ASSERT_TRUE(PumpUntil([&] { return !window->Bar()->RefillPending(); }));
    Pump();
    // Row 2 is selected next, so more than two rows must be there, and the source must be done
    // loading or a reload could disturb the selection.
    ASSERT_TRUE(PumpUntil([&] {
        return source->GetState() == DSDataSource::Opened && source->IsReady() && list->GetRowCount() > 2;
    }));
    Pump();
    list->SelectRow(2, true);
    ASSERT_TRUE(PumpUntil([&] { return window->CurrentAsset() == 2 && detail->shown > 0; }));
    EXPECT_EQ(detail->lastId, std::int32_t(window->Source()->GetRowId(2)));
    // A notice from another list is not the asset list's.
    const int shown = detail->shown;
    SendFeMessage(window.get(), UM_ITEMACTIVATED, 0, 0);
    EXPECT_EQ(window->CurrentAsset(), 2);
    EXPECT_EQ(detail->shown, shown);
}

TEST_F(Wiring, AssetsBarCommands)
{
    SetAssetsFilterGroups([] { return std::vector<AssetsFilterGroup>{{QStringLiteral("Blue"), {QStringLiteral("SBER")}}}; });
    QString caption;
    SetAssetsFilterGroupsEditor([&](QWidget*, const QString& c) {
        caption = c;
        return true;
    });
    int histories = 0;
    RegisterStripDialog(CAssetsFilterDlg::AssetHistoryCommand, [&](QWidget*) { ++histories; });
    auto window = Show<CAssetViewWnd>(800, 300);
    CAssetsFilterDlg* bar = window->Bar();
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return !bar->RefillPending(); }));
    // Index 1 is Blue, the only group. One other entry stands before it.
    bar->GroupBox()->setCurrentIndex(1);
    bar->ApplyGroup();
    // The editor reports a change: the chosen group stays chosen and is applied again.
    SetAssetsFilterGroups([] {
        return std::vector<AssetsFilterGroup>{{QStringLiteral("Blue"), {QStringLiteral("SBER"), QStringLiteral("LKOH")}}};
    });
    EXPECT_TRUE(ExecuteCommand(*bar, CAssetsFilterDlg::EditGroupsCommand));
    EXPECT_EQ(caption, QStringLiteral("Advanced Trades Filter"));
    EXPECT_EQ(bar->GetMode(), CAssetsFilterDlg::Group);
    EXPECT_EQ(bar->GroupBox()->currentText(), QStringLiteral("Blue"));
    EXPECT_TRUE(ExecuteCommand(*bar, CAssetsFilterDlg::AssetHistoryCommand));
    EXPECT_EQ(histories, 1);
    // The window goes first so that nothing can call the hooks any more. They are then emptied
    // because they are global and two of them refer to locals of this test.
    window.reset();
    SetAssetsFilterGroups({});
    SetAssetsFilterGroupsEditor({});
    RegisterStripDialog(CAssetsFilterDlg::AssetHistoryCommand, {});
}
