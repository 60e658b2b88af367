// What users met on a real screen while trading: the order page's own currency modes, a bond's
// price steps, the Quote Update page's deviation warning, the keyboard on the order and report pages.
#include "TourSupport.h"

#include "ConfirmDlgs.h"
#include "Controls.h"
#include "NumericEdit.h"
#include "OrderDlg.h"
#include "OrderLookups.h"
#include "QtPump.h"
#include "QuoteDlg.h"
#include "TabLoWnd.h"
#include "TradeReportDlg.h"
#include "TradeReportState.h"
#include "UserInput.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegion>
#include <QRegularExpression>

namespace tour {
namespace {

class TourTrading : public TourTest {
protected:
    // The Buy Order page with the instrument chosen in its box, as a user chooses it.
    CStockOrderDlg* BuyPageWith(const QString& issue)
    {
        auto* page = dynamic_cast<CStockOrderDlg*>(OpenTab(LowerStrip(), QStringLiteral("Buy Order")));
        if (!page) {
            ADD_FAILURE() << "no Buy Order page";
            return nullptr;
        }
        auto* issues = GetDlgItemAs<QComboBox>(page, 5127);
        if (!issues || !hands::SettleUntil([&] { return issues->findText(issue) >= 0; }, 20000)) {
            ADD_FAILURE() << "the Buy Order page lists no " << issue.toStdString();
            return nullptr;
        }
        if (issues->isEditable())
            hands::TypeIntoField(issues, issue, /*tabOut=*/true);
        else
            hands::ChooseInCombo(issues, issue);
        hands::SettleUntil([&] { return issues->currentText() == issue; }, 5000);
        return page;
    }

