// The tour of entering reports and quotes as a user types them: on the Trade Report page a customer
// typed (then Tab) fills the currency and what the customer has free, a text typed into the currency
// box by mistake and an amount the system cannot hold are refused before anything goes, a report
// filed with its amount and printed (to a PDF read back, and to the export file); on the Repo Report
// page the same typed customer and a repo report filed; on the Quote Update page a back-server repo
// share quoted on both sides and a typed instrument the page does not quote refused with the reason.
#include "TourSupport.h"

#include "Application.h"
#include "AssetCaches.h"
#include "AssetHistoryDlg.h"
#include "AssetIOCache.h"
#include "AssetWithdrawDlg.h"
#include "ListPane.h"
#include "ListWnd.h"
#include "Controls.h"
#include "DSConnectionManager.h"
#include "GlobalCaches.h"
#include "LoginDlg.h"
#include "LoginState.h"
#include "MainFrame.h"
#include "NumericEdit.h"
#include "QtPump.h"
#include "QuoteDlg.h"
#include "RepoReportDlg.h"
#include "ReportItems.h"
#include "ResourceIds.h"
#include "Status.h"
#include "StatusPanes.h"
#include "TabLoWnd.h"
#include "TabUpWnd.h"
#include "TradeReportDlg.h"
#include "UserInput.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>

#include <optional>

