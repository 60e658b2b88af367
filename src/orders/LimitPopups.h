#pragma once
// The limit pop-ups of the order dialogs: how much the firm may still spend or sell next to the
// order being entered - the money on the settlement pair's bank account ("Money", buying sides),
// the securities on its depository account ("Securities", selling sides) or, for instruments traded
// through the back server, the firm's legal limit ("Limit"). The quote dialog's variant shows only
// the legal limit.
//
// LimitPopupState is the widget-free part: the texts of the pop-up's controls and the two
// one-row sources it watches (a legal-limit row and an asset row), refreshed under the
// Data-Server lock. CLimitPopupWnd is the thin window: placed with its bottom-left corner on the
// anchor, refreshed on UM_ROWCHANGED from its own sources, closed by Esc or when it loses
// activation, deleted when closed.
#include "AssetCaches.h"
#include "FeWindow.h"
#include "LegalLimitCache.h"
#include "WindowTarget.h"

#include <QDialog>
#include <QPoint>
#include <QString>

#include <array>
#include <cstdint>

class NumericEdit;
class QuoteEntrySide;
class QLineEdit;
class QLabel;

enum class LimitPopupKind {
    Money,      // the buy order dialog
    Securities, // the sell order dialog
    Limit,      // the two-sided quote dialog: legal limit only
};

// Control ids of the pop-ups.
constexpr int IDC_LIMIT_ACCOUNTS = 5406;
constexpr int IDC_LIMIT_AMOUNT1 = 5407;
constexpr int IDC_LIMIT_AMOUNT4 = 5410;
constexpr int IDC_LIMIT_CURRENCY = 5396;
// The button of the order dialogs that opens a pop-up.
constexpr int IDC_LIMITS_BUTTON = 5685;

// The one-row legal-limit source of a pop-up.
using FirmLegalLimitCache = LegalLimitCache;

class LimitPopupState {
public:
    // `side` is the order dialog's side (its side and current pay condition are read); null for
    // the quote dialog's variant.
    LimitPopupState(LimitPopupKind kind, const QString& settlPair, const QuoteEntrySide* side, const QString& instrument,
                    DSConnectionManager& manager = TheDSConnectionManager());
    ~LimitPopupState();

    // Where the sources post UM_ROWCHANGED.
    void SetOwner(WindowId owner) { owner_ = owner; }

    // Takes the Data-Server lock and recomputes every text; starts watching the rows shown.
    void Refresh();
    // A UM_ROWCHANGED from one of the two own sources refreshes (true); others are ignored.
    bool OnRowChanged(const void* source);

    bool IsBuyingSide() const;
    LimitPopupKind Kind() const { return kind_; }

    QString title;
    QString accounts;                 // control 5406
    std::array<QString, 4> amounts;   // controls 5407 to 5410, plain number texts
    QString unshown;                  // kept, not shown
    QString currency;                 // control 5396 (the money pop-up of a buying side)
    // The caption of each amount: the asset's free, blocked, both and initial amounts, or, while a
    // legal limit shows, its free, total and initial amounts (5408 has none and is not shown).
    std::array<QString, 4> captions;

    FirmLegalLimitCache& LimitSource() { return limitSource_; }
    AssetCache& AssetSource() { return assetSource_; }

private:
    void ClearAll();
    void ClearAmounts();
    void SetCaptions(bool legalLimit);
    // Step 3: the legal limit of the login firm.
    void ShowLegalLimit();

    const LimitPopupKind kind_;
    const QString settlPair_;
    const QuoteEntrySide* side_;
    const QString instrument_;
    DSConnectionManager& manager_;
    WindowId owner_ = 0;
    FirmLegalLimitCache limitSource_;
    AssetCache assetSource_;
};

// The pop-up window. Owns itself: it is deleted when it closes.
class CLimitPopupWnd final : public FeWindowOf<QDialog> {
public:
    // Made hidden; Open places and shows it.
    CLimitPopupWnd(LimitPopupKind kind, const QString& settlPair, const QuoteEntrySide* side, const QString& instrument,
                   QWidget* parent, DSConnectionManager& manager = TheDSConnectionManager());
    ~CLimitPopupWnd() override;

    // Refreshes, puts the bottom-left corner on the anchor (screen coordinates), shows.
    void Open(const QPoint& anchor);
    LimitPopupState& State() { return state_; }
    // The texts into the controls; amounts grouped as the numeric edits show them.
    void Load();
    // The caption beside a control (5406 to 5410, 5396) and the title shown on top of the pop-up,
    // which has no title bar.
    QString CaptionOf(int controlId) const;
    QString ShownTitle() const;

protected:
    void changeEvent(QEvent* e) override;

private:
    LimitPopupState state_;
    QLabel* title_;
    QLabel* accountsCaption_;
    QLineEdit* accounts_;
    std::array<QLabel*, 4> amountCaptions_{};
    std::array<NumericEdit*, 4> amounts_{};
    QLabel* currencyCaption_;
    QLabel* currency_;
};
