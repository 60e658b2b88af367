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
#include "QuoteItem.h"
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
    explicit OrderPageTest(std::vector<int> caches = {1, 2, 5, 9, 12, 14, 15, 16, 17, 21, 22, 28})
        : OrderCachesFixture("orderpage", std::move(caches))
    {
    }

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

// OFZ2612 as the demo data holds it (precision 3, a coupon of 6.2 per cent, maturing in some four
// years): the simulator's yield to maturity of 96.5 is 7.33806, shown at the instrument's three
// significant digits as 7.34; a yield of 5 is the price 104.720, shown with the three decimals its
// book quotes; a yield of 9 is 91.175, which goes as shown.
// The bonds trade through the back office, whose delivery "P" settles today: the accrued interest
// shown is the Bond row of today's date (21.80220 for OFZ2612, 2.56868 for OFZ2601).
TEST_F(OrderPageTest, ABondShowsTheYieldOfItsPriceThePriceOfItsYieldAndItsAccruedInterest)
{
    Open(0);
    Choose("OFZ2612");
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

// The price steps of a bond move the price and bring the yield of the new price: 96.5 at OFZ2612's
// precision 3 steps by 0.1 (+1 to 96.6, yield 7.30803 shown 7.31; +10 to 97.6, 7.01; -1 to 97.5, 7.04).
TEST_F(OrderPageTest, ABondsPriceStepsMoveThePriceAndItsYield)
{
    Open(0);
    Choose("OFZ2612");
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

// A bond's price set with the Bid and Ask buttons brings its yield, the one the same price typed
// gets; a share's price set so has none.
TEST_F(OrderPageTest, ABondsPriceSetWithTheBestPriceButtonsBringsItsYield)
{
    Open(0);
    Choose("OFZ2612");
    for (int button : {5040, 5039}) {
        SCOPED_TRACE(button);
        const QString before = Numeric(5173)->GetValueText();
        Item<QPushButton>(button)->click();
        const QString price = Numeric(5172)->GetValueText();
        ASSERT_FALSE(price.isEmpty());
        ASSERT_TRUE(vornatest::PumpUntil(
            [&] { return !Numeric(5173)->GetValueText().isEmpty() && Numeric(5173)->GetValueText() != before; }, 5000))
            << "no yield for " << price.toStdString();
        const QString yield = Numeric(5173)->GetValueText();
        Type(5172, "90");
        ASSERT_TRUE(vornatest::PumpUntil([&] { return Numeric(5173)->GetValueText() != yield; }, 5000));
        Type(5172, price.toLatin1().constData());
        EXPECT_TRUE(vornatest::PumpUntil([&] { return Numeric(5173)->GetValueText() == yield; }, 5000))
            << price.toStdString() << " typed yields " << Numeric(5173)->GetValueText().toStdString();
    }
    Choose("GAZP");
    Item<QPushButton>(5040)->click();
    vornatest::Pump();
    EXPECT_TRUE(Numeric(5173)->GetValueText().isEmpty());
}

// A failed quick order handed to the sell page (its row, then its reason) takes the page as a choice
// of the instrument does: the bond's yield shown before goes, the instrument's default validity is
// chosen; a bond handed over gets the yield of its price.
TEST_F(OrderPageTest, AQuickOrderHandedOverTakesThePageAsAChoiceOfItsInstrument)
{
    Open(1);
    Choose("OFZ2612");
    Type(5172, "96.5");
    ASSERT_TRUE(vornatest::PumpUntil([&] { return Numeric(5173)->GetValueText() == u"7.34"; }, 5000));
    // A validity the share does not offer was left on the page.
    page->EntrySide().current.leave = 42;

    const auto handOver = [&](const char* issue, const char* price) {
        CQuoteItem row;
        row.issue_name = QString::fromLatin1(issue);
        row.firm_name = QStringLiteral("CITX");
        EXPECT_EQ(row.price.SetText(price), R_SUCCESS);
        EXPECT_EQ(row.qty.SetText("99999999"), R_SUCCESS);
        row.settl_pair = QStringLiteral("BRKR");
        row.order_type = 1;
        row.catalyst = 1;
        CFEDataObject item;
        row.ExportTo(item, nullptr);
        EXPECT_EQ(page->ConsumeData(item, 0, 0), 1);
        CFEDataObject reply;
        reply.tableName = QStringLiteral("Reply");
        reply.AddColumn(QStringLiteral("issue_name"), 18);
        reply.AddColumn(QStringLiteral("Reply"), 18);
        reply.AddColumn(QStringLiteral("Severity"), 7);
        reply.AddRows(1);
        reply.SetCString(0, 0, row.issue_name);
        reply.SetCString(1, 0, QStringLiteral("Error: Not enough securities"));
        reply.SetInt(2, 0, 128);
        EXPECT_EQ(page->ConsumeData(reply, 0, 0), 1);
    };
    handOver("GAZP", "1954.56");
    EXPECT_EQ(Item<QComboBox>(5127)->currentText(), QStringLiteral("GAZP"));
    EXPECT_EQ(Status(), QStringLiteral("Error: Not enough securities"));
    vornatest::Pump();
    EXPECT_TRUE(Numeric(5173)->GetValueText().isEmpty()) << Numeric(5173)->GetValueText().toStdString();
    EXPECT_FALSE(Item<QComboBox>(5344)->currentText().isEmpty()) << "no validity chosen";
    EXPECT_NE(page->EntrySide().current.leave, 42);
    EXPECT_DOUBLE_EQ(Number(Numeric(5172)->GetValueText()), 1954.56);

    // A bond handed over comes with the yield of its price.
    handOver("OFZ2612", "96.5");
    EXPECT_TRUE(vornatest::PumpUntil([&] { return Numeric(5173)->GetValueText() == u"7.34"; }, 5000))
        << Numeric(5173)->GetValueText().toStdString();
    EXPECT_FALSE(Item<QComboBox>(5344)->currentText().isEmpty());
}

// "Order deleted" tells of the last action: once the page is left and opened again it is gone. A
// status of the form as it still stands (a refusal) stays.
TEST_F(OrderPageTest, TheStatusOfAWithdrawalGoesWhenThePageIsOpenedAgain)
{
    Open(0);
    Fill("GAZP", "1900.50", "3");
    Item<QPushButton>(5160)->click();
    ASSERT_EQ(Status(), QStringLiteral("Order accepted"));
    Item<QPushButton>(1005)->click();
    ASSERT_EQ(Status(), QStringLiteral("Order deleted"));
    page->hide();
    page->show();
    vornatest::Pump();
    EXPECT_EQ(Status(), QString());
    EXPECT_FALSE(Red());

    Fill("GAZP", "21", "9999999999999999");
    Item<QPushButton>(5160)->click();
    ASSERT_EQ(Status(), QStringLiteral("Error: Amount is too large"));
    page->hide();
    page->show();
    vornatest::Pump();
    EXPECT_EQ(Status(), QStringLiteral("Error: Amount is too large"));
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
// to the customer, through the kinds, the price and its steps to the quantity and on. The two
// favourites' star buttons come after the fields and buttons, before the own-orders list.
TEST_F(OrderPageTest, TabFollowsTheFormsReadingOrder)
{
    Open(0);
    page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    Choose("GAZP");
    Type(5379, "10");
    Type(5172, "1950");
    Item<QComboBox>(5127)->setFocus();
    const std::vector<int> expected = {5405, 5330, 5948, 5172, 5040, 5039, 5524, 5952, 5525, 5527, 5526,
                                       5528, 5379, 5344, 5320, 5142, 5685, 5160, 5662, 5690, 1002};
    std::vector<int> seen;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        int id = 0;
        for (QWidget* w = QApplication::focusWidget(); w && w != page.get() && !id; w = w->parentWidget())
            id = ControlId(w);
        seen.push_back(id);
    }
    EXPECT_EQ(seen, expected);
}

// ---- Money in any display currency ----------------------------------------------------------------
//
// One table over the windows an order starts from (book, ladder, Market View, order page, quick
// order, restore), the display currency (the instrument's RUB, USD, EUR) and the action (new,
// modify, quick order). Each case ends at what the simulator received: the price and the amount.
// The demo's rates: 1 RUB = 0.010811 USD = 0.010025 EUR; GAZP has two decimals.

#include "AggQuoteCache.h"
#include "DeactivateRestore.h"
#include "OrderLookups.h"
#include "ListPane.h"
#include "MarketView.h"
#include "OrderBookCache.h"
#include "QuickOrderDlg.h"
#include "ProfileWriteGuard.h"
#include "QuoteAnswerDlg.h"

#include <QMessageBox>

#include <cctype>

namespace {

enum class From { Book, Ladder, MarketView, Page, QuickOrder, Restore };
enum class Act { New, Modify, Quick };

struct MoneyCase {
    From from;
    const char* currency;
    Act act;
    const char* what;     // the user's step
    const char* price;    // <price> the simulator received
    const char* maxAsset; // <max_asset>
};

const char* FromName(From f)
{
    switch (f) {
    case From::Book: return "book";
    case From::Ladder: return "ladder";
    case From::MarketView: return "Market View";
    case From::Page: return "order page";
    case From::QuickOrder: return "quick order";
    case From::Restore: return "restore";
    }
    return "?";
}

class MoneyOrderTest : public OrderPageTest {
protected:
    // The page's caches and the ladder's instruments.
    MoneyOrderTest() : OrderPageTest({1, 2, 5, 9, 11, 12, 14, 15, 16, 17, 21, 22, 28}) {}

    // The text of one field of the last order the check service received.
    std::string Sent(const char* field)
    {
        const auto received = master->Received();
        if (received.empty()) return "(nothing received)";
        const std::string body(received.back().body.begin(), received.back().body.end());
        const std::string open = std::string("<") + field + ">", close = std::string("</") + field + ">";
        const std::size_t a = body.find(open), b = body.find(close);
        if (a == std::string::npos || b == std::string::npos) return "(no " + std::string(field) + ")";
        return body.substr(a + open.size(), b - a - open.size());
    }

    // The buy page on GAZP for BRKR, shown in the currency.
    void PageOn(const char* currency, int side = 0)
    {
        if (!page) Open(side);
        Choose("GAZP");
        QComboBox* pair = Item<QComboBox>(5405);
        pair->setFocus();
        QTest::keyClick(pair->lineEdit(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(pair->lineEdit(), QStringLiteral("BRKR"));
        page->SetViewRate(QString::fromLatin1(currency));
        ASSERT_EQ(page->GetViewCurrency(), QString::fromLatin1(currency));
    }
    void Drop(const CFEDataObject& o)
    {
        ClipboardContent content;
        content.universal = o.WriteToGlobal();
        ASSERT_TRUE(DropOn(page.get(), content));
    }
    void Press(int id)
    {
        ASSERT_TRUE(Item<QPushButton>(id)->isEnabled()) << id << " " << Status().toStdString();
        Item<QPushButton>(id)->click();
    }

    // A quick order from a row the way the book hands it over, sent as it opens (or with a typed
    // price); the mode: 0 joins the row's side, 1 trades against it.
    void Quick(const BookQuickOrder& order, const char* currency, int mode, const char* typed = nullptr)
    {
        CQuickOrderDlg dlg(order.quote, order.side == 'B', order.quantity, nullptr, nullptr,
                           QString::fromLatin1(currency), manager);
        dlg.SetSession(&session);
        dlg.SelectMode(mode);
        // A ladder's level names no customer: the user gives BRKA's own.
        if (auto* pair = GetDlgItemAs<QComboBox>(&dlg, 5405); pair && pair->currentText().trimmed().isEmpty())
            pair->setEditText(QStringLiteral("BRKR"));
        if (typed) {
            auto* price = dynamic_cast<NumericEdit*>(GetDlgItemAs<QWidget>(&dlg, 5172));
            ASSERT_NE(price, nullptr);
            price->setFocus();
            QTest::keyClick(price, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(price, QString::fromLatin1(typed));
        }
        quickShown = GetDlgItemAs<QLabel>(&dlg, 5654)->text();
        // A refusal without a page to hand the order to shows a box: it is read and closed.
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                quickStatus = box->text();
                box->reject();
            }
        });
        closer.start(50);
        dlg.OnSend();
        closer.stop();
        if (quickStatus.isEmpty()) quickStatus = dlg.StatusText();
    }

    std::optional<BookQuickOrder> BookRow(bool ask, std::int32_t index)
    {
        std::unique_ptr<OrderBookSide> side;
        if (ask) {
            auto c = std::make_unique<AskBookCache>(manager);
            c->SetIssue(QStringLiteral("GAZP"));
            EXPECT_TRUE(WaitFor([&] { return c->IsReady() && c->GetRowCount() > index; }));
            side = std::move(c);
        } else {
            auto c = std::make_unique<BidBookCache>(manager);
            c->SetIssue(QStringLiteral("GAZP"));
            EXPECT_TRUE(WaitFor([&] { return c->IsReady() && c->GetRowCount() > index; }));
            side = std::move(c);
        }
        return side->PrepareQuickOrder(index);
    }

    std::optional<BookQuickOrder> LadderRow(bool ask)
    {
        EXPECT_TRUE(WaitFor([] { return theRoutedIssueNameCache && theRoutedIssueNameCache->IsReady(); }));
        AggQuoteCache ladder(manager);
        ladder.SetInstrument(QStringLiteral("GAZP"), true);
        EXPECT_TRUE(WaitFor([&] { return ladder.IsReady() && ladder.AskCount() > 0; }))
            << "acceptable " << ladder.IsAcceptable() << " ready " << ladder.IsReady() << " rows " << ladder.GetRowCount();
        DSLockGuard lock(manager);
        std::int32_t found = -1;
        // The best of the side: the ask just above the issue line, the bid just below it.
        for (std::int32_t i = 0; i < ladder.GetRowCount(); ++i) {
            const char side = ladder.RowAt(i).side;
            if (ask && side == 'A') found = i;
            if (!ask && side == 'B' && found < 0) found = i;
        }
        if (found < 0) return std::nullopt;
        return ladder.PrepareQuickOrder(found, QStringLiteral("BRKA"));
    }

    // An order of BRKA resting in the book, listed on the page; its row's index there.
    std::int32_t OwnOrderAt(const char* price, const char* qty)
    {
        page->SetViewRate(QStringLiteral("RUB"));
        Type(5172, price);
        Type(5379, qty);
        Item<QPushButton>(5160)->click();
        const std::uint32_t id = page->EntrySide().currentNumber;
        EXPECT_NE(id, 0u) << Status().toStdString();
        std::int32_t index = -1;
        EXPECT_TRUE(vornatest::PumpUntil([&] {
            DSLockGuard lock(manager);
            index = page->EntrySide().Source().IndexOfId(id);
            return index >= 0;
        }));
        return index;
    }

    // A saved order of BRKA, edited in the quote answer dialog (its quantity) and restored.
    void Restore(char type, const char* pair, const char* qty, const char* maxAsset, const char* editedQty)
    {
        const std::uint32_t saved =
            Data().AddRow("SaveOrder", {{"quoteID", "777"}, {"moment", "2026/12/17 00:00:00"},
                                        {"type", std::string(1, type)}, {"issueID", "1"}, {"issue_name", "GAZP"},
                                        {"i_code", type == 'A' ? "AR1" : ""}, {"firmID", "1"},
                                        {"firm_name", "BRKA"}, {"price", "1947.50"}, {"qty", qty},
                                        {"res_qty", "0"}, {"paycond", "T"}, {"memo", ""}, {"ext_id", "0"},
                                        {"settl_pair", pair}, {"quote_order", "1"}, {"order_type", "1"},
                                        {"catalyst", "1"}, {"all_non", "0"}, {"act_price", "0"},
                                        {"max_asset", maxAsset}});
        ASSERT_NE(saved, 0u);
        CSavedOrdersDlg dlg(0, nullptr, manager);
        dlg.SetSession(&session);
        ASSERT_TRUE(WaitFor([&] {
            DSLockGuard lock(manager);
            return dlg.Cache().IsReady() && dlg.Cache().GetRowCount() > 0;
        }));
        std::int32_t row = -1;
        for (std::int32_t i = 0; row < 0; ++i) {
            const auto r = dlg.Cache().RowCopy(i);
            ASSERT_TRUE(r.has_value()) << "the saved order is not listed";
            if (r->quoteID == 777) row = i;
        }
        dlg.Pane()->GetList()->SelectRow(row, false);
        bool edited = false;
        QTimer::singleShot(0, [&] {
            ASSERT_TRUE(vornatest::PumpUntil([] { return dynamic_cast<CQuoteReplyDlg*>(QApplication::activeModalWidget()); }));
            auto* answer = dynamic_cast<CQuoteReplyDlg*>(QApplication::activeModalWidget());
            auto* qtyEdit = dynamic_cast<NumericEdit*>(GetDlgItemAs<QWidget>(answer, 5379));
            qtyEdit->setFocus();
            QTest::keyClick(qtyEdit, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(qtyEdit, QString::fromLatin1(editedQty));
            answer->OnOK();
            edited = !answer->isVisible();
            if (!edited) answer->reject();
        });
        dlg.OnEditSavedOrder();
        ASSERT_TRUE(edited);
        // Only the edited order goes.
        for (std::int32_t i = 0;; ++i) {
            auto r = dlg.Cache().RowCopy(i);
            if (!r) break;
            if (r->quoteID != 777 && r->selected) dlg.Cache().OnCellClick(i, 0);
        }
        dlg.OnOK();
    }

    QString quickStatus;
    QString quickShown; // the quick order's converted price as it showed before Send
};

} // namespace

// The demo's GAZP book: bids 1954.56, 1952.61, 1950.65; asks 1958.48, 1960.43, 1962.39; every case
// starts on it afresh.
const MoneyCase kMoneyCases[] = {
    // A quick order on a book row sends the row's own price, whatever currency shows it.
    {From::Book, "RUB", Act::Quick, "ask, against it (250)", "1958.48000", "0.00"},
    {From::Book, "USD", Act::Quick, "ask, against it (250)", "1958.48000", "0.00"},
    {From::Book, "EUR", Act::Quick, "bid, joining it (100)", "1954.56000", "0.00"},
    {From::Ladder, "USD", Act::Quick, "bid, joining it", "1954.56000", "0.00"},
    {From::Ladder, "EUR", Act::Quick, "ask, against it", "1958.48000", "0.00"},
    // A book row or a Market View row dropped on the buy page, sent as shown (10).
    {From::Book, "USD", Act::New, "bid row dropped, 10", "1950.65000", "19506.50"},
    {From::MarketView, "RUB", Act::New, "row dropped, 10", "1954.56000", "19545.60"},
    {From::MarketView, "USD", Act::New, "row dropped, 10", "1954.56000", "19545.60"},
    {From::MarketView, "EUR", Act::New, "row dropped, 10", "1954.56000", "19545.60"},
    // Typed on the page: what shows after "=" goes (a buy rounds up to two decimals).
    {From::Page, "RUB", Act::New, "1950.50 x 10", "1950.50000", "19505.00"},
    {From::Page, "USD", Act::New, "21.05 x 10", "1947.10000", "19471.00"},
    {From::Page, "EUR", Act::New, "19.50 x 10", "1945.14000", "19451.40"},
    // A loaded order changed only in quantity keeps its price to the kopeck.
    {From::Page, "RUB", Act::Modify, "1947.50: 10 -> 12", "1947.50000", "23370.00"},
    {From::Page, "USD", Act::Modify, "1947.50: 10 -> 12", "1947.50000", "23370.00"},
    {From::Page, "EUR", Act::Modify, "1947.50: 10 -> 12", "1947.50000", "23370.00"},
    // The quick order's price typed in the dialog's currency.
    {From::QuickOrder, "USD", Act::Quick, "21.20 against the ask", "1960.97000", "0.00"},
    {From::QuickOrder, "EUR", Act::Quick, "19.55 against the ask", "1950.13000", "0.00"},
    // Restore shows the instrument's own currency; the amount follows the edited quantity (a
    // buy's in its customer's currency: BRKU settles in USD).
    {From::Restore, "RUB", Act::Modify, "sell 5 -> 7", "1947.50000", "7.00"},
    {From::Restore, "RUB", Act::Modify, "buy 10 -> 12", "1947.50000", "23370.00"},
    {From::Restore, "USD", Act::Modify, "buy for BRKU 10 -> 12", "1947.50000", "252.65"},
};

class MoneyOrderCaseTest : public MoneyOrderTest, public ::testing::WithParamInterface<MoneyCase> {};

TEST_P(MoneyOrderCaseTest, WhatIsSentIsWhatTheUserSaw)
{
    const MoneyCase& c = GetParam();
    SCOPED_TRACE(std::string(FromName(c.from)) + " / " + c.currency + " / " + c.what);
    master->ClearReceived();
    page.reset();
    quickStatus.clear();
    const QString currency = QString::fromLatin1(c.currency);
    switch (c.from) {
    case From::Book:
        if (c.act == Act::Quick) {
            const bool ask = QString::fromLatin1(c.what).startsWith(u"ask");
            const auto order = BookRow(ask, 0);
            ASSERT_TRUE(order.has_value());
            Quick(*order, c.currency, ask ? 1 : 0);
        } else {
            PageOn(c.currency);
            const auto order = BookRow(false, 2);
            ASSERT_TRUE(order.has_value());
            CQuoteItem row = order->quote;
            row.firm_name = QStringLiteral("CITX");
            CFEDataObject o;
            row.ExportTo(o, nullptr);
            Drop(o);
            EXPECT_EQ(page->GetViewCurrency(), currency);
            Type(5379, "10");
            Press(5160);
        }
        break;
    case From::Ladder: {
        const bool ask = QString::fromLatin1(c.what).startsWith(u"ask");
        const auto order = LadderRow(ask);
        ASSERT_TRUE(order.has_value());
        Quick(*order, c.currency, ask ? 1 : 0);
        break;
    }
    case From::MarketView: {
        PageOn(c.currency);
        const std::optional<IssueRow> gazp = FindLiveIssue(QStringLiteral("GAZP"));
        ASSERT_TRUE(gazp.has_value());
        CMVItem item;
        item.Refresh(*gazp);
        CFEDataObject o;
        item.ExportTo(o, nullptr);
        Drop(o);
        Type(5379, "10");
        Press(5160);
        break;
    }
    case From::Page:
        PageOn("RUB");
        if (c.act == Act::New) {
            page->SetViewRate(currency);
            const QString what = QString::fromLatin1(c.what);
            Type(5172, what.section(u' ', 0, 0).toLatin1().constData());
            Type(5379, "10");
            EXPECT_EQ(page->ConvertedPriceText().isEmpty(), currency == u"RUB");
            Press(5160);
        } else {
            const std::int32_t index = OwnOrderAt("1947.50", "10");
            page->SetViewRate(currency);
            page->OnItemActivated(index); // a double click on the order
            if (currency != u"RUB") {
                EXPECT_EQ(page->ConvertedPriceText(), QStringLiteral("= 1947.50 RUB"));
            }
            Type(5379, "12");
            master->ClearReceived();
            Press(1043);
        }
        break;
    case From::QuickOrder: {
        const auto order = BookRow(true, 0);
        ASSERT_TRUE(order.has_value());
        const QString what = QString::fromLatin1(c.what);
        Quick(*order, c.currency, 1, what.section(u' ', 0, 0).toLatin1().constData());
        break;
    }
    case From::Restore: {
        const QString what = QString::fromLatin1(c.what);
        if (what.startsWith(u"sell"))
            Restore('A', "BRKR", "5", "5.00", "7");
        else if (what.contains(u"BRKU"))
            Restore('B', "BRKU", "10", "210.55", "12");
        else
            Restore('B', "BRKR", "10", "19475.00", "12");
        break;
    }
    }
    // The quick order showed the row's price converted, its own after "=".
    if ((c.from == From::Book || c.from == From::Ladder) && c.act == Act::Quick) {
        EXPECT_EQ(quickShown, currency == u"RUB" ? QString()
                                                 : QStringLiteral("= %1 RUB").arg(QString::fromLatin1(c.price).chopped(3)));
    }
    EXPECT_EQ(Sent("price"), c.price) << (page ? Status().toStdString() : std::string()) << quickStatus.toStdString();
    EXPECT_EQ(Sent("max_asset"), c.maxAsset);
    std::printf("[money] %-11s %-3s %-6s %-26s -> price %s, max_asset %s\n", FromName(c.from), c.currency,
                c.act == Act::New ? "new" : c.act == Act::Modify ? "modify" : "quick", c.what, Sent("price").c_str(),
                Sent("max_asset").c_str());
}

INSTANTIATE_TEST_SUITE_P(EveryWindowAndCurrency, MoneyOrderCaseTest, ::testing::ValuesIn(kMoneyCases),
                         [](const ::testing::TestParamInfo<MoneyCase>& info) {
                             std::string name = std::string(FromName(info.param.from)) + "_" + info.param.currency + "_" +
                                                std::to_string(info.index);
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

// A buy whose amount does not fit is refused on the page with a plain text: nothing is sent and no
// wrapped figure shows anywhere.
TEST_F(MoneyOrderTest, AnAmountThatDoesNotFitIsRefusedNotWrapped)
{
    PageOn("RUB");
    Type(5172, "99999999");
    Type(5379, "9999999999999999");
    Press(5160);
    EXPECT_EQ(Status(), QStringLiteral("Error: Amount is too large"));
    EXPECT_TRUE(Red());
    EXPECT_TRUE(master->Received().empty());
}

// More than the system holds (9,999,999,999,999,999.99 in the customer's currency) is refused before
// it goes, from every window that sends an amount and in every display currency; an amount just
// within goes. The simulator receives nothing refused.
TEST_F(MoneyOrderTest, AnAmountBeyondWhatTheSystemHoldsIsRefusedBeforeItGoes)
{
    const struct {
        const char* currency;
        const char* price;
        const char* qty;
        const char* maxAsset; // nullptr: refused
    } typed[] = {
        {"RUB", "1947.10", "9999999999999999", nullptr},
        {"USD", "21.05", "9999999999999999", nullptr}, // once 19470999999999998052.90 went
        {"EUR", "19.50", "9999999999999999", nullptr},
        {"RUB", "1947.10", "5135843048637", nullptr},               // 10000000000001102.70
        {"RUB", "1947.10", "5135843048636", "9999999999999155.60"}, // just within
    };
    for (const auto& c : typed) {
        SCOPED_TRACE(std::string(c.currency) + " " + c.price + " x " + c.qty);
        master->ClearReceived();
        PageOn(c.currency);
        Type(5172, c.price);
        Type(5379, c.qty);
        Press(5160);
        if (c.maxAsset) {
            EXPECT_NE(Status(), QStringLiteral("Error: Amount is too large"));
            EXPECT_EQ(Sent("max_asset"), c.maxAsset);
        } else {
            EXPECT_EQ(Status(), QStringLiteral("Error: Amount is too large"));
            EXPECT_TRUE(master->Received().empty()) << Sent("max_asset");
        }
    }

    // A quick order against the best ask for that many.
    master->ClearReceived();
    std::optional<BookQuickOrder> order = BookRow(true, 0);
    ASSERT_TRUE(order.has_value());
    order->quantity = BcdQty16::Zero();
    ASSERT_EQ(order->quantity.SetText("9999999999999999"), R_SUCCESS);
    order->quote.qty = order->quantity;
    Quick(*order, "USD", 1);
    EXPECT_EQ(quickStatus, QStringLiteral("Error: Amount is too large"));
    EXPECT_TRUE(master->Received().empty());

    // A saved buy whose amount the system cannot hold is not restored: its row tells why.
    master->ClearReceived();
    const std::uint32_t saved =
        Data().AddRow("SaveOrder", {{"quoteID", "778"}, {"moment", "2026/12/17 00:00:00"}, {"type", "B"},
                                    {"issueID", "1"}, {"issue_name", "GAZP"}, {"i_code", ""}, {"firmID", "1"},
                                    {"firm_name", "BRKA"}, {"price", "1947.10"}, {"qty", "9999999999999999"},
                                    {"res_qty", "0"}, {"paycond", "T"}, {"memo", ""}, {"ext_id", "0"},
                                    {"settl_pair", "BRKR"}, {"quote_order", "1"}, {"order_type", "1"},
                                    {"catalyst", "1"}, {"all_non", "0"}, {"act_price", "0"},
                                    {"max_asset", "19470999999999998052.90"}});
    ASSERT_NE(saved, 0u);
    CSavedOrdersDlg dlg(0, nullptr, manager);
    dlg.SetSession(&session);
    ASSERT_TRUE(WaitFor([&] {
        DSLockGuard lock(manager);
        return dlg.Cache().IsReady() && dlg.Cache().GetRowCount() > 0;
    }));
    std::int32_t row = -1;
    for (std::int32_t i = 0;; ++i) {
        const auto r = dlg.Cache().RowCopy(i);
        if (!r) break;
        if (r->quoteID == 778) row = i;
        else if (r->selected) dlg.Cache().OnCellClick(i, 0);
    }
    ASSERT_GE(row, 0) << "the saved order is not listed";
    dlg.OnOK();
    const auto after = dlg.Cache().RowCopy(row);
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->message, QStringLiteral("Error: Amount is too large"));
    EXPECT_FALSE(after->done);
    EXPECT_TRUE(master->Received().empty());
}

// The page keeps its display currency from one run to the next: [ViewRate] under its own key.
TEST_F(MoneyOrderTest, ThePagesKeepTheirDisplayCurrency)
{
    for (int side : {0, 1}) {
        const QString key = side == 0 ? QStringLiteral("CStockBuyOrderDlg") : QStringLiteral("CStockSellOrderDlg");
        Open(side);
        page->SetViewRate(QStringLiteral("EUR"));
        page.reset();
        EXPECT_EQ(ReadViewRateEntry(key), QStringLiteral("EUR"));
        Open(side);
        EXPECT_EQ(page->GetViewCurrency(), QStringLiteral("EUR"));
        page.reset();
        // The next test's pages start as new ones.
        ProfileWriteGuard::Instance().DeleteKey(u"ViewRate", key.toStdU16String());
    }
}
