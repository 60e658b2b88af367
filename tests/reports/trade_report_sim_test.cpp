// The trade report page against the simulator: filing reports on both routes, refusals, the
// failure beep, the watched report's status change, and a screenshot.
#include "PagePicture.h"
#include "TradeReportDlg.h"

#include "CFEDataObject.h"
#include "CommConnection.h"
#include "GlobalCaches.h"
#include "QtPump.h"
#include "ReportItems.h"
#include "TradeReportPrint.h"
#include "OptionPagesPrint.h"
#include "Controls.h"
#include "NumericEdit.h"
#include "RequestCycle.h"
#include "SimDsFixture.h"
#include "VoiceNotices.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QPrinter>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace {

// Builds an instrument row in which only the id, the name and the type differ between instruments.
// The type matters most to the tests: FakeLookups gives 2104 to SBER and 52 to GAZP, and that
// sends their reports down different routes.
IssueRow Issue(std::uint32_t id, const char* name, std::uint32_t type)
{
    IssueRow r(QString::fromLatin1(name));
    r.id = id;
    r.type = type;
    r.full_name = QString::fromLatin1(name) + QStringLiteral(" ordinary");
    r.currency = QStringLiteral("RUB");
    r.price_currency = QStringLiteral("RUB");
    r.depo_accounts = QStringLiteral("DEP");
    r.issue_type = 12;
    return r;
}

// Stands in for the reference data with fixed answers, so the values the tests expect can be
// traced back to here: "Broker One", the pair currencies, the 900 free securities. The lambdas
// capture nothing, so the struct stays valid after this function returns. Changing an answer means
// changing the tests that rely on it.
TradeReportLookups FakeLookups()
{
    TradeReportLookups l;
    l.issue = [](const QString& name) -> std::optional<IssueRow> {
        if (name == QStringLiteral("SBER")) return Issue(2, "SBER", 2104); // back-server route
        if (name == QStringLiteral("GAZP")) return Issue(1, "GAZP", 52);   // checked route
        return std::nullopt;
    };
    // TEST is also the login firm and has no full name set; BRK1 is the usual counterparty. "CS"
    // is not listed, yet a report against it is filed, so the page must accept that contra without
    // a firm row.
    l.firm = [](const QString& name) -> std::optional<FirmRow> {
        if (name == QStringLiteral("TEST")) return FirmRow(name, 10);
        if (name == QStringLiteral("BRK1")) {
            FirmRow r(name, 11);
            r.full_name = QStringLiteral("Broker One");
            return r;
        }
        return std::nullopt;
    };
    l.loginFirm = [] { return QStringLiteral("TEST"); };
    // USD is offered in the currency list but has no rate: the answer for it is an empty string.
    l.rate = [](const QString& c) { return c == QStringLiteral("RUB") ? QStringLiteral("1") : QString(); };
    l.issues = [] { return QStringList{QStringLiteral("GAZP"), QStringLiteral("SBER")}; };
    l.firms = [] { return QStringList{QStringLiteral("BRK1"), QStringLiteral("TEST")}; };
    l.currencies = [] { return QStringList{QStringLiteral("RUB"), QStringLiteral("USD")}; };
    // The order counts for a signed instrument: KIV comes first, and it is what the schema box
    // shows once GAZP is filled in.
    l.schemas = [](bool isSigned, const QString&) {
        return isSigned ? QStringList{QStringLiteral("KIV"), QStringLiteral("T+N")} : QStringList{QStringLiteral("PVD")};
    };
    l.schemaDays = [](const QString&) { return QStringLiteral("2"); };
    l.customers = [](const QString&, const QString&, const QString&) { return QStringList{QStringLiteral("CUST1")}; };
    l.defaultCustomer = [](const QString&, const QString&) { return QStringLiteral("CUST1"); };
    // The two customers differ in currency and depository account, so switching from CUST1 to
    // CUSTU must change the pay currency from RUB to USD. Any other code has no pair, which is the
    // case the customer NOPAIR exercises.
    l.pair = [](const QString& code) -> std::optional<TradeReportLookups::Pair> {
        if (code == QStringLiteral("CUST1")) return TradeReportLookups::Pair{"RUB", "NKC", "DEP", "DA1", "NKC", "BA1"};
        if (code == QStringLiteral("CUSTU")) return TradeReportLookups::Pair{"USD", "NKC", "DEP", "DA2", "NKC", "BA2"};
        return std::nullopt;
    };
    // Free securities exist for GAZP on account DA1, the one in CUST1's pair. CUSTU's pair names
    // DA2, which finds nothing, so the free quantity must go blank for that customer.
    l.asset = [](char type, const QString& name, const QString& code, const QString& num)
        -> std::optional<TradeReportLookups::Asset> {
        if (type == 'I' && name == QStringLiteral("GAZP") && code == QStringLiteral("DEP") && num == QStringLiteral("DA1"))
            return TradeReportLookups::Asset{7, QStringLiteral("900")};
        return std::nullopt;
    };
    // "S" settles the currency by giving a single one. Other letters give a comma-separated
    // choice, as with the "P" of the quote test, which leaves two entries in the currency box.
    l.payCurrency = [](const QString& letter) {
        return letter == QStringLiteral("S") ? QStringLiteral("RUB") : QStringLiteral("RUB,USD");
    };
    // A fixed clock, 3 June 2024 at 10:00, keeps whatever the page derives from the server time
    // independent of the day the tests run.
    l.serverNow = [] {
        PackedTime t;
        t.year = 2024;
        t.month = 6;
        t.day = 3;
        t.hour = 10;
        return t;
    };
    return l;
}

