// The Workstation page: the composed body byte for byte, the password checks, the rows it takes,
// making a password with the state file, the login sheet's layout and what is printed, and requests
// through the simulator's back office.
#include "AdminEditorsTestSupport.h"
#include "PagePicture.h"
#include "QStringPrinter.h"
#include "CFEDataObject.h"
#include "Controls.h"
#include "FirmCache.h"
#include "GlobalCaches.h"
#include "ListPrint.h"
#include "OffscreenApp.h"
#include "ResourceLibrary.h"
#include "TabPages.h"
#include "UiServices.h"
#include "WksEditor.h"
#include "NewsEditor.h"

#include "Profile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <fstream>
#include <string>

using admineditorstest::Append;
using admineditorstest::Bytes;
using admineditorstest::EditorSimTest;

namespace {

// Finds a line edit by its control id. A missing one is reported with that id and null is
// returned, which Type checks before it writes.
QLineEdit* Edit(QWidget* page, int id)
{
    auto* edit = GetDlgItemAs<QLineEdit>(page, id);
    EXPECT_NE(edit, nullptr) << id;
    return edit;
}

// Replaces the whole text in one step, without key events, so earlier contents do not need
// clearing.
void Type(QWidget* page, int id, const QString& text)
{
    if (QLineEdit* e = Edit(page, id)) e->setText(text);
}

// Puts a firm cache in place for one test and restores the program's afterwards.
struct FirmCacheSwap {
    // The old pointer is saved in the initializer, before the body overwrites it. Declare the swap
    // after the cache it points to: locals go in reverse order, so theFirmCache is put back before
    // that cache is destroyed.
    explicit FirmCacheSwap(FilteredFirmCache* cache) : previous(theFirmCache) { theFirmCache = cache; }
    ~FirmCacheSwap() { theFirmCache = previous; }
    FilteredFirmCache* previous;
};

// Pins the order of the workstation request: action, id, firm id, firm name, name, properties,
// password, extra password, versions, language. The texts are single-byte here, with no marker in
// front, unlike the subject and body of a news item.
TEST(WksEditor, ComposesTheWorkstationRequestByteForByte)
{
    WksEditFields f;
    f.id = QStringLiteral("5");
    // Chosen because it needs two bytes: 258 = 1 * 256 + 2, sent as 2, 1, 0, 0. A swapped byte
    // order would show.
    f.firmId = QStringLiteral("258");
    f.firmName = QStringLiteral("BRKA");
    f.name = QStringLiteral("TRADER9");
    f.properties = QStringLiteral("P");
    // Password and confirmation must match or the checks refuse them. The confirmation itself is
    // not sent: each password stands once in the expected bytes.
    f.password = f.confirm = QStringLiteral("ab#9K");
    f.extraPassword = f.extraConfirm = QStringLiteral("ZQH");
    f.versions = QStringLiteral("6.0.0");
    f.languageId = 2;
    const std::optional<MsgWorkstation> body = f.Compose('U');
    ASSERT_TRUE(body);
    MsgRecord rec;
    CommServMsg msg{};
    ASSERT_TRUE(CommServConstructMsg(&msg));
    ASSERT_TRUE(ComposeEditorRequest(kWorkstationRequestType, *body, "ROOT.BackServ", rec, msg));
    EXPECT_EQ(msg.type, 3);
    EXPECT_EQ(msg.header, 13);
    std::vector<std::uint8_t> want = Bytes({'U', 5, 0, 0, 0, 2, 1, 0, 0});
    Append(want, "BRKA");
    Append(want, "TRADER9");
    Append(want, "P");
    Append(want, "ab#9K");
    Append(want, "ZQH");
    Append(want, "6.0.0");
    // The language takes a single byte at the end, which is why the page refuses a number such as
    // 300.
    want.push_back(2);
    EXPECT_EQ(std::vector<std::uint8_t>(msg.body, msg.body + msg.bodyLength), want);
    CommServDestructMsg(&msg);

    // Texts are cut to their field less one byte.
    f.firmName = QStringLiteral("LONGFIRMNAME");
    const std::optional<MsgWorkstation> cut = f.Compose('N');
    ASSERT_TRUE(cut);
    // Twelve letters are cut to seven, which leaves one byte of the field for the closing zero.
    EXPECT_EQ(std::string(cut->firm_name), "LONGFIR");
    // 4294967296 is one past the largest 32-bit number and would become 0 if it were cut, so
    // Compose gives no request at all.
    f.firmId = QStringLiteral("4294967296");
    EXPECT_FALSE(f.Compose('N')) << "a firm id that names no firm";
}

// When several things are wrong the first check that fails gives the text, so the order is part of
// what the user sees.
TEST(WksEditor, ThePasswordChecksRunInTheirOrder)
{
    struct Case {
        QString password, confirm, extra, extraConfirm;
        QString want;
    };
    const QString e = QString(QChar(0xE9));
    // In the first row both pairs differ, and the password is named. In the second only the extra
    // pair differs. The third shows that an accented letter is refused in the password, the fourth
    // that it is accepted in the extra password. Empty passwords pass.
    const Case cases[] = {
        {"abcde", "abcdf", "x", "y", "Password error"},
        {"abcde", "abcde", "x", "y", "ExtraPwd error"},
        {"abc" + e, "abc" + e, "x", "x", "Password contains incorrect char"},
        {"abcde", "abcde", "x" + e, "x" + e, ""},
        {"", "", "", "", ""},
    };
    for (const Case& c : cases) {
        WksEditFields f;
        f.password = c.password;
        f.confirm = c.confirm;
        f.extraPassword = c.extra;
        f.extraConfirm = c.extraConfirm;
        EXPECT_EQ(f.Check(), c.want) << c.password.toStdString();
    }
}

TEST(WksEditor, AWorkstationRowEmptiesThePasswords)
{
    CFEDataObject data;
    data.tableName = QStringLiteral("Workstation");
    // The order matters: these become columns 3 to 6, after the three numbers, and the SetCString
    // calls below address them by index.
    const char* texts[] = {"firm_name", "name", "properties", "versions"};
    data.AddColumn(QStringLiteral("id"), 7);
    data.AddColumn(QStringLiteral("firmID"), 7);
    data.AddColumn(QStringLiteral("language_id"), 7);
    for (const char* t : texts) data.AddColumn(QString::fromLatin1(t), CFEDataObject::TypeText8);
    const int row = data.AddRows(1);
    data.SetInt(0, row, 44);
    data.SetInt(1, row, 3);
    data.SetInt(2, row, 1);
    data.SetCString(3, row, QStringLiteral("BRKB"));
    data.SetCString(4, row, QStringLiteral("DEALER"));
    data.SetCString(5, row, QStringLiteral("X"));
    data.SetCString(6, row, QStringLiteral("6.1"));

    WksEditFields f;
    // All four are seeded because the row brings no password. Left standing, the passwords of the
    // workstation edited before would be sent with this one.
    f.password = f.confirm = f.extraPassword = f.extraConfirm = QStringLiteral("secret");
    f.Fill(data);
    EXPECT_EQ(f.id, QStringLiteral("44"));
    EXPECT_EQ(f.firmId, QStringLiteral("3"));
    EXPECT_EQ(f.firmName, QStringLiteral("BRKB"));
    EXPECT_EQ(f.name, QStringLiteral("DEALER"));
    EXPECT_EQ(f.properties, QStringLiteral("X"));
    EXPECT_EQ(f.versions, QStringLiteral("6.1"));
    EXPECT_EQ(f.languageId, 1);
    for (const QString* s : {&f.password, &f.confirm, &f.extraPassword, &f.extraConfirm}) EXPECT_TRUE(s->isEmpty());
}

// The sheet is torn at two lines, and the password must stand above the second, so that the part
// below it carries none. The layout is computed as a list of items with positions, which lets the
// test check it without printing.
TEST(WksEditor, TheLoginSheetCarriesThePasswordOnlyAboveTheSecondTearLine)
{
    const SheetMetrics m{1000, 1500, 10, 20, {}};
    LoginSheetData data;
    data.lines = {"WORKSTATION LOGIN", "one", "two", "three", "four", "five"};
    data.firmName = "BRKA";
    data.wksName = "TRADER1";
    data.password = "k7#Qz";
    data.fullName = "Alfa Brokers Ltd";
    const std::vector<SheetItem> items = LoginSheetLayout(m, data);

    // Two rows of 80 dashes from x = 100 at y = 500 and 1000.
    std::size_t dashes500 = 0, dashes1000 = 0;
    // A dash is an item of its own, so a row is counted by its y; the comparison adds 1 when it
    // holds. Eighty dashes of width 10 from x = 100 end at 900.
    for (const SheetItem& i : items)
        if (i.text == QLatin1String("-")) {
            EXPECT_EQ((i.x - 100) % 10, 0);
            dashes500 += i.y == 500;
            dashes1000 += i.y == 1000;
        }
    EXPECT_EQ(dashes500, 80u);
    EXPECT_EQ(dashes1000, 80u);
    // Compares whole items, so a text in the right place with a wrong frame or kind does not
    // count.
    const auto has = [&](const SheetItem& want) { return std::find(items.begin(), items.end(), want) != items.end(); };
    // x0 = (1000 - 17 * 10) / 2 = 415, y0 = (500 - 180) / 2 = 160, y1 = 160 + 1000.
    const SheetItem expected[] = {
        {SheetItem::Text, 415, 160, 0, 0, "WORKSTATION LOGIN"},
        {SheetItem::Text, 415, 220, 0, 0, "Login:"},
        {SheetItem::Text, 515, 220, 0, 0, "BRKA"},
        {SheetItem::Frame, 514, 219, 614, 241, {}},
        {SheetItem::Text, 625, 220, 0, 0, "TRADER1"},
        {SheetItem::Frame, 624, 219, 824, 241, {}},
        {SheetItem::Text, 415, 260, 0, 0, "Password:"},
        {SheetItem::Text, 515, 260, 0, 0, "k7#Qz"},
        {SheetItem::Frame, 514, 259, 824, 281, {}},
        {SheetItem::Text, 415, 320, 0, 0, "one"},
        {SheetItem::Text, 415, 1160, 0, 0, "two"},
        {SheetItem::Text, 545, 1160, 0, 0, "Alfa Brokers Ltd"},
        {SheetItem::Text, 515, 1200, 0, 0, "BRKA"},
        {SheetItem::Text, 615, 1200, 0, 0, "TRADER1"},
        {SheetItem::Text, 415, 1240, 0, 0, "three"},
        {SheetItem::Text, 415, 1280, 0, 0, "four"},
        {SheetItem::Text, 695, 1280, 0, 0, "TRADER1"},
        {SheetItem::Text, 415, 1320, 0, 0, "five"},
    };
    // Rows are whole line heights from the part's start: the login row is 160 + 3 * 20 = 220, the
    // password row 160 + 5 * 20 = 260. A frame lies one unit outside its text: text at 515, 220
    // gives a top left of 514, 219 and a bottom of 220 + 20 + 1 = 241.
    for (const SheetItem& want : expected) EXPECT_TRUE(has(want)) << want.text.toStdString() << " " << want.x << "," << want.y;
    // The list above proves that the password is at y = 260; counting it over all items proves
    // that it stands nowhere else.
    EXPECT_EQ(std::count_if(items.begin(), items.end(), [](const SheetItem& i) { return i.text == "k7#Qz"; }), 1);

    // The envelope label is made from the same data but holds just the full name and, two lines
    // lower, the workstation. Comparing the entire list keeps a password from slipping in.
    const std::vector<SheetItem> label = EnvelopeLabelLayout(m, data);
    EXPECT_EQ(label, (std::vector<SheetItem>{{SheetItem::Text, 100, 150, 0, 0, "Alfa Brokers Ltd"},
                                             {SheetItem::Text, 100, 190, 0, 0, "TRADER1"}}));
}

// Long fixed lines and a long full name: each goes on in the rows below, every row ends by the tear
// lines' right end (900 here), and no word is lost.
TEST(WksEditor, LongSheetTextsGoOnBelowInsideThePage)
{
    const SheetMetrics m{1000, 1500, 10, 20, {}};
    LoginSheetData data;
    const QString keep = QStringLiteral("Keep this part in a safe place and change the password at the first login.");
    const QString full = QStringLiteral("Alfa Brokers International Investment Company Limited");
    data.lines = {"WORKSTATION LOGIN", keep, "Firm:", "The login above the tear line belongs to this workstation.",
                  "Workstation:", "Please sign this part and return it to the exchange."};
    data.fullName = full;
    const std::vector<SheetItem> items = LoginSheetLayout(m, data);
    for (const SheetItem& i : items) {
        if (i.kind == SheetItem::Text) {
            // The right end of a row is its x plus 10 for each character. Past 900 it would stick
            // out beyond the tear lines.
            EXPECT_LE(i.x + 10 * i.text.size(), 900) << i.text.toStdString();
        }
    }

    // The rows of a text at x from y on, one line height apart, up to the next fixed row.
    const auto rowsFrom = [&](int x, int y, int most) {
        QStringList rows;
        // Steps down one line height at a time and stops at the first height with no text at this
        // x, or after most rows. Matching x exactly keeps the neighbouring columns out.
        for (bool more = true; more && rows.size() < most; y += m.lh) {
            more = false;
            for (const SheetItem& i : items)
                if (i.kind == SheetItem::Text && i.x == x && i.y == y) {
                    rows << i.text;
                    more = true;
                }
        }
        return rows;
    };
    // x0 = 415; the upper part's line 1 at y0 + 8 lh = 320, the lower part from y1 = 1160.
    const QStringList keepRows = rowsFrom(415, 320, 9);
    // From 415 to 900 there is room for 48 characters. The first row takes 45, up to "change the",
    // because "password" would bring it to 54; the remaining 28 fill the second row.
    EXPECT_EQ(keepRows.size(), 2);
    // Joining the rows with single blanks must give back the original, so a lost, doubled or split
    // word would show.
    EXPECT_EQ(keepRows.join(QLatin1Char(' ')), keep);
    // The name starts further right, at 545, which leaves 35 characters. "Alfa Brokers
    // International" takes 26, and "Investment" would make it 37, so it goes on below.
    EXPECT_EQ(rowsFrom(545, 1160, 2).join(QLatin1Char(' ')), full);
    // Two rows at most, because the next fixed text starts at 1240 + 2 * 20 = 1280 in the same
    // column and would otherwise be read as part of this one.
    EXPECT_EQ(rowsFrom(415, 1240, 2).join(QLatin1Char(' ')), data.lines[3]);
    EXPECT_EQ(rowsFrom(415, 1320, 9).join(QLatin1Char(' ')), data.lines[5]);

    // A word wider than the room is cut; an empty text is one empty row.
    EXPECT_EQ(WrapSheetText(m, QStringLiteral("ab ABCDEFGHIJ"), 40), (QStringList{"ab", "ABCD", "EFGH", "IJ"}));
    EXPECT_EQ(WrapSheetText(m, QString(), 40), QStringList{QString()});
}

// The print dialog as a test wants it, counting how often it is offered and noting the file each
// offer proposes; a confirmed offer prints to the next file of choose, else to pdf when set, else to
// the proposed file.
class StubDialogs final : public DialogService {
public:
    bool RunPrintDialog(QWidget*, QPrinter& printer) override
    {
        ++offered;
        // Noted before the stub changes the printer, so it is the name the page proposed and not
        // the one the test picks.
        proposed.push_back(printer.outputFileName());
        // A declined offer is still counted, and the printer is left as it came.
        if (!confirm) return false;
        QString file = pdf;
        if (!choose.empty()) {
            file = choose.front();
            // Each entry of choose serves one confirmed offer. With one entry and two print jobs,
            // the second job falls back to pdf or to the proposed file.
            choose.erase(choose.begin());
        }
        if (file.isEmpty()) return true;
        // The PDF format makes the printer write to the named file, so no device is needed.
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        return true;
    }
    // Declining is the default: tests that merely count offers print nothing.
    bool confirm = false;
    int offered = 0;
    QString pdf;
    std::vector<QString> proposed, choose;
};

// Gives every test its own folder for the state file and the printed files, and puts the stub in
// the place of the program's print dialog. Pages from MakePage use a state file in that folder and
// a fixed key.
class WksPageTest : public EditorSimTest {
protected:
    void SetUp() override
    {
        EditorSimTest::SetUp();
        ASSERT_TRUE(temp.isValid());
        // The program keeps a pointer to the stub, which is a member of this fixture. TearDown
        // therefore has to take it out before the fixture goes away.
        SetDialogService(&dialogs);
        dialogs.pdf = temp.filePath(QStringLiteral("sheet.pdf"));
    }
    void TearDown() override
    {
        SetDialogService(nullptr);
        EditorSimTest::TearDown();
    }

