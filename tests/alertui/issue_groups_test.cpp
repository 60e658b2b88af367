// Issue and firm groups: the list and members rules, and the group list dialog's steps.
#include "IssueGroups.h"
#include "OffscreenApp.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QStyle>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// Tests the editing of named groups of codes, first through editors without widgets and then
// through the dialogs built on them. A group is a FilterSelection whose text is its name and whose
// items are its codes; a GroupSource offers the codes, with descriptions, by category.
// GroupListEditor keeps the names, while GroupMembersEditor moves codes of one category at a time
// and Finish joins them with those of the others. The group list dialog asks for a name and for
// members through askName and askMembers, which the tests replace to play the user's answers.
FilterSelection Group(const QString& name, QStringList items = {})
{
    FilterSelection g;
    g.text = name;
    g.items = std::move(items);
    return g;
}

std::vector<QString> Names(const std::vector<FilterSelection>& groups)
{
    std::vector<QString> n;
    for (const auto& g : groups) n.push_back(g.text);
    return n;
}

TEST(GroupList, NewNameFillsTheGap)
{
    // The lowest free number is taken: 1 and 3 are in use, so the proposal is 2, and an empty list
    // starts at 1.
    GroupListEditor e({Group("New group #1"), Group("New group #3")});
    EXPECT_EQ(e.NewGroupName(), "New group #2");
    EXPECT_EQ(GroupListEditor({}).NewGroupName(), "New group #1");
}

TEST(GroupList, CreateRenameDeleteKeepNamesUniqueAndNonEmpty)
{
    GroupListEditor e({Group("Banks", {"AAA", "BBB"}), Group("Oil")});
    // Create gives the new group's index, or -1 without changing the list when the name is empty
    // or already used.
    EXPECT_EQ(e.Create(""), -1);
    EXPECT_EQ(e.Create("Oil"), -1);
    EXPECT_EQ(e.Create("oil"), 2); // case matters
    // A copy and not a reference: Create adds to the list, and a reference into a vector may not
    // survive its growth.
    const FilterSelection banks = e.Groups()[0];
    EXPECT_EQ(e.Create("Copy of Banks", &banks), 3);
    EXPECT_EQ(e.Groups()[3].items, (QStringList{"AAA", "BBB"}));
    // Renaming onto another group's name fails and keeps both.
    EXPECT_FALSE(e.Rename(1, "Banks"));
    EXPECT_FALSE(e.Rename(1, ""));
    EXPECT_EQ(Names(e.Groups()), (std::vector<QString>{"Banks", "Oil", "oil", "Copy of Banks"}));
    // A group may be renamed to the name it already has; only another group's name counts as a
    // duplicate.
    EXPECT_TRUE(e.Rename(1, "Oil"));
    EXPECT_TRUE(e.Rename(1, "Energy"));
    EXPECT_EQ(e.MembersText(0), "AAA\tBBB");
    EXPECT_EQ(e.MembersText(1), "");
    // Delete selects the group before, or the first.
    EXPECT_EQ(e.Delete(2), 1);
    EXPECT_EQ(e.Delete(0), 0);
    EXPECT_EQ(Names(e.Groups()), (std::vector<QString>{"Energy", "Copy of Banks"}));
    EXPECT_EQ(e.Delete(0), 0);
    EXPECT_EQ(e.Delete(0), -1);
    EXPECT_EQ(e.Delete(0), -1);
}

TEST(GroupList, ModesAfterEditing)
{
    std::vector<FilterSelection> groups{Group("A", {"X"}), Group("B")};
    // Set wrongly on purpose: the mode follows from the members, so B, having none, must go back
    // to Single, while A with one code becomes Group.
    groups[1].mode = FilterSelection::Group;
    MarkGroupModes(groups);
    EXPECT_EQ(groups[0].mode, FilterSelection::Group);
    EXPECT_EQ(groups[1].mode, FilterSelection::Single);
}

// The codes are added out of order on purpose. SortCategories orders the categories by name but
// leaves the codes inside each as they were added: CCC, BBB, AAA.
GroupSource Source()
{
    GroupSource s;
    s.Add("MAIN", "CCC", "Gamma");
    s.Add("BOND", "BND1", "Bond one");
    s.Add("MAIN", "BBB", "Beta");
    s.Add("MAIN", "AAA", "Alpha");
    s.SortCategories();
    return s;
}

