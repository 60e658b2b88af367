// Fired alerts acted on, against the simulator on loopback: a trade on GAZP fires a price-change
// alert, the Alert Log lists it, a double click on its row opens the tab its kind names with the
// instrument's row, and a card dragged from the alert box onto nothing gives the box its button-up.
#include "AlertBox.h"
#include "AlertFiring.h"
#include "AlertLogWnd.h"
#include "AlertTables.h"
#include "AlertBoxWnd.h"
#include "AlertsArea.h"
#include "AlertsDataEnv.h"
#include "CFEDataObject.h"
#include "ClipboardTarget.h"
#include "SimDsFixture.h"

#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using vornatest::WaitUntil;

vornatest::SimDsOptions Options()
{
    vornatest::SimDsOptions o;
    o.dirPrefix = "alertui";
    o.scheme = vornatest::SimDsOptions::Scheme::Installed;
    return o;
}

bool Pump(const std::function<bool()>& pred)
{
    return WaitUntil([&] {
        QCoreApplication::processEvents();
        return pred();
    });
}

// Counts the button-ups a widget receives.
class ReleaseCounter final : public QObject {
public:
    int releases = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::MouseButtonRelease) ++releases;
        return false;
    }
};

class AlertActivationSim : public vornatest::SimDsFixture {
public:
    AlertActivationSim() : SimDsFixture(Options()) {}

protected:
    void SetUp() override
    {
        SimDsFixture::SetUp();
        if (HasFatalFailure()) return;
        env = std::make_unique<CAlertsDataEnv>(nullptr, manager, *scheme);
        env->SetTypeNames({{QStringLiteral("Price Change"), {}}});
        for (DSTableBase* t : std::initializer_list<DSTableBase*>{env->IssueFeed.get(), env->PickerIssues.get()})
            ASSERT_EQ(t->WaitSynchronized(10000), 1);
        CAlertItem change;
        change.Type = CAlertItem::PriceChange;
        change.Enabled = 1;
        change.Issues.text = QStringLiteral("GAZP");
        change.PriceMask = CAlertItem::LastTradePrice;
        // A double click opens an order tab when the instrument is traded by orders, else the
        // Quote Update tab.
        change.ShowMessage = 1;
        change.Option = 1;
        env->AssignDefinitions({change});
        env->SetActivationTarget(4, QStringLiteral("BRENK"), QStringLiteral("BLUE"), this,
                                 [this](int c, void*, CFEDataObject& object) {
                                     code = c;
                                     data = object;
                                     return 1;
                                 });
    }
    void TearDown() override
    {
        env.reset();
        SimDsFixture::TearDown();
    }
    std::size_t LogSize()
    {
        AlertsEnvLock hold(env->LogAlerts);
        return env->LogAlerts.records.size();
    }

    std::unique_ptr<CAlertsDataEnv> env;
    int code = 0;
    CFEDataObject data;
};

TEST_F(AlertActivationSim, TradeFiresTheLogListsItAndADoubleClickOpensItsTab)
{
    CAlertLogWnd log(env.get());
    log.resize(900, 200);
    log.Create();
    log.show();
    const std::uint32_t gazp = Data().FindRows("Issue", "name", "GAZP").at(0);
    ASSERT_TRUE(Data().UpdateRow("Issue", gazp, {{"trade_price", "151.5"}, {"trade_change", "U"}}));
    ASSERT_TRUE(WaitUntil([&] { return LogSize() == 1u; }));
    ASSERT_TRUE(Pump([&] { return log.List()->GetRowCount() == 1; }));
    QString message;
    CAlertItem fired;
    {
        DSLockGuard lock(manager, "test");
        ASSERT_TRUE(log.Model().SelectRow(0));
        log.Model().GetCellText(2, message, nullptr);
        fired = log.Model().Current();
    }
    EXPECT_NE(message.indexOf(QStringLiteral("GAZP")), -1) << message.toStdString();
    const int row = log.List()->GetRowHeight() / 2;
    QTest::mouseDClick(log.List(), Qt::LeftButton, Qt::NoModifier, QPoint(300, row));
    EXPECT_EQ(code, fired.ActivationFlag ? 4 : 1); // a trade price: the buy order tab
    EXPECT_EQ(data.tableName, QStringLiteral("Issue"));
    QString name;
    data.GetText(data.FindColumn(QStringLiteral("name")), 0, name);
    EXPECT_EQ(name, QStringLiteral("GAZP"));
}

TEST_F(AlertActivationSim, CardDraggedOntoNothingGivesTheBoxItsButtonUp)
{
    QWidget parent;
    parent.resize(700, 100);
    auto* box = new CAlertListWnd(*env, &parent);
    box->setGeometry(0, 100 - box->CardUnit(), 700, box->CardUnit());
    parent.show();
    ReleaseCounter counter;
    box->installEventFilter(&counter);
    const std::uint32_t gazp = Data().FindRows("Issue", "name", "GAZP").at(0);
    ASSERT_TRUE(Data().UpdateRow("Issue", gazp, {{"trade_price", "152"}, {"trade_change", "D"}}));
    ASSERT_TRUE(WaitUntil([&] { return LogSize() == 1u; }));
    CAlertItem card;
    {
        AlertsEnvLock hold(env->BoxAlerts);
        ASSERT_EQ(env->BoxAlerts.records.size(), 1u);
        card = env->BoxAlerts.records[0];
    }
    MemoryClipboard clipboard;
    SetClipboardTarget(&clipboard);
    card.Activate(env->GetActivationTarget(), 0, box);
    SetClipboardTarget(nullptr);
    EXPECT_EQ(clipboard.DragCount(), 1);
    EXPECT_EQ(code, 0); // a drag opens no tab
    ASSERT_TRUE(Pump([&] { return counter.releases == 1; }));
    // Without a window nothing is posted.
    SetClipboardTarget(&clipboard);
    card.Activate(env->GetActivationTarget(), 0, nullptr);
    SetClipboardTarget(nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.releases, 1);
}

} // namespace