namespace tour {
namespace {

class TourReportEntry : public TourTest {
protected:
    static QString Text(QWidget* page, int id)
    {
        if (auto* n = dynamic_cast<NumericEdit*>(GetDlgItemAs<QLineEdit>(page, id))) return n->GetValueText();
        if (auto* l = GetDlgItemAs<QLabel>(page, id)) return l->text();
        if (auto* e = GetDlgItemAs<QLineEdit>(page, id)) return e->text();
        if (auto* c = GetDlgItemAs<QComboBox>(page, id)) return c->currentText();
        return QString();
    }
    static bool Choose(QWidget* page, int id, const QString& text)
    {
        auto* combo = GetDlgItemAs<QComboBox>(page, id);
        if (!combo || !combo->isEnabled() || combo->findText(text) < 0) return false;
        return hands::ChooseInCombo(combo, text);
    }
    void Press(QWidget* page, int id, const WindowHandler& handler = {})
    {
        auto* b = GetDlgItemAs<QPushButton>(page, id);
        ASSERT_NE(b, nullptr) << id;
        ASSERT_TRUE(b->isEnabled()) << id;
        WhileWatching([&] { hands::Click(b); }, handler);
    }
    // The customer typed as the demo's administrator does (the box is kept empty), then Tab.
    static void TypeCustomerAndTab(QWidget* page, const QString& pair)
    {
        auto* combo = GetDlgItemAs<QComboBox>(page, 5084);
        ASSERT_TRUE(combo && combo->isEnabled());
        hands::TypeIntoField(combo, pair, /*tabOut=*/true);
    }
    // A fresh form with the instrument, the side and contra BRKA chosen from their lists.
    void NewReport(QWidget* page, const QString& issue, int sideRadio)
    {
        Press(page, 2);
        ASSERT_TRUE(vornatest::PumpUntil([&] { return Choose(page, 5127, issue); })) << issue.toStdString();
        hands::Click(GetDlgItemAs<QRadioButton>(page, sideRadio));
        ASSERT_TRUE(Choose(page, 5076, QStringLiteral("BRKA")));
    }
    // The free amount the program holds for the login firm's asset row (the simulator's Asset table).
    static std::optional<double> FreeOf(char type, const QString& name, const QString& account)
    {
        if (!theAssetCache) return std::nullopt;
        DSLockGuard lock(theAssetCache->GetManager(), "tour");
        for (std::int32_t i = 0; i < theAssetCache->GetRowCount(); ++i) {
            const AssetRow& r = theAssetCache->RowAt(i);
            if (r.active_type == type && FixedText(r.firm_name) == kDemoName1 && FixedText(r.name) == name &&
                FixedText(r.acct_num) == account && (type != 'I' || FixedText(r.i_code).trimmed() == u"AR1"))
                return r.GetColumnText(7).toDouble();
        }
        return std::nullopt;
    }
    // The report row the simulator holds for the page's transaction, as the page's watch has it.
    static std::optional<CReportItem> Received(CReportPageDlg* page)
    {
        CReportItem row;
        const std::uint32_t id = Text(page, 5164).toUInt();
        if (id == 0 || !vornatest::PumpUntil([&] { return page->Watch().GetWatchedRow(row) && row.id == id; }, 10000))
            return std::nullopt;
        return row;
    }
};

TEST_F(TourReportEntry, TradeAndRepoReportsTypedCustomerRefusalsFiledAndPrinted)
{
    StartSimulator();
    const QString exported = WorkPath() + QStringLiteral("/reports-printed.txt");
    {
        // An earlier session prints both ways: on paper (here a PDF) and to the export file.
        QFile user(WorkPath() + QStringLiteral("/USER.ini"));
        ASSERT_TRUE(user.open(QIODevice::Append));
        user.write(QStringLiteral("[Print]\nFile=1\nHardcopy=1\nFilename=%1\n").arg(exported).toUtf8());
    }
    ASSERT_TRUE(StartProgram());
    auto* trade = dynamic_cast<CTradeDlg*>(OpenTab(LowerStrip(), QStringLiteral("Trade Report")));
    ASSERT_NE(trade, nullptr);

    // GAZP, traded signed, sold: the typed customer (ROOR, Tab) brings the pair's currency and the
    // shares the customer has free; bought, the money it has free.
    NewReport(trade, QStringLiteral("GAZP"), 5188);
    // Typed as it comes to hand, in small letters: the pair ROOR is the one named.
    TypeCustomerAndTab(trade, QStringLiteral("roor"));
    EXPECT_TRUE(vornatest::PumpUntil([&] { return Text(trade, 5084) == u"ROOR"; }))
        << "the typed customer stays \"" << Text(trade, 5084).toStdString() << "\"";
    EXPECT_TRUE(vornatest::PumpUntil([&] { return Text(trade, 5169) == u"RUB"; }))
        << "the typed customer brought the currency \"" << Text(trade, 5169).toStdString() << "\"";
    const std::optional<double> shares = FreeOf('I', QStringLiteral("GAZP"), QStringLiteral("DA00000016"));
    ASSERT_TRUE(shares) << "the program holds no GAZP of ROOR";
    EXPECT_TRUE(vornatest::PumpUntil([&] { return !Text(trade, 5187).isEmpty(); })) << "Available stays blank";
    EXPECT_EQ(Text(trade, 5187).toDouble(), *shares);
    Picture(trade, QStringLiteral("Trade Report page - typed customer, GAZP sale"));
    hands::Click(GetDlgItemAs<QRadioButton>(trade, 5062));
    const std::optional<double> money = FreeOf('M', QStringLiteral("RUB"), QStringLiteral("BA00000016"));
    ASSERT_TRUE(money) << "the program holds no roubles of ROOR";
    EXPECT_TRUE(vornatest::PumpUntil([&] { return !Text(trade, 5147).isEmpty(); })) << "Available money stays blank";
    EXPECT_EQ(Text(trade, 5147).toDouble(), *money);
    EXPECT_EQ(Text(trade, 5187), QString()) << "a purchase shows no shares to sell";
    Picture(trade, QStringLiteral("Trade Report page - typed customer, GAZP purchase"));

    // SBER: the price typed, then Tab lands in the currency box, where "10" meant as the quantity
    // goes in. Submit refuses it and nothing is filed.
    NewReport(trade, QStringLiteral("SBER"), 5062);
    TypeCustomerAndTab(trade, QStringLiteral("ROOR"));
    TypeInto(trade, 5172, QStringLiteral("3504.50"), /*tabOut=*/true);
    auto* currency = GetDlgItemAs<QComboBox>(trade, 5169);
    QWidget* focus = QApplication::focusWidget();
    EXPECT_TRUE(focus && (focus == currency || currency->isAncestorOf(focus))) << "Tab from the price went elsewhere";
    hands::Type(QStringLiteral("10"));
    EXPECT_EQ(currency->currentText(), QStringLiteral("10"));
    Press(trade, 1);
    EXPECT_EQ(Text(trade, 1035), QStringLiteral("Error: Currency 10 not found"));
    EXPECT_EQ(Text(trade, 5204), QStringLiteral("ERR"));
    EXPECT_EQ(Text(trade, 5164), QString()) << "a report with currency \"10\" was filed";
    Picture(trade, QStringLiteral("Trade Report page - currency 10 refused"));

    // Edit goes back; the currency chosen from its list, the quantity typed: filed with its amount.
    Press(trade, 1006);
    ASSERT_TRUE(Choose(trade, 5169, QStringLiteral("RUB")));
    TypeInto(trade, 5180, QStringLiteral("40"));
    EXPECT_EQ(Text(trade, 5011), QStringLiteral("140180.00"));
    Press(trade, 1);
    ASSERT_EQ(Text(trade, 1035), QStringLiteral("Trade report accepted"));
    std::optional<CReportItem> filed = Received(trade);
    ASSERT_TRUE(filed) << "the simulator holds no row of report " << Text(trade, 5164).toStdString();
    EXPECT_EQ(QString::fromStdString(filed->volume.ToText(2, true)), QStringLiteral("140180.00"));
    EXPECT_EQ(QString::fromStdString(filed->qty.ToText()), QStringLiteral("40"));
    EXPECT_EQ(filed->payment_currency, QStringLiteral("RUB"));
    const QString transaction = Text(trade, 5164);
    Picture(trade, QStringLiteral("Trade Report page - SBER filed"));

    // Print: the report on paper (a PDF, read back) and in the export file.
    const QString pdf = PictureFolder() + QStringLiteral("/trade_report_entry.pdf");
    QFile::remove(pdf);
    QFile::remove(exported);
    bool dialogSeen = false;
    Press(trade, 5175, PrintToPdfFile(pdf, dialogSeen));
    EXPECT_TRUE(dialogSeen) << "Print opened no print dialog";
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (text.waitForFinished(20000) && text.exitCode() == 0) {
        const QString printed = QString::fromUtf8(text.readAllStandardOutput());
        std::printf("[tour] the printed report:\n%s\n", qPrintable(printed));
        EXPECT_TRUE(printed.contains(QStringLiteral("Trade [ROOT ADMIN]"))) << printed.toStdString();
        EXPECT_TRUE(printed.contains(QStringLiteral("PURCHASE SBER"))) << printed.toStdString();
        EXPECT_TRUE(printed.contains(QStringLiteral("amount: 140180.00"))) << printed.toStdString();
        EXPECT_TRUE(printed.contains(QStringLiteral("transaction # ") + transaction)) << printed.toStdString();
        EXPECT_TRUE(printed.contains(QStringLiteral("Reply: Trade report accepted"))) << printed.toStdString();
    } else {
        ADD_FAILURE() << "the printed PDF could not be read back with pdftotext";
    }
    QFile file(exported);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "Print wrote no export file";
    const QByteArray raw = file.readAll();
    const QString written = QString::fromUtf16(reinterpret_cast<const char16_t*>(raw.constData()), raw.size() / 2);
    EXPECT_TRUE(written.startsWith(QStringLiteral("Trade\r\nPURCHASE SBER    contra: BRKA\r\n"))) << written.toStdString();
    EXPECT_TRUE(written.contains(QStringLiteral("amount: 140180.00\r\n"))) << written.toStdString();
    EXPECT_TRUE(written.endsWith(QStringLiteral("reply: Trade report accepted\r\n"))) << written.toStdString();

    // An amount the system cannot hold: refused before it goes.
    NewReport(trade, QStringLiteral("SBER"), 5062);
    TypeCustomerAndTab(trade, QStringLiteral("ROOR"));
    ASSERT_TRUE(Choose(trade, 5169, QStringLiteral("RUB")));
    TypeInto(trade, 5172, QStringLiteral("10000"));
    TypeInto(trade, 5180, QStringLiteral("1000000000000"));
    EXPECT_EQ(Text(trade, 5011), QString()) << "an amount beyond the system's was computed";
    Press(trade, 1);
    EXPECT_EQ(Text(trade, 1035), QStringLiteral("Error: Amount is too large"));
    EXPECT_EQ(Text(trade, 5164), QString()) << "a report beyond the system's amounts was filed";
    Picture(trade, QStringLiteral("Trade Report page - amount too large refused"));

    // The Repo Report page: the typed customer brings the currency; too large a lend amount is
    // refused; a repo report filed, as the simulator holds it.
    auto* repo = dynamic_cast<CRepoReportDlg*>(OpenTab(LowerStrip(), QStringLiteral("Repo Report")));
    ASSERT_NE(repo, nullptr);
    NewReport(repo, QStringLiteral("GAZP"), 5925);
    TypeCustomerAndTab(repo, QStringLiteral("ROOR"));
    EXPECT_TRUE(vornatest::PumpUntil([&] { return Text(repo, 5169) == u"RUB"; }))
        << "the typed customer brought the currency \"" << Text(repo, 5169).toStdString() << "\"";
    TypeInto(repo, 5172, QStringLiteral("1955"));
    TypeInto(repo, 5180, QStringLiteral("10"));
    TypeInto(repo, 5902, QStringLiteral("10000000000000000"));
    TypeInto(repo, 5929, QStringLiteral("19572.50"));
    TypeInto(repo, 5089, QStringLiteral("7"));
    Press(repo, 1);
    EXPECT_EQ(Text(repo, 1035), QStringLiteral("Error: Amount is too large"));
    EXPECT_EQ(Text(repo, 5164), QString());
    Press(repo, 1006);
    TypeInto(repo, 5902, QStringLiteral("19550"));
    Press(repo, 1);
    ASSERT_EQ(Text(repo, 1035), QStringLiteral("Trade report accepted"));
    EXPECT_EQ(Text(repo, 5204), QStringLiteral("UNI"));
    filed = Received(repo);
    ASSERT_TRUE(filed) << "the simulator holds no row of repo report " << Text(repo, 5164).toStdString();
    EXPECT_EQ(QString::fromStdString(filed->volume.ToText(2, true)), QStringLiteral("19550.00"));
    EXPECT_EQ(QString::fromStdString(filed->repurchase.ToText(2, true)), QStringLiteral("19572.50"));
    EXPECT_TRUE(filed->IsRepo());
    Picture(Frame(), QStringLiteral("Repo Report - typed customer, filed"));
    ExitProgram();
}

TEST_F(TourReportEntry, QuoteUpdateQuotesTheBackServerRepoShareAndRefusesATypedSignedOne)
{
    StartSimulator();
    ASSERT_TRUE(StartProgram());
    auto* page = dynamic_cast<CQuoteUpdateDlg*>(OpenTab(LowerStrip(), QStringLiteral("Quote Update")));
    ASSERT_NE(page, nullptr);
    auto* issues = GetDlgItemAs<QComboBox>(page, 5127);
    ASSERT_TRUE(hands::SettleUntil([&] { return issues->findText(QStringLiteral("GMKN")) >= 0; }, 20000));

    // GAZP (traded signed) typed, then Tab: refused, and the page says why.
    hands::TypeIntoField(issues, QStringLiteral("GAZP"), /*tabOut=*/true);
    EXPECT_TRUE(vornatest::PumpUntil([&] { return !Text(page, 1035).isEmpty(); })) << "GAZP went without a word";
    EXPECT_EQ(Text(page, 1035), QStringLiteral("Error: GAZP is traded through the check service, not quoted here"));
    EXPECT_NE(issues->currentText(), QStringLiteral("GAZP"));
    Picture(page, QStringLiteral("Quote Update page - GAZP typed and refused"));

    // GMKN, the demo's back-server repo share: its settlement box is off, and both sides go.
    ASSERT_TRUE(hands::ChooseInCombo(issues, QStringLiteral("GMKN")));
    EXPECT_FALSE(GetDlgItemAs<QComboBox>(page, 5054)->isEnabled());
    EXPECT_FALSE(GetDlgItemAs<QComboBox>(page, 5029)->isEnabled());
    hands::TypeIntoField(GetDlgItemAs<QComboBox>(page, 5086), QStringLiteral("ROOR"), /*tabOut=*/true);
    hands::TypeIntoField(GetDlgItemAs<QComboBox>(page, 5085), QStringLiteral("ROOR"), /*tabOut=*/true);
    TypeInto(page, 5041, QStringLiteral("5853"), true);
    TypeInto(page, 5051, QStringLiteral("10"), true);
    TypeInto(page, 5017, QStringLiteral("5862"), true);
    TypeInto(page, 5027, QStringLiteral("10"), true);
    Press(page, 1043);
    EXPECT_EQ(Text(page, 5669), QStringLiteral("Order accepted"));
    EXPECT_EQ(Text(page, 1036), QStringLiteral("Order accepted"));
    const std::uint32_t bidId = page->Bid().entry->currentNumber;
    const std::uint32_t askId = page->Ask().entry->currentNumber;
    EXPECT_NE(bidId, 0u);
    EXPECT_NE(askId, 0u);
    Picture(page, QStringLiteral("Quote Update page - GMKN quoted on both sides"));
    // The simulator holds both as the firm's orders of GMKN at the prices sent.
    EXPECT_TRUE(vornatest::PumpUntil([&] { return page->Bid().entry->loaded.id == bidId && page->Ask().entry->loaded.id == askId; }))
        << "the firm's GMKN orders did not come back from the simulator";
    EXPECT_EQ(QString::fromStdString(page->Bid().entry->loaded.price.ToText(2)), QStringLiteral("5853.00"));
    EXPECT_EQ(QString::fromStdString(page->Ask().entry->loaded.price.ToText(2)), QStringLiteral("5862.00"));
    ExitProgram();
}

// Securities withdrawn from the " Assets Withdrawal " page: the simulator records the withdrawal
// (the firm's GAZP with account code AR1) and blocks the shares; the asset history, filtered to
// GAZP by its asset box, lists it.
TEST_F(TourReportEntry, SecuritiesWithdrawnShowInTheSystemAndTheFilteredHistory)
{
    StartSimulator();
    ASSERT_TRUE(StartProgram());
    const auto history = [] {
        std::vector<CAssetsHistoryItem> out;
        if (!theAssetIOCache) return out;
        DSLockGuard lock(theAssetIOCache->GetManager(), "tour");
        for (std::int32_t i = 0; i < theAssetIOCache->GetRowCount(); ++i) out.push_back(theAssetIOCache->RowAt(i));
        return out;
    };
    auto* page = dynamic_cast<CAssetWithDrawDlg*>(OpenTab(LowerStrip(), QStringLiteral("Assets Withdrawal")));
    ASSERT_NE(page, nullptr);
    hands::TypeIntoField(page->CustomerBox(), QStringLiteral("ROOR"), /*tabOut=*/true);
    hands::Click(page->SecuritiesRadio());
    ASSERT_TRUE(hands::SettleUntil([&] { return page->InstrumentBox()->isEnabled(); }, 5000)) << "no instrument to choose";
    ASSERT_TRUE(hands::SettleUntil([&] { return hands::ChooseInCombo(page->InstrumentBox(), QStringLiteral("GAZP")); }, 10000));
    const std::optional<double> before = FreeOf('I', QStringLiteral("GAZP"), QStringLiteral("DA00000016"));
    ASSERT_TRUE(before);
    EXPECT_TRUE(hands::SettleUntil([&] { return !page->Form().availableSecurities.isEmpty(); }, 5000));
    EXPECT_EQ(page->Form().availableSecurities.toDouble(), *before);
    hands::TypeIntoField(page->SecuritiesAmount(), QStringLiteral("25"));
    const std::size_t rows = history().size();
    WhileWatching([&] { hands::Click(page->WithdrawButton()); });
    EXPECT_EQ(GetDlgItemAs<QLabel>(page, 1035)->text(), QStringLiteral("Assets withdrawn"));
    ASSERT_TRUE(hands::SettleUntil([&] { return history().size() == rows + 1; }, 10000)) << "the simulator recorded nothing";
    bool recorded = false;
    for (const auto& r : history())
        if (r.name == u"GAZP" && r.opcode == 'o' && r.active_type == 'I' && r.i_code.trimmed() == u"AR1" &&
            QString::fromStdString(r.free.ToText(0)) == u"25")
            recorded = true;
    EXPECT_TRUE(recorded) << "the simulator holds no withdrawal of 25 GAZP under AR1";
    EXPECT_TRUE(hands::SettleUntil([&] { return FreeOf('I', QStringLiteral("GAZP"), QStringLiteral("DA00000016")) == *before - 25; }, 10000))
        << "the withdrawn shares are still free";
    EXPECT_TRUE(hands::SettleUntil([&] { return page->Form().availableSecurities.toDouble() == *before - 25; }, 10000))
        << "the page shows " << page->Form().availableSecurities.toStdString() << " free";
    Picture(Frame(), QStringLiteral("Assets Withdrawal - 25 GAZP withdrawn"));

    // The history from the Assets tab, filtered to GAZP: the withdrawal is listed.
    QWidget* assets = OpenTab(UpperStrip(), QStringLiteral("Assets"));
    ASSERT_NE(assets, nullptr);
    auto* historyButton = GetDlgItemAs<QPushButton>(assets, CAssetsHistoryDlg::Command);
    ASSERT_TRUE(historyButton && historyButton->isEnabled());
    int listed = -1, gazpRows = -1;
    WhileWatching([&] { hands::Click(historyButton); },
                  [&](QWidget* w) {
                      auto* dlg = dynamic_cast<CAssetsHistoryDlg*>(w);
                      if (!dlg) return CloseLikeAUser(w);
                      if (hands::ChooseInCombo(dlg->AssetBox(), QStringLiteral("GAZP"))) {
                          gazpRows = 0;
                          for (const auto& r : history()) gazpRows += r.name == u"GAZP";
                          DSTableBase* model = dlg->Pane()->GetList()->GetModel();
                          hands::SettleUntil([&] { return model && model->GetRowCount() == gazpRows; }, 5000);
                          listed = model ? model->GetRowCount() : -1;
                          Picture(dlg, QStringLiteral("Assets History - GAZP"));
                      }
                      CloseLikeAUser(dlg);
                  },
                  300, [&] { return listed >= 0; });
    EXPECT_GT(gazpRows, 0);
    EXPECT_EQ(listed, gazpRows) << "the history filtered to GAZP lists other rows or misses some";
    ExitProgram();
}

// The simulator is started afresh on its demo data while the Trade Report page shows a report
// filed before (UNC, Reject offered): after the new login the page follows the system, which no
// longer holds that report (cleared), or holds another report under its number (shown as it is).
TEST_F(TourReportEntry, AfterTheSystemStartsAfreshTheTradeReportPageFollowsItsData)
{
    StartSimulator();
    ASSERT_TRUE(StartProgram());
    const auto onLine = [this] {
        return Frame() && Frame()->Status() && Frame()->Status()->PaneText(ID_STATUS_CONNECT).contains(QStringLiteral("ON LINE"));
    };
    auto* trade = dynamic_cast<CTradeDlg*>(OpenTab(LowerStrip(), QStringLiteral("Trade Report")));
    ASSERT_NE(trade, nullptr);
    NewReport(trade, QStringLiteral("SBER"), 5062);
    TypeCustomerAndTab(trade, QStringLiteral("ROOR"));
    ASSERT_TRUE(Choose(trade, 5169, QStringLiteral("RUB")));
    TypeInto(trade, 5172, QStringLiteral("3504.50"));
    TypeInto(trade, 5180, QStringLiteral("40"));
    Press(trade, 1);
    ASSERT_EQ(Text(trade, 1035), QStringLiteral("Trade report accepted"));
    EXPECT_EQ(Text(trade, 5204), QStringLiteral("UNC"));
    EXPECT_TRUE(GetDlgItemAs<QPushButton>(trade, 1005)->isEnabled());
    const QString shown = Text(trade, 5164);
    const std::uint32_t id = shown.toUInt();
    ASSERT_TRUE(Received(trade)) << "the filed report is not watched";
    Picture(trade, QStringLiteral("Trade Report page - filed before the system starts afresh"));

    // The system goes away (what the program asks meanwhile is answered with Cancel) and comes back
    // afresh where it was.
    const QString endpoint = Simulator().Endpoint();
    WhileWatching([&] {
        Simulator().Stop();
        hands::SettleUntil([&] { return !onLine(); }, 20000);
    }, [](QWidget* w) { CloseLikeAUser(w); });
    // A simulator of the demo data started afresh on the same address (this case's own process).
    QProcess fresh;
    fresh.setProgram(QStringLiteral(VORNA_SIM_PROGRAM));
    fresh.setArguments({QStringLiteral("--listen"), endpoint, QStringLiteral("--data"), SimulatorDataFolder()});
    fresh.start();
    ASSERT_TRUE(fresh.waitForStarted(10000)) << fresh.errorString().toStdString();
    struct Ender {
        QProcess& p;
        ~Ender()
        {
            p.terminate();
            if (!p.waitForFinished(10000)) p.kill();
            p.waitForFinished(5000);
        }
    } ender{fresh};
    QByteArray said;
    ASSERT_TRUE(vornatest::PumpUntil([&] {
        fresh.waitForReadyRead(50);
        said += fresh.readAllStandardOutput();
        return said.contains("listening on ");
    }, 30000)) << "the fresh simulator does not listen: " << fresh.readAllStandardError().toStdString();
    // The user logs in again: File > Connect unless the program is back on line by itself; a
    // "Reconnecting..." dialog that waits without OK is cancelled, a login dialog answered.
    bool asked = false;
    WhileWatching(
        [&] {
            if (!hands::SettleUntil(onLine, 5000)) {
                EXPECT_TRUE(ChooseMenuCommand(ID_APP_CONNECT)) << "File > Connect is not offered";
                hands::SettleUntil(onLine, 30000);
            }
        },
        [&](QWidget* w) {
            auto* login = dynamic_cast<CLoginDlg*>(w);
            auto* ok = login ? GetDlgItemAs<QPushButton>(login, LOGIN_CTRL_OK) : nullptr;
            if (!ok || !ok->isEnabled()) return CloseLikeAUser(w);
            asked = true;
            hands::TypeIntoField(GetDlgItemAs<QLineEdit>(login, LOGIN_CTRL_PASSWORD), kDemoPassword);
            hands::Click(ok);
        });
    std::printf("[tour] logged in again %s\n", asked ? "through the login dialog" : "by the program's own reconnect");
    ASSERT_TRUE(hands::SettleUntil(onLine, 30000)) << "not on line after the new login";

    // The page shows what the system holds under the number now.
    const auto followed = [&] {
        CReportItem row;
        if (trade->Watch().WatchedId() == id && trade->Watch().GetWatchedRow(row))
            return Text(trade, 5164) == shown && Text(trade, 5127) == row.issue_name;
        return Text(trade, 5164).isEmpty();
    };
    EXPECT_TRUE(vornatest::PumpUntil([&] { return Text(trade, 5164) != shown || followed(); }, 30000));
    hands::Settle(1000);
    if (Text(trade, 5164).isEmpty()) {
        EXPECT_EQ(Text(trade, 1035), QStringLiteral("Report %1 is no longer in the system").arg(shown));
        EXPECT_EQ(Text(trade, 5204), QStringLiteral("NEW"));
        EXPECT_FALSE(GetDlgItemAs<QPushButton>(trade, 1005)->isEnabled()) << "Reject still offered";
    } else {
        EXPECT_TRUE(followed()) << "the page shows report " << shown.toStdString() << " as it was";
    }
    Picture(trade, QStringLiteral("Trade Report page - after the system started afresh"));
    ExitProgram();
}

} // namespace
} // namespace tour
