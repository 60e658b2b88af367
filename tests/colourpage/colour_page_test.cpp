// The colour page over a profile in a temporary folder, with dialogs and boxes that answer as a
// test tells them; the scheme files live beside that profile.
#include "ColorPage.h"
#include "ColorSchemes.h"
#include "ColorTable.h"
#include "FeWindow.h"
#include "Notifier.h"
#include "Profile.h"
#include "ProfileWriteGuard.h"
#include "UiServices.h"
#include "WindowMessages.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <unistd.h>
#include <vector>

namespace {

// Both answers start empty and are handed back unchanged each time, so a test sets them before it
// calls the page method that asks.
class FakeDialogs final : public DialogService {
public:
    std::optional<QColor> colorAnswer;
    std::optional<QString> fileAnswer;
    // Goes up on the colour question only, which lets a test prove that no colour dialog was
    // opened.
    int colorAsked = 0;
    std::optional<QColor> GetColor(QWidget*, const QColor&) override
    {
        ++colorAsked;
        return colorAnswer;
    }
    std::optional<QString> GetSaveFileName(QWidget*, const QString&, const QString&, const QString&) override
    {
        return fileAnswer;
    }
};

// Puts itself in as the program's notifier for as long as it lives. The previous one is taken in
// the initializer list, before SetNotifier replaces it, and goes back in the destructor, so no
// later test talks to a dead object. Each box is answered at once with the same preset answer and
// its text is kept in order.
class Boxes final : public Notifier {
public:
    Boxes() : previous_(&GetNotifier()) { SetNotifier(this); }
    ~Boxes() override { SetNotifier(previous_); }
    BoxAnswer MessageBox(const std::u16string& text, const std::u16string&,
                         BoxButtons, BoxIcon, std::optional<BoxAnswer>) override
    {
        texts.push_back(QString::fromStdU16String(text));
        return answer;
    }
    BoxAnswer answer = BoxAnswer::Ok;
    std::vector<QString> texts;

private:
    Notifier* previous_;
};

// A window two levels below the main window that counts the colour notices.
class Listener final : public FeWidget {
public:
    // The parent passed in is itself a child of the main window, so a notice that reached only the
    // window's direct children would leave the list empty. Each notice adds its wparam, which
    // shows both how many came and what they carried.
    explicit Listener(QWidget* parent) : FeWidget(parent)
    {
        HandleMessage(UM_OPTIONSCHANGED, [this](FeMessage& m) {
            notices.push_back(m.wparam);
            return std::intptr_t{1};
        });
    }
    std::vector<std::uintptr_t> notices;
};

// Gives the name pattern for a folder in shared memory where the system has one, otherwise an
// empty string, on which the root member below turns to the ordinary temporary folder.
QString TempRoot()
{
    return QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/colourpage-XXXXXX") : QString();
}

// Gives each test its own profile, colour table, write guard and window tree. The services are
// global pointers to members of this object, so SetUp installs them and TearDown takes them out
// again before the members are destroyed.
class ColourPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        // The profile gets a sub-folder of its own, so that tests can put files one level above
        // the scheme folder and still stay inside the temporary root.
        ASSERT_TRUE(QDir(root.path()).mkdir(QStringLiteral("profile")));
        folder = root.filePath(QStringLiteral("profile"));
        profilePath = folder + QStringLiteral("/USER.ini");
        // Must be read before the next line replaces it, since TearDown puts this path back.
        previousProfile = AppProfilePath();
        SetAppProfilePath(profilePath.toStdString());
        guard = std::make_unique<ProfileWriteGuard>(profilePath.toStdString());
        SetColorTableWriteGuard(guard.get());
        SetDialogService(&dialogs);
        // Created after the path and the guard are switched, so this table never exists while the
        // previous profile is the current one.
        theColorTable = new CColorTable;
        // The tests lean on the first group of the current table, which must hold at least two
        // items: the first is the one they change, the second supplies secondKey for the broken
        // files.
        const auto& g = theColorTable->Current().front();
        groupName = g->Name();
        groupId = g->Id();
        itemIndex = g->Items().front()->Index();
        // A colour is stored under group name, colon, item name. Stored looks it up in that form
        // and the hand-written scheme files use the same one.
        key = groupName + QLatin1Char(':') + g->Items().front()->Name();
        secondKey = groupName + QLatin1Char(':') + g->Items().at(1)->Name();
        original = theColorTable->GetColor(groupId, itemIndex);
        // The main window owns this widget and the widget owns the listener, so both go with
        // mainWindow and must not be deleted by hand.
        middle = new QWidget(&mainWindow);
        listener = new Listener(middle);
    }
    void TearDown() override
    {
        // The table goes first, while its guard is still registered and alive; the guard itself is
        // freed only with the fixture's members.
        delete theColorTable;
        theColorTable = nullptr;
        SetDialogService(nullptr);
        SetColorTableWriteGuard(nullptr);
        SetAppProfilePath(previousProfile);
    }
    // The page has no parent and belongs to the test, so it is gone before TearDown deletes the
    // table. It is told the main window because the listener that counts its notices sits below
    // that window.
    std::unique_ptr<CQelColorPropPage> MakePage()
    {
        auto page = std::make_unique<CQelColorPropPage>();
        page->SetMainWindow(&mainWindow);
        return page;
    }
    // Selects the first group and its first item, then picks a colour.
    static void ChooseFirst(CQelColorPropPage& page)
    {
        page.GroupList()->setCurrentRow(0);
        page.ItemList()->setCurrentRow(0);
        page.OnChooseColor();
    }
    // Opens the file anew on each call, so the answer is what is on disk and not what a table
    // holds in memory. A missing key gives an empty optional, which differs from every string it
    // is compared with.
    std::optional<std::u16string> Stored(const QString& file) const
    {
        return ProfileFile(file.toStdString()).Find(u"ColorTable", key.toStdU16String());
    }
    // The content is on disk when the function returns, because the file object closes as it goes
    // out of scope. An existing file of that name is replaced.
    void WriteFile(const QString& path, const QByteArray& content) const
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }
    // Fills the box again first, so that schemes written after the page was made can be found, and
    // answers false when the name is not listed. OnSchemeChanged is called by hand after the index
    // is set; the broken-file test counts one error box for the pair, so loading on both steps
    // would fail there.
    bool SelectScheme(CQelColorPropPage& page, const QString& name)
    {
        page.FillSchemeBox();
        const int i = page.SchemeBox()->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (i < 0)
            return false;
        page.SchemeBox()->setCurrentIndex(i);
        page.OnSchemeChanged();
        return true;
    }

    // Declared first and therefore destroyed last: the folder is removed only after the window,
    // the guard and the dialogs are gone.
    QTemporaryDir root{TempRoot().isEmpty() ? QDir::tempPath() + QStringLiteral("/colourpage-XXXXXX") : TempRoot()};
    QString folder, profilePath, groupName, key, secondKey;
    std::string previousProfile;
    std::int32_t groupId = 0, itemIndex = 0;
    COLORREF original = 0;
    std::unique_ptr<ProfileWriteGuard> guard;
    FakeDialogs dialogs;
    Boxes boxes;
    QMainWindow mainWindow;
    QWidget* middle = nullptr;
    Listener* listener = nullptr;
};