// Records the notices posted to the voice program, and builds messages as the session does.
class RecordingMessaging final : public RequestMessaging {
public:
    // Holds on to the session through the inner object, so the session has to outlive this one;
    // the fixture destroys this object before its base tears down.
    explicit RecordingMessaging(CommServSession& session) : inner_(session) {}
    int ConstructMsg(CommServMsg* m) override { return inner_.ConstructMsg(m); }
    void DestructMsg(CommServMsg* m) override { inner_.DestructMsg(m); }
    // Requests that expect a reply do go through to the session, so filing a report is a real
    // exchange with the simulator.
    int SendMsg(CommServMsg* request, CommServMsg* reply) override { return inner_.SendMsg(request, reply); }
    // Unlike the other calls, a post is not forwarded: its type is noted and 1 is returned. Beeps
    // can thus be counted without a voice program running.
    int PostMsg(CommServMsg* request) override
    {
        std::lock_guard lock(mutex_);
        types_.push_back(request->type);
        return 1;
    }
    // Returns a copy made under the lock, so the caller can walk through it while further posts
    // are being added.
    std::vector<std::uint16_t> Types()
    {
        std::lock_guard lock(mutex_);
        return types_;
    }

private:
    SessionRequestMessaging inner_;
    // Guards types_, in PostMsg as well as in Types.
    std::mutex mutex_;
    std::vector<std::uint16_t> types_;
};

class TradeReportPageTest : public vornatest::SimDsFixture {
protected:
    // The order matters: the base fixture comes first because the session and manager used below
    // are its own, and the recorder is installed before the page exists so that no notice escapes
    // it. The closing OnCancel makes the test start from a cleared form.
    void SetUp() override
    {
        SimDsFixture::SetUp();
        CommConnection::SetNames(QStringLiteral("TEST"), QStringLiteral("U1"));
        messaging = std::make_unique<RecordingMessaging>(session);
        SetRequestMessaging(messaging.get());
        page = std::make_unique<CTradeDlg>(nullptr, manager);
        page->SetSession(&session);
        page->SetLookups(FakeLookups());
        page->OnCancel();
    }
    // Undoes SetUp in reverse. The page goes first because it works with the messaging, the
    // session and the manager. The global messaging pointer is cleared before the recorder is
    // destroyed, or it would be left dangling.
    void TearDown() override
    {
        page.reset();
        SetRequestMessaging(nullptr);
        messaging.reset();
        CommConnection::SetNames(QString(), QString());
        SimDsFixture::TearDown();
    }

    // A missing control is reported with its id, but the test is not stopped: gtest's ASSERT
    // macros need a void function. The null pointer is still returned, so a caller that uses it at
    // once will crash right after the message.
    template <class T> T* Item(int id)
    {
        T* w = GetDlgItemAs<T>(page.get(), id);
        EXPECT_NE(w, nullptr) << id;
        return w;
    }

    // Finds the control as a plain line edit and then casts it, so a wrong id and a control of the
    // wrong class give separate failures.
    NumericEdit* Numeric(int id)
    {
        auto* e = dynamic_cast<NumericEdit*>(Item<QLineEdit>(id));
        EXPECT_NE(e, nullptr) << id;
        return e;
    }

