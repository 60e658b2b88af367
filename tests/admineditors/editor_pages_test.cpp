// The editor pages against the simulator on loopback, as the administrator meets them: an edit
// goes to the back office, its reply shows in the status line, failures are dark red and beep.
#include "AdminEditorsTestSupport.h"
#include "PagePicture.h"
#include "CFEDataObject.h"
#include "ChannelRegistry.h"
#include "Controls.h"
#include "EditorPages.h"
#include "EventRow.h"
#include "MessageSender.h"
#include "TabPages.h"
#include "VoiceNotices.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

using admineditorstest::Append;
using admineditorstest::Bytes;
using admineditorstest::EditorSimTest;

namespace {

// Looks a line edit up by its control id. A missing or mistyped control records a failure naming
// the id but does not stop the test, and null is returned. Type checks for that; the reads below
// use the result directly, so their ids must exist on the page.
QLineEdit* Edit(QWidget* page, int id)
{
    auto* edit = GetDlgItemAs<QLineEdit>(page, id);
    EXPECT_NE(edit, nullptr) << id;
    return edit;
}

// Replaces the whole text through setText, so no key events are sent and the edit's own maximum
// length still cuts what is given.
void Type(QWidget* page, int id, const QString& text)
{
    if (QLineEdit* e = Edit(page, id)) e->setText(text);
}

// Reads the colour from the label's palette, not from drawn pixels, so it works while the page is
// hidden.
QColor StatusColour(QWidget* page)
{
    return GetDlgItemAs<QLabel>(page, kEditorStatusControl)->palette().color(QPalette::WindowText);
}

// Counts a message as a beep only if both its type and its exact four-byte body match, so other
// voice traffic in the same list does not disturb the count.
std::size_t BeepsIn(const std::vector<vorna::sim::SimMessage>& got)
{
    std::size_t n = 0;
    for (const auto& m : got) n += m.type == kVoiceBeepType && m.body == Bytes({16, 0, 0, 0});
    return n;
}

class EditorPagesTest : public EditorSimTest {
protected:
    // The page gets no parent, so the returned pointer is its sole owner. CreatePage runs before
    // the page is handed out because the tests look up controls straight away.
    template <class Page> std::unique_ptr<Page> MakePage()
    {
        auto page = std::make_unique<Page>();
        EXPECT_TRUE(page->CreatePage(nullptr));
        return page;
    }
};

// Follows one creation through the real OK button, so the button's wiring is covered as well as
// the request. The checks after the click do not wait: the reply must have been handled by the
// time the click returns.
TEST_F(EditorPagesTest, NewRegistryItemReachesTheBackOfficeAndTheReplyFillsTheId)
{
    auto page = MakePage<CRegAdminDlg>();
    Type(page.get(), 1039, QStringLiteral("Trading"));
    Type(page.get(), 1017, QStringLiteral("Open"));
    Type(page.get(), 1044, QStringLiteral("09:00"));
    Type(page.get(), 1001, QStringLiteral("C"));
    QTest::mouseClick(GetDlgItemAs<QPushButton>(page.get(), kEditorOkButton), Qt::LeftButton);

    const auto got = BackServ().Desk().Received();
    // A fatal check, because got[0] is read next.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, 7);
    // The body starts with the command letter and a four-byte id. Nothing was typed into 1013, so
    // the id goes out as zero, and the typed fields follow in this order.
    std::vector<std::uint8_t> want = Bytes({'N', 0, 0, 0, 0});
    Append(want, "Trading");
    Append(want, "Open");
    Append(want, "09:00");
    want.push_back('C');
    EXPECT_EQ(got[0].body, want);

    EXPECT_EQ(page->StatusText(), QStringLiteral("Registry item created"));
    EXPECT_FALSE(page->StatusAlarm());
    EXPECT_EQ(StatusColour(page.get()), QColor(Qt::black));
    EXPECT_TRUE(page->isEnabled());
    EXPECT_FALSE(Edit(page.get(), 1013)->text().isEmpty()); // the new record's id
    // The id comes from the reply, so the test pins no value; it only demands something other than
    // empty and the zero that was sent.
    EXPECT_NE(Edit(page.get(), 1013)->text(), QStringLiteral("0"));
    EXPECT_EQ(BeepsIn(Voice().Received()), 0u);
}

// Runs three kinds of failure through one page instance, which also shows that a failed request
// leaves the page usable for the next.
TEST_F(EditorPagesTest, FailuresShowTheirTextInDarkRedAndBeep)
{
    struct Case {
        const char* name;
        vorna::sim::ScriptedReply script;
        QString status;
    };
    // The back office answers but refuses: a non-zero result whose own text must reach the status
    // line unchanged.
    vorna::sim::ScriptedReply refused;
    refused.result = 1;
    refused.replyText = "Firm not found";
    vorna::sim::ScriptedReply transport;
    transport.transportError = "timeout";
    // This script carries no text, so the status expected for it has to be produced on the client
    // side when the reply cannot be parsed.
    vorna::sim::ScriptedReply shortBody;
    shortBody.shortBody = true;
    const Case cases[] = {{"refused", refused, QStringLiteral("Firm not found")},
                          {"transport", transport, QStringLiteral("timeout")},
                          {"short", shortBody, QStringLiteral("COREMSG reply parse error")}};

    auto page = MakePage<CFirmAdminDlg>();
    // A running total, since the voice list keeps growing across the cases: 1, 2, then 3 beeps are
    // expected.
    std::size_t beeps = 0;
    for (const Case& c : cases) {
        // The reply must be scripted before SendRequest, which has its answer by the time it
        // returns.
        BackServ().Desk().Script(c.script);
        Type(page.get(), 1013, QStringLiteral("41"));
        Type(page.get(), 5219, QStringLiteral("BRENK"));
        page->SendRequest('U');
        EXPECT_EQ(page->StatusText(), c.status) << c.name;
        EXPECT_TRUE(page->StatusAlarm()) << c.name;
        EXPECT_EQ(StatusColour(page.get()), QColor(127, 0, 0)) << c.name;
        EXPECT_EQ(Edit(page.get(), 1013)->text(), QStringLiteral("41")) << c.name; // id unchanged
        EXPECT_TRUE(page->isEnabled()) << c.name;
        ++beeps;
        // The beep reaches the voice sink separately from the reply, so it has to be waited for.
        // The wait accepts that many or more, and the exact comparison after it catches an extra
        // beep.
        vornatest::WaitUntil([&] { return BeepsIn(Voice().Received()) >= beeps; });
        EXPECT_EQ(BeepsIn(Voice().Received()), beeps) << c.name;
    }
}

TEST_F(EditorPagesTest, AnIdNamingNoRecordSendsNothing)
{
    auto page = MakePage<CRegAdminDlg>();
    // 4294967296 is 2 to the power 32, one more than four id bytes can hold. Cut to 32 bits it
    // would become 0, so the page has to reject it before anything is sent.
    Type(page.get(), 1013, QStringLiteral("4294967296"));
    EXPECT_EQ(page->SendRequest('D'), 0);
    EXPECT_TRUE(BackServ().Desk().Received().empty());
    EXPECT_EQ(page->StatusText(), QStringLiteral("Invalid id"));
    EXPECT_TRUE(page->StatusAlarm());
    EXPECT_TRUE(page->isEnabled());
}

// Checks the delete request byte by byte: letter, id, fixed-width name and, at the very end, the
// check box.
TEST_F(EditorPagesTest, FirmDeleteSendsTheCheckBoxAndTheCutName)
{
    auto page = MakePage<CFirmAdminDlg>();
    page->Fields().firmName = QStringLiteral("VERYLONGNAME"); // as a dropped row may bring it
    // Passing false copies the fields into the controls. It has to come before the id is typed, or
    // the copy would overwrite that edit.
    page->UpdateData(false);
    // Leading digits are enough: "12 apples" goes out as id 12, lowest byte first.
    Type(page.get(), 1013, QStringLiteral("12 apples"));
    GetDlgItemAs<QCheckBox>(page.get(), 5090)->setChecked(true);
    page->SendRequest('D');
    const auto got = BackServ().Desk().Received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, 1);
    // One letter, four id bytes and eight name bytes make 13, and at least one more byte must
    // follow for the check box; the slices below rely on this length.
    ASSERT_GE(got[0].body.size(), 14u);
    EXPECT_EQ(std::vector<std::uint8_t>(got[0].body.begin(), got[0].body.begin() + 5), Bytes({'D', 12, 0, 0, 0}));
    // The twelve-letter name is cut to seven letters plus a closing zero. The explicit length 8
    // keeps that zero in the expected string, which would otherwise end before it.
    EXPECT_EQ(std::string(got[0].body.begin() + 5, got[0].body.begin() + 13), std::string("VERYLON\0", 8));
    // The ticked box 5090 travels as '*' in the last byte.
    EXPECT_EQ(got[0].body.back(), '*');
}