TEST_F(ColourPageTest, ApplyWithoutChangesSendsNothingAndKeepsTheTable)
{
    auto page = MakePage();
    // Having nothing to apply counts as success, so a sheet with an untouched page can still
    // close.
    EXPECT_TRUE(page->OnApply());
    EXPECT_TRUE(listener->notices.empty());
    EXPECT_EQ(theColorTable->GetColor(groupId, itemIndex), original);
}

TEST_F(ColourPageTest, TheSchemeBoxOpensOnTheColoursInUse)
{
    auto page = MakePage();
    EXPECT_EQ(page->SchemeBox()->currentText(), ColorSchemes::CurrentName());
    EXPECT_EQ(page->SchemeBox()->itemText(1), ColorSchemes::BuiltInName());
    // A changed colour is no scheme: the box shows nothing, also after it was filled again.
    dialogs.colorAnswer = QColor(1, 2, 3);
    ChooseFirst(*page);
    page->FillSchemeBox();
    EXPECT_EQ(page->SchemeBox()->currentIndex(), -1);
}

TEST_F(ColourPageTest, ChosenColourReachesTheProgramOnlyOnApply)
{
    auto page = MakePage();
    page->FillSchemeBox();
    // Puts the box on a real row first. Otherwise the -1 expected below could have been there
    // before the colour was chosen.
    page->SchemeBox()->setCurrentIndex(0);
    dialogs.colorAnswer = QColor(1, 2, 3);
    ChooseFirst(*page);
    EXPECT_TRUE(page->IsModified());
    EXPECT_EQ(page->SchemeBox()->currentIndex(), -1);
    EXPECT_EQ(page->SampleColor(), RGB(1, 2, 3));
    EXPECT_EQ(theColorTable->GetColor(groupId, itemIndex), original) << "nothing before Apply";
    EXPECT_TRUE(listener->notices.empty());

    EXPECT_TRUE(page->OnApply());
    EXPECT_EQ(theColorTable->GetColor(groupId, itemIndex), RGB(1, 2, 3));
    // Comparing the whole list checks that one Apply sends exactly one notice, as well as its
    // value.
    EXPECT_EQ(listener->notices, std::vector<std::uintptr_t>{57649});
    // Colours are stored as the decimal number of the COLORREF, red in the lowest byte: RGB(1, 2,
    // 3) is 1 + 2*256 + 3*65536 = 197121.
    EXPECT_EQ(Stored(profilePath), QString::number(RGB(1, 2, 3)).toStdU16String());
    EXPECT_FALSE(page->IsModified());
}

