// The buy and sell order pages against the simulator, used as a user would: choosing an
// instrument, typing an order, the send buttons, the deviation warning, refusals, withdrawals, and
// a screenshot.
#include "OrderDlg.h"

#include "BackServ.h"
#include "CommConnection.h"
#include "Controls.h"
#include "NumericEdit.h"
#include "SimDsFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

class OrderPageTest : public vornatest::SimDsFixture {
protected:
    void SetUp() override
    {
        SimDsFixture::SetUp();
        CommConnection::SetNames(QStringLiteral("TEST"), QStringLiteral("U1"));
        back = &router->Find<vorna::sim::BackServService>("ROOT.BackServ")->Desk();
        master = &router->Find<vorna::sim::MasterService>("ROOT.master")->Desk();
    }
    void TearDown() override
    {
        page.reset();
        CommConnection::SetNames(QString(), QString());
        SimDsFixture::TearDown();
    }

    void Open(int side)
    {
        if (side == 0)
            page = std::make_unique<CStockBuyOrderDlg>(0, nullptr, manager);
        else
            page = std::make_unique<CStockSellOrderDlg>(0, nullptr, manager);
        page->SetSession(&session);
        page->SetLookups(Lookups());
    }

    // The seed's instruments (GAZP checked, SBER back server) with a last trade price of 100.
    OrderDlgLookups Lookups()
    {
        OrderDlgLookups l;
        l.request.issue = [this](const QString& name) -> std::optional<IssueRow> {
            for (std::uint32_t id : {1u, 2u}) {
                if (QString::fromStdString(Data().GetValue("Issue", id, "name")) != name) continue;
                IssueRow r(name);
                r.id = id;
                r.type = static_cast<std::uint32_t>(std::stoul(Data().GetValue("Issue", id, "type")));
                r.price_currency = QStringLiteral("RUB");
                r.prec = 6;
                r.trade_price.SetText("100");
                return r;
            }
            return std::nullopt;
        };
        l.request.firm = [](const QString& n) -> std::optional<FirmRow> { return FirmRow(n, 10); };
        l.request.loginFirm = [] { return QStringLiteral("TEST"); };
        l.request.rate = [](const QString&) { return QStringLiteral("1"); };
        l.request.settlPairCurrency = [](const QString&) { return QString(); };
        l.request.depoNames = [] { return QStringList{QStringLiteral("KIV")}; };
        l.request.payConditionListed = [](const QString& p) { return p == QStringLiteral("S"); };
        l.request.percentForSend = [this] { return percent; };
        l.issues = [] { return QStringList{QStringLiteral("GAZP"), QStringLiteral("SBER")}; };
        l.payConditions = [] { return QStringList{QStringLiteral("S")}; };
        return l;
    }

    template <class T> T* Item(int id)
    {
        T* w = GetDlgItemAs<T>(page.get(), id);
        EXPECT_NE(w, nullptr) << id;
        return w;
    }
    NumericEdit* Numeric(int id) { return dynamic_cast<NumericEdit*>(Item<QLineEdit>(id)); }

    void Type(int id, const char* text)
    {
        NumericEdit* e = Numeric(id);
        ASSERT_NE(e, nullptr);
        e->SetValueText(QString::fromLatin1(text));
        emit e->textEdited(e->text());
    }

    void Fill(const char* issue, const char* price, const char* qty)
    {
        Item<QComboBox>(5127)->setEditText(QString::fromLatin1(issue));
        page->OnIssueChosen();
        Type(5172, price);
        Type(5379, qty);
    }

    QString Status() { return Item<QLabel>(1035)->text(); }
    bool Red() { return Item<QLabel>(1035)->styleSheet().contains(QStringLiteral("127")); }
    std::size_t Requests() { return back->Received().size() + master->Received().size(); }

    int percent = 0;
    vorna::sim::RequestDesk* back = nullptr;
    vorna::sim::RequestDesk* master = nullptr;
    std::unique_ptr<CStockOrderDlg> page;
};

} // namespace

