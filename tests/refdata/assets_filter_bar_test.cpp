// The assets filter bar: the records it posts to its window, its choice kept across a restart, the
// groups, the currency, the refill on new instrument names and the drag of the chosen instrument;
// and the Assets tab that hands the records to its asset list.
#include "RefdataTestSupport.h"

#include <QElapsedTimer>

#include "AdminCaches.h"
#include "AssetCaches.h"
#include "AssetsFilterBar.h"
#include "CFEDataObject.h"
#include "ClipboardTarget.h"
#include "Controls.h"
#include "GlobalCaches.h"
#include "ListWnd.h"
#include "LookupControls.h"
#include "RefTabs.h"

#include <gtest/gtest.h>

#include <memory>

using namespace refdatatest;

namespace {

struct Posted {
    QString text;
    QStringList list;
    QString currency;
    friend bool operator==(const Posted&, const Posted&) = default;
};

std::ostream& operator<<(std::ostream& os, const Posted& p)
{
    return os << "{" << p.text.toStdString() << ", [" << p.list.join(',').toStdString() << "], "
              << p.currency.toStdString() << "}";
}

// The bar's parent: keeps every record posted to it.
class RecordWindow final : public FeWidget {
public:
    RecordWindow()
    {
        HandleMessage(UM_POSTOBJECT, [this](FeMessage& m) -> std::intptr_t {
            if (auto r = m.TakePayload<FilterRecord>()) records.push_back(Posted{r->text, r->list, r->text2});
            return 0;
        });
        resize(800, 60);
    }
    std::vector<Posted> records;
};

struct AssetsBar : RefSim {
    void SetUp() override
    {
        RefSim::SetUp();
        if (HasFatalFailure()) return;
        SetAssetsFilterGroups([] {
            return std::vector<AssetsFilterGroup>{{QStringLiteral("Blue"), {QStringLiteral("SBER"), QStringLiteral("GAZP")}},
                                                  {QStringLiteral("Empty"), {}}};
        });
        ASSERT_TRUE(WaitFor([] { return theIssueCache->IsReady() && theCurrencyNoPctCache->IsReady(); }));
    }
    void TearDown() override
    {
        SetAssetsFilterGroups({});
        SetAssetsFilterGroupsEditor({});
        RefSim::TearDown();
    }

    // A bar made under a fresh parent, after its first refill.
    std::unique_ptr<CAssetsFilterDlg> Make(RecordWindow& parent)
    {
        auto bar = std::make_unique<CAssetsFilterDlg>();
        EXPECT_TRUE(bar->CreateBar(&parent));
        parent.show();
        EXPECT_TRUE(PumpUntil([&] { return !bar->RefillPending() && bar->IssueBox()->count() > 0; }));
        Pump();
        return bar;
    }

    static void Choose(QComboBox* box, const QString& text)
    {
        const int index = box->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        box->setCurrentIndex(index);
    }
};

} // namespace

TEST_F(AssetsBar, WithoutStoredChoiceAllInstrumentsAndBoxesDisabled)
{
    RecordWindow parent;
    auto bar = Make(parent);
    EXPECT_EQ(bar->GetMode(), CAssetsFilterDlg::All);
    EXPECT_FALSE(bar->IssueBox()->isEnabled());
    EXPECT_FALSE(bar->GroupBox()->isEnabled());
    ASSERT_GE(parent.records.size(), 2u); // the first record, then the stored mode applied
    for (const Posted& p : parent.records) EXPECT_EQ(p, (Posted{QString(), {}, QString()}));
    EXPECT_EQ(bar->IssueBox()->count(), theIssueCache->GetRowCount());
}

