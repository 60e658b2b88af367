/*
 * Works out how much the login firm may still spend or sell and shows it in a small window.
 * Refresh looks up the instrument, then takes one of two routes: the legal-limit row for
 * back-server trading, or an asset row whose key is built from the settlement pair, the pay
 * condition and the side. The id of the row found becomes the filter of a one-row source, which
 * reports later changes to the owner window. That window asks OnRowChanged, then runs Load to copy
 * the texts into the controls. SetOwner must precede the first Refresh, which passes the owner on.
 */
#include "LimitPopups.h"

#include "ColorTable.h"
#include "CurrencyLists.h"
#include "GlobalCaches.h"
#include "IssueCache.h"
#include "IssueRow.h"
#include "NumericEdit.h"
#include "OrderEntry.h"
#include "RegistryCaches.h"
#include "SettlPairCaches.h"
#include "SettlPairRow.h"
#include "TradeSupport.h"
#include "WindowMessages.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include <algorithm>
#include <cstring>

using namespace vorna::detail;

namespace {

QString AmountText(const BcdNumber<BCD_AMOUNT>& amount, int decimals) { return DecimalText(amount, decimals); }

// A fixed 8-bit field of a key row, cut to fit and zero-filled.
template <std::size_t N>
void PutField(char (&field)[N], const char* text)
{
    // Clearing first also supplies the terminator: at most N - 1 bytes are copied, so the last one
    // stays zero. With N = 4 the text "ABCDE" is stored as "ABC" and a zero; a null text leaves
    // the field empty.
    std::memset(field, 0, N);
    if (text)
        std::memcpy(field, text, std::min(std::strlen(text), N - 1));
}

template <std::size_t N>
void PutField(char (&field)[N], const QString& text)
{
    PutField(field, NarrowText(text).c_str());
}

} // namespace

LimitPopupState::LimitPopupState(LimitPopupKind kind, const QString& settlPair, const QuoteEntrySide* side,
                                 const QString& instrument, DSConnectionManager& manager)
    : kind_(kind), settlPair_(settlPair), side_(side), instrument_(instrument), manager_(manager),
      limitSource_(false, manager), assetSource_(manager)
{
    // The quote dialog's pop-up only ever shows the legal limit: it is titled so from the start.
    if (kind_ == LimitPopupKind::Money) title = QStringLiteral("Money");
    else if (kind_ == LimitPopupKind::Securities) title = QStringLiteral("Securities");
    else title = QStringLiteral("Limit");
    // Set here as well as in Refresh, so the captions are right even before the first refresh.
    SetCaptions(kind_ == LimitPopupKind::Limit);
}

void LimitPopupState::SetCaptions(bool legalLimit)
{
    // The empty second caption is what makes Load hide the second amount of a legal limit.
    if (legalLimit)
        captions = {QStringLiteral("Free"), QString(), QStringLiteral("Total"), QStringLiteral("Initial")};
    else
        captions = {QStringLiteral("Free"), QStringLiteral("Blocked"), QStringLiteral("Free and blocked"),
                    QStringLiteral("Initial")};
}

LimitPopupState::~LimitPopupState() = default;

// Without a side, as in the quote dialog's variant, the answer is no.
bool LimitPopupState::IsBuyingSide() const { return side_ && side_->IsBuyingSide(); }

void LimitPopupState::ClearAmounts()
{
    // The accounts and the currency stay: they come from the settlement pair and hold even when no
    // asset row is found.
    for (QString& a : amounts) a.clear();
    unshown.clear();
}

void LimitPopupState::ClearAll()
{
    accounts.clear();
    ClearAmounts();
    currency.clear();
}

void LimitPopupState::ShowLegalLimit()
{
    title = QStringLiteral("Limit");
    SetCaptions(true);
    // The row goes in with just the firm as its key and comes back filled. Refresh, the caller,
    // already holds the Data-Server lock.
    LegalLimitRow row(LoginFirm());
    if (theLegalLimitCache && theLegalLimitCache->FindByKey(row)) {
        amounts[0] = AmountText(row.free, 2);
        amounts[1].clear();
        amounts[2] = AmountText(row.totalCC, 2);
        amounts[3] = AmountText(row.freeCC, 2);
        limitSource_.SetFilter(row.id, owner_);
    } else {
        for (QString& a : amounts) a.clear();
    }
}

