// The font, print and warning pages and the print settings, over a profile in a temporary folder
// and dialogs that answer as a test tells them.
#include "ControlsTestSupport.h"
#include "Controls.h"
#include "CurWnd.h"
#include "Notifier.h"
#include "OptionPages.h"
#include "Profile.h"
#include "ProfileWriteGuard.h"
#include "UiServices.h"
#include "ViewRate.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// An answer left unset comes back as an empty optional, so a test must set it before it calls the
// page. The asked lists keep what the page offered as its starting font or path.
class FakeDialogs final : public DialogService {
public:
    std::optional<QFont> fontAnswer;
    std::optional<QString> fileAnswer;
    std::vector<QFont> fontAsked;
    std::vector<QString> fileAsked;

    std::optional<QFont> GetFont(QWidget*, const QFont& initial) override
    {
        fontAsked.push_back(initial);
        return fontAnswer;
    }
    std::optional<QString> GetOpenFileName(QWidget*, const QString&, const QString& dir, const QString&) override
    {
        fileAsked.push_back(dir);
        return fileAnswer;
    }
};

// The previous notifier is saved before this one is installed and put back at the end, so such
// objects may nest as long as they are destroyed in reverse order.
class RecordingBoxes final : public Notifier {
public:
    RecordingBoxes() : previous_(&GetNotifier()) { SetNotifier(this); }
    ~RecordingBoxes() override { SetNotifier(previous_); }
    BoxAnswer MessageBox(const std::u16string& text, const std::u16string&,
                         BoxButtons, BoxIcon, std::optional<BoxAnswer>) override
    {
        texts.push_back(QString::fromStdU16String(text));
        return BoxAnswer::Ok;
    }
    std::vector<QString> texts;

private:
    Notifier* previous_;
};

