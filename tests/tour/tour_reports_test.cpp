// The tour's trade and repo reports: a trade report and a repo report filed for an instrument
// traded signed (through the check service) and one that is not (the back office), each shown in
// the Reports window; a report double-clicked in Reports fills the Trade Report page; the report
// printed to a PDF; reports copied in Reports (Edit > Copy) and pasted on the Trade Report and Repo
// Report pages (Edit > Paste); a repo report double-clicked there opens the Repo Report page with the
// typing in a field of it, not on a button; every price and amount of the Reports list against its row's data
// and the view's currency, quantities and amounts drawn grouped in Reports and Trades; the issue-code
// list of a sale offering the customer's account codes.
#include "TourSupport.h"

#include "CFEDataObject.h"
#include "CommConnection.h"
#include "Controls.h"
#include "CurRate.h"
#include "DSConnectionManager.h"
#include "IssueRow.h"
#include "ListWalk.h"
#include "ListWnd.h"
#include "MainFrame.h"
#include "NumberText.h"
#include "NumericEdit.h"
#include "OptionPagesPrint.h"
#include "QtPump.h"
#include "RepoReportDlg.h"
#include "ResourceIds.h"
#include "ReportsWnd.h"
#include "TabLoWnd.h"
#include "TabUpWnd.h"
#include "TradeCaches.h"
#include "TradeReportDlg.h"
#include "TradeReportPrint.h"
#include "TradesWnd.h"
#include "TradeSupport.h"
#include "UserInput.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>

#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>

namespace tour {
namespace {

class TourReports : public TourTest {
protected:
    // Chooses an item of a combo from its list, as a user does; false when the list lacks it.
    static bool Choose(QWidget* page, int id, const QString& text)
    {
        auto* combo = GetDlgItemAs<QComboBox>(page, id);
        if (!combo || !combo->isEnabled()) return false;
        if (combo->findText(text) < 0) return false;
        return hands::ChooseInCombo(combo, text);
    }
    // Types the customer into its combo. The demo's administrator keeps the customer box empty
    // ([Admin Options] EmptyCustomerCombo), so the pair is typed, as such a user does.
    static void TypeCustomer(QWidget* page, const QString& pair)
    {
        auto* combo = GetDlgItemAs<QComboBox>(page, 5084);
        ASSERT_TRUE(combo && combo->isEnabled() && combo->lineEdit());
        hands::TypeIntoField(combo, pair);
    }
    static QString Text(QWidget* page, int id)
    {
        if (auto* l = GetDlgItemAs<QLabel>(page, id)) return l->text();
        if (auto* e = GetDlgItemAs<QLineEdit>(page, id)) return e->text();
        if (auto* c = GetDlgItemAs<QComboBox>(page, id)) return c->currentText();
        return QString();
    }
    void Press(QWidget* page, int id, const WindowHandler& handler = {})
    {
        auto* b = GetDlgItemAs<QPushButton>(page, id);
        ASSERT_NE(b, nullptr) << id;
        ASSERT_TRUE(b->isEnabled()) << id;
        WhileWatching([&] { hands::Click(b); }, handler);
    }
    // Walks the Reports list to the report with the keys, as a user does; where a click lands on it.
    // The market files reports all the time, so the row may move again before the click: callers
    // try again.
    std::optional<QPoint> ShowReportRow(CReportsWnd* reports, std::uint32_t id)
    {
        TradeReportCache* model = reports->ReportModel();
        const std::optional<QPoint> at = WalkToRow(reports->List(), [&] {
            DSLockGuard lock(model->GetManager());
            return model->IndexOfId(id);
        });
        if (!at) ADD_FAILURE() << "report " << id << " is not listed, or the keys did not reach it";
        return at;
    }
    // Double-clicks the report in Reports until `page` shows it (its number in the page's report
    // number field): a report the market files between finding the row and the double click moves
    // it, and another report opens; the double click is tried again then.
    bool OpenReportByDoubleClick(CReportsWnd* reports, std::uint32_t id, QWidget* page)
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            const std::optional<QPoint> row = ShowReportRow(reports, id);
            if (!row) return false;
            WhileWatching([&] { hands::DoubleClick(reports->List(), *row); });
            if (vornatest::PumpUntil([&] { return Text(page, 5164).toUInt() == id; }, attempt < 4 ? 5000 : 30000))
                return true;
        }
        return false;
    }
    // Copies a report in the Reports window as the user does: a click on its row, then Edit > Copy.
    bool focusLost_ = false;
    void CopyFromReports(CReportsWnd* reports, std::uint32_t id)
    {
        ASSERT_NE(OpenTab(UpperStrip(), QStringLiteral("Reports")), nullptr);
        TradeReportCache* model = reports->ReportModel();
        CFEListWnd* list = reports->List();
        // The main window is the active one, as it is under the user's mouse.
        ASSERT_TRUE(hands::Activate(Frame()));
        // The market files reports all the time, so the rows move: the click is tried again when
        // a row came in above the report under the mouse.
        bool copied = false;
        for (int attempt = 0; attempt < 5 && !copied; ++attempt) {
            const std::optional<QPoint> row = ShowReportRow(reports, id);
            ASSERT_TRUE(row);
            hands::Click(list, *row);
            if (!vornatest::PumpUntil([&] { return list->hasFocus(); }, 20000)) {
                QWidget* focus = QApplication::focusWidget();
                Picture(Frame(), QStringLiteral("Reports - the click left the focus elsewhere"));
                Check(false, QStringLiteral("Reports focus"), FaultKind::Reported,
                      std::string("a click on a Reports row left the focus in ") +
                          (focus ? focus->metaObject()->className() : "nothing"));
                focusLost_ = true;
                return;
            }
            // No row moves while the copy runs under the lock.
            DSLockGuard lock(model->GetManager());
            if (model->IndexOfId(id) != list->GetCurrentRow()) continue;
            ASSERT_TRUE(ChooseMenuCommand(ID_EDIT_COPY)) << "Edit > Copy is off over the Reports list";
            copied = true;
        }
        ASSERT_TRUE(copied) << "report " << id << " could not be clicked";
    }
    // Pastes on a lower page as the user does: a click into the page, then Edit > Paste.
    void PasteOn(QWidget* page, const QString& title)
    {
        ASSERT_EQ(OpenTab(LowerStrip(), title), page);
        Press(page, 2); // a clean form first
        hands::Click(GetDlgItemAs<QLabel>(page, 5204));
        ASSERT_TRUE(ChooseMenuCommand(ID_EDIT_PASTE)) << "Edit > Paste is off on " << title.toStdString();
    }

