// The resource library: start-up with the right version, another version, a missing file and a file
// that cannot be loaded; every id the program asks for; menus built from it with live command state.
#include "FeFrame.h"
#include "Menus.h"
#include "ResourceIds.h"
#include "ResourceLibrary.h"
#include "TestSupport.h"

#include <QActionGroup>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Checks how the resource library is found, compared by version, loaded and released, and what the
// menus and accelerators built from it do. The start-up tests name a file in an ini file, call
// LoadResourceLibrary and tell the failures apart by the recorded box. The later tests load the
// library file directly and reach its contents by id or position. The loaded library is state
// shared behind free functions, so both fixtures release it after each test.
const QString kLibrary = QStringLiteral(VORNA_RESOURCE_FILE);
const QString kAppLine = QStringLiteral("Application version: " VORNA_PRODUCT_VERSION);

class ResourceLibraryStart : public ::testing::Test {
protected:
    // Runs before the members below are destroyed, so a library loaded from the working directory
    // is released while its file still exists. It also runs after failed loads, so a release with
    // nothing loaded has to be accepted.
    void TearDown() override { FreeResourceLibrary(); }
    void NameInIni(const QString& name) const
    {
        work.Write(QStringLiteral("QelGUI.ini"), ("[RESDLL]\r\nDLLNAME=" + name + "\r\n").toUtf8());
    }
    TempWorkDir work;
    RecordingNotifier boxes;
};

TEST_F(ResourceLibraryStart, RightVersionLoadsWithoutABox)
{
    NameInIni(kLibrary);
    EXPECT_TRUE(LoadResourceLibrary());
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_TRUE(IsResourceLibraryLoaded());
    EXPECT_EQ(LoadResString(IDS_MAINFRAME_TITLE).value_or(QString()), QStringLiteral("VORNA Administrator"));
}

TEST_F(ResourceLibraryStart, DefaultNameIsFoundInTheWorkingDirectory)
{
    // This test does not call NameInIni, so the loader has to fall back on its own default,
    // QelRes.rcc.
    ASSERT_TRUE(QFile::copy(kLibrary, work.File(QStringLiteral("QelRes.rcc"))));
    EXPECT_TRUE(LoadResourceLibrary());
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(ResourceLibraryStart, OtherVersionShowsBothVersions)
{
    NameInIni(QStringLiteral(FIXTURE_OTHER_VERSION_RCC));
    EXPECT_FALSE(LoadResourceLibrary());
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, kAppLine + QStringLiteral("\nResource version: 3.2.0.15"));
    EXPECT_EQ(boxes.Boxes()[0].caption, QStringLiteral("Initialization error"));
    EXPECT_FALSE(IsResourceLibraryLoaded());
}

TEST_F(ResourceLibraryStart, MissingFileShowsOnlyTheApplicationVersion)
{
    NameInIni(QStringLiteral("NoSuchLibrary.rcc"));
    EXPECT_FALSE(LoadResourceLibrary());
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    // No version could be read, so the "Resource version" line is absent altogether rather than
    // shown blank.
    EXPECT_EQ(boxes.Boxes()[0].text, kAppLine);
    EXPECT_EQ(boxes.Boxes()[0].caption, QStringLiteral("Initialization error"));
}

TEST_F(ResourceLibraryStart, RightVersionThatCannotBeLoadedIsNotFound)
{
    NameInIni(QStringLiteral(FIXTURE_BROKEN_RCC));
    EXPECT_FALSE(LoadResourceLibrary());
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    // The file's version matches, so this failure comes after the version check and names the file
    // instead of the versions.
    EXPECT_EQ(boxes.Boxes()[0].text, QStringLiteral("Resource library not found. " FIXTURE_BROKEN_RCC));
    EXPECT_EQ(boxes.Boxes()[0].caption, QStringLiteral("Initialization error"));
    EXPECT_FALSE(IsResourceLibraryLoaded());
}