TEST_F(ColourPageTest, CancelDiscardsTheWorkingCopy)
{
    {
        auto page = MakePage();
        dialogs.colorAnswer = QColor(9, 9, 9);
        ChooseFirst(*page);
        page->OnReset(); // the sheet's Cancel
    }
    EXPECT_EQ(theColorTable->GetColor(groupId, itemIndex), original);
    EXPECT_TRUE(listener->notices.empty());
    // Holds both when the key was never written and when it has another value; only the discarded
    // colour would fail.
    EXPECT_NE(Stored(profilePath), QString::number(RGB(9, 9, 9)).toStdU16String());
}

TEST_F(ColourPageTest, ColourAndResetDoNothingWithoutASelection)
{
    auto page = MakePage();
    // With an answer ready, a dialog opened by mistake would also change the copy, so both the
    // counter and IsModified would show it.
    dialogs.colorAnswer = QColor(1, 2, 3);
    page->OnChooseColor();
    page->OnResetGroup();
    EXPECT_EQ(dialogs.colorAsked, 0);
    EXPECT_FALSE(page->IsModified());
    EXPECT_FALSE(page->ChooseButton()->isEnabled());
    EXPECT_FALSE(page->ResetButton()->isEnabled());
}

TEST_F(ColourPageTest, BuiltInSchemeRestoresTheDefaults)
{
    theColorTable->SetColor(groupId, itemIndex, RGB(7, 7, 7));
    const COLORREF builtIn = theColorTable->Defaults().front()->Items().front()->Color();
    // If the default happened to be the colour just set, the last check would pass without the
    // scheme doing anything.
    ASSERT_NE(builtIn, RGB(7, 7, 7));
    auto page = MakePage();
    ASSERT_TRUE(SelectScheme(*page, ColorSchemes::BuiltInName()));
    EXPECT_TRUE(page->IsModified());
    EXPECT_TRUE(page->OnApply());
    EXPECT_EQ(theColorTable->GetColor(groupId, itemIndex), builtIn);
}

