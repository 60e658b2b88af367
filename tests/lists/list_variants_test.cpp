// The list variants: grouped rows that fold and unfold, the list without a current row, the list
// whose current row is anchored by its id, and the list that hands typed keys to its filter edit.
#include "ListTestSupport.h"

#include "ListVariants.h"
#include "RegistryAreaCache.h"

#include <QFocusEvent>
#include <QImage>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace liststest;

namespace {

template <class List>
class VariantTest : public ListFixture {
protected:
    // A list 300 x 160 (10 rows) in a plain middle window inside a recording host, shown.
    List* Make(DSTableBase& model, std::uint32_t flags = 0)
    {
        host = std::make_unique<Recorder>();
        host->resize(400, 220);
        middle = new Recorder(host.get());
        middle->setGeometry(0, 0, 380, 200);
        list = new List(flags, middle);
        list->SetColumns(&columns);
        list->SetModel(&model);
        list->setGeometry(0, 0, 300 + list->VertScrollBar()->sizeHint().width(), 10 * kRowHeight);
        host->show();
        host->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(host.get()));
        Pump();
        return list;
    }
    // The selection notices reach the list's direct parent.
    std::vector<std::uintptr_t> Notices() const { return middle->Params(UM_ITEMACTIVATED); }
    QPoint RowPoint(int visibleRow, int x = 60) const { return QPoint(x, visibleRow * kRowHeight + kRowHeight / 2); }

    // Destroyed before the fixture's cache and columns.
    std::unique_ptr<Recorder> host;
    Recorder* middle = nullptr;
    List* list = nullptr;
};

std::vector<std::string> Numbered(int n)
{
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) names.push_back("row" + std::to_string(100 + i));
    return names;
}

// ---- grouped rows ----

cachetest::Bytes AreaFields(const std::string& section, const std::string& name)
{
    return cachetest::Bytes().c(section).c(name).c("value").u8('A');
}

class MultiRowTest : public VariantTest<CMultiRowListWnd> {
protected:
    MultiRowTest()
    {
        columns.SetLeftMargin(30);
        registry.OpenDynamic();
        cachetest::Feed f(manager, registry);
        f.Begin();
        std::uint32_t id = 1;
        for (const char* row : {"alpha/a1", "alpha/a2", "beta/b1", "gamma/g1", "gamma/g2", "gamma/g3"}) {
            const std::string s(row);
            const auto slash = s.find('/');
            f.Add(id++, AreaFields(s.substr(0, slash), s.substr(slash + 1)));
        }
        f.ReplEnd();
        f.Sync();
    }
    // The list detaches from its model when it goes: it goes before the model.
    ~MultiRowTest() override { host.reset(); }
    RegistryAreaCache registry{manager};
};

TEST_F(MultiRowTest, MarginClickKeysAndCtrlMinusFoldAndUnfoldGroups)
{
    Make(registry);
    ASSERT_EQ(list->GetRowCount(), 3); // three folded sections
    QTest::mouseClick(list, Qt::LeftButton, {}, RowPoint(0, 10)); // the box of "alpha"
    EXPECT_EQ(list->GetRowCount(), 5);
    EXPECT_EQ(list->GetCurrentRow(), 0);
    QTest::mouseClick(list, Qt::LeftButton, {}, RowPoint(4, 10)); // "gamma"
    EXPECT_EQ(list->GetRowCount(), 8);
    EXPECT_EQ(list->GetCurrentRow(), 4);
    QTest::keyClick(list, Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier); // every group folds
    EXPECT_EQ(list->GetRowCount(), 3);
    QTest::keyClick(list, Qt::Key_Home);
    QTest::keyClick(list, Qt::Key_Plus, Qt::KeypadModifier); // the current group unfolds
    EXPECT_EQ(list->GetRowCount(), 5);
    QTest::keyClick(list, Qt::Key_Left);
    EXPECT_EQ(list->GetRowCount(), 3);
    QTest::keyClick(list, Qt::Key_Right);
    EXPECT_EQ(list->GetRowCount(), 5);
    // A click right of the margin only selects.
    QTest::mouseClick(list, Qt::LeftButton, {}, RowPoint(3, 120));
    EXPECT_EQ(list->GetCurrentRow(), 3);
    EXPECT_EQ(list->GetRowCount(), 5);

    const QImage image = list->grab().toImage();
    EXPECT_TRUE(image.save(QStringLiteral(TEST_OUTPUT_DIR "/multirow-list.png")));
}

// ---- no current row ----

using BsoTest = VariantTest<CBSOListWnd>;

