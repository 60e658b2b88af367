/*
 * Runs the page on which one side's order, buy or sell, is entered, checked and sent. The order
 * being edited lives in side_->current: ReadControls copies the controls into it, LoadControls
 * sets what is enabled and copies it back, and a typical handler reads, changes the state, then
 * loads. While ready_ is off the control signals are ignored, so filling the controls does not
 * start handlers. Prices can show in another currency, so the held prices keep the instrument's
 * own figure beside the shown one. Send builds the request, and currentNumber ties the form to a
 * live order.
 */
#include "OrderDlg.h"

#include "OrderLookups.h"
#include "BuySellOptions.h"
#include "CFEDataObject.h"
#include "CommServ.h"
#include "CommonHelpers.h"
#include "Controls.h"
#include "DataCells.h"
#include "DropAcceptTable.h"
#include "FilterStores.h"
#include "GlobalCaches.h"
#include "IssueCache.h"
#include "ItemLists.h"
#include "LimitPopups.h"
#include "LookupControls.h"
#include "Menus.h"
#include "NumericEdit.h"
#include "OrderQuoteCaches.h"
#include "PickLists.h"
#include "Profile.h"
#include "RegistryCaches.h"
#include "RequestRoute.h"
#include "ViewRate.h"
#include "VoiceNotices.h"
#include "WindowMessages.h"
#include "UiGuard.h"
#include "YieldRequest.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDate>
#include <QFrame>
#include <QGridLayout>
#include <QHideEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

// ---- Rules ---------------------------------------------------------------------------------------

bool IsOrderSendable(const OrderParams& o)
{
    // A quantity is needed whatever the kind. With catalyst 1 no activation price is asked for,
    // with another catalyst it is; order_type 1 needs the price as well. So quantity 10 with
    // order_type 0 and catalyst 1 can go without any price, while order_type 1 and catalyst 0 need
    // both.
    if (o.qty.IsZero() || o.qty.IsClear()) return false;
    const bool price = !o.price.IsZero() && !o.price.IsClear();
    const bool act = !o.act_price.IsZero() && !o.act_price.IsClear();
    if (o.order_type == 1) return o.catalyst == 1 ? price : price && act;
    return o.catalyst == 1 ? true : act;
}

OrderSendButtons OrderSendButtonStates(std::uint32_t number, bool sendable, int loadedTypeWks)
{
    OrderSendButtons b;
    // A new order depends on the fields alone, the other buttons on a known order number. Deleting
    // does not ask for sendable fields, so an order can be withdrawn from a half-edited form. With
    // number 7, unsendable fields and loadedTypeWks 0, just the two delete buttons are on; a
    // loadedTypeWks other than 0 leaves the plain delete.
    b.newOrder = sendable;
    if (number != 0) {
        b.modify = sendable && loadedTypeWks == 0;
        b.remove = true;
        b.removeKeep = loadedTypeWks == 0;
    }
    return b;
}

namespace {

// The id of the control of `within` that holds the keyboard focus (the focus may sit in a part of
// it, such as the edit of a combo box); 0 when the focus is elsewhere or on no numbered control.
int FocusedControlId(const QWidget* within)
{
    // Climbs from the focused widget and stops at the first one with an id. Reaching `within`
    // itself or the top of the window without one gives 0.
    for (const QWidget* w = QApplication::focusWidget(); w && w != within; w = w->parentWidget())
        if (const int id = ControlId(w)) return within->isAncestorOf(w) ? id : 0;
    return 0;
}

} // namespace

void InstallOrderAccelerators(QWidget* dialog, FeWindow& target)
{
    // Comparing with the earlier list finds the actions just added, so that shortcuts the dialog
    // already had keep their own context. The narrower context makes a key work only while the
    // focus is inside this dialog.
    const QList<QAction*> before = dialog->actions();
    InstallAccelerators(dialog, kOrderAccelerators, target);
    for (QAction* a : dialog->actions())
        if (!before.contains(a)) a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
}

bool IsOrderFieldForCustomer(int controlId)
{
    // OnFavouriteCommand sets a favourite customer only while the focus is in one of these fields,
    // such as the price 5172 or the quantity 5379. The instrument box 5127 is not among them, so a
    // customer key pressed there does nothing.
    static constexpr int kFields[] = {5142, 5172, 5173, 5320, 5330, 5331, 5332, 5339,
                                      5340, 5344, 5379, 5380, 5405, 5595, 5596, 5948};
    return std::find(std::begin(kFields), std::end(kFields), controlId) != std::end(kFields);
}

// Side 0, the buy page, takes bids; the other side takes asks. An ask dragged to the buy page is
// refused by MatchData through this test.
bool AcceptsQuoteSide(int side, bool isAsk) { return side == 0 ? !isAsk : isAsk; }

QColor PriceCurrencyColor(const QString& currency)
{
    if (currency == u"USD") return QColor(0, 102, 0);
    if (currency == u"RUR") return QColor(144, 64, 0);
    if (currency == u"EUR") return QColor(66, 66, 66);
    // An unlisted currency gets black, and so does the empty code that RefreshConvertedPrices
    // passes for an unknown instrument.
    return QColor(Qt::black);
}

// ---- The page ------------------------------------------------------------------------------------

namespace {

using SignedPrice = BcdNumber<BCD_SIGNED_PRICE>;

// A yield: "0.00" for zero, nothing when cleared, else with the instrument's precision.
QString YieldText(const SignedPrice& v, int precision)
{
    if (v.IsClear()) return QString();
    if (v.IsZero()) return QStringLiteral("0.00");
    return FormatDecimal(v.data(), BCD_SIGNED_PRICE, precision);
}

SignedPrice YieldFrom(const QString& text)
{
    // An empty field is kept apart from a typed 0: it gives a default-made number and does not go
    // through the decimal reader.
    if (text.trimmed().isEmpty()) return SignedPrice();
    return DecimalFieldValue<BCD_SIGNED_PRICE>(text);
}

QDate DateOf(const PackedTime& t) { return QDate(t.year, t.month, t.day); }

// The widgets of a layout in reading order: a grid row by row, left to right; a box in its order.
void CollectInReadingOrder(QLayout* layout, std::vector<QWidget*>& out)
{
    if (!layout) return;
    std::vector<std::pair<std::pair<int, int>, QLayoutItem*>> items;
    auto* grid = qobject_cast<QGridLayout*>(layout);
    for (int i = 0; i < layout->count(); ++i) {
        // In a box each item has row 0 and its index as column, so the sort below leaves the box's
        // order as it is.
        int row = 0, column = i;
        if (grid) {
            int rowSpan = 0, columnSpan = 0;
            grid->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
        }
        items.push_back({{row, column}, layout->itemAt(i)});
    }
    // A stable sort keeps items that share a grid cell in the order in which they were added.
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [place, item] : items) {
        // A nested layout is opened up at its own place, so a row of price buttons comes between
        // its neighbours in the grid. Spacers are neither layout nor widget and drop out.
        if (item->layout()) CollectInReadingOrder(item->layout(), out);
        else if (QWidget* w = item->widget()) out.push_back(w);
    }
}

// Tab moves through the form as it reads: a widget that takes no focus itself offers the ones
// inside it (the own-orders list of its pane). The `late` ones come after the others, before
// what lies in `tail` (a list keeps Tab for itself, so nothing after it would be reached).
void ChainTabOrderByLayout(QLayout* layout, std::initializer_list<QWidget*> late, QWidget* tail)
{
    std::vector<QWidget*> placed;
    CollectInReadingOrder(layout, placed);
    std::vector<QWidget*> chain;
    for (QWidget* w : placed) {
        if (std::find(late.begin(), late.end(), w) != late.end()) continue;
        // A widget that takes Tab itself is entered once and its inner parts are left to it,
        // otherwise an editable combo box would be a stop twice.
        if (w->focusPolicy() & Qt::TabFocus) {
            chain.push_back(w);
            continue;
        }
        // Inner widgets with a focus proxy are passed over, since the focus would go to the proxy
        // and not to them.
        for (QWidget* inner : w->findChildren<QWidget*>())
            if ((inner->focusPolicy() & Qt::TabFocus) && !inner->focusProxy()) chain.push_back(inner);
    }
    // When nothing in the chain belongs to `tail`, the search gives the end and the late widgets
    // simply come last.
    const auto at = std::find_if(chain.begin(), chain.end(),
                                 [tail](QWidget* w) { return tail && (w == tail || tail->isAncestorOf(w)); });
    chain.insert(at, late.begin(), late.end());
    // Tab order is set pair by pair, so each link starts where the one before it ended.
    for (std::size_t i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
}

// A combo box that asks for its items again each time its list opens.
class RefillComboBox final : public QComboBox {
public:
    using QComboBox::QComboBox;
    std::function<void()> beforePopup;
    void showPopup() override
    {
        // Runs before the list opens, so the user sees the new items at once. The functions hung
        // here put the typed text back after refilling.
        if (beforePopup) beforePopup();
        QComboBox::showPopup();
    }
};

// What an order page takes: the rows that name an instrument, and an order's reply.
const std::vector<DropAcceptEntry> kOrderAccept = [] {
    // The shared table ends at the first entry whose `valid` is 0, and that terminator is not
    // copied. The own "Reply" entry therefore has to go in before a new terminator, or a reader
    // stopping there would not reach it.
    std::vector<DropAcceptEntry> table;
    for (const DropAcceptEntry* e = kInstrumentRowsAccept; e->valid; ++e)
        table.push_back(*e);
    table.push_back({1, "Reply", ""});
    table.push_back({0, nullptr, nullptr});
    return table;
}();

using Cells = DataCells;

} // namespace

OrderDlgLookups OrderDlgLookups::Live()
{
    OrderDlgLookups l;
    // The functions below read the caches each time they are called, so rows that arrive later are
    // found. issueTable is different: it takes the cache pointer as it is now.
    l.request = OrderRequestLookups::Live();
    l.issues = [] {
        QStringList out;
        if (!theIssueCache) return out;
        DSLockGuard lock(theIssueCache->GetManager(), "OrderDlgLookups::issues");
        // With 0 or no value in the profile, just instruments on signed or back-server trading are
        // offered. Any other value offers every instrument that is not an auction one.
        const bool all = GetPrivateProfileIntA("UseBuySellForNonKIV", "Value", 0, AppProfilePath()) != 0;
        for (std::int32_t i = 0; i < theIssueCache->GetRowCount(); ++i) {
            const IssueRow& r = theIssueCache->RowAt(i);
            if (all ? !r.IsAuction() : (r.IsSignedTrading() || r.IsBackServTrading())) out << r.name;
        }
        return out;
    };
    l.payConditions = [] {
        return NamesOf(thePayConditionNoPctCache, [](const RegistryItemRow& r) { return r.item_name; });
    };
    l.depoNames = [] { return NamesOf(theDepoFilteredCache, [](const RegistryItemRow& r) { return r.item_name; }); };
    l.issueTable = theIssueCache;
    return l;
}