// Both pages empty their fields on cancel but differ over the status line, so each is given a
// status first to see whether it survives.
TEST_F(EditorPagesTest, CancelClearsAsEachPageSays)
{
    auto reg = MakePage<CRegAdminDlg>();
    Type(reg.get(), 1013, QStringLiteral("5"));
    Type(reg.get(), 1039, QStringLiteral("S"));
    reg->SetStatus(QStringLiteral("kept"), false);
    reg->OnCancel();
    EXPECT_TRUE(Edit(reg.get(), 1013)->text().isEmpty());
    EXPECT_TRUE(Edit(reg.get(), 1039)->text().isEmpty());
    EXPECT_EQ(reg->StatusText(), QStringLiteral("kept")); // the registry page keeps its status

    auto firm = MakePage<CFirmAdminDlg>();
    Type(firm.get(), 5219, QStringLiteral("F"));
    GetDlgItemAs<QCheckBox>(firm.get(), 5090)->setChecked(true);
    firm->SetStatus(QStringLiteral("gone"), true);
    firm->OnCancel();
    EXPECT_TRUE(Edit(firm.get(), 5219)->text().isEmpty());
    EXPECT_FALSE(GetDlgItemAs<QCheckBox>(firm.get(), 5090)->isChecked());
    EXPECT_TRUE(firm->StatusText().isEmpty());
    // Checked once after both cancels: neither may send a request.
    EXPECT_TRUE(BackServ().Desk().Received().empty());
}