TEST_F(BsoTest, DeletingTheCurrentRowLeavesNoneAndTellsNobody)
{
    LoadNames(Numbered(10));
    Make(cache);
    EXPECT_EQ(list->GetCurrentRow(), -1);
    EXPECT_TRUE(Notices().empty()); // no current row: nothing to tell, also at focus gains

    QTest::mouseClick(list, Qt::LeftButton, {}, RowPoint(4));
    ASSERT_TRUE(PumpUntil([&] { return !Notices().empty(); }));
    const std::size_t before = Notices().size();
    const std::uint32_t id = IdAt(4);
    feed.Delete(IdAt(1)); // above: the same row stays current
    EXPECT_EQ(list->GetCurrentRow(), 3);
    EXPECT_EQ(IdAt(3), id);
    feed.Delete(id);
    EXPECT_EQ(list->GetCurrentRow(), -1);
    Pump();
    EXPECT_EQ(Notices().size(), before);

    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->GetCurrentRow(), 0);
    ASSERT_TRUE(PumpUntil([&] { return Notices().size() == before + 1; }));
    EXPECT_EQ(Notices().back(), 0u);
}

// ---- anchored current row ----

using AnchoredTest = VariantTest<CFEListRAWnd>;

TEST_F(AnchoredTest, ReloadFindsTheAnchoredRowWhereverItMoved)
{
    LoadNames(Numbered(10));
    Make(cache);
    list->SelectAndAnchor(5);
    const std::uint32_t id = IdAt(5);
    ASSERT_EQ(list->GetAnchorId(), static_cast<std::int32_t>(id));

    // Reload with new keys (the table is empty in between): the anchored row sorts to index 7.
    Pump();
    const std::size_t quiet = Notices().size();
    feed.Begin();
    for (std::uint32_t i = 1; i <= 10; ++i)
        feed.Add(i, cachetest::Fields(i == id ? 85 : i * 10, "r"));
    feed.ReplEnd();
    EXPECT_EQ(list->GetCurrentRow(), 7);
    EXPECT_EQ(IdAt(7), id);
    Pump();
    EXPECT_EQ(Notices().size(), quiet);

    // Reload without it: row 0 becomes current, with a notice.
    Pump();
    const std::size_t before = Notices().size();
    feed.Begin();
    for (std::uint32_t i = 1; i <= 10; ++i)
        if (i != id) feed.Add(i, cachetest::Fields(i * 10, "r"));
    feed.ReplEnd();
    EXPECT_EQ(list->GetCurrentRow(), 0);
    EXPECT_EQ(list->GetAnchorId(), static_cast<std::int32_t>(IdAt(0)));
    ASSERT_TRUE(PumpUntil([&] { return Notices().size() == before + 1; }));
    EXPECT_EQ(Notices().back(), 0u);
}

TEST_F(AnchoredTest, RowsAboveTheViewKeepTheAnchoredRowCurrent)
{
    LoadNames(Numbered(40)); // keys 10 .. 400
    Make(cache);
    list->ScrollTo(20);
    list->SelectAndAnchor(25);
    const std::uint32_t id = IdAt(25);
    feed.Add(900, cachetest::Fields(1, "first")); // sorts to index 0
    EXPECT_EQ(IdAt(list->GetCurrentRow()), id);
    EXPECT_EQ(list->GetCurrentRow(), 26);
    feed.Delete(IdAt(3));
    feed.Delete(900);
    EXPECT_EQ(list->GetCurrentRow(), 24);
    EXPECT_EQ(IdAt(list->GetCurrentRow()), id);
    // Keys move and anchor: Down makes the next row the anchored one.
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->GetAnchorId(), static_cast<std::int32_t>(IdAt(25)));
}

// ---- the base list in a pane ----

using PaneTest = VariantTest<CFEListWnd>;

TEST_F(PaneTest, TabAsksTheListsGrandparentForTheNextPane)
{
    LoadNames(Numbered(3));
    Make(cache);
    QTest::keyClick(list, Qt::Key_Tab);
    ASSERT_TRUE(PumpUntil([&] { return !host->commands.empty(); }));
    EXPECT_EQ(host->commands, (std::vector<unsigned>{57680}));
    EXPECT_TRUE(middle->commands.empty());
}

// ---- filter keys ----

using FilterKeysTest = VariantTest<CFEListFilterWnd>;

TEST_F(FilterKeysTest, TypedKeysGoToTheHostAndArrowsStillMove)
{
    LoadNames({"alpha", "beta", "gamma"});
    Make(cache);
    QTest::keyClick(list, Qt::Key_A);
    QTest::keyClick(list, Qt::Key_5, Qt::KeypadModifier);
    QTest::keyClick(list, Qt::Key_Semicolon);
    QTest::keyClick(list, Qt::Key_7);
    std::vector<std::uintptr_t> codes;
    std::vector<char16_t> typed;
    for (const Recorder::Message& m : host->messages)
        if (m.message == UM_FILTERKEY) {
            codes.push_back(m.wparam);
            typed.push_back(static_cast<char16_t>((m.lparam >> 16) & 0xFFFF));
            EXPECT_EQ(m.lparam & 0xFFFF, 1);
        }
    EXPECT_EQ(codes, (std::vector<std::uintptr_t>{65, 101, 186, 55}));
    EXPECT_EQ(typed, (std::vector<char16_t>{u'a', u'5', u';', u'7'}));
    EXPECT_TRUE(cache.searches.empty()); // no type-ahead search
    EXPECT_EQ(list->GetCurrentRow(), 0);
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->GetCurrentRow(), 2);
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_EQ(list->GetCurrentRow(), 1);
}

} // namespace
