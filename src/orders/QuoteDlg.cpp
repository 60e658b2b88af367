/*
 * Lets a user quote one instrument on both sides from a single page: a bid and an ask are filled
 * in, sent, changed or withdrawn, and then followed as live orders. User actions share one path:
 * ReadControls copies the widgets into the sides' entries, the action changes those entries or
 * calls SendSide, and LoadControls applies the instrument's rules and shows the result. live_
 * gates this path: while it is false, the edit handlers and ReadControls do nothing, so code can
 * fill widgets freely. Order notices arrive as messages, and dropped rows come in through
 * ConsumeData.
 */
#include "QuoteDlg.h"

#include "BuySellOptions.h"
#include "CFEDataObject.h"
#include "CommServ.h"
#include "CommonHelpers.h"
#include "ConfirmDlgs.h"
#include "Controls.h"
#include "DataCells.h"
#include "DropAcceptTable.h"
#include "GlobalCaches.h"
#include "IssueCache.h"
#include "ItemLists.h"
#include "LimitPopups.h"
#include "LookupControls.h"
#include "NumericEdit.h"
#include "OrderFormRules.h"
#include "OrderLookups.h"
#include "PickLists.h"
#include "Profile.h"
#include "RegistryCaches.h"
#include "SettlPairCaches.h"
#include "TabLoWnd.h"
#include "TabPages.h"
#include "VoiceNotices.h"
#include "WindowMessages.h"

#include <QApplication>
#include <QKeyEvent>
#include <QComboBox>
#include <QCursor>
#include <QDate>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QShowEvent>

#include <algorithm>

// ---- Rules ---------------------------------------------------------------------------------------

bool IsQuotableIssue(const IssueRow& row)
{
    // QuoteIssueRefusal tests the same three conditions and words a reason for each. A condition
    // changed here has to change there too, or a name left out of the list is refused as merely
    // "not found".
    return !row.name.isEmpty() && !(row.type & ISSUE_TYPE_CHECKED) && !row.IsAuction();
}

// An empty result means the instrument may be quoted. The tests run in order, so an issue that is
// both check-traded and an auction is refused for the first reason. An unknown issue is named by
// the typed text, since there is no row to take a name from.
QString QuoteIssueRefusal(const QString& typed, const std::optional<IssueRow>& issue)
{
    if (!issue || issue->name.isEmpty()) return QStringLiteral("Error: Issue %1 not found").arg(typed);
    if (issue->type & ISSUE_TYPE_CHECKED)
        return QStringLiteral("Error: %1 is traded through the check service, not quoted here").arg(issue->name);
    if (issue->IsAuction()) return QStringLiteral("Error: %1 is an auction issue, not quoted here").arg(issue->name);
    return QString();
}

// Turns an issue's flags into what the page must impose or switch off. currencyLetter is used for
// back-server issues alone, so a caller that reads just limits or secondQty may pass whatever it
// has. Without an issue the result keeps its defaults.
QuoteIssueKind QuoteIssueKindOf(const std::optional<IssueRow>& issue, const QString& currencyLetter)
{
    QuoteIssueKind k;
    if (!issue) return k;
    k.known = true;
    k.repo = issue->IsRepo();
    k.backServ = issue->IsBackServTrading();
    // The repo test comes first: an issue that is both repo and back-server gets pay condition B
    // and keeps a free choice of days, while a purely back-server one gets the currency's letter
    // and days P.
    if (k.repo) {
        k.forcePaycond = true;
        k.paycond = QStringLiteral("B");
    } else if (k.backServ) {
        k.forcePaycond = true;
        k.paycond = currencyLetter;
        k.forceDays = true;
        k.days = QStringLiteral("P");
    }
    const std::uint32_t type = issue->type;
    // secondQty and limits test the same three type bits in opposite senses, but are not exact
    // opposites. A signed issue has limits and no hidden quantity; an issue with none of the bits
    // whose properties contain REPO has neither.
    k.secondQty = !(type & (IssueSigned | IssueAuction | IssueBackServ2)) && !issue->properties.contains(u"REPO");
    k.limits = (type & (IssueSigned | IssueAuction | IssueBackServ2)) != 0;
    return k;
}

QStringList QuoteDaysChoices(bool repo, const QString& lstg, const QStringList& depoNames)
{
    return DeliveryChoices(repo, lstg, depoNames);
}

// ---- Look-ups --------------------------------------------------------------------------------------

namespace {

// Copies the item names out under one lock, so the row count and the rows read belong together. A
// cache that does not exist gives an empty list, which leaves the matching box without items
// instead of failing.
template <class Cache>
QStringList ItemNames(Cache* cache, const char* who)
{
    QStringList out;
    if (!cache) return out;
    DSLockGuard lock(cache->GetManager(), who);
    for (std::int32_t i = 0; i < cache->GetRowCount(); ++i) out << cache->RowAt(i).item_name;
    return out;
}


const QString kDarkRed = QStringLiteral("color: rgb(127, 0, 0);");
const QString kBlack = QStringLiteral("color: black;");

} // namespace

// The lambdas look at the global caches when they are called, not here, so a cache created or
// filled after the page was built is still seen the next time the lists are filled.
QuoteDlgLookups QuoteDlgLookups::Live()
{
    QuoteDlgLookups l;
    l.request = QuoteRequestLookups::Live();
    l.payConditions = [] { return ItemNames(thePayConditionNoPctCache, "QuoteDlgLookups::payConditions"); };
    l.depoNames = [] { return ItemNames(theDepoFilteredCache, "QuoteDlgLookups::depoNames"); };
    return l;
}

// ---- The page ------------------------------------------------------------------------------------

CQuoteDlg::CQuoteDlg(std::function<QStringList()> issues, std::uint32_t flags, QWidget* parent,
                     DSConnectionManager& manager)
    : CFECurDlg(flags, parent), issues_(std::move(issues)), lookups_(QuoteDlgLookups::Live()), bidSingle_(manager),
      askSingle_(manager), bidPicks_(manager), askPicks_(manager)
{
    // The bid flag and the entries have to be in place before BuildControls: BuildSide reads the
    // flag to choose captions and control numbers, and the page's later steps go through the
    // entries.
    for (Side* s : {&bid_, &ask_}) {
        s->bid = s == &bid_;
        s->entry = std::make_unique<QuoteEntrySide>(s->bid ? QuoteEntrySide::Bid : QuoteEntrySide::Ask, 0, manager);
        s->pairs = std::make_unique<SettlPairOrderCache>(true, manager);
        s->validity = std::make_unique<CValidityList>();
    }
    BuildControls();
    // The validity lists can be attached only now, because BuildControls has just made their
    // boxes. ClearAll below already fills them and selects a default, so attaching must not move
    // further down.
    bid_.validity->Attach(bid_.validityCombo);
    ask_.validity->Attach(ask_.validityCombo);
    bid_.entry->SetOwner(Id());
    ask_.entry->SetOwner(Id());

    // Row changes from the followed orders and from the sides' own-order lists arrive through this
    // one message; wparam carries the address of the source, and OnSingleOrderChanged tells the
    // two kinds apart by it.
    HandleMessage(UM_ROWCHANGED, [this](FeMessage& m) -> std::intptr_t {
        OnSingleOrderChanged(reinterpret_cast<const void*>(m.wparam), m.lparam);
        return 0;
    });
    HandleMessage(UM_PICKQUOTE, [this](FeMessage& m) -> std::intptr_t {
        OnPickQuote(static_cast<std::uint32_t>(m.wparam), m.lparam);
        return 0;
    });
    HandleMessage(UM_NOTIFY, [this](FeMessage& m) -> std::intptr_t {
        // Code 31 re-opens the sources of both sides; other codes are ignored.
        if (m.wparam == 31) {
            bid_.entry->Reopen();
            ask_.entry->Reopen();
        }
        return 0;
    });
    // The range holds two lists of favourites: 6050 to 6059 choose an instrument and 6060 to 6069
    // a customer. OnFavouriteCommand makes the split.
    HandleCommandRange(6050, 6069, [this](unsigned id) { OnFavouriteCommand(id); });

    FillLookupLists();
    ClearAll();
    bid_.entry->ResetAll();
    ask_.entry->ResetAll();
    // Until here the page was filling itself. From now on edits by the user are read, and the
    // LoadControls that follows leaves live_ true because it restores the value it found.
    live_ = true;
    LoadControls();
}

CQuoteDlg::~CQuoteDlg()
{
    // Cleared first, so a signal raised while the rest is taken down finds the handlers inactive.
    live_ = false;
    // The instrument box outlives this part of the page (its widget is deleted by the base), and
    // losing the focus then would call back into a page that is gone.
    if (issueCombo_) {
        issueCombo_->disconnect(this);
        if (issueCombo_->lineEdit())
            issueCombo_->lineEdit()->disconnect(this);
    }
    // The pick list was given this page as its receiver, so it must not outlive it. Watching
    // number 0 then stops both followed orders from sending notices to the page.
    if (pickList_) delete pickList_.data();
    bidSingle_.Watch(0, 0);
    askSingle_.Watch(0, 0);
}

