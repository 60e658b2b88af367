// What a user reads and relies on: F1 right after a lower tab's label is clicked opens that page's
// help; the Instrument page names its type boxes by what they do; a price-change alert of nothing
// is refused with a word; Market View printed on a portrait page keeps every column (read back from
// the PDF), and the print dialog proposes a file named for the print; the News pane after
// "No filter" shows the selected item or nothing.
#include "TourSupport.h"

#include "ListWalk.h"
#include "AlertItem.h"
#include "AlertPages.h"
#include "AlertsManager.h"
#include "Controls.h"
#include "HelpViewer.h"
#include "IssueEditor.h"
#include "IssueRow.h"
#include "ListWnd.h"
#include "LookupControls.h"
#include "MainFrame.h"
#include "MarketViewWnd.h"
#include "NewsWnd.h"
#include "RefFilterBars.h"
#include "ResourceIds.h"
#include "TabLoWnd.h"
#include "TabPages.h"
#include "TabUpWnd.h"
#include "UserInput.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPrintDialog>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabBar>
#include <QTextBrowser>

#include <set>

namespace tour {
namespace {

class TourReading : public TourTest {
protected:
    // F1 now: the help page it opens ("file#place"), empty when none opened.
    QString HelpAfterF1(const QString& picture)
    {
        CloseHelpWindow();
        QString shown;
        WhileWatching([&] { hands::Key(Qt::Key_F1); },
                      [&](QWidget* w) {
                          if (w == HelpWindow() && HelpBrowser()) {
                              const QUrl url = HelpBrowser()->source();
                              shown = url.fileName() + (url.fragment().isEmpty() ? QString() : u'#' + url.fragment());
                              Picture(w, picture);
                          }
                          CloseLikeAUser(w);
                      });
        return shown;
    }

