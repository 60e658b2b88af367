// The buy and sell order pages against the simulator, used as a user would: the page fills its own
// lists from the reference data, an instrument brings its currency and choices, an order is typed,
// sent, shown among the own orders, changed and withdrawn; refusals keep the form; and a screenshot.
#include "PagePicture.h"
#include "OrderDlg.h"

#include "BackServ.h"
#include "CFEDataObject.h"
#include "CommConnection.h"
#include "Controls.h"
#include "GlobalCaches.h"
#include "FeFrame.h"
#include "UiGuard.h"
#include "ViewRate.h"
#include "ColorRef.h"
#include "IssueCache.h"
#include "Menus.h"
#include "ListWnd.h"
#include "NumericEdit.h"
#include "PickLists.h"
#include "Profile.h"
#include "QtClipboard.h"
#include "QtPump.h"
#include "ResourceLibrary.h"
#include "OrderCachesFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QMenu>

#include <cstdio>

#include <gtest/gtest.h>

namespace {

// The reference caches the program makes at start, by their numbers.
class OrderPageTest : public vornatest::OrderCachesFixture {
protected:
    OrderPageTest() : OrderCachesFixture("orderpage", {1, 2, 5, 9, 12, 14, 15, 16, 17, 21, 22, 28}) {}

    void SetUp() override
    {
        SetUpCaches([] {
            return thePayConditionNoPctCache && thePayConditionNoPctCache->IsReady() && theDepoFilteredCache &&
                   theDepoFilteredCache->IsReady() && theCurrencyNoPctCache && theCurrencyNoPctCache->IsReady();
        });
        back = &router->Find<vorna::sim::BackServService>("ROOT.BackServ")->Desk();
    }
    void TearDown() override
    {
        page.reset();
        TearDownCaches();
    }

    // The page as the lower strip makes it: nothing filled in by the test.
    void Open(int side)
    {
        if (side == 0)
            page = std::make_unique<CStockBuyOrderDlg>(0, nullptr, manager);
        else
            page = std::make_unique<CStockSellOrderDlg>(0, nullptr, manager);
        page->SetSession(&session);
        page->Create();
        page->resize(page->GetPreferredSize());
        page->show();
        vornatest::Pump();
    }

    template <class T> T* Item(int id)
    {
        T* w = GetDlgItemAs<T>(page.get(), id);
        EXPECT_NE(w, nullptr) << id;
        return w;
    }
    NumericEdit* Numeric(int id) { return dynamic_cast<NumericEdit*>(Item<QLineEdit>(id)); }
    QStringList Items(int id)
    {
        QStringList out;
        QComboBox* c = Item<QComboBox>(id);
        for (int i = 0; i < c->count(); ++i) out << c->itemText(i);
        return out;
    }

    void Type(int id, const char* text)
    {
        NumericEdit* e = Numeric(id);
        ASSERT_NE(e, nullptr);
        e->setFocus();
        QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(e, QString::fromLatin1(text));
    }

    void Choose(const char* issue)
    {
        QComboBox* c = Item<QComboBox>(5127);
        const int at = c->findText(QString::fromLatin1(issue));
        ASSERT_GE(at, 0) << issue;
        c->setCurrentIndex(at);
    }

    // An order for the firm's rouble customer (the back server takes no order without one).
    void Fill(const char* issue, const char* price, const char* qty)
    {
        Choose(issue);
        QComboBox* pair = Item<QComboBox>(5405);
        if (pair->currentText().isEmpty()) {
            pair->setFocus();
            QTest::keyClicks(pair->lineEdit(), QStringLiteral("BRKR"));
        }
        Type(5172, price);
        Type(5379, qty);
    }

    QString Status() { return Item<QLabel>(1035)->text(); }
    bool Red() { return Item<QLabel>(1035)->styleSheet().contains(QStringLiteral("127")); }
    std::size_t Requests() { return back->Received().size() + master->Received().size(); }
    std::int32_t OwnRows()
    {
        DSLockGuard lock(manager);
        return page->EntrySide().Source().GetRowCount();
    }
    std::string BodyText(const vorna::sim::ReceivedRequest& r) { return std::string(r.body.begin(), r.body.end()); }