    // Types a report into the page as a user would.
    void Fill(const char* issue, const char* contra, const char* price, const char* qty, bool purchase = true)
    {
        // The instrument goes in first, and its handler is called directly, because it decides
        // what the rest of the form allows: for a signed instrument such as GAZP the currency box
        // is disabled by the time it is checked below.
        auto* issueCombo = Item<QComboBox>(5127);
        issueCombo->setEditText(QString::fromLatin1(issue));
        page->OnIssueChange();
        (purchase ? Item<QRadioButton>(5062) : Item<QRadioButton>(5188))->click();
        Item<QComboBox>(5076)->setEditText(QString::fromLatin1(contra));
        // The currency of a signed instrument comes from the customer's pair: its combo is off.
        if (Item<QComboBox>(5169)->isEnabled()) Item<QComboBox>(5169)->setEditText(QStringLiteral("RUB"));
        Numeric(5172)->SetValueText(QString::fromLatin1(price));
        Numeric(5180)->SetValueText(QString::fromLatin1(qty));
        // Setting the texts is not enough: the form has to take the values from the controls and
        // then be updated. A test that alters a control after Fill has to repeat these two calls,
        // as the currency test does.
        page->ReadControls();
        page->UpdateForm();
    }

    QString Reply() { return Item<QLabel>(1035)->text(); }
    QString Status() { return Item<QLabel>(5204)->text(); }
    QString Transaction() { return Item<QLineEdit>(5164)->text(); }

    // Adds one for each posted message of the beep type. The count runs from SetUp and OnCancel
    // does not reset it, so two refusals in one test give 2.
    int Beeps()
    {
        int n = 0;
        for (std::uint16_t t : messaging->Types()) n += t == kVoiceBeepType;
        return n;
    }

    // Declared before the page so that, with members destroyed in reverse order, the page would go
    // first even if TearDown had not released it.
    std::unique_ptr<RecordingMessaging> messaging;
    std::unique_ptr<CTradeDlg> page;
};

} // namespace

TEST_F(TradeReportPageTest, FilesAReportToTheBackServerAndARowAppears)
{
    Fill("SBER", "BRK1", "101.5", "250");
    EXPECT_EQ(page->State(), TRS_NEW);
    // 101.5 × 250 = 25375, shown with two decimals before anything is sent.
    EXPECT_EQ(Numeric(5011)->GetValueText(), QStringLiteral("25375.00"));
    EXPECT_EQ(Item<QLabel>(5078)->text(), QStringLiteral("Broker One"));
    Item<QPushButton>(1)->click();

    // There is no wait here: by the time click() returns, the reply has come and the state is set.
    // The row reaching the page's watch is another matter, and tests that need it wait for it.
    EXPECT_EQ(Reply(), QStringLiteral("Trade report accepted"));
    EXPECT_EQ(page->State(), TRS_FILED);
    EXPECT_EQ(Status(), QStringLiteral("UNC"));
    // The number is shown padded with zeros to nine digits; toUInt reads it as decimal, so the
    // leading zeros do no harm and the result serves as the row id.
    ASSERT_EQ(Transaction().size(), 9);
    const std::uint32_t id = Transaction().toUInt();
    EXPECT_EQ(Data().GetValue("Trade", id, "issue_name"), "SBER");
    EXPECT_EQ(Data().GetValue("Trade", id, "init_action"), "P");
    EXPECT_EQ(Data().GetValue("Trade", id, "init_pair"), "CUST1");
    EXPECT_EQ(Data().GetValue("Trade", id, "qty"), "250");
    EXPECT_EQ(Beeps(), 0);
    // The refusal test looks for this same "127" in the reply's style sheet, so here its absence
    // shows that an accepted report is not styled as an error.
    EXPECT_FALSE(Item<QLabel>(1035)->styleSheet().contains(QStringLiteral("127")));
}

