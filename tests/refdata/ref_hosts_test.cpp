// The list hosts and the tabs with their own caches: registry groups, workstation column filter,
// the saved orders opened by their first host, typed keys handed to the filter edit, and a picture
// of the Instruments tab.
#include "RefdataTestSupport.h"

#include "ColumnSet.h"
#include "Controls.h"
#include "GlobalCaches.h"
#include "ListWnd.h"
#include "RefTabs.h"
#include "RegistryAreaCache.h"
#include "SaveOrderCache.h"
#include "WorkstationCache.h"

#include <QApplication>
#include <QTest>
#include <QDir>
#include <QImage>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <QResizeEvent>

#include <memory>
#include <set>

using namespace refdatatest;

namespace {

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

std::intptr_t Text(const QString& s) { return reinterpret_cast<std::intptr_t>(&s); }

using RefHosts = RefSim;

} // namespace

TEST_F(RefHosts, RegistryGroupsFoldAndItemsNameTheirPage)
{
    auto window = Show<CRegistryWnd>();
    CFEListWnd* list = window->List();
    auto* cache = static_cast<RegistryAreaCache*>(window->Host()->GetModel());
    ASSERT_TRUE(PumpUntil([&] { return cache->IsReady() && cache->GetItemCount() == std::int32_t(Seed("Registry")); }));
    const auto sections = cache->GetSections();
    ASSERT_GE(sections.size(), 2u);
    // Every group starts folded: one line per section.
    ASSERT_TRUE(WaitRows(list, std::int32_t(sections.size())));

    // A double click on a group line unfolds it and posts nothing; on an item line it names the
    // registry editor page.
    EXPECT_EQ(cache->GetRowCommand(0), 0);
    EXPECT_TRUE(WaitRows(list, std::int32_t(sections.size()) + sections[0].count));
    EXPECT_EQ(cache->GetRowCommand(1), RegistryAreaCache::ItemCommand);
    EXPECT_EQ(cache->GetRowCommand(0), 0);
    EXPECT_TRUE(WaitRows(list, std::int32_t(sections.size())));
    Pump();
    EXPECT_TRUE(main->commands.empty());
}

TEST_F(RefHosts, WorkstationColumnFilter)
{
    const std::int32_t seed = std::int32_t(Seed("Workstation"));
    auto window = Show<CWksWnd>();
    CFEListWnd* list = window->List();
    ASSERT_TRUE(WaitRows(list, seed));
    EXPECT_EQ(window->GetCommandId(), 5317);
    EXPECT_EQ(window->Host()->GetList()->GetFlags() & FEW_HSCROLLNOTICE, FEW_HSCROLLNOTICE);

    // A column filter of the first column keeps the rows of one firm.
    QString firm;
    {
        DSLockGuard lock(manager);
        list->GetModel()->SelectRow(0);
        list->GetModel()->GetListCellText(0, firm, nullptr);
    }
    ASSERT_FALSE(firm.isEmpty());
    std::int32_t ofFirm = 0;
    for (std::int32_t i = 0; i < seed; ++i) ofFirm += Cell(list, i, 0) == firm ? 1 : 0;
    const QString filter = firm;
    SendFeMessage(window.get(), UM_NOTIFY, FILTER_WKS_TEXT, Text(filter));
    ASSERT_TRUE(WaitRows(list, ofFirm));
    for (std::int32_t i = 0; i < ofFirm; ++i) EXPECT_EQ(Cell(list, i, 0), firm);

    // A new workstation of that firm passes the filter and shows up.
    ASSERT_NE(Data().AddRow("Workstation", {{"firm_name", firm.toStdString()}, {"name", "ZZWKS"}}), 0u);
    EXPECT_TRUE(WaitRows(list, ofFirm + 1));

    const QString none;
    SendFeMessage(window.get(), UM_NOTIFY, FILTER_WKS_TEXT, Text(none));
    EXPECT_TRUE(WaitRows(list, seed + 1));

    // The filter bar may be wider than the window: as wide as the columns and a scroll bar.
    window->resize(60, 200);
    Pump();
    EXPECT_GE(window->FilterBar()->width(), window->Host()->GetColumns()->GetTotalWidth());
}

// A workstation bar that counts the size notices that make it line its edits up again.
class CountingBar final : public QWidget {
public:
    explicit CountingBar(QWidget* parent) : QWidget(parent) { setFixedHeight(24); }
    int resizes = 0;
    ColumnSet* columns = nullptr;

protected:
    void resizeEvent(QResizeEvent*) override { ++resizes; }
};

