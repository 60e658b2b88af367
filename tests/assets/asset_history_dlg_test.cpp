// The asset history dialog's asset box: no "PCT", and a dropped row's instrument becomes the filter.
#include "AssetHistoryDlg.h"

#include "CFEDataObject.h"

#include <QComboBox>
#include <QPushButton>

#include <gtest/gtest.h>

// Fills the dialog's box from two name lists, then hands ConsumeData two one-row tables as a drop
// would. One dialog serves the whole test, so the last check relies on the first drop having
// already set the box to GAZP.
TEST(AssetHistoryDlg, OffersNoPctAndTakesADroppedInstrument)
{
    CAssetsHistoryDlg dlg;
    dlg.FillAssetNames({QStringLiteral("RUB"), QStringLiteral("PCT"), QStringLiteral("USD")}, {QStringLiteral("GAZP")});
    QStringList offered;
    for (int i = 0; i < dlg.AssetBox()->count(); ++i) offered << dlg.AssetBox()->itemText(i);
    EXPECT_EQ(offered, (QStringList{QStringLiteral("RUB"), QStringLiteral("USD"), QStringLiteral("GAZP")}));
    EXPECT_FALSE(dlg.ReturnButtonWidget()->isEnabled()) << "nothing chosen, nothing to return";

    // ConsumeData answers 1 when it takes the row. This table and the refused one below differ in
    // the column name, issue_name against name.
    CFEDataObject dropped;
    dropped.AddColumn(QStringLiteral("issue_name"), 18);
    dropped.AddRows(1);
    ASSERT_TRUE(dropped.SetCString(0, 0, QStringLiteral("GAZP")));
    EXPECT_EQ(dlg.ConsumeData(dropped, 0, 0), 1);
    EXPECT_EQ(dlg.AssetBox()->currentText(), QStringLiteral("GAZP"));

    // The cell is left unset; the refusal must also leave the earlier choice in the box.
    CFEDataObject other;
    other.AddColumn(QStringLiteral("name"), 18);
    other.AddRows(1);
    EXPECT_EQ(dlg.ConsumeData(other, 0, 0), 0) << "a row without an instrument is refused";
    EXPECT_EQ(dlg.AssetBox()->currentText(), QStringLiteral("GAZP"));
}