CStockOrderDlg::CStockOrderDlg(int side, std::uint8_t showGateOrders, QWidget* parent, DSConnectionManager& manager)
    : CFECurDlg(FEW_RATE | FEW_DROPTARGET, parent),
      side_(std::make_unique<QuoteEntrySide>(side, showGateOrders, manager)), lookups_(OrderDlgLookups::Live()),
      pairs_(std::make_unique<SettlPairOrderCache>(true, manager)),
      accounts_(std::make_unique<AssetByAccountCache>(true, manager)),
      validityList_(std::make_unique<CValidityList>())
{
    helpId_ = -1;
    // The controls come first: the validity list attaches to one of them, and the message handlers
    // and the clearing below write to the others.
    BuildControls();
    validityList_->Attach(validity_);
    side_->SetOwner(Id());
    HandleMessage(UM_ROWCHANGED, [this](FeMessage& m) -> std::intptr_t {
        // The wparam is the address of the source that changed; a change in another source does
        // not concern the own orders.
        if (m.wparam == reinterpret_cast<std::uintptr_t>(&side_->Source())) OnOwnOrdersChanged();
        return 0;
    });
    HandleMessage(UM_ITEMACTIVATED, [this](FeMessage& m) -> std::intptr_t {
        OnItemActivated(static_cast<std::int32_t>(m.wparam));
        return 1;
    });
    HandleMessage(UM_OPTIONSCHANGED, [this](FeMessage& m) -> std::intptr_t {
        OnOptionsChanged(m.wparam);
        return 0;
    });
    HandleMessage(UM_YIELDREPLY, [this](FeMessage& m) -> std::intptr_t {
        // TakePayload hands the reply block over to this handler; a message without such a block
        // is passed by.
        if (auto block = m.TakePayload<PayloadOf<YieldBlock>>()) OnYieldReply(block->value.data());
        return 0;
    });
    HandleMessage(UM_SETVIEWCURRENCY, [this](FeMessage& m) -> std::intptr_t {
        // The wparam is a pointer to the currency's text, so the message has to be sent, not
        // posted: the string must still exist while this runs.
        if (!m.wparam) return 0;
        const QString code = *reinterpret_cast<const QString*>(m.wparam);
        // The prices keep what they stand for in the instrument's currency: the new currency shows
        // the same order, never the old figures under a new label.
        const std::optional<IssueRow> issue = ready_ ? Issue() : std::nullopt;
        std::optional<BcdPrice16> price, actPrice;
        if (issue) {
            // Both prices are worked out before ApplyViewRate, while GetViewCurrency still names
            // the currency they were typed in. Reading the controls first brings in figures that
            // no handler has stored yet.
            ReadControls();
            price = PriceInInstrumentCurrency(false, *issue);
            actPrice = PriceInInstrumentCurrency(true, *issue);
        }
        if (ApplyViewRate(code)) {
            // The page keeps its own currency: the pages beside it show other instruments.
            const QString current = GetViewCurrency();
            SendToDescendants(this, UM_SETVIEWCURRENCY, reinterpret_cast<std::uintptr_t>(&current), 0, false);
            Redraw();
            currency_->setText(current);
            // HoldPrice gives the price fields new figures in the new currency, so the deviation
            // check has to look at them afresh.
            arming_.ArmBoth();
            if (price) HoldPrice(false, *price, *issue);
            if (actPrice) HoldPrice(true, *actPrice, *issue);
            if (ready_) LoadControls();
        }
        // The framework's creation has just given the page its parent's currency: the page's own
        // stored one follows.
        RestoreStoredViewRate();
        return 1;
    });
    HandleCommandRange(6050, 6069, [this](unsigned id) { OnFavouriteCommand(id); });
    // The favourite keys; the buy and sell pages sit side by side, so each answers only its own focus.
    InstallOrderAccelerators(this, *this);
    accountText_ = QStringLiteral("AR1");
    FillLookupLists();
    ClearDialog();
    // Until here ready_ is off, so filling the boxes and clearing the form ran no handlers.
    // LoadControls then shows the finished state.
    ready_ = true;
    LoadControls();
}

CStockOrderDlg::~CStockOrderDlg()
{
    // Hiding the page while it is taken apart moves the focus (an edit's editingFinished): the
    // handlers of this page must not run once it is no longer a whole order page.
    ready_ = false;
    // Cuts just the connections that lead from the children to this page; what the children
    // connect among themselves stays.
    for (QObject* child : findChildren<QObject*>()) QObject::disconnect(child, nullptr, this, nullptr);
    // The list lets go of the own orders before the side that holds them.
    delete pane_;
    pane_ = nullptr;
    // The account box leaves the dialog's account cache before the cache goes.
    static_cast<LookupComboBox*>(accountCombo_)->SetSource(nullptr);
    // Written only if the stored currency was taken over at some time. A page that was never
    // created still has whatever currency it started with, and that must not replace the user's
    // stored choice.
    if (rateRestored_) WriteViewRateEntry(GetSettingsKey(), GetViewCurrency());
}

QString CStockOrderDlg::GetSettingsKey()
{
    // Two keys, so the buy page and the sell page each remember their own currency.
    return Side() == 0 ? QStringLiteral("CStockBuyOrderDlg") : QStringLiteral("CStockSellOrderDlg");
}

void CStockOrderDlg::RestoreStoredViewRate()
{
    // After the framework's creation, which gives a page of the strip its parent's currency.
    if (rateRestored_ || !IsCreated()) return;
    // Set before SetViewRate is called: should that bring UM_SETVIEWCURRENCY back to this page,
    // the handler's second call here returns at once instead of going round again.
    rateRestored_ = true;
    const QString stored = ReadViewRateEntry(GetSettingsKey());
    if (!stored.isEmpty() && stored != GetViewCurrency()) SetViewRate(stored);
}

void CStockOrderDlg::SetLookups(OrderDlgLookups lookups)
{
    // The order keeps its fields; the lists are refilled from the new functions and LoadControls
    // looks the instrument up through them.
    lookups_ = std::move(lookups);
    FillLookupLists();
    LoadControls();
}

void CStockOrderDlg::FillLookupLists()
{
    // The old value is put back at the end, not simply true, because a caller may have turned
    // ready_ off for a longer stretch of its own.
    const bool wasReady = ready_;
    ready_ = false;
    const QString current = issueCombo_->currentText();
    const QStringList issues = lookups_.issues ? lookups_.issues() : QStringList();
    QStringList had;
    for (int i = 0; i < issueCombo_->count(); ++i) had << issueCombo_->itemText(i);
    // An unchanged list is left alone, which keeps the box's selection and cursor as they are
    // while the user works in it.
    if (had != issues) {
        issueCombo_->clear();
        issueCombo_->addItems(issues);
        issueCombo_->setEditText(current);
    }
    const QString pc = paycond_->currentText();
    paycond_->clear();
    // The blank first item stands for no pay condition. A text that is no longer offered makes
    // findText give -1, and std::max turns that into 0, this item.
    paycond_->addItem(QString());
    if (lookups_.payConditions) paycond_->addItems(lookups_.payConditions());
    paycond_->setCurrentIndex(std::max(0, paycond_->findText(pc)));
    ready_ = wasReady;
}

void CStockOrderDlg::contextMenuEvent(QContextMenuEvent* e)
{
    GuardUi([&] { CFECurWnd::SetActiveFEWindow(this); });
    CFECurDlg::contextMenuEvent(e);
}

void CStockOrderDlg::showEvent(QShowEvent* e)
{
    // The reference lists may have arrived after the page was made.
    FillLookupLists();
    if (leftAfterStatus_) {
        // Opened again after its order was withdrawn and the form emptied: the page starts afresh,
        // without the text of that last action.
        statusOutlived_ = leftAfterStatus_ = false;
        status_.clear();
        error_ = false;
        LoadControls();
    }
    CFECurDlg::showEvent(e);
}

void CStockOrderDlg::hideEvent(QHideEvent* e)
{
    // A spontaneous hide comes from the window system, such as minimising, and does not count as
    // leaving the page. Only a hide by the program makes the next showEvent drop the old status.
    if (statusOutlived_ && !e->spontaneous()) leftAfterStatus_ = true;
    CFECurDlg::hideEvent(e);
}

