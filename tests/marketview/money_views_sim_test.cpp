// Money in an aggregated-orders cell against the simulated Data Server with the program's global
// caches: the cell's display currency is saved once and comes back when the cell is made again;
// the ladder's issue line shows every part of one instrument row after a trade; a bond's ladder
// keeps its per-cent prices in any display currency while a share's are converted.
#include "AggLadderModel.h"
#include "AggOrdersWnd.h"
#include "AggQuoteCache.h"
#include "CurRate.h"
#include "CurrencyLists.h"
#include "GlobalCaches.h"
#include "IssueCache.h"
#include "IssueNameCache.h"
#include "ListWnd.h"
#include "LookupCaches.h"
#include "PairsTestSupport.h"
#include "QStringPrinter.h"
#include "Profile.h"
#include "RegistryCaches.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <vector>

namespace {

class MoneyViewsSim : public pairstest::SimFixture {
public:
    void SetUp() override
    {
        pairstest::SimFixture::SetUp();
        GlobalCacheOptions options;
        options.manager = &manager;
        options.currencyWaitMs = 5000;
        options.baseCurrencyWaitMs = 5000;
        GlobalCaches::Create(options);
        ASSERT_TRUE(WaitFor([] {
            return theIssueCache && theIssueCache->IsReady() && theNonAuctionIssueCache &&
                   theNonAuctionIssueCache->IsReady() && theRoutedIssueNameCache && theRoutedIssueNameCache->IsReady() &&
                   theCurrencyCache && theCurrencyCache->IsReady() && theBaseCurrencyCache && theBaseCurrencyCache->IsReady();
        }));
        ProfileFile profile = AppProfile();
        profile.DeleteSection(u"CAggsWnd0");
        profile.DeleteKey(u"ViewRate", u"CAggsWnd0");
    }
    void TearDown() override
    {
        GlobalCaches::Destroy();
        pairstest::SimFixture::TearDown();
    }

    // A cell made and shown as the grid makes it, with the settings of cell 0 read.
    std::unique_ptr<CAggsWnd> MakeCell()
    {
        auto cell = std::make_unique<CAggsWnd>(&manager);
        cell->resize(300, 420);
        cell->Create();
        cell->LoadSettings(0);
        cell->show();
        QApplication::processEvents();
        return cell;
    }

    bool LadderLoaded(CAggsWnd& cell)
    {
        return WaitFor([&] {
            QApplication::processEvents();
            DSLockGuard lock(manager);
            return cell.Cache()->IsReady() && cell.Cache()->GetRowCount() > 1;
        });
    }

    // The user picks a currency in the ladder's menu: the list takes it and passes it on.
    static void ChooseCurrency(CAggsWnd& cell, const QString& code)
    {
        SendFeMessage(cell.Ladder(), UM_SETVIEWCURRENCY, reinterpret_cast<std::uintptr_t>(&code));
        QApplication::processEvents();
    }

    // The issue line's texts (change, price, Up/Dn, size) read as the list paints a row: each
    // column's text, then its colour.
    std::vector<QString> IssueLine(CAggsWnd& cell)
    {
        std::vector<QString> out;
        AggLadderModel* ladder = cell.LadderModel();
        DSLockGuard lock(manager);
        std::int32_t line = -1;
        for (std::int32_t i = 0; i < cell.Cache()->GetRowCount() && line < 0; ++i)
            if (cell.Cache()->RowAt(i).side == ' ') line = i;
        if (line < 0 || !ladder->SelectRow(line + ladder->BlankRows())) return out;
        for (int column = 0; column < 4; ++column) {
            QString text;
            ladder->GetListCellText(column, text, &cell.Ladder()->GetViewRate());
            (void)ladder->GetCellTextColor(column);
            out.push_back(text);
        }
        return out;
    }

