// The trade report page against the simulator: filing reports on both routes, refusals, the
// failure beep, the watched report's status change, and a screenshot.
#include "TradeReportDlg.h"

#include "CommConnection.h"
#include "Controls.h"
#include "NumericEdit.h"
#include "RequestCycle.h"
#include "SimDsFixture.h"
#include "VoiceNotices.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace {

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

TradeReportLookups FakeLookups()
{
    TradeReportLookups l;
    l.issue = [](const QString& name) -> std::optional<IssueRow> {
        if (name == QStringLiteral("SBER")) return Issue(2, "SBER", 2104); // back-server route
        if (name == QStringLiteral("GAZP")) return Issue(1, "GAZP", 52);   // checked route
        return std::nullopt;
    };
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
    l.rate = [](const QString& c) { return c == QStringLiteral("RUB") ? QStringLiteral("1") : QString(); };
    l.issues = [] { return QStringList{QStringLiteral("GAZP"), QStringLiteral("SBER")}; };
    l.firms = [] { return QStringList{QStringLiteral("BRK1"), QStringLiteral("TEST")}; };
    l.currencies = [] { return QStringList{QStringLiteral("RUB"), QStringLiteral("USD")}; };
    l.schemas = [](bool isSigned, const QString&) {
        return isSigned ? QStringList{QStringLiteral("KIV"), QStringLiteral("T+N")} : QStringList{QStringLiteral("PVD")};
    };
    l.schemaDays = [](const QString&) { return QStringLiteral("2"); };
    l.customers = [](const QString&, const QString&) { return QStringList{QStringLiteral("CUST1")}; };
    l.defaultCustomer = [](const QString&, const QString&) { return QStringLiteral("CUST1"); };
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
    explicit RecordingMessaging(CommServSession& session) : inner_(session) {}
    int ConstructMsg(CommServMsg* m) override { return inner_.ConstructMsg(m); }
    void DestructMsg(CommServMsg* m) override { inner_.DestructMsg(m); }
    int SendMsg(CommServMsg* request, CommServMsg* reply) override { return inner_.SendMsg(request, reply); }
    int PostMsg(CommServMsg* request) override
    {
        std::lock_guard lock(mutex_);
        types_.push_back(request->type);
        return 1;
    }
    std::vector<std::uint16_t> Types()
    {
        std::lock_guard lock(mutex_);
        return types_;
    }

private:
    SessionRequestMessaging inner_;
    std::mutex mutex_;
    std::vector<std::uint16_t> types_;
};

class TradeReportPageTest : public vornatest::SimDsFixture {
protected:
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
    void TearDown() override
    {
        page.reset();
        SetRequestMessaging(nullptr);
        messaging.reset();
        CommConnection::SetNames(QString(), QString());
        SimDsFixture::TearDown();
    }

    template <class T> T* Item(int id)
    {
        T* w = GetDlgItemAs<T>(page.get(), id);
        EXPECT_NE(w, nullptr) << id;
        return w;
    }

    NumericEdit* Numeric(int id)
    {
        auto* e = dynamic_cast<NumericEdit*>(Item<QLineEdit>(id));
        EXPECT_NE(e, nullptr) << id;
        return e;
    }

    // Types a report into the page as a user would.
    void Fill(const char* issue, const char* contra, const char* price, const char* qty, bool purchase = true)
    {
        auto* issueCombo = Item<QComboBox>(5127);
        issueCombo->setEditText(QString::fromLatin1(issue));
        page->OnIssueChange();
        (purchase ? Item<QRadioButton>(5062) : Item<QRadioButton>(5188))->click();
        Item<QComboBox>(5076)->setEditText(QString::fromLatin1(contra));
        Item<QComboBox>(5169)->setEditText(QStringLiteral("RUB"));
        Numeric(5172)->SetValueText(QString::fromLatin1(price));
        Numeric(5180)->SetValueText(QString::fromLatin1(qty));
        page->ReadControls();
        page->UpdateForm();
    }

    QString Reply() { return Item<QLabel>(1035)->text(); }
    QString Status() { return Item<QLabel>(5204)->text(); }
    QString Transaction() { return Item<QLineEdit>(5164)->text(); }