    // Files a trade report on the Trade Report page; its transaction number.
    std::uint32_t FileTrade(CTradeDlg* page, const QString& issue, bool purchase, const QString& price,
                            const QString& qty)
    {
        Press(page, 2); // a clean form
        EXPECT_TRUE(vornatest::PumpUntil([&] { return Choose(page, 5127, issue); })) << issue.toStdString();
        hands::Click(GetDlgItemAs<QRadioButton>(page, purchase ? 5062 : 5188));
        EXPECT_TRUE(Choose(page, 5076, QStringLiteral("BRKA")));
        TypeCustomer(page, QStringLiteral("BRKR"));
        if (!purchase) ExpectIssueCodesOf(page, issue, QStringLiteral("BRKA"), QStringLiteral("BRKR"));
        // An instrument not traded signed lets the user pick the currency; a signed one takes the
        // customer's.
        if (GetDlgItemAs<QComboBox>(page, 5169)->isEnabled()) {
            EXPECT_TRUE(Choose(page, 5169, QStringLiteral("RUB")));
        }
        EXPECT_EQ(Text(page, 5169), QStringLiteral("RUB"));
        TypeInto(page, 5172, price);
        TypeInto(page, 5180, qty);
        Press(page, 1);
        EXPECT_EQ(Text(page, 1035), QStringLiteral("Trade report accepted")) << issue.toStdString();
        return Text(page, 5164).toUInt();
    }