// Both calls are needed: the first refills the boxes from the new look-ups, the second applies the
// instrument's rules again, since those also depend on the look-ups.
void CQuoteDlg::SetLookups(QuoteDlgLookups lookups)
{
    lookups_ = std::move(lookups);
    FillLookupLists();
    LoadControls();
}

void CQuoteDlg::SetMemoLimit(int characters)
{
    bid_.memo->setMaxLength(characters);
    ask_.memo->setMaxLength(characters);
}

// Moves the two boxes within the grid without rebuilding them, so typed text survives. Stacked,
// they take rows 1 and 2 across both columns; side by side they share row 1 and row 2 stays empty.
// The buttons row sits at row 3 in both cases, which is why neither arrangement may use it.
void CQuoteDlg::PlaceSides(bool stacked)
{
    stacked_ = stacked;
    grid_->removeWidget(bid_.box);
    grid_->removeWidget(ask_.box);
    if (stacked) {
        grid_->addWidget(bid_.box, 1, 0, 1, 2);
        grid_->addWidget(ask_.box, 2, 0, 1, 2);
    } else {
        grid_->addWidget(bid_.box, 1, 0);
        grid_->addWidget(ask_.box, 1, 1);
    }
}

int CQuoteDlg::SideBySideWidth() const
{
    // Built from the boxes' own minimum widths, not from where they stand now. The answer is
    // therefore the same in either arrangement, and resizeEvent cannot flip back and forth at one
    // width.
    const QMargins m = grid_->contentsMargins();
    return bid_.box->minimumSizeHint().width() + ask_.box->minimumSizeHint().width() + grid_->horizontalSpacing() + m.left()
           + m.right();
}

QSize CQuoteDlg::GetPreferredSize()
{
    // The widest of one side, the instrument row and the buttons row, beside the scroll bar the
    // stacked page shows.
    const QMargins m = grid_->contentsMargins();
    int widest = std::max(bid_.box->minimumSizeHint().width(), ask_.box->minimumSizeHint().width());
    for (int row : {0, 3})
        if (QLayoutItem* item = grid_->itemAtPosition(row, 0)) widest = std::max(widest, item->minimumSize().width());
    return {widest + m.left() + m.right() + scroll_->verticalScrollBar()->sizeHint().width(), 330};
}

void CQuoteDlg::resizeEvent(QResizeEvent* e)
{
    CFECurDlg::resizeEvent(e);
    // The ask goes below the bid when both do not fit side by side; the page then scrolls down.
    const bool stacked = width() < SideBySideWidth();
    // The grid is touched only when the arrangement really changes, so an ordinary resize does not
    // take the boxes out and put them back.
    if (stacked != stacked_) PlaceSides(stacked);
}

void CQuoteDlg::showEvent(QShowEvent* e)
{
    // The reference lists may have arrived after the page was made.
    FillLookupLists();
    CFECurDlg::showEvent(e);
}

