// The status line's options page: candidates of the add dialog, the page's edits and their apply.
#include "MainframeSupport.h"
#include "Status.h"
#include "StatusPage.h"

#include "Profile.h"
#include "ProfileWriteGuard.h"

#include <QListWidget>

#include <gtest/gtest.h>

namespace {

StatusPane Pane(const char* name, const char* internal)
{
    // The tip repeats the internal name and the title stays empty, the same shape a new candidate
    // has.
    StatusPane p;
    p.name = QString::fromLatin1(name);
    p.internal = QString::fromLatin1(internal);
    p.tip = p.internal;
    p.user = true;
    return p;
}

std::vector<QString> Lines(const std::vector<StatusPane>& panes)
{
    // A line holds just the name and the internal name, as in "statistics; IDX", so titles and
    // tips need checks of their own.
    std::vector<QString> out;
    for (const StatusPane& p : panes) out.push_back(StatusPaneLine(p));
    return out;
}

} // namespace

TEST(StatusPaneCandidatesTest, SectionsAndItemsAreMatchedExactly)
{
    // "Statistics", "currency rates", "Day_volume" and the item "price" are near misses that must
    // drop out. "xlist-B1" passes, so a list section need not begin with "list". The VOL row would
    // qualify but is already among the existing panes.
    const std::vector<std::pair<QString, QString>> rows = {
        {"statistics", "IDX"},         {"Statistics", "IDX"},        {"currency rate", "EUR"},
        {"currency rates", "EUR"},     {"list-L1", "day_volume"},    {"xlist-B1", "day_volume"},
        {"list-L1", "Day_volume"},     {"list-L1", "price"},         {"statistics", "VOL"},
    };
    const auto c = StatusPaneCandidates(rows, {Pane("statistics", "VOL")});
    EXPECT_EQ(Lines(c), (std::vector<QString>{"statistics; IDX", "currency rate; EUR", "list-L1; day_volume",
                                              "xlist-B1; day_volume"}));
    EXPECT_EQ(c[0].tip, QStringLiteral("IDX"));
    EXPECT_TRUE(c[0].title.isEmpty());
}

TEST(StatusPageModelTest, EditsNeedASelectionAndMarkThePageModified)
{
    StatusPageModel m({Pane("a", "1"), Pane("b", "2"), Pane("c", "3")});
    // A new model has no selection, so these edits return false and leave it unmodified.
    EXPECT_FALSE(m.Remove());
    EXPECT_FALSE(m.MoveUp());
    EXPECT_FALSE(m.Modified());
    m.Select(0);
    EXPECT_FALSE(m.MoveUp()); // already first
    EXPECT_TRUE(m.MoveDown());
    // The selection travels with the moved pane: "a" goes from 0 to 1.
    EXPECT_EQ(m.Selected(), 1);
    EXPECT_EQ(Lines(m.Panes()), (std::vector<QString>{"b; 2", "a; 1", "c; 3"}));
    m.Select(2);
    EXPECT_FALSE(m.MoveDown()); // already last
    EXPECT_TRUE(m.MoveUp());
    EXPECT_EQ(Lines(m.Panes()), (std::vector<QString>{"b; 2", "c; 3", "a; 1"}));
    EXPECT_TRUE(m.Modified());
    // MoveUp carried the selection to index 1 along with "c", so "c" is what goes. Nothing is
    // selected afterwards.
    EXPECT_TRUE(m.Remove());
    EXPECT_EQ(m.Selected(), -1);
    EXPECT_EQ(Lines(m.Panes()), (std::vector<QString>{"b; 2", "a; 1"}));
}

TEST(StatusPageTest, ApplySavesReloadsAndShowsThePanes)
{
    TempProfile profile;
    ProfileWriteGuard guard(profile.Path());
    CStatus status(ProfileFile(profile.Path()), guard);
    CSLinePropPage page(status);
    EXPECT_TRUE(page.Model().Panes().empty());
    EXPECT_FALSE(page.Apply()); // nothing changed

    // This stands in for the add dialog: it receives the panes already on the page and returns the
    // ones to append.
    page.SetAddRunner([](const std::vector<StatusPane>& existing, QWidget*) {
        return StatusPaneCandidates({{"currency rate", "EUR"}, {"statistics", "IDX"}}, existing);
    });
    page.OnCommand(1000);
    ASSERT_EQ(page.List()->count(), 2);
    EXPECT_EQ(page.List()->item(1)->text(), QStringLiteral("statistics; IDX"));
    // Both the edit and the move up act on the list's current row, here the statistics pane.
    page.List()->setCurrentRow(1);
    page.SetEditRunner([](const StatusPane& p, QWidget*) -> std::optional<StatusPane> {
        StatusPane e = p;
        e.title = QStringLiteral("Index ");
        return e;
    });
    page.OnCommand(1006);
    page.OnCommand(1153); // up
    EXPECT_EQ(page.List()->currentRow(), 0);
    ASSERT_TRUE(page.Apply());
    EXPECT_FALSE(page.Model().Modified());

    // A newly built ProfileFile checks what Apply stored. The moved pane is now Control0, its
    // title keeps the trailing space, and the untitled pane leaves an empty field between its
    // semicolons.
    const ProfileFile file(profile.Path());
    EXPECT_EQ(file.GetString(u"Status", u"Version"), u"1.3");
    EXPECT_EQ(file.GetString(u"Status", u"Control0"), u"statistics;IDX;Index ;IDX");
    EXPECT_EQ(file.GetString(u"Status", u"Control1"), u"currency rate;EUR;;EUR");
    std::vector<unsigned> ids;
    for (const StatusPane& p : status.Panes()) ids.push_back(p.id);
    // The status line itself has reloaded: the user panes are numbered from 1070 in their new
    // order and sit between the connection pane and the time.
    EXPECT_EQ(ids, (std::vector<unsigned>{0, 1068, 1070, 1071, 1069, 1067}));

    // Reset takes the copy again from the status line.
    page.List()->setCurrentRow(0);
    // The removal is not applied, so the status line still holds both panes and the reset below
    // can bring the second one back.
    page.OnCommand(1034);
    EXPECT_EQ(page.List()->count(), 1);
    page.OnCommand(1036);
    EXPECT_EQ(page.List()->count(), 2);
    EXPECT_FALSE(page.Model().Modified());
}
