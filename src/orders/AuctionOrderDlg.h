#pragma once
// The auction order dialog (5400): the firm's bids in the primary auction of an instrument, entered,
// changed and withdrawn as checked MsgOrder 'B' requests; the firm's bids on the instrument listed
// in the bids pane below (`CIPOBidsPane` over the AuctionOrder's bid cache). The instrument combo
// lists the dialog's own AuctionIssueCache, the customer combo its SettlPairOrderCache (the pairs of
// the chosen instrument that the customers filter admits).
#include "AuctionBid.h"
#include "AuctionSide.h"
#include "FeDialog.h"
#include "ListPane.h"

#include "CommServ.h"

#include <memory>

class AssetCache;
class AuctionIssueCache;
class LookupComboBox;
class SettlPairOrderCache;
class NumericEdit;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class CIPOBidsPane final : public CListPaneWnd {
public:
    static constexpr std::uint32_t Style = 5;
    static constexpr int ControlId = 5334;
    explicit CIPOBidsPane(AuctionBuyQuoteCache& bids);
    // The third column reads "Yield" in a yield auction (the bids' prices are yields), else "Price".
    void ShowYieldCaption(bool yield);
    QString PriceCaption() const;
};

class CIPODlg : public CFECurDlg {
public:
    static constexpr unsigned Command = 5400;

    explicit CIPODlg(QWidget* parent = nullptr, DSConnectionManager& manager = TheDSConnectionManager());
    ~CIPODlg() override;

    void SetLookups(AuctionLookups lookups) { lookups_ = std::move(lookups); }
    void SetSession(CommServSession* session) { session_ = session; }

    QString GetSettingsKey() override { return QStringLiteral("CIPODlg"); }
    QString GetTitle() override { return QStringLiteral("Auction Order"); }
    QSize GetPreferredSize() override { return {760, 560}; }
    void OnOK() override { EndDialog(QDialog::Accepted); }
    void OnCancel() override { EndDialog(QDialog::Rejected); }

    void OnIssueChosen();
    void OnSettlPairChosen();
    void OnModeChosen(int market);
    void OnEdited();
    // A bid of the list became current: it is loaded for change or withdrawal.
    void OnItemActivated(std::int32_t index);
    // A bid or the money asset changed on the server.
    void OnRowChanged(std::uintptr_t source, std::intptr_t change);
    // 5359 'N', 5189 'U', 6018 'D'.
    void Send(char action);
    // 1036.
    void OnClear();

    AuctionOrder& Order() { return order_; }
    CIPOBidsPane* Pane() const { return pane_; }
    QComboBox* IssueBox() const;
    QComboBox* PairBox() const;
    AuctionIssueCache& Issues() { return *issues_; }
    SettlPairOrderCache& Pairs() { return *pairs_; }
    QPushButton* NewButton() const { return new_; }
    QPushButton* UpdateButton() const { return update_; }
    QPushButton* DeleteButton() const { return delete_; }
    QString Status() const;
    QString KindText() const;
    const AuctionBidForm& Form() const { return form_; }
    void SetPrice(const QString& price, const QString& quantity);

private:
    void BuildControls();
    void ReadControls();
    void ShowForm();
    void ShowIssue();
    void RecalcMoney();
    void FillPairs();
    // The chosen pair's currency as the customer list holds it; empty when it is not there.
    QString PairCurrency() const;
    std::optional<IssueRow> Issue() const;
    AuctionLookups lookups_;
    CommServSession* session_ = nullptr;
    AuctionOrder order_;
    AuctionBidForm form_;
    QString kind_;
    bool muted_ = true;
    std::unique_ptr<AssetCache> money_;
    std::unique_ptr<AuctionIssueCache> issues_;
    std::unique_ptr<SettlPairOrderCache> pairs_;
    CIPOBidsPane* pane_ = nullptr;
    LookupComboBox* issue_ = nullptr;
    LookupComboBox* pair_ = nullptr;
    QRadioButton* limit_ = nullptr;
    QRadioButton* market_ = nullptr;
    NumericEdit *price_ = nullptr, *yield_ = nullptr, *quantity_ = nullptr, *amount_ = nullptr, *maxAmount_ = nullptr,
                *marketAmount_ = nullptr;
    QCheckBox* allOrNone_ = nullptr;
    QLineEdit* memo_ = nullptr;
    QPushButton *new_ = nullptr, *update_ = nullptr, *delete_ = nullptr;
    QLabel* status_ = nullptr;
};

// The main window's 5400 runs the dialog.
void RegisterAuctionOrderDialog();
