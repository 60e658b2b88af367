// What a new user meets with bonds on a real screen: the OFZ2601 ticket shows its accrued interest
// and a yield to maturity of a few per cent for a price near its quotes, a typed yield brings a price
// with the three decimals its book quotes, a sell of more bonds than are held is refused with the
// server's reason and a sell that trades lowers the holding the Assets show.
#include "TourSupport.h"

#include "AssetCaches.h"
#include "AssetRow.h"
#include "Controls.h"
#include "DSConnectionManager.h"
#include "NumericEdit.h"
#include "OrderDlg.h"
#include "QtPump.h"
#include "UserInput.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>

#include <string>

namespace tour {
namespace {

class TourBonds : public TourTest {
protected:
    // An order page of the lower strip with the instrument chosen as a user chooses it.
    CStockOrderDlg* PageWith(const QString& title, const QString& issue)
    {
        auto* page = dynamic_cast<CStockOrderDlg*>(OpenTab(LowerStrip(), title));
        auto* issues = page ? GetDlgItemAs<QComboBox>(page, 5127) : nullptr;
        if (!issues || !hands::SettleUntil([&] { return issues->findText(issue) >= 0; }, 20000)) {
            ADD_FAILURE() << "the " << title.toStdString() << " page lists no " << issue.toStdString();
            return nullptr;
        }
        hands::TypeIntoField(issues, issue, /*tabOut=*/true);
        hands::SettleUntil([&] { return issues->currentText() == issue; }, 5000);
        return page;
    }

    static QString Text(QWidget* page, int id)
    {
        if (auto* edit = GetDlgItemAs<QLineEdit>(page, id)) return edit->text().trimmed();
        if (auto* label = GetDlgItemAs<QLabel>(page, id)) return label->text().trimmed();
        return QString();
    }
    static QString Status(QWidget* page) { return Text(page, 1035); }

    void Press(QWidget* page, int id)
    {
        auto* b = GetDlgItemAs<QPushButton>(page, id);
        ASSERT_NE(b, nullptr) << id;
        ASSERT_TRUE(b->isEnabled()) << id;
        WhileWatching([&] { hands::Click(b); });
    }

    // ROOT's free OFZ2601 on its depository account, as the program's asset cache holds it; -1
    // when it holds none.
    static double HeldBonds()
    {
        if (!theAssetCache) return -1;
        DSLockGuard lock(theAssetCache->GetManager(), "tour");
        for (std::int32_t i = 0; i < theAssetCache->GetRowCount(); ++i) {
            const AssetRow& r = theAssetCache->RowAt(i);
            if (std::string(r.firm_name) == "ROOT" && std::string(r.name) == "OFZ2601" && r.IsInstrument() &&
                std::string(r.acct_num) == "DA00000016")
                return std::stod(r.free.ToText());
        }
        return -1;
    }
};

TEST_F(TourBonds, TheTicketShowsAccruedInterestAYieldToMaturityAndAPriceOfAYieldWithTheBooksDecimals)
{
    StartSimulator();
    ASSERT_TRUE(StartProgram());
    CStockOrderDlg* page = PageWith(QStringLiteral("Buy Order"), QStringLiteral("OFZ2601"));
    ASSERT_NE(page, nullptr);
    // The accrued interest of the day it settles on (the Bond table's row of today).
    EXPECT_TRUE(hands::SettleUntil([&] { return !Text(page, 5403).isEmpty(); }, 10000)) << "Accrued int. stays blank";
    std::printf("[tour] OFZ2601 accrued interest: %s\n", qPrintable(Text(page, 5403)));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d{5}$")).match(Text(page, 5403)).hasMatch())
        << Text(page, 5403).toStdString();

    // A price near the quotes (some 104.8 for a coupon of 8.5 per cent over four years) yields
    // some seven per cent a year.
    TypeInto(page, 5172, QStringLiteral("104.5"), true);
    ASSERT_TRUE(hands::SettleUntil([&] { return !Text(page, 5173).isEmpty(); }, 10000)) << "no yield for 104.5";
    bool ok = false;
    const double yield = Text(page, 5173).toDouble(&ok);
    std::printf("[tour] OFZ2601 at 104.5 yields %s\n", qPrintable(Text(page, 5173)));
    EXPECT_TRUE(ok && yield > 7.0 && yield < 9.0) << Text(page, 5173).toStdString();

    // A typed yield brings the price with the three decimals the book quotes.
    TypeInto(page, 5173, QStringLiteral("7"), true);
    // Dearer than 104.5, which yields more than 7.
    ASSERT_TRUE(hands::SettleUntil([&] { return Text(page, 5172).toDouble() > 104.5; }, 10000))
        << "no price for a yield of 7: " << Text(page, 5172).toStdString();
    std::printf("[tour] OFZ2601 at a yield of 7: %s\n", qPrintable(Text(page, 5172)));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^1\\d\\d\\.\\d{3}$")).match(Text(page, 5172)).hasMatch())
        << Text(page, 5172).toStdString();
    Picture(page, QStringLiteral("Buy Order - OFZ2601 yield and accrued interest"));
    ExitProgram();
}

TEST_F(TourBonds, ASellOfMoreBondsThanAreHeldIsRefusedAndASellThatTradesLowersTheHolding)
{
    StartSimulator();
    ASSERT_TRUE(StartProgram());
    ASSERT_TRUE(hands::SettleUntil([] { return HeldBonds() == 500.0; }, 20000)) << "ROOT holds " << HeldBonds();
    CStockOrderDlg* page = PageWith(QStringLiteral("Sell Order"), QStringLiteral("OFZ2601"));
    ASSERT_NE(page, nullptr);
    hands::TypeIntoField(GetDlgItemAs<QComboBox>(page, 5405), QStringLiteral("ROOR"), /*tabOut=*/true);
    // Below the bids (some 104.7): it trades at theirs, and what does not trade rests blocked, so
    // the free holding is 400 either way.
    TypeInto(page, 5172, QStringLiteral("100"));
    TypeInto(page, 5379, QStringLiteral("600"));
    Press(page, 5160);
    std::printf("[tour] a sell of 600 OFZ2601 with 500 held: %s\n", qPrintable(Status(page)));
    EXPECT_EQ(Status(page), QStringLiteral("Error: Not enough securities of ROOR: 600 OFZ2601 to sell, 500 free"));
    EXPECT_EQ(HeldBonds(), 500.0);

    TypeInto(page, 5379, QStringLiteral("100"));
    Press(page, 5160);
    EXPECT_EQ(Status(page), QStringLiteral("Order accepted"));
    EXPECT_TRUE(hands::SettleUntil([] { return HeldBonds() == 400.0; }, 10000)) << "ROOT holds " << HeldBonds();
    Picture(page, QStringLiteral("Sell Order - OFZ2601 sold, 400 left"));
    ExitProgram();
}

} // namespace
} // namespace tour