void LimitPopupState::Refresh()
{
    // Held over the whole lookup chain, so that the instrument, pair and asset texts come from one
    // state of the caches.
    DSLockGuard lock(manager_, "LimitPopupState::Refresh");
    // An earlier refresh may have gone through ShowLegalLimit, which changes the captions; the
    // asset route needs its own ones back.
    SetCaptions(kind_ == LimitPopupKind::Limit);
    IssueRow issue(instrument_);
    if (instrument_.isEmpty() || !issue.Fetch()) {
        ClearAll();
        return;
    }
    if (kind_ == LimitPopupKind::Limit) {
        if (issue.IsBackServTrading()) ShowLegalLimit();
        return;
    }
    const bool buying = IsBuyingSide();
    SettlPairRow pair(settlPair_, LoginFirm());
    const bool pairFound = theSettlPairCache && theSettlPairCache->FindByKey(pair);
    if (!pairFound) pair = SettlPairRow(); // empty codes: the asset is still looked for
    // A buyer sees the pair's bank accounts, a seller the instrument's depository accounts;
    // without a pair neither is shown.
    if (pairFound) accounts = buying ? FixedText(pair.bank_accounts) : issue.depo_accounts;
    else accounts.clear();
    if (kind_ == LimitPopupKind::Money && buying) currency = pairFound ? FixedText(pair.curr_code) : QString();

    // The accounts and currency are already set at this point, so a legal limit still shows beside
    // them.
    if (issue.IsBackServTrading()) {
        ShowLegalLimit();
        return;
    }

    // The asset row of the login firm that the order draws on.
    const QString paycond = side_ ? side_->current.paycond : QString();
    // The entry found supplies item_value, which names the money asset in a buyer's key below.
    RegistryItemRow entry(QStringLiteral("bl_pay_condition"), paycond, QString(), 0);
    const bool entryFound = thePayConditionCache && thePayConditionCache->FindByKey(entry);
    // A buyer also needs a pay condition that is not empty, because the entry's value goes into
    // the key. A seller's key uses the instrument's name instead, so there it is enough that the
    // entry exists.
    if (!entryFound || (buying && paycond.isEmpty())) {
        ClearAmounts();
        return;
    }
    AssetRow key;
    PutField(key.firm_name, LoginFirm());
    key.active_type = buying ? 'M' : 'I';
    // The two sides fill the same key fields from different halves of the pair: bank code, number
    // and accounts for money, depository ones for securities.
    if (buying) {
        PutField(key.i_code, ""); // a money holding has no account code
        PutField(key.name, entry.item_value);
        PutField(key.code, pair.bank_code);
        PutField(key.acct_num, pair.bank_num);
        PutField(key.accounts, pair.bank_accounts);
    } else {
        PutField(key.name, instrument_);
        PutField(key.code, pair.depo_code);
        PutField(key.acct_num, pair.depo_num);
        PutField(key.accounts, pair.depo_accounts);
        PutField(key.i_code, "AR1");
    }
    // A hit fills the key with the whole row, which is where the amounts below come from.
    if (!theAssetCache || !theAssetCache->FindByKey(key)) {
        ClearAmounts();
        return;
    }
    // Money shows two decimals, securities are whole pieces.
    const int decimals = buying ? 2 : 0;
    amounts[0] = AmountText(key.free, decimals);
    amounts[1] = AmountText(key.blocked, decimals);
    BcdNumber<BCD_AMOUNT> total;
    // The sum is made on the packed decimals, so it is exact: 100.00 free and 25.50 blocked give
    // 125.50. Any result but R_SUCCESS leaves the field blank.
    if (BcdAdd(total.data(), BCD_AMOUNT, key.free.data(), BCD_AMOUNT, key.blocked.data(), BCD_AMOUNT) == R_SUCCESS)
        amounts[2] = AmountText(total, decimals);
    else
        amounts[2].clear(); // never a wrong sum
    amounts[3] = AmountText(key.initial, decimals);
    assetSource_.SetFilter(key.id, owner_);
}

bool LimitPopupState::OnRowChanged(const void* source)
{
    // The sources are told apart by address alone; false lets the window skip its Load.
    if (source != &limitSource_ && source != &assetSource_) return false;
    Refresh();
    return true;
}

// ---- the window ---------------------------------------------------------------------------------