TEST_F(AssetsBar, ChosenInstrumentSurvivesARestart)
{
    {
        RecordWindow parent;
        auto bar = Make(parent);
        Choose(bar->IssueBox(), QStringLiteral("SBER"));
        parent.records.clear();
        ExecuteCommand(*bar, CAssetsFilterDlg::InstrumentRadioId);
        ASSERT_EQ(parent.records.size(), 0u); // posted, not yet delivered
        Pump();
        ASSERT_EQ(parent.records.size(), 1u);
        EXPECT_EQ(parent.records[0], (Posted{QStringLiteral("SBER"), {}, QString()}));
        EXPECT_TRUE(bar->IssueBox()->isEnabled());
    }
    EXPECT_EQ(profile->Read(QStringLiteral("AssetsFilter"), QStringLiteral("Issue")), QStringLiteral("SBER"));
    EXPECT_EQ(profile->Read(QStringLiteral("AssetsFilter"), QStringLiteral("IsGroup")), QStringLiteral("0"));

    RecordWindow parent;
    auto bar = Make(parent);
    EXPECT_EQ(bar->GetMode(), CAssetsFilterDlg::Instrument);
    EXPECT_EQ(bar->IssueBox()->currentText(), QStringLiteral("SBER"));
    ASSERT_FALSE(parent.records.empty());
    EXPECT_EQ(parent.records.back(), (Posted{QStringLiteral("SBER"), {}, QString()}));

    // Back to all: the stored text is emptied, so the next start chooses no instrument.
    ExecuteCommand(*bar, CAssetsFilterDlg::AllRadioId);
    Pump();
    EXPECT_EQ(parent.records.back(), (Posted{QString(), {}, QString()}));
    bar.reset();
    EXPECT_EQ(profile->Read(QStringLiteral("AssetsFilter"), QStringLiteral("Issue")), QString());
    EXPECT_EQ(profile->Read(QStringLiteral("AssetsFilter"), QStringLiteral("IsGroup")), QStringLiteral("2"));
}

TEST_F(AssetsBar, GroupsAndCurrency)
{
    RecordWindow parent;
    auto bar = Make(parent);
    ASSERT_EQ(bar->GroupBox()->count(), 3); // the empty item, then the groups
    EXPECT_EQ(bar->GroupBox()->itemText(0), QString());
    EXPECT_EQ(bar->GroupBox()->itemText(1), QStringLiteral("Blue"));

    // The empty item restricts nothing.
    bar->GroupBox()->setCurrentIndex(0);
    parent.records.clear();
    bar->ApplyGroup();
    Pump();
    ASSERT_EQ(parent.records.size(), 1u);
    EXPECT_EQ(parent.records[0], (Posted{QString(), {}, QString()}));
    EXPECT_EQ(bar->GetMode(), CAssetsFilterDlg::Group);

    Choose(bar->GroupBox(), QStringLiteral("Blue"));
    bar->ApplyGroup();
    Pump();
    const QStringList blue{QStringLiteral("SBER"), QStringLiteral("GAZP")};
    EXPECT_EQ(parent.records.back(), (Posted{QString(), blue, QString()}));

    // A new currency in group mode posts the group's list again, with the currency.
    ASSERT_GT(bar->CurrencyBox()->count(), 0);
    Choose(bar->CurrencyBox(), QStringLiteral("USD"));
    parent.records.clear();
    bar->ApplyCurrency();
    Pump();
    ASSERT_EQ(parent.records.size(), 1u);
    EXPECT_EQ(parent.records[0], (Posted{QString(), blue, QStringLiteral("USD")}));

    // No selection in a box: its text is emptied and nothing is posted.
    bar->GroupBox()->setCurrentIndex(-1);
    parent.records.clear();
    bar->ApplyGroup();
    Pump();
    EXPECT_TRUE(parent.records.empty());
    EXPECT_EQ(bar->GetIssueText(), QString());
}

TEST_F(AssetsBar, ChosenGroupSurvivesARestart)
{
    {
        RecordWindow parent;
        auto bar = Make(parent);
        Choose(bar->GroupBox(), QStringLiteral("Blue"));
        bar->ApplyGroup();
    }
    EXPECT_EQ(profile->Read(QStringLiteral("AssetsFilter"), QStringLiteral("Issue")), QStringLiteral("Blue"));
    EXPECT_EQ(profile->Read(QStringLiteral("AssetsFilter"), QStringLiteral("IsGroup")), QStringLiteral("1"));
    RecordWindow parent;
    auto bar = Make(parent);
    EXPECT_EQ(bar->GetMode(), CAssetsFilterDlg::Group);
    EXPECT_TRUE(bar->GroupBox()->isEnabled());
    ASSERT_FALSE(parent.records.empty());
    EXPECT_EQ(parent.records.back(), (Posted{QString(), {QStringLiteral("SBER"), QStringLiteral("GAZP")}, QString()}));
}

