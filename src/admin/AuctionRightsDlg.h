#pragma once
// The auction participation rights (5401): which firms may sell in the auction of an instrument and
// which may not buy. Rights are rows of "RightSale" changed by MsgRightSale (type 21) requests to
// the back server; the dialog queues firms as sellers or purchase bars and sends them on Apply.
#include "FeDialog.h"
#include "MsgBodies.h"
#include "RightSaleCache.h"

#include "CommServ.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class CListPaneWnd;
class FirmByNameCache;
class QComboBox;
class QLabel;

// One request of the dialog.
struct RightRequest {
    char action = 'N';
    std::uint32_t id = 0;
    std::uint32_t issueId = 0;
    QString issueName;
    std::uint32_t firmId = 0;
    QString firmName;
    char sale = 'N';
    char purchase = 'N';
};

// A firm's row of the instrument, when it has one.
struct ExistingRight {
    std::uint32_t id = 0;
    char sale = 'N';
    char purchase = 'N';
};

// A queued purchase bar: no purchase; sale 'Y' when the firm is also a queued seller, else the
// existing row's sale flag ('N' for a firm without a row). 'U' with the row's id, or 'N' with id 0.
RightRequest PlanPurchaseBar(std::uint32_t issueId, const QString& issue, std::uint32_t firmId, const QString& firm,
                             bool alsoSeller, const std::optional<ExistingRight>& existing);
// A queued seller: sale 'Y'; purchase 'N' when the firm is also a queued bar, else the existing
// row's purchase flag ('Y' for a firm without a row).
RightRequest PlanSeller(std::uint32_t issueId, const QString& issue, std::uint32_t firmId, const QString& firm,
                        bool alsoBar, const std::optional<ExistingRight>& existing);
MsgRightSale RightSaleBody(const RightRequest& request);
// The key bound "<issue id>" 0x01 "<flag>".
std::string RightBound(std::uint32_t issueId, char flag);

// The sale or purchase rights of one instrument and one flag.
class RightsOfIssueCache final : public RightSaleCache {
public:
    // byPurchase: keys "issueID,r_purchase", else "issueID,r_sale".
    RightsOfIssueCache(bool byPurchase, bool useSemaphores, DSConnectionManager& manager = TheDSConnectionManager());
    ~RightsOfIssueCache() override;
    // Both bounds (issue, flag) or from (issue, low) to (issue, high); opens Dynamic.
    void Select(std::uint32_t issueId, char low, char high);
    const char* GetRangeLow(char* buffer) override;
    const char* GetRangeHigh(char* buffer) override;
    std::vector<RightSaleRow> Rows();

protected:
    const char* GetKeyList() const override { return byPurchase_ ? "issueID,r_purchase" : "issueID,r_sale"; }

private:
    bool byPurchase_;
    std::string low_, high_;
};

// A local list of queued firms: id the firm id, order key the firm name.
class PendingRightsCache final : public ParticipantListCache {
public:
    PendingRightsCache();
    ~PendingRightsCache() override;
    bool Add(std::uint32_t firmId, const QString& firm, std::uint32_t issueId, const QString& issue);
    bool Has(const QString& firm);
    void Remove(const QString& firm);
    void Mark(const QString& firm, char mark, const QString& text);
    void Empty();
    std::vector<ParticipantRow> Rows();
};

class CIPOParticipDlg : public CFECurDlg {
public:
    static constexpr unsigned Command = 5401;

    explicit CIPOParticipDlg(QWidget* parent = nullptr);
    ~CIPOParticipDlg() override;

    void SetSession(CommServSession* session) { session_ = session; }
    QString GetSettingsKey() override { return QStringLiteral("CIPOParticipDlg"); }
    QString GetTitle() override { return QStringLiteral("Auction Participation Rights"); }
    QSize GetPreferredSize() override { return {820, 520}; }
    void OnOK() override { EndDialog(QDialog::Accepted); }
    void OnCancel() override { EndDialog(QDialog::Rejected); }

    void OnIssueChosen();
    void OnCommand(unsigned id);
    // 5418: the queued firms are sent.
    void OnApply();

    QComboBox* IssueBox() const { return issue_; }
    QString Status() const;
    RightsOfIssueCache& Sellers() { return *sellers_; }
    RightsOfIssueCache& NoPurchase() { return *noPurchase_; }
    PendingRightsCache& PendingBars() { return *bars_; }
    PendingRightsCache& PendingSellers() { return *pendingSellers_; }
    CListPaneWnd* FirmsPane() const { return panes_[2]; }
    CListPaneWnd* NoPurchasePane() const { return panes_[4]; }
    // Sends one request; true when the server carried it out.
    bool Send(RightRequest& request);

private:
    std::optional<RightSaleRow> CurrentOf(int pane, RightsOfIssueCache& cache);
    QString issueName_;
    std::uint32_t issueId_ = 0;
    CommServSession* session_ = nullptr;
    std::unique_ptr<FirmByNameCache> firms_;
    std::unique_ptr<RightsOfIssueCache> sellers_, noPurchase_, all_;
    std::unique_ptr<PendingRightsCache> pendingSellers_, bars_;
    CListPaneWnd* panes_[5] = {};
    std::int32_t current_[5] = {-1, -1, -1, -1, -1};
    QComboBox* issue_ = nullptr;
    QLabel* fullName_ = nullptr;
    QLabel* status_ = nullptr;
};

void RegisterAuctionRightsDialog();
