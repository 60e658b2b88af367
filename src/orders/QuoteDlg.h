#pragma once
// The two-sided quote page: the login firm's bid and ask in one instrument, each entered, changed
// and withdrawn on its own or both at once (CQuoteDlg), in its one concrete form, the " Quote Update "
// page of the lower tab strip (CQuoteUpdateDlg), which brings its own instrument list.
//
// Each side is a QuoteEntrySide (the order being edited, the own order it was loaded from, the
// firm's own orders on that side) plus what the page keeps for it: its settlement pair list, its
// validity list, its server flag, its pending mark and its status text. A side that was sent is
// followed on the server by a single-order source: when the order goes (traded or withdrawn
// elsewhere) the side is cleared. The requests are QuoteRequest's. The rules that depend only on
// the instrument come first and are free of widgets.
#include "FeDialog.h"
#include "IssueRow.h"
#include "OrderEntry.h"
#include "OrderQuoteCaches.h"
#include "PickLists.h"
#include "QuoteRequest.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CommServSession;
class CValidityList;
class NumericEdit;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class SettlPairOrderCache;

// ---- Rules ---------------------------------------------------------------------------------------

// The page quotes named instruments that are neither traded through the check service (type 0x4)
// nor auctions.
bool IsQuotableIssue(const IssueRow& row);
// Why a typed instrument is not taken by the page (the instrument as the tables know it, nullopt
// when they do not): unknown, traded through the check service, or auctioned. Empty when the page
// may take it.
QString QuoteIssueRefusal(const QString& typed, const std::optional<IssueRow>& issue);

// What the instrument decides on the page.
struct QuoteIssueKind {
    bool known = false;
    bool repo = false;
    bool backServ = false;     // type 0x8 and 0x800: orders to the back server
    bool forcePaycond = false; // both pay conditions take `paycond`
    QString paycond;           // "B" for a repo, the settlement currency's letter for back-server
    bool forceDays = false;    // both settlement-days texts take `days`
    QString days;              // "P" for back-server
    bool secondQty = false;    // the reserved quantities may be entered
    bool limits = false;       // the limit pop-up: type 0x4, 0x100 or 0x800
};
// `currencyLetter` is the pay-condition letter of the instrument's settlement currency (empty when
// no pay condition has it: the side then stays without one and is refused when sent).
QuoteIssueKind QuoteIssueKindOf(const std::optional<IssueRow>& issue, const QString& currencyLetter);

// The settlement-days choices: " ", then "0" to "99" for a repo; otherwise the settlement codes'
// first letters (B, C, E and V only on the "BONDE" listing) and "0" to "10".
QStringList QuoteDaysChoices(bool repo, const QString& lstg, const QStringList& depoNames);

// ---- The page ------------------------------------------------------------------------------------

struct QuoteDlgLookups {
    QuoteRequestLookups request;
    std::function<QStringList()> payConditions; // names offered (the list without "PCT")
    std::function<QStringList()> depoNames;     // settlement codes (without "KIV" and "T+N")
    static QuoteDlgLookups Live();
};

class CQuoteDlg : public CFECurDlg {
public:
    // `issues` gives the instruments the combo offers (the page's instrument list).
    CQuoteDlg(std::function<QStringList()> issues, std::uint32_t flags, QWidget* parent = nullptr,
              DSConnectionManager& manager = TheDSConnectionManager());
    ~CQuoteDlg() override;

    void SetLookups(QuoteDlgLookups lookups);
    void SetSession(CommServSession* session) { session_ = session; }
    // The instrument and pay-condition lists from their sources; run when the page is shown and
    // each time the instrument list opens.
    void FillLookupLists();

    // One side as the page keeps it.
    struct Side {
        bool bid = true;
        std::unique_ptr<QuoteEntrySide> entry;
        std::unique_ptr<SettlPairOrderCache> pairs;
        std::unique_ptr<CValidityList> validity;
        std::int32_t serverFlag = -1;
        bool pending = false;
        bool followedSeen = false; // the followed order's row has been seen on the server
        QString status;
        // Controls.
        NumericEdit* price = nullptr;
        NumericEdit* qty = nullptr;
        NumericEdit* resQty = nullptr;
        QComboBox* paycond = nullptr;
        QComboBox* days = nullptr;
        QComboBox* pair = nullptr;
        QComboBox* validityCombo = nullptr;
        QLineEdit* memo = nullptr;
        QLabel* statusLabel = nullptr;
        QPushButton* best = nullptr;
        QPushButton* ownOrders = nullptr;
        QPushButton* remove = nullptr;
        QPushButton* reset = nullptr;
        QPushButton* removeReset = nullptr;
        QPushButton* customer = nullptr;
        QPushButton* backServOnly = nullptr;
        std::vector<QPushButton*> steps;
        std::vector<QWidget*> group; // the controls of the side (for the focused side's commands)
        QWidget* box = nullptr;      // the side's controls, placed beside or below the other side
    };
    Side& Bid() { return bid_; }
    Side& Ask() { return ask_; }
    const QString& Instrument() const { return instrument_; }
    const QString& InstrumentTitle() const { return title_; }