// Follows one scheme file through its whole life: saved by one page, loaded by a second, then
// deleted. The first page never applies, so the program's table keeps its colours and the file is
// the only way the new colour can reach the second page.
TEST_F(ColourPageTest, SchemeSaveListLoadAndDelete)
{
    auto page = MakePage();
    dialogs.colorAnswer = QColor(10, 20, 30);
    ChooseFirst(*page);
    dialogs.fileAnswer = folder + QStringLiteral("/night"); // the extension is added
    page->OnSaveScheme();
    const QString night = folder + QStringLiteral("/night.ini");
    ASSERT_TRUE(QFile::exists(night));
    EXPECT_EQ(Stored(night), QString::number(RGB(10, 20, 30)).toStdU16String());
    const ProfileFile saved(night.toStdString());
    EXPECT_FALSE(saved.Find(u"ColorTable", u"CurrencyList"));
    // A scheme holds every item of every group, not just the changed one. The equal count also
    // shows that nothing else was put in the section.
    std::size_t items = 0;
    for (const auto& g : page->WorkingCopy().Current())
        items += g->Items().size();
    EXPECT_EQ(saved.GetSection(u"ColorTable").size(), items);
    EXPECT_NE(page->SchemeBox()->findText(QStringLiteral("night.ini")), -1);

    // A fresh page loads the scheme into its copy.
    auto other = MakePage();
    // Makes sure the colour is not there yet, so that finding it after the load proves it came
    // from the file.
    EXPECT_NE(other->WorkingCopy().GetColor(groupId, itemIndex), RGB(10, 20, 30));
    ASSERT_TRUE(SelectScheme(*other, QStringLiteral("night.ini")));
    EXPECT_EQ(other->WorkingCopy().GetColor(groupId, itemIndex), RGB(10, 20, 30));
    EXPECT_TRUE(other->IsModified());

    // Deleting asks first; No keeps the file.
    boxes.answer = BoxAnswer::No;
    other->OnDeleteScheme();
    // The count covers the whole test so far: saving and loading showed no box, and the deletion
    // asked once.
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], QStringLiteral("Delete ") + night + QStringLiteral(" ?"));
    EXPECT_TRUE(QFile::exists(night));
    boxes.answer = BoxAnswer::Yes;
    // Nothing is selected again in between, so a refused deletion must leave the scheme chosen in
    // the box.
    other->OnDeleteScheme();
    EXPECT_FALSE(QFile::exists(night));
    EXPECT_EQ(other->SchemeBox()->findText(QStringLiteral("night.ini")), -1);
}

// Each file misses the list for one reason: the profile's own name in another case, no colour
// section, a section without entries, or another extension. The extension is matched without
// regard to case, so good.INI stays, and names keep the case they have on disk.
TEST_F(ColourPageTest, SchemeListShowsOnlyFilesWithColours)
{
    const QByteArray colours = "[ColorTable]\n" + key.toUtf8() + "=255\n";
    WriteFile(folder + QStringLiteral("/user.INI"), colours); // the profile in another case
    WriteFile(folder + QStringLiteral("/good.INI"), colours);
    WriteFile(folder + QStringLiteral("/plain.ini"), colours);
    WriteFile(folder + QStringLiteral("/other.ini"), "[Other]\nx=1\n");
    WriteFile(folder + QStringLiteral("/empty.ini"), "[ColorTable]\n");
    WriteFile(folder + QStringLiteral("/notes.txt"), colours);
    EXPECT_EQ(ColorSchemes(folder).List(), (QStringList{QStringLiteral("good.INI"), QStringLiteral("plain.ini")}));

    auto page = MakePage();
    page->FillSchemeBox();
    // Two fixed entries, the current colours and the built-in scheme, come before the two files
    // that qualify.
    EXPECT_EQ(page->SchemeBox()->count(), 4);
    EXPECT_EQ(page->SchemeBox()->itemText(0), ColorSchemes::CurrentName());
    EXPECT_EQ(page->SchemeBox()->itemText(1), ColorSchemes::BuiltInName());
    // The profile in another case is neither proposed as a save name nor deleted.
    page->SchemeBox()->setEditable(true);
    page->SchemeBox()->setEditText(QStringLiteral("user.INI"));
    boxes.answer = BoxAnswer::Yes;
    page->OnDeleteScheme();
    EXPECT_TRUE(boxes.texts.empty());
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/user.INI")));
}

