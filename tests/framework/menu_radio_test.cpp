// Radio marks in a menu: the items between two separators form one group, so a layout menu keeps
// one mark on its column count and one on its row count.
#include "Menus.h"
#include "TestSupport.h"

#include <QMenu>

#include <gtest/gtest.h>

namespace {

void Mark(QAction* action, bool on)
{
    CmdUI ui;
    ui.SetRadio(on);
    ApplyCmdUI(action, ui);
}

TEST(MenuRadioGroups, EachSectionKeepsItsOwnMark)
{
    QMenu menu;
    QAction* oneColumn = AppendMenuItem(&menu, 5808, QStringLiteral("1 column"));
    QAction* twoColumns = AppendMenuItem(&menu, 5809, QStringLiteral("2 columns"));
    AppendSeparator(&menu);
    QAction* oneRow = AppendMenuItem(&menu, 5800, QStringLiteral("1 row"));
    QAction* twoRows = AppendMenuItem(&menu, 5801, QStringLiteral("2 rows"));
    for (QAction* a : {oneColumn, oneRow}) Mark(a, false);
    Mark(twoColumns, true);
    Mark(twoRows, true);
    EXPECT_TRUE(twoColumns->isChecked());
    EXPECT_TRUE(twoRows->isChecked());
    // Choosing within one section moves that section's mark only.
    oneRow->setChecked(true);
    EXPECT_TRUE(oneRow->isChecked());
    EXPECT_FALSE(twoRows->isChecked());
    EXPECT_TRUE(twoColumns->isChecked());
    EXPECT_NE(oneColumn->actionGroup(), oneRow->actionGroup());
    EXPECT_EQ(oneColumn->actionGroup(), twoColumns->actionGroup());
}

} // namespace