    // As wide as one side: a narrower page puts the ask below the bid rather than scroll sideways.
    QSize GetPreferredSize() override;
    // Whether the sides stand one below the other (the page is narrower than both side by side).
    bool SidesStacked() const { return stacked_; }
    QString GetSettingsKey() override { return QStringLiteral("CQuoteDlg"); }
    void OnCancel() override; // Esc: clears the page, which stays open
    bool UpdateData(bool saveAndValidate) override;
    const DropAcceptEntry* GetAcceptTable() override;
    int ConsumeData(CFEDataObject& data, int x, int y) override;

    // Commands.
    void OnIssueChosen();                    // 5127
    void ChooseInstrument(const QString& name);
    void OnSendBoth();                       // 1043
    void OnSendBothNew();                    // 5160
    void OnDeleteSide(bool bid);             // 5689 / 1006
    void OnResetSide(bool bid);              // 5070 / 5069
    void OnDeleteResetSide(bool bid);        // 5071 / 5072
    void OnBestPrice(bool bid);              // 5040 / 5039
    void OnPriceStep(bool bid, int step);    // 5042-5047 / 5019-5024
    void OnOwnOrders(bool bid);              // 5674 / 5675: the pick list
    void OnPickQuote(std::uint32_t id, std::intptr_t letter); // UM_PICKQUOTE
    void OnLimits();                         // 5685
    void OnSingleOrderChanged(const void* source, std::intptr_t change); // UM_ROWCHANGED
    void OnFavouriteCommand(unsigned id);    // 6050-6069
    void ClearAll();
    CPickListWnd* PickList() const { return pickList_.data(); }

protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    // Esc while a pick list is open closes the list, not the page's contents.
    void keyPressEvent(QKeyEvent* e) override;
    // The memo edits' length (the page's limit).
    void SetMemoLimit(int characters);

private:
    void BuildControls();
    void BuildSide(Side& s);
    // The sides beside each other, or the ask below the bid.
    void PlaceSides(bool stacked);
    int SideBySideWidth() const;
    void FollowLoaded();
    void ReadControls();
    void LoadControls(); // ApplyIssueKind, then the sides into the controls
    void ApplyIssueKind();
    void EnableControls(bool on);
    void FillPairs(Side& s, const std::optional<IssueRow>& issue);
    void FillDays(Side& s, const std::optional<IssueRow>& issue);
    void RoundPrices(const std::optional<IssueRow>& issue);
    void RefreshIssueTitle();
    void ResetSide(Side& s);
    void ReloadOwnOrders(bool bid, bool ask);
    void LoadSides(bool issueChanged, bool bidHasNumber, bool askHasNumber, bool loadBid, bool loadAsk);
    void TakeOwnOrder(Side& s); // the side's loaded own order into the page (validity, pair)
    void SelectDefaultValidity(Side& s);
    void SetSideCustomer(Side& s, const QString& text);
    void SendSide(Side& s, char action);
    void Follow(Side& s, std::uint32_t id);
    Side* FocusedSide();
    QString DefaultDays(const std::optional<IssueRow>& issue) const;
    std::optional<IssueRow> Issue() const;
    void UpdateOwnOrderButtons();

    std::function<QStringList()> issues_;
    QuoteDlgLookups lookups_;
    CommServSession* session_ = nullptr;
    Side bid_;
    Side ask_;
    SingleBidSource bidSingle_;
    SingleAskSource askSingle_;
    OwnBidPickCache bidPicks_;
    OwnAskPickCache askPicks_;
    QPointer<CPickListWnd> pickList_;
    QPointer<QWidget> pickFocus_;
    QString instrument_;
    QString title_;
    QString scratch_;
    QString message_;
    bool live_ = false;
    bool repo_ = false;
    bool backServ_ = false;

    QComboBox* issueCombo_ = nullptr;
    QLabel* titleLabel_ = nullptr;
    QLabel* messageLabel_ = nullptr;
    QPushButton* limits_ = nullptr;
    QPushButton* favInstruments_ = nullptr;
    QPushButton* sendBoth_ = nullptr;
    QPushButton* sendNew_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* control1005_ = nullptr;
    class QScrollArea* scroll_ = nullptr; // a page lower than its content scrolls down
    QWidget* content_ = nullptr;
    class QGridLayout* grid_ = nullptr;
    bool stacked_ = false;
};

// The " Quote Update " page: the quote dialog over the instruments it may quote, accepting drops.
class CQuoteUpdateDlg final : public CQuoteDlg {
public:
    static constexpr int MemoLimit = 31;
    explicit CQuoteUpdateDlg(QWidget* parent = nullptr, DSConnectionManager& manager = TheDSConnectionManager());
    std::uint16_t GetCommandId() override { return 5311; }
    // The Window menu's item, with the key that shows the page.
    QString GetTitle() override { return QStringLiteral("Quote Update\tF3"); }
    // Pasted or dropped data matches when its "issue_name" is exactly one of the page's instruments.
    bool MatchData(const DataTransferObject* source, int keyState, int x, int y) override;

    // The names of the theIssueCache rows the page quotes.
    static QStringList QuotableIssues();
};

// The page joins the lower tab strip under " Quote Update  ".
void RegisterQuoteDialogs();
