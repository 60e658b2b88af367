// The asset view panel follows its list: a change notice from the list's thread makes the panel
// rebuild its account lists on its own thread.
#include "AssetViewDlg.h"

#include "QtPump.h"

#include <QLineEdit>

#include <thread>

#include <gtest/gtest.h>

TEST(AssetViewNotice, AChangeOnAnotherThreadRebuildsTheAccountLists)
{
    CAssetViewDlg panel;
    panel.SetPairLookup([](const QString&) { return std::optional<AssetViewPair>(); });
    panel.Create();
    panel.ShowSettlPair(QStringLiteral("ROOR"));
    auto* depo = panel.findChild<QLineEdit*>();
    ASSERT_NE(depo, nullptr);
    // What the lists showed before the list changed (without a source they come out empty).
    for (QLineEdit* e : panel.findChildren<QLineEdit*>()) e->setText(QStringLiteral("stale"));
    std::thread messaging([&] {
        panel.NotifySourceChanged();
        panel.NotifySourceChanged(); // a second change before the first is handled posts nothing more
    });
    messaging.join();
    EXPECT_TRUE(vornatest::PumpUntil([&] { return panel.Text(5104).isEmpty() && panel.Text(5037).isEmpty(); }, 3000));
    EXPECT_EQ(panel.Text(5098), QStringLiteral("stale")) << "only the account lists are rebuilt";
}