TEST_F(TradeReportPageTest, SignedInstrumentGoesThroughTheCheckServiceAsKiv)
{
    Fill("GAZP", "BRK1", "1950", "10", false);
    EXPECT_EQ(Item<QComboBox>(5183)->currentText(), QStringLiteral("KIV"));
    // No clearing system as contra for an instrument traded signed.
    EXPECT_EQ(Item<QComboBox>(5076)->findText(QStringLiteral("CS")), -1);
    Item<QPushButton>(1)->click();
    EXPECT_EQ(Reply(), QStringLiteral("Trade report accepted"));
    // The checked route ends in a state of its own, not in the TRS_FILED of the back-server route.
    EXPECT_EQ(page->State(), TRS_KIV_SENT);
    const std::uint32_t id = Transaction().toUInt();
    EXPECT_EQ(Data().GetValue("Trade", id, "dcc"), "KIV");
    EXPECT_EQ(Data().GetValue("Trade", id, "clear"), "4");
    // Nothing in the test picks an issue code for this sale, yet the stored row carries one.
    EXPECT_EQ(Data().GetValue("Trade", id, "i_code"), "AR1");
}

TEST_F(TradeReportPageTest, ARefusalShowsItsTextBeepsAndEditGoesBack)
{
    // A zero quantity differs from an empty one: "0" is answered with "Quantity is zero", while an
    // empty box gives "Quantity was not defined".
    Fill("SBER", "BRK1", "100", "0");
    Item<QPushButton>(1)->click();
    EXPECT_EQ(Reply(), QStringLiteral("Quantity is zero"));
    EXPECT_EQ(page->State(), TRS_ERROR);
    EXPECT_EQ(Status(), QStringLiteral("ERR"));
    EXPECT_TRUE(Item<QLabel>(1035)->styleSheet().contains(QStringLiteral("127")));
    EXPECT_EQ(Beeps(), 1);
    // A refused report gets no transaction number, so the box must stay empty.
    EXPECT_TRUE(Transaction().isEmpty());
    EXPECT_TRUE(Item<QPushButton>(1006)->isEnabled());
    Item<QPushButton>(1006)->click();
    EXPECT_EQ(page->State(), TRS_NEW);
}

TEST_F(TradeReportPageTest, ASignedReportPaysInTheCurrencyOfTheCustomersPair)
{
    Fill("GAZP", "BRK1", "1950", "10", false);
    EXPECT_FALSE(Item<QComboBox>(5169)->isEnabled());
    EXPECT_EQ(Item<QComboBox>(5169)->currentText(), QStringLiteral("RUB"));
    EXPECT_EQ(Item<QLabel>(5035)->text(), QStringLiteral("NKC")); // the pair's bank accounts
    EXPECT_EQ(Numeric(5187)->GetValueText(), QStringLiteral("900")); // free securities to sell
    // Another customer brings its own currency.
    auto* customer = Item<QComboBox>(5084);
    // The handler is called by hand after the text is set, so the test does not depend on which
    // signals a programmatic change sends.
    customer->setEditText(QStringLiteral("CUSTU"));
    page->OnCustomerEdit(QStringLiteral("CUSTU"));
    EXPECT_EQ(Item<QComboBox>(5169)->currentText(), QStringLiteral("USD"));
    // CUSTU's account DA2 has no asset row, so the 900 shown for CUST1 must not linger.
    EXPECT_TRUE(Numeric(5187)->GetValueText().isEmpty());
    // A customer without a pair leaves no currency, and the report is not sent.
    customer->setEditText(QStringLiteral("NOPAIR"));
    page->OnCustomerEdit(QStringLiteral("NOPAIR"));
    Item<QPushButton>(1)->click();
    EXPECT_EQ(Reply(), QStringLiteral("Customer or Currency was not defined"));
}

