// The News page: the composed body byte for byte, the limits that refuse overlong texts, the rows
// it takes, the body read from the Data Server, and items sent through the simulator's back office.
#include "AdminEditorsTestSupport.h"
#include "PagePicture.h"
#include "CFEDataObject.h"
#include "Controls.h"
#include "NewsEditor.h"
#include "PackedTime.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <string>

using admineditorstest::Append;
using admineditorstest::Bytes;
using admineditorstest::EditorSimTest;

namespace {

// Lays a text out as the wide fields are sent: the bytes FE FF, then two bytes a character with
// the low byte first, then a two-byte zero. "Hi" becomes FE FF 48 00 69 00 00 00. The high byte is
// fixed at 0, so the helper serves ASCII texts alone.
void AppendWide(std::vector<std::uint8_t>& out, const char* ascii)
{
    out.insert(out.end(), {0xFE, 0xFF});
    // The loop stops at the terminating zero, so an empty text still gives four bytes: the marker
    // and the closing zero.
    for (const char* p = ascii; *p; ++p) out.insert(out.end(), {static_cast<std::uint8_t>(*p), 0});
    out.insert(out.end(), {0, 0});
}

// Pins the order of the fields in the request: action, id, source, importance, category, subject,
// user, an empty text, body, time. A reader that unpacks by position breaks if two of them change
// places, which a check of single fields would not show.
TEST(NewsEditor, ComposesTheNewsRequestByteForByte)
{
    NewsEditFields f;
    f.id = QStringLiteral("12");
    f.source = QStringLiteral("BRENK");
    f.subject = QStringLiteral("Rates");
    f.body = QStringLiteral("Hi");
    f.important = 1;
    f.prefixMark = 1;
    const std::optional<MsgNews> body = f.Compose('U', QStringLiteral("ADMIN"));
    ASSERT_TRUE(body);
    MsgRecord rec;
    CommServMsg msg{};
    ASSERT_TRUE(CommServConstructMsg(&msg));
    ASSERT_TRUE(ComposeEditorRequest(kNewsRequestType, *body, "ROOT.BackServ", rec, msg));
    // The type tells the back office which record follows: 8 for news, 3 for a workstation. The
    // header is 13 for both editors.
    EXPECT_EQ(msg.type, 8);
    EXPECT_EQ(msg.header, 13);

    // Numbers go out in four bytes, low byte first, so id 12 is 12, 0, 0, 0.
    std::vector<std::uint8_t> want = Bytes({'U', 12, 0, 0, 0});
    Append(want, "BRENK");
    // The byte is the priority made from the important flag: a set flag gives 1, a clear one gives
    // 2, as the test of new items shows.
    want.push_back(1); // important
    Append(want, "news");
    // The prefix mark is no field of its own. It travels as the five characters "!QEL!" in front
    // of the subject and so uses up part of the subject's room.
    AppendWide(want, "!QEL!Rates");
    Append(want, "ADMIN");
    Append(want, "");
    AppendWide(want, "Hi");
    // Compose leaves the time at its default, so the bytes of a default PackedTime close the body.
    const auto t = PackedTime{}.Bytes();
    want.insert(want.end(), t.begin(), t.end());
    // Comparing the whole body against the expected vector also catches surplus bytes at the end.
    // It has to come before CommServDestructMsg, while msg still holds its body.
    EXPECT_EQ(std::vector<std::uint8_t>(msg.body, msg.body + msg.bodyLength), want);
    CommServDestructMsg(&msg);
}

// LimitError gives the reason and Compose refuses by it, so both are asked for the same fields and
// must agree.
TEST(NewsEditor, TextsPastTheRequestLimitsAreRefusedNeverCut)
{
    struct Case {
        int subject;
        int prefix;
        int body;
        const char* error; // empty: the texts go out whole
    };
    // The rows sit on both sides of the limits. With the mark, 75 + 5 = 80 still fits while 76 + 5
    // = 81 does not; without it 80 fits and 81 does not. The error mentions the mark when the mark
    // is set, even if the subject alone is within 80.
    const Case cases[] = {
        {80, 0, 4095, ""},
        {75, 1, 0, ""},
        {81, 0, 0, "The subject holds at most 80 characters"},
        {76, 1, 0, "The subject holds at most 80 characters, the QEL mark included"},
        {80, 1, 0, "The subject holds at most 80 characters, the QEL mark included"},
        {10, 0, 4096, "The body holds at most 4095 characters"},
        {10, 0, 5009, "The body holds at most 4095 characters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "subject " << c.subject << " prefix " << c.prefix << " body " << c.body);
        NewsEditFields f;
        f.source = QStringLiteral("Feed");
        f.subject = QString(c.subject, QLatin1Char('s'));
        f.prefixMark = c.prefix;
        f.body = QString(c.body, QLatin1Char('b'));
        EXPECT_EQ(f.LimitError(), QString::fromLatin1(c.error));
        const std::optional<MsgNews> n = f.Compose('N', QString());
        if (*c.error) {
            EXPECT_FALSE(n);
            // A refused case has no request to look into, so it must leave before the ASSERT
            // below, which would end the test for the remaining rows.
            continue;
        }
        ASSERT_TRUE(n);
        EXPECT_EQ(QString::fromStdU16String(n->subject), (c.prefix ? QStringLiteral("!QEL!") : QString()) + f.subject);
        EXPECT_EQ(QString::fromStdU16String(n->body), f.body);
    }
}

// The action decides which fields are looked at: 'N' checks the texts and ignores the id, 'D'
// checks the id and ignores the texts.
TEST(NewsEditor, NewItemsCarryIdZeroAndADeleteNeedsOnlyTheId)
{
    NewsEditFields f;
    f.id = QStringLiteral("77");
    // Twenty letters, of which fifteen (A to O) are expected in source_id. The source is cut to
    // its field, unlike the subject and the body, which are refused when too long.
    f.source = QStringLiteral("ABCDEFGHIJKLMNOPQRST");
    f.subject = QStringLiteral("s");
    f.body = QStringLiteral("b");
    const std::optional<MsgNews> n = f.Compose('N', QString());
    ASSERT_TRUE(n);
    EXPECT_EQ(n->id, 0u) << "a new item carries id 0 whatever the id field holds";
    // The important flag was left at 0, which is sent as priority 2.
    EXPECT_EQ(n->priority, 2);
    EXPECT_EQ(std::string(n->source_id), "ABCDEFGHIJKLMNO");

    // This length would refuse a new item. A delete must still work, or a stored item with a long
    // body could not be withdrawn.
    f.body = QString(5009, QLatin1Char('b'));
    const std::optional<MsgNews> d = f.Compose('D', QString());
    ASSERT_TRUE(d) << "withdrawing a stored item with a long body";
    EXPECT_EQ(d->id, 77u);
    // One more than the largest 32-bit id, 4294967295. Cut to 32 bits it would turn into 0, so it
    // has to be refused rather than converted.
    f.id = QStringLiteral("4294967296");
    EXPECT_FALSE(f.Compose('D', QString())) << "an id that names no record";
    // The overlong body goes first: it would refuse the new item by itself and hide whether the
    // bad id matters.
    f.body.clear();
    EXPECT_TRUE(f.Compose('N', QString())) << "a new item does not read the id";
}

// The news list leaves out an item without a source, and lists an item by its subject: a new item
// needs both, or it is refused with what it lacks (withdrawing one needs only its id).
TEST(NewsEditor, ANewItemNeedsASourceAndASubject)
{
    struct Case {
        const char* source;
        const char* subject;
        const char* error; // empty: it goes out
    };
    // The source is tested before the subject, so with both missing the source is named. Blanks
    // alone count as missing.
    const Case cases[] = {
        {"", "", "A news item needs a source"},
        {"", "Halt", "A news item needs a source"},
        {"   ", "Halt", "A news item needs a source"},
        {"Feed", "", "A news item needs a subject"},
        {"Feed", "  ", "A news item needs a subject"},
        {"Feed", "Halt", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "source '" << c.source << "' subject '" << c.subject << "'");
        NewsEditFields f;
        // Set in each case so that the delete below has its id and can fail only because of the
        // source or the subject.
        f.id = QStringLiteral("5");
        f.source = QString::fromLatin1(c.source);
        f.subject = QString::fromLatin1(c.subject);
        EXPECT_EQ(f.MissingError(), QString::fromLatin1(c.error));
        EXPECT_EQ(f.Compose('N', QString()).has_value(), !*c.error);
        EXPECT_TRUE(f.Compose('D', QString()).has_value()) << "a delete needs only the id";
    }
}

TEST(NewsEditor, ADroppedRowSetsIdSubjectSourceAndEmptiesTheRest)
{
    CFEDataObject data;
    data.tableName = QStringLiteral("News");
    data.AddColumn(QStringLiteral("id"), 7);
    data.AddColumn(QStringLiteral("subject"), CFEDataObject::TypeText16);
    data.AddColumn(QStringLiteral("source_id"), CFEDataObject::TypeText8);
    const int row = data.AddRows(1);
    data.SetInt(0, row, 31);
    data.SetString(1, row, u"Halt");
    data.SetCString(2, row, QStringLiteral("Feed"));

    NewsEditFields f;
    // Stale values, put there so that the clearing can be seen: the row has no column for them,
    // and a Fill that merely copied what it found would leave the old body under the new item's
    // id.
    f.body = QStringLiteral("old body");
    f.status = QStringLiteral("old status");
    f.important = 1;
    f.prefixMark = 1;
    // Fill returns the id as a number besides storing it as text.
    EXPECT_EQ(f.Fill(data), 31u);
    EXPECT_EQ(f.id, QStringLiteral("31"));
    EXPECT_EQ(f.subject, QStringLiteral("Halt"));
    EXPECT_EQ(f.source, QStringLiteral("Feed"));
    EXPECT_TRUE(f.body.isEmpty());
    EXPECT_TRUE(f.status.isEmpty());
    EXPECT_EQ(f.important, 0);
    EXPECT_EQ(f.prefixMark, 1) << "the prefix mark keeps its state";
}

// Runs the real page against the simulator. Dropping a row fills the id, subject and source at
// once, while the body is read from the Data Server and arrives later, so checks on the body have
// to wait through BodyBecomes.
class NewsPageTest : public EditorSimTest {
protected:
    // Builds the page on the fixture's manager. The caller owns it, and as a local of the test it
    // is gone before the fixture is torn down.
    std::unique_ptr<CNewsAdminDlg> MakePage()
    {
        auto page = std::make_unique<CNewsAdminDlg>(&manager);
        EXPECT_TRUE(page->CreatePage(nullptr));
        return page;
    }
    // Returns the simulator's own store by reference, so a row added here can be read by the page
    // afterwards.
    vorna::sim::DataServer& Data() { return router->Find<vorna::sim::DataServerService>(".ds")->Data(); }

    // Makes a dropped row with id, subject and source but no body. Whatever text the body edit
    // then shows must have come from the Data Server.
    static CFEDataObject NewsRow(std::uint32_t id, const QString& subject)
    {
        CFEDataObject data;
        data.tableName = QStringLiteral("News");
        data.AddColumn(QStringLiteral("id"), 7);
        data.AddColumn(QStringLiteral("subject"), CFEDataObject::TypeText16);
        data.AddColumn(QStringLiteral("source_id"), CFEDataObject::TypeText8);
        const int row = data.AddRows(1);
        data.SetInt(0, row, id);
        data.SetString(1, row, reinterpret_cast<const char16_t*>(subject.utf16()));
        data.SetCString(2, row, QStringLiteral("EXCH"));
        return data;
    }
    static QString Body(QWidget* page) { return GetDlgItemAs<QPlainTextEdit>(page, 5056)->toPlainText(); }
    // Runs the page's messages until the body shows text, or until the timeout.
    static bool BodyBecomes(QWidget* page, const QString& text)
    {
        // Events have to be processed inside the condition: the page takes the answer in through
        // its messages, and without them the wait would run out with the old text still shown.
        return vornatest::WaitUntil([&] {
            QCoreApplication::processEvents();
            return Body(page) == text;
        });
    }
};

TEST_F(NewsPageTest, ADroppedItemShowsItsBodyFromTheDataServer)
{
    auto page = MakePage();
    // The typed body and the ticked important box stand for a half-written item, which the drop
    // has to replace.
    GetDlgItemAs<QPlainTextEdit>(page.get(), 5056)->setPlainText(QStringLiteral("typed"));
    GetDlgItemAs<QCheckBox>(page.get(), 5176)->setChecked(true);
    CFEDataObject row = NewsRow(1, QStringLiteral("Open"));
    // ConsumeData returns 1 for a row it takes. The fields from the row are checked straight away;
    // the body alone is waited for.
    EXPECT_EQ(page->ConsumeData(row, 0, 0), 1);
    EXPECT_EQ(GetDlgItemAs<QLineEdit>(page.get(), 1013)->text(), QStringLiteral("1"));
    EXPECT_EQ(GetDlgItemAs<QLineEdit>(page.get(), 5205)->text(), QStringLiteral("Open"));
    EXPECT_EQ(GetDlgItemAs<QComboBox>(page.get(), 5106)->currentText(), QStringLiteral("EXCH"));
    EXPECT_FALSE(GetDlgItemAs<QCheckBox>(page.get(), 5176)->isChecked());
    EXPECT_TRUE(BodyBecomes(page.get(), QStringLiteral("The trading session has opened.")));
}

TEST_F(NewsPageTest, AnItemWithoutBodyLeavesTheBodyEmptyAndCancelClearsWhatIsOnItsWay)
{
    // AddRow gives the new row's id, and 0 is ruled out below because it would name no stored
    // item.
    const std::uint32_t id = Data().AddRow("News", {{"source_id", "Feed"}, {"priority", "2"}, {"subject", "Empty"},
                                                    {"body", ""}});
    ASSERT_NE(id, 0u);
    auto page = MakePage();
    CFEDataObject first = NewsRow(1, QStringLiteral("Open"));
    page->ConsumeData(first, 0, 0);
    // Waits for a real body first. Otherwise the empty text expected next would already be there
    // from the start and prove nothing.
    ASSERT_TRUE(BodyBecomes(page.get(), QStringLiteral("The trading session has opened.")));
    CFEDataObject empty = NewsRow(id, QStringLiteral("Empty"));
    page->ConsumeData(empty, 0, 0);
    EXPECT_TRUE(BodyBecomes(page.get(), QString()));

    // Cancel while a body is on its way: the empty read for id 0 replaces it.
    page->ConsumeData(first, 0, 0);
    // Cancel follows the drop without a turn of the event loop being asked for, so the read for id
    // 1 can still be pending when the fields are emptied.
    page->OnCancel();
    EXPECT_TRUE(GetDlgItemAs<QLineEdit>(page.get(), 1013)->text().isEmpty());
    EXPECT_TRUE(GetDlgItemAs<QLineEdit>(page.get(), 5205)->text().isEmpty());
    EXPECT_TRUE(BodyBecomes(page.get(), QString()));
}

TEST_F(NewsPageTest, ANewItemReachesTheBackOfficeAndTheReplyFillsTheId)
{
    auto page = MakePage();
    // A leftover id. It must not be sent, since a new item carries 0, and the reply must overwrite
    // it.
    GetDlgItemAs<QLineEdit>(page.get(), 1013)->setText(QStringLiteral("999"));
    GetDlgItemAs<QComboBox>(page.get(), 5106)->setEditText(QStringLiteral("Feed"));
    // Letters outside ASCII and a line break in the body show that both texts come through the
    // two-byte form unchanged.
    GetDlgItemAs<QLineEdit>(page.get(), 5205)->setText(QStringLiteral("Дивиденды"));
    GetDlgItemAs<QPlainTextEdit>(page.get(), 5056)->setPlainText(QStringLiteral("line 1\nline 2"));
    GetDlgItemAs<QCheckBox>(page.get(), 5176)->setChecked(true);
    // The click returns after the item has been sent and answered: the desk and the status are
    // read below without waiting.
    QTest::mouseClick(GetDlgItemAs<QPushButton>(page.get(), kEditorOkButton), Qt::LeftButton);

    const auto got = BackServ().Desk().Received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, 8);
    MsgRecord rec;
    // Unpacks the received bytes the way a reader would, so the checks cover the packing as well
    // as the page. Both calls return 0 on success.
    ASSERT_EQ(rec.SetBody(got[0].body.data(), static_cast<std::uint32_t>(got[0].body.size())), 0);
    MsgNews body;
    ASSERT_EQ(UnpackMsgNews(rec, body), 0);
    EXPECT_EQ(body.msg_action, 'N');
    EXPECT_EQ(body.id, 0u);
    EXPECT_EQ(std::string(body.source_id), "Feed");
    EXPECT_EQ(body.priority, 1);
    EXPECT_EQ(QString::fromStdU16String(body.subject), QStringLiteral("Дивиденды"));
    EXPECT_EQ(QString::fromStdU16String(body.body), QStringLiteral("line 1\nline 2"));
    EXPECT_EQ(std::string(body.category), "news");

    EXPECT_EQ(page->StatusText(), QStringLiteral("News item created"));
    EXPECT_FALSE(page->StatusAlarm());
    const QString newId = GetDlgItemAs<QLineEdit>(page.get(), 1013)->text();
    EXPECT_NE(newId, QStringLiteral("999"));
    // toUInt also gives 0 for an empty or non-numeric text, so this one check covers those cases
    // too.
    EXPECT_NE(newId.toUInt(), 0u);
}

TEST_F(NewsPageTest, TheEditsHoldNoMoreThanIsSentAndTheSourceListOffersTwoSources)
{
    auto page = MakePage();
    auto* body = GetDlgItemAs<QPlainTextEdit>(page.get(), 5056);
    // Exactly at the limit, and kept. The refused text that follows must leave this one in place.
    body->setPlainText(QString(4095, QLatin1Char('x')));
    EXPECT_EQ(body->toPlainText().size(), 4095);
    // A paste past the limit is refused whole and the page says why.
    body->setPlainText(QString(5009, QLatin1Char('y')));
    EXPECT_EQ(body->toPlainText(), QString(4095, QLatin1Char('x')));
    EXPECT_EQ(page->StatusText(), QStringLiteral("The body holds at most 4095 characters"));
    EXPECT_TRUE(page->StatusAlarm());
    // The edit allows 80 whether or not the mark is set. With the mark 75 are left for the
    // subject, and that is checked when the item is composed.
    EXPECT_EQ(GetDlgItemAs<QLineEdit>(page.get(), 5205)->maxLength(), 80);
    auto* sources = GetDlgItemAs<QComboBox>(page.get(), 5106);
    ASSERT_EQ(sources->count(), 2);
    EXPECT_EQ(sources->itemText(0), QStringLiteral("BRENK"));
    EXPECT_EQ(sources->itemText(1), QStringLiteral("Feed"));
    // There is no update command: a news item is changed by sending it anew.
    EXPECT_EQ(GetDlgItem(page.get(), kEditorUpdateButton), nullptr);
}

TEST_F(NewsPageTest, AnOverlongItemIsRefusedWithTheLimitAndNothingIsSent)
{
    auto page = MakePage();
    // A stored body past the limit shows whole (as when a dropped item's body arrives).
    page->Fields().body = QString(5009, QLatin1Char('b'));
    // UpdateData(false) copies the fields into the controls. This way round, a text past the limit
    // is shown in full, while the same length put straight into the edit is refused.
    page->UpdateData(false);
    EXPECT_EQ(Body(page.get()).size(), 5009);
    // Source and subject are filled in so that the length of the body is the one reason left for a
    // refusal.
    GetDlgItemAs<QLineEdit>(page.get(), 5205)->setText(QStringLiteral("Long"));
    GetDlgItemAs<QComboBox>(page.get(), 5106)->setEditText(QStringLiteral("Feed"));
    QTest::mouseClick(GetDlgItemAs<QPushButton>(page.get(), kEditorOkButton), Qt::LeftButton);
    EXPECT_EQ(page->StatusText(), QStringLiteral("The body holds at most 4095 characters"));
    EXPECT_TRUE(page->StatusAlarm());
    EXPECT_TRUE(BackServ().Desk().Received().empty());
    EXPECT_EQ(Body(page.get()).size(), 5009) << "nothing typed is lost";

    // Shortening it is allowed; the item then goes out whole.
    GetDlgItemAs<QPlainTextEdit>(page.get(), 5056)->setPlainText(QString(4095, QLatin1Char('c')));
    QTest::mouseClick(GetDlgItemAs<QPushButton>(page.get(), kEditorOkButton), Qt::LeftButton);
    const auto got = BackServ().Desk().Received();
    // Exactly one request after two clicks: the refused one left nothing at the desk.
    ASSERT_EQ(got.size(), 1u);
    MsgRecord rec;
    ASSERT_EQ(rec.SetBody(got[0].body.data(), static_cast<std::uint32_t>(got[0].body.size())), 0);
    MsgNews sent;
    ASSERT_EQ(UnpackMsgNews(rec, sent), 0);
    EXPECT_EQ(QString::fromStdU16String(sent.body), QString(4095, QLatin1Char('c')));
}

// Send on an empty page: refused with what is missing, nothing goes to the back office, and
// nothing says an item was created.
TEST_F(NewsPageTest, SendOnAnEmptyPageIsRefusedWithWhatIsMissing)
{
    auto page = MakePage();
    auto* send = GetDlgItemAs<QPushButton>(page.get(), kEditorOkButton);
    QTest::mouseClick(send, Qt::LeftButton);
    EXPECT_EQ(page->StatusText(), QStringLiteral("A news item needs a source"));
    EXPECT_TRUE(page->StatusAlarm());
    GetDlgItemAs<QComboBox>(page.get(), 5106)->setEditText(QStringLiteral("BRENK"));
    QTest::mouseClick(send, Qt::LeftButton);
    EXPECT_EQ(page->StatusText(), QStringLiteral("A news item needs a subject"));
    EXPECT_TRUE(BackServ().Desk().Received().empty());
    EXPECT_TRUE(page->isEnabled()) << "the page waits for no answer";

    // The body is still empty here, and the item goes out: a source and a subject are all that is
    // demanded.
    GetDlgItemAs<QLineEdit>(page.get(), 5205)->setText(QStringLiteral("Session extended"));
    QTest::mouseClick(send, Qt::LeftButton);
    ASSERT_EQ(BackServ().Desk().Received().size(), 1u);
    EXPECT_EQ(page->StatusText(), QStringLiteral("News item created"));
}

TEST_F(NewsPageTest, TheNewsPageShowsEveryControlWholeAndAPlainStatus)
{
    auto page = MakePage();
    // A little larger than preferred, so the layout is tested at a size the page was not measured
    // for.
    page->resize(page->GetPreferredSize() + QSize(7, 7));
    GetDlgItemAs<QLineEdit>(page.get(), 1013)->setText(QStringLiteral("17"));
    GetDlgItemAs<QComboBox>(page.get(), 5106)->setEditText(QStringLiteral("BRENK"));
    // Real texts in the controls give the picture something to show.
    GetDlgItemAs<QLineEdit>(page.get(), 5205)->setText(QStringLiteral("Trading halted in BOND1"));
    GetDlgItemAs<QPlainTextEdit>(page.get(), 5056)->setPlainText(QStringLiteral("Trading in BOND1 is halted\nuntil further notice."));
    GetDlgItemAs<QCheckBox>(page.get(), 5177)->setChecked(true);
    page->SetStatus(QStringLiteral("News item created"), false);
    page->show();
    const QImage shot = page->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    vornatest::ExpectControlsWholeAndApart(page.get(), shot);
    vornatest::ExpectStatusDrawn(page.get(), shot, QStringLiteral("News item created"), false);
}

} // namespace