std::vector<QString> Codes(const std::vector<GroupMembersEditor::Item>& items)
{
    std::vector<QString> c;
    for (const auto& i : items) c.push_back(i.first);
    return c;
}

TEST(GroupMembers, CategoriesSortAndItemsKeepTheirOrder)
{
    const GroupSource s = Source();
    ASSERT_EQ(s.categories.size(), 2u);
    EXPECT_EQ(s.categories[0].name, "BOND");
    EXPECT_EQ(s.categories[1].name, "MAIN");
    EXPECT_EQ(s.categories[1].items.front().first, "CCC");
}

TEST(GroupMembers, AddAndRemoveMoveItemsAndOkSortsTheCodes)
{
    const GroupSource s = Source();
    GroupMembersEditor e(s, Group("G", {"BND1"}));
    EXPECT_EQ(Codes(e.Members()), (std::vector<QString>{"BND1"}));
    // The editor opens on category 0, BOND, where BND1 is already a member. From here the lists
    // show MAIN only, but BND1 stays in the group unseen.
    e.SetCategory(1);
    EXPECT_EQ(Codes(e.Available()), (std::vector<QString>{"CCC", "BBB", "AAA"}));
    // Positions refer to the list as it stands at the call: of CCC, BBB, AAA position 1 is BBB,
    // and of the remaining CCC, AAA position 1 is AAA.
    e.Add({1});    // BBB
    e.Add({1});    // then AAA
    EXPECT_EQ(Codes(e.Members()), (std::vector<QString>{"BBB", "AAA"}));
    EXPECT_EQ(Codes(e.Available()), (std::vector<QString>{"CCC"}));
    // The result covers all categories, sorted by code, though the members shown are those of
    // MAIN. Finish does not close the editor, and editing goes on below.
    EXPECT_EQ(e.Finish().items, (QStringList{"AAA", "BBB", "BND1"}));
    // Leaving and coming back shows the members in the source's order.
    e.SetCategory(0);
    e.SetCategory(1);
    EXPECT_EQ(Codes(e.Members()), (std::vector<QString>{"BBB", "AAA"}));
    // Both positions refer to the list before anything is removed. The codes return to their
    // places in the source's order, not to the end.
    e.Remove({0, 1});
    EXPECT_TRUE(e.Members().empty());
    EXPECT_EQ(Codes(e.Available()), (std::vector<QString>{"CCC", "BBB", "AAA"}));
    EXPECT_EQ(e.Finish().items, (QStringList{"BND1"}));
    e.AddAll();
    EXPECT_EQ(e.Finish().items, (QStringList{"AAA", "BBB", "BND1", "CCC"}));
    // Like AddAll, this touches the current category only, so BND1 of the other category remains.
    e.RemoveAll();
    EXPECT_EQ(e.Finish().items, (QStringList{"BND1"}));
    e.SetCategory(7); // out of range: stays
    EXPECT_EQ(e.Category(), 1);
}

// The offscreen application of this binary is set up in the alert box window tests.

TEST(GroupDialogs, NewCancelledRemovesTheGroupAndBadRenameWarns)
{
    const GroupSource s = Source();
    CGroupListDlg dlg(nullptr, s, {Group("New group #1"), Group("Oil")}, "Issue");
    EXPECT_TRUE(dlg.windowTitle().startsWith("Issue : "));
    // The dialog passes its proposed name in, and true stands for OK with the name left as it is.
    dlg.askName = [](QString& name) {
        EXPECT_EQ(name, "New group #2");
        return true;
    };
    // The group exists by the time its members are asked for, so cancelling at that step has to
    // take it out again.
    dlg.askMembers = [](FilterSelection&) { return false; };
    dlg.OnNew();
    EXPECT_EQ(Names(dlg.Editor().Groups()), (std::vector<QString>{"New group #1", "Oil"}));

    // A new group whose members are taken stays, with the members.
    dlg.askMembers = [](FilterSelection& g) {
        g.items = {"AAA"};
        return true;
    };
    dlg.OnNew();
    ASSERT_EQ(dlg.Editor().Groups().size(), 3u);
    EXPECT_EQ(dlg.Editor().Groups()[2].text, "New group #2");
    EXPECT_EQ(dlg.SelectedIndex(), 2);
    EXPECT_EQ(dlg.MembersText(), "AAA");

    // Empties the record of message boxes, so that the count below covers this rename alone.
    vornatest::Boxes().Clear();
    dlg.askName = [](QString& name) {
        name = "Oil";
        return true;
    };
    // Acts on "New group #2", still selected since it was created. "Oil" belongs to another group,
    // so the rename fails with one box and the names stay.
    dlg.OnRename();
    const auto boxes = vornatest::Boxes().Taken();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, u"Failed to create a new group");
    EXPECT_EQ(Names(dlg.Editor().Groups()), (std::vector<QString>{"New group #1", "Oil", "New group #2"}));
}