TEST(FileVersion, TextFormAndComparison)
{
    // Each 32-bit half holds two numbers, the high word first: (3 << 16) | 2 reads as 3.2 and (0
    // << 16) | 14 as 0.14.
    EXPECT_EQ(FormatFileVersion({(3u << 16) | 2u, (0u << 16) | 14u}), QStringLiteral("3.2.0.14"));
    // All bits set must read as 65535 twice, which fails if a word is handled as signed.
    EXPECT_EQ(FormatFileVersion({0xFFFFFFFFu, 0x00010002u}), QStringLiteral("65535.65535.1.2"));
    const auto other = ReadFileVersion(QStringLiteral(FIXTURE_OTHER_VERSION_RCC));
    ASSERT_TRUE(other);
    EXPECT_EQ(FormatFileVersion(*other), QStringLiteral("3.2.0.15"));
    EXPECT_FALSE(ReadFileVersion(QStringLiteral("/no/such/file.rcc")));
    EXPECT_EQ(FormatFileVersion(ProgramFileVersion()), QStringLiteral(VORNA_PRODUCT_VERSION));
}

class LoadedResources : public ::testing::Test {
protected:
    // Takes the path directly, without an ini file. A failed assertion here skips the test body,
    // yet TearDown still runs.
    void SetUp() override { ASSERT_TRUE(LoadResourceFile(kLibrary)); }
    void TearDown() override { FreeResourceLibrary(); }
};

TEST_F(LoadedResources, EveryResourceTheProgramAsksForExists)
{
    for (const RequiredResource& r : kRequiredResources) {
        // There is no default branch: a new ResKind needs its own case, or its entries pass
        // through unchecked. EXPECT rather than ASSERT lets one run report every missing id.
        switch (r.kind) {
        case ResKind::String: EXPECT_TRUE(LoadResString(r.id)) << "string " << r.id; break;
        case ResKind::Menu: EXPECT_TRUE(FindMenuResource(r.id)) << "menu " << r.id; break;
        case ResKind::Accelerators: EXPECT_TRUE(FindAcceleratorResource(r.id)) << "accelerators " << r.id; break;
        case ResKind::Icon: EXPECT_FALSE(LoadResIcon(r.id).isNull()) << "icon " << r.id; break;
        case ResKind::Bitmap: EXPECT_FALSE(LoadResBitmap(r.id).isNull()) << "bitmap " << r.id; break;
        case ResKind::Cursor: EXPECT_TRUE(HasResCursor(r.id)) << "cursor " << r.id; break;
        }
    }
    for (const RequiredMenuCommand& c : kRequiredMenuCommands) {
        auto menu = LoadMenuResource(c.menu);
        ASSERT_TRUE(menu) << c.menu;
        EXPECT_TRUE(FindMenuItem(menu.get(), c.command)) << "menu " << c.menu << " command " << c.command;
    }
    // The sub-menus that code picks by position.
    auto main = LoadMenuResource(IDR_MAINFRAME);
    QMenu* view = SubMenuAt(main.get(), kMainMenuViewPos);
    ASSERT_TRUE(view);
    EXPECT_TRUE(SubMenuAt(view, kViewQuotesLayoutPos));
    EXPECT_TRUE(SubMenuAt(view, kViewAggsLayoutPos));
    EXPECT_TRUE(SubMenuAt(main.get(), kMainMenuWindowPos));
    // Context menus use their first popup.
    for (unsigned id : {IDR_WINDOW_MENU, IDR_LIST_MENU, IDR_TEST_MENU})
        EXPECT_TRUE(SubMenuAt(LoadMenuResource(id).get(), 0)) << id;
}

TEST_F(LoadedResources, FreedLibraryAnswersNothing)
{
    // TearDown releases a second time after this, so the call has to be repeatable.
    FreeResourceLibrary();
    EXPECT_FALSE(LoadResString(IDS_MAINFRAME_TITLE));
    EXPECT_FALSE(FindMenuResource(IDR_MAINFRAME));
    EXPECT_TRUE(LoadResIcon(IDR_MAINFRAME).isNull());
}