    vorna::sim::RequestDesk* back = nullptr;
    std::unique_ptr<CStockOrderDlg> page;
};

} // namespace

TEST_F(OrderPageTest, ThePageFillsItsListsAndFollowsTheInstrument)
{
    Open(0);
    const QStringList issues = Items(5127);
    EXPECT_TRUE(issues.contains(QStringLiteral("GAZP")));
    EXPECT_TRUE(issues.contains(QStringLiteral("SBER")));
    EXPECT_GT(Items(5595).size(), 1); // a blank and the pay conditions
    EXPECT_FALSE(Item<QPushButton>(5160)->isEnabled());

    // Signed trading: prices in the instrument's currency, Day and IOC, no delivery choice.
    Choose("GAZP");
    EXPECT_EQ(page->GetViewCurrency(), QStringLiteral("RUB"));
    EXPECT_EQ(Item<QLabel>(5083)->text(), QStringLiteral("RUB"));
    EXPECT_EQ(Items(5344), (QStringList{QStringLiteral("Day"), QStringLiteral("IOC")}));
    EXPECT_EQ(Item<QComboBox>(5344)->currentText(), QStringLiteral("Day"));
    EXPECT_FALSE(Item<QComboBox>(5596)->isEnabled());
    EXPECT_FALSE(Item<QComboBox>(5595)->isEnabled());
    EXPECT_TRUE(Item<QPushButton>(5685)->isEnabled());
    EXPECT_EQ(Item<QLabel>(5397)->text(), QStringLiteral("Money"));
    // The swatch beside "Prices in" is filled with the instrument's currency colour, not left blank.
    EXPECT_EQ(Item<QFrame>(5338)->palette().color(QPalette::Window), ToQColor(CurrencyColor(QStringLiteral("RUB"))));
    EXPECT_TRUE(Item<QFrame>(5338)->autoFillBackground());

    // Back-server trading: every validity, delivery "P", the limits are the legal limit.
    Choose("SBER");
    EXPECT_EQ(Items(5344), (QStringList{QStringLiteral("Day"), QStringLiteral("GTC"), QStringLiteral("IOC")}));
    EXPECT_EQ(Item<QComboBox>(5596)->currentText(), QStringLiteral("P"));
    EXPECT_EQ(Item<QLabel>(5397)->text(), QStringLiteral("Limits"));
    // The own orders of the instrument and side are listed in the page.
    ASSERT_NE(page->OwnOrders(), nullptr);
    EXPECT_TRUE(page->OwnOrders()->isVisible());
}

TEST_F(OrderPageTest, TypedPriceGoesOutAsTypedInTheInstrumentsCurrency)
{
    Open(0);
    Fill("GAZP", "1950.50", "10");
    EXPECT_EQ(Numeric(5172)->GetValueText(), QStringLiteral("1950.50"));
    EXPECT_TRUE(page->ConvertedPriceText().isEmpty()); // what is shown is what goes
    ASSERT_TRUE(Item<QPushButton>(5160)->isEnabled());
    Item<QPushButton>(5160)->click();
    EXPECT_EQ(Status(), QStringLiteral("Order accepted"));
    ASSERT_EQ(master->Received().size(), 1u);
    EXPECT_NE(BodyText(master->Received()[0]).find("<price>1950.50"), std::string::npos);
    const std::uint32_t id = page->EntrySide().currentNumber;
    ASSERT_NE(id, 0u);
    EXPECT_EQ(std::stod(Data().GetValue("Quote", id, "price")), 1950.5);

    // Shown in another currency, the page tells the price it will send in the instrument's.
    page->SetViewRate(QStringLiteral("EUR"));
    EXPECT_EQ(page->GetViewCurrency(), QStringLiteral("EUR"));
    EXPECT_TRUE(page->ConvertedPriceText().endsWith(QStringLiteral(" RUB"))) << page->ConvertedPriceText().toStdString();
}