TEST_F(ColourPageTest, HostileSchemeNamesAreRefused)
{
    // A file with colours just outside the scheme folder, and one inside a sub-folder.
    const QByteArray colours = "[ColorTable]\n" + key.toUtf8() + "=255\n";
    WriteFile(root.filePath(QStringLiteral("evil.ini")), colours);
    ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("sub")));
    WriteFile(folder + QStringLiteral("/sub/x.ini"), colours);
    const ColorSchemes schemes(folder);
    // The names cover steps out of the folder, into a sub-folder with either slash, an absolute
    // path, a line break, the fixed built-in name and the profile itself in two spellings. Load,
    // Save and Remove must each turn all of them down.
    const QString names[] = {QStringLiteral("../evil.ini"), QStringLiteral("sub/x.ini"), QStringLiteral("sub\\x.ini"),
                             QStringLiteral(".."),          QStringLiteral("."),        QStringLiteral(""),
                             QStringLiteral("USER.ini"),    QStringLiteral("user.ini"), ColorSchemes::BuiltInName(),
                             QStringLiteral("a\nb.ini"),    root.filePath(QStringLiteral("evil.ini"))};
    // A copy takes the loads, so a name that got through would show up here without touching the
    // program's table.
    CColorTableBase table(*theColorTable);
    for (const QString& name : names) {
        QString error;
        EXPECT_FALSE(schemes.Load(name, table, &error)) << name.toStdString();
        EXPECT_FALSE(error.isEmpty()) << name.toStdString();
        // Emptied so that the message checked after Save cannot be the one Load left behind.
        error.clear();
        EXPECT_FALSE(schemes.Save(name, table, &error)) << name.toStdString();
        EXPECT_FALSE(error.isEmpty()) << name.toStdString();
        EXPECT_FALSE(schemes.Remove(name, &error)) << name.toStdString();
    }
    EXPECT_EQ(table.GetColor(groupId, itemIndex), original);
    EXPECT_TRUE(QFile::exists(root.filePath(QStringLiteral("evil.ini"))));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/sub/x.ini")));
    // The list of files in the root would grow if a save had gone through to a new name beside the
    // profile folder.
    EXPECT_EQ(QDir(root.path()).entryList(QDir::Files), QStringList{QStringLiteral("evil.ini")});
    EXPECT_FALSE(Stored(profilePath) == std::u16string(u"255"));
}

TEST_F(ColourPageTest, SaveOutsideTheSchemeFolderIsRefused)
{
    auto page = MakePage();
    // One level above the profile folder, so the name is ordinary and only the place is wrong.
    dialogs.fileAnswer = root.filePath(QStringLiteral("away.ini"));
    page->OnSaveScheme();
    EXPECT_FALSE(QFile::exists(root.filePath(QStringLiteral("away.ini"))));
    ASSERT_EQ(boxes.texts.size(), 1u);
    // The message has to tell the user which folder schemes must go to.
    EXPECT_TRUE(boxes.texts[0].contains(folder)) << boxes.texts[0].toStdString();
}

