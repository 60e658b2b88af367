// Controls by id, font records, colour values, the clipboard and drag data, and the message box.
#include "ClipboardTarget.h"
#include "CodePage.h"
#include "ColorRef.h"
#include "Controls.h"
#include "FontRecord.h"
#include "QtClipboard.h"
#include "UiServices.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

// Pins down small conversions and services: control ids, font records, colour values, clipboard
// content and message boxes. The font, colour and clipboard tests turn values into their Qt form
// and back and expect the original. Control lookup, tested first, has to prefer a direct child
// over a nested one with the same id. The message box tests block inside MessageBox, so each
// queues a zero timer beforehand that finds the visible box and answers it.
TEST(Controls, FoundByIdDirectChildrenFirst)
{
    QWidget dialog;
    auto* box = new QGroupBox(&dialog);
    auto* nestedEdit = new QLineEdit(box);
    SetControlId(nestedEdit, 5127);
    auto* nestedOk = new QPushButton(box);
    SetControlId(nestedOk, 1);
    auto* ok = new QPushButton(&dialog); // made after the group box, still found first
    SetControlId(ok, 1);

    EXPECT_EQ(GetDlgItem(&dialog, 5127), nestedEdit);
    EXPECT_EQ(GetDlgItem(&dialog, 1), ok);
    EXPECT_EQ(GetDlgItemAs<QLineEdit>(&dialog, 5127), nestedEdit);
    // Found by id but not a QLineEdit, so the typed lookup answers null.
    EXPECT_EQ(GetDlgItemAs<QLineEdit>(&dialog, 1), nullptr);
    EXPECT_EQ(GetDlgItem(&dialog, 4242), nullptr);
    EXPECT_EQ(ControlId(ok), 1);
    // A control that was never given an id answers 0.
    EXPECT_EQ(ControlId(box), 0);
}

TEST(FontRecord, ProgramFontAndRoundTrips)
{
    const LogFont list = ListLogFont();
    // A negative height is the character size in pixels, which is why -11 becomes a pixel size of
    // 11.
    EXPECT_EQ(list.height, -11);
    EXPECT_EQ(list.charSet, 204);
    const QFont f = ToQFont(list);
    EXPECT_EQ(f.pixelSize(), 11);
    EXPECT_EQ(f.family(), QStringLiteral("Arial Unicode MS"));

    LogFont bold = list;
    bold.height = -16;
    bold.weight = 700;
    bold.italic = 1;
    bold.underline = 1;
    bold.faceName = QStringLiteral("Courier New");
    LogFont strike = list;
    strike.strikeOut = 1;
    strike.weight = 300;
    // The original record is passed as well, because a QFont has no place for the character set.
    for (const LogFont& lf : {list, bold, strike})
        EXPECT_EQ(ToLogFont(ToQFont(lf), lf), lf) << lf.faceName.toStdString();

    struct Points {
        double points;
        std::int32_t height;
    };
    // At 96 pixels per inch a point is 96 / 72 pixels: 8.5 points give 11.33 and so -11, 9 points
    // give 12 and so -12.
    for (const Points& p : {Points{8.5, -11}, Points{10, -13}, Points{12, -16}, Points{9, -12}})
        EXPECT_EQ(HeightFromPoints(p.points), p.height) << p.points;

    QFont pointFont(QStringLiteral("DejaVu Sans"));
    pointFont.setPointSizeF(12);
    // Set in points, this font has no pixel size, so the height has to come from the points.
    EXPECT_EQ(ToLogFont(pointFont).height, -16);
}

TEST(ColorRef, ByteOrderIsBlueGreenRed)
{
    EXPECT_EQ(ToQColor(0x0000FF), QColor(255, 0, 0));
    EXPECT_EQ(ToQColor(0xFF0000), QColor(0, 0, 255));
    // The red byte is lowest: 0x12, 0x34, 0x56 packs to 0x563412.
    EXPECT_EQ(ToColorRef(QColor(0x12, 0x34, 0x56)), 0x563412u);
    EXPECT_EQ(ToColorRef(ToQColor(0xADDBF7)), 0xADDBF7u);
}