void CStockOrderDlg::BuildControls()
{
    auto* grid = new QGridLayout(this);
    auto label = [&](const QString& text, int row, int col) {
        auto* l = new QLabel(text, this);
        grid->addWidget(l, row, col);
        return l;
    };
    auto combo = [&](int id, bool editable) {
        auto* c = new RefillComboBox(this);
        c->setEditable(editable);
        // A typed name must not become an item: ChooseInstrument and the drop code take an
        // instrument to be known when findText finds it in the list.
        c->setInsertPolicy(QComboBox::NoInsert);
        SetControlId(c, id);
        return c;
    };
    auto numeric = [&](int id, int decimals) {
        auto* e = new NumericEdit(this);
        e->SetDecimals(decimals);
        // The 16 digits are shared between both sides of the point: a price with 5 decimals can
        // have 11 whole digits, a quantity with none can have 16.
        e->SetMaxDigits(16);
        e->SetMaxWholeDigits(16 - decimals); // what the packed value holds before its point
        SetControlId(e, id);
        return e;
    };
    auto button = [&](int id, const QString& text) {
        auto* b = new QPushButton(text, this);
        // Without this, Enter in a field of the dialog could press one of these buttons, such as a
        // price step, instead of going to OnOK.
        b->setAutoDefault(false);
        SetControlId(b, id);
        return b;
    };
    auto staticText = [&](int id) {
        auto* l = new QLabel(this);
        SetControlId(l, id);
        return l;
    };

    auto* issueCombo = combo(5127, true);
    issueCombo->beforePopup = [this] { FillLookupLists(); };
    issueCombo_ = issueCombo;
    auto* pairCombo = combo(5405, true);
    pairCombo->beforePopup = [this] { FillPairs(); };
    pairCombo_ = pairCombo;
    // A right press in either box offers the lookup boxes' Descriptions, not the edit's own menu.
    new LookupDescriptions(issueCombo, [this] { return lookups_.issueTable; }, 1);
    new LookupDescriptions(pairCombo, [this]() -> DSTableBase* { return pairs_.get(); }, 0);
    // The accounts of the chosen instrument and customer, followed while the page lives; its
    // empty item "Any" stands for no account.
    auto* accountCombo = new ColoredLookupComboBox(accounts_.get(), 0, 0, this);
    SetControlId(accountCombo, 5126);
    accountCombo_ = accountCombo;
    label(QStringLiteral("Issue:"), 0, 0);
    grid->addWidget(issueCombo_, 0, 1);
    favInstruments_ = button(5662, QStringLiteral("\u2605"));
    favInstruments_->setToolTip(QStringLiteral("Favourite instruments"));
    favInstruments_->setMaximumWidth(28);
    grid->addWidget(favInstruments_, 0, 2);
    label(QStringLiteral("Customer:"), 0, 3);
    grid->addWidget(pairCombo_, 0, 4);
    favCustomers_ = button(5690, QStringLiteral("\u2605"));
    favCustomers_->setToolTip(QStringLiteral("Favourite customers"));
    favCustomers_->setMaximumWidth(28);
    grid->addWidget(favCustomers_, 0, 5);
    label(QStringLiteral("Account:"), 1, 3);
    grid->addWidget(accountCombo_, 1, 4);
    currency_ = staticText(5083);
    currencySwatch_ = new QFrame(this);
    SetControlId(currencySwatch_, 5338);
    currencySwatch_->setFrameShape(QFrame::Box);
    currencySwatch_->setFixedWidth(12);
    // The frame shows its palette colour only when it fills its background;
    // ApplyInstrumentCurrency sets that colour.
    currencySwatch_->setAutoFillBackground(true);
    auto* currencyRow = new QHBoxLayout;
    currencyRow->addWidget(currencySwatch_);
    currencyRow->addWidget(new QLabel(QStringLiteral("Prices in"), this));
    currencyRow->addWidget(currency_);
    currencyRow->addStretch();
    grid->addLayout(currencyRow, 1, 0, 1, 3);

    // The two radio buttons share a parent and so exclude each other, which is why LoadControls
    // checks one and does not uncheck the other.
    limit_ = new QRadioButton(QStringLiteral("&Limit"), this);
    market_ = new QRadioButton(QStringLiteral("&Market"), this);
    activation_ = new QCheckBox(QStringLiteral("&Activation price"), this);
    average_ = new QCheckBox(QStringLiteral("A&verage price"), this);
    SetControlId(limit_, 5330);
    SetControlId(market_, 5331);
    SetControlId(activation_, 5332);
    SetControlId(average_, 5948);
    auto* kinds = new QHBoxLayout;
    kinds->addWidget(limit_);
    kinds->addWidget(market_);
    kinds->addWidget(activation_);
    kinds->addWidget(average_);
    kinds->addStretch();
    grid->addLayout(kinds, 2, 0, 1, 6);

    price_ = numeric(5172, 5);
    actPrice_ = numeric(5339, 5);
    yieldEdit_ = numeric(5173, 5);
    actYieldEdit_ = numeric(5340, 5);
    // A yield can lie below zero, so the two yield fields accept a minus sign, which the price
    // fields are not told to do.
    yieldEdit_->SetAllowNegative(true);
    actYieldEdit_->SetAllowNegative(true);
    qty_ = numeric(5379, 0);
    resQty_ = numeric(5380, 0);
    converted_ = staticText(5654);
    convertedAct_ = staticText(5655);
    bestBid_ = button(5040, QStringLiteral("Bid"));
    bestAsk_ = button(5039, QStringLiteral("Ask"));
    actBestBid_ = button(5683, QStringLiteral("Bid"));
    actBestAsk_ = button(5684, QStringLiteral("Ask"));
    for (QPushButton* b : {bestBid_, bestAsk_, actBestBid_, actBestAsk_}) b->setMaximumWidth(36);
    label(QStringLiteral("Price:"), 3, 0);
    auto* priceRow = new QHBoxLayout;
    priceRow->addWidget(price_);
    priceRow->addWidget(bestBid_);
    priceRow->addWidget(bestAsk_);
    grid->addLayout(priceRow, 3, 1, 1, 2);
    label(QStringLiteral("Activation:"), 3, 3);
    auto* actRow = new QHBoxLayout;
    actRow->addWidget(actPrice_);
    actRow->addWidget(actBestBid_);
    actRow->addWidget(actBestAsk_);
    grid->addLayout(actRow, 3, 4, 1, 2);
    auto* priceSteps = new QHBoxLayout;
    auto* actSteps = new QHBoxLayout;
    // One table makes both rows of step buttons: `activation` picks the row and the price, `step`
    // is the signed number of steps that OnPriceStep gets.
    const struct {
        int id;
        const char* text;
        bool activation;
        int step;
    } steps[] = {{5524, "+1", false, 1},  {5952, "-1", false, -1}, {5525, "+5", false, 5},  {5527, "-5", false, -5},
                 {5526, "+10", false, 10}, {5528, "-10", false, -10}, {5956, "+1", true, 1},  {5954, "-1", true, -1},
                 {5532, "+5", true, 5},   {5529, "-5", true, -5},   {5533, "+10", true, 10}, {5531, "-10", true, -10}};
    for (const auto& s : steps) {
        QPushButton* b = button(s.id, QString::fromLatin1(s.text));
        b->setMaximumWidth(36);
        (s.activation ? actSteps : priceSteps)->addWidget(b);
        (s.activation ? actSteps_ : priceSteps_).push_back(b);
        // The values are copied into the lambda, because `s` refers to a table that is gone once
        // this function returns.
        connect(b, &QPushButton::clicked, this, [this, a = s.activation, st = s.step] { OnPriceStep(a, st); });
    }
    // The converted price takes the room left beside the steps and never widens the page: shown
    // only in another currency, it would otherwise push the page's right column out of its strip.
    for (QLabel* l : {converted_, convertedAct_}) {
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        l->setMinimumWidth(l->fontMetrics().horizontalAdvance(QStringLiteral("= 99999.99 RUB")));
    }
    priceSteps->addWidget(converted_, 1);
    actSteps->addWidget(convertedAct_, 1);
    grid->addLayout(priceSteps, 4, 1, 1, 2);
    grid->addLayout(actSteps, 4, 4, 1, 2);
    label(QStringLiteral("Yield:"), 5, 0);
    grid->addWidget(yieldEdit_, 5, 1);
    label(QStringLiteral("Act. yield:"), 5, 3);
    grid->addWidget(actYieldEdit_, 5, 4);

    label(QStringLiteral("Quantity:"), 6, 0);
    grid->addWidget(qty_, 6, 1);
    label(QStringLiteral("Hidden qty:"), 6, 3);
    grid->addWidget(resQty_, 6, 4);

    validity_ = combo(5344, false);
    paycond_ = combo(5595, false);
    delivery_ = combo(5596, true);
    label(QStringLiteral("Validity:"), 7, 0);
    grid->addWidget(validity_, 7, 1);
    label(QStringLiteral("Pay condition:"), 7, 3);
    grid->addWidget(paycond_, 7, 4);
    label(QStringLiteral("Settlement:"), 8, 0);
    grid->addWidget(delivery_, 8, 1);
    allNon_ = new QCheckBox(QStringLiteral("All or &none"), this);
    SetControlId(allNon_, 5320);
    grid->addWidget(allNon_, 8, 4);
    memo_ = new QLineEdit(this);
    memo_->setMaxLength(31);
    SetControlId(memo_, 5142);
    label(QStringLiteral("Memo:"), 9, 0);
    grid->addWidget(memo_, 9, 1, 1, 2);
    accrued_ = staticText(5403);
    cutoff_ = staticText(5365);
    label(QStringLiteral("Accrued int.:"), 9, 3);
    grid->addWidget(accrued_, 9, 4);
    label(QStringLiteral("Cut-off:"), 10, 3);
    grid->addWidget(cutoff_, 10, 4);

    // The limits pop-up: money (buy) or securities (sell), the legal limit for back-server trading.
    limitsLabel_ = staticText(Side() == 0 ? 5397 : 5398);
    limits_ = button(IDC_LIMITS_BUTTON, QStringLiteral("..."));
    limits_->setMaximumWidth(36);
    auto* limitsRow = new QHBoxLayout;
    limitsRow->addWidget(limitsLabel_);
    limitsRow->addWidget(limits_);
    limitsRow->addStretch();
    grid->addLayout(limitsRow, 10, 0, 1, 3);

    statusLabel_ = staticText(1035);
    statusLabel_->setWordWrap(true);
    grid->addWidget(statusLabel_, 11, 0, 1, 6);

    newButton_ = button(5160, QStringLiteral("&New"));
    modifyButton_ = button(1043, QStringLiteral("&Modify"));
    deleteButton_ = button(1005, QStringLiteral("&Delete"));
    deleteKeepButton_ = button(1006, QStringLiteral("Delete, &keep"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {newButton_, modifyButton_, deleteButton_, deleteKeepButton_}) buttons->addWidget(b);
    grid->addLayout(buttons, 12, 0, 1, 6);

    // The own orders of the instrument and side, over frame 5136.
    auto* frame = new QFrame(this);
    SetControlId(frame, COwnOrdersPane::FrameId);
    frame->setMinimumHeight(90);
    grid->addWidget(frame, 13, 0, 1, 6);
    grid->setRowStretch(13, 1);
    pane_ = new COwnOrdersPane(*side_);
    pane_->CreateOver(this, frame->geometry());
    grid->addWidget(pane_, 13, 0, 1, 6);
    // The fields come first, in the order they are bound: Tab from the instrument reaches the
    // customer, the next field an order needs. The favourites' star buttons are helpers: they come
    // after the fields and buttons.
    ChainTabOrderByLayout(grid, {favInstruments_, favCustomers_}, pane_);

    // One timer for each question AskYield knows: 0 and 1 ask for the yield of the price and the
    // activation price, 2 and 3 for the price of the two yields. Each key press starts the timer
    // again, so the request goes out 300 ms after the typing stops.
    for (int i = 0; i < 4; ++i) {
        yieldTimers_[i] = new QTimer(this);
        yieldTimers_[i]->setSingleShot(true);
        yieldTimers_[i]->setInterval(300);
        connect(yieldTimers_[i], &QTimer::timeout, this, [this, i] { RequestYield(i); });
    }

    connect(issueCombo_, &QComboBox::currentTextChanged, this, [this] {
        if (ready_) OnIssueChosen();
    });
    connect(pairCombo_, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        // Text equal to the stored customer is no change, so nothing is reloaded for it.
        if (!ready_ || text.trimmed() == side_->settlPair) return;
        // ReadControls takes the new customer over and also reads the account box, so the account
        // can be cleared only after it. With no account set, RefreshAccounts picks the first one
        // of the new customer.
        ReadControls();
        accountText_.clear();
        // A typed customer brings its pay condition as a chosen one does.
        TakeSettlPair(Issue());
        LoadControls();
    });
    connect(newButton_, &QPushButton::clicked, this, [this] { OnNewOrder(); });
    connect(modifyButton_, &QPushButton::clicked, this, [this] { OnModifyOrder(); });
    connect(deleteButton_, &QPushButton::clicked, this, [this] { OnDeleteOrder(); });
    connect(deleteKeepButton_, &QPushButton::clicked, this, [this] { OnDeleteKeepOrder(); });
    connect(bestBid_, &QPushButton::clicked, this, [this] { OnBestPrice(false, false); });
    connect(bestAsk_, &QPushButton::clicked, this, [this] { OnBestPrice(false, true); });
    connect(actBestBid_, &QPushButton::clicked, this, [this] { OnBestPrice(true, false); });
    connect(actBestAsk_, &QPushButton::clicked, this, [this] { OnBestPrice(true, true); });
    connect(limits_, &QPushButton::clicked, this, [this] { OnLimits(); });
    connect(favCustomers_, &QPushButton::clicked, this, [this] { OnFavouriteCustomers(); });
    connect(favInstruments_, &QPushButton::clicked, this, [this] { OnFavouriteInstruments(); });
    // Runs on each key press, so it refreshes the derived texts and the buttons but not the edits.
    // LoadControls would rewrite the text under the cursor; that waits for editingFinished.
    auto reread = [this] {
        if (!ready_) return;
        ReadControls();
        RefreshAccruedInterest();
        RefreshConvertedPrices();
        UpdateSendButtons();
    };
    connect(qty_, &QLineEdit::textEdited, this, reread);
    connect(resQty_, &QLineEdit::textEdited, this, reread);
    connect(price_, &QLineEdit::textEdited, this, [this, reread] {
        arming_.ArmBoth(); // a changed price is checked again
        reread();
        const std::optional<IssueRow> issue = Issue();
        if (issue && issue->IsBondType()) yieldTimers_[0]->start();
    });
    connect(actPrice_, &QLineEdit::textEdited, this, [this, reread] {
        reread();
        const std::optional<IssueRow> issue = Issue();
        if (issue && issue->IsBondType()) yieldTimers_[1]->start();
    });
    connect(yieldEdit_, &QLineEdit::textEdited, this, [this] {
        const std::optional<IssueRow> issue = Issue();
        if (ready_ && issue && issue->IsBondType()) yieldTimers_[2]->start();
    });
    connect(actYieldEdit_, &QLineEdit::textEdited, this, [this] {
        const std::optional<IssueRow> issue = Issue();
        if (ready_ && issue && issue->IsBondType()) yieldTimers_[3]->start();
    });
    // Now that the user has left the field, the figures can be rewritten in their final form, with
    // the hidden quantity dropped where it is not allowed.
    for (NumericEdit* e : {price_, qty_, resQty_, actPrice_})
        connect(e, &QLineEdit::editingFinished, this, [this] {
            if (!ready_) return;
            ReadControls();
            RefreshAccruedInterest();
            LoadControls();
        });
    // The clicked signal does not come from setChecked, so LoadControls can set these buttons
    // without starting the handler again.
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{limit_, market_, activation_})
        connect(b, &QAbstractButton::clicked, this, [this] {
            if (!ready_) return;
            ReadControls();
            LoadControls();
        });
    connect(average_, &QAbstractButton::clicked, this, [this] {
        if (!ready_) return;
        ReadControls();
        // This runs when the box is being ticked; unticking it changes no fields here and just
        // lets LoadControls enable them again.
        if (averagePrice_) {
            // An order at the instrument's average price: a plain limit order at that price.
            side_->kindRadio = 0;
            side_->activationCheck = 0;
            side_->current.all_non = 0;
            side_->current.order_type = 1;
            side_->current.catalyst = 1;
            // The zero stands if the instrument cannot be looked up; otherwise HoldPrice replaces
            // it with the average price in the page's currency.
            side_->current.price = BcdPrice16::Zero();
            if (const std::optional<IssueRow> issue = Issue()) HoldPrice(false, issue->average_price, *issue);
            side_->current.act_price = BcdPrice16::Zero();
        }
        LoadControls();
    });
    connect(allNon_, &QAbstractButton::clicked, this, [this] {
        if (!ready_) return;
        ReadControls();
        LoadControls();
    });
    // The activated signal is sent for a choice by the user and not for setCurrentIndex, so
    // refilling a box does not end up here.
    for (QComboBox* c : {validity_, paycond_, delivery_, accountCombo_})
        connect(c, &QComboBox::activated, this, [this] {
            if (!ready_) return;
            ReadControls();
            RefreshAccruedInterest();
            LoadControls();
        });
}