TEST_F(OrderPageTest, OwnOrderIsListedChangedAndWithdrawn)
{
    Open(0);
    Fill("SBER", "3400", "250");
    const std::int32_t before = OwnRows();
    Item<QPushButton>(5160)->click();
    ASSERT_EQ(Status(), QStringLiteral("Order accepted"));
    const std::uint32_t id = page->EntrySide().currentNumber;
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(vornatest::PumpUntil([&] { return OwnRows() == before + 1; }));
    EXPECT_TRUE(Item<QPushButton>(1043)->isEnabled());

    Type(5379, "270");
    Item<QPushButton>(1043)->click();
    EXPECT_EQ(Status(), QStringLiteral("Order changed"));
    EXPECT_EQ(Data().GetValue("Quote", id, "qty"), "270");

    // Withdrawn keeping the form: once the row is gone the page no longer acts on it.
    Item<QPushButton>(1006)->click();
    EXPECT_EQ(Numeric(5379)->GetValueText(), QStringLiteral("270"));
    ASSERT_TRUE(vornatest::PumpUntil([&] { return page->EntrySide().currentNumber == 0; }));
    EXPECT_FALSE(Item<QPushButton>(1043)->isEnabled());
    EXPECT_FALSE(Item<QPushButton>(1005)->isEnabled());
    EXPECT_TRUE(Item<QPushButton>(5160)->isEnabled());

    // Picking an own order from the list loads it.
    Item<QPushButton>(5160)->click();
    const std::uint32_t second = page->EntrySide().currentNumber;
    ASSERT_NE(second, 0u);
    page->ClearDialog();
    Choose("SBER");
    std::int32_t index = -1;
    ASSERT_TRUE(vornatest::PumpUntil([&] {
        DSLockGuard lock(manager);
        index = page->EntrySide().Source().IndexOfId(second);
        return index >= 0;
    }));
    page->OnItemActivated(index);
    EXPECT_EQ(page->EntrySide().currentNumber, second);
    EXPECT_EQ(Numeric(5379)->GetValueText(), QStringLiteral("270"));
    Item<QPushButton>(1005)->click();
    EXPECT_EQ(Data().GetValue("Quote", second, "issue_name"), "");
    EXPECT_EQ(page->EntrySide().currentNumber, 0u);
}

TEST_F(OrderPageTest, RefusedDeleteKeepsTheOrder)
{
    Open(1);
    Fill("GAZP", "1960", "5");
    Item<QPushButton>(5160)->click();
    const std::uint32_t id = page->EntrySide().currentNumber;
    ASSERT_NE(id, 0u);
    vorna::sim::ScriptedReply refusal;
    refusal.result = 4;
    refusal.replyText = "Trading is closed";
    master->Script(refusal);
    Item<QPushButton>(1005)->click();
    EXPECT_EQ(Status(), QStringLiteral("Trading is closed"));
    EXPECT_TRUE(Red());
    EXPECT_EQ(page->EntrySide().currentNumber, id);
    EXPECT_EQ(Numeric(5379)->GetValueText(), QStringLiteral("5"));
    EXPECT_TRUE(Item<QPushButton>(1005)->isEnabled());
}

TEST_F(OrderPageTest, MarketAndAllOrNoneOrdersLiveOnlyImmediately)
{
    Open(0);
    Choose("GAZP");
    QComboBox* validity = Item<QComboBox>(5344);
    EXPECT_TRUE(validity->isEnabled());
    Item<QRadioButton>(5331)->click(); // market
    EXPECT_FALSE(validity->isEnabled());
    EXPECT_EQ(page->EntrySide().current.leave, 0);
    Item<QRadioButton>(5330)->click();
    EXPECT_TRUE(validity->isEnabled());
    Item<QCheckBox>(5320)->click(); // all or none on signed trading
    EXPECT_FALSE(validity->isEnabled());
    EXPECT_EQ(page->EntrySide().current.leave, 0);
    Type(5379, "3");
    Item<QRadioButton>(5331)->click();
    Item<QPushButton>(5160)->click();
    ASSERT_EQ(master->Received().size(), 1u);
    EXPECT_NE(BodyText(master->Received()[0]).find("<leave>0</leave>"), std::string::npos);
}