TEST_F(LoadedResources, MainMenuShowsTheUpdateHandlersState)
{
    FeFrame frame;
    ASSERT_TRUE(LoadMenuBar(frame.menuBar(), IDR_MAINFRAME));
    BindMenu(frame.menuBar(), frame);
    auto* active = new FeWidget(&frame);
    frame.SetActiveWorkingWindow(active);

    int copies = 0;
    // Both windows handle Copy, but only the active window's handler counts. A count of 1 at the
    // end therefore shows that the frame's empty handler did not take the command.
    frame.HandleCommand(ID_EDIT_COPY, [] {});
    active->HandleCommand(ID_EDIT_COPY, [&] { ++copies; });
    active->HandleUpdate(ID_EDIT_PASTE, [](CmdUI& ui) { ui.Enable(false); });
    active->HandleUpdate(ID_VIEW_STOP_ORDERS, [](CmdUI& ui) { ui.SetCheck(1); });
    frame.HandleUpdate(ID_EMPTY_CUSTOMER_COMBO, [](CmdUI& ui) {
        ui.SetRadio(true);
        ui.SetText(QStringLiteral("Empty &Customer"));
    });

    QMenu* edit = SubMenuAt(frame.menuBar(), 1);
    QMenu* admin = SubMenuAt(frame.menuBar(), 2);
    QMenu* view = SubMenuAt(frame.menuBar(), kMainMenuViewPos);
    for (QMenu* m : {edit, admin, view}) {
        ASSERT_TRUE(m);
        m->popup(QPoint(10, 10)); // the update handlers run as the menu shows
        m->hide();
    }
    EXPECT_TRUE(FindMenuItem(edit, ID_EDIT_COPY)->isEnabled());
    EXPECT_FALSE(FindMenuItem(edit, ID_EDIT_PASTE)->isEnabled());
    // An item with no handler on the route is greyed out, while Copy above stays enabled through
    // its command handler alone, without an update handler.
    EXPECT_FALSE(FindMenuItem(edit, ID_EDIT_CUT)->isEnabled()) << "no handler anywhere";
    EXPECT_TRUE(FindMenuItem(view, ID_VIEW_STOP_ORDERS)->isChecked());
    QAction* empty = FindMenuItem(admin, ID_EMPTY_CUSTOMER_COMBO);
    EXPECT_TRUE(empty->isChecked());
    ASSERT_TRUE(empty->actionGroup());
    EXPECT_TRUE(empty->actionGroup()->isExclusive()) << "a radio mark";
    EXPECT_EQ(empty->text(), QStringLiteral("Empty &Customer"));

    // Choosing an item runs its command through the route: the active window first.
    FindMenuItem(edit, ID_EDIT_COPY)->trigger();
    EXPECT_EQ(copies, 1);
}

TEST_F(LoadedResources, AcceleratorsRunEnabledCommandsOnly)
{
    FeFrame frame;
    int prints = 0, copies = 0;
    frame.HandleCommand(ID_FILE_PRINT, [&] { ++prints; });
    frame.HandleCommand(ID_EDIT_COPY, [&] { ++copies; });
    // Copy has a command handler, so it is this update handler that must keep its accelerator from
    // running it.
    frame.HandleUpdate(ID_EDIT_COPY, [](CmdUI& ui) { ui.Enable(false); });
    ASSERT_TRUE(InstallAccelerators(&frame, IDR_MAINFRAME, frame));
    for (QAction* a : frame.actions()) {
        // Triggering an action stands in for pressing its key. A second action with the print id
        // would make the count 2.
        if (CommandIdOf(a) == ID_FILE_PRINT || CommandIdOf(a) == ID_EDIT_COPY)
            a->trigger();
    }
    EXPECT_EQ(prints, 1);
    EXPECT_EQ(copies, 0);
}

TEST_F(LoadedResources, MenuItemsAreEditedByCommandId)
{
    auto menu = LoadMenuResource(IDR_MAINFRAME);
    QMenu* view = SubMenuAt(menu.get(), kMainMenuViewPos);
    AppendSeparator(view, ID_RATE_SEPARATOR);
    AppendMenuItem(view, 1023, QStringLiteral("USD"));
    AppendMenuItem(view, 1024, QStringLiteral("EUR"));
    // Taken after the three additions, so one successful delete leaves before - 1; the repeated
    // delete must report false and remove nothing more.
    const int before = view->actions().size();
    EXPECT_TRUE(DeleteMenuItem(view, 1023));
    EXPECT_FALSE(DeleteMenuItem(view, 1023));
    EXPECT_EQ(view->actions().size(), before - 1);
    // The search starts at the top-level menu and has to go down into the View popup, where 1024
    // was added.
    EXPECT_TRUE(EnableMenuItem(menu.get(), 1024, false));
    EXPECT_FALSE(FindMenuItem(menu.get(), 1024)->isEnabled());
    EXPECT_TRUE(CheckMenuItem(menu.get(), ID_VIEW_STOP_ORDERS, true));
    EXPECT_TRUE(FindMenuItem(menu.get(), ID_VIEW_STOP_ORDERS)->isChecked());
    EXPECT_FALSE(EnableMenuItem(menu.get(), 4242, true));
}

} // namespace