TEST(GroupDialogs, MembersDialogOfferCategoriesAndSortsOnOk)
{
    GroupSource one;
    one.Add("All", "B", "Bee");
    one.Add("All", "A", "Ay");
    CGroupListDlg list(nullptr, one, {Group("G")}, "Firm");
    {
        CGroupMembersDlg dlg(list, Group("G"));
        // With a single category there is nothing to choose, so the box is disabled; Source() has
        // two and enables it.
        EXPECT_FALSE(dlg.CategoryBox()->isEnabled());
        ASSERT_EQ(dlg.AvailableList()->topLevelItemCount(), 2);
        dlg.AvailableList()->topLevelItem(0)->setSelected(true); // B
        dlg.OnAdd();
        // Row 0 again, but another code: B has moved to the members and A has taken its place.
        dlg.AvailableList()->topLevelItem(0)->setSelected(true); // A
        dlg.OnAdd();
        EXPECT_EQ(dlg.MembersList()->topLevelItemCount(), 2);
        dlg.accept();
        EXPECT_EQ(dlg.result.items, (QStringList{"A", "B"}));
    }
    const GroupSource two = Source();
    CGroupListDlg list2(nullptr, two, {Group("G")}, "Issue");
    CGroupMembersDlg dlg2(list2, Group("G"));
    EXPECT_TRUE(dlg2.CategoryBox()->isEnabled());
    ASSERT_EQ(dlg2.CategoryBox()->count(), 2);
    EXPECT_EQ(dlg2.CategoryBox()->itemText(0), "BOND");
    dlg2.CategoryBox()->setCurrentIndex(1);
    EXPECT_EQ(dlg2.AvailableList()->topLevelItemCount(), 3);
}

// Codes and descriptions are never cut ("OFZ2..."): each column is as wide as the longest text of
// either list, also after an item moves.
TEST(GroupDialogs, MembersDialogShowsWholeCodesAndDescriptions)
{
    GroupSource s;
    // This code starts out as a member, so the widest code or text may stand in either list, and
    // the columns of both must allow for it.
    s.Add("BOND", "OFZ2612", QString::fromUtf8("Облигации OFZ2612"));
    s.Add("BOND", "RZD0301", QStringLiteral("Russian Railways bond series 03 maturing in 2031"));
    s.Add("BOND", "B", "B");
    CGroupListDlg list(nullptr, s, {Group("G", {"OFZ2612"})}, "Issue");
    CGroupMembersDlg dlg(list, Group("G", {"OFZ2612"}));
    // Shown and given a round of events before measuring, so that the columns have their final
    // widths.
    dlg.show();
    QApplication::processEvents();
    // What the item view leaves around a text: the focus frame's margin and one pixel, each side.
    const int margins = 2 * (dlg.style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1);
    const auto expectWhole = [&](const char* when) {
        // Both trees are checked in full, as a move changes what each holds and a width fitted to
        // one list only could cut a text in the other.
        for (QTreeWidget* t : {dlg.AvailableList(), dlg.MembersList()})
            for (int row = 0; row < t->topLevelItemCount(); ++row)
                for (int column : {0, 1}) {
                    const QString text = t->topLevelItem(row)->text(column);
                    EXPECT_LE(t->fontMetrics().horizontalAdvance(text) + margins, t->header()->sectionSize(column))
                        << when << ": " << text.toStdString();
                }
    };
    expectWhole("opened");
    dlg.AvailableList()->topLevelItem(0)->setSelected(true); // RZD0301 moves to the members
    dlg.OnAdd();
    QApplication::processEvents();
    expectWhole("after a move");
}

} // namespace