// Builds one side's widgets and connects them; it runs once for the bid and once for the ask. The
// lambdas here keep a reference to the side or its bid flag. That is sound because the sides are
// members of the page and the connections end with it.
void CQuoteDlg::BuildSide(Side& s)
{
    const bool bid = s.bid;
    // Each side is a box of its own, so the page can stand the sides beside or below each other.
    s.box = new QWidget(content_);
    auto* grid = new QGridLayout(s.box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setColumnStretch(1, 1);
    const int col = 0;
    // Picks the control number for the side being built, so one layout serves both; the first
    // argument is the bid's number.
    auto id = [bid](int bidId, int askId) { return bid ? bidId : askId; };
    auto numeric = [&](int controlId, int decimals) {
        auto* e = new NumericEdit(this);
        e->SetDecimals(decimals);
        e->SetMaxDigits(16);
        // Sixteen digits are shared between both parts: a price with 5 decimals leaves 11 before
        // the point, a quantity with none leaves all 16.
        e->SetMaxWholeDigits(16 - decimals); // what the packed value holds before its point
        SetControlId(e, controlId);
        return e;
    };
    auto combo = [&](int controlId, bool editable) {
        auto* c = new QComboBox(this);
        // A long item (a customer, a validity) does not widen the side.
        c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        c->setMinimumContentsLength(4);
        c->setEditable(editable);
        c->setInsertPolicy(QComboBox::NoInsert);
        SetControlId(c, controlId);
        return c;
    };
    auto button = [&](int controlId, const QString& text, int width = 0) {
        auto* b = new QPushButton(text, this);
        // In a dialog Qt would otherwise let Enter press a nearby button, which on this page could
        // send or withdraw an order while the user is still typing.
        b->setAutoDefault(false);
        if (width) b->setMaximumWidth(width);
        SetControlId(b, controlId);
        return b;
    };

    auto* head = new QLabel(bid ? QStringLiteral("<b>Bid</b>") : QStringLiteral("<b>Ask</b>"), this);
    grid->addWidget(head, 1, col, 1, 2);

    s.price = numeric(id(5041, 5017), 5);
    QFont bold(QStringLiteral("Tahoma"));
    bold.setBold(true);
    bold.setPointSizeF(font().pointSizeF() * 1.25);
    s.price->setFont(bold);
    s.best = button(id(5040, 5039), bid ? QStringLiteral("Best bid") : QStringLiteral("Best ask"));
    s.ownOrders = button(id(5674, 5675), QStringLiteral("\u25BE"), 28);
    s.ownOrders->setToolTip(bid ? QStringLiteral("The firm's own bids") : QStringLiteral("The firm's own asks"));
    grid->addWidget(new QLabel(QStringLiteral("Price:"), this), 2, col);
    auto* priceRow = new QHBoxLayout;
    priceRow->addWidget(s.price, 1);
    priceRow->addWidget(s.best);
    priceRow->addWidget(s.ownOrders);
    grid->addLayout(priceRow, 2, col + 1);

    auto* steps = new QHBoxLayout;
    const int firstStep = id(5042, 5019);
    const int amounts[] = {-10, -5, -1, 1, 5, 10};
    for (int i = 0; i < 6; ++i) {
        // The step buttons take consecutive numbers: on the bid, -10 is 5042 and +10 is 5047; on
        // the ask they run from 5019 to 5024. Inserting a step would shift the later ones.
        QPushButton* b = button(firstStep + i, QString::asprintf("%+d", amounts[i]), 40);
        // The amount is captured by value because the array it comes from is gone once this method
        // returns.
        connect(b, &QPushButton::clicked, this, [this, bid, step = amounts[i]] { OnPriceStep(bid, step); });
        steps->addWidget(b);
        s.steps.push_back(b);
    }
    steps->addStretch();
    grid->addLayout(steps, 3, col + 1);

    s.qty = numeric(id(5051, 5027), 0);
    s.resQty = numeric(id(5053, 5055), 0);
    grid->addWidget(new QLabel(QStringLiteral("Quantity:"), this), 4, col);
    auto* qtyRow = new QHBoxLayout;
    qtyRow->addWidget(s.qty, 1);
    qtyRow->addWidget(new QLabel(QStringLiteral("Hidden:"), this));
    qtyRow->addWidget(s.resQty, 1);
    grid->addLayout(qtyRow, 4, col + 1);

    s.paycond = combo(id(5052, 5028), false);
    s.days = combo(id(5054, 5029), true);
    grid->addWidget(new QLabel(QStringLiteral("Currency:"), this), 5, col);
    auto* payRow = new QHBoxLayout;
    payRow->addWidget(s.paycond, 1);
    payRow->addWidget(new QLabel(QStringLiteral("Reg Days:"), this));
    payRow->addWidget(s.days, 1);
    grid->addLayout(payRow, 5, col + 1);

    s.pair = combo(id(5086, 5085), true);
    s.customer = button(id(5664, 5663), QStringLiteral("\u2605"), 28);
    s.customer->setToolTip(QStringLiteral("Favourite customers"));
    grid->addWidget(new QLabel(QStringLiteral("Customer:"), this), 6, col);
    auto* pairRow = new QHBoxLayout;
    pairRow->addWidget(s.pair, 1);
    pairRow->addWidget(s.customer);
    grid->addLayout(pairRow, 6, col + 1);

    s.validityCombo = combo(id(5031, 5030), false);
    s.backServOnly = button(id(5660, 5659), QStringLiteral("Limit"), 60);
    s.backServOnly->setToolTip(QStringLiteral("The firm's legal limit"));
    grid->addWidget(new QLabel(QStringLiteral("Validity:"), this), 7, col);
    auto* validityRow = new QHBoxLayout;
    validityRow->addWidget(s.validityCombo, 1);
    validityRow->addWidget(s.backServOnly);
    grid->addLayout(validityRow, 7, col + 1);

    s.memo = new QLineEdit(this);
    SetControlId(s.memo, id(5048, 5126));
    grid->addWidget(new QLabel(QStringLiteral("Memo:"), this), 8, col);
    grid->addWidget(s.memo, 8, col + 1);

    s.statusLabel = new QLabel(this);
    s.statusLabel->setWordWrap(true);
    s.statusLabel->setMinimumHeight(s.statusLabel->fontMetrics().height() * 2);
    SetControlId(s.statusLabel, id(5669, 1036));
    grid->addWidget(s.statusLabel, 9, col, 1, 2);

    s.remove = button(id(5689, 1006), QStringLiteral("&Delete"));
    s.reset = button(id(5070, 5069), QStringLiteral("&Reset"));
    s.removeReset = button(id(5071, 5072), QStringLiteral("Delete && reset"));
    auto* actions = new QHBoxLayout;
    actions->addWidget(s.remove);
    actions->addWidget(s.reset);
    actions->addWidget(s.removeReset);
    actions->addStretch();
    grid->addLayout(actions, 10, col, 1, 2);

    // FocusedSide searches this list to decide which side a favourite customer goes to. The line
    // edits inside the two editable boxes are added below, so the side is found whether the focus
    // is reported for the box or for its edit.
    s.group = {s.price, s.qty, s.resQty, s.paycond, s.days, s.pair, s.memo, s.backServOnly};
    if (QWidget* edit = s.days->lineEdit()) s.group.push_back(edit);
    if (QWidget* edit = s.pair->lineEdit()) s.group.push_back(edit);

    connect(s.best, &QPushButton::clicked, this, [this, bid] { OnBestPrice(bid); });
    connect(s.ownOrders, &QPushButton::clicked, this, [this, bid] { OnOwnOrders(bid); });
    connect(s.remove, &QPushButton::clicked, this, [this, bid] { OnDeleteSide(bid); });
    connect(s.reset, &QPushButton::clicked, this, [this, bid] { OnResetSide(bid); });
    connect(s.removeReset, &QPushButton::clicked, this, [this, bid] { OnDeleteResetSide(bid); });
    // Both sides open the same limit popup, as it depends on the instrument and not on the side.
    connect(s.backServOnly, &QPushButton::clicked, this, [this] { OnLimits(); });
    connect(s.customer, &QPushButton::clicked, this, [this, &s] {
        // The focus is remembered before the dialog opens and given back afterwards, whether or
        // not something was chosen, so the user carries on in the same field.
        QWidget* focus = QApplication::focusWidget();
        CFavouritesDlg dlg(FavouriteList::Customers, this);
        if (dlg.exec() == QDialog::Accepted && !dlg.GetChosen().isEmpty()) SetSideCustomer(s, dlg.GetChosen());
        if (focus) focus->setFocus();
    });
    connect(s.pair, &QComboBox::activated, this, [this, &s](int index) {
        if (!live_ || index < 0) return;
        // The other fields are read first, because LoadControls would overwrite text that has not
        // reached the entry yet. The picked item is stored after that, so it decides over whatever
        // ReadControls found in the box.
        ReadControls();
        s.entry->settlPair = s.pair->itemText(index).trimmed();
        LoadControls();
    });
    // A choice is read and at once written back, so the page shows the value after the
    // instrument's rules were applied. The activated signal comes from the user's choice alone,
    // not from the code that fills the boxes.
    for (QComboBox* c : {s.paycond, s.days, s.validityCombo})
        connect(c, &QComboBox::activated, this, [this] {
            if (!live_) return;
            ReadControls();
            LoadControls();
        });
    // Leaving a field or pressing Enter runs the same round trip, which is where a typed price
    // gets its rounding to the instrument's precision.
    for (NumericEdit* e : {s.price, s.qty, s.resQty})
        connect(e, &QLineEdit::editingFinished, this, [this] {
            if (!live_) return;
            ReadControls();
            LoadControls();
        });
}

void CQuoteDlg::BuildControls()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    content_ = new QWidget;
    content_->setAutoFillBackground(false);
    auto* grid = new QGridLayout(content_);
    grid_ = grid;
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    auto button = [&](int controlId, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setAutoDefault(false);
        SetControlId(b, controlId);
        return b;
    };

    // The box is given FillLookupLists as a callback, so its list can be brought up to date on
    // demand. FillLookupLists keeps the typed text for that reason.
    auto* issueCombo = new DropDownLookupCombo(this, [this] { FillLookupLists(); });
    issueCombo->setEditable(true);
    issueCombo->setInsertPolicy(QComboBox::NoInsert);
    SetControlId(issueCombo, 5127);
    issueCombo_ = issueCombo;
    favInstruments_ = button(5662, QStringLiteral("\u2605"));
    favInstruments_->setMaximumWidth(28);
    favInstruments_->setToolTip(QStringLiteral("Favourite instruments"));
    titleLabel_ = new QLabel(this);
    // A long instrument name is cut at the page's edge rather than widening the page.
    titleLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    SetControlId(titleLabel_, 5128);
    limits_ = button(IDC_LIMITS_BUTTON, QStringLiteral("Limit..."));
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Issue:"), this));
    top->addWidget(issueCombo_, 1);
    top->addWidget(favInstruments_);
    top->addWidget(titleLabel_, 2);
    top->addWidget(limits_);
    grid->addLayout(top, 0, 0, 1, 2);

    BuildSide(bid_);
    BuildSide(ask_);

    messageLabel_ = new QLabel(this);
    messageLabel_->setWordWrap(true);
    SetControlId(messageLabel_, 1035);
    sendBoth_ = button(1043, QStringLiteral("&Send"));
    sendNew_ = button(5160, QStringLiteral("Send as &new"));
    cancel_ = button(2, QStringLiteral("&Clear"));
    // Control 1005 stands for the pair of live orders: it offers both to be withdrawn.
    control1005_ = button(1005, QStringLiteral("Withdraw &both"));
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(messageLabel_, 1);
    for (QPushButton* b : {sendBoth_, sendNew_, control1005_, cancel_}) bottom->addWidget(b);
    grid->addLayout(bottom, 3, 0, 1, 2);
    grid->setRowStretch(4, 1);
    PlaceSides(false);
    scroll_->setWidget(content_);
    scroll_->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll_);

    // Three signals lead to OnIssueChosen: picking from the list, leaving the box, and typing. The
    // latter two compare with instrument_ first, because choosing the same instrument again would
    // reset both sides and lose what was typed there.
    connect(issueCombo_, &QComboBox::textActivated, this, [this] {
        if (live_) OnIssueChosen();
    });
    connect(issueCombo_->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        if (live_ && issueCombo_->currentText().trimmed() != instrument_) OnIssueChosen();
    });
    // Typed as on the buy and sell pages: the instrument is taken once the text names one of the list.
    connect(issueCombo_->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        const QString name = text.trimmed();
        // The match is exact and case-sensitive. With AB and ABC both listed, typing ABC takes AB
        // on the second key and ABC on the third, resetting the sides each time.
        if (live_ && name != instrument_ && issueCombo_->findText(name) >= 0) OnIssueChosen();
    });
    connect(favInstruments_, &QPushButton::clicked, this, [this] {
        QWidget* focus = QApplication::focusWidget();
        CFavouritesDlg dlg(FavouriteList::Instruments, this);
        if (dlg.exec() == QDialog::Accepted) ChooseInstrument(dlg.GetChosen());
        if (focus) focus->setFocus();
    });
    connect(limits_, &QPushButton::clicked, this, [this] { OnLimits(); });
    connect(sendBoth_, &QPushButton::clicked, this, [this] { OnSendBoth(); });
    connect(sendNew_, &QPushButton::clicked, this, [this] { OnSendBothNew(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { OnCancel(); });
    // OnDeleteSide sends nothing for a side without an order number, so this also works when just
    // one of the two orders is live.
    connect(control1005_, &QPushButton::clicked, this, [this] {
        OnDeleteSide(true);
        OnDeleteSide(false);
    });
    // Acts as a click on the favourites button of the side that holds the focus; with the focus
    // elsewhere nothing happens, since there is no side to give the customer to.
    HandleCommand(5665, [this] {
        if (Side* s = FocusedSide()) s->customer->click();
    });
}

// Refills the instrument and pay condition boxes while keeping what they show. It may run at any
// moment, including while the user is typing, so live_ is off meanwhile and the earlier value is
// put back rather than simply true.
void CQuoteDlg::FillLookupLists()
{
    const bool wasLive = live_;
    live_ = false;
    const QStringList issues = issues_ ? issues_() : QStringList();
    QStringList had;
    for (int i = 0; i < issueCombo_->count(); ++i) had << issueCombo_->itemText(i);
    // The list begins with an empty entry, which lets the user clear the instrument by choosing
    // it. The comparison below includes that entry, so an unchanged list is left alone and the box
    // is not rebuilt.
    QStringList offered{QString()};
    offered << issues;
    if (had != offered) {
        const QString text = issueCombo_->currentText();
        issueCombo_->clear();
        issueCombo_->addItems(offered);
        issueCombo_->setEditText(text);
    }
    const QStringList pcs = lookups_.payConditions ? lookups_.payConditions() : QStringList();
    for (Side* s : {&bid_, &ask_}) {
        const QString text = s->paycond->currentText();
        s->paycond->clear();
        // The blank item must stay at index 0: LoadControls selects that index for a side without
        // a pay condition, and a former choice no longer offered falls back to it here.
        s->paycond->addItem(QStringLiteral(" "));
        s->paycond->addItems(pcs);
        s->paycond->setCurrentIndex(std::max(0, s->paycond->findText(text)));
    }
    live_ = wasLive;
}

// Looks the row up afresh on each call, so the answer follows the look-up's current data. It is
// empty without an instrument, without a look-up function, or when the look-up does not know the
// name, and callers have to allow for that.
std::optional<IssueRow> CQuoteDlg::Issue() const
{
    const OrderRequestLookups& l = lookups_.request.order;
    return l.issue && !instrument_.isEmpty() ? l.issue(instrument_) : std::nullopt;
}

// Copies the widgets of both sides into their entries. Because it does nothing while live_ is
// false, callers run it before they clear the flag; in the other order the last edits would be
// lost at the next LoadControls.
void CQuoteDlg::ReadControls()
{
    if (!live_) return;
    for (Side* s : {&bid_, &ask_}) {
        OrderParams& o = s->entry->current;
        o.price = DecimalFieldValue<BCD_PRICE>(s->price->GetValueText());
        o.qty = DecimalFieldValue<BCD_QUANTITY>(s->qty->GetValueText());
        o.res_qty = DecimalFieldValue<BCD_QUANTITY>(s->resQty->GetValueText());
        const QString pc = s->paycond->currentText();
        // Only the first letter is kept: an item that begins with B gives "B". The blank item
        // gives a single space and an empty box an empty string, which the trimmed tests elsewhere
        // treat alike.
        o.paycond = pc.trimmed().isEmpty() ? pc.left(1) : pc.trimmed().left(1);
        o.delivery = s->days->currentText();
        // Several blanks are reduced to one, while a box left completely empty stays empty.
        if (o.delivery.trimmed().isEmpty() && !o.delivery.isEmpty()) o.delivery = QStringLiteral(" ");
        o.memo = s->memo->text();
        s->entry->settlPair = s->pair->currentText().trimmed();
        std::intptr_t leave = o.leave;
        // With true the list's choice goes into leave, with false leave is shown in the list. The
        // copy in a pointer-sized variable is there because Exchange works on that type while the
        // order keeps an int.
        s->validity->Exchange(true, leave);
        o.leave = static_cast<int>(leave);
        o.type = s->entry->SideLetter();
    }
}

// True reads the page into the entries and false shows the entries on the page. The result is true
// in both directions; checking the values is left to SendSide.
bool CQuoteDlg::UpdateData(bool saveAndValidate)
{
    if (saveAndValidate)
        ReadControls();
    else
        LoadControls();
    return true;
}

// Offers the customers that fit the instrument. Without an instrument the side's customer is
// dropped too; with a name whose issue is unknown, the list is empty but the customer already set
// is kept.
void CQuoteDlg::FillPairs(Side& s, const std::optional<IssueRow>& issue)
{
    if (instrument_.isEmpty()) {
        s.entry->settlPair.clear();
    } else if (issue) {
        // A back-server issue is not filtered by currency. The wait comes after the last filter,
        // so that the rows read below belong to this instrument and not to the one before it.
        s.pairs->SetFilters(issue->depo_accounts, issue->IsBackServTrading() ? QString() : issue->settl_currency, true);
        s.pairs->SetThirdFilter(instrument_);
        s.pairs->WaitSynchronized(2000);
    }
    QStringList pairs;
    if (issue) {
        DSLockGuard lock(s.pairs->GetManager(), "CQuoteDlg::FillPairs");
        for (std::int32_t i = 0; i < s.pairs->GetRowCount(); ++i) pairs << s.pairs->RowAt(i).settl_pair;
    }
    pairs.removeDuplicates();
    QStringList had;
    for (int i = 0; i < s.pair->count(); ++i) had << s.pair->itemText(i);
    // The items are replaced only when they differ. Clearing an editable box also clears its text,
    // so the customer is written back afterwards in either case.
    if (had != pairs) {
        s.pair->clear();
        s.pair->addItems(pairs);
    }
    s.pair->setEditText(s.entry->settlPair);
}

// The choices depend on repo_, so ApplyIssueKind has to set that flag before it comes here. The
// text is written last, because it may be a value the list does not hold and refilling would wipe
// it.
void CQuoteDlg::FillDays(Side& s, const std::optional<IssueRow>& issue)
{
    const QStringList items = QuoteDaysChoices(repo_, issue ? issue->lstg : QString(),
                                               lookups_.depoNames ? lookups_.depoNames() : QStringList());
    QStringList had;
    for (int i = 0; i < s.days->count(); ++i) had << s.days->itemText(i);
    if (had != items) {
        s.days->clear();
        s.days->addItems(items);
    }
    s.days->setEditText(s.entry->current.delivery);
}

void CQuoteDlg::RoundPrices(const std::optional<IssueRow>& issue)
{
    if (!issue) return;
    for (Side* s : {&bid_, &ask_}) {
        BcdPrice16& p = s->entry->current.price;
        // A side without a price is left as it is, so an empty price does not turn into a number
        // the user never typed.
        if (p.IsClear() || p.IsZero()) continue;
        // Rounded to the instrument's precision, but never to another price than the one typed.
        p = DecimalFieldValue<BCD_PRICE>(OrderPriceText(p, issue->GetPrecision()));
    }
}

void CQuoteDlg::RefreshIssueTitle()
{
    const std::optional<IssueRow> issue = Issue();
    title_ = issue ? issue->full_name : QString();
}

// Imposes the instrument's rules on both entries, the enabled states and the lists. LoadControls
// calls it first and shows the values after it, so a forced value replaces a typed one on every
// pass.
void CQuoteDlg::ApplyIssueKind()
{
    const std::optional<IssueRow> issue = Issue();
    const QuoteIssueKind kind =
        QuoteIssueKindOf(issue, issue && issue->IsBackServTrading() ? PayConditionForCurrency(issue->settl_currency)
                                                                    : QString());
    // These flags are set before EnableControls and FillDays, which both read them; otherwise they
    // would work with the previous instrument's kind.
    repo_ = kind.repo;
    backServ_ = kind.backServ;
    for (Side* s : {&bid_, &ask_}) {
        // No pay condition of the settlement currency: the side stays without one and is refused
        // when sent, rather than going with another currency's.
        if (kind.forcePaycond) s->entry->current.paycond = kind.paycond.isEmpty() ? QStringLiteral(" ") : kind.paycond;
        if (kind.forceDays) s->entry->current.delivery = kind.days;
    }
    EnableControls(!instrument_.isEmpty());
    for (Side* s : {&bid_, &ask_}) {
        // The hidden quantity is handled here and not in EnableControls, as it depends on the
        // kind. Where it is not allowed it is also set to zero, so a value typed for an earlier
        // instrument cannot be sent along unseen.
        s->resQty->setEnabled(!instrument_.isEmpty() && kind.secondQty);
        if (!kind.secondQty) s->entry->current.res_qty = BcdQty16::Zero();
        FillPairs(*s, issue);
        FillDays(*s, issue);
    }
    RefreshIssueTitle();
    RoundPrices(issue);
}

// on says whether there is an instrument to quote. The delete and reset buttons ignore it and look
// at the order number instead, since without a number there is nothing to withdraw or go back to.
void CQuoteDlg::EnableControls(bool on)
{
    for (Side* s : {&bid_, &ask_}) {
        for (QWidget* w : std::initializer_list<QWidget*>{s->price, s->qty, s->validityCombo, s->memo, s->best,
                                                         s->customer})
            w->setEnabled(on);
        for (QPushButton* b : s->steps) b->setEnabled(on);
        s->paycond->setEnabled(on && !repo_ && !backServ_);
        s->days->setEnabled(on && !backServ_);
        s->backServOnly->setEnabled(on && backServ_);
        if (!on) s->pair->setCurrentIndex(-1);
        s->pair->setEnabled(on);
        const bool hasNumber = s->entry->currentNumber != 0;
        s->remove->setEnabled(hasNumber);
        s->removeReset->setEnabled(hasNumber);
        s->reset->setEnabled(hasNumber);
    }
    control1005_->setEnabled(bid_.entry->currentNumber != 0 || ask_.entry->currentNumber != 0);
    sendBoth_->setEnabled(on);
    sendNew_->setEnabled(on);
    cancel_->setEnabled(on);
    const std::optional<IssueRow> issue = Issue();
    // An empty currency letter is enough here, because limits is worked out from the issue's type
    // bits alone.
    limits_->setEnabled(on && issue && QuoteIssueKindOf(issue, QString()).limits);
    UpdateOwnOrderButtons();
}

// Separate from EnableControls because own orders come and go without any change on the page;
// OnSingleOrderChanged then calls it alone and leaves typed fields untouched.
void CQuoteDlg::UpdateOwnOrderButtons()
{
    const bool on = !instrument_.isEmpty();
    for (Side* s : {&bid_, &ask_}) {
        QuoteListCache& own = s->entry->Source();
        // The count is taken inside its own block so the lock is released before the button is
        // changed.
        std::int32_t rows = 0;
        {
            DSLockGuard lock(own.GetManager(), "CQuoteDlg::UpdateOwnOrderButtons");
            rows = own.GetRowCount();
        }
        s->ownOrders->setEnabled(on && rows > 0);
    }
}

// Shows the entries on the page and is the last step of nearly every action. What was typed and
// not yet taken by ReadControls is overwritten, so handlers read first.
void CQuoteDlg::LoadControls()
{
    const bool wasLive = live_;
    live_ = false;
    ApplyIssueKind();
    const std::optional<IssueRow> issue = Issue();
    const int precision = issue ? issue->GetPrecision() : 0;
    if (issueCombo_->currentText() != instrument_) issueCombo_->setEditText(instrument_);
    titleLabel_->setText(title_);
    for (Side* s : {&bid_, &ask_}) {
        const OrderParams& o = s->entry->current;
        s->price->SetValueText(OrderPriceText(o.price, precision));
        s->qty->SetValueText(DecimalFieldToText(o.qty));
        s->resQty->SetValueText(DecimalFieldToText(o.res_qty));
        std::intptr_t leave = o.leave;
        s->validity->Exchange(false, leave);
        const QString pc = o.paycond.trimmed();
        // The side holds one letter while an item may be longer, hence the match on the beginning.
        // An empty letter goes to the blank item at index 0 without a search.
        const int at = pc.isEmpty() ? 0 : s->paycond->findText(pc, Qt::MatchStartsWith);
        if (at >= 0) {
            s->paycond->setCurrentIndex(at);
        } else {
            // A letter the list does not offer is still shown as it is.
            s->paycond->addItem(pc);
            s->paycond->setCurrentIndex(s->paycond->count() - 1);
        }
        s->days->setEditText(o.delivery);
        s->memo->setText(o.memo);
        s->pair->setEditText(s->entry->settlPair);
        s->statusLabel->setText(s->status);
        // Dark red marks a side whose last request is not confirmed, black one with nothing
        // outstanding.
        s->statusLabel->setStyleSheet(s->pending ? kDarkRed : kBlack);
    }
    messageLabel_->setText(message_);
    live_ = wasLive;
}

// Drops the side's current fields together with its order number, which is why OnResetSide saves
// the number around this call. serverFlag returns to -1 until an answer brings another.
void CQuoteDlg::ResetSide(Side& s)
{
    s.entry->ResetCurrent();
    s.serverFlag = -1;
}

// The steps depend on each other: the list is filled for the instrument, then a default is
// selected in it, and then that choice is read into leave. Without the last step the entry would
// keep the old validity until the next ReadControls.
void CQuoteDlg::SelectDefaultValidity(Side& s)
{
    s.validity->SetIssue(instrument_);
    s.validity->Fill();
    s.validity->SelectDefault();
    std::intptr_t leave = s.entry->current.leave;
    s.validity->Exchange(true, leave);
    s.entry->current.leave = static_cast<int>(leave);
}

// Expects the order to be in the entry's loaded row already, so callers come here after
// FindOwnOrder succeeded. An order without a customer gets the default for the instrument,
// provided the issue is known.
void CQuoteDlg::TakeOwnOrder(Side& s)
{
    s.entry->CopyLoadedToCurrent();
    const std::optional<IssueRow> issue = Issue();
    s.entry->settlPair = s.entry->loaded.settl_pair;
    if (s.entry->settlPair.isEmpty() && issue) s.entry->settlPair = DefaultCustomerFor(issue->depo_accounts, issue->name);
    // The validity list shows the order's own validity: an order loaded unchanged is not sent again.
    std::intptr_t leave = s.entry->loaded.leave;
    // Shown in the list and read straight back, so leave holds the value ReadControls would find
    // there later.
    s.validity->Exchange(false, leave);
    s.validity->Exchange(true, leave);
    s.entry->current.leave = static_cast<int>(leave);
}

// Loads an own order into the sides asked for, where one is found. The kinds are refreshed for
// both sides regardless, so calling it with false twice is a way to do just that.
void CQuoteDlg::ReloadOwnOrders(bool bid, bool ask)
{
    for (Side* s : {&bid_, &ask_}) {
        if (!(s->bid ? bid : ask)) continue;
        if (s->entry->FindOwnOrder(true) >= 0) TakeOwnOrder(*s);
    }
    bid_.entry->ShowKind();
    ask_.entry->ShowKind();
}

// An unknown issue counts as 0 delivery days.
QString CQuoteDlg::DefaultDays(const std::optional<IssueRow>& issue) const
{
    return DefaultSettlementCode(issue ? issue->delivery_days : 0);
}

// Empties the page's data but, apart from the validity lists, not its widgets, so a caller that
// wants the page to show it follows with LoadControls. The followed orders are let go as well;
// otherwise a late notice could concern an order the page no longer shows.
void CQuoteDlg::ClearAll()
{
    const bool wasLive = live_;
    live_ = false;
    message_.clear();
    title_.clear();
    instrument_.clear();
    for (Side* s : {&bid_, &ask_}) {
        s->status.clear();
        ResetSide(*s);
        s->entry->ResetLoaded();
        s->entry->ResetAll();
        s->entry->settlPair.clear();
        s->pending = false;
        s->validity->SetIssue(QString());
        s->validity->Fill();
        s->validity->SelectDefault();
    }
    bidSingle_.Watch(0, 0);
    askSingle_.Watch(0, 0);
    repo_ = backServ_ = false;
    live_ = wasLive;
}

void CQuoteDlg::keyPressEvent(QKeyEvent* e)
{
    // Esc is used up by closing the open list. Passed on, it would reach the base page as well.
    if (e->key() == Qt::Key_Escape && pickList_ && pickList_->isVisible()) {
        pickList_->close();
        e->accept();
        return;
    }
    CFECurDlg::keyPressEvent(e);
}

void CQuoteDlg::OnCancel()
{
    ClearAll();
    LoadControls();
}

// A favourite outside the offered list is ignored without a message. Setting the index from code
// does not raise textActivated, so OnIssueChosen has to be called by hand.
void CQuoteDlg::ChooseInstrument(const QString& name)
{
    if (name.isEmpty() || issueCombo_->findText(name) < 0) return;
    issueCombo_->setCurrentIndex(issueCombo_->findText(name));
    OnIssueChosen();
}

// Changes the page to the instrument in the box, or to none if the box is empty. Both sides are
// reset, given the instrument's defaults and then, where an own order exists, filled from that
// order; the order is followed from then on.
void CQuoteDlg::OnIssueChosen()
{
    // Needed even though the sides are about to be reset: when the name is refused the page shows
    // its entries again, and edits not read by then would disappear.
    ReadControls();
    const bool wasLive = live_;
    live_ = false;
    QString name = issueCombo_->currentText().trimmed();
    // Only an instrument of the list is taken; a typed one the page does not quote is refused with
    // the reason, and the page keeps what it showed.
    QString refusal;
    if (!name.isEmpty() && issueCombo_->findText(name) < 0) {
        const OrderRequestLookups& l = lookups_.request.order;
        refusal = QuoteIssueRefusal(name, l.issue ? l.issue(name) : std::nullopt);
        // Reached when the issue itself passes the tests but is not in the offered list, so that a
        // refusal still has a text.
        if (refusal.isEmpty()) refusal = QStringLiteral("Error: Issue %1 not found").arg(name);
        name = instrument_;
    }
    if (!refusal.isEmpty()) {
        // The box shows the page's instrument again (none, or the one quoted before, whose sides
        // stay as they were), and the message line says why the typed one was not taken.
        live_ = wasLive;
        message_ = refusal;
        LoadControls();
        VoiceBeep(kVoiceBeepError);
        return;
    }
    for (Side* s : {&bid_, &ask_}) {
        ResetSide(*s);
        s->entry->ResetLoaded();
        s->status.clear();
        s->pending = false;
    }
    bidSingle_.Watch(0, 0);
    askSingle_.Watch(0, 0);
    title_.clear();
    message_.clear();
    instrument_ = name;
    const std::optional<IssueRow> issue = Issue();
    if (issue) {
        for (Side* s : {&bid_, &ask_}) {
            // The defaults are set before ReloadOwnOrders, so they remain on a side without an own
            // order and are replaced on a side that has one.
            s->entry->current.paycond = DefaultPayConditionLetter();
            s->entry->current.delivery = DefaultDays(issue);
            // Allows 11 digits before the point plus the instrument's decimals: a precision of 2
            // gives 13. The lower bound keeps the limit at one digit or more.
            s->price->SetMaxDigits(std::max(1, issue->GetPrecision() + 11));
            s->entry->SetInstrument(instrument_);
            SelectDefaultValidity(*s);
            s->entry->settlPair = DefaultCustomerFor(issue->depo_accounts, issue->name);
        }
        ReloadOwnOrders(true, true);
        for (Side* s : {&bid_, &ask_})
            if (s->entry->currentNumber != 0) Follow(*s, s->entry->currentNumber);
        RefreshIssueTitle();
    } else {
        for (Side* s : {&bid_, &ask_}) {
            s->entry->SetInstrument(instrument_);
            SelectDefaultValidity(*s);
        }
    }
    live_ = wasLive;
    LoadControls();
}

// followedSeen starts again at false, so the new order cannot count as gone before its row has
// been seen once. A number of 0 ends the following.
void CQuoteDlg::Follow(Side& s, std::uint32_t id)
{
    s.followedSeen = false;
    if (s.bid)
        bidSingle_.Watch(id, Id());
    else
        askSingle_.Watch(id, Id());
}

// Completes the sides after data was dropped. A side without an own order gets defaults in its
// empty fields alone, so dropped values stay; a side with one takes over that order and follows
// it. After a change of instrument both sides are handled, whatever loadBid and loadAsk say.
void CQuoteDlg::LoadSides(bool issueChanged, bool bidHasNumber, bool askHasNumber, bool loadBid, bool loadAsk)
{
    const std::optional<IssueRow> issue = Issue();
    for (Side* s : {&bid_, &ask_}) {
        if (!(issueChanged || (s->bid ? loadBid : loadAsk))) continue;
        const bool hasNumber = s->bid ? bidHasNumber : askHasNumber;
        // Saved before the search, because taking the own order replaces the price along with the
        // other fields.
        const BcdPrice16 price = s->entry->current.price;
        if (s->entry->FindOwnOrder(true) < 0) {
            if (s->entry->settlPair.isEmpty() && issue)
                s->entry->settlPair = DefaultCustomerFor(issue->depo_accounts, issue->name);
            if (s->entry->current.paycond.trimmed().isEmpty()) s->entry->current.paycond = DefaultPayConditionLetter();
            if (s->entry->current.delivery.trimmed().isEmpty()) s->entry->current.delivery = DefaultDays(issue);
            continue;
        }
        TakeOwnOrder(*s);
        // Data that brought a price, not an order, keeps its price.
        if (!hasNumber) s->entry->current.price = price;
        Follow(*s, s->entry->currentNumber);
    }
    bid_.entry->ShowKind();
    ask_.entry->ShowKind();
}

// The controls are read first, so the customer just chosen is not overwritten by the old text in
// the box and the other edits survive the reload.
void CQuoteDlg::SetSideCustomer(Side& s, const QString& text)
{
    ReadControls();
    s.entry->current.settl_pair = text;
    s.entry->settlPair = text;
    LoadControls();
}

// Returns null when the focus is outside both sides, on the instrument box for example; callers
// then do nothing.
CQuoteDlg::Side* CQuoteDlg::FocusedSide()
{
    QWidget* focus = QApplication::focusWidget();
    if (!focus) return nullptr;
    for (Side* s : {&bid_, &ask_})
        for (QWidget* w : s->group)
            if (w == focus) return s;
    return nullptr;
}

void CQuoteDlg::OnFavouriteCommand(unsigned id)
{
    const std::optional<QString> text = FavouriteForCommand(AppProfile(), static_cast<int>(id));
    if (!text) return;
    if (id < 6060) {
        ChooseInstrument(*text);
    } else if (Side* s = FocusedSide()) {
        SetSideCustomer(*s, *text);
    }
}

// Takes the inside price of the same side: the best bid for the bid, the best ask for the ask.
// With an unknown issue the page is left as it is.
void CQuoteDlg::OnBestPrice(bool bid)
{
    ReadControls();
    const std::optional<IssueRow> issue = Issue();
    if (!issue) return;
    (bid ? bid_ : ask_).entry->current.price = bid ? BcdPrice16(issue->bid_inside_price) : BcdPrice16(issue->ask_inside_price);
    LoadControls();
}

// Steps from the price as shown at the instrument's precision. An empty or zero price has no
// starting point and is left alone, and when the stepped text equals the old one the stored price
// is not rewritten.
void CQuoteDlg::OnPriceStep(bool bid, int step)
{
    ReadControls();
    const std::optional<IssueRow> issue = Issue();
    const int precision = issue ? issue->GetPrecision() : 0;
    BcdPrice16& price = (bid ? bid_ : ask_).entry->current.price;
    if (price.IsClear() || price.IsZero()) return;
    const QString text = OrderPriceText(price, precision);
    const QString stepped = StepPriceText(text, precision, step);
    if (stepped != text) price = DecimalFieldValue<BCD_PRICE>(stepped);
    LoadControls();
}

// Clears the fields but keeps the order number, so a side with a live order remains tied to it and
// can still change or withdraw it.
void CQuoteDlg::OnResetSide(bool bid)
{
    ReadControls();
    Side& s = bid ? bid_ : ask_;
    const std::uint32_t number = s.entry->currentNumber;
    ResetSide(s);
    s.entry->currentNumber = number;
    SelectDefaultValidity(s);
    scratch_.clear();
    LoadControls();
}

void CQuoteDlg::OnDeleteSide(bool bid)
{
    ReadControls();
    Side& s = bid ? bid_ : ask_;
    // Only an accepted withdrawal lets go of the order: after a refusal it is still live and the
    // side is the way back to it.
    if (s.entry->currentNumber != 0) {
        // scratch_ carries the outcome text from SendSide to its caller. It is emptied first
        // because SendSide can return without setting it, and an older message would then be shown
        // for this side.
        scratch_.clear();
        SendSide(s, 'D');
        s.status = scratch_;
    }
    LoadControls();
}

// The order matters: an accepted withdrawal sets the number to 0 before the reset, while after a
// refusal the reset keeps the number and the order stays within reach.
void CQuoteDlg::OnDeleteResetSide(bool bid)
{
    OnDeleteSide(bid);
    OnResetSide(bid);
}

// Sends one side and takes over what the answer says. The outcome text is left in scratch_ and the
// caller stores it as the side's status; the widgets are not refreshed here either, so callers end
// with LoadControls.
void CQuoteDlg::SendSide(Side& s, char action)
{
    // The price edits' leave-focus handling first: what is shown is what goes.
    RefreshIssueTitle();
    QuoteSideRequest in;
    in.action = action;
    in.bid = s.bid;
    in.number = s.entry->currentNumber;
    in.instrument = instrument_;
    in.params = s.entry->current;
    in.settlPair = s.entry->settlPair;
    in.leave = s.entry->current.leave;
    in.serverFlag = s.serverFlag;
    // A withdrawal skips the field check, so an order can be taken back even when the side's
    // fields are incomplete.
    if (action != 'D') {
        const QuoteField field = ValidateQuoteSide(in.instrument, in.params, !backServ_);
        // Copied back from the request, so the side holds the same pay condition and days that
        // were checked and are about to be sent.
        s.entry->current.paycond = in.params.paycond;
        s.entry->current.delivery = in.params.delivery;
        if (field != QuoteField::None) {
            scratch_ = QStringLiteral("Input Error: ") + QuoteFieldName(field);
            // The focus goes to the field to be corrected: the instrument box, the pay condition,
            // or the days for any other field reported. pending keeps the value the caller gave
            // it, as nothing was sent.
            QWidget* target = field == QuoteField::Issue ? static_cast<QWidget*>(issueCombo_)
                              : field == QuoteField::Currency ? static_cast<QWidget*>(s.paycond)
                                                              : static_cast<QWidget*>(s.days);
            target->setFocus();
            VoiceBeep(kVoiceBeepError);
            return;
        }
    }
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    bool held = false;
    const QuoteSideResult r =
        SendQuoteSide(in, lookups_.request, session_ ? *session_ : CommServDefaultSession(), true, &held);
    QApplication::restoreOverrideCursor();
    // Marked before the answer is looked at. A held request has no result to take over, so the
    // side stays pending and scratch_ stays as the caller left it.
    s.pending = true;
    if (held) return;
    scratch_ = r.status;
    if (r.confirmed) s.pending = false;
    if (r.numberTaken) {
        // A new number moves the following along with it. For a withdrawal the following stops, so
        // the row's disappearance is not then treated as an order lost elsewhere.
        Follow(s, action == 'D' ? 0 : r.number);
        s.entry->currentNumber = r.number;
    }
    if (r.flagTaken) s.serverFlag = r.serverFlag;
    if (r.confirmed && action == 'D') {
        // The number is cleared only after confirmation. The loaded row goes with it, as it would
        // otherwise serve as the basis for comparison at the next send.
        s.entry->currentNumber = 0;
        s.entry->ResetLoaded();
    } else if (r.confirmed) {
        // The own order it now is: what the side is compared with next time.
        s.entry->FindOwnOrder(false);
    }
}

// Sends what has changed, the bid before the ask. QuoteSideAction compares each side with its
// loaded order and gives the action, where a blank means there is nothing to send.
void CQuoteDlg::OnSendBoth()
{
    ReadControls();
    bid_.pending = ask_.pending = true;
    for (Side* s : {&bid_, &ask_}) {
        scratch_.clear();
        // What the instrument imposes on every side (a repo's or back-server's pay condition, the
        // back server's settlement, no reserved quantity) is no change of the user's.
        const QuoteIssueKind kind = QuoteIssueKindOf(Issue(), s->entry->current.paycond);
        // A copy of the loaded order is adjusted, not the order itself. If a repo order was loaded
        // with another pay condition and the page forced B, the copy gets B as well, and the side
        // does not count as changed for that reason.
        CMyQuoteItem base = s->entry->loaded;
        if (kind.forcePaycond) base.paycond = s->entry->current.paycond;
        if (kind.forceDays) base.dcc = s->entry->current.delivery;
        if (!kind.secondQty) base.res_qty = s->entry->current.res_qty;
        const char action = QuoteSideAction(s->entry->current, s->entry->currentNumber, base, s->entry->settlPair,
                                            s->entry->current.leave);
        // The price question is put for new and changed orders alone. Declining it for the bid
        // leaves the bid unsent and goes on to the ask; declining it for the ask ends the loop.
        // The declined side keeps its earlier status text.
        if (action == 'N' || action == 'U') {
            const QString question =
                QuoteDeviationQuestion(instrument_, s->entry->current.price, s->bid, lookups_.request.order);
            if (!question.isEmpty()) {
                CWarningDlg box(question, this);
                if (box.exec() != QDialog::Accepted) {
                    if (s->bid) continue;
                    break;
                }
            }
        }
        if (action != ' ') SendSide(*s, action);
        if (action == ' ') s->pending = false;
        s->status = scratch_;
    }
    LoadControls();
}

// Sends both sides with action N without comparing them with their loaded orders, so unchanged
// sides go too, and the price question of OnSendBoth is not asked.
void CQuoteDlg::OnSendBothNew()
{
    ReadControls();
    bid_.pending = ask_.pending = true;
    for (Side* s : {&bid_, &ask_}) {
        scratch_.clear();
        SendSide(*s, 'N');
        s->status = scratch_;
    }
    LoadControls();
}

// Opens the list of the firm's orders for one side at its button. A list still open is deleted
// first, so one exists at a time. The focus is noted before that, for OnPickQuote to give back
// after a choice.
void CQuoteDlg::OnOwnOrders(bool bid)
{
    if (instrument_.isEmpty()) return;
    pickFocus_ = QApplication::focusWidget();
    if (pickList_) delete pickList_.data();
    Side& s = bid ? bid_ : ask_;
    DSTableBase* model = nullptr;
    if (bid) {
        bidPicks_.SetIssue(instrument_);
        model = &bidPicks_;
    } else {
        askPicks_.SetIssue(instrument_);
        model = &askPicks_;
    }
    auto* list = new CPickListWnd(bid ? PickListVariant::Bids : PickListVariant::Asks);
    // The list deletes itself when closed, so pickList_ is tested before each use elsewhere.
    list->setAttribute(Qt::WA_DeleteOnClose);
    pickList_ = list;
    const QPoint centre = s.ownOrders->mapToGlobal(s.ownOrders->rect().center());
    list->CreatePickList(QRect(centre, QSize(10, 10)), Id(), this, model);
    // Left edge at the button's centre, bottom at its middle.
    list->move(centre.x(), std::max(0, centre.y() - list->height()));
    {
        DSLockGuard lock(model->GetManager(), "CQuoteDlg::OnOwnOrders");
        for (std::int32_t i = 0; i < model->GetRowCount(); ++i) {
            // GetCurrentId speaks of the selected row, so the model's row is selected before its
            // number is compared. The loop stops at the side's present order, which is then marked
            // in the list.
            model->SelectRow(i);
            if (static_cast<std::uint32_t>(model->GetCurrentId()) == s.entry->currentNumber) {
                list->SelectRow(i, false);
                break;
            }
        }
    }
    // The list takes the keys while it is open: Enter picks, Esc closes it and nothing else (the
    // page keeps what it shows), and a click anywhere else closes it, as it then loses the focus.
    list->show();
    list->activateWindow();
    list->setFocus(Qt::PopupFocusReason);
}

// letter chooses the side, 66 meaning the bid. The typed fields are read before the order replaces
// this side's, so that edits on the other side are not lost when the page is shown again.
void CQuoteDlg::OnPickQuote(std::uint32_t id, std::intptr_t letter)
{
    Side& s = letter == 66 ? bid_ : ask_;
    ReadControls();
    s.entry->currentNumber = id;
    if (s.entry->FindOwnOrder(false) >= 0) {
        TakeOwnOrder(s);
        Follow(s, id);
        LoadControls();
    }
    if (pickFocus_) pickFocus_->setFocus();
}

// The popup is placed at the centre of the page's own limit button, including when it was opened
// from one of the sides.
void CQuoteDlg::OnLimits()
{
    if (instrument_.isEmpty()) return;
    auto* popup = new CLimitPopupWnd(LimitPopupKind::Limit, QString(), nullptr, instrument_, this);
    popup->Open(limits_->mapToGlobal(limits_->rect().center()));
}

// Handles two kinds of notice. A change in the own-order lists refreshes the comparison rows and
// the list buttons; a change of a followed order may mean it is gone, and then its side is reset.
void CQuoteDlg::OnSingleOrderChanged(const void* source, std::intptr_t change)
{
    const bool single = source == static_cast<const void*>(&bidSingle_) || source == static_cast<const void*>(&askSingle_);
    if (!single) {
        // The own orders of a side changed.
        FollowLoaded();
        UpdateOwnOrderButtons();
        return;
    }
    if (!live_) return;
    ReadControls();
    const bool wasLive = live_;
    live_ = false;
    {
        // Notices are posted and may be stale (a source re-opened for another order first drops
        // its old row): the followed order counts as gone only when its row was seen and is no
        // longer there now.
        (void)change;
        DSLockGuard lock(bidSingle_.GetManager(), "CQuoteDlg::OnSingleOrderChanged");
        for (Side* s : {&bid_, &ask_}) {
            DSTableBase& src = s->bid ? static_cast<DSTableBase&>(bidSingle_) : static_cast<DSTableBase&>(askSingle_);
            if (source != static_cast<const void*>(&src)) continue;
            const std::uint32_t watched = s->bid ? bidSingle_.WatchedId() : askSingle_.WatchedId();
            // A notice about an order the side has since left is skipped, so it cannot reset the
            // side that now shows another one.
            if (watched == 0 || watched != s->entry->currentNumber) continue;
            if (src.IndexOfId(watched) >= 0) {
                s->followedSeen = true;
                continue;
            }
            if (!s->followedSeen) continue;
            // The order is gone on the server (traded or withdrawn elsewhere): nothing left to follow.
            s->followedSeen = false;
            // The reset also drops the order number, so the next send from this side is treated as
            // a side without an order. The default validity is chosen again because the reset took
            // the old one away.
            ResetSide(*s);
            s->entry->ResetLoaded();
            SelectDefaultValidity(*s);
        }
    }
    // With both arguments false no order is loaded; the call refreshes the kinds of both sides
    // after a possible reset.
    ReloadOwnOrders(false, false);
    FollowLoaded();
    live_ = wasLive;
    LoadControls();
}

void CQuoteDlg::FollowLoaded()
{
    // A side sent from here compares itself with its order as the server keeps it, once the row is
    // among the own orders; the fields typed stay as they are.
    for (Side* s : {&bid_, &ask_})
        if (s->entry->currentNumber != 0)
            s->entry->FindOwnOrder(false);
}

// ---- Pasted and dropped data ----------------------------------------------------------------------

const DropAcceptEntry* CQuoteDlg::GetAcceptTable() { return kInstrumentRowsAccept; }

// Fills the page from a dropped or pasted row and returns 1 when it was taken, 0 when it names no
// instrument or is refused. Table name and class tag decide which fields are read; a row of
// another kind still sets the instrument and loads own orders.
int CQuoteDlg::ConsumeData(CFEDataObject& data, int, int)
{
    DataCells c{data};
    QString name = c.Text("issue_name");
    if (name.isEmpty()) name = c.Text("name");
    if (name.isEmpty()) return 0;
    const QString loginFirm = lookups_.request.order.loginFirm ? lookups_.request.order.loginFirm() : QString();
    // The empty test matters: without a login firm, a row without a firm would otherwise match and
    // count as one's own.
    const bool own = c.Text("firm_name") == loginFirm && !loginFirm.isEmpty();
    const bool orderRow = data.tableName == u"Quote" && (data.classTag == u"class_CQuoteItem" || data.classTag == u"Alert");
    if (orderRow && own && c.Int("type_wks") != 0) {
        QMessageBox::critical(this, GetTitle().section(u'\t', 0, 0),
                              QStringLiteral("Gateway orders can be deleted only through Buy/Sell Order tabs"));
        return 0;
    }
    ReadControls();
    const bool wasLive = live_;
    live_ = false;
    const bool changed = name != instrument_;
    // A new instrument starts from an empty page, so nothing typed for the old one mixes with the
    // dropped values. With the same instrument the fields the row does not carry stay as they are.
    if (changed) {
        ClearAll();
        instrument_ = name;
        for (Side* s : {&bid_, &ask_}) {
            s->entry->SetInstrument(instrument_);
            SelectDefaultValidity(*s);
        }
    }
    bool bidHas = true, askHas = true, loadBid = true, loadAsk = true;
    bool bidFilled = false, askFilled = false;
    if (orderRow) {
        const bool isAsk = c.Int("is_Ask") != 0 || c.Text("type") == u"A";
        Side& s = isAsk ? ask_ : bid_;
        bid_.status.clear();
        ask_.status.clear();
        OrderParams& o = s.entry->current;
        // The number is taken for the firm's own order alone. Another firm's order fills in the
        // fields with number 0, so sending it makes a quote of one's own.
        s.entry->currentNumber = own ? c.Int("id") : 0;
        o.price = c.Decimal<BCD_PRICE>("price");
        o.paycond = c.Text("paycond");
        const std::uint32_t days = c.Int("moment");
        const QString dcc = c.Text("dcc");
        // A day count of 3 gives "3". With a count of 0, the second letter of a longer dcc is
        // used, so "XP" gives "P"; a dcc of one letter leaves "0".
        o.delivery = days < 1 && dcc.size() > 1 ? dcc.mid(1, 1) : QString::number(days);
        o.qty = c.Decimal<BCD_QUANTITY>("qty");
        o.res_qty = c.Decimal<BCD_QUANTITY>("res_qty");
        o.mm = static_cast<int>(c.Int("mm"));
        o.leave = static_cast<int>(c.Int("leave"));
        s.entry->settlPair = c.Text("settl_pair");
        o.memo = c.Text("memo");
        (isAsk ? askHas : bidHas) = s.entry->currentNumber != 0;
        Side& other = isAsk ? bid_ : ask_;
        (isAsk ? bidHas : askHas) = other.entry->loaded.id == 0;
        (isAsk ? loadBid : loadAsk) = false;
        (isAsk ? askFilled : bidFilled) = true;
        std::intptr_t leave = o.leave;
        s.validity->Exchange(false, leave);
    } else if (data.tableName == u"Quote" && data.classTag == u"class_COwnQuoteItem") {
        bid_.entry->current.price = c.Decimal<BCD_PRICE>("bid_price");
        ask_.entry->current.price = c.Decimal<BCD_PRICE>("ask_price");
        // A side whose number is 0 brought just a price, and LoadSides puts that price back after
        // taking over an own order.
        bid_.entry->currentNumber = own ? c.Int("bid_id") : 0;
        ask_.entry->currentNumber = own ? c.Int("ask_id") : 0;
        bidHas = bid_.entry->currentNumber != 0;
        askHas = ask_.entry->currentNumber != 0;
    } else if (data.tableName == u"Trade" && data.classTag == u"class_CReportItem") {
        bid_.status.clear();
        ask_.status.clear();
        Side& s = c.Text("action") == u"S" ? ask_ : bid_;
        OrderParams& o = s.entry->current;
        o.price = c.Decimal<BCD_PRICE>("price");
        o.qty = c.Decimal<BCD_QUANTITY>("qty");
        o.res_qty = c.Decimal<BCD_QUANTITY>("res_qty");
        const QString currency = c.Text("payment_currency");
        o.paycond = PayConditionForCurrency(currency);
        s.entry->settlPair = c.Text("settl_pair");
        // The report's own settlement letter, else the business days from the trade to its settlement.
        const QString dcc = c.Text("dcc");
        if (!dcc.isEmpty())
            o.delivery = dcc.left(1);
        else
            o.delivery = QString::number(CountBusinessDays(c.Time("trade_moment"), c.Time("settlement_date")));
    } else if (data.tableName == u"Trade" && data.classTag == u"class_CTradeItem") {
        bid_.status.clear();
        ask_.status.clear();
        ask_.entry->current.price = c.Decimal<BCD_PRICE>("price");
        ask_.entry->current.qty = c.Decimal<BCD_QUANTITY>("qty");
    } else if (data.tableName == u"Issue" && data.classTag == u"Alert") {
        bid_.entry->current.price = c.Decimal<BCD_PRICE>("bid_inside_price");
        bid_.entry->current.qty = c.Decimal<BCD_QUANTITY>("bid_inside_size");
        ask_.entry->current.price = c.Decimal<BCD_PRICE>("ask_inside_price");
        ask_.entry->current.qty = c.Decimal<BCD_QUANTITY>("ask_inside_size");
    }
    // A side not filled from an order row takes its validity from the list. The filled side is
    // passed over, so its leave stays exactly as the row gave it.
    for (Side* s : {&bid_, &ask_}) {
        if (s->bid ? bidFilled : askFilled) continue;
        std::intptr_t leave = s->entry->current.leave;
        s->validity->Exchange(true, leave);
        s->entry->current.leave = static_cast<int>(leave);
    }
    LoadSides(changed, bidHas, askHas, loadBid, loadAsk);
    live_ = wasLive;
    LoadControls();
    setFocus();
    return 1;
}

// ---- The Quote Update page ------------------------------------------------------------------------

QStringList CQuoteUpdateDlg::QuotableIssues()
{
    // The base constructor already calls this through issues_ while the derived part does not
    // exist yet. That works because it is static and uses the global cache alone. Without the
    // cache the list is empty.
    QStringList out;
    if (!theIssueCache) return out;
    DSLockGuard lock(theIssueCache->GetManager(), "CQuoteUpdateDlg::QuotableIssues");
    for (std::int32_t i = 0; i < theIssueCache->GetRowCount(); ++i) {
        const IssueRow& r = theIssueCache->RowAt(i);
        if (IsQuotableIssue(r)) out << r.name;
    }
    return out;
}

CQuoteUpdateDlg::CQuoteUpdateDlg(QWidget* parent, DSConnectionManager& manager)
    : CQuoteDlg(&CQuoteUpdateDlg::QuotableIssues, FEW_DROPTARGET, parent, manager)
{
    helpId_ = 15;
    // Applies to the memo fields of both sides, which the base constructor has made by now.
    SetMemoLimit(MemoLimit);
}

bool CQuoteUpdateDlg::MatchData(const DataTransferObject* source, int keyState, int x, int y)
{
    // The base page's own test comes first, so a row it turns down is not opened here.
    if (!CFECurDlg::MatchData(source, keyState, x, y)) return false;
    // Only an instrument the page quotes, matched whole: a prefix of a listed name could bring in an
    // instrument that must not be quoted from here.
    const QStringList issues = QuotableIssues();
    return ConsumeDataObject(source, [&issues](CFEDataObject& d) {
               // The name is looked up in the same order as in ConsumeData, so the instrument
               // tested here is the one that would be taken there. A row without either name is
               // turned down.
               QString name = DataCells{d}.Text("issue_name");
               if (name.isEmpty()) name = DataCells{d}.Text("name");
               return !name.isEmpty() && issues.contains(name) ? 1 : 0;
           }) != 0;
}

void RegisterQuoteDialogs()
{
    RegisterLowerTabPage(QStringLiteral(" Quote Update  "), [](const LowerTabContext& context) -> CFECurDlg* {
        // The page is made without a parent and placed in the strip before Create runs. As a child
        // of the strip it is then deleted together with it.
        auto* page = new CQuoteUpdateDlg();
        page->setParent(context.strip, Qt::Widget);
        page->Create();
        return page;
    });
}