    std::string Stored(const char16_t* section, const char16_t* key)
    {
        return QString::fromStdU16String(AppProfile().GetString(section, key)).toStdString();
    }
};

TEST_F(MoneyViewsSim, ACellsDisplayCurrencyIsSavedOnceAndComesBack)
{
    {
        std::unique_ptr<CAggsWnd> cell = MakeCell();
        cell->SelectIssue(QStringLiteral("GAZP"));
        ASSERT_TRUE(LadderLoaded(*cell));
        EXPECT_EQ(cell->GetViewCurrency(), QStringLiteral("RUB"));
        ChooseCurrency(*cell, QStringLiteral("USD"));
        ASSERT_EQ(cell->GetViewCurrency(), QStringLiteral("USD"));
        EXPECT_EQ(cell->Header()->CurrencyText(), QStringLiteral("USD"));
        cell->SaveSettings(0);
    }
    EXPECT_EQ(Stored(u"CAggsWnd0", u"Currency"), "USD");
    EXPECT_EQ(Stored(u"ViewRate", u"CAggsWnd0"), "USD");

    // Made again (a restart): the instrument and the currency come back, in the header and the ladder.
    std::unique_ptr<CAggsWnd> cell = MakeCell();
    ASSERT_TRUE(LadderLoaded(*cell));
    EXPECT_EQ(cell->Header()->Instrument(), QStringLiteral("GAZP"));
    EXPECT_EQ(cell->GetViewCurrency(), QStringLiteral("USD"));
    EXPECT_EQ(cell->Header()->CurrencyText(), QStringLiteral("USD"));
    EXPECT_EQ(cell->Ladder()->GetViewCurrency(), QStringLiteral("USD"));
}

TEST_F(MoneyViewsSim, ALoadedViewRateIsNotOverriddenByTheInstrumentsCurrency)
{
    struct Case {
        const char16_t* currency; // [CAggsWnd0] Currency
        const char16_t* viewRate; // [ViewRate] CAggsWnd0
        const char* shown;
    } cases[] = {
        {u"", u"USD", "USD"},    // a profile that kept only the view rate
        {u"EUR", u"EUR", "EUR"},
        {u"", u"", "RUB"},       // nothing saved: the instrument's own currency
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        ProfileFile profile = AppProfile();
        profile.WriteString(u"CAggsWnd0", u"Issue", u"GAZP");
        profile.WriteString(u"CAggsWnd0", u"Currency", c.currency);
        profile.WriteString(u"ViewRate", u"CAggsWnd0", c.viewRate);
        std::unique_ptr<CAggsWnd> cell = MakeCell();
        EXPECT_EQ(cell->Header()->Instrument(), QStringLiteral("GAZP"));
        EXPECT_EQ(cell->GetViewCurrency().toStdString(), c.shown);
        EXPECT_EQ(cell->Header()->CurrencyText().toStdString(), c.shown);
    }
}

TEST_F(MoneyViewsSim, TheIssueLineShowsOneInstrumentRowAfterATrade)
{
    std::unique_ptr<CAggsWnd> cell = MakeCell();
    cell->SelectIssue(QStringLiteral("GAZP"));
    ASSERT_TRUE(LadderLoaded(*cell));
    const std::vector<std::uint32_t> ids = Data().FindRows("Issue", "name", "GAZP");
    ASSERT_EQ(ids.size(), 1u);
    // Two trades, each with its own change: the line never pairs a price with another's change.
    const struct Trade {
        const char* price;
        const char* change;
        const char* size;
        const char* upDown;
    } trades[] = {{"1963.28000", "16.54000", "7", "Up"}, {"1958.10000", "-5.18000", "3", "Dn"}};
    for (const Trade& t : trades) {
        SCOPED_TRACE(t.price);
        ASSERT_TRUE(Data().UpdateRow("Issue", ids[0],
                                     {{"trade_price", t.price}, {"trade_change_delta", t.change}, {"trade_size", t.size}}));
        const QString price = QString::fromLatin1(t.price).left(7); // 2 decimals
        // The row arrives on the messaging thread; the line is read before any paint could read it.
        ASSERT_TRUE(WaitFor([&] {
            IssueRow row(QStringLiteral("GAZP"));
            DSLockGuard lock(manager);
            return row.Fetch() && QString::fromStdString(row.trade_price.ToText(2)) == price;
        }));
        const std::vector<QString> line = IssueLine(*cell);
        ASSERT_EQ(line.size(), 4u);
        const QString change = QString::fromLatin1(t.change).left(QString::fromLatin1(t.change).indexOf(u'.') + 3);
        EXPECT_EQ(line[0], change);
        EXPECT_EQ(line[1], price);
        EXPECT_EQ(line[2], QString::fromLatin1(t.upDown));
        EXPECT_EQ(line[3], QString::fromLatin1(t.size));
    }
}

TEST_F(MoneyViewsSim, ABondsLadderKeepsItsPerCentPricesInDollarsWhileAShareIsConverted)
{
    std::unique_ptr<CAggsWnd> cell = MakeCell();
    for (const char* name : {"OFZ2601", "GAZP"}) {
        SCOPED_TRACE(name);
        const QString issue = QString::fromLatin1(name);
        ChooseCurrency(*cell, QStringLiteral("RUB"));
        cell->SelectIssue(issue);
        ASSERT_TRUE(LadderLoaded(*cell));
        ChooseCurrency(*cell, QStringLiteral("RUB"));
        CurRate usd(QStringLiteral("USD"));
        {
            DSLockGuard lock(manager);
            ASSERT_TRUE(FindCurrencyRate(*theCurrencyCache, usd));
        }
        const bool bond = IssueRow(issue, true).IsBondType();
        DSLockGuard lock(manager);
        AggQuoteCache* cache = cell->Cache();
        int quotes = 0;
        for (std::int32_t i = 0; i < cache->GetRowCount(); ++i) {
            const AggLadderItem& row = cache->RowAt(i);
            const QString own = cache->ColumnText(row, 1, nullptr);
            const QString dollars = cache->ColumnText(row, 1, &usd);
            if (own.isEmpty()) continue;
            ++quotes;
            if (bond) {
                EXPECT_EQ(dollars, own);
                EXPECT_GT(own.toDouble(), 90.0); // per cent of the nominal
                EXPECT_LT(own.toDouble(), 120.0);
            } else {
                EXPECT_NEAR(dollars.toDouble(), own.toDouble() * 0.010811, 0.01) << own.toStdString();
            }
        }
        EXPECT_GT(quotes, 1);
    }
}

} // namespace