    // A sale offers the issue codes under which the customer's depository account holds the
    // instrument, as the demo files hold them; the page takes the first.
    static void ExpectIssueCodesOf(QWidget* page, const QString& issue, const QString& firm, const QString& pair)
    {
        QString depoCode, depoNum;
        for (const auto& row : DemoTableRows(QStringLiteral("SettlPair")))
            if (row.at(QStringLiteral("firm_name")) == firm && row.at(QStringLiteral("settl_pair")) == pair) {
                depoCode = row.at(QStringLiteral("depo_code"));
                depoNum = row.at(QStringLiteral("depo_num"));
            }
        QStringList expected;
        for (const auto& row : DemoTableRows(QStringLiteral("Asset")))
            if (row.at(QStringLiteral("code")) == depoCode && row.at(QStringLiteral("acct_num")) == depoNum &&
                row.at(QStringLiteral("name")) == issue && row.at(QStringLiteral("i_code")) == u"AR1")
                expected << row.at(QStringLiteral("i_code"));
        ASSERT_FALSE(expected.isEmpty()) << "the demo holds no " << issue.toStdString() << " under code AR1 for "
                                         << pair.toStdString();
        auto* codes = GetDlgItemAs<QComboBox>(page, 5126);
        ASSERT_NE(codes, nullptr);
        const auto items = [codes] {
            QStringList out;
            for (int i = 0; i < codes->count(); ++i) out << codes->itemText(i);
            return out;
        };
        EXPECT_TRUE(vornatest::PumpUntil([&] { return items() == expected; }))
            << "issue codes: " << items().join(u',').toStdString();
        EXPECT_EQ(codes->currentText(), expected.front());
    }

    // Every row of the Reports list: its price is the row's price converted from the instrument's
    // price currency into the view's currency (a bond's percent of the nominal as it is), its
    // amount the row's volume in its payment currency. Returns how many repo and other rows it saw.
    static std::pair<int, int> ExpectReportFiguresAgree(CReportsWnd* reports)
    {
        TradeReportCache* model = reports->ReportModel();
        CFEListWnd* list = reports->List();
        const CurRate& view = list->GetViewRate();
        EXPECT_EQ(view.GetCurrency(), reports->GetViewCurrency()) << "the list paints in another currency";
        const std::optional<long double> viewRate = vorna::detail::CurrencyRateValue(view.GetCurrency());
        int repos = 0, others = 0;
        DSLockGuard lock(model->GetManager());
        for (std::int32_t i = 0; model->SelectRow(i); ++i) {
            CFEDataObject row;
            model->ExportCurrentRow(row, nullptr);
            const auto cell = [&row](const char* name) { return CurrentRowText(row, name); };
            QString price, amount;
            model->GetListCellText(4, price, &view);
            model->GetListCellText(6, amount, &view);
            const std::string what = cell("id").toStdString() + " " + cell("issue_name").toStdString() + " " +
                                     cell("type_ext").toStdString() + ": " + price.toStdString();
            IssueRow issue(cell("issue_name"));
            if (!issue.Fetch()) {
                EXPECT_TRUE(price.isEmpty()) << what;
                continue;
            }
            (cell("type_ext") == u"R" ? repos : others)++;
            long double expected = std::strtold(cell("price").toStdString().c_str(), nullptr);
            if (viewRate && !issue.IsBondType()) {
                const std::optional<long double> own = vorna::detail::CurrencyRateValue(issue.price_currency);
                EXPECT_TRUE(own.has_value()) << what << " (no rate of " << issue.price_currency.toStdString() << ")";
                if (own) expected = expected * *viewRate / *own;
            }
            EXPECT_LE(std::fabs(static_cast<double>(expected) - price.toDouble()), 1.01e-5)
                << what << " against " << static_cast<double>(expected) << " " << view.GetCurrency().toStdString();
            // The list draws the amount in the program's number style ("140 180.00 RUB").
            const std::string volume =
                QString::number(std::strtod(cell("volume").toStdString().c_str(), nullptr), 'f', 2).toStdString();
            const QString grouped = QString::fromStdString(GroupNumberText(volume).value_or(volume));
            EXPECT_EQ(amount, grouped + u' ' + cell("payment_currency")) << what;
        }
        return {repos, others};
    }

    std::uint32_t FileRepo(CRepoReportDlg* page, const QString& issue, const QString& price, const QString& amount,
                           const QString& repurchase)
    {
        Press(page, 2);
        EXPECT_TRUE(vornatest::PumpUntil([&] { return Choose(page, 5127, issue); })) << issue.toStdString();
        hands::Click(GetDlgItemAs<QRadioButton>(page, 5925)); // lend money
        EXPECT_TRUE(Choose(page, 5076, QStringLiteral("BRKA")));
        TypeCustomer(page, QStringLiteral("BRKR"));
        EXPECT_EQ(Text(page, 5169), QStringLiteral("RUB"));
        TypeInto(page, 5172, price);
        TypeInto(page, 5180, QStringLiteral("10"));
        TypeInto(page, 5902, amount);
        TypeInto(page, 5929, repurchase);
        TypeInto(page, 5089, QStringLiteral("7"));
        Press(page, 1);
        EXPECT_EQ(Text(page, 1035), QStringLiteral("Trade report accepted")) << issue.toStdString();
        EXPECT_EQ(Text(page, 5204), QStringLiteral("UNI")); // filed, the initiator's form of status 14
        return Text(page, 5164).toUInt();
    }
};