TEST_F(TradeReportPageTest, TheIssueCodeListOffersTheCodesOfTheCustomersAccount)
{
    // The demo's BRKR depository account (DEP DA00000001) holds GAZP under the account code "AR1" as
    // well as under its ISIN; BRKU's (DA00000002) holds it under the ISIN only.
    ASSERT_TRUE(GlobalCaches::CreateOne(14, manager)); // the settlement pairs
    // FakeLookups knows neither BRKR nor BRKU, so this test needs the real pair cache, and it has
    // to be loaded before a customer is chosen.
    ASSERT_TRUE(WaitFor([&] { return theSettlPairCache->IsReady(); }));
    auto* codes = Item<QComboBox>(5126);
    // Reads the whole list in order, so comparing it with one code also proves that the ISIN is
    // not offered beside it.
    auto items = [&] {
        QStringList out;
        for (int i = 0; i < codes->count(); ++i) out << codes->itemText(i);
        return out;
    };
    auto customer = [&](const char* pair) {
        Item<QComboBox>(5084)->setEditText(QString::fromLatin1(pair));
        page->OnCustomerEdit(QString::fromLatin1(pair));
    };
    Fill("GAZP", "BRK1", "1950", "10", false);
    customer("BRKR");
    EXPECT_EQ(items(), QStringList{QStringLiteral("AR1")});
    EXPECT_EQ(codes->currentText(), QStringLiteral("AR1")); // taken: GAZP offers no choice of account
    customer("BRKU");
    EXPECT_TRUE(items().isEmpty());
    // The AR1 taken for the previous customer must leave the form too, not just the list, or the
    // sale would go out with a code this account does not have.
    EXPECT_TRUE(page->Form().issueCode.isEmpty());
    // The list follows the account's rows as they change.
    Data().UpdateRow("Asset", 6, {{"i_code", "AR1"}});
    // The customer is not entered again: the list has to go from empty to AR1 by itself once the
    // changed row arrives, hence the pumping of events.
    EXPECT_TRUE(vornatest::PumpUntil([&] { return items() == QStringList{QStringLiteral("AR1")}; }));
    // A purchase takes no issue code.
    customer("BRKR");
    // BRKR was chosen again just before and has AR1, so an empty list after this click is due to
    // the purchase and not to the account.
    Item<QRadioButton>(5062)->click();
    EXPECT_TRUE(page->Form().issueCode.isEmpty());
    EXPECT_TRUE(items().isEmpty());
    // The page is destroyed before the cache it has been reading; TearDown's own reset then finds
    // an empty pointer and does nothing.
    page.reset();
    GlobalCaches::DestroyOne(14);
}

TEST_F(TradeReportPageTest, AnUnknownInstrumentOrFirmIsRefusedBeforeSending)
{
    const std::size_t before = Data().RowCount("Trade");
    struct Case {
        const char* issue;
        const char* contra;
    };
    // Each case pairs one known name with one unknown, so the refusal can be put down to a single
    // side.
    for (const Case& c : {Case{"SBER", "NOPE"}, Case{"XXXX", "BRK1"}}) {
        // The previous pass leaves the page in the error state, so the form is cleared before the
        // next report is typed.
        page->OnCancel();
        Fill(c.issue, c.contra, "100", "5");
        Item<QPushButton>(1)->click();
        EXPECT_EQ(Reply(), QStringLiteral("Error: Issue/Firm not found")) << c.issue << " " << c.contra;
        EXPECT_EQ(page->State(), TRS_ERROR);
    }
    EXPECT_EQ(Data().RowCount("Trade"), before);
    EXPECT_EQ(Beeps(), 2);
}

TEST_F(TradeReportPageTest, APastedReportRowFillsThePageAndARepoRowIsRefused)
{
    Fill("SBER", "BRK1", "101.5", "250");
    Item<QPushButton>(1)->click();
    const std::uint32_t id = Transaction().toUInt();
    // The filed row reaches the watch some time after the reply, and GetWatchedRow below needs it
    // there.
    ASSERT_TRUE(vornatest::WaitUntil([&] { return page->Watch().IndexOfId(id) >= 0; }));
    CReportItem row;
    ASSERT_TRUE(page->Watch().GetWatchedRow(row));
    CFEDataObject data;
    row.ExportTo(data, nullptr);

    // Clears the form first, so whatever it shows afterwards can only have come from the pasted
    // data.
    page->OnCancel();
    ASSERT_TRUE(Transaction().isEmpty());
    EXPECT_EQ(page->ConsumeData(data, 0, 0), 1);
    // The same nine-digit form as after filing: an id of 42 would read 000000042.
    EXPECT_EQ(Transaction(), QStringLiteral("%1").arg(id, 9, 10, QLatin1Char('0')));
    EXPECT_EQ(Item<QComboBox>(5127)->currentText(), QStringLiteral("SBER"));
    // The contra is the other side of the row as the back office recorded it.
    EXPECT_EQ(Item<QComboBox>(5076)->currentText(), QString::fromStdString(Data().GetValue("Trade", id, "conf_name")));
    // A price taken from a row shows five decimals, whereas the typed one stayed "101.5".
    EXPECT_EQ(Numeric(5172)->GetValueText(), QStringLiteral("101.50000"));
    EXPECT_EQ(Numeric(5180)->GetValueText(), QStringLiteral("250"));
    EXPECT_EQ(Item<QComboBox>(5084)->currentText(), QStringLiteral("CUST1"));
    EXPECT_TRUE(Item<QRadioButton>(5062)->isChecked());
    EXPECT_EQ(page->State(), TRS_FILED);
    EXPECT_EQ(Status(), QStringLiteral("UNC"));

    // A repo report belongs to the repo page: the form stays as it was.
    row.type_ext = 'R';
    // Uses an id other than the one shown; with the same id, a repo row taken by mistake would
    // leave the transaction box unchanged and go unnoticed.
    row.id = 4242;
    CFEDataObject repo;
    row.ExportTo(repo, nullptr);
    EXPECT_EQ(page->ConsumeData(repo, 0, 0), 0);
    EXPECT_EQ(Transaction(), QStringLiteral("%1").arg(id, 9, 10, QLatin1Char('0')));
}