    // The text of each page of a PDF, by pdftotext.
    static QStringList PdfPages(const QString& pdf)
    {
        const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        if (tool.isEmpty()) {
            ADD_FAILURE() << "pdftotext is missing (scripts/install-deps.sh installs poppler-utils)";
            return {};
        }
        QProcess run;
        run.start(tool, {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        if (!run.waitForFinished(60000) || run.exitCode() != 0) {
            ADD_FAILURE() << "pdftotext could not read " << pdf.toStdString();
            return {};
        }
        QStringList pages = QString::fromUtf8(run.readAllStandardOutput()).split(QChar(u'\f'));
        while (!pages.isEmpty() && pages.back().trimmed().isEmpty())
            pages.removeLast();
        return pages;
    }
};

// F1 right after a click on a lower tab's label opens that page's topic, not the contents.
TEST_F(TourReading, F1AfterALowerTabLabelClickOpensThatPagesHelp)
{
    StartSimulator();
    ASSERT_TRUE(StartProgram());
    struct Case {
        QString tab;
        QString help;
    };
    const Case cases[] = {
        {QStringLiteral("Quote Update"), HelpPageFile(15)}, // the page shown at start: its label again
        {QStringLiteral("Instrument"), QStringLiteral("lowertabs.html#instrument")},
        {QStringLiteral("Buy Order"), QStringLiteral("lowertabs.html#order")},
    };
    for (const Case& c : cases) {
        ASSERT_NE(OpenLowerTab(c.tab), nullptr);
        EXPECT_EQ(HelpAfterF1(QStringLiteral("Help - F1 after the ") + c.tab + QStringLiteral(" label")), c.help)
            << "F1 after a click on the " << c.tab.toStdString() << " label";
    }
    ExitProgram();
}

// The Instrument page's type boxes say what each bit does; the tooltip names the bit. Filled from
// an instrument of the simulator, each box shows its bit of that instrument's type word.
TEST_F(TourReading, TheInstrumentPagesTypeBoxesAreNamedByWhatTheyDo)
{
    StartSimulator();
    KeepInMinder({QStringLiteral("GAZP")});
    ASSERT_TRUE(StartProgram());
    QWidget* page = OpenLowerTab(QStringLiteral("Instrument"));
    ASSERT_NE(page, nullptr);
    std::set<QString> names;
    for (const IssueTypeBox& box : kIssueTypeBoxes) {
        auto* check = GetDlgItemAs<QCheckBox>(page, box.control);
        ASSERT_NE(check, nullptr) << std::hex << box.bit;
        EXPECT_EQ(check->text(), QString::fromLatin1(box.name));
        EXPECT_FALSE(check->text().startsWith(QStringLiteral("Type bit"))) << check->text().toStdString();
        EXPECT_TRUE(check->toolTip().contains(QStringLiteral("0x%1").arg(box.bit, 3, 16, QLatin1Char('0'))))
            << check->toolTip().toStdString();
        EXPECT_LE(check->sizeHint().width(), check->width()) << check->text().toStdString() << " is cut";
        names.insert(check->text());
    }
    EXPECT_EQ(names.size(), std::size(kIssueTypeBoxes)) << "two boxes share a name";
    EXPECT_EQ(GetDlgItemAs<QCheckBox>(page, 5214)->text(), QStringLiteral("Signed trading"));
    EXPECT_EQ(GetDlgItemAs<QCheckBox>(page, 5356)->text(), QStringLiteral("Auction"));

    // GAZP dropped on the page from the minder: the boxes hold its type word.
    IssueRow gazp(QStringLiteral("GAZP"));
    ASSERT_TRUE(hands::SettleUntil([&] { return gazp.Fetch(); }, 10000)) << "GAZP is not in the instrument table";
    const QPoint onto = VisibleCentre(page);
    ASSERT_NE(onto, QPoint(-1, -1)) << "the Instrument page is out of sight";
    ASSERT_TRUE(DragFromMinder(QStringLiteral("GAZP"), page, onto));
    auto* name = GetDlgItemAs<QLineEdit>(page, 5219);
    ASSERT_NE(name, nullptr);
    ASSERT_TRUE(hands::SettleUntil([&] { return name->text() == QStringLiteral("GAZP"); }, 5000))
        << "the dropped instrument did not fill the page: " << name->text().toStdString();
    for (const IssueTypeBox& box : kIssueTypeBoxes)
        EXPECT_EQ(GetDlgItemAs<QCheckBox>(page, box.control)->isChecked(), (gazp.type & box.bit) != 0) << box.name;
    Picture(page, QStringLiteral("Instrument page - named type boxes, GAZP"));
    ExitProgram();
}

// Price Change, New..., OK with no instrument and no price ticked: refused with a word, the sheet
// stays open, and nothing is added.
TEST_F(TourReading, APriceChangeAlertOfNothingIsRefused)
{
    StartSimulator();
    ASSERT_TRUE(StartProgram());
    QStringList refusals;
    bool sheetSeen = false;
    const bool opened = InAlertsManager(
        [&](CAlertsManagerDlg& dlg) {
            ClickRow(dlg.KindList(), CAlertItem::PriceChange - 1);
            auto* newButton = GetDlgItemAs<QPushButton>(&dlg, 1084);
            ASSERT_NE(newButton, nullptr);
            WhileWatching([&] { hands::Click(newButton); },
                          [&](QWidget* w) {
                              auto* sheet = dynamic_cast<CAlertSheet*>(w);
                              if (!sheet || sheetSeen) {
                                  CloseLikeAUser(w);
                                  return;
                              }
                              sheetSeen = true;
                              hands::Activate(sheet);
                              // OK as the sheet opened: the refusal's box is read and closed.
                              WhileWatching([&] { ClickOk(sheet); },
                                            [&](QWidget* x) {
                                                if (auto* box = qobject_cast<QMessageBox*>(x)) {
                                                    refusals << box->text();
                                                    Picture(box, QStringLiteral("Price Change alert refused"));
                                                }
                                                CloseLikeAUser(x);
                                            });
                              EXPECT_TRUE(sheet->isVisible()) << "the sheet closed on a refused OK";
                              CloseLikeAUser(sheet); // Cancel
                          });
            EXPECT_EQ(dlg.DefinitionList()->count(), 0) << "an alert of nothing was added";
        },
        QStringLiteral("Alerts Manager - nothing added"));
    ASSERT_TRUE(opened) << "the Alerts Manager did not open";
    EXPECT_TRUE(sheetSeen) << "New... opened no sheet";
    EXPECT_EQ(refusals, QStringList{QString::fromLatin1(kNoInstrumentText)});
    ExitProgram();
}

// Market View printed to a PDF on a portrait page: every column is on some page (they continue on
// further pages), and the print dialog offered a file named for this print.
TEST_F(TourReading, MarketViewPrintedKeepsEveryColumnAcrossPages)
{
    StartSimulator();
    KeepInMinder({QStringLiteral("GAZP"), QStringLiteral("SBER")});
    ASSERT_TRUE(StartProgram());
    auto* view = dynamic_cast<CMarketViewWnd*>(OpenTab(UpperStrip(), QStringLiteral("Market View")));
    ASSERT_NE(view, nullptr);
    CFEListWnd* rows = view->List();
    for (const QString& name : {QStringLiteral("GAZP"), QStringLiteral("SBER")}) {
        const std::int32_t before = rows->GetRowCount();
        ASSERT_TRUE(DragFromMinder(name, rows, QPoint(rows->width() / 2, rows->height() - 10)));
        ASSERT_TRUE(hands::SettleUntil([&] { return rows->GetRowCount() > before; }, 5000)) << name.toStdString();
    }
    const QStringList headings = [&] {
        QStringList h;
        for (int j = 0; j < rows->GetColumns()->GetCount(); ++j)
            h << rows->GetColumns()->GetName(j).trimmed();
        return h;
    }();
    ASSERT_TRUE(headings.contains(QStringLiteral("SOV"))) << headings.join(u' ').toStdString();
    hands::Click(rows, QPoint(20, rows->GetRowHeight() / 2 + 2));
    ASSERT_TRUE(hands::SettleUntil([&] { return rows->HasListFocus(); }, 3000));

    const QString pdf = PictureFolder() + QStringLiteral("/market_view_print.pdf");
    QFile::remove(pdf);
    QString proposed;
    bool dialogSeen = false;
    WhileWatching([&] { EXPECT_TRUE(ChooseMenuCommand(ID_FILE_PRINT)); },
                  [&](QWidget* w) {
                      auto* dialog = qobject_cast<QPrintDialog*>(w);
                      if (!dialog || dialogSeen) {
                          CloseLikeAUser(w);
                          return;
                      }
                      dialogSeen = true;
                      auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
                      auto* file = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
                      if (!printers || !file || !hands::ChooseInCombo(printers, QStringLiteral("Print to File (PDF)"))) {
                          ADD_FAILURE() << "the print dialog offers no printing to a PDF file";
                          CloseLikeAUser(dialog);
                          return;
                      }
                      hands::SettleUntil([&] { return file->isEnabled(); }, 2000);
                      proposed = file->text();
                      Picture(dialog, QStringLiteral("Print dialog - Market View"));
                      hands::TypeIntoField(file, pdf);
                      for (auto* b : dialog->findChildren<QPushButton*>())
                          if (b->isVisible() && b->text().remove(QLatin1Char('&')) == QStringLiteral("Print")) {
                              hands::Click(b);
                              return;
                          }
                      ADD_FAILURE() << "the print dialog has no Print button";
                      CloseLikeAUser(dialog);
                  },
                  300, [&] { return QFile::exists(pdf); });
    ASSERT_TRUE(dialogSeen) << "File > Print opened no print dialog";
    EXPECT_EQ(QFileInfo(proposed).fileName(), QStringLiteral("Market View.pdf")) << proposed.toStdString();
    ASSERT_TRUE(hands::SettleUntil([&] { return QFileInfo(pdf).size() > 0; }, 10000)) << "no PDF was written";

    const QStringList pages = PdfPages(pdf);
    ASSERT_GE(pages.size(), 2) << "the print has one page: " << pages.value(0).toStdString();
    const QString all = pages.join(u'\n');
    for (const QString& heading : headings)
        EXPECT_TRUE(all.contains(heading)) << "the print lost the column " << heading.toStdString();
    // The pages after the first continue the columns, with the instruments to tell the rows apart.
    for (const QString& heading : {QStringLiteral("Volume"), QStringLiteral("BOV"), QStringLiteral("SOV")})
        EXPECT_TRUE(all.contains(heading)) << heading.toStdString();
    EXPECT_TRUE(pages.back().contains(QStringLiteral("GAZP")) && pages.back().contains(QStringLiteral("SBER")))
        << pages.back().toStdString();
    ExitProgram();
}

// News: after "No filter" the pane shows the selected item, or nothing when no row is selected.
TEST_F(TourReading, TheNewsPaneAfterNoFilterShowsTheSelectedItemOrNothing)
{
    StartSimulator();
    ASSERT_TRUE(StartProgram());
    auto* news = dynamic_cast<CNewsWnd*>(OpenTab(UpperStrip(), QStringLiteral("News")));
    ASSERT_NE(news, nullptr);
    CFEListWnd* list = news->List();
    ASSERT_TRUE(hands::SettleUntil([&] { return list->GetRowCount() > 0; }, 10000)) << "no news";
    hands::Click(list, QPoint(20, list->GetRowHeight() / 2 + 2));
    ASSERT_TRUE(hands::SettleUntil([&] { return !news->Body()->toPlainText().isEmpty(); }, 5000))
        << "the selected item's text did not show";
    // A source chosen in the filter bar, then No filter.
    auto* sources = news->Bar()->SourceCombo();
    ASSERT_NE(sources, nullptr);
    ASSERT_GT(sources->count(), 0);
    hands::ChooseInCombo(sources, sources->itemText(sources->count() - 1));
    hands::Settle(500);
    auto* noFilter = GetDlgItemAs<QPushButton>(news->Bar(), NewsBarIds::NoFilter);
    ASSERT_NE(noFilter, nullptr);
    hands::Click(noFilter);
    ASSERT_TRUE(hands::SettleUntil([&] { return news->Bar()->IsNoFilterChecked(); }, 3000));
    hands::Settle(1000);
    Picture(Frame(), QStringLiteral("News - after No filter"));
    if (list->GetSelection().empty() || list->GetCurrentRow() < 0) {
        EXPECT_TRUE(news->Body()->toPlainText().isEmpty())
            << "no row is selected but the pane shows: " << news->Body()->toPlainText().left(80).toStdString();
    }
    // A row clicked now shows its item.
    hands::Click(list, QPoint(20, list->GetRowHeight() / 2 + 2));
    EXPECT_TRUE(hands::SettleUntil([&] { return !news->Body()->toPlainText().isEmpty(); }, 5000))
        << "the item clicked after No filter did not show";
    ExitProgram();
}

// The Firms tab's Limits, Import... and Export... show disabled (the firm list does nothing with
// them); a click on Export... opens nothing and writes no file.
TEST_F(TourReading, TheFirmBarsLimitsImportAndExportAreDisabled)
{
    StartSimulator();
    ASSERT_TRUE(StartProgram());
    QWidget* firms = OpenTab(UpperStrip(), QStringLiteral("Firms"));
    ASSERT_NE(firms, nullptr);
    for (const auto& [id, text] : {std::pair{CFirmFilterDlg::kLimitsId, "Limits"},
                                   std::pair{CFirmFilterDlg::kImportId, "Import..."},
                                   std::pair{CFirmFilterDlg::kExportId, "Export..."}}) {
        auto* button = GetDlgItemAs<QPushButton>(firms, id);
        ASSERT_NE(button, nullptr) << text;
        EXPECT_EQ(button->text(), QString::fromLatin1(text));
        EXPECT_TRUE(button->isVisible()) << text;
        EXPECT_FALSE(button->isEnabled()) << text << " is enabled with nothing behind it";
    }
    const auto seen = WhileWatching([&] { hands::Click(GetDlgItemAs<QPushButton>(firms, CFirmFilterDlg::kExportId)); });
    EXPECT_TRUE(seen.empty()) << "a click on the disabled Export... opened a window";
    Picture(Frame(), QStringLiteral("Firms - Limits, Import and Export disabled"));
    ExitProgram();
}

} // namespace
} // namespace tour