TEST_F(EditorPagesTest, ADroppedEventRowIsShownAndEnterOrEscapeDoNothing)
{
    auto page = MakePage<CEventAdminDlg>();
    EventRow row;
    row.id = 77;
    row.firm = QStringLiteral("BRENK");
    row.category = QStringLiteral("LOGIN");
    row.in_msg = QStringLiteral("hello");
    // The moment is shown as day/month/two-digit year, then the time with centiseconds after a
    // last colon. Single digits are padded, so 1, 2 and 3 here become 01:02:03.
    row.moment.year = 2026;
    row.moment.month = 12;
    row.moment.day = 14;
    row.moment.hour = 23;
    row.moment.minute = 1;
    row.moment.second = 2;
    row.moment.centisecond = 3;
    CFEDataObject data;
    row.ExportTo(data, nullptr);
    // The row arrives in the same form as a drop, through a data object filled by ExportTo; a
    // return of 1 means the page took it.
    EXPECT_EQ(page->ConsumeData(data, 0, 0), 1);
    EXPECT_EQ(Edit(page.get(), 1013)->text(), QStringLiteral("77"));
    EXPECT_EQ(Edit(page.get(), 5112)->text(), QStringLiteral("BRENK"));
    EXPECT_EQ(Edit(page.get(), 5065)->text(), QStringLiteral("LOGIN"));
    EXPECT_EQ(Edit(page.get(), 5124)->text(), QStringLiteral("hello"));
    EXPECT_EQ(Edit(page.get(), 5143)->text(), QStringLiteral("14/12/26 23:01:02:03"));

    // The page must be shown first, or the visibility check after the keys would say nothing about
    // whether they closed it.
    page->show();
    QTest::keyClick(page.get(), Qt::Key_Return);
    QTest::keyClick(page.get(), Qt::Key_Escape);
    EXPECT_TRUE(page->isVisible());
    EXPECT_EQ(Edit(page.get(), 1013)->text(), QStringLiteral("77"));
    EXPECT_TRUE(BackServ().Desk().Received().empty());
}