    QString PriceText(QWidget* page) { return GetDlgItemAs<QLineEdit>(page, 5172)->text().trimmed(); }
};

TEST_F(TourTrading, OrderPagesContextMenuModesConvertItsPrices)
{
    StartSimulator();
    ASSERT_TRUE(StartProgram());
    CStockOrderDlg* page = BuyPageWith(QStringLiteral("GAZP"));
    ASSERT_NE(page, nullptr);
    TypeInto(page, 5172, QStringLiteral("1950.50"), true);
    QStringList offered;
    bool chosen = false;
    WhileWatching([&] { RightClickAt(page, EmptyPlaceOf(page)); },
                  [&](QWidget* w) {
                      auto* menu = qobject_cast<QMenu*>(w);
                      if (!menu) {
                          CloseLikeAUser(w);
                          return;
                      }
                      for (QAction* a : menu->actions())
                          offered << hands::PlainText(a);
                      chosen = hands::ChooseInPopup(menu, QStringLiteral("USD Mode"));
                  });
    std::printf("[tour] the Buy Order page's menu: %s\n", qPrintable(offered.join(QStringLiteral(", "))));
    ASSERT_TRUE(chosen) << "the Buy Order page's context menu offers no USD Mode";
    const bool converted = hands::SettleUntil(
        [&] { return page->GetViewCurrency() == QStringLiteral("USD") && !page->ConvertedPriceText().isEmpty(); }, 3000);
    Check(converted, QStringLiteral("Order page currency"), FaultKind::Reported,
          "USD Mode from the Buy Order page's menu left it in " + page->GetViewCurrency().toStdString() +
              " with no converted price");
    Picture(page, QStringLiteral("Buy Order - USD Mode"));
    // The menu marks the mode the page is in.
    bool marked = false;
    WhileWatching([&] { RightClickAt(page, EmptyPlaceOf(page)); },
                  [&](QWidget* w) {
                      if (auto* menu = qobject_cast<QMenu*>(w)) {
                          for (QAction* a : menu->actions())
                              if (hands::PlainText(a) == QStringLiteral("USD Mode"))
                                  marked = a->isChecked();
                      }
                      CloseLikeAUser(w);
                  });
    Check(marked, QStringLiteral("Order page currency"), FaultKind::Reported,
          "the Buy Order page's menu does not mark USD Mode once chosen");
    ExitProgram();
}

TEST_F(TourTrading, BondPriceStepsMoveThePriceAndTheYield)
{
    StartSimulator();
    ASSERT_TRUE(StartProgram());
    CStockOrderDlg* page = BuyPageWith(QStringLiteral("OFZ2612"));
    ASSERT_NE(page, nullptr);
    TypeInto(page, 5172, QStringLiteral("96.5"), true);
    const auto yieldText = [&] { return GetDlgItemAs<QLineEdit>(page, 5173)->text().trimmed(); };
    // The yield service answers the typed price.
    ASSERT_TRUE(hands::SettleUntil([&] { return !yieldText().isEmpty(); }, 5000)) << "no yield for OFZ2612 at 96.5";
    const QString before = PriceText(page);
    struct Step {
        int id;
        const char* text;
    };
    for (const Step step : {Step{5524, "+1"}, Step{5526, "+10"}, Step{5952, "-1"}}) {
        auto* button = GetDlgItemAs<QPushButton>(page, step.id);
        ASSERT_NE(button, nullptr) << step.text;
        const QString was = PriceText(page);
        const QString yieldWas = yieldText();
        WhileWatching([&] { hands::Click(button); });
        const bool moved = hands::SettleUntil([&] { return PriceText(page) != was; }, 3000);
        Check(moved, QStringLiteral("Bond price steps"), FaultKind::Reported,
              std::string(step.text) + " left the OFZ2612 price at " + was.toStdString());
        // A dearer bond yields less, a cheaper one more: the yield follows every step.
        const bool up = step.text[0] == '+';
        const bool followed = hands::SettleUntil([&] {
            bool ok1 = false, ok2 = false;
            const double y = yieldText().toDouble(&ok1);
            const double y0 = yieldWas.toDouble(&ok2);
            return ok1 && ok2 && (up ? y < y0 : y > y0);
        }, 5000);
        EXPECT_TRUE(followed) << step.text << ": the yield went from " << yieldWas.toStdString() << " to "
                              << yieldText().toStdString() << " as the price went from " << was.toStdString() << " to "
                              << PriceText(page).toStdString();
    }
    std::printf("[tour] OFZ2612 price %s, after +1 +10 -1: %s\n", qPrintable(before), qPrintable(PriceText(page)));
    Picture(page, QStringLiteral("Buy Order - OFZ2612 price steps"));
    ExitProgram();
}

// The user's options warn when a price lies 10 % or more from the last trade. On the Quote Update
// page a TATN bid 5 % below the last trade goes without a warning; an ask 11 % below it is asked
// about as "below", and the question names the buttons it shows.
TEST_F(TourTrading, QuoteUpdateWarnsOfADeviationOnlyWhereThePriceLiesBeyondTheLimit)
{
    StartSimulator();
    {
        QFile user(WorkPath() + QStringLiteral("/USER.ini"));
        ASSERT_TRUE(user.open(QIODevice::Append));
        user.write("[UsePercentForSend]\nValue=10\n");
    }
    ASSERT_TRUE(StartProgram());
    auto* page = dynamic_cast<CQuoteUpdateDlg*>(OpenTab(LowerStrip(), QStringLiteral("Quote Update")));
    ASSERT_NE(page, nullptr);
    auto* issues = GetDlgItemAs<QComboBox>(page, 5127);
    ASSERT_NE(issues, nullptr);
    ASSERT_TRUE(hands::SettleUntil([&] { return hands::ChooseInCombo(issues, QStringLiteral("TATN")); }, 20000))
        << "the page lists no TATN";
    // The firm's own demo quote comes up first; the user changes it.
    EXPECT_TRUE(hands::SettleUntil([&] { return page->Bid().entry->currentNumber != 0; }, 10000));
    const std::optional<IssueRow> tatn = TradingLookups::Live().issue(QStringLiteral("TATN"));
    ASSERT_TRUE(tatn && !tatn->trade_price.IsZero()) << "TATN has no last trade";
    const double last = tatn->trade_price.ToDouble();

    // Sends both sides with the page's button; every question that comes is read and answered with
    // Cancel.
    const auto send = [&] {
        QStringList questions;
        QStringList buttons;
        auto* button = GetDlgItemAs<QPushButton>(page, 1043);
        EXPECT_TRUE(button && button->isEnabled());
        if (!button)
            return std::make_pair(questions, buttons);
        WhileWatching([&] { hands::Click(button); },
                      [&](QWidget* w) {
                          if (auto* text = GetDlgItemAs<QLabel>(w, CWarningDlg::IDC_TEXT))
                              questions << text->text();
                          else
                              questions << w->windowTitle();
                          for (auto* b : w->findChildren<QPushButton*>())
                              if (b->isVisible())
                                  buttons << b->text().remove(QLatin1Char('&'));
                          CloseLikeAUser(w);
                      });
        return std::make_pair(questions, buttons);
    };

    TypeInto(page, 5041, QString::number(last * 0.95, 'f', 2), true);
    TypeInto(page, 5051, QStringLiteral("10"), true);
    const auto [bidQuestions, bidButtons] = send();
    EXPECT_EQ(bidQuestions, QStringList()) << "a bid 5 % below the last trade " << last << " was warned of";
    EXPECT_TRUE(hands::SettleUntil([&] { return !page->Bid().pending; }, 5000)) << "the bid was not sent";

    const std::uint32_t askBefore = page->Ask().entry->currentNumber;
    TypeInto(page, 5017, QString::number(last * 0.89, 'f', 2), true);
    TypeInto(page, 5027, QStringLiteral("10"), true);
    const auto [askQuestions, askButtons] = send();
    ASSERT_EQ(askQuestions.size(), 1) << "an ask 11 % below the last trade " << last << " was not asked about";
    EXPECT_TRUE(askQuestions[0].startsWith(QStringLiteral("ASK! Price is 10% or more below the last trade price")))
        << askQuestions[0].toStdString();
    // "Press OK to send": the question names a button it shows.
    const QRegularExpressionMatch press = QRegularExpression(QStringLiteral("Press (\\w+)")).match(askQuestions[0]);
    EXPECT_TRUE(press.hasMatch() && askButtons.contains(press.captured(1)))
        << "the question \"" << askQuestions[0].toStdString() << "\" names no button it shows ("
        << askButtons.join(QStringLiteral(", ")).toStdString() << ")";
    EXPECT_EQ(page->Ask().entry->currentNumber, askBefore) << "the ask went although the question was cancelled";
    Picture(page, QStringLiteral("Quote Update page - deviation asked about"));
    ExitProgram();
}

// The keyboard on the order and report pages: Tab walks the buy page as it reads, from the
// instrument through the price to the quantity; Enter in the Trade Report's instrument box takes the
// instrument and submits nothing; Quote Update takes a typed instrument as the buy page does, with
// no Enter.
TEST_F(TourTrading, TabFollowsTheBuyPageAndEnterInAnInstrumentBoxSubmitsNothing)
{
    StartSimulator();
    ASSERT_TRUE(StartProgram());
    CStockOrderDlg* page = BuyPageWith(QStringLiteral("GAZP"));
    ASSERT_NE(page, nullptr);
    auto* issues = GetDlgItemAs<QComboBox>(page, 5127);
    hands::Click(issues->isEditable() ? static_cast<QWidget*>(issues->lineEdit()) : issues);
    ASSERT_TRUE(hands::SettleUntil([&] { return issues->hasFocus() || issues->isAncestorOf(QApplication::focusWidget()); }, 2000));
    // Each Tab: the control it reached (its id) and where the control lies on the page.
    struct Stop {
        int id = 0;
        QRect place;
    };
    std::vector<Stop> stops;
    const auto here = [&] {
        Stop s;
        QWidget* focus = QApplication::focusWidget();
        for (QWidget* w = focus; w && w != page && !s.id; w = w->parentWidget())
            s.id = ControlId(w);
        if (focus)
            s.place = QRect(focus->mapTo(page, QPoint(0, 0)), focus->size());
        return s;
    };
    stops.push_back(here());
    for (int i = 0; i < 25 && stops.back().id != 5379; ++i) {
        hands::Key(Qt::Key_Tab);
        stops.push_back(here());
    }
    QStringList walked;
    for (const Stop& s : stops)
        walked << QString::number(s.id);
    std::printf("[tour] Tab on the Buy Order page: %s\n", qPrintable(walked.join(QStringLiteral(" "))));
    const auto price = std::find_if(stops.begin(), stops.end(), [](const Stop& s) { return s.id == 5172; });
    EXPECT_NE(price, stops.end()) << "Tab never reached the price";
    EXPECT_EQ(stops.back().id, 5379) << "Tab from the instrument did not reach the quantity";
    EXPECT_TRUE(price < stops.end() - 1) << "Tab reached the quantity before the price";
    // Reading order: the next control lies on the same line further right, or on a later line.
    for (std::size_t i = 1; i < stops.size(); ++i) {
        const QRect a = stops[i - 1].place;
        const QRect b = stops[i].place;
        const bool sameLine = std::abs(a.center().y() - b.center().y()) < std::max(a.height(), b.height()) / 2;
        EXPECT_TRUE(sameLine ? b.left() > a.left() : b.center().y() > a.center().y())
            << "Tab went back from control " << stops[i - 1].id << " to control " << stops[i].id;
    }

    auto* report = dynamic_cast<CTradeDlg*>(OpenTab(LowerStrip(), QStringLiteral("Trade Report")));
    ASSERT_NE(report, nullptr);
    auto* reportIssue = GetDlgItemAs<QComboBox>(report, 5127);
    ASSERT_NE(reportIssue, nullptr);
    hands::SettleUntil([&] { return reportIssue->findText(QStringLiteral("SBER")) >= 0; }, 20000);
    WhileWatching([&] {
        hands::TypeIntoField(reportIssue, QStringLiteral("SBER"));
        hands::Key(Qt::Key_Return);
    });
    EXPECT_FALSE(GetDlgItemAs<QLabel>(report, 5131)->text().isEmpty()) << "Enter did not take SBER";
    EXPECT_NE(report->State(), TRS_ERROR) << "Enter in the instrument box submitted the report: \""
                                          << GetDlgItemAs<QLabel>(report, 5204)->text().toStdString() << "\"";

    auto* quote = dynamic_cast<CQuoteUpdateDlg*>(OpenTab(LowerStrip(), QStringLiteral("Quote Update")));
    ASSERT_NE(quote, nullptr);
    auto* quoteIssue = GetDlgItemAs<QComboBox>(quote, 5127);
    ASSERT_NE(quoteIssue, nullptr);
    hands::SettleUntil([&] { return quoteIssue->findText(QStringLiteral("TATN")) >= 0; }, 20000);
    hands::TypeIntoField(quoteIssue, QStringLiteral("TATN"));
    EXPECT_TRUE(hands::SettleUntil([&] { return quote->Instrument() == QStringLiteral("TATN"); }, 3000))
        << "Quote Update did not take the typed TATN without Enter";
    ExitProgram();
}

} // namespace
} // namespace tour