// A scheme is taken whole or not at all. Every case fails to load, names the file's full path in
// its message and leaves the table's colour as it was.
TEST_F(ColourPageTest, BrokenSchemeFilesAreRefusedWithoutChange)
{
    const QByteArray good = key.toUtf8() + "=255\n";
    struct Case {
        const char* what;
        QByteArray content; // empty: no file at all
    };
    // In the text case a valid line comes before the bad one, so a loader that set colours while
    // reading would leave 255 behind. 16777216 is one more than 0xFFFFFF, the largest value three
    // colour bytes can hold.
    const Case cases[] = {
        {"missing file", {}},
        {"no colour section", "[Other]\n" + good},
        {"text value", "[ColorTable]\n" + good + secondKey.toUtf8() + "=abc\n"},
        {"negative", "[ColorTable]\n" + key.toUtf8() + "=-5\n"},
        {"too large", "[ColorTable]\n" + key.toUtf8() + "=16777216\n"},
        {"trailing junk", "[ColorTable]\n" + key.toUtf8() + "=12x\n"},
        {"empty value", "[ColorTable]\nZ:Z=1\n" + key.toUtf8() + "=\n"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Counting up before use gives each case its own file, from bad1.ini on, so no case can
        // read what another one wrote.
        const QString name = QStringLiteral("bad%1.ini").arg(++n);
        const QString path = folder + QLatin1Char('/') + name;
        if (!c.content.isEmpty())
            WriteFile(path, c.content);
        // A new copy for each case keeps one failure from spoiling the colour check of the next.
        CColorTableBase table(*theColorTable);
        QString error;
        EXPECT_FALSE(ColorSchemes(folder).Load(name, table, &error));
        EXPECT_TRUE(error.contains(path)) << error.toStdString();
        EXPECT_EQ(table.GetColor(groupId, itemIndex), original);
    }
    // Through the page: an error box, the copy unchanged, nothing to apply.
    WriteFile(folder + QStringLiteral("/broken.ini"), "[ColorTable]\n" + good + key.toUtf8() + "x=1\n" +
                                                       secondKey.toUtf8() + "=oops\n");
    auto page = MakePage();
    // The file is listed although it cannot be loaded: the box offers files that have colour
    // entries, and the values are judged only when the scheme is chosen.
    ASSERT_TRUE(SelectScheme(*page, QStringLiteral("broken.ini")));
    EXPECT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(page->WorkingCopy().GetColor(groupId, itemIndex), original);
    EXPECT_FALSE(page->IsModified());
}

TEST_F(ColourPageTest, UnreadableSchemeIsRefused)
{
    // Permission bits do not stop root from reading, so the load would succeed there and the test
    // would mean nothing.
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    const QString path = folder + QStringLiteral("/locked.ini");
    WriteFile(path, "[ColorTable]\n" + key.toUtf8() + "=255\n");
    // Clears every permission bit, so the file exists and is listed in the folder but cannot be
    // opened.
    QFile::setPermissions(path, QFileDevice::Permissions());
    CColorTableBase table(*theColorTable);
    QString error;
    EXPECT_FALSE(ColorSchemes(folder).Load(QStringLiteral("locked.ini"), table, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(table.GetColor(groupId, itemIndex), original);
}

// A scheme is a file of its own, yet saving it obeys the same guard as the profile: once that is
// marked as failed, Save answers false with a message and creates nothing.
TEST_F(ColourPageTest, DisabledProfileWritingSavesNoScheme)
{
    guard->MarkFailed();
    QString error;
    EXPECT_FALSE(ColorSchemes(folder).Save(QStringLiteral("x.ini"), *theColorTable, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/x.ini")));
}

// Leaves a picture of the page for a person to look at; the test compares it with nothing and
// checks only that it could be drawn and saved. A colour is chosen first so that the sample has
// something to show.
TEST_F(ColourPageTest, PageImage)
{
    auto page = MakePage();
    page->resize(560, 320);
    page->GroupList()->setCurrentRow(0);
    page->ItemList()->setCurrentRow(0);
    dialogs.colorAnswer = QColor(200, 40, 40);
    page->OnChooseColor();
    page->show();
    const QImage image = page->grab().toImage();
    EXPECT_FALSE(image.isNull());
    // TEST_OUTPUT_DIR must be a string literal, since it is joined with the file name at compile
    // time. QImage does not create folders, so a missing one makes the save fail.
    EXPECT_TRUE(image.save(QStringLiteral(TEST_OUTPUT_DIR "/colour-page.png")));
}

} // namespace