std::optional<IssueRow> CStockOrderDlg::Issue() const
{
    // Each call looks the row up again and returns a copy, so callers keep the result for as long
    // as they need one consistent view. There is no row for an empty name or without a lookup
    // function.
    return lookups_.request.issue && !side_->instrument.isEmpty() ? lookups_.request.issue(side_->instrument)
                                                                   : std::nullopt;
}

void CStockOrderDlg::ReadControls()
{
    OrderParams& o = side_->current;
    side_->instrument = issueCombo_->currentText().trimmed();
    side_->settlPair = pairCombo_->currentText().trimmed();
    accountText_ = AccountText();
    o.issue_name = side_->instrument;
    o.settl_pair = side_->settlPair;
    // The prices are taken as shown, in the page's currency. The held prices are not touched, so
    // the shown figure can later be compared with the one that was held.
    o.price = DecimalFieldValue<BCD_PRICE>(price_->GetValueText());
    o.act_price = DecimalFieldValue<BCD_PRICE>(actPrice_->GetValueText());
    o.qty = DecimalFieldValue<BCD_QUANTITY>(qty_->GetValueText());
    o.res_qty = DecimalFieldValue<BCD_QUANTITY>(resQty_->GetValueText());
    yield_ = YieldFrom(yieldEdit_->GetValueText());
    actYield_ = YieldFrom(actYieldEdit_->GetValueText());
    // Exchange(true, ...) brings the chosen validity into the variable, Exchange(false, ...) in
    // LoadControls does the reverse. The copy is there because `leave` has another integer type.
    std::intptr_t leave = o.leave;
    validityList_->Exchange(true, leave);
    o.leave = static_cast<int>(leave);
    // Just the first character is the pay condition; LoadControls finds the item again by what it
    // starts with.
    o.paycond = paycond_->currentText().left(1);
    o.delivery = delivery_->currentText().trimmed();
    o.memo = memo_->text();
    o.all_non = allNon_->isChecked() ? 1 : 0;
    averagePrice_ = average_->isChecked();
    side_->kindRadio = market_->isChecked() ? 1 : 0;
    side_->activationCheck = activation_->isChecked() ? 1 : 0;
    // Comes after the radio and check fields have been stored, so that it works on the user's
    // latest choice.
    side_->TakeKind();
    o.type = side_->SideLetter();
}

bool CStockOrderDlg::UpdateData(bool saveAndValidate)
{
    if (saveAndValidate)
        ReadControls();
    else
        LoadControls();
    // Both directions succeed whatever the fields hold; whether the order can go is for
    // IsOrderSendable to decide.
    return true;
}

void CStockOrderDlg::FillDelivery(const std::optional<IssueRow>& issue)
{
    // Taken before the clearing, as an editable box loses its text together with its items. It
    // goes back even when it is not among the choices.
    const QString text = side_->current.delivery;
    delivery_->clear();
    if (!issue || issue->IsSignedTrading()) {
        side_->current.delivery.clear();
        return;
    }
    delivery_->addItems(DeliveryChoices(repo_, issue->lstg, lookups_.depoNames ? lookups_.depoNames() : QStringList()));
    delivery_->setEditText(text);
}

void CStockOrderDlg::FillPairs()
{
    const bool wasReady = ready_;
    ready_ = false;
    const QString text = pairCombo_->currentText();
    QStringList pairs;
    {
        // The lock covers just the copying of the names; the box is filled after it has been let
        // go. Several rows can carry the same pair, hence the removal of duplicates afterwards.
        DSLockGuard lock(pairs_->GetManager(), "CStockOrderDlg::FillPairs");
        for (std::int32_t i = 0; i < pairs_->GetRowCount(); ++i) pairs << pairs_->RowAt(i).settl_pair;
    }
    pairs.removeDuplicates();
    pairCombo_->clear();
    pairCombo_->addItems(pairs);
    pairCombo_->setEditText(text);
    ready_ = wasReady;
}

void CStockOrderDlg::RefreshAccounts(const std::optional<IssueRow>& issue)
{
    // The result tells whether the instrument and customer differ from the ones the cache had, so
    // an ordinary reload does not replace the account.
    const bool changed = accounts_->SetSettlPair(side_->instrument, side_->settlPair);
    static_cast<LookupComboBox*>(accountCombo_)->Refill();
    const bool own = issue && issue->IsSignedFlag200();
    // Item 0 is the empty one, so the first real account is item 1. A new customer brings that
    // account, except for an instrument with its own account choice where one is already set. With
    // nothing but the empty item there is nothing to pick.
    if (changed && (accountText_.isEmpty() || !own) && accountCombo_->count() > 1)
        accountText_ = accountCombo_->itemText(1);
    accountCombo_->setCurrentIndex(AccountIndex(accountText_));
}

QString CStockOrderDlg::AccountText() const
{
    // The empty item's text counts as no account only at index 0; the same word elsewhere in the
    // list would be an account.
    const QString text = accountCombo_->currentText().trimmed();
    return accountCombo_->currentIndex() == 0 && text == static_cast<LookupComboBox*>(accountCombo_)->EmptyItemText()
               ? QString()
               : text;
}

// The reverse of AccountText. An account that the list does not hold gives -1, which leaves the
// box with nothing selected.
int CStockOrderDlg::AccountIndex(const QString& account) const
{
    // No account is the empty item.
    return account.isEmpty() ? (accountCombo_->count() > 0 ? 0 : -1) : accountCombo_->findText(account);
}

void CStockOrderDlg::RefreshSettlementChoices()
{
    const std::optional<IssueRow> issue = Issue();
    if (side_->instrument.isEmpty() || !issue) {
        // Without an instrument the customer goes too; a name that is typed but not yet known
        // leaves the customer alone.
        if (side_->instrument.isEmpty()) side_->settlPair.clear();
    } else {
        // On back-server trading the currency is passed empty, because the pair is then not chosen
        // by the instrument's settlement currency.
        pairs_->SetFilters(issue->depo_accounts, issue->IsBackServTrading() ? QString() : issue->settl_currency, true);
        pairs_->SetThirdFilter(side_->instrument);
        // Gives the newly filtered rows a limited time to arrive, since FillPairs reads the cache
        // right after this.
        pairs_->WaitSynchronized(1000);
    }
    TakeSettlPair(issue);
    FillPairs();
}

void CStockOrderDlg::TakeSettlPair(const std::optional<IssueRow>& issue)
{
    if (issue && issue->IsSignedTrading()) {
        QString pairCurrency;
        if (lookups_.request.settlPairCurrency) pairCurrency = lookups_.request.settlPairCurrency(side_->settlPair);
        // On signed trading the pay condition follows the customer's currency and is blank when
        // that currency is not known. LoadControls keeps the field disabled there, so this is the
        // place where it is set.
        side_->current.paycond = pairCurrency.isEmpty() ? QString() : PayConditionForCurrency(pairCurrency);
        side_->current.delivery = QStringLiteral("K");
    }
    side_->SetSettlPair(side_->settlPair);
}