TEST_F(OrderPageTest, SelectAllThenTypingReplacesTheValue)
{
    Open(0);
    Choose("GAZP");
    Type(5379, "100");
    Type(5379, "1900");
    EXPECT_EQ(Numeric(5379)->GetValueText(), QStringLiteral("1900"));
    Type(5172, "12.5");
    Type(5172, "13.25");
    EXPECT_EQ(Numeric(5172)->GetValueText(), QStringLiteral("13.25"));
}

TEST_F(OrderPageTest, HandedOverReplyShowsInTheStatusLine)
{
    Open(1);
    CFEDataObject data;
    data.tableName = QStringLiteral("Reply");
    data.AddColumn(QStringLiteral("Reply"), 18);
    data.AddColumn(QStringLiteral("Severity"), 7);
    const int reply = 0, severity = 1;
    data.AddRows(1);
    data.SetCString(reply, 0, QStringLiteral("Not enough money"));
    data.SetInt(severity, 0, 128);
    EXPECT_EQ(page->ConsumeData(data, 0, 0), 1);
    EXPECT_EQ(Status(), QStringLiteral("Not enough money"));
    EXPECT_TRUE(Red());
}

TEST_F(OrderPageTest, Screenshot)
{
    Open(0);
    Fill("GAZP", "1950.50", "10");
    Item<QPushButton>(5160)->click();
    vornatest::PumpUntil([&] { return OwnRows() > 0; });
    vornatest::Pump();
    // Written into the test's own folder; set VORNA_KEEP_SCREENSHOT to a folder to keep a copy.
    const QImage image = page->grab().toImage();
    ASSERT_FALSE(image.isNull());
    EXPECT_GE(image.width(), 400);
    // What the user reads: every control whole and apart, the typed figures, the plain status.
    vornatest::ExpectControlsWholeAndApart(page.get(), image);
    vornatest::ExpectStatusDrawn(page.get(), image, Status(), false);
    EXPECT_EQ(Status(), QStringLiteral("Order accepted"));
    ASSERT_TRUE(image.save(QString::fromStdString((dir / "buy_order_page.png").string())));
    if (const QByteArray keep = qgetenv("VORNA_KEEP_SCREENSHOT"); !keep.isEmpty())
        image.save(QDir(QString::fromLocal8Bit(keep)).filePath(QStringLiteral("buy_order_page.png")));
}