TEST_F(AssetsBar, NewInstrumentNamesRefillTheBox)
{
    RecordWindow parent;
    auto bar = Make(parent);
    Choose(bar->IssueBox(), QStringLiteral("GAZP"));
    bar->ApplyIssue();
    Pump();
    const int before = bar->IssueBox()->count();
    parent.records.clear();
    ASSERT_NE(Data().AddRow("Issue", {{"name", "AAFRESH"}}), 0u);
    ASSERT_TRUE(PumpUntil([&] { return bar->IssueBox()->count() == before + 1; }));
    EXPECT_GE(bar->IssueBox()->findText(QStringLiteral("AAFRESH")), 0);
    // The choice stays and the mode is applied again.
    EXPECT_EQ(bar->IssueBox()->currentText(), QStringLiteral("GAZP"));
    ASSERT_TRUE(PumpUntil([&] { return !parent.records.empty(); }));
    EXPECT_EQ(parent.records.back(), (Posted{QStringLiteral("GAZP"), {}, QString()}));
}

TEST_F(AssetsBar, DragsTheChosenInstrument)
{
    MemoryClipboard clipboard;
    ClipboardTarget* previous = GetClipboardTarget();
    SetClipboardTarget(&clipboard);
    RecordWindow parent;
    auto bar = Make(parent);
    bar->IssueBox()->setCurrentIndex(-1);
    EXPECT_FALSE(bar->DragIssue());
    EXPECT_EQ(clipboard.DragCount(), 0);
    Choose(bar->IssueBox(), QStringLiteral("LKOH"));
    EXPECT_TRUE(bar->DragIssue());
    SetClipboardTarget(previous);
    ASSERT_EQ(clipboard.DragCount(), 1);
    ASSERT_TRUE(clipboard.Dragged().universal.has_value());
    const CFEDataObject data(*clipboard.Dragged().universal);
    EXPECT_EQ(data.classTag, QStringLiteral("ONLY_ISSUE"));
    EXPECT_EQ(data.tableName, QStringLiteral("Issue"));
    EXPECT_EQ(data.GetRowCount(), 1);
    const int column = data.FindColumn(QStringLiteral("issue_name"));
    ASSERT_GE(column, 0);
    EXPECT_EQ(data.GetColumnType(column), 18u);
    QString name;
    EXPECT_TRUE(data.GetText(column, 0, name));
    EXPECT_EQ(name, QStringLiteral("LKOH"));
}

TEST_F(AssetsBar, AssetsTabTakesTheRecords)
{
    CAssetViewWnd window;
    window.resize(800, 400);
    window.Create();
    window.show();
    AssetPairListCache* source = window.Source();
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(ControlId(window.Host()), kAssetsHostId);
    EXPECT_EQ(window.GetTitle(), QStringLiteral("Assets\tF8"));
    // The bar sends its first record after its first refill: wait for it, so that it cannot undo
    // the records below.
    auto* bar = dynamic_cast<CAssetsFilterDlg*>(window.FilterBar());
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return !bar->RefillPending() && bar->IssueBox()->count() > 0; })) << "bar filled";
    ASSERT_TRUE(PumpUntil([&] { return source->IsReady() && window.List()->GetRowCount() > 0; })) << "list filled";
    // The rows may still be arriving: the whole count is the one that holds for a quarter second.
    std::int32_t all = window.List()->GetRowCount();
    QElapsedTimer steady;
    steady.start();
    ASSERT_TRUE(PumpUntil([&] {
        const std::int32_t now = window.List()->GetRowCount();
        if (now != all) {
            all = now;
            steady.restart();
        }
        return steady.elapsed() >= 250;
    })) << "list settled";

    // One instrument: only its instrument rows stay (money rows are not instruments).
    auto record = std::make_unique<FilterRecord>(QStringLiteral("NOSUCH"), QString());
    PostFeMessage(window.Id(), UM_POSTOBJECT, 0, 0, std::move(record));
    ASSERT_TRUE(PumpUntil([&] { return window.List()->GetRowCount() < all; })) << "narrowed";
    auto back = std::make_unique<FilterRecord>(QString(), QString());
    PostFeMessage(window.Id(), UM_POSTOBJECT, 0, 0, std::move(back));
    EXPECT_TRUE(PumpUntil([&] { return window.List()->GetRowCount() == all; })) << "widened again";

    // The current row follows the list.
    window.List()->SelectRow(1, true);
    EXPECT_TRUE(PumpUntil([&] { return window.CurrentAsset() == 1; })) << "current row";
}