void CStockOrderDlg::RefreshAccruedInterest()
{
    const std::optional<IssueRow> issue = Issue();
    // Cleared before anything else, so that each early return below leaves the field blank instead
    // of showing interest for another date.
    accrued_->clear();
    if (!issue || !theBondCache) return;
    int days = 0;
    const QString d = side_->current.delivery.trimmed();
    // The settlement is either a number of days or begins with a letter. "3" means 3 days; for "K"
    // the days are the item_value of the first depository row whose name starts with K, or 0 when
    // there is none.
    if (!d.isEmpty() && d.front() >= u'A') {
        if (theDepoCache) {
            DSLockGuard lock(theDepoCache->GetManager(), "CStockOrderDlg::RefreshAccruedInterest");
            for (std::int32_t i = 0; i < theDepoCache->GetRowCount(); ++i)
                if (theDepoCache->RowAt(i).item_name.startsWith(d.front())) {
                    days = theDepoCache->RowAt(i).item_value.toInt();
                    break;
                }
        }
    } else {
        // A negative number, and a text that is no number, count as 0 days.
        days = std::max(0, d.toInt());
    }
    PackedTime date = vorna::detail::ServerTimeNow();
    date.hour = date.minute = date.second = date.centisecond = 0;
    // Bonds count calendar days, other instruments business days: one day after a Friday is the
    // Saturday for a bond, but the next business day for the rest.
    if (issue->IsBondType()) {
        const QDate q = DateOf(date).addDays(days);
        if (!q.isValid()) return;
        date.year = static_cast<std::uint16_t>(q.year());
        date.month = static_cast<std::uint8_t>(q.month());
        date.day = static_cast<std::uint8_t>(q.day());
    } else if (!AddBusinessDays(date, days)) {
        return;
    }
    // The first row for this instrument and settlement date gives the interest; without such a row
    // the field stays blank.
    DSLockGuard lock(theBondCache->GetManager(), "CStockOrderDlg::RefreshAccruedInterest");
    for (std::int32_t i = 0; i < theBondCache->GetRowCount(); ++i) {
        const BondRow& b = theBondCache->RowAt(i);
        if (b.issueID == issue->id && DateOf(b.delivery_date) == DateOf(date)) {
            accrued_->setText(FormatFixedDecimal(b.nkd_1.data(), BCD_PRICE, 5)); // always five decimals
            return;
        }
    }
}

QString CStockOrderDlg::ConvertedText(const BcdPrice16& value, const InstrumentPrice& held, bool buy) const
{
    const std::optional<IssueRow> issue = Issue();
    if (!issue) return QString();
    return InstrumentPriceText(*issue, GetViewCurrency(), value, held, buy, lookups_.request);
}

void CStockOrderDlg::HoldPrice(bool activation, const BcdPrice16& instrumentPrice, const IssueRow& issue)
{
    InstrumentPrice& held = activation ? heldActPrice_ : heldPrice_;
    // Both figures are kept: the instrument's own and the one shown. If 100.00 shows as 91.53 and
    // the user leaves it alone, 100.00 can be sent, not a figure that went through the rate twice.
    held = HoldInstrumentPrice(issue, instrumentPrice, GetViewCurrency(), lookups_.request);
    (activation ? side_->current.act_price : side_->current.price) = held.shown;
}

void CStockOrderDlg::ForgetHeldPrices()
{
    // Goes with each reset of the order. A price typed for the next order could otherwise match
    // what was held for the last one and be sent as that order's price.
    heldPrice_ = InstrumentPrice();
    heldActPrice_ = InstrumentPrice();
}

std::optional<BcdPrice16> CStockOrderDlg::PriceInInstrumentCurrency(bool activation, const IssueRow& issue) const
{
    // The buy flag is true for an activation price on either side. RefreshConvertedPrices passes
    // the same, so the converted text and the figure sent rest on the same direction.
    const BcdPrice16& shown = activation ? side_->current.act_price : side_->current.price;
    return InstrumentPriceToSend(issue, GetViewCurrency(), shown, activation ? heldActPrice_ : heldPrice_,
                                 activation || Side() == 0, lookups_.request);
}

QString CStockOrderDlg::ConvertedPriceText() const { return converted_->text(); }
QString CStockOrderDlg::ConvertedActPriceText() const { return convertedAct_->text(); }

void CStockOrderDlg::RefreshConvertedPrices()
{
    const std::optional<IssueRow> issue = Issue();
    const QColor colour = PriceCurrencyColor(issue ? issue->price_currency : QString());
    for (QLabel* l : {converted_, convertedAct_}) l->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));
    // Neither text shows for a price the order does not have: order_type 0 has no price, catalyst
    // 1 no activation price.
    converted_->setText(side_->current.order_type != 0 ? ConvertedText(side_->current.price, heldPrice_, Side() == 0)
                                                       : QString());
    convertedAct_->setText(side_->current.catalyst != 1 ? ConvertedText(side_->current.act_price, heldActPrice_, true)
                                                        : QString());
}

void CStockOrderDlg::RefreshInstrumentState(const std::optional<IssueRow>& issue)
{
    const std::uint32_t type = issue ? issue->type : 0;
    // repo_ has to be set before FillDelivery, which reads it to make its choices; LoadControls
    // later uses both flags to decide what is enabled.
    repo_ = issue && issue->IsRepo();
    backServ_ = issue && issue->IsBackServTrading();
    typeFlags_ = type;
    FillDelivery(issue);
    // These instruments fix the pay condition, and back-server trading the settlement too. The
    // values are set on each load and LoadControls disables the fields, so nothing typed earlier
    // is left in them.
    if (repo_) {
        side_->current.paycond = QStringLiteral("B");
    } else if (backServ_) {
        const QString letter = PayConditionForCurrency(issue->settl_currency);
        // A settlement currency without a letter of its own gives a single blank, not an empty
        // text.
        side_->current.paycond = letter.isEmpty() ? QStringLiteral(" ") : letter;
        side_->current.delivery = QStringLiteral("P");
    }
    limitsLabel_->setText(backServ_ ? QStringLiteral("Limits") : (Side() == 0 ? QStringLiteral("Money") : QStringLiteral("Securities")));
    RefreshAccounts(issue);
    RoundPrice(issue);
}

void CStockOrderDlg::RoundPrice(const std::optional<IssueRow>& issue)
{
    // Shown in another currency the price is cut after conversion, and 5654 / 5655 tell what goes.
    if (!issue || GetViewCurrency() != issue->price_currency) return;
    OrderParams& o = side_->current;
    // Done just for prices shown in the instrument's own currency, as its precision says nothing
    // about figures in another one.
    o.price = RoundedOrderPrice(o.price, issue->GetPrecision());
    o.act_price = RoundedOrderPrice(o.act_price, issue->GetPrecision());
}

void CStockOrderDlg::RefreshReservedState(const std::optional<IssueRow>& issue)
{
    OrderParams& o = side_->current;
    const std::uint32_t type = issue ? issue->type : 0;
    const bool signedTrading = issue && issue->IsSignedTrading();
    bool validity = issue.has_value();
    bool reserved = false;
    if (!issue) {
        validity = false;
    } else if (side_->kindRadio == 1 || (!averagePrice_ && o.all_non != 0 && signedTrading)) {
        // A market order, and an all-or-none order on signed trading, live only immediately.
        validity = false;
        o.leave = 0;
        o.res_qty = BcdQty16::Zero();
    } else {
        // A hidden quantity needs a validity other than 0 and an instrument that is not signed,
        // auction, back-server 2 or repo. Where it is not allowed it is set to zero and not just
        // disabled, or a value typed earlier would go out with the order.
        reserved = o.leave != 0 && !(type & (IssueSigned | IssueAuction | IssueBackServ2)) && !issue->IsRepo();
        if (!reserved) o.res_qty = BcdQty16::Zero();
    }
    validity_->setEnabled(validity);
    resQty_->setEnabled(reserved);
}

void CStockOrderDlg::LoadControls()
{
    // Writing to the boxes sends change signals; with ready_ off they cannot start another read
    // and load in the middle of this one.
    const bool wasReady = ready_;
    ready_ = false;
    const std::optional<IssueRow> issue = Issue();
    // Must come before the enabling below: it sets repo_ and backServ_ and may change the pay
    // condition, settlement, account and price. `o` is a reference, so the texts written later
    // show those changes.
    RefreshInstrumentState(issue);
    const OrderParams& o = side_->current;
    const int precision = issue ? issue->GetPrecision() : 0;
    const std::uint32_t type = issue ? issue->type : 0;
    const bool on = !side_->instrument.isEmpty();
    const bool signedTrading = issue && issue->IsSignedTrading();
    const bool bond = issue && issue->IsBondType();

    // Inputs follow the instrument's type word.
    const bool priced = on && o.order_type == 1 && !averagePrice_;
    // The activation fields need catalyst 0 and one of the type bits 0xC0; bit 0x20 opens the
    // market button and bit 0x10 the all-or-none box. An average-price order closes them all,
    // since its price is not the user's.
    const bool act = on && o.catalyst == 0 && (type & 0xC0) && !averagePrice_;
    price_->setEnabled(priced);
    for (QPushButton* b : priceSteps_) b->setEnabled(priced);
    bestBid_->setEnabled(priced);
    bestAsk_->setEnabled(priced);
    yieldEdit_->setEnabled(priced && bond);
    actPrice_->setEnabled(act);
    for (QPushButton* b : actSteps_) b->setEnabled(act);
    actBestBid_->setEnabled(act);
    actBestAsk_->setEnabled(act);
    actYieldEdit_->setEnabled(act && bond);
    market_->setEnabled(on && (type & 0x20) && !averagePrice_);
    activation_->setEnabled(on && (type & 0xC0) && !averagePrice_);
    limit_->setEnabled(on && !averagePrice_);
    average_->setEnabled(on && signedTrading);
    allNon_->setEnabled(on && (type & 0x10) && !averagePrice_);
    paycond_->setEnabled(on && !signedTrading && !repo_ && !backServ_);
    delivery_->setEnabled(on && !signedTrading && !backServ_);
    accountCombo_->setEnabled(on && Side() == 1 && issue && issue->IsSignedFlag200());
    qty_->setEnabled(on);
    memo_->setEnabled(on);
    favCustomers_->setEnabled(on);
    pairCombo_->setEnabled(on);
    limits_->setEnabled(on && (type & (IssueSigned | IssueAuction | IssueBackServ2)));
    pane_->setVisible(on);
    // Before the values are written, because it may set the validity and the hidden quantity to
    // zero.
    RefreshReservedState(issue);

    // Written only when it differs: setting the text again would move the cursor while the user
    // types a name.
    if (issueCombo_->currentText() != side_->instrument) issueCombo_->setEditText(side_->instrument);
    pairCombo_->setEditText(side_->settlPair);
    accountCombo_->setCurrentIndex(AccountIndex(accountText_));
    price_->SetValueText(OrderPriceText(o.price, precision));
    actPrice_->SetValueText(OrderPriceText(o.act_price, precision));
    yieldEdit_->SetValueText(YieldText(yield_, precision));
    actYieldEdit_->SetValueText(YieldText(actYield_, precision));
    qty_->SetValueText(DecimalFieldToText(o.qty));
    resQty_->SetValueText(DecimalFieldToText(o.res_qty));
    std::intptr_t leave = o.leave;
    validityList_->Exchange(false, leave);
    // A blank pay condition, or one that the list does not have, selects item 0, the blank one
    // that FillLookupLists put first.
    const int pc = o.paycond.trimmed().isEmpty() ? -1 : paycond_->findText(o.paycond.trimmed(), Qt::MatchStartsWith);
    if (pc >= 0)
        paycond_->setCurrentIndex(pc);
    else if (paycond_->count())
        paycond_->setCurrentIndex(0);
    delivery_->setEditText(o.delivery);
    memo_->setText(loadedTypeWks_ == 1 ? QString() : o.memo);
    allNon_->setChecked(o.all_non != 0);
    (side_->kindRadio == 1 ? market_ : limit_)->setChecked(true);
    activation_->setChecked(side_->activationCheck == 1);
    average_->setChecked(averagePrice_);
    currency_->setText(GetViewCurrency());
    // A year of 0 means that the instrument has no cut-off. The day comes before the month, and
    // the year is cut to its last two digits.
    cutoff_->setText(issue && issue->cutoffdate.year
                         ? QString::asprintf("%02u/%02u/%02u %02u:%02u", issue->cutoffdate.day, issue->cutoffdate.month,
                                             issue->cutoffdate.year % 100, issue->cutoffdate.hour,
                                             issue->cutoffdate.minute)
                         : QString());
    RefreshConvertedPrices();
    RefreshAccruedInterest();

    statusLabel_->setText(status_);
    statusLabel_->setStyleSheet(error_ ? QStringLiteral("color: rgb(127, 0, 0);") : QStringLiteral("color: black;"));
    UpdateSendButtons();
    // Put back last, after the final write to a control.
    ready_ = wasReady;
}