namespace {

// One row of a table as a drag carries it: text columns and 32-bit numbers.
struct DraggedCell {
    const char* name;
    QString text;
    int number = -1;            // a number column when not -1
    std::uint32_t decimal = 0;  // BCD_PRICE or BCD_QUANTITY: the text as a decimal column
};
ClipboardContent DraggedRow(const char* table, const char* classTag, std::initializer_list<DraggedCell> cells)
{
    CFEDataObject o;
    o.tableName = QString::fromLatin1(table);
    o.classTag = QString::fromLatin1(classTag);
    for (const DraggedCell& c : cells)
        o.AddColumn(QString::fromLatin1(c.name), c.decimal      ? c.decimal
                                                 : c.number >= 0 ? CFEDataObject::TypeIntLast
                                                                 : CFEDataObject::TypeText8);
    o.AddRows(1);
    int column = 0;
    for (const DraggedCell& c : cells) {
        if (c.decimal == BCD_PRICE) {
            BcdNumber<BCD_PRICE> v;
            EXPECT_EQ(v.SetText(c.text.toStdString().c_str()), Result{0}) << c.name;
            o.SetDecimal(column++, 0, v.data(), BCD_PRICE);
        } else if (c.decimal == BCD_QUANTITY) {
            BcdNumber<BCD_QUANTITY> v;
            EXPECT_EQ(v.SetText(c.text.toStdString().c_str()), Result{0}) << c.name;
            o.SetDecimal(column++, 0, v.data(), BCD_QUANTITY);
        } else if (c.number >= 0) {
            o.SetInt(column++, 0, static_cast<std::uint32_t>(c.number));
        } else {
            o.SetCString(column++, 0, c.text);
        }
    }
    ClipboardContent content;
    content.universal = o.WriteToGlobal();
    return content;
}

// Releases a drag of the content over the middle of the page; whether the page took it.
bool DropOn(QWidget* page, const ClipboardContent& content)
{
    std::unique_ptr<QMimeData> mime(ToMimeData(content));
    const QPointF at = QRectF(page->rect()).center();
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(page, &enter);
    QDropEvent drop(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(page, &drop);
    vornatest::Pump();
    return drop.isAccepted();
}

double Number(const QString& text) { return text.trimmed().toDouble(); }

} // namespace

TEST_F(OrderPageTest, DroppedInstrumentsAndQuotesFillTheFormOnlyFromTheirOwnSide)
{
    Open(0);
    Choose("GAZP");
    // An instrument from the market view brings its bid as the buy price.
    EXPECT_TRUE(DropOn(page.get(), DraggedRow("Issue", "class_CMVItem",
                                              {{"issue_name", QStringLiteral("SBER")}, {"bid_price", QStringLiteral("3501.56"), -1, BCD_PRICE}})));
    EXPECT_EQ(Item<QComboBox>(5127)->currentText(), QStringLiteral("SBER"));
    EXPECT_EQ(page->GetViewCurrency(), QStringLiteral("RUB"));
    EXPECT_DOUBLE_EQ(Number(Numeric(5172)->GetValueText()), 3501.56); // never a figure converted for another label

    // Another firm's bid quote fills the buy page; an ask quote is refused and changes nothing.
    const auto quote = [](int isAsk, const char* price) {
        return DraggedRow("Quote", "class_CQuoteItem",
                          {{"issue_name", QStringLiteral("GAZP")}, {"firm_name", QStringLiteral("CITX")},
                           {"price", QString::fromLatin1(price), -1, BCD_PRICE},
                           {"qty", QStringLiteral("30"), -1, BCD_QUANTITY}, {"is_Ask", {}, isAsk}});
    };
    EXPECT_FALSE(DropOn(page.get(), quote(1, "1960.43")));
    EXPECT_EQ(Item<QComboBox>(5127)->currentText(), QStringLiteral("SBER"));
    EXPECT_TRUE(DropOn(page.get(), quote(0, "1950.65")));
    EXPECT_EQ(Item<QComboBox>(5127)->currentText(), QStringLiteral("GAZP"));
    EXPECT_DOUBLE_EQ(Number(Numeric(5172)->GetValueText()), 1950.65);
    EXPECT_EQ(Numeric(5379)->GetValueText(), QStringLiteral("30"));
    EXPECT_EQ(page->EntrySide().currentNumber, 0u); // another firm's quote is no order of ours

    // An instrument the page does not list is refused.
    EXPECT_FALSE(DropOn(page.get(), DraggedRow("Issue", "", {{"issue_name", QStringLiteral("NOSUCH")}})));
    EXPECT_EQ(Item<QComboBox>(5127)->currentText(), QStringLiteral("GAZP"));
}

TEST_F(OrderPageTest, BestPriceButtonsTakeTheInstrumentsInsidePrices)
{
    Open(1);
    Choose("GAZP");
    const auto inside = [&](const char* column) { return std::stod(Data().GetValue("Issue", 1, column)); };
    Item<QPushButton>(5040)->click();
    EXPECT_DOUBLE_EQ(Number(Numeric(5172)->GetValueText()), inside("bid_inside_price"));
    Item<QPushButton>(5039)->click();
    EXPECT_DOUBLE_EQ(Number(Numeric(5172)->GetValueText()), inside("ask_inside_price"));
    // Shown in another currency, the best price is converted like every price of the page.
    page->SetViewRate(QStringLiteral("USD"));
    Item<QPushButton>(5040)->click();
    const double rub = inside("bid_inside_price");
    const double shown = Number(Numeric(5172)->GetValueText());
    EXPECT_GT(shown, 0.0);
    EXPECT_LT(shown, rub / 10) << "a rouble price shown as dollars must come out smaller";
}

TEST_F(OrderPageTest, FavouriteKeysChooseTheInstrumentAndOnAnOrderFieldTheCustomer)
{
    // The keys come from the resource library, the favourites from the user's profile.
    ASSERT_TRUE(LoadResourceFile(QStringLiteral(VORNA_RESOURCE_FILE)));
    const std::string previous = AppProfilePath();
    const QString profile = QString::fromStdString((dir / "USER.ini").string());
    {
        QFile f(profile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[FavouriteInstruments]\nButton3=SBER\nButton4=NOSUCH\n[FavouriteCustomers]\nButton2=BRKU\n");
    }
    SetAppProfilePath(profile.toStdString());
    struct Restore {
        std::string path;
        ~Restore()
        {
            SetAppProfilePath(path);
            FreeResourceLibrary();
        }
    } restore{previous};

    Open(0);
    page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    Choose("GAZP");
    Numeric(5172)->setFocus();
    QTest::keyClick(Numeric(5172), Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(Item<QComboBox>(5127)->currentText(), QStringLiteral("SBER"));
    QTest::keyClick(Numeric(5172), Qt::Key_4, Qt::ControlModifier); // not an instrument of the page
    EXPECT_EQ(Item<QComboBox>(5127)->currentText(), QStringLiteral("SBER"));

    // On an order field the customer's key sets the customer; on the instrument combo it does not.
    Item<QComboBox>(5127)->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_2, Qt::AltModifier);
    EXPECT_NE(Item<QComboBox>(5405)->currentText(), QStringLiteral("BRKU"));
    Numeric(5379)->setFocus();
    QTest::keyClick(Numeric(5379), Qt::Key_2, Qt::AltModifier);
    EXPECT_EQ(Item<QComboBox>(5405)->currentText(), QStringLiteral("BRKU"));
    EXPECT_EQ(page->EntrySide().current.settl_pair, QStringLiteral("BRKU"));
}

// OFZ2602 as the demo data holds it (precision 3, a coupon of 6.2 per cent, maturing in some four
// years): the simulator's yield to maturity of 96.5 is 7.33806, shown at the instrument's three
// significant digits as 7.34; a yield of 5 is the price 104.720, shown with the three decimals its
// book quotes; a yield of 9 is 91.175, which goes as shown.
// The bonds trade through the back office, whose delivery "P" settles today: the accrued interest
// shown is the Bond row of today's date (21.80220 for OFZ2602, 2.56868 for OFZ2601).
TEST_F(OrderPageTest, ABondShowsTheYieldOfItsPriceThePriceOfItsYieldAndItsAccruedInterest)
{
    Open(0);
    Choose("OFZ2602");
    EXPECT_TRUE(Numeric(5173)->isEnabled());
    EXPECT_EQ(Item<QComboBox>(5596)->currentText(), QStringLiteral("P"));
    EXPECT_TRUE(vornatest::PumpUntil([&] { return Item<QLabel>(5403)->text() == u"21.80220"; }, 5000))
        << Item<QLabel>(5403)->text().toStdString();

    Type(5172, "96.5");
    ASSERT_TRUE(vornatest::PumpUntil([&] { return !Numeric(5173)->GetValueText().isEmpty(); }, 5000));
    EXPECT_EQ(Numeric(5173)->GetValueText(), QStringLiteral("7.34"));

    Type(5173, "5");
    ASSERT_TRUE(vornatest::PumpUntil([&] { return !Numeric(5172)->GetValueText().startsWith(u"96.5"); }, 5000));
    EXPECT_EQ(Numeric(5172)->GetValueText(), QStringLiteral("104.720"));
    EXPECT_EQ(Numeric(5173)->GetValueText(), QStringLiteral("5.00"));
    // A yield of 9 is the price 91.175, below the asks: so it stands.
    Type(5173, "9");
    ASSERT_TRUE(vornatest::PumpUntil([&] { return Numeric(5172)->GetValueText() != u"104.720"; }, 5000));
    EXPECT_EQ(Numeric(5172)->GetValueText(), QStringLiteral("91.175"));
    Type(5379, "10");
    QComboBox* pair = Item<QComboBox>(5405);
    pair->setFocus();
    QTest::keyClicks(pair->lineEdit(), QStringLiteral("BRKR"));
    Item<QPushButton>(5160)->click();
    ASSERT_EQ(Status(), QStringLiteral("Order accepted"));
    const std::uint32_t id = page->EntrySide().currentNumber;
    ASSERT_NE(id, 0u);
    EXPECT_DOUBLE_EQ(std::stod(Data().GetValue("Quote", id, "price")), 91.175) << "what is shown goes";

    Choose("OFZ2601");
    EXPECT_TRUE(vornatest::PumpUntil([&] { return Item<QLabel>(5403)->text() == u"2.56868"; }, 5000))
        << Item<QLabel>(5403)->text().toStdString();
    EXPECT_TRUE(Numeric(5173)->GetValueText().isEmpty()) << "another instrument clears the yield";

    // A share has no yield and no accrued interest.
    Choose("GAZP");
    EXPECT_FALSE(Numeric(5173)->isEnabled());
    EXPECT_EQ(Item<QLabel>(5403)->text(), QString());
}

// The price steps of a bond move the price and bring the yield of the new price: 96.5 at OFZ2602's
// precision 3 steps by 0.1 (+1 to 96.6, yield 7.30803 shown 7.31; +10 to 97.6, 7.01; -1 to 97.5, 7.04).
TEST_F(OrderPageTest, ABondsPriceStepsMoveThePriceAndItsYield)
{
    Open(0);
    Choose("OFZ2602");
    Type(5172, "96.5");
    ASSERT_TRUE(vornatest::PumpUntil([&] { return Numeric(5173)->GetValueText() == u"7.34"; }, 5000))
        << Numeric(5173)->GetValueText().toStdString();
    const struct {
        int button;
        const char* price;
        const char* yield;
    } steps[] = {{5524, "96.6", "7.31"}, {5526, "97.6", "7.01"}, {5952, "97.5", "7.04"}};
    for (const auto& st : steps) {
        Item<QPushButton>(st.button)->click();
        EXPECT_EQ(Numeric(5172)->GetValueText(), QString::fromLatin1(st.price)) << st.button;
        EXPECT_TRUE(vornatest::PumpUntil([&] { return Numeric(5173)->GetValueText() == QLatin1String(st.yield); }, 5000))
            << st.button << ": " << Numeric(5173)->GetValueText().toStdString();
    }
}

// A buy at BRKB's best ask of GAZP (1958.48, 100) trades in full at once: the order never stands
// among the own orders, and the page holds no number to change or withdraw.
TEST_F(OrderPageTest, ANewOrderThatTradesInFullLeavesNothingToChange)
{
    Open(0);
    Fill("GAZP", "1958.48", "10");
    Item<QPushButton>(5160)->click();
    ASSERT_EQ(Status(), QStringLiteral("Order accepted"));
    vornatest::Pump();
    EXPECT_EQ(page->EntrySide().currentNumber, 0u);
    EXPECT_FALSE(Item<QPushButton>(1043)->isEnabled());
    EXPECT_FALSE(Item<QPushButton>(1005)->isEnabled());
    EXPECT_FALSE(Item<QPushButton>(1006)->isEnabled());
    EXPECT_TRUE(Item<QPushButton>(5160)->isEnabled());
    EXPECT_EQ(Numeric(5379)->GetValueText(), QStringLiteral("10")) << "the form stays for the next order";

    // An order that stands is still held by its number.
    Fill("GAZP", "1900", "10");
    Item<QPushButton>(5160)->click();
    ASSERT_EQ(Status(), QStringLiteral("Order accepted"));
    EXPECT_NE(page->EntrySide().currentNumber, 0u);
    ASSERT_TRUE(vornatest::PumpUntil([&] { return Item<QPushButton>(1043)->isEnabled(); }));
}

// GAZP trades signed: its pay condition is the one of the customer's currency (BRKR is a rouble
// pair, and "B" the roubles' pay condition). A customer typed into the box brings it as a chosen
// one does, so the order never goes with a blank pay condition.
TEST_F(OrderPageTest, ATypedCustomerBringsItsPayCondition)
{
    Open(0);
    Choose("GAZP");
    QComboBox* pair = Item<QComboBox>(5405);
    pair->setEditText(QString());
    pair->setFocus();
    QTest::keyClicks(pair->lineEdit(), QStringLiteral("BRKR"));
    EXPECT_EQ(page->EntrySide().settlPair, QStringLiteral("BRKR"));
    EXPECT_EQ(page->EntrySide().current.paycond, QStringLiteral("B"));
    Type(5172, "1950");
    Type(5379, "5");
    Item<QPushButton>(5160)->click();
    ASSERT_EQ(master->Received().size(), 1u);
    EXPECT_NE(BodyText(master->Received()[0]).find("<paycond>B</paycond>"), std::string::npos)
        << BodyText(master->Received()[0]);
}

// The page in the main window as the program has it: the page's menu, opened while another window
// is the active one, shows the page's own currency marked among its modes and changes it; the page
// then tells the price it will send in the instrument's currency.
TEST_F(OrderPageTest, TheContextMenusCurrencyModesMarkAndChangeThePagesCurrency)
{
    ASSERT_TRUE(LoadResourceFile(QStringLiteral(VORNA_RESOURCE_FILE)));
    struct Restore {
        QWidget* main;
        ~Restore()
        {
            SetMainWidget(main);
            FreeResourceLibrary();
        }
    } restore{GetMainWidget()};
    FeFrame frame;
    SetMainWidget(&frame);
    page = std::make_unique<CStockBuyOrderDlg>(0, nullptr, manager);
    page->SetSession(&session);
    page->Create();
    frame.setCentralWidget(page.get());
    frame.resize(page->GetPreferredSize() + QSize(40, 40));
    frame.show();
    vornatest::Pump();
    Fill("GAZP", "1950.50", "10");
    // The menu of the page with another window active (here none).
    const auto menuChoice = [&](const char* mode) {
        frame.SetActiveWorkingWindow(nullptr);
        QString marked;
        bool picked = false;
        QTimer::singleShot(0, [&] {
            auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!popup) {
                ADD_FAILURE() << "no menu";
                return;
            }
            for (QAction* a : popup->actions())
                if (a->isChecked() && a->text().endsWith(u" Mode")) marked = a->text();
            for (QAction* a : popup->actions())
                if (a->text() == QLatin1String(mode)) {
                    a->trigger();
                    picked = true;
                }
            popup->close();
        });
        // The menu key over the page's "Prices in" line: no click has made the page active.
        QWidget* at = Item<QLabel>(5083);
        const QPoint local(2, 2);
        QContextMenuEvent key(QContextMenuEvent::Keyboard, local, at->mapToGlobal(local));
        QCoreApplication::sendEvent(at, &key);
        vornatest::Pump();
        EXPECT_TRUE(picked) << mode;
        return marked;
    };
    EXPECT_EQ(menuChoice("USD Mode"), QStringLiteral("RUB Mode"));
    EXPECT_EQ(page->GetViewCurrency(), QStringLiteral("USD"));
    EXPECT_EQ(Item<QLabel>(5083)->text(), QStringLiteral("USD"));
    EXPECT_TRUE(page->ConvertedPriceText().endsWith(QStringLiteral(" RUB"))) << page->ConvertedPriceText().toStdString();
    EXPECT_EQ(menuChoice("EUR Mode"), QStringLiteral("USD Mode"));
    EXPECT_EQ(page->GetViewCurrency(), QStringLiteral("EUR"));
    page.reset(); // before the frame it sits in
}

// Tab walks the form as it reads, row by row and left to right, over what is enabled: for a GAZP
// buy (no activation price, no yield, no hidden quantity, no delivery choice) from the instrument
// through the kinds, the price and its steps to the quantity and on.
TEST_F(OrderPageTest, TabFollowsTheFormsReadingOrder)
{
    Open(0);
    page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    Choose("GAZP");
    Type(5379, "10");
    Type(5172, "1950");
    Item<QComboBox>(5127)->setFocus();
    std::vector<int> seen;
    for (int i = 0; i < 17; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        int id = 0;
        for (QWidget* w = QApplication::focusWidget(); w && w != page.get() && !id; w = w->parentWidget())
            id = ControlId(w);
        seen.push_back(id);
    }
    const std::vector<int> expected = {5662, 5405, 5690, 5330, 5948, 5172, 5040, 5039, 5524,
                                       5952, 5525, 5527, 5526, 5528, 5379, 5344, 5320};
    EXPECT_EQ(seen, expected);
}