TEST_F(TourReports, ReportsFiledOnBothRoutesShowInReportsPasteBackAndPrint)
{
    StartSimulator();
    ASSERT_TRUE(StartProgram());
    auto* trade = dynamic_cast<CTradeDlg*>(OpenTab(LowerStrip(), QStringLiteral("Trade Report")));
    ASSERT_NE(trade, nullptr);
    // SBER goes to the back office, GAZP (traded signed) through the check service as "KIV". The
    // prices are near the demo market's.
    // A block purchase, whose quantity and amount run into thousands.
    const std::uint32_t block = FileTrade(trade, QStringLiteral("SBER"), true, QStringLiteral("3504.50"), QStringLiteral("1500"));
    EXPECT_EQ(trade->State(), TRS_FILED);
    const std::uint32_t plain = FileTrade(trade, QStringLiteral("SBER"), true, QStringLiteral("3504.50"), QStringLiteral("40"));
    EXPECT_EQ(trade->State(), TRS_FILED);
    const std::uint32_t kiv = FileTrade(trade, QStringLiteral("GAZP"), false, QStringLiteral("1955.50"), QStringLiteral("10"));
    EXPECT_EQ(trade->State(), TRS_KIV_SENT);
    EXPECT_EQ(Text(trade, 5183), QStringLiteral("KIV"));
    Picture(Frame(), QStringLiteral("Trade Report - GAZP KIV filed"));
    EXPECT_EQ(Text(trade, 5126), QStringLiteral("AR1")); // the sale's issue code, sent as it is
    Picture(trade, QStringLiteral("Trade Report page - GAZP sale with its issue code"));

    auto* repo = dynamic_cast<CRepoReportDlg*>(OpenTab(LowerStrip(), QStringLiteral("Repo Report")));
    ASSERT_NE(repo, nullptr);
    ExpectInsideMainWindow(repo, QStringLiteral("Repo Report"));
    // Ten shares lent for seven days at some 6 % a year.
    const std::uint32_t repoSigned = FileRepo(repo, QStringLiteral("GAZP"), QStringLiteral("1955"),
                                              QStringLiteral("19550"), QStringLiteral("19572.50"));
    const std::uint32_t repoPlain = FileRepo(repo, QStringLiteral("SBER"), QStringLiteral("3505"),
                                             QStringLiteral("35050"), QStringLiteral("35090.33"));
    Picture(Frame(), QStringLiteral("Repo Report - SBER filed"));
    for (std::uint32_t id : {block, plain, kiv, repoSigned, repoPlain}) EXPECT_NE(id, 0u);

    // All five in the Reports window.
    auto* reports = dynamic_cast<CReportsWnd*>(OpenTab(UpperStrip(), QStringLiteral("Reports")));
    ASSERT_NE(reports, nullptr);
    TradeReportCache* model = reports->ReportModel();
    for (std::uint32_t id : {block, plain, kiv, repoSigned, repoPlain})
        EXPECT_TRUE(vornatest::PumpUntil([&] {
            DSLockGuard lock(model->GetManager());
            return model->IndexOfId(id) >= 0;
        })) << "report " << id << " is not in Reports";
    Picture(Frame(), QStringLiteral("Reports - the filed reports"));
    // Every price in the view's currency, repo reports' too, and the amounts as filed.
    const auto [repos, others] = ExpectReportFiguresAgree(reports);
    EXPECT_GE(repos, 2);
    EXPECT_GE(others, 2);
    {
        DSLockGuard lock(model->GetManager());
        const std::map<std::uint32_t, QString> filed = {{block, QStringLiteral("5 256 750.00 RUB")},
                                                        {plain, QStringLiteral("140 180.00 RUB")},
                                                        {kiv, QStringLiteral("19 555.00 RUB")},
                                                        {repoSigned, QStringLiteral("19 550.00 RUB")},
                                                        {repoPlain, QStringLiteral("35 050.00 RUB")}};
        for (const auto& [id, amount] : filed) {
            ASSERT_TRUE(model->SelectRow(model->IndexOfId(id))) << id;
            QString text;
            model->GetListCellText(6, text, &reports->List()->GetViewRate());
            EXPECT_EQ(text, amount) << "report " << id;
        }
        // The list draws the block's quantity grouped; what a copy takes stays plain.
        ASSERT_TRUE(model->SelectRow(model->IndexOfId(block)));
        QString drawn, copied;
        model->GetListCellText(5, drawn, &reports->List()->GetViewRate());
        model->GetCellText(5, copied, nullptr);
        EXPECT_EQ(drawn, QStringLiteral("1 500"));
        EXPECT_EQ(copied, QStringLiteral("1500"));
    }
    EXPECT_TRUE(reports->List()->FindCutCells().empty()) << "a cell of Reports is cut";

    // A double click on the signed report in Reports opens it on the Trade Report page.
    Press(trade, 2);
    EXPECT_TRUE(OpenReportByDoubleClick(reports, kiv, trade))
        << "the pasted report did not fill the page: " << Text(trade, 5164).toStdString();
    EXPECT_EQ(Text(trade, 5127), QStringLiteral("GAZP"));
    EXPECT_EQ(Text(trade, 5076), QStringLiteral("BRKA"));
    EXPECT_EQ(dynamic_cast<NumericEdit*>(GetDlgItemAs<QLineEdit>(trade, 5172))->GetValueText().toDouble(), 1955.5);
    Picture(Frame(), QStringLiteral("Trade Report - pasted from Reports"));

    // Print: the print dialog's file output gives a PDF.
    const QString pdf = PictureFolder() + QStringLiteral("/trade_report.pdf");
    QFile::remove(pdf);
    bool dialogSeen = false;
    Press(trade, 5175, PrintToPdfFile(pdf, dialogSeen));
    EXPECT_TRUE(dialogSeen) << "Print opened no print dialog";
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << pdf.toStdString();
    EXPECT_TRUE(file.readAll().startsWith("%PDF"));
    // The same page drawn for a person to read.
    QImage page(794, 560, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        QPainter painter(&page);
        painter.translate(40, 40);
        PaintReportPage(painter, CreatePrintFont(&page, PrintSettings::Read()),
                        QStringLiteral("Trade [%1 %2]").arg(CommConnection::GetName1(), CommConnection::GetName3()),
                        trade->PrintLines());
    }
    EXPECT_TRUE(page.save(PictureFolder() + QStringLiteral("/Trade_report_printed.png")));
    const QStringList lines = trade->PrintLines();
    EXPECT_EQ(lines.value(0), QStringLiteral("SELL GAZP    contra: BRKA"));
    EXPECT_TRUE(lines.value(5).endsWith(QStringLiteral("%1").arg(kiv, 9, 10, QLatin1Char('0'))));

    // Copy and paste: the SBER trade report onto the Trade Report page, the SBER repo report onto
    // the Repo Report page.
    CopyFromReports(reports, plain);
    PasteOn(trade, QStringLiteral("Trade Report"));
    EXPECT_TRUE(vornatest::PumpUntil([&] { return Text(trade, 5164).toUInt() == plain; }))
        << "the pasted trade report did not fill the page: " << Text(trade, 5164).toStdString();
    EXPECT_EQ(Text(trade, 5127), QStringLiteral("SBER"));
    EXPECT_TRUE(GetDlgItemAs<QRadioButton>(trade, 5062)->isChecked()); // filed as a purchase
    EXPECT_EQ(dynamic_cast<NumericEdit*>(GetDlgItemAs<QLineEdit>(trade, 5180))->GetValueText().toDouble(), 40.0);
    Picture(Frame(), QStringLiteral("Trade Report - pasted by Edit Paste"));

    CopyFromReports(reports, repoPlain);
    if (focusLost_) {
        ExitProgram();
        return;
    }
    PasteOn(repo, QStringLiteral("Repo Report"));
    EXPECT_TRUE(vornatest::PumpUntil([&] { return Text(repo, 5164).toUInt() == repoPlain; }))
        << "the pasted repo report did not fill the page: " << Text(repo, 5164).toStdString();
    EXPECT_EQ(Text(repo, 5127), QStringLiteral("SBER"));
    EXPECT_EQ(dynamic_cast<NumericEdit*>(GetDlgItemAs<QLineEdit>(repo, 5902))->GetValueText().toDouble(), 35050.0);
    // The page keeps the repo reports of the instrument it shows: SBER's trade report is not one.
    EXPECT_TRUE(vornatest::PumpUntil([&] { return repo->Reports().IndexOfId(repoPlain) >= 0; }))
        << "the repo page's report list lacks the SBER repo report";
    EXPECT_LT(repo->Reports().IndexOfId(plain), 0);
    EXPECT_LT(repo->Reports().IndexOfId(repoSigned), 0);
    Picture(Frame(), QStringLiteral("Repo Report - pasted by Edit Paste"));

    // A double click on the signed repo report in Reports opens it on the Repo Report page, with
    // the typing in a field of the page, never on one of its buttons (Enter there would act).
    ASSERT_NE(OpenTab(UpperStrip(), QStringLiteral("Reports")), nullptr);
    EXPECT_TRUE(OpenReportByDoubleClick(reports, repoSigned, repo))
        << "the double-clicked repo report did not fill the page: " << Text(repo, 5164).toStdString();
    QWidget* focus = QApplication::focusWidget();
    EXPECT_TRUE(focus && repo->isAncestorOf(focus)) << "the Repo Report page opened without the focus";
    EXPECT_EQ(qobject_cast<QAbstractButton*>(focus), nullptr)
        << "the Repo Report page opened with the focus on the button \""
        << qobject_cast<QAbstractButton*>(focus)->text().toStdString() << "\"";
    Picture(Frame(), QStringLiteral("Repo Report - opened from Reports"));

    // The Trades window lists the block purchase with its quantity grouped, its price as filed.
    auto* trades = dynamic_cast<CTradesWnd*>(OpenTab(UpperStrip(), QStringLiteral("Trades")));
    ASSERT_NE(trades, nullptr);
    FilteredTradeCache* tradeModel = trades->TradeModel();
    const auto blockTexts = [&] {
        DSLockGuard lock(tradeModel->GetManager());
        QString price, qty;
        if (!tradeModel->SelectRow(tradeModel->IndexOfId(block))) return QStringList();
        tradeModel->GetListCellText(4, price, &trades->List()->GetViewRate());
        tradeModel->GetListCellText(5, qty, &trades->List()->GetViewRate());
        return QStringList{price, qty};
    };
    EXPECT_TRUE(vornatest::PumpUntil([&] { return !blockTexts().isEmpty(); })) << "the block purchase is not in Trades";
    // The market's own trades bury it: the user clicks the "Qty" caption (twice when the first
    // click sorts upwards) to bring the biggest quantity to the top.
    TradeListHost* host = trades->Host();
    const ColumnSet* columns = host->GetColumns();
    const int qtyColumn = columns->FindVisible(QStringLiteral("Qty"));
    ASSERT_GE(qtyColumn, 0) << "Trades shows no Qty column";
    const auto blockOnTop = [&] {
        DSLockGuard lock(tradeModel->GetManager());
        return tradeModel->IndexOfId(block) == 0;
    };
    const int qtyDefinition = columns->GetDefinitionIndex(qtyColumn);
    for (int click = 0; click < 2 && !blockOnTop(); ++click) {
        const int wasDefinition = host->GetSortDefinition();
        const int wasDescending = host->IsDescending();
        hands::Click(host, QPoint(columns->GetColumnLeft(qtyColumn) + columns->GetWidth(qtyColumn) / 2,
                                  host->GetHeaderHeight() / 2));
        EXPECT_TRUE(vornatest::PumpUntil([&] {
            return host->GetSortDefinition() == qtyDefinition &&
                   (wasDefinition != qtyDefinition || host->IsDescending() != wasDescending);
        })) << "the click on the Qty caption did not sort";
    }
    EXPECT_TRUE(vornatest::PumpUntil(blockOnTop)) << "sorting by Qty did not bring the block purchase to the top";
    const QStringList shown = blockTexts();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[1], QStringLiteral("1 500"));
    EXPECT_FALSE(shown[0].contains(u' ')) << "a price drawn grouped: " << shown[0].toStdString();
    EXPECT_TRUE(trades->List()->FindCutCells().empty()) << "a cell of Trades is cut";
    Picture(Frame(), QStringLiteral("Trades - the block purchase"));
    ExitProgram();
}

} // namespace
} // namespace tour