TEST_F(TradeReportPageTest, AQuoteGivesItsPayConditionCurrencyAndTheDccDays)
{
    CFEDataObject quote;
    quote.tableName = QStringLiteral("Quote");
    quote.classTag = QStringLiteral("class_CQuoteItem");
    // Columns are numbered in the order they are added: the five texts take 0 to 4, then id is 5
    // and is_ask is 6. The Set calls below rely on those numbers, so a new column belongs at the
    // end.
    for (const char* name : {"issue_name", "firm_name", "paycond", "dcc", "memo"}) quote.AddColumn(QString::fromLatin1(name), 18);
    quote.AddColumn(QStringLiteral("id"), 7);
    quote.AddColumn(QStringLiteral("is_ask"), 7);
    const int row = quote.AddRows(1);
    quote.SetCString(0, row, QStringLiteral("SBER"));
    quote.SetCString(1, row, QStringLiteral("BRK1"));
    quote.SetCString(2, row, QStringLiteral("P"));
    quote.SetCString(3, row, QStringLiteral("P3"));
    quote.SetCString(4, row, QStringLiteral("from a quote"));
    quote.SetInt(5, row, 77);
    // The quote is an ask, so answering it means buying, and the purchase button is expected to be
    // checked.
    quote.SetInt(6, row, 1);
    EXPECT_EQ(page->ConsumeData(quote, 0, 0), 1);
    // "RUB,USD" leaves the choice to the user among those two, on a quote's form.
    EXPECT_EQ(page->State(), TRS_BQ_QUOTE);
    EXPECT_TRUE(Item<QComboBox>(5169)->currentText().isEmpty());
    EXPECT_EQ(Item<QComboBox>(5169)->count(), 2);
    // "P3" in the dcc column is read as three days, with no schema set.
    EXPECT_EQ(page->Form().days, QStringLiteral("3"));
    EXPECT_TRUE(page->Form().schema.isEmpty());
    EXPECT_EQ(page->Form().quoteId, 77u);
    EXPECT_TRUE(Item<QRadioButton>(5062)->isChecked());
}

TEST_F(TradeReportPageTest, ThePrintedReportAndItsExportText)
{
    Fill("SBER", "BRK1", "101.5", "250");
    Item<QPushButton>(1)->click();
    const QStringList lines = page->PrintLines();
    ASSERT_EQ(lines.size(), 8);
    EXPECT_EQ(lines[0], QStringLiteral("PURCHASE SBER    contra: BRK1"));
    EXPECT_EQ(lines[1], QStringLiteral("customer: CUST1  currency RUB"));
    EXPECT_EQ(lines[2], QStringLiteral("price: 101.5   qty: 250   amount: 25375.00"));
    EXPECT_EQ(lines[5], QStringLiteral("status: UNC   transaction # ") + Transaction());
    EXPECT_EQ(lines[7], QStringLiteral("Reply: Trade report accepted"));

    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(WriteReportText(buffer, QStringLiteral("Trade"), {QStringLiteral("a"), QStringLiteral("Reply: ok")}));
    // UTF-16LE as the list export file holds it; the last line is spelt "reply".
    const QString text = QStringLiteral("Trade\r\na\r\nreply: ok\r\n");
    // Two bytes for each UTF-16 unit and no byte order mark. utf16() gives the machine's own byte
    // order, so the comparison holds on a little-endian machine.
    const QByteArray expected(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    EXPECT_EQ(buffer.data(), expected);

    QPrinter printer;
    // PDF output goes to a file, so no printer has to be installed.
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString pdf = QString::fromStdString((dir / "report.pdf").string());
    printer.setOutputFileName(pdf);
    ASSERT_TRUE(PrintReportOn(printer, QStringLiteral("QEL Trade"), QStringLiteral("Trade [TEST U1]"), lines,
                              PrintSettings::Read(), QStringLiteral("Trade")));
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().startsWith("%PDF"));
}