TEST_F(EditorPagesTest, MessagePagePostsEachSendAndKeepsItsFields)
{
    auto page = MakePage<CMessageAdminDlg>();
    Type(page.get(), 5009, QStringLiteral(".Voice")); // the sink records whatever it is told
    Type(page.get(), 1016, QStringLiteral("Close at five"));
    // Two sends without retyping: the second works only if the first left the fields in place, and
    // both must arrive as separate, equal messages.
    page->OnOK();
    page->OnOK();
    EXPECT_EQ(page->StatusText(), QStringLiteral("Send OK"));
    EXPECT_FALSE(page->StatusAlarm());
    EXPECT_EQ(Edit(page.get(), 5009)->text(), QStringLiteral(".Voice"));
    EXPECT_EQ(Edit(page.get(), 1016)->text(), QStringLiteral("Close at five"));
    const auto got = VoiceMessages(2);
    ASSERT_EQ(got.size(), 2u);
    std::vector<std::uint8_t> want;
    Append(want, "Close at five");
    for (const auto& m : got) {
        EXPECT_EQ(m.type, 0x530);
        EXPECT_EQ(m.header, 12);
        EXPECT_EQ(m.body, want);
    }

    page->OnCancel();
    EXPECT_TRUE(Edit(page.get(), 5009)->text().isEmpty());
    EXPECT_TRUE(Edit(page.get(), 1016)->text().isEmpty());
    EXPECT_TRUE(page->StatusText().isEmpty());
}

TEST_F(EditorPagesTest, MessagePageShowsSendFailedWhenTheLibraryRefuses)
{
    auto page = MakePage<CMessageAdminDlg>();
    // An address longer than the library takes (the edit holds 255; the field may come longer).
    page->Fields().address = QString(300, u'a');
    page->Fields().text = QStringLiteral("x");
    // Posts the fields directly, past the controls, because the edit would shorten the 300
    // characters. There is no status to read on this route, only the returned false.
    EXPECT_FALSE(PostAdminMessage(page->Fields()));

    // An empty address goes to the library unchanged, which refuses it: nothing goes out.
    Type(page.get(), 5009, QString());
    Type(page.get(), 1016, QStringLiteral("x"));
    page->OnOK();
    EXPECT_EQ(page->StatusText(), QStringLiteral("Send Failed"));
    EXPECT_TRUE(page->StatusAlarm());

    // Closing the session comes last because nothing can be sent afterwards. The address is now
    // filled in, so the missing link is what causes the refusal.
    session.Close(); // no link: the library refuses
    Type(page.get(), 5009, QStringLiteral("TEST@ROOT"));
    page->OnOK();
    EXPECT_EQ(page->StatusText(), QStringLiteral("Send Failed"));
    EXPECT_TRUE(page->StatusAlarm());
    EXPECT_EQ(StatusColour(page.get()), QColor(127, 0, 0));
}