    int Beeps()
    {
        int n = 0;
        for (std::uint16_t t : messaging->Types()) n += t == kVoiceBeepType;
        return n;
    }

    std::unique_ptr<RecordingMessaging> messaging;
    std::unique_ptr<CTradeDlg> page;
};

} // namespace

TEST_F(TradeReportPageTest, FilesAReportToTheBackServerAndARowAppears)
{
    Fill("SBER", "BRK1", "101.5", "250");
    EXPECT_EQ(page->State(), TRS_NEW);
    EXPECT_EQ(Numeric(5011)->GetValueText(), QStringLiteral("25375.00"));
    EXPECT_EQ(Item<QLabel>(5078)->text(), QStringLiteral("Broker One"));
    Item<QPushButton>(1)->click();

    EXPECT_EQ(Reply(), QStringLiteral("Trade report accepted"));
    EXPECT_EQ(page->State(), TRS_FILED);
    EXPECT_EQ(Status(), QStringLiteral("UNC"));
    ASSERT_EQ(Transaction().size(), 9);
    const std::uint32_t id = Transaction().toUInt();
    EXPECT_EQ(Data().GetValue("Trade", id, "issue_name"), "SBER");
    EXPECT_EQ(Data().GetValue("Trade", id, "init_action"), "P");
    EXPECT_EQ(Data().GetValue("Trade", id, "init_pair"), "CUST1");
    EXPECT_EQ(Data().GetValue("Trade", id, "qty"), "250");
    EXPECT_EQ(Beeps(), 0);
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
    EXPECT_EQ(page->State(), TRS_KIV_SENT);
    const std::uint32_t id = Transaction().toUInt();
    EXPECT_EQ(Data().GetValue("Trade", id, "dcc"), "KIV");
    EXPECT_EQ(Data().GetValue("Trade", id, "clear"), "4");
    EXPECT_EQ(Data().GetValue("Trade", id, "i_code"), "AR1");
}

TEST_F(TradeReportPageTest, ARefusalShowsItsTextBeepsAndEditGoesBack)
{
    Fill("SBER", "BRK1", "100", "0");
    Item<QPushButton>(1)->click();
    EXPECT_EQ(Reply(), QStringLiteral("Quantity is zero"));
    EXPECT_EQ(page->State(), TRS_ERROR);
    EXPECT_EQ(Status(), QStringLiteral("ERR"));
    EXPECT_TRUE(Item<QLabel>(1035)->styleSheet().contains(QStringLiteral("127")));
    EXPECT_EQ(Beeps(), 1);
    EXPECT_TRUE(Transaction().isEmpty());
    EXPECT_TRUE(Item<QPushButton>(1006)->isEnabled());
    Item<QPushButton>(1006)->click();
    EXPECT_EQ(page->State(), TRS_NEW);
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
    ASSERT_TRUE(vornatest::WaitUntil([&] { return page->Watch().IndexOfId(id) >= 0; }));
    ASSERT_TRUE(Data().UpdateRow("Trade", id, {{"status", "2"}}));
    ASSERT_TRUE(vornatest::WaitUntil([&] {
        QApplication::processEvents();
        return page->State() == TRS_COM;
    }));
    // Filed by the login firm: the change came from the counterparty.
    EXPECT_EQ(Reply(), QStringLiteral("Report was affirmed by counterparty"));
    EXPECT_EQ(Status(), QStringLiteral("COM"));
}

TEST_F(TradeReportPageTest, Screenshot)
{
    Fill("SBER", "BRK1", "101.5", "250");
    page->resize(page->GetPreferredSize());
    page->show();
    QApplication::processEvents();
    // Written into the test's own folder; set VORNA_KEEP_SCREENSHOT to a folder to keep a copy.
    const QImage image = page->grab().toImage();
    ASSERT_FALSE(image.isNull());
    EXPECT_GE(image.width(), 400);
    ASSERT_TRUE(image.save(QString::fromStdString((dir / "trade_report_page.png").string())));
    if (const QByteArray keep = qgetenv("VORNA_KEEP_SCREENSHOT"); !keep.isEmpty())
        image.save(QDir(QString::fromLocal8Bit(keep)).filePath(QStringLiteral("trade_report_page.png")));
    page->hide();
}