void CStockOrderDlg::UpdateSendButtons()
{
    const OrderSendButtons b =
        OrderSendButtonStates(side_->currentNumber, !side_->instrument.isEmpty() && IsOrderSendable(side_->current),
                              loadedTypeWks_);
    newButton_->setEnabled(b.newOrder);
    modifyButton_->setEnabled(b.modify);
    deleteButton_->setEnabled(b.remove);
    deleteKeepButton_->setEnabled(b.removeKeep);
    // A button gets its focus policy together with its state, so one that is switched off cannot
    // keep or take the focus and one that is switched on can be reached again.
    for (QPushButton* p : {newButton_, modifyButton_, deleteButton_, deleteKeepButton_})
        p->setFocusPolicy(p->isEnabled() ? Qt::StrongFocus : Qt::NoFocus);
}

void CStockOrderDlg::ApplyTypeFlags()
{
    const std::optional<IssueRow> issue = Issue();
    const std::uint32_t type = issue ? issue->type : 0;
    // Even with ready_ off the kind goes back to limit; the rest is done only with ready_ on.
    // Callers that want the full effect therefore turn ready_ on around the call.
    side_->kindRadio = 0;
    if (!ready_) return;
    // All-or-none starts ticked for an ordinary instrument and unticked for signed trading,
    // back-server trading and an unknown instrument.
    side_->current.all_non = issue && !(issue->IsSignedTrading() || issue->IsBackServTrading()) ? 1 : 0;
    averagePrice_ = side_->current.order_type == 2;
    // Without either activation bit the instrument cannot have an activation price, so a tick left
    // from the last one has to go before TakeKind reads it.
    if (!(type & 0xC0)) side_->activationCheck = 0;
    side_->TakeKind();
}

void CStockOrderDlg::ApplyInstrumentCurrency(bool setRate)
{
    const std::optional<IssueRow> issue = Issue();
    QString currency = QStringLiteral("USD");
    std::uint32_t menuFlags = 0;
    if (issue && issue->price_currency == u"PCT") {
        currency = QStringLiteral("PCT");
        menuFlags = 0x80;
    } else if (issue) {
        currency = issue->price_currency;
        menuFlags = issue->IsSignedTrading() ? 0 : 0x80;
    } else {
        // An unknown instrument brings USD back even when the caller did not ask for a new rate.
        setRate = true;
    }
    ApplyTypeFlags();
    side_->ResetLoaded();
    SetMenuFlags(menuFlags);
    if (setRate && !currency.isEmpty()) {
        // With ready_ off the UM_SETVIEWCURRENCY handler neither converts the present prices nor
        // reloads the page; the callers load it when they are done.
        const bool wasReady = ready_;
        ready_ = false;
        SetViewRate(currency);
        ready_ = wasReady;
    }
    // The swatch beside "Prices in" shows the instrument's own currency colour, whatever currency
    // the prices are shown in; button face when the instrument is unknown.
    if (currencySwatch_) {
        QPalette palette = currencySwatch_->palette();
        palette.setColor(QPalette::Window,
                         ToQColor(issue ? CurrencyColor(issue->price_currency) : GetSysColor(COLOR_BTNFACE)));
        currencySwatch_->setPalette(palette);
    }
    // The instrument is set before the customer: RefreshSettlementChoices filters by it and ends
    // by setting the pair on the same side.
    side_->SetInstrument(side_->instrument);
    RefreshSettlementChoices();
    RefreshConvertedPrices();
}

void CStockOrderDlg::ClearDialog()
{
    // Off for the whole clearing, since emptying the boxes would otherwise be taken for a new
    // instrument and a new customer.
    const bool wasReady = ready_;
    ready_ = false;
    side_->ResetAll();
    ForgetHeldPrices();
    side_->instrument.clear();
    side_->settlPair.clear();
    side_->currentNumber = 0;
    side_->current.leave = 1;
    accountText_.clear();
    accountCombo_->clear();
    status_.clear();
    error_ = false;
    statusOutlived_ = leftAfterStatus_ = false;
    averagePrice_ = false;
    loadedTypeWks_ = 0;
    yield_ = SignedPrice();
    actYield_ = SignedPrice();
    arming_.ArmBoth();
    issueCombo_->setEditText(QString());
    pairCombo_->setEditText(QString());
    validityList_->SetIssue(QString());
    validityList_->Fill();
    // There is no instrument now, so this sets USD in spite of the false. The pay, settlement and
    // account choices are cleared down along the same path.
    ApplyInstrumentCurrency(false);
    ready_ = wasReady;
    LoadControls();
}

void CStockOrderDlg::OnIssueChosen()
{
    // Kept before ReadControls overwrites it. The box reports each typed character, and text that
    // trims to the same name must not reset the order.
    const QString previous = side_->instrument;
    ReadControls();
    if (side_->instrument == previous) return;
    const std::optional<IssueRow> issue = Issue();
    // A name still being typed is usually not known yet. The page just shows itself without an
    // instrument row; the order's fields are reset once the name is known.
    if (!issue) {
        LoadControls();
        return;
    }
    const bool wasReady = ready_;
    ready_ = false;
    // Set before ApplyInstrumentCurrency, whose RefreshSettlementChoices takes the customer over
    // and derives the pay condition from it on signed trading.
    side_->settlPair = DefaultCustomerFor(issue->depo_accounts, issue->name);
    status_.clear();
    error_ = false;
    side_->currentNumber = 0;
    loadedTypeWks_ = 0;
    if (pane_->GetList()) pane_->GetList()->SelectRow(-1, false);
    // The reset comes first and the defaults after it: a plain limit order with the user's default
    // pay condition and the settlement for the instrument's delivery days.
    side_->ResetCurrent();
    ForgetHeldPrices();
    side_->current.order_type = 1;
    side_->current.catalyst = 1;
    side_->activationCheck = 0;
    side_->current.paycond = DefaultPayConditionLetter().trimmed();
    side_->current.delivery = DefaultSettlementCode(issue->delivery_days);
    yield_ = SignedPrice();
    actYield_ = SignedPrice();
    // ApplyTypeFlags does its full work only while ready_ is on, so it is turned on for just this
    // one call.
    ready_ = true;
    ApplyInstrumentCurrency(true);
    ready_ = false;
    accountText_.clear();
    validityList_->SetIssue(side_->instrument);
    validityList_->Fill();
    // The default is chosen in the list and then read back into the order; without that
    // LoadControls would select the old validity again.
    validityList_->SelectDefault();
    std::intptr_t leave = side_->current.leave;
    validityList_->Exchange(true, leave);
    side_->current.leave = static_cast<int>(leave);
    ready_ = wasReady;
    LoadControls();
}

void CStockOrderDlg::OnPriceStep(bool activation, int step)
{
    ReadControls();
    const std::optional<IssueRow> issue = Issue();
    const int precision = issue ? issue->GetPrecision() : 0;
    BcdPrice16& value = activation ? side_->current.act_price : side_->current.price;
    const QString text = OrderPriceText(value, precision);
    // The step works on the text at the instrument's precision. If it changes nothing the stored
    // price is left alone and not read back from its rounded text.
    const QString stepped = StepPriceText(text, precision, step);
    if (stepped != text) value = DecimalFieldValue<BCD_PRICE>(stepped);
    // The deviation check is armed for a changed price; a step of the activation price leaves the
    // arming as it was.
    if (!activation) arming_.ArmBoth();
    // The stepped price is not in the edit yet: it is asked as held, not read back.
    if (issue && issue->IsBondType()) AskYield(activation ? 1 : 0);
    LoadControls();
}

void CStockOrderDlg::OnBestPrice(bool activation, bool ask)
{
    ReadControls();
    const std::optional<IssueRow> issue = Issue();
    if (!issue) return;
    // The inside prices are in the instrument's currency, whatever its route.
    HoldPrice(activation, ask ? issue->ask_inside_price : issue->bid_inside_price, *issue);
    if (!activation) arming_.ArmBoth();
    // Just the yield of the price that was set is cleared and asked for again; the other one still
    // fits its price.
    YieldsFollowPrices(!activation, activation);
    LoadControls();
}

void CStockOrderDlg::OnLimits()
{
    // The pop-up reads the customer, instrument and pay condition from side_, so what has been
    // typed must be there first. No pointer to the pop-up is kept, as it deletes itself on
    // closing.
    ReadControls();
    auto* popup = new CLimitPopupWnd(Side() == 0 ? LimitPopupKind::Money : LimitPopupKind::Securities,
                                     side_->settlPair, side_.get(), side_->instrument, this);
    popup->Open(limits_->mapToGlobal(limits_->rect().center()));
}

void CStockOrderDlg::SetPair(const QString& pair)
{
    // First the edits are saved, then the customer is replaced. The other way round ReadControls
    // would bring the old customer back from the box.
    ReadControls();
    side_->current.settl_pair = pair;
    side_->settlPair = pair;
    accountText_.clear();
    TakeSettlPair(Issue());
    LoadControls();
}

void CStockOrderDlg::ChooseInstrument(const QString& name)
{
    // Only an instrument that is on offer can be chosen, so a favourite that has since gone from
    // the list changes nothing. This also takes care of an empty choice from the favourites
    // dialog.
    if (name.isEmpty() || issueCombo_->findText(name) < 0) return;
    // A change of text already runs OnIssueChosen through the box's signal, and the call below
    // then finds the same instrument and returns. It does the work when the signal was held back
    // by ready_.
    issueCombo_->setEditText(name);
    OnIssueChosen();
}

void CStockOrderDlg::OnFavouriteCustomers()
{
    // The dialog takes the focus; giving it back lets the user go on typing in the same field.
    QWidget* focus = QApplication::focusWidget();
    CFavouritesDlg dlg(FavouriteList::Customers, this);
    if (dlg.exec() == QDialog::Accepted && !dlg.GetChosen().isEmpty()) SetPair(dlg.GetChosen());
    if (focus) focus->setFocus();
}

void CStockOrderDlg::OnFavouriteInstruments()
{
    QWidget* focus = QApplication::focusWidget();
    CFavouritesDlg dlg(FavouriteList::Instruments, this);
    if (dlg.exec() == QDialog::Accepted) ChooseInstrument(dlg.GetChosen());
    if (focus) focus->setFocus();
}