// The server drops a message to an address nobody holds and reports the address gone: the page's
// "Send OK" turns into the failure. A message that reached its peer stays "Send OK".
TEST_F(EditorPagesTest, MessagePageShowsTheFailureWhenTheServerReportsTheAddressGone)
{
    auto page = MakePage<CMessageAdminDlg>();
    // Runs the Qt event loop while waiting, so that a late report can reach the page on this
    // thread. Returns whether the condition came true within ms milliseconds.
    auto pump = [](const std::function<bool()>& done, int ms) {
        return vornatest::WaitUntil([&] {
            QCoreApplication::processEvents();
            return done();
        }, ms);
    };
    Type(page.get(), 5009, QStringLiteral("ROOT@OPER.GUI3"));
    Type(page.get(), 1016, QStringLiteral("Close at five"));
    page->OnOK();
    // 5000 ms is only an upper limit; the wait ends as soon as the status changes.
    EXPECT_TRUE(pump([&] { return page->StatusText() == QStringLiteral("Send Failed: address not found"); }, 5000))
        << page->StatusText().toStdString();
    EXPECT_TRUE(page->StatusAlarm());
    EXPECT_EQ(BeepsIn(VoiceMessages(1)), 1u);

    Type(page.get(), 5009, QStringLiteral(".Voice"));
    page->OnOK();
    // Here the wait is expected to run out: the status must stay "Send OK" for the full 300 ms,
    // giving a late failure report time to show up.
    EXPECT_FALSE(pump([&] { return page->StatusText() != QStringLiteral("Send OK"); }, 300));
    EXPECT_FALSE(page->StatusAlarm());
}

TEST_F(EditorPagesTest, RegisteredPagesComeOutOfTheLowerStripByTitle)
{
    // The tab makers are shared state, so the test starts from an empty set and clears it again at
    // the end to leave nothing for other tests.
    ClearTabMakers();
    RegisterAdminEditorPages();
    struct Case {
        const char* dialogClass;
        std::uint16_t command;
        const char* title;
    };
    const Case cases[] = {{"CRegAdminDlg", 5308, "Registry"},
                          {"CFirmAdminDlg", 5286, "Firm"},
                          {"CEventAdminDlg", 5284, "Event"},
                          {"CMessageAdminDlg", 5298, "Message"},
                          {"CIssueAdminDlg", 5289, "Instrument"}};
    for (const Case& c : cases) {
        const LowerTabInfo* info = nullptr;
        // Finds the strip's own entry by class name, so the page is made from the real table and
        // not from values repeated here.
        for (const LowerTabInfo& i : LowerTabTable())
            if (QString::fromLatin1(i.dialogClass) == QLatin1String(c.dialogClass)) info = &i;
        ASSERT_NE(info, nullptr) << c.dialogClass;
        std::unique_ptr<CFECurDlg> page(MakeLowerTabPage(LowerTabContext{nullptr, *info, false}));
        ASSERT_NE(page, nullptr) << c.dialogClass;
        // Being a CFECurDlg is not enough; the registered maker must have produced one of the
        // editor pages.
        EXPECT_NE(dynamic_cast<CAdminEditorDlg*>(page.get()), nullptr) << c.dialogClass;
        EXPECT_EQ(page->GetCommandId(), c.command);
        EXPECT_EQ(page->GetTitle(), QLatin1String(c.title));
        EXPECT_EQ(page->GetSettingsKey(), QLatin1String(c.dialogClass));
        EXPECT_EQ(page->GetHelpId(), -1);
        const QSize size = page->GetPreferredSize();
        EXPECT_GT(size.width(), 0) << c.dialogClass;
        EXPECT_GT(size.height(), 0) << c.dialogClass;
    }
    ClearTabMakers();
}