TEST_F(RefHosts, WorkstationBarFollowsTheColumns)
{
    CountingBar* bar = nullptr;
    RegisterRefFilterBar(RefFilterBarKind::Workstations, [&](const RefFilterBarContext& c) {
        bar = new CountingBar(c.window);
        bar->columns = c.columns;
        return bar;
    });
    auto window = Show<CWksWnd>();
    RegisterRefFilterBar(RefFilterBarKind::Workstations, {});
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(window->FilterBar(), bar);
    EXPECT_EQ(bar->columns, window->Host()->GetColumns());
    EXPECT_EQ(window->FilterBarHeight(), 24);

    const int before = bar->resizes;
    window->Host()->OnColumnsChanged(0);
    ASSERT_TRUE(PumpUntil([&] { return bar->resizes == before + 1; }));
    window->Host()->OnColumnResized(1);
    ASSERT_TRUE(PumpUntil([&] { return bar->resizes == before + 2; }));
    // A horizontal scroll of the list too.
    PostFeMessage(window->Host()->Id(), UM_HSCROLLED, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return bar->resizes == before + 3; }));
    Pump();
    EXPECT_EQ(bar->resizes, before + 3);
}

TEST_F(RefHosts, SavedOrdersAreOpenedByTheirFirstHost)
{
    ASSERT_NE(theSaveOrderCache, nullptr);
    EXPECT_EQ(theSaveOrderCache->GetState(), DSDataSource::Closed);
    ASSERT_NE(Data().AddRow("SaveOrder", {{"firm_name", "FA"}, {"issue_name", "SBER"}, {"type", "B"}}), 0u);
    auto first = Show<CSaveOrderWnd>();
    EXPECT_NE(theSaveOrderCache->GetState(), DSDataSource::Closed);
    EXPECT_TRUE(WaitRows(first->List(), 1));
    const std::uint32_t connection = theSaveOrderCache->GetConnectionId();
    auto second = Show<CSaveOrderWnd>();
    EXPECT_TRUE(WaitRows(second->List(), 1));
    // The second host finds it open and leaves the subscription as it is.
    EXPECT_EQ(theSaveOrderCache->GetConnectionId(), connection);
    EXPECT_EQ(theSaveOrderCache->GetState(), DSDataSource::Opened);
}

TEST_F(RefHosts, TypedKeyGoesToTheFilterEdit)
{
    auto window = Show<CWideIssuesWnd>();
    ASSERT_TRUE(WaitRows(window->List(), std::int32_t(Seed("Issue"))));
    auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(window->FilterBar(), kFilterEditId));
    ASSERT_NE(edit, nullptr);
    // 'L' with a repeat count of 1, as the filter list forwards it.
    SendFeMessage(window.get(), UM_FILTERKEY, 'L', (std::intptr_t('L') << 16) | 1);
    ASSERT_TRUE(PumpUntil([&] { return edit->text() == QStringLiteral("L"); }));
    // The stand-in bar hands its text to the window as the text filter.
    EXPECT_EQ(theIssueCache->GetFilterText(), QStringLiteral("L"));
    // A letter typed in the list itself takes the same road.
    edit->setCursorPosition(1);
    QTest::keyClick(window->List(), Qt::Key_K, Qt::NoModifier);
    ASSERT_TRUE(PumpUntil([&] { return edit->text().compare(QStringLiteral("LK"), Qt::CaseInsensitive) == 0; }));
}

TEST_F(RefHosts, PictureOfTheInstrumentsTab)
{
    auto window = Show<CWideIssuesWnd>(720, 360);
    ASSERT_TRUE(WaitRows(window->List(), std::int32_t(Seed("Issue"))));
    Pump();
    const QImage image = window->grab().toImage();
    ASSERT_FALSE(image.isNull());
    const QString path = QDir(QStringLiteral(TEST_OUTPUT_DIR)).filePath(QStringLiteral("instruments_tab.png"));
    EXPECT_TRUE(image.save(path));
    // Rows are drawn: below the header more than one colour shows.
    const int y = window->FilterBarHeight() + window->Host()->GetHeaderHeight() + window->List()->GetRowHeight() / 2;
    std::set<QRgb> colours;
    for (int x = 0; x < image.width(); ++x) colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 1u);
}

TEST_F(RefHosts, NewWindowFontReachesTheList)
{
    auto window = Show<CInfoWnd>();
    CFEListWnd* list = window->List();
    const int before = list->GetRowHeight();
    LogFont font = window->GetLogFont();
    font.height = -3 * std::max(8, std::abs(font.height));
    window->SetWindowFont(&font);
    Pump();
    // The window's font is its list's font, and the rows are measured again.
    EXPECT_EQ(window->GetLogFont().height, font.height);
    EXPECT_GT(list->GetRowHeight(), before);
}

TEST_F(RefHosts, FocusGoesToTheFilterEditWithItsTextSelected)
{
    auto window = Show<CParticipantsWnd>();
    auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(window->FilterBar(), kFilterEditId));
    ASSERT_NE(edit, nullptr);
    edit->setText(QStringLiteral("BR"));
    window->activateWindow();
    QApplication::setActiveWindow(window.get());
    window->List()->setFocus();
    window->setFocus();
    ASSERT_TRUE(PumpUntil([&] { return edit->hasFocus(); }));
    EXPECT_EQ(edit->selectedText(), QStringLiteral("BR"));
}