void CStockOrderDlg::OnFavouriteCommand(unsigned id)
{
    const std::optional<QString> text = FavouriteForCommand(AppProfile(), static_cast<int>(id));
    if (!text) return;
    // Ids 6050 to 6059 choose an instrument from anywhere on the page, 6060 to 6069 a customer. A
    // customer key counts only in a field that IsOrderFieldForCustomer lists.
    if (id < 6060)
        ChooseInstrument(*text);
    else if (IsOrderFieldForCustomer(FocusedControlId(this)))
        SetPair(*text);
}

void CStockOrderDlg::LoadFoundOrder(std::int32_t index, bool select)
{
    if (index < 0) return;
    // The caller has already put the row into side_->loaded, through SelectOwnOrder or
    // FindOwnOrder. The reset comes first so that nothing of the previous order stays beside the
    // copied fields.
    side_->ResetCurrent();
    side_->CopyLoadedToCurrent();
    // Remembered so that OnOwnOrdersChanged can tell an order that has gone from one whose row has
    // not come yet.
    loadedSeen_ = side_->loaded.id;
    side_->settlPair = side_->loaded.settl_pair;
    averagePrice_ = side_->current.order_type == 2;
    loadedTypeWks_ = side_->current.type_wks;
    ForgetHeldPrices();
    // The order's prices are in the instrument's currency: shown converted, they go back as they
    // came unless the user changes them.
    if (const std::optional<IssueRow> issue = Issue()) {
        HoldPrice(false, side_->current.price, *issue);
        HoldPrice(true, side_->current.act_price, *issue);
    }
    // Sets the radio button and check from the order just copied. LoadControls needs them, and
    // ReadControls would otherwise turn the old kind back into the order.
    side_->ShowKind();
    YieldsFollowPrices(true, true);
    if (select && pane_->GetList()) pane_->GetList()->SelectRowById(side_->loaded.id, false);
    LoadControls();
}

void CStockOrderDlg::OnItemActivated(std::int32_t index)
{
    // If the row cannot be selected the form and its status stay as they are.
    if (!side_->SelectOwnOrder(index)) return;
    status_.clear();
    error_ = false;
    LoadFoundOrder(index, false);
}

void CStockOrderDlg::OnOwnOrdersChanged()
{
    if (!ready_ || side_->currentNumber == 0) return;
    ReadControls();
    const std::uint32_t number = side_->currentNumber;
    std::int32_t index = -1;
    {
        DSLockGuard lock(side_->Source().GetManager(), "CStockOrderDlg::OnOwnOrdersChanged");
        // The index holds only under the lock and is used afterwards just to tell whether the row
        // was there; the selection goes by number.
        index = side_->Source().IndexOfId(number);
    }
    // Take a new order 42: while its row is missing and loadedSeen_ is another number, the form
    // keeps 42. Once the row has been seen, the next time it is missing the form lets go.
    if (index >= 0) loadedSeen_ = number;
    if (index < 0 && loadedSeen_ == number) {
        // The order is gone (traded or withdrawn elsewhere): nothing left to change or withdraw.
        side_->currentNumber = 0;
        loadedTypeWks_ = 0;
    } else if (index < 0) {
        // A new order whose row has not come yet: kept by its number.
    } else if (side_->settlPair == side_->loaded.settl_pair && pane_->GetList()) {
        pane_->GetList()->SelectRowById(number, false);
    }
    // Just the buttons are refreshed, as this can arrive while the user is typing and a full load
    // would rewrite the edits.
    UpdateSendButtons();
}

void CStockOrderDlg::LetGoIfGone()
{
    const std::uint32_t number = side_->currentNumber;
    if (number == 0) return;
    // Made on first use and then kept, as many pages never need to ask.
    if (!presence_) presence_ = std::make_unique<OrderPresenceCheck>(side_->Source().GetManager());
    // No answer in time: kept by its number, as an order whose row is still to come.
    if (presence_->Stands(number, 1000) != false) return;
    // Reached only on a clear no, since a missing answer also differs from false. The fields stay,
    // but without a number the modify and delete buttons go off at the caller's next LoadControls.
    side_->currentNumber = 0;
    loadedTypeWks_ = 0;
}

void CStockOrderDlg::OnOptionsChanged(std::uintptr_t what)
{
    if (what != kBuySellOptionsChanged && what != kBuySellInstrumentsChanged) return;
    // A changed instrument list also goes on to the setting below; other option changes were
    // turned away above.
    if (what == kBuySellInstrumentsChanged) FillLookupLists();
    side_->SetShowGateOrders(GetPrivateProfileIntA("Options", "ShowGateOrders", 0, AppProfilePath()) > 0 ? 1 : 0);
}

void CStockOrderDlg::RequestYield(int which)
{
    // For the timers, whose figures are still in the edits. Code that has set the order itself
    // calls AskYield directly.
    ReadControls();
    AskYield(which);
}

void CStockOrderDlg::AskYield(int which)
{
    // An earlier key press may still have its timer running, and that would ask the same question
    // a second time.
    yieldTimers_[which]->stop();
    const std::optional<IssueRow> issue = Issue();
    if (!issue || !issue->IsBondType()) return;
    // The selector names the pair of fields and comes back in the reply: 0 the price, 1 the
    // activation price. With `which` 3 it is 1, the activation yield is sent and a price is asked
    // for.
    const std::uint16_t selector = which % 2;
    if (which < 2) {
        const BcdPrice16& v = which == 0 ? side_->current.price : side_->current.act_price;
        RequestYieldCalc(side_->instrument, YIELD_KIND_YIELD_WANTED, v.data(), Id(), selector,
                         session_ ? *session_ : CommServDefaultSession());
    } else {
        const SignedPrice& v = which == 2 ? yield_ : actYield_;
        RequestYieldCalc(side_->instrument, YIELD_KIND_PRICE_WANTED, v.data(), Id(), selector,
                         session_ ? *session_ : CommServDefaultSession());
    }
}

void CStockOrderDlg::YieldsFollowPrices(bool price, bool activation)
{
    const std::optional<IssueRow> issue = Issue();
    const bool bond = issue && issue->IsBondType();
    const auto isSet = [](const BcdPrice16& v) { return !v.IsClear() && !v.IsZero(); };
    if (price) {
        // Cleared before asking, so that the old yield does not stand beside the new price while
        // the answer is on its way. A price that is not set is not asked about and leaves the
        // yield blank.
        yield_ = SignedPrice();
        if (bond && isSet(side_->current.price)) AskYield(0);
    }
    if (activation) {
        actYield_ = SignedPrice();
        if (bond && isSet(side_->current.act_price)) AskYield(1);
    }
}

void CStockOrderDlg::OnYieldReply(const std::uint8_t* block)
{
    // The answer is compared with what the fields hold now, which may have been changed since the
    // question went out.
    ReadControls();
    YieldBlock b{};
    std::copy(block, block + YIELD_BLOCK_SIZE, b.begin());
    const std::uint16_t selector = YieldBlockSelector(b);
    const std::uint16_t kind = YieldBlockKind(b);
    // A block for another pair of fields or with another kind is ignored; nothing has been written
    // to the order by then.
    if (selector > 1 || (kind != YIELD_KIND_PRICE_WANTED && kind != YIELD_KIND_YIELD_WANTED)) return;
    BcdPrice16 price = BcdPrice16::Zero();
    SignedPrice yield = SignedPrice::Zero();
    std::copy(block + YIELD_OFS_PRICE, block + YIELD_OFS_PRICE + 8, price.data());
    std::copy(block + YIELD_OFS_YIELD, block + YIELD_OFS_YIELD + 8, yield.data());
    BcdPrice16& ownPrice = selector == 0 ? side_->current.price : side_->current.act_price;
    SignedPrice& ownYield = selector == 0 ? yield_ : actYield_;
    if (kind == YIELD_KIND_PRICE_WANTED) {
        // The answer belongs to the yield it was asked for; a yield changed since gives no price.
        ownPrice = BcdCompare(yield.data(), BCD_SIGNED_PRICE, ownYield.data(), BCD_SIGNED_PRICE) == 0 ? price
                                                                                                  : BcdPrice16::Zero();
    } else {
        // A yield asked for at 101.50 is dropped if the price now reads 101.75, and the field
        // stays blank until the next answer.
        ownYield = BcdCompare(price.data(), BCD_PRICE, ownPrice.data(), BCD_PRICE) == 0 ? yield : SignedPrice();
    }
    LoadControls();
}

OrderRequestResult CStockOrderDlg::Send(char action)
{
    OrderRequestInput in;
    in.action = action;
    in.side = side_->side;
    // A new order goes out with number 0 even when another one is loaded; its own number comes
    // with the reply.
    in.number = action == 'N' ? 0 : side_->currentNumber;
    in.instrument = side_->instrument;
    in.params = side_->current;
    in.heldPrice = heldPrice_;
    in.heldActPrice = heldActPrice_;
    in.settlPair = side_->settlPair;
    in.averagePrice = averagePrice_;
    in.quoteFlag = -1;
    in.displayCurrency = GetViewCurrency();
    // The old status is wiped and the label painted at once, because the page cannot paint itself
    // again before SendOrderRequest returns.
    status_.clear();
    statusOutlived_ = leftAfterStatus_ = false;
    statusLabel_->clear();
    statusLabel_->repaint();
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    const OrderRequestResult r =
        SendOrderRequest(in, lookups_.request, session_ ? *session_ : CommServDefaultSession());
    QApplication::restoreOverrideCursor();
    // The result is stored but not shown here. The callers end with LoadControls, some after
    // changing the form to suit the reply.
    status_ = r.status;
    error_ = r.error;
    return r;
}

void CStockOrderDlg::SendWithCheck(bool modify)
{
    ReadControls();
    // Just what the deviation check needs; Send builds the full request from the same state
    // afterwards.
    OrderRequestInput in;
    in.side = side_->side;
    in.instrument = side_->instrument;
    in.params = side_->current;
    in.heldPrice = heldPrice_;
    in.displayCurrency = GetViewCurrency();
    QString warning;
    // A failed check shows its warning and sends nothing. The arming is handed in so that the
    // check can keep track of what it has already asked about; each change of the price arms it
    // again.
    if (!PassDeviationCheck(in, modify, arming_, warning, lookups_.request)) {
        status_ = warning;
        error_ = true;
        LoadControls();
        return;
    }
    const OrderRequestResult r = Send(modify ? 'U' : 'N');
    if (!modify && !r.error && r.reply) {
        // The new order is the one of the reply's number: loaded from the own orders when its row
        // is already there, else kept by its number until the row comes.
        side_->currentNumber = r.reply->number;
        // FindOwnOrder looks for currentNumber, which is why that was set first.
        const std::int32_t index = side_->FindOwnOrder(false);
        // A row under another customer than the form's is not loaded; the number is kept all the
        // same, so the order can still be modified or deleted.
        if (index >= 0 && side_->loaded.settl_pair == side_->settlPair) {
            // Kept over the loading, so that the text of the reply is what the user sees in the
            // end.
            const QString status = status_;
            LoadFoundOrder(index, true);
            status_ = status;
        } else if (index < 0) {
            // No row can mean that it is still on its way, or that the order was traded at once;
            // this asks which.
            LetGoIfGone();
        }
    }
    LoadControls();
}

void CStockOrderDlg::OnNewOrder() { SendWithCheck(false); }
void CStockOrderDlg::OnModifyOrder() { SendWithCheck(true); }