CLimitPopupWnd::CLimitPopupWnd(LimitPopupKind kind, const QString& settlPair, const QuoteEntrySide* side,
                               const QString& instrument, QWidget* parent, DSConnectionManager& manager)
    : FeWindowOf<QDialog>(parent, Qt::Popup), state_(kind, settlPair, side, instrument, manager)
{
    // The window has to be made with new, and a pointer to it is no good once it has closed.
    setAttribute(Qt::WA_DeleteOnClose);
    state_.SetOwner(Id());
    auto* grid = new QGridLayout(this);
    // A pop-up has no title bar: its title heads it.
    title_ = new QLabel(this);
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    grid->addWidget(title_, 0, 0, 1, 2);
    const auto caption = [this](const QString& text) {
        auto* label = new QLabel(text, this);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        return label;
    };
    accountsCaption_ = caption(QStringLiteral("Accounts:"));
    accounts_ = new QLineEdit(this);
    accounts_->setObjectName(QString::number(IDC_LIMIT_ACCOUNTS));
    accounts_->setReadOnly(true);
    grid->addWidget(accountsCaption_, 1, 0);
    grid->addWidget(accounts_, 1, 1);
    // The legal limit of the quote dialog's pop-up has no accounts.
    accountsCaption_->setVisible(kind != LimitPopupKind::Limit);
    accounts_->setVisible(kind != LimitPopupKind::Limit);
    // The ids run on from the first one: i = 3 gives 5410, which is IDC_LIMIT_AMOUNT4.
    for (int i = 0; i < 4; ++i) {
        amountCaptions_[i] = caption(QString());
        amounts_[i] = new NumericEdit(this);
        amounts_[i]->setObjectName(QString::number(IDC_LIMIT_AMOUNT1 + i));
        amounts_[i]->setReadOnly(true);
        amounts_[i]->setAlignment(Qt::AlignRight);
        grid->addWidget(amountCaptions_[i], 2 + i, 0);
        grid->addWidget(amounts_[i], 2 + i, 1);
    }
    currencyCaption_ = caption(QStringLiteral("Currency:"));
    currency_ = new QLabel(this);
    currency_->setObjectName(QString::number(IDC_LIMIT_CURRENCY));
    grid->addWidget(currencyCaption_, 6, 0);
    grid->addWidget(currency_, 6, 1);
    // The currency is the money pop-up's, for a buying side.
    const bool currency = kind == LimitPopupKind::Money && state_.IsBuyingSide();
    // Decided once, from the side as it is when the window is made.
    currencyCaption_->setVisible(currency);
    currency_->setVisible(currency);
    HandleMessage(UM_ROWCHANGED, [this](FeMessage& m) {
        if (state_.OnRowChanged(reinterpret_cast<const void*>(m.wparam))) Load();
        return std::intptr_t{0};
    });
}

CLimitPopupWnd::~CLimitPopupWnd() = default;

void CLimitPopupWnd::Open(const QPoint& anchor)
{
    state_.Refresh();
    if (state_.Kind() == LimitPopupKind::Money && state_.IsBuyingSide()) {
        // The pair's currency on the colour of that currency (the button face without one).
        QColor colour = palette().color(QPalette::Button);
        if (theColorTable && !state_.currency.isEmpty()) {
            // The colour number holds red in its lowest byte: 0x0000C0FF gives red 255, green 192
            // and blue 0.
            const std::uint32_t ref = theColorTable->GetColor(10, theColorTable->FindItemIndex(state_.currency));
            colour = QColor(ref & 0xFF, (ref >> 8) & 0xFF, (ref >> 16) & 0xFF);
        }
        QPalette p = currency_->palette();
        p.setColor(QPalette::Window, colour);
        // A label does not paint its Window colour unless it fills its background.
        currency_->setAutoFillBackground(true);
        currency_->setPalette(p);
    }
    Load();
    // After Load, because hiding or showing an amount row changes the size the layout needs.
    adjustSize();
    show();
    // Placed once shown, when the frame's size is known: its bottom-left corner on the anchor.
    move(anchor.x(), anchor.y() - frameGeometry().height());
}

void CLimitPopupWnd::Load()
{
    setWindowTitle(state_.title);
    title_->setText(state_.title);
    accounts_->setText(state_.accounts);
    // "Free" becomes "Free:", while an empty caption stays empty instead of showing a lone colon.
    for (int i = 0; i < 4; ++i) {
        const QString& caption = state_.captions[i];
        amountCaptions_[i]->setText(caption.isEmpty() ? QString() : caption + QLatin1Char(':'));
        // An amount without a caption (the legal limit's 5408) is not shown.
        amountCaptions_[i]->setVisible(!caption.isEmpty());
        amounts_[i]->setVisible(!caption.isEmpty());
        amounts_[i]->SetValueText(state_.amounts[i]);
    }
    currency_->setText(state_.currency);
}

QString CLimitPopupWnd::CaptionOf(int controlId) const
{
    // isVisibleTo asks whether the control would show with the pop-up, so the answer is also right
    // while the pop-up is still hidden.
    if (controlId == IDC_LIMIT_ACCOUNTS) return accountsCaption_->isVisibleTo(this) ? accountsCaption_->text() : QString();
    if (controlId == IDC_LIMIT_CURRENCY) return currencyCaption_->isVisibleTo(this) ? currencyCaption_->text() : QString();
    // Id 5409 gives i = 2, the third amount; ids outside the four amounts give an empty text.
    const int i = controlId - IDC_LIMIT_AMOUNT1;
    if (i < 0 || i >= 4 || !amounts_[i]->isVisibleTo(this)) return QString();
    return amountCaptions_[i]->text();
}

QString CLimitPopupWnd::ShownTitle() const { return title_->text(); }

void CLimitPopupWnd::changeEvent(QEvent* e)
{
    // The base class sees the event first. The close waits for the event loop, so the window is
    // not closed, and with that deleted, inside its own event handler.
    FeWindowOf<QDialog>::changeEvent(e);
    // A click elsewhere closes the pop-up.
    if (e->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow())
        QTimer::singleShot(0, this, [this] { close(); });
}