TEST_F(EditorPagesTest, TheFirmPageShowsEveryControlWholeAndItsErrorInRed)
{
    auto page = MakePage<CFirmAdminDlg>();
    page->resize(page->GetPreferredSize() + QSize(7, 7));
    Type(page.get(), 1013, QStringLiteral("17"));
    Type(page.get(), 5219, QStringLiteral("BRENK"));
    Type(page.get(), 5119, QStringLiteral("Brenk Trading Ltd"));
    page->SetStatus(QStringLiteral("Firm not found"), true);
    page->show();
    // The picture is a snapshot, so the fields, status and size must be final before it. Both
    // checks below compare the page's controls with this image.
    const QImage shot = page->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    vornatest::ExpectControlsWholeAndApart(page.get(), shot);
    vornatest::ExpectStatusDrawn(page.get(), shot, QStringLiteral("Firm not found"), true);
}

} // namespace

#include "FirmCache.h"
#include "GlobalCaches.h"

namespace {

// A quote names a firm the firm cache knows: the page takes the firm's row; an update then comes
// back to the cache through the Data Server.
TEST_F(EditorPagesTest, AQuoteOfAKnownFirmFillsFromTheFirmCacheAndAnUpdateComesBack)
{
    FilteredFirmCache cache(true, manager);
    // The cache fills in the background, and the look-up would find no firm before rows arrive.
    // This fatal check stands before the global pointer is changed, so leaving here needs no
    // restoring.
    ASSERT_TRUE(WaitFor([&] { return cache.GetRowCount() > 0; }));
    FilteredFirmCache* const previous = theFirmCache;
    // The page finds the cache through this global. The cache lives on the stack, so the old
    // pointer must be put back before the test ends; the checks in between are non-fatal so that
    // the restore is reached.
    theFirmCache = &cache;

    auto page = MakePage<CFirmAdminDlg>();
    Type(page.get(), 5170, QStringLiteral("keep me")); // the look-up leaves the phone alone
    CFEDataObject quote;
    quote.tableName = QStringLiteral("Quote");
    quote.classTag = QStringLiteral("class_COwnQuoteItem");
    // The quote carries nothing but the firm's name, so the id, full name, city and address
    // expected below can only come from the cache.
    quote.AddColumn(QStringLiteral("firm_name"), CFEDataObject::TypeText8);
    quote.SetCString(0, quote.AddRows(1), QStringLiteral("BRKA"));
    EXPECT_EQ(page->ConsumeData(quote, 0, 0), 1);
    EXPECT_EQ(Edit(page.get(), 1013)->text(), QStringLiteral("1"));
    EXPECT_EQ(Edit(page.get(), 5219)->text(), QStringLiteral("BRKA"));
    EXPECT_EQ(Edit(page.get(), 5119)->text(), QStringLiteral("Alfa Brokers Ltd"));
    EXPECT_EQ(Edit(page.get(), 5068)->text(), QStringLiteral("Moscow"));
    EXPECT_EQ(Edit(page.get(), 5071)->text(), QStringLiteral("BRKA@*"));
    EXPECT_EQ(Edit(page.get(), 5170)->text(), QStringLiteral("keep me"));

    Type(page.get(), 5170, QStringLiteral("+7 495 100-00-00"));
    Type(page.get(), 5178, QStringLiteral("MM"));
    Type(page.get(), 5068, QStringLiteral("Kazan"));
    QTest::mouseClick(GetDlgItemAs<QPushButton>(page.get(), kEditorUpdateButton), Qt::LeftButton);
    EXPECT_EQ(page->StatusText(), QStringLiteral("Firm updated"));
    EXPECT_FALSE(page->StatusAlarm());
    // The status reports the back office's reply at once, but the changed row reaches the cache
    // later, so it is polled. Each try uses a fresh row holding just the key, and the city is read
    // only after the look-up succeeds.
    EXPECT_TRUE(WaitFor([&] {
        FirmRow row(QStringLiteral("BRKA"));
        return cache.FindByKey(row) && row.city == QLatin1String("Kazan");
    }));
    theFirmCache = previous;
}

} // namespace