    std::unique_ptr<CWksAdminDlg> MakePage()
    {
        auto page = std::make_unique<CWksAdminDlg>();
        EXPECT_TRUE(page->CreatePage(nullptr));
        // Points the page at the test's folder, so no state file of the user is read or rewritten.
        page->SetStateFilePath(StatePath());
        WksInstallation installation;
        installation.key = PasswordKey{1, 2, 3, 4, 5, 6, 7, 8};
        // Making a password puts this text into both extra password fields.
        installation.extraPassword = "ZQH";
        page->SetInstallation(installation);
        return page;
    }
    std::string StatePath() const { return temp.filePath(QStringLiteral("rnd")).toStdString(); }
    void WriteState(const std::string& bytes)
    {
        // Binary, so the bytes reach the file unchanged on every platform. The stream closes at
        // the end of the function, and the page opened afterwards finds the complete state.
        std::ofstream out(StatePath(), std::ios::binary);
        out << bytes;
    }
    QByteArray ReadState() const
    {
        QFile f(QString::fromStdString(StatePath()));
        // A file that cannot be opened reads as empty, so a missing and an empty state look alike
        // here; tests that care check for existence or for the size of 12.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir temp;
    StubDialogs dialogs;
};

// The same checks as in the test of the fields, now through the page: the text must appear in the
// status, the page must stay usable and the typed passwords must stay.
TEST_F(WksPageTest, AFailedCheckShowsItsTextAndSendsNothing)
{
    const QString e = QString(QChar(0xE9));
    struct Case {
        QString password, confirm, extra, extraConfirm;
        const char* want;
    };
    const Case cases[] = {{"abcde", "abcdX", "", "", "Password error"},
                          {"abcde", "abcde", "ZQH", "ZQX", "ExtraPwd error"},
                          {"abcd" + e, "abcd" + e, "", "", "Password contains incorrect char"}};
    auto page = MakePage();
    for (const Case& c : cases) {
        // All the fields are set in each round, since the page is shared and keeps what the round
        // before typed.
        Type(page.get(), 5119, QStringLiteral("TRADER9"));
        Type(page.get(), 1022, c.password);
        Type(page.get(), 5179, c.confirm);
        Type(page.get(), 5110, c.extra);
        Type(page.get(), 5111, c.extraConfirm);
        EXPECT_EQ(page->SendRequest('N'), 0);
        EXPECT_EQ(page->StatusText(), QLatin1String(c.want));
        EXPECT_TRUE(page->isEnabled());
        EXPECT_EQ(Edit(page.get(), 1022)->text(), c.password) << "the fields are kept";
        EXPECT_EQ(Edit(page.get(), 5179)->text(), c.confirm);
    }
    // A language the one-byte field cannot carry.
    vornatest::Boxes().Clear();
    // The passwords from the last case would fail their own check first and the language would not
    // be reached.
    Type(page.get(), 1022, QString());
    Type(page.get(), 5179, QString());
    Type(page.get(), 5132, QStringLiteral("300"));
    EXPECT_EQ(page->SendRequest('N'), 0);
    // The language is refused with a message box, not with a text in the status.
    ASSERT_EQ(vornatest::Boxes().Taken().size(), 1u);
    // Covers the whole test: none of the four attempts above reached the desk.
    EXPECT_TRUE(BackServ().Desk().Received().empty());
}

TEST_F(WksPageTest, AnAccentedExtraPasswordIsSentAndTheReplyFillsTheId)
{
    // An accented letter is allowed here, while the same letter in the password is refused.
    const QString extra = QStringLiteral("Z") + QChar(0xE9);
    auto page = MakePage();
    Type(page.get(), 5113, QStringLiteral("1"));
    Type(page.get(), 5114, QStringLiteral("BRKA"));
    Type(page.get(), 5119, QStringLiteral("TRADER9"));
    Type(page.get(), 1022, QStringLiteral("ab#9K"));
    Type(page.get(), 5179, QStringLiteral("ab#9K"));
    Type(page.get(), 5110, extra);
    Type(page.get(), 5111, extra);
    QTest::mouseClick(GetDlgItemAs<QPushButton>(page.get(), kEditorOkButton), Qt::LeftButton);
    const auto got = BackServ().Desk().Received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, 3);
    MsgRecord rec;
    ASSERT_EQ(rec.SetBody(got[0].body.data(), static_cast<std::uint32_t>(got[0].body.size())), 0);
    MsgWorkstation body;
    ASSERT_EQ(UnpackMsgWorkstation(rec, body), 0);
    EXPECT_EQ(body.msg_action, 'N');
    EXPECT_EQ(body.firmID, 1u);
    EXPECT_EQ(std::string(body.name), "TRADER9");
    EXPECT_EQ(std::string(body.password), "ab#9K");
    // Two bytes for two characters. As UTF-8 the accented letter would take two by itself and make
    // it three.
    EXPECT_EQ(std::string(body.extra_pwd).size(), 2u) << "the accented letter goes out in the code page";
    EXPECT_EQ(page->StatusText(), QStringLiteral("Workstation created"));
    EXPECT_FALSE(page->StatusAlarm());
    // The field was empty before the send, so a number in it came with the reply.
    EXPECT_NE(Edit(page.get(), 1013)->text().toUInt(), 0u);
}

TEST_F(WksPageTest, AFirmRowSetsOnlyTheFirmNameAndId)
{
    FilteredFirmCache cache(true, manager);
    // The cache fills from the manager after it is made. Looking up a firm before its rows are
    // there would find no id.
    ASSERT_TRUE(WaitFor([&] { return cache.GetRowCount() > 0; }));
    const FirmCacheSwap swap(&cache);

    auto page = MakePage();
    Type(page.get(), 5119, QStringLiteral("KEEP"));
    Type(page.get(), 1022, QStringLiteral("pw"));
    CFEDataObject firm;
    // The dropped row has a name but no id column. The id 1 expected below can therefore come only
    // from looking BRKA up in the firm cache.
    firm.tableName = QStringLiteral("Firm");
    firm.AddColumn(QStringLiteral("firm_name"), CFEDataObject::TypeText8);
    firm.SetCString(0, firm.AddRows(1), QStringLiteral("BRKA"));
    // An old error, set so that the test can see the accepted row clear it.
    page->SetStatus(QStringLiteral("old"), true);
    EXPECT_EQ(page->ConsumeData(firm, 0, 0), 1);
    EXPECT_EQ(Edit(page.get(), 5114)->text(), QStringLiteral("BRKA"));
    EXPECT_EQ(Edit(page.get(), 5113)->text(), QStringLiteral("1"));
    EXPECT_EQ(Edit(page.get(), 5119)->text(), QStringLiteral("KEEP"));
    EXPECT_EQ(Edit(page.get(), 1022)->text(), QStringLiteral("pw"));
    EXPECT_TRUE(page->StatusText().isEmpty());
}

// Tells whether the password is made up of the allowed characters. It is also true for an empty
// one, so callers check the length separately.
bool FromAlphabet(const QString& password)
{
    const QString alphabet = QString::fromLatin1(kWorkstationPasswordAlphabet);
    return std::all_of(password.begin(), password.end(), [&](QChar c) { return alphabet.contains(c); });
}

TEST_F(WksPageTest, MakingAPasswordRewritesTheStateFileAndOffersBothPrintJobs)
{
    // A state of twelve bytes. The literal is split because A to F are hex digits and would be
    // read as part of the escape before them.
    WriteState(std::string("\x01\x02\x03\x04" "ABCDEFGH", 12));
    auto page = MakePage();
    Type(page.get(), 5114, QStringLiteral("BRKA"));
    Type(page.get(), 5119, QStringLiteral("TRADER1"));

    // The stub declines both offers here, which must not stop the page from making the password
    // and filling the fields.
    page->OnMakePassword();
    const QString first = Edit(page.get(), 1022)->text();
    EXPECT_EQ(first.size(), 5);
    EXPECT_TRUE(FromAlphabet(first)) << first.toStdString();
    EXPECT_EQ(Edit(page.get(), 5179)->text(), first);
    EXPECT_EQ(Edit(page.get(), 5110)->text(), QStringLiteral("ZQH"));
    EXPECT_EQ(Edit(page.get(), 5111)->text(), QStringLiteral("ZQH"));
    // The password made stays hidden on the screen; it is read here through the edit's text.
    EXPECT_EQ(Edit(page.get(), 1022)->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialogs.offered, 2) << "cancelling the sheet still offers the label";
    const QByteArray afterFirst = ReadState();
    EXPECT_EQ(afterFirst.size(), 12);
    EXPECT_NE(afterFirst, QByteArray("\x01\x02\x03\x04" "ABCDEFGH", 12));
    EXPECT_FALSE(afterFirst.contains(first.toLatin1())) << "the state file holds no password";

    // The second password starts from the state the first one wrote back. If the file were not
    // rewritten, the generator would begin from the same state again.
    page->OnMakePassword();
    EXPECT_NE(Edit(page.get(), 1022)->text(), first);
    EXPECT_NE(ReadState(), afterFirst);
    EXPECT_EQ(dialogs.offered, 4);
}

// The page as the program makes it, where no state file was ever made: the first password makes
// "rnd" beside the user's profile.
TEST_F(WksPageTest, FirstPasswordMakesTheStateFileBesideTheProfile)
{
    const std::string saved = AppProfilePath();
    // The state file is looked for in the folder of this profile, so the page must arrive at the
    // same path as StatePath.
    SetAppProfilePath(temp.filePath(QStringLiteral("USER.ini")).toStdString());
    // Made directly and not by MakePage, which would set the state path and bypass the default
    // tested here.
    auto page = std::make_unique<CWksAdminDlg>();
    ASSERT_TRUE(page->CreatePage(nullptr));
    WksInstallation installation;
    installation.key = PasswordKey{1, 2, 3, 4, 5, 6, 7, 8};
    installation.extraPassword = "ZQH";
    page->SetInstallation(installation);
    EXPECT_EQ(page->StateFilePath(), StatePath());
    // Makes sure that the file is absent first; the twelve bytes found later were then created by
    // the page.
    ASSERT_FALSE(QFile::exists(QString::fromStdString(StatePath())));

    page->OnMakePassword();
    // The profile path is shared by the whole program, so it is put back before the checks.
    SetAppProfilePath(saved);
    EXPECT_TRUE(page->StatusText().isEmpty()) << page->StatusText().toStdString();
    const QString password = Edit(page.get(), 1022)->text();
    EXPECT_EQ(password.size(), 5);
    EXPECT_TRUE(FromAlphabet(password)) << password.toStdString();
    EXPECT_EQ(ReadState().size(), 12);
    EXPECT_EQ(dialogs.offered, 2);
}

TEST_F(WksPageTest, WithoutAReadableStateFile)
{
    auto page = MakePage();
    Type(page.get(), 1022, QStringLiteral("old"));
    // A state file that cannot be opened (its folder is missing): nothing is made or printed.
    page->SetStateFilePath(temp.filePath(QStringLiteral("missing/rnd")).toStdString());
    // The folder is missing, so the file cannot be created either. This differs from a missing
    // file in an existing folder, where the first password creates it.
    page->OnMakePassword();
    EXPECT_EQ(page->StatusText(), QStringLiteral("Unable to open file 'rnd'"));
    EXPECT_EQ(dialogs.offered, 0) << "nothing is printed";
    EXPECT_EQ(Edit(page.get(), 1022)->text(), QStringLiteral("old"));
    page->SetStateFilePath(StatePath());

    // A state that cannot be loaded: reported, and the fields as they are still go to the printer.
    WriteState("short");
    // Five bytes where a state has twelve. The file opens but cannot be loaded, so the old
    // password stays, and both print jobs are offered with it.
    page->OnMakePassword();
    EXPECT_EQ(page->StatusText(), QStringLiteral("crypt_keygen_load failed"));
    EXPECT_EQ(Edit(page.get(), 1022)->text(), QStringLiteral("old"));
    EXPECT_EQ(dialogs.offered, 2);

    // Without the generator's key nothing is made.
    auto bare = std::make_unique<CWksAdminDlg>();
    ASSERT_TRUE(bare->CreatePage(nullptr));
    bare->SetStateFilePath(StatePath());
    WksInstallation none;
    // The installation carries a reason instead of a key, and the page shows that reason as its
    // status.
    none.error = "no key";
    bare->SetInstallation(none);
    // The state file still holds the five bad bytes. Seeing "no key" and not the load error shows
    // that the key is checked before the state is loaded.
    bare->OnMakePassword();
    EXPECT_EQ(bare->StatusText(), QStringLiteral("no key"));
    EXPECT_EQ(dialogs.offered, 2);
}

TEST_F(WksPageTest, ThePrintedSheetHasThePasswordAboveTheTearAndTheLabelNone)
{
    FilteredFirmCache cache(true, manager);
    ASSERT_TRUE(WaitFor([&] { return cache.GetRowCount() > 0; }));
    const FirmCacheSwap swap(&cache);

    // The fixed texts of the sheet, such as its heading, come from the resources, which are
    // released again at the end.
    ASSERT_TRUE(LoadResourceFile(QStringLiteral(VORNA_RESOURCE_FILE)));
    WriteState(std::string(12, '\x11'));
    dialogs.confirm = true;
    auto page = MakePage();
    std::vector<std::vector<SheetItem>> jobs;
    // The observer receives the items of a job together with its number: 1 for the sheet, 2 for
    // the label. Reading the items is far simpler than reading the PDF.
    page->SetPrintObserver([&](int job, const std::vector<SheetItem>& items) {
        EXPECT_EQ(job, static_cast<int>(jobs.size()) + 1);
        jobs.push_back(items);
    });
    Type(page.get(), 5114, QStringLiteral("BRKA"));
    Type(page.get(), 5119, QStringLiteral("TRADER1"));
    page->OnMakePassword();
    ASSERT_EQ(jobs.size(), 2u);
    const QString password = Edit(page.get(), 1022)->text();
    ASSERT_EQ(password.size(), 5);

    int secondTear = 0;
    // Both tear lines are made of dashes, and the lower one has the greater y, so the maximum is
    // the second line.
    for (const SheetItem& i : jobs[0])
        if (i.text == QLatin1String("-")) secondTear = std::max(secondTear, i.y);
    // Without any dashes the value would still be 0, and the comparison below would have no line
    // to measure against.
    ASSERT_GT(secondTear, 0);
    int passwords = 0;
    for (const SheetItem& i : jobs[0]) {
        if (i.text != password) continue;
        ++passwords;
        EXPECT_LT(i.y, secondTear);
    }
    EXPECT_EQ(passwords, 1);
    const auto hasText = [](const std::vector<SheetItem>& items, const QString& t) {
        return std::any_of(items.begin(), items.end(), [&](const SheetItem& i) { return i.text == t; });
    };
    // The full name is typed nowhere in this test; the page is given just the short name BRKA.
    EXPECT_TRUE(hasText(jobs[0], QStringLiteral("Alfa Brokers Ltd")));
    EXPECT_TRUE(hasText(jobs[0], QStringLiteral("WORKSTATION LOGIN")));
    EXPECT_TRUE(hasText(jobs[1], QStringLiteral("Alfa Brokers Ltd")));
    EXPECT_TRUE(hasText(jobs[1], QStringLiteral("TRADER1")));
    EXPECT_FALSE(hasText(jobs[1], password));
    // With choose empty both jobs go to this one file, so the check asks no more than that
    // something was written.
    EXPECT_GT(QFile(dialogs.pdf).size(), 0);
    FreeResourceLibrary();
}

// Printing to a file: the sheet proposes its own file, and the label its own beside the file the
// sheet went to, never the sheet's (printing the label there would overwrite the password sheet).
TEST_F(WksPageTest, EachPrintJobProposesItsOwnFile)
{
    QPrinter& printer = ApplicationPrinter();
    printer.setOutputFormat(QPrinter::PdfFormat);
    // Stands for a list printed before: the program's one printer keeps its file name, and the
    // sheet's proposal takes its folder from there. The folder is not created, since nothing is
    // printed into it.
    printer.setOutputFileName(temp.filePath(QStringLiteral("earlier/list.pdf")));
    WriteState(std::string(12, '\x22'));
    dialogs.confirm = true;
    // With pdf empty and one entry in choose, the second offer accepts the proposed name as it is.
    dialogs.pdf.clear();
    const QString sheet = temp.filePath(QStringLiteral("chosen/sheet.pdf"));
    dialogs.choose = {sheet}; // the user picks a file for the sheet and takes what the label proposes
    // The folder has to exist before printing, because the PDF is created in it.
    ASSERT_TRUE(QDir(temp.path()).mkpath(QStringLiteral("chosen")));
    auto page = MakePage();
    Type(page.get(), 5114, QStringLiteral("BRKA"));
    Type(page.get(), 5119, QStringLiteral("DEALER/2"));
    page->OnMakePassword();
    ASSERT_EQ(dialogs.proposed.size(), 2u);
    // The slash in DEALER/2 would start a subfolder, so it becomes an underscore in the file name.
    EXPECT_EQ(dialogs.proposed[0], temp.filePath(QStringLiteral("earlier/BRKA DEALER_2 login sheet.pdf")));
    EXPECT_EQ(dialogs.proposed[1], temp.filePath(QStringLiteral("chosen/BRKA DEALER_2 label.pdf")));
    EXPECT_GT(QFile(sheet).size(), 0) << "the sheet is kept";
    EXPECT_GT(QFile(dialogs.proposed[1]).size(), 0);

    // With no earlier file the current folder is used, and empty firm and workstation names leave
    // just "label.pdf", without blanks in front.
    EXPECT_EQ(SheetFileName(QString(), 2, QString(), QString()), QDir::current().filePath(QStringLiteral("label.pdf")));
}

TEST_F(WksPageTest, CancelEmptiesEveryField)
{
    auto page = MakePage();
    for (int id : {1013, 5110, 5111, 5113, 5114, 5119, 5177, 5178, 1022, 5179}) Type(page.get(), id, QStringLiteral("x"));
    // The language is a number, so Cancel sets it to 0 while the text fields become empty. It is
    // kept out of the list for that reason.
    Type(page.get(), 5132, QStringLiteral("4"));
    page->SetStatus(QStringLiteral("Password error"), true);
    page->OnCancel();
    for (int id : {1013, 5110, 5111, 5113, 5114, 5119, 5177, 5178, 1022, 5179}) EXPECT_TRUE(Edit(page.get(), id)->text().isEmpty()) << id;
    EXPECT_EQ(Edit(page.get(), 5132)->text(), QStringLiteral("0"));
    EXPECT_TRUE(page->StatusText().isEmpty());
}

TEST_F(WksPageTest, BothPagesComeOutOfTheLowerStripByTitle)
{
    // The makers are shared by the whole program. Clearing them first means that the pages found
    // below come from this registration, and clearing them at the end leaves none behind for other
    // tests.
    ClearTabMakers();
    RegisterAdminEditorPages2();
    struct Case {
        const char* dialogClass;
        std::uint16_t command;
        const char* title;
        const char* stripTitle;
    };
    const Case cases[] = {{"CNewsAdminDlg", 5303, "News", " News  "}, {"CWksAdminDlg", 5318, "Wks", " Wks  "}};
    for (const Case& c : cases) {
        const LowerTabInfo* info = nullptr;
        // Looks the entry up by class name rather than by position, so the order of the strip can
        // change without breaking the test.
        for (const LowerTabInfo& i : LowerTabTable())
            if (QString::fromLatin1(i.dialogClass) == QLatin1String(c.dialogClass)) info = &i;
        ASSERT_NE(info, nullptr) << c.dialogClass;
        // The strip's table has blanks around the title, while the page's own title has none.
        EXPECT_EQ(info->title, QLatin1String(c.stripTitle));
        // The maker is called with a null first member and hands over a new page, which the
        // unique_ptr then owns.
        std::unique_ptr<CFECurDlg> page(MakeLowerTabPage(LowerTabContext{nullptr, *info, false}));
        ASSERT_NE(page, nullptr) << c.dialogClass;
        EXPECT_NE(dynamic_cast<CAdminEditorDlg*>(page.get()), nullptr) << c.dialogClass;
        EXPECT_EQ(page->GetCommandId(), c.command);
        EXPECT_EQ(page->GetTitle(), QLatin1String(c.title));
        // The class name doubles as the settings key, so renaming it would also change where the
        // page's settings are looked up.
        EXPECT_EQ(page->GetSettingsKey(), QLatin1String(c.dialogClass));
        const QSize size = page->GetPreferredSize();
        EXPECT_GT(size.width(), 0) << c.dialogClass;
        EXPECT_GT(size.height(), 0) << c.dialogClass;
    }
    ClearTabMakers();
}

TEST_F(WksPageTest, TheWorkstationPageShowsEveryControlWholeAndItsErrorInRed)
{
    auto page = MakePage();
    page->resize(page->GetPreferredSize() + QSize(7, 7));
    Type(page.get(), 1013, QStringLiteral("12"));
    Type(page.get(), 5113, QStringLiteral("1"));
    Type(page.get(), 5114, QStringLiteral("BRKA"));
    Type(page.get(), 5119, QStringLiteral("TRADER1"));
    Type(page.get(), 5177, QStringLiteral("6.0.0"));
    Type(page.get(), 1022, QStringLiteral("k7#Qz"));
    // Differs from the password in its last letter, which fits the error shown. The status is set
    // by hand, so no send is needed.
    Type(page.get(), 5179, QStringLiteral("k7#Qy"));
    page->SetStatus(QStringLiteral("Password error"), true);
    page->show();
    const QImage shot = page->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    vornatest::ExpectControlsWholeAndApart(page.get(), shot);
    // The last argument repeats the alarm flag given to SetStatus, so the picture is checked for
    // an error and not for a plain message.
    vornatest::ExpectStatusDrawn(page.get(), shot, QStringLiteral("Password error"), true);
}

} // namespace