void CStockOrderDlg::OnDeleteOrder()
{
    ReadControls();
    const OrderRequestResult r = Send('D');
    // Only an accepted withdrawal clears the form: after a refusal the order is still live and
    // the form is the way back to it.
    if (r.sent && !r.error) {
        // The form drops the number, so the modify and delete buttons go off and a second press
        // cannot withdraw the same order again.
        side_->currentNumber = 0;
        loadedTypeWks_ = 0;
        side_->ResetCurrent();
        ForgetHeldPrices();
        // After the reset the form is ready for a new limit order, with the same starting validity
        // that ClearDialog gives.
        side_->current.leave = 1;
        side_->current.order_type = 1;
        side_->current.catalyst = 1;
        yield_ = SignedPrice();
        actYield_ = SignedPrice();
        // The text of the withdrawal stays readable on the emptied form. When the program hides
        // the page, hideEvent notes it, and the next showEvent clears the text.
        statusOutlived_ = true;
    }
    LoadControls();
}

void CStockOrderDlg::OnDeleteKeepOrder()
{
    ReadControls();
    // Taken before sending, since a change of the own orders that comes in meanwhile may already
    // set currentNumber to 0.
    const std::uint32_t number = side_->currentNumber;
    const OrderRequestResult r = Send('D');
    // An accepted withdrawal names a live order even when its row's arrival was never seen here:
    // once the row is gone the form no longer acts on it.
    if (r.sent && !r.error && number != 0) {
        // Marks the order as seen, so that a missing row counts as gone in the call below. If the
        // row is still there the number stays until the next change of the own orders.
        loadedSeen_ = number;
        OnOwnOrdersChanged();
    }
    LoadControls();
}

void CStockOrderDlg::OnOK()
{
    // Enter acts just on a loaded order that can be modified; a new order is not sent from here.
    if (modifyButton_->isEnabled() && GetPrivateProfileIntA("UseEnterForSend", "Value", 0, AppProfilePath()) == 0)
        OnModifyOrder();
}

// Esc empties the form and does not close the page.
void CStockOrderDlg::OnCancel() { ClearDialog(); }

// ---- Pasted and dropped data ----------------------------------------------------------------------

const DropAcceptEntry* CStockOrderDlg::GetAcceptTable() { return kOrderAccept.data(); }

bool CStockOrderDlg::MatchData(const DataTransferObject* source, int keyState, int x, int y)
{
    if (!CFECurDlg::MatchData(source, keyState, x, y)) return false;
    return ConsumeDataObject(source, [this](CFEDataObject& d) {
               // A reply names no instrument, so it is taken without looking at the list.
               if (d.tableName == u"Reply") return 1;
               Cells c{d};
               if (d.classTag == u"class_CQuoteItem" && c.Has("is_Ask")
                   && !AcceptsQuoteSide(Side(), c.Int("is_Ask") != 0))
                   return 0;
               // The instrument must be on offer in the box, the same test that ConsumeData makes
               // again.
               return issueCombo_->findText(c.Text("issue_name")) >= 0 ? 1 : 0;
           }) != 0;
}

int CStockOrderDlg::ConsumeData(CFEDataObject& data, int, int)
{
    Cells c{data};
    // The data may fill just a part of the order; the rest is to stay as the user typed it.
    ReadControls();
    if (data.tableName == u"Reply") {
        status_ = c.Text("Reply");
        error_ = c.Int("Severity") != 0;
        LoadControls();
        setFocus();
        return 1;
    }
    const QString name = c.Text("issue_name");
    if (issueCombo_->findText(name) < 0) return 0;
    // Taken before the data changes the name, to tell further down whether this is a new
    // instrument.
    const std::optional<IssueRow> before = Issue();
    OrderParams& o = side_->current;
    // An order number is taken over only from a row of the login firm. Another firm's order serves
    // as a pattern for a new one and cannot be modified or deleted.
    const bool own = c.Text("firm_name") == (lookups_.request.loginFirm ? lookups_.request.loginFirm() : QString());
    // Prices in the instrument's currency are converted once the page shows the currency it keeps
    // for the instrument (a new instrument may change it): never a converted figure under another label.
    std::vector<BcdPrice16*> inInstrumentCurrency;
    // Notes which price fields the data filled, by address. They are fields of side_->current, so
    // they can still be reached at the end, when the page's currency is settled.
    auto toDisplay = [&](BcdPrice16& v) { inInstrumentCurrency.push_back(&v); };
    auto takeKind = [&] {
        o.order_type = static_cast<int>(c.Int("order_type"));
        o.catalyst = static_cast<int>(c.Int("catalyst"));
        averagePrice_ = o.order_type == 2;
        side_->ShowKind();
        // Set to zero first, so that an order without activation does not inherit the price of the
        // one before it.
        o.act_price = BcdPrice16::Zero();
        if (o.catalyst == 0) {
            o.act_price = c.Decimal<BCD_PRICE>("act_price");
            toDisplay(o.act_price);
        }
    };
    if (data.tableName == u"Quote" && data.classTag == u"class_COwnQuoteItem") {
        // For another instrument the old order's fields mean nothing; for the same one, those that
        // the quote does not bring stay.
        if (name != side_->instrument) side_->ResetCurrent();
        side_->instrument = name;
        o.price = c.Decimal<BCD_PRICE>(Side() == 0 ? "bid_price" : "ask_price");
        toDisplay(o.price);
        // One quote row holds both sides, so the number and the price are picked by the side of
        // this page.
        side_->currentNumber = own ? c.Int(Side() == 0 ? "bid_id" : "ask_id") : 0;
        takeKind();
        side_->settlPair = c.Text("settl_pair");
        o.all_non = static_cast<int>(c.Int("all_non"));
    } else if (data.tableName == u"Quote") {
        status_.clear();
        side_->currentNumber = own ? c.Int("id") : 0;
        side_->instrument = name;
        o.price = c.Decimal<BCD_PRICE>("price");
        toDisplay(o.price); // a book's row is in the instrument's currency, as the book got it
        o.paycond = c.Text("paycond");
        const std::uint32_t days = c.Int("moment");
        const QString dcc = c.Text("dcc");
        // With moment 0 and a dcc of two or more characters the settlement is the second
        // character, so "TK" gives "K". Otherwise it is the number of days: moment 3 gives "3".
        o.delivery = days < 1 && dcc.size() > 1 ? dcc.mid(1, 1) : QString::number(days);
        o.qty = c.Decimal<BCD_QUANTITY>("qty");
        o.res_qty = c.Decimal<BCD_QUANTITY>("res_qty");
        o.memo = c.Text("memo");
        side_->settlPair = c.Text("settl_pair");
        takeKind();
        o.all_non = static_cast<int>(c.Int("all_non"));
    } else if (data.tableName == u"Issue" || data.tableName == u"Trade") {
        accountText_.clear();
        // A new instrument starts from an empty form, which also drops the number of any order
        // that was loaded. ReadControls then takes over what the cleared boxes show.
        if (name != side_->instrument) {
            ClearDialog();
            ReadControls();
        }
        side_->instrument = name;
        if (data.classTag == u"class_CMMItem" || data.classTag == u"class_CMVItem") {
            o.price = c.Decimal<BCD_PRICE>(Side() == 0 ? "bid_price" : "ask_price");
            toDisplay(o.price);
        } else if (data.classTag == u"class_CReportItem") {
            const bool selling = c.Text("action") == u"S";
            // A report of the other direction brings just its instrument; its price and quantity
            // belong to the opposite side.
            if (selling == (Side() == 1)) {
                o.price = c.Decimal<BCD_PRICE>("price");
                toDisplay(o.price);
                o.qty = c.Decimal<BCD_QUANTITY>("qty");
                o.res_qty = c.Decimal<BCD_QUANTITY>("res_qty");
                const QString dcc = c.Text("dcc");
                if (!dcc.isEmpty()) o.delivery = dcc.left(1);
            }
        } else if (data.classTag == u"class_CTradeItem") {
            o.price = c.Decimal<BCD_PRICE>("price");
            toDisplay(o.price);
            o.qty = c.Decimal<BCD_QUANTITY>("qty");
        }
    } else {
        return 0;
    }
    const std::optional<IssueRow> issue = Issue();
    if (issue) {
        const bool wasReady = ready_;
        // Turned on so that ApplyTypeFlags does its full work in both branches, and put back
        // further down.
        ready_ = true;
        if (!before || before->name != issue->name) {
            const bool bondChange = before && before->IsBondType() != issue->IsBondType();
            // The page goes to the instrument's currency when there was none before, when the new
            // one is neither a bond nor on signed trading, or when bond and non-bond change
            // places. From one bond to the next the currency shown stays.
            ApplyInstrumentCurrency(!before || (!issue->IsBondType() && !issue->IsSignedTrading()) || bondChange);
        } else {
            ApplyTypeFlags();
            side_->ShowKind();
        }
        // The defaults fill only what the data left empty, so a customer, pay condition or
        // settlement that came with it wins.
        if (side_->settlPair.isEmpty()) side_->settlPair = DefaultCustomerFor(issue->depo_accounts, issue->name);
        if (!issue->IsSignedTrading()) {
            if (o.paycond.trimmed().isEmpty()) o.paycond = DefaultPayConditionLetter().trimmed();
            if (o.delivery.isEmpty()) o.delivery = DefaultSettlementCode(issue->delivery_days);
        }
        // The validity offered for the instrument: a new one's default, as when it is chosen; the
        // same one keeps the order's validity while it is offered.
        validityList_->SetIssue(side_->instrument);
        validityList_->Fill();
        std::intptr_t leave = o.leave;
        // Tries the order's validity first and takes the default if nothing is selected. The
        // selection is then read back, so the order holds a validity that the list offers.
        validityList_->Exchange(false, leave);
        if (!before || before->name != issue->name || !validityList_->GetSelectedItem())
            validityList_->SelectDefault();
        validityList_->Exchange(true, leave);
        o.leave = static_cast<int>(leave);
        side_->SetInstrument(side_->instrument);
        if (side_->currentNumber != 0) {
            // The row is looked for to select it and to learn its type_wks, which decides whether
            // Modify is allowed. Without a row it counts as 0.
            const std::int32_t index = side_->FindOwnOrder(false);
            if (index >= 0 && pane_->GetList()) pane_->GetList()->SelectRowById(side_->currentNumber, false);
            loadedTypeWks_ = index >= 0 ? side_->loaded.type_wks : 0;
        }
        ready_ = wasReady;
    }
    // The currency was settled above, so the noted prices can now be converted. The address tells
    // HoldPrice which of the two it is given; without an instrument row the figures stay as they
    // came.
    if (const std::optional<IssueRow> i = lookups_.request.issue ? lookups_.request.issue(name) : std::nullopt)
        for (BcdPrice16* v : inInstrumentCurrency) HoldPrice(v == &o.act_price, *v, *i);
    // The prices came with the data: their yields are the instrument's, asked again (or none).
    YieldsFollowPrices(true, true);
    // The form is filled again, so its status is no longer one to be dropped at the next show.
    statusOutlived_ = leftAfterStatus_ = false;
    LoadControls();
    setFocus();
    return 1;
}