// A profile of its own for each test, read by the pages and written through its own guard.
class OptionPagesTest : public ::testing::Test {
public:
    // Members are initialised in the order of their declaration, so dir must stay above
    // profilePath, which is built from it. The old profile path is read here too, before the body
    // replaces it.
    OptionPagesTest()
        : profilePath(dir.filePath(QStringLiteral("USER.ini"))), previousProfile(AppProfilePath())
    {
        SetAppProfilePath(profilePath.toStdString());
        guard = std::make_unique<ProfileWriteGuard>(profilePath.toStdString());
        SetWindowProfileWriteGuard(guard.get());
        SetDialogService(&dialogs);
    }
    // The body runs before the members are destroyed, so the global services let go of dialogs and
    // guard while both still exist.
    ~OptionPagesTest() override
    {
        SetDialogService(nullptr);
        SetWindowProfileWriteGuard(nullptr);
        SetAppProfilePath(previousProfile);
    }
    // The text replaces the whole file directly, without going through the write guard. A failed
    // ASSERT leaves only this helper, and the calling test carries on. The file is closed on
    // return, so a page created next reads the new text.
    void WriteProfile(const QByteArray& text)
    {
        QFile f(profilePath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    // A file that does not exist reads as empty, which lets a test check that nothing was written.
    QByteArray ProfileText()
    {
        QFile f(profilePath);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    template <class T>
    T* Control(QWidget& page, int id)
    {
        // The result is null both when the id is absent and when the control is of another class.
        return qobject_cast<T*>(GetDlgItem(&page, id));
    }

    QTemporaryDir dir;
    QString profilePath;
    std::string previousProfile;
    std::unique_ptr<ProfileWriteGuard> guard;
    FakeDialogs dialogs;
};

TEST_F(OptionPagesTest, PrintDefaultsWithoutAPrintSection)
{
    const PrintOptions o = PrintOptions::Read();
    EXPECT_EQ(o.print.font.height, 100);
    EXPECT_EQ(o.print.font.weight, 400);
    EXPECT_EQ(o.print.font.italic, 0);
    EXPECT_EQ(o.print.font.charSet, 1);
    EXPECT_EQ(o.print.font.faceName, QStringLiteral("Courier New"));
    EXPECT_EQ(o.print.font.width, 0);
    EXPECT_EQ(o.separator, QStringLiteral(" "));
    EXPECT_EQ(o.file, 0);
    EXPECT_EQ(o.hardcopy, 1);
    EXPECT_EQ(o.filename, QString());

    const QFont f = CreatePrintFont(nullptr, o.print);
    // The print font's height is kept in tenths of a point, so 100 becomes 10.0 points.
    EXPECT_EQ(f.pointSizeF(), 10.0);
    EXPECT_EQ(f.family(), QStringLiteral("Courier New"));
}

TEST_F(OptionPagesTest, PrintPageAppliesInOrderWithTheSeparatorQuotedAndTheFaceCut)
{
    CPrintPropPage page;
    std::vector<bool> applyStates;
    page.SetApplyHook([&](PropertyPage&, bool on) { applyStates.push_back(on); });
    EXPECT_EQ(Control<QLineEdit>(page, IDC_PRINT_SIZE)->text(), QStringLiteral("10"));
    EXPECT_EQ(Control<QLineEdit>(page, IDC_PRINT_SEPARATOR)->maxLength(), 1);

    Control<QLineEdit>(page, IDC_PRINT_FACE)->setText(QString(40, QLatin1Char('F')));
    QTest::mouseClick(Control<QCheckBox>(page, IDC_PRINT_TO_FILE), Qt::LeftButton);
    EXPECT_TRUE(page.IsModified());
    EXPECT_TRUE(page.OnApply());
    EXPECT_FALSE(page.IsModified());
    // The hook hears one true when the page first becomes modified and one false after a
    // successful Apply.
    EXPECT_EQ(applyStates, (std::vector<bool>{true, false}));

    QByteArray text = ProfileText();
    // The whole block is compared as one piece, which fixes the order of the keys as well as their
    // values. The face is cut from 40 characters to 31, the room a Win32 LOGFONT has beside its
    // terminator. The separator is quoted because a bare blank after the equals sign could not be
    // told from an empty value.
    const QByteArray expected = "Size=10\nWeight=400\nItalic=0\nCharset=1\nFont=" + QByteArray(31, 'F') +
                                "\nFilename=\nSeparator=\" \"\nFile=1\nHardcopy=1";
    EXPECT_TRUE(text.replace("\r\n", "\n").contains(expected)) << text.toStdString();

    const PrintOptions back = PrintOptions::Read();
    EXPECT_EQ(back.separator, QStringLiteral(" "));
    EXPECT_EQ(back.print.font.faceName, QString(31, QLatin1Char('F')));
    EXPECT_EQ(back.file, 1);

    // Nothing changed since: Apply writes nothing.
    WriteProfile("[Print]\nFile=0\n");
    // The file now differs from what the page shows, so an Apply that wrote regardless would put
    // the page's keys back and be noticed.
    EXPECT_TRUE(page.OnApply());
    EXPECT_EQ(ProfileText(), QByteArray("[Print]\nFile=0\n"));
}

TEST_F(OptionPagesTest, PrintFontDialogOpensTenPointsAsHeight13)
{
    WriteProfile("[Print]\nSize=10\nFont=Courier New\nSeparator=\";\"\nFilename=/tmp/a.txt\n");
    CPrintPropPage page;
    EXPECT_EQ(Control<QLineEdit>(page, IDC_PRINT_SEPARATOR)->text(), QStringLiteral(";"));

    QFont chosen(QStringLiteral("DejaVu Sans Mono"));
    chosen.setPointSize(12);
    dialogs.fontAnswer = chosen;
    page.OnChooseFont();
    ASSERT_EQ(dialogs.fontAsked.size(), 1u);
    // The dialog is opened in pixels: 10 points at 96 dpi are 10 * 96 / 72 = 13.3, cut to 13. The
    // answer is taken in points, so 12 becomes a height of 120 and the box shows "12".
    EXPECT_EQ(dialogs.fontAsked[0].pixelSize(), 13);
    EXPECT_EQ(page.Options().print.font.height, 120);
    EXPECT_EQ(Control<QLineEdit>(page, IDC_PRINT_SIZE)->text(), QStringLiteral("12"));
    EXPECT_TRUE(page.IsModified());

    dialogs.fileAnswer = QStringLiteral("/tmp/b.txt");
    page.OnBrowse();
    ASSERT_EQ(dialogs.fileAsked.size(), 1u);
    EXPECT_EQ(dialogs.fileAsked[0], QStringLiteral("/tmp/a.txt"));
    EXPECT_EQ(Control<QLineEdit>(page, IDC_PRINT_FILENAME)->text(), QStringLiteral("/tmp/b.txt"));
}

TEST_F(OptionPagesTest, PrintPageRefusesASizeThatIsNoInteger)
{
    RecordingBoxes boxes;
    CPrintPropPage page;
    Control<QLineEdit>(page, IDC_PRINT_SIZE)->setText(QStringLiteral("ten"));
    // The flag is set by hand because Apply on an unmodified page writes nothing and would not
    // reach the check. After the refusal it stays set, so the user can correct the size and apply
    // again.
    page.SetModified(true);
    EXPECT_FALSE(page.OnApply());
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], QStringLiteral("Please enter an integer."));
    EXPECT_TRUE(page.IsModified());
    EXPECT_FALSE(ProfileText().contains("Size="));
}

TEST_F(OptionPagesTest, ExportFileGetsOneByteOrderMarkAndShutsOutOtherWriters)
{
    const QString path = dir.filePath(QStringLiteral("export.txt"));
    WriteProfile("[Print]\nFilename=" + path.toUtf8() + "\n");
    // The first round creates the file and the second appends to it, so the mark may be written
    // only while the file is empty. The handle closes at the end of each round, and without that
    // the second open would be refused like the rival one.
    for (const char16_t* line : {u"a\r\n", u"b\r\n"}) {
        std::unique_ptr<QFile> f = OpenListExportFile();
        ASSERT_NE(f, nullptr);
        QString error;
        EXPECT_EQ(OpenListExportFile(path, &error), nullptr); // a second writer is refused
        EXPECT_FALSE(error.isEmpty());
        const QString s = QString::fromUtf16(line);
        // The length is in bytes, two for each UTF-16 unit.
        f->write(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The length is given because the data holds zero bytes: 2 for the mark and 6 for each line
    // make 14. The literal is split after the mark because "a" is a hex digit and would otherwise
    // be read as part of the escape.
    EXPECT_EQ(f.readAll(), QByteArray("\xFF\xFE" "a\0\r\0\n\0b\0\r\0\n\0", 14));

    EXPECT_EQ(OpenListExportFile(QString(), nullptr), nullptr);
}

// Negative heights are pixels, turned into points at 96 dpi: 13 * 72 / 96 = 9.75 shows as 10, 11
// gives 8.25 and shows as 8, and 16 gives exactly 12. A weight of 600 is not yet named bold, but
// 700 is.
TEST(FontPreview, TextNamesFaceStyleAndSize)
{
    struct Case {
        int height, weight, italic;
        const char* text;
    } cases[] = {
        {-13, 700, 1, "Arial, Bold Italic, 10"},
        {-13, 400, 1, "Arial, Italic, 10"},
        {-13, 700, 0, "Arial, Bold, 10"},
        {-11, 400, 0, "Arial, 8"},
        {-16, 600, 0, "Arial, 12"},
    };
    for (const Case& c : cases) {
        LogFont f;
        f.faceName = QStringLiteral("Arial");
        f.height = c.height;
        f.weight = c.weight;
        f.italic = static_cast<std::uint8_t>(c.italic);
        EXPECT_EQ(FontPreviewText(f).toStdString(), c.text);
    }
}

TEST_F(OptionPagesTest, FontPageSetsLiveWindowsOnceAndSkipsClosedOnes)
{
    CFECurWnd kept(0);
    // This window is on the heap so that the test can delete it while the page still lists its
    // name.
    auto* closed = new CFECurWnd(0);
    LogFont start = ListLogFont();
    start.faceName = QStringLiteral("DejaVu Serif");
    kept.SetWindowFont(&start);
    FontWindowMap::Enter(QStringLiteral("  Font Test Kept  "), &kept);
    FontWindowMap::Enter(QStringLiteral("  Font Test Closed  "), closed);

    CFontPage page;
    QListWidget* list = page.WindowList();
    // Rows are picked below by their index in names, which works only while the list is filled in
    // the same order.
    const QStringList names = FontWindowMap::Names();
    ASSERT_EQ(list->count(), names.size());
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));

    // A font chosen for a window whose tab was closed changes nothing and raises nothing.
    list->setCurrentRow(static_cast<int>(names.indexOf(QStringLiteral("  Font Test Closed  "))));
    delete closed;
    QFont bigger(QStringLiteral("DejaVu Sans"));
    bigger.setPixelSize(20);
    bigger.setBold(true);
    dialogs.fontAnswer = bigger;
    page.OnChooseFont();
    EXPECT_TRUE(page.IsModified());

    list->setCurrentRow(static_cast<int>(names.indexOf(QStringLiteral("  Font Test Kept  "))));
    EXPECT_EQ(page.PreviewFont().faceName, QStringLiteral("DejaVu Serif")); // the window's own font
    page.OnDefaultFont();
    EXPECT_EQ(page.PreviewFont(), ListLogFont());
    // Both edits wait here, including the one for the deleted window. Apply looks each window up
    // by name, passes over the missing one and then empties the collection.
    EXPECT_EQ(page.EditedFonts().size(), 2u);

    EXPECT_TRUE(page.OnApply());
    EXPECT_EQ(kept.GetLogFont(), ListLogFont());
    EXPECT_TRUE(page.EditedFonts().empty());
    EXPECT_EQ(FontWindowMap::Find(QStringLiteral("  Font Test Closed  ")), nullptr);

    // A second Apply after that one change sets nothing again.
    kept.SetWindowFont(&start);
    // The old font was just put back by hand, so it survives only if the applied edits are really
    // gone.
    EXPECT_TRUE(page.OnApply());
    EXPECT_EQ(kept.GetLogFont().faceName, QStringLiteral("DejaVu Serif"));
    EXPECT_TRUE(page.IsModified()); // never cleared on this page
}

TEST_F(OptionPagesTest, WarningPageWritesItsSwitch)
{
    CWarningPropPage page;
    EXPECT_EQ(page.ShowWarning(), 1);
    auto* check = Control<QCheckBox>(page, IDC_SHOW_WARNING);
    ASSERT_NE(check, nullptr);
    EXPECT_TRUE(check->isChecked());
    QTest::mouseClick(check, Qt::LeftButton);
    EXPECT_TRUE(page.IsModified());
    EXPECT_TRUE(page.OnApply());
    EXPECT_FALSE(page.IsModified());
    // The fallback is 1, so a 0 can come only from the entry that the page wrote.
    EXPECT_EQ(AppProfile().GetInt(u"ClearingWarning", u"ShowWarning", 1), 0);

    CWarningPropPage again;
    EXPECT_EQ(again.ShowWarning(), 0);
    EXPECT_FALSE(Control<QCheckBox>(again, IDC_SHOW_WARNING)->isChecked());
}

} // namespace