TEST_F(TradeReportPageTest, AMissingValueIsNamedAndNothingIsSent)
{
    const std::size_t before = Data().RowCount("Trade");
    Fill("SBER", "BRK1", "100", "");
    Item<QPushButton>(1)->click();
    EXPECT_EQ(Reply(), QStringLiteral("Quantity was not defined"));
    EXPECT_EQ(page->State(), TRS_ERROR);
    EXPECT_EQ(Data().RowCount("Trade"), before);
}

TEST_F(TradeReportPageTest, ClearingSystemContraEndsInStateSeventeen)
{
    Fill("SBER", "CS", "100", "5");
    Item<QPushButton>(1)->click();
    // A report against the clearing system skips TRS_FILED and lands in its final state at once;
    // the row stores 0 where the confirming firm's id would be.
    EXPECT_EQ(page->State(), TRS_CS);
    const std::uint32_t id = Transaction().toUInt();
    EXPECT_EQ(Data().GetValue("Trade", id, "type"), "C");
    EXPECT_EQ(Data().GetValue("Trade", id, "conf_ID"), "0");
}

TEST_F(TradeReportPageTest, TheWatchedReportFollowsItsRow)
{
    Fill("SBER", "BRK1", "101.5", "250");
    Item<QPushButton>(1)->click();
    ASSERT_EQ(page->State(), TRS_FILED);
    const std::uint32_t id = Transaction().toUInt();
    // The row must be in the watch before its status is altered, so that the page sees a change to
    // a row it already follows.
    ASSERT_TRUE(vornatest::WaitUntil([&] { return page->Watch().IndexOfId(id) >= 0; }));
    ASSERT_TRUE(Data().UpdateRow("Trade", id, {{"status", "2"}}));
    // Events are processed inside the condition because the page's update runs on this thread; a
    // bare wait could see the state stay as it was until the timeout.
    ASSERT_TRUE(vornatest::WaitUntil([&] {
        QApplication::processEvents();
        return page->State() == TRS_COM;
    }));
    // Filed by the login firm: the change came from the counterparty.
    EXPECT_EQ(Reply(), QStringLiteral("Report was affirmed by counterparty"));
    EXPECT_EQ(Status(), QStringLiteral("COM"));
}

// The data reloaded after a new login no longer holds the shown report (the system was started
// afresh): the page follows, cleared, and says so; a reload that brings the row back keeps it.
TEST_F(TradeReportPageTest, AReloadWithoutTheShownReportClearsThePage)
{
    Fill("SBER", "BRK1", "101.5", "250");
    Item<QPushButton>(1)->click();
    ASSERT_EQ(page->State(), TRS_FILED);
    // Kept as text because the page clears the box later, while the final message must still name
    // this number.
    const QString shown = Transaction();
    const std::uint32_t id = shown.toUInt();
    ASSERT_TRUE(vornatest::WaitUntil([&] { return page->Watch().IndexOfId(id) >= 0; }));
    // Plays a reload on the watch by hand: begin, perhaps the row, end. The row is copied out
    // before OnBegin because the reload replaces the contents. The manager's lock is held
    // throughout, so no live update falls in between, and is released on return, before events are
    // processed.
    const auto reload = [&](bool bringsRow) {
        ReportWatchCache& watch = page->Watch();
        DSLockGuard lock(watch.GetManager());
        CReportItem row;
        ASSERT_TRUE(watch.GetWatchedRow(row));
        watch.OnBegin();
        if (bringsRow) watch.InsertRow(row);
        watch.OnReplEnd();
    };
    // The harmless reload has to come first: each call needs the watched row to be present, and
    // after reload(false) it is gone.
    reload(true);
    // Lets any queued notice reach the page, so that the unchanged number below means something.
    QApplication::processEvents();
    EXPECT_EQ(Transaction(), shown);
    EXPECT_EQ(page->State(), TRS_FILED);

    reload(false);
    ASSERT_TRUE(vornatest::WaitUntil([&] {
        QApplication::processEvents();
        return Transaction().isEmpty();
    }));
    EXPECT_EQ(page->State(), TRS_EMPTY);
    EXPECT_EQ(Reply(), QStringLiteral("Report %1 is no longer in the system").arg(shown));
    EXPECT_FALSE(Item<QPushButton>(1005)->isEnabled()) << "Reject still offered for a report the system has not";
}