TEST(Clipboard, UniversalBlockAndNarrowTextTravelIntact)
{
    // The narrow text has to be read in this code page, so it is set before any conversion.
    ASSERT_TRUE(SetCodePage("CP1251"));
    ClipboardContent content;
    // The zeros inside would cut the block short if it were handled as a C string.
    content.universal = std::vector<std::uint8_t>{0, 1, 2, 0xFF, 0, 0x80};
    content.text8 = std::string("\xCF\xF0\xE8\xE2\xE5\xF2\t42"); // Cyrillic in the code page

    // The caller owns the returned data.
    std::unique_ptr<QMimeData> mime(ToMimeData(content));
    EXPECT_TRUE(mime->hasFormat(kUniversalMimeType));
    EXPECT_EQ(mime->text(), QString::fromUtf8("Привет\t42"));
    EXPECT_EQ(FromMimeData(mime.get()), content);

    QMimeData foreign;
    foreign.setHtml(QStringLiteral("<b>x</b>"));
    EXPECT_TRUE(FromMimeData(&foreign).Empty());
    EXPECT_TRUE(FromMimeData(nullptr).Empty());

    ASSERT_TRUE(GetClipboardTarget());
    ASSERT_TRUE(GetClipboardTarget()->Put(content));
    EXPECT_TRUE(GetClipboardTarget()->HasUniversal());
    EXPECT_EQ(GetClipboardTarget()->Get(), content);
    ClipboardContent textOnly;
    textOnly.text8 = "plain";
    ASSERT_TRUE(GetClipboardTarget()->Put(textOnly));
    EXPECT_FALSE(GetClipboardTarget()->HasUniversal()) << "a new content replaces the old";
}

TEST(MessageBox, ShownOnTheUiThreadWithItsTextsAndAnswer)
{
    QtNotifier qt;
    Notifier& notifier = qt;
    QString seenText, seenCaption;
    // MessageBox does not return until it is answered. The timer is queued first and fires inside
    // the box's own event loop; without it the test would wait forever.
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                seenText = box->text();
                seenCaption = box->windowTitle();
                box->button(QMessageBox::No)->click();
            }
        }
    });
    EXPECT_EQ(notifier.MessageBox(u"Confirm command execution with text: halt", u"Confirmation", BoxButtons::YesNo,
                                  BoxIcon::Question),
              BoxAnswer::No);
    EXPECT_EQ(seenText, QStringLiteral("Confirm command execution with text: halt"));
    EXPECT_EQ(seenCaption, QStringLiteral("Confirmation"));
}

TEST(MessageBox, AShortMessageKeepsItsWholeTitle)
{
    const QString title = QStringLiteral("Rezoz Test");
    ASSERT_GT(TitleBarWidth(title), QFontMetrics(QApplication::font()).horizontalAdvance(title));
    QtNotifier notifier;
    int width = 0;
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                // Read before the click, while the box still has its shown size.
                width = box->width();
                box->button(QMessageBox::Ok)->click();
            }
        }
    });
    notifier.MessageBox(u"Test OK", title.toStdU16String(), BoxButtons::Ok, BoxIcon::Information, std::nullopt);
    EXPECT_GE(width, TitleBarWidth(title));

    QDialog form; // a narrow form of one field
    form.setWindowTitle(QStringLiteral("Previous Close"));
    // Called before show, so the minimum width is in place when the form gets its first size.
    KeepTitleWhole(form);
    EXPECT_GE(form.minimumWidth(), TitleBarWidth(form.windowTitle()));
    form.show();
    EXPECT_GE(form.width(), TitleBarWidth(form.windowTitle()));
}

// Enter answers the default button: the one the caller names, else the first.
TEST(MessageBox, EnterAnswersTheDefaultButton)
{
    QtNotifier qt;
    Notifier& notifier = qt;
    struct Case {
        BoxButtons buttons;
        std::optional<BoxAnswer> named;
        BoxAnswer answer;
    } cases[] = {
        {BoxButtons::YesNo, BoxAnswer::No, BoxAnswer::No},
        {BoxButtons::OkCancel, BoxAnswer::Cancel, BoxAnswer::Cancel},
        {BoxButtons::YesNo, std::nullopt, BoxAnswer::Yes},
        {BoxButtons::OkCancel, std::nullopt, BoxAnswer::Ok},
        {BoxButtons::YesNo, BoxAnswer::Cancel, BoxAnswer::Yes}, // not a button of the box: the first
    };
    for (const Case& c : cases) {
        // One timer for each case, since each box needs its own answer. Return goes to the box
        // itself, not to a button, so the box's choice of default is what gets tested.
        QTimer::singleShot(0, [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                    QTest::keyClick(box, Qt::Key_Return);
        });
        EXPECT_EQ(notifier.MessageBox(u"DANGER", u"", c.buttons, BoxIcon::Error, c.named), c.answer)
            << static_cast<int>(c.buttons);
    }
}

} // namespace