TEST_F(OrderPageTest, NewBuyOrderBecomesAQuoteRow)
{
    Open(0);
    EXPECT_FALSE(Item<QPushButton>(5160)->isEnabled()); // nothing typed yet
    Fill("SBER", "101.5", "250");
    ASSERT_TRUE(Item<QPushButton>(5160)->isEnabled());
    EXPECT_FALSE(Item<QPushButton>(1043)->isEnabled()); // no order loaded
    Item<QPushButton>(5160)->click();

    EXPECT_EQ(Status(), QStringLiteral("Order accepted"));
    EXPECT_FALSE(Red());
    ASSERT_EQ(back->Received().size(), 1u);
    EXPECT_EQ(back->Received()[0].type, 22);
    const std::uint32_t id = page->EntrySide().currentNumber;
    ASSERT_NE(id, 0u);
    EXPECT_EQ(Data().GetValue("Quote", id, "issue_name"), "SBER");
    EXPECT_EQ(Data().GetValue("Quote", id, "type"), "B");
    EXPECT_EQ(Data().GetValue("Quote", id, "qty"), "250");
    // The order is loaded: it can now be changed and withdrawn.
    EXPECT_TRUE(Item<QPushButton>(1043)->isEnabled());
    EXPECT_TRUE(Item<QPushButton>(1005)->isEnabled());
}

TEST_F(OrderPageTest, SellOnTheCheckedRouteAndARefusalStaysRed)
{
    Open(1);
    Fill("GAZP", "99", "5");
    Item<QPushButton>(5160)->click();
    EXPECT_EQ(Status(), QStringLiteral("Order accepted"));
    ASSERT_EQ(master->Received().size(), 1u);
    EXPECT_EQ(master->Received()[0].type, 2070);

    vorna::sim::ScriptedReply refusal;
    refusal.result = 4;
    refusal.replyText = "Trading is closed";
    master->Script(refusal);
    Item<QPushButton>(5160)->click();
    EXPECT_EQ(Status(), QStringLiteral("Trading is closed"));
    EXPECT_TRUE(Red());
    EXPECT_TRUE(page->HasError());
}

TEST_F(OrderPageTest, DeviationWarnsOnceThenSends)
{
    percent = 10;
    Open(0);
    Fill("SBER", "110", "1"); // 10 % above the last trade price
    Item<QPushButton>(5160)->click();
    EXPECT_EQ(Status(), QStringLiteral("Price is 10% or more above the last trade price. Press again to send"));
    EXPECT_TRUE(Red());
    EXPECT_EQ(Requests(), 0u);
    Item<QPushButton>(5160)->click();
    EXPECT_EQ(Status(), QStringLiteral("Order accepted"));
    EXPECT_EQ(Requests(), 1u);
}

TEST_F(OrderPageTest, DeleteClearsTheFormDeleteKeepingLeavesIt)
{
    Open(0);
    Fill("SBER", "101.5", "250");
    Item<QPushButton>(5160)->click();
    std::uint32_t id = page->EntrySide().currentNumber;
    ASSERT_NE(id, 0u);
    Item<QPushButton>(1006)->click();
    EXPECT_EQ(Data().GetValue("Quote", id, "issue_name"), "");
    EXPECT_EQ(page->EntrySide().currentNumber, id); // the form keeps its values
    EXPECT_EQ(Numeric(5379)->GetValueText(), QStringLiteral("250"));

    Item<QPushButton>(5160)->click();
    id = page->EntrySide().currentNumber;
    ASSERT_NE(id, 0u);
    Item<QPushButton>(1005)->click();
    EXPECT_FALSE(Red());
    EXPECT_EQ(page->EntrySide().currentNumber, 0u);
    EXPECT_TRUE(Numeric(5379)->GetValueText().isEmpty());
    EXPECT_FALSE(Item<QPushButton>(1005)->isEnabled());
}

TEST_F(OrderPageTest, Screenshot)
{
    Open(0);
    Fill("SBER", "101.5", "250");
    page->resize(page->GetPreferredSize());
    page->show();
    QApplication::processEvents();
    // Written into the test's own folder; set VORNA_KEEP_SCREENSHOT to a folder to keep a copy.
    const QImage image = page->grab().toImage();
    ASSERT_FALSE(image.isNull());
    EXPECT_GE(image.width(), 400);
    ASSERT_TRUE(image.save(QString::fromStdString((dir / "buy_order_page.png").string())));
    if (const QByteArray keep = qgetenv("VORNA_KEEP_SCREENSHOT"); !keep.isEmpty())
        image.save(QDir(QString::fromLocal8Bit(keep)).filePath(QStringLiteral("buy_order_page.png")));
}