// A text typed into the currency box that names no currency, and an amount beyond what the system
// holds, are refused before anything goes.
TEST_F(TradeReportPageTest, NoCurrencyTextAndTooLargeAnAmountAreRefusedBeforeSending)
{
    const std::size_t before = Data().RowCount("Trade");
    Fill("SBER", "BRK1", "101.5", "250");
    // Replaces the RUB that Fill typed, so the form has to be read and updated again before
    // submitting.
    Item<QComboBox>(5169)->setEditText(QStringLiteral("10"));
    page->ReadControls();
    page->UpdateForm();
    Item<QPushButton>(1)->click();
    EXPECT_EQ(Reply(), QStringLiteral("Error: Currency 10 not found"));
    EXPECT_EQ(page->State(), TRS_ERROR);
    EXPECT_TRUE(Transaction().isEmpty());
    EXPECT_EQ(Beeps(), 1);

    page->OnCancel();
    // About 10^11 × 10^16 = 10^27, far beyond what 64 bits can count.
    Fill("SBER", "BRK1", "99999999999", "9999999999999999");
    Item<QPushButton>(1)->click();
    EXPECT_EQ(Reply(), QStringLiteral("Error: Amount is too large"));
    EXPECT_EQ(page->State(), TRS_ERROR);
    page->OnCancel();
    // 10000 × 10^12 = 10^16 is much smaller than the case above but is refused as well, and the
    // amount box stays blank rather than showing a wrong figure.
    Fill("SBER", "BRK1", "10000", "1000000000000");
    // Beyond what the volume formula carries: no amount, and no report.
    EXPECT_EQ(Numeric(5011)->GetValueText(), QString());
    Item<QPushButton>(1)->click();
    EXPECT_EQ(Reply(), QStringLiteral("Error: Amount is too large"));
    // Taken after all three refusals, so one comparison covers them all.
    EXPECT_EQ(Data().RowCount("Trade"), before);
}

TEST_F(TradeReportPageTest, Screenshot)
{
    Fill("SBER", "BRK1", "101.5", "250");
    // The page is sized to what it asks for before it is shown, so the check that controls are
    // whole and apart judges the intended layout.
    page->resize(page->GetPreferredSize());
    page->show();
    QApplication::processEvents();
    // Written into the test's own folder; set VORNA_KEEP_SCREENSHOT to a folder to keep a copy.
    const QImage image = page->grab().toImage();
    ASSERT_FALSE(image.isNull());
    EXPECT_GE(image.width(), 400);
    vornatest::ExpectControlsWholeAndApart(page.get(), image);
    ASSERT_TRUE(image.save(QString::fromStdString((dir / "trade_report_page.png").string())));
    // The extra copy is a convenience: its result is not checked, so a failed copy does not fail
    // the test.
    if (const QByteArray keep = qgetenv("VORNA_KEEP_SCREENSHOT"); !keep.isEmpty())
        image.save(QDir(QString::fromLocal8Bit(keep)).filePath(QStringLiteral("trade_report_page.png")));
    page->hide();
}

// Enter in the instrument box takes the typed instrument; it does not submit the half-typed report
// (which would be refused for its missing contra and take the page to the error state).
TEST_F(TradeReportPageTest, EnterInTheInstrumentBoxTakesTheInstrumentAndSubmitsNothing)
{
    // Focus and typed keys need a visible widget, which is why this test shows the page while most
    // others drive it hidden.
    page->show();
    vornatest::Pump();
    auto* issue = Item<QComboBox>(5127);
    issue->setFocus();
    // Keys go to the combo's inner line edit, as when a user types. Fill is avoided because it
    // calls the instrument handler itself, and here Enter has to bring that about.
    QTest::keyClicks(issue->lineEdit(), QStringLiteral("SBER"));
    const std::size_t before = Data().RowCount("Trade");
    QTest::keyClick(issue->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(Item<QLabel>(5131)->text().isEmpty(), false) << "the instrument's full name shows";
    EXPECT_EQ(Reply(), QString());
    EXPECT_NE(page->State(), TRS_ERROR);
    EXPECT_EQ(Data().RowCount("Trade"), before);
}
