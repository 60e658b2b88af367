/*
 * Queues firms as sellers or as barred from purchase for one auction instrument and turns the
 * queues into right-sale requests to the back server. Choosing an instrument clears both queues
 * and points two caches at its sellers and at its firms without purchase right. The buttons either
 * edit the queues, which stay local until Apply, or change existing rows at once. Every request
 * goes through Send, which leaves its result text in the status label; Apply copies that text onto
 * a queued row that failed.
 */
#include "AuctionRightsDlg.h"

#include "AssetRequests.h"
#include "ColumnSets.h"
#include "CurrencyLists.h"
#include "Controls.h"
#include "FirmCache.h"
#include "GlobalCaches.h"
#include "IssueCache.h"
#include "ListPane.h"
#include "OrderLookups.h"
#include "SendRequest.h"
#include "TabPages.h"
#include "VoiceNotices.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include <cstring>

// A bar always sets purchase to 'N'. Sale becomes 'Y' if the firm is also queued as a seller,
// otherwise it keeps the existing value, or 'N' for a new row. Example: existing row 7 with sale
// 'Y' and purchase 'Y' gives an update of id 7 with 'Y' and 'N'.
RightRequest PlanPurchaseBar(std::uint32_t issueId, const QString& issue, std::uint32_t firmId, const QString& firm,
                             bool alsoSeller, const std::optional<ExistingRight>& existing)
{
    RightRequest r{existing ? 'U' : 'N', existing ? existing->id : 0, issueId, issue, firmId, firm, 'N', 'N'};
    r.sale = alsoSeller ? 'Y' : existing ? existing->sale : 'N';
    return r;
}

// The mirror case: sale is always 'Y', and a queued bar wins over the stored purchase flag. A new
// seller without a bar gets purchase 'Y', while an existing row with purchase 'N' keeps it, so
// adding a seller never lifts a bar.
RightRequest PlanSeller(std::uint32_t issueId, const QString& issue, std::uint32_t firmId, const QString& firm,
                        bool alsoBar, const std::optional<ExistingRight>& existing)
{
    RightRequest r{existing ? 'U' : 'N', existing ? existing->id : 0, issueId, issue, firmId, firm, 'Y', 'Y'};
    r.purchase = alsoBar ? 'N' : existing ? existing->purchase : 'Y';
    return r;
}

MsgRightSale RightSaleBody(const RightRequest& request)
{
    // Zero-filled first, so that fields not set below go out as zeros.
    MsgRightSale m{};
    m.msg_action = request.action;
    m.id = request.id;
    m.issueID = request.issueId;
    CutField(m.issue_name, request.issueName);
    m.firmID = request.firmId;
    CutField(m.firm_name, request.firmName);
    m.r_sale = request.sale;
    m.r_purchase = request.purchase;
    return m;
}

// The range key is the issue id in decimal, a byte of value 1, then the flag: issue 42 with 'Y'
// gives "42", byte 1, "Y". The separator marks where the id ends.
std::string RightBound(std::uint32_t issueId, char flag) { return std::to_string(issueId) + '\x01' + flag; }

// ---- caches ------------------------------------------------------------------------------------------

RightsOfIssueCache::RightsOfIssueCache(bool byPurchase, bool useSemaphores, DSConnectionManager& manager)
    : RightSaleCache(useSemaphores, manager), byPurchase_(byPurchase)
{
}

// Closes while the bounds and the range overrides of this class still exist; in the base
// destructor they would be gone.
RightsOfIssueCache::~RightsOfIssueCache() { Close(); }

// Equal flags select the rows with that one flag value; 'N' to 'Y' covers both. The two bounds
// change together under the manager's lock, which is released before the cache is reopened with
// them.
void RightsOfIssueCache::Select(std::uint32_t issueId, char low, char high)
{
    {
        DSLockGuard lock(GetManager(), "RightsOfIssueCache::Select");
        low_ = RightBound(issueId, low);
        high_ = RightBound(issueId, high);
    }
    OpenDynamic();
}

// The buffer is the caller's and must hold the bound plus its terminating zero.
const char* RightsOfIssueCache::GetRangeLow(char* buffer)
{
    std::memcpy(buffer, low_.c_str(), low_.size() + 1);
    return buffer;
}

const char* RightsOfIssueCache::GetRangeHigh(char* buffer)
{
    std::memcpy(buffer, high_.c_str(), high_.size() + 1);
    return buffer;
}

// Returns copies taken under the lock, so a caller can send requests while walking them even if
// the cache changes meanwhile.
std::vector<RightSaleRow> RightsOfIssueCache::Rows()
{
    DSLockGuard lock(GetManager(), "RightsOfIssueCache::Rows");
    std::vector<RightSaleRow> out;
    for (std::int32_t i = 0; i < GetRowCount(); ++i) out.push_back(RowAt(i));
    return out;
}

// Made ready at once because its rows come from Add and not from a server.
PendingRightsCache::PendingRightsCache() : ParticipantListCache(false) { MakeReady(); }
PendingRightsCache::~PendingRightsCache() = default;

// The firm name is the key by which Has, Remove and Mark find a row, so a second entry of the same
// name is rejected with false. The firm id is stored twice: as the row id used for deleting, and
// as number1, which OnApply reads back.
bool PendingRightsCache::Add(std::uint32_t firmId, const QString& firm, std::uint32_t issueId, const QString& issue)
{
    DSLockGuard lock(GetManager(), "PendingRightsCache::Add");
    // Has takes the same lock again on this thread, so the lock must allow nesting.
    if (Has(firm)) return false;
    ParticipantRow row;
    row.id = firmId;
    row.number1 = firmId;
    row.orderKey = firm;
    row.number2 = issueId;
    row.text2 = issue;
    return InsertRow(row) != 0;
}

bool PendingRightsCache::Has(const QString& firm)
{
    DSLockGuard lock(GetManager(), "PendingRightsCache::Has");
    for (std::int32_t i = 0; i < GetRowCount(); ++i)
        if (RowAt(i).orderKey == firm) return true;
    return false;
}

void PendingRightsCache::Remove(const QString& firm)
{
    DSLockGuard lock(GetManager(), "PendingRightsCache::Remove");
    for (std::int32_t i = 0; i < GetRowCount(); ++i)
        if (RowAt(i).orderKey == firm) {
            // Returning right after the delete matters, since the remaining indexes have shifted;
            // names are unique, so there is no second match to look for.
            DeleteRowById(RowAt(i).id);
            return;
        }
}

// Changes a copy of the row and hands it to UpdateRow. The text is what the dialog shows when the
// row is activated. A firm that is no longer queued is ignored.
void PendingRightsCache::Mark(const QString& firm, char mark, const QString& text)
{
    DSLockGuard lock(GetManager(), "PendingRightsCache::Mark");
    for (std::int32_t i = 0; i < GetRowCount(); ++i)
        if (RowAt(i).orderKey == firm) {
            ParticipantRow row = RowAt(i);
            row.mark = mark;
            row.text3 = text;
            UpdateRow(row);
            return;
        }
}

void PendingRightsCache::Empty()
{
    // Walks a copy, because each Remove shortens the list itself.
    for (const ParticipantRow& r : Rows()) Remove(r.orderKey);
}

std::vector<ParticipantRow> PendingRightsCache::Rows()
{
    DSLockGuard lock(GetManager(), "PendingRightsCache::Rows");
    std::vector<ParticipantRow> out;
    for (std::int32_t i = 0; i < GetRowCount(); ++i) out.push_back(RowAt(i));
    return out;
}

// ---- the dialog --------------------------------------------------------------------------------------

namespace {

// These values index both panes_ and current_, so their order must match the specs table in the
// constructor.
enum Pane { PendingSellersPane, PendingBarsPane, FirmsPaneIndex, SellersPane, NoPurchasePaneIndex };

QStringList AuctionNames()
{
    QStringList out;
    if (!theIssueCache) return out;
    DSLockGuard lock(theIssueCache->GetManager(), "CIPOParticipDlg::AuctionNames");
    for (std::int32_t i = 0; i < theIssueCache->GetRowCount(); ++i) {
        const IssueRow& r = theIssueCache->RowAt(i);
        // Besides plain auctions, an issue with the auction type bit counts when its properties
        // list AUC_O.
        if (r.IsAuction() || ((r.type & IssueAuction) && IsItemInList(u"AUC_O", r.properties))) out << r.name;
    }
    return out;
}

} // namespace

CIPOParticipDlg::CIPOParticipDlg(QWidget* parent)
    : CFECurDlg(0, parent), firms_(std::make_unique<FirmByNameCache>(false)),
      sellers_(std::make_unique<RightsOfIssueCache>(false, false)),
      noPurchase_(std::make_unique<RightsOfIssueCache>(true, false)),
      all_(std::make_unique<RightsOfIssueCache>(false, true)), pendingSellers_(std::make_unique<PendingRightsCache>()),
      bars_(std::make_unique<PendingRightsCache>())
{
    setWindowTitle(GetTitle());
    auto* grid = new QGridLayout(this);
    issue_ = new QComboBox(this);
    SetControlId(issue_, 5130);
    // The blank first entry lets the dialog open with no instrument chosen.
    issue_->addItem(QString());
    issue_->addItems(AuctionNames());
    grid->addWidget(new QLabel(QStringLiteral("Instrument:"), this), 0, 0);
    grid->addWidget(issue_, 0, 1);
    fullName_ = new QLabel(this);
    SetControlId(fullName_, 5128);
    grid->addWidget(fullName_, 0, 2, 1, 3);

    struct PaneSpec {
        FixedColumnSet* columns;
        DSTableBase* table;
        int frame;
        const char* title;
        int row, col;
    };
    const PaneSpec specs[5] = {
        {new StatusNameColumnSet(), pendingSellers_.get(), 5413, "Sellers to add", 1, 0},
        {new StatusNameColumnSet(), bars_.get(), 5411, "Purchase bars to add", 1, 2},
        {new NameColumnSet(), firms_.get(), 5412, "Firms", 1, 4},
        {new PickNameColumnSet(), sellers_.get(), 5422, "Sellers", 4, 0},
        {new PickNameColumnSet(), noPurchase_.get(), 5421, "Without purchase right", 4, 2},
    };
    for (int i = 0; i < 5; ++i) {
        grid->addWidget(new QLabel(QString::fromLatin1(specs[i].title), this), specs[i].row, specs[i].col, 1, 2);
        panes_[i] = new CListPaneWnd(specs[i].columns, 4);
        panes_[i]->SetTable(specs[i].table);
        panes_[i]->Create(this, specs[i].frame, QRect(0, 0, 240, 160));
        grid->addWidget(panes_[i], specs[i].row + 1, specs[i].col, 1, 2);
    }
    grid->setRowStretch(2, 1);
    grid->setRowStretch(5, 1);
    // The firm list does not depend on the instrument, so it is opened once here; the rights
    // caches wait for OnIssueChosen.
    firms_->OpenDynamic();

    struct ButtonSpec {
        unsigned id;
        const char* text;
        int row, col;
    };
    const ButtonSpec buttons[] = {
        {5416, "Add seller", 3, 4},         {5431, "All sellers", 3, 5},
        {5414, "Add purchase bar", 4, 4},   {5423, "All purchase bars", 4, 5},
        {5417, "Drop seller", 3, 0},        {5432, "No sellers", 3, 1},
        {5415, "Drop purchase bar", 3, 2},  {5430, "No purchase bars", 3, 3},
        {5420, "Take sale right", 6, 0},    {5434, "Take all sale rights", 6, 1},
        {5419, "Give purchase right", 6, 2}, {5433, "Give all purchase rights", 6, 3},
        {5418, "&Apply", 6, 4},
    };
    for (const ButtonSpec& b : buttons) {
        auto* button = new QPushButton(QString::fromLatin1(b.text), this);
        SetControlId(button, static_cast<int>(b.id));
        grid->addWidget(button, b.row, b.col);
        // The id is captured by value, because b is gone by the time a button is clicked.
        connect(button, &QPushButton::clicked, this, [this, id = b.id] { OnCommand(id); });
    }
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    grid->addWidget(close, 6, 5);
    connect(close, &QPushButton::clicked, this, [this] { OnCancel(); });
    status_ = new QLabel(this);
    status_->setWordWrap(true);
    SetControlId(status_, 1035);
    grid->addWidget(status_, 7, 0, 1, 6);

    connect(issue_, &QComboBox::activated, this, [this] { OnIssueChosen(); });
    // The message carries the row in wparam and the list's window id in lparam. The row is
    // remembered per pane for the buttons; in the two pending panes the row's stored text, such as
    // the reason of a failed Apply, is shown too.
    HandleMessage(UM_ITEMACTIVATED, [this](FeMessage& m) -> std::intptr_t {
        for (int i = 0; i < 5; ++i)
            if (panes_[i] && static_cast<WindowId>(m.lparam) == panes_[i]->GetList()->Id()) {
                current_[i] = static_cast<std::int32_t>(m.wparam);
                if (i == PendingSellersPane || i == PendingBarsPane) {
                    PendingRightsCache& list = i == PendingSellersPane ? *pendingSellers_ : *bars_;
                    const auto rows = list.Rows();
                    if (current_[i] >= 0 && current_[i] < std::int32_t(rows.size())) status_->setText(rows[std::size_t(current_[i])].text3);
                }
            }
        return 1;
    });
    resize(GetPreferredSize());
}

CIPOParticipDlg::~CIPOParticipDlg()
{
    for (CListPaneWnd*& pane : panes_) {
        delete pane; // the panes let go of their lists before the lists go
        pane = nullptr;
    }
}

QString CIPOParticipDlg::Status() const { return status_->text(); }

// An unknown name gives issue id 0, which the queueing buttons and Apply take as "no instrument".
// The queues are emptied because their rows were meant for the previous instrument and must not be
// applied to this one.
void CIPOParticipDlg::OnIssueChosen()
{
    issueName_ = issue_->currentText().trimmed();
    const std::optional<IssueRow> issue = FindLiveIssue(issueName_);
    issueId_ = issue ? issue->id : 0;
    fullName_->setText(issue ? issue->full_name : QString());
    pendingSellers_->Empty();
    bars_->Empty();
    sellers_->Select(issueId_, 'Y', 'Y');
    noPurchase_->Select(issueId_, 'N', 'N');
    status_->clear();
}

// With nothing activated yet the first row is taken. A remembered index past the end, such as 4
// after the list shrank to 3 rows, gives none instead of another firm's row.
std::optional<RightSaleRow> CIPOParticipDlg::CurrentOf(int pane, RightsOfIssueCache& cache)
{
    const auto rows = cache.Rows();
    const std::int32_t i = current_[pane] >= 0 ? current_[pane] : 0;
    if (i >= std::int32_t(rows.size())) return std::nullopt;
    return rows[std::size_t(i)];
}

// Returns true only when the server accepted the request. The status label is set in either case,
// and callers read the failure text from it. An unknown instrument and a failed transmission also
// beep; a refusal by the server only shows its text.
bool CIPOParticipDlg::Send(RightRequest& request)
{
    // The instrument must be one the program knows.
    if (!FindLiveIssue(request.issueName)) {
        status_->setText(QStringLiteral("Error: Issue not found"));
        VoiceBeep(kVoiceBeepError);
        return false;
    }
    const RequestOutcome outcome =
        SendBackServRequest(COREMSG_RIGHT_SALE, RightSaleBody(request), session_ ? *session_ : CommServDefaultSession());
    status_->setText(outcome.text);
    if (outcome.kind == RequestOutcome::Kind::SendFailed || outcome.kind == RequestOutcome::Kind::TransportError) {
        VoiceBeep(kVoiceBeepError);
        return false;
    }
    if (!outcome.Succeeded()) return false;
    // An id in the reply replaces the request's own, so after a new row the caller holds the row's
    // real id.
    if (const auto id = ReplyInfoNumber(outcome.reply, "id")) request.id = static_cast<std::uint32_t>(*id);
    return true;
}

void CIPOParticipDlg::OnCommand(unsigned id)
{
    // Checks the index and copies the row under one lock, so the list cannot shrink between the
    // two.
    const auto firmAt = [this](std::int32_t index) -> std::optional<FirmRow> {
        DSLockGuard lock(firms_->GetManager(), "CIPOParticipDlg::firmAt");
        if (index < 0 || index >= firms_->GetRowCount()) return std::nullopt;
        return firms_->RowAt(index);
    };
    // Replaces the queue with all firms, reading by index until firmAt finds no more.
    const auto queueAll = [&](PendingRightsCache& list) {
        list.Empty();
        for (std::int32_t i = 0;; ++i) {
            const auto firm = firmAt(i);
            if (!firm) break;
            list.Add(firm->id, firm->name, issueId_, issueName_);
        }
    };
    // Unlike CurrentOf there is no fallback to the first row: without an activated row nothing is
    // dropped.
    const auto dropCurrent = [&](PendingRightsCache& list, int pane) {
        const auto rows = list.Rows();
        if (current_[pane] >= 0 && current_[pane] < std::int32_t(rows.size())) list.Remove(rows[std::size_t(current_[pane])].orderKey);
    };
    // One pass over a snapshot of the list: a row the server keeps is not sent again and again.
    const auto changeAll = [&](RightsOfIssueCache& cache, bool purchase) {
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        for (const RightSaleRow& row : cache.Rows()) {
            // A request carries both flags, so the right that is not being changed is copied from
            // the row; otherwise it would be overwritten.
            RightRequest r{'U', row.id, issueId_, issueName_, row.firmID, row.firm_name, row.r_sale, row.r_purchase};
            (purchase ? r.purchase : r.sale) = purchase ? 'Y' : 'N';
            // The first failure ends the pass and leaves its text in the status label; rows
            // already changed stay changed.
            if (!Send(r)) break;
        }
        QApplication::restoreOverrideCursor();
    };
    switch (id) {
    case 5414:
    case 5416:
        // A queued row stores the instrument, so queueing needs one to be chosen.
        if (issueId_ == 0) return;
        if (const auto firm = firmAt(current_[FirmsPaneIndex] >= 0 ? current_[FirmsPaneIndex] : 0))
            (id == 5414 ? *bars_ : *pendingSellers_).Add(firm->id, firm->name, issueId_, issueName_);
        return;
    case 5415: return dropCurrent(*bars_, PendingBarsPane);
    case 5417: return dropCurrent(*pendingSellers_, PendingSellersPane);
    case 5423:
        if (issueId_) queueAll(*bars_);
        return;
    case 5431:
        if (issueId_) queueAll(*pendingSellers_);
        return;
    case 5430: return bars_->Empty();
    case 5432: return pendingSellers_->Empty();
    case 5419:
        if (const auto row = CurrentOf(NoPurchasePaneIndex, *noPurchase_)) {
            RightRequest r{'U', row->id, issueId_, issueName_, row->firmID, row->firm_name, row->r_sale, 'Y'};
            Send(r);
        }
        return;
    case 5420:
        if (const auto row = CurrentOf(SellersPane, *sellers_)) {
            RightRequest r{'U', row->id, issueId_, issueName_, row->firmID, row->firm_name, 'N', row->r_purchase};
            Send(r);
        }
        return;
    case 5433: return changeAll(*noPurchase_, true);
    case 5434: return changeAll(*sellers_, false);
    case 5418: return OnApply();
    default: return;
    }
}

void CIPOParticipDlg::OnApply()
{
    if (issueId_ == 0) return;
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    // Loads the instrument's rows with either flag value, since a firm to be changed may hold any
    // combination of rights.
    all_->Select(issueId_, 'N', 'Y');
    // The rows must have arrived before planning: a firm whose row is not yet loaded would be
    // planned as new ('N') instead of as an update ('U').
    all_->WaitReplEnd(10000);
    const auto existing = [this](const QString& firm) -> std::optional<ExistingRight> {
        for (const RightSaleRow& r : all_->Rows())
            if (r.firm_name == firm) return ExistingRight{r.id, r.r_sale, r.r_purchase};
        return std::nullopt;
    };
    // Bars go first and take a matching seller entry with them. A firm queued in both lists and
    // without a row gets a single new request with sale 'Y' and purchase 'N', and success clears
    // both entries.
    for (const ParticipantRow& bar : bars_->Rows()) {
        RightRequest r = PlanPurchaseBar(issueId_, issueName_, bar.number1, bar.orderKey,
                                         pendingSellers_->Has(bar.orderKey), existing(bar.orderKey));
        if (Send(r)) {
            bars_->Remove(bar.orderKey);
            pendingSellers_->Remove(bar.orderKey);
        } else {
            // The text is copied onto the row now, because the next Send overwrites the label. The
            // row stays queued for another Apply.
            bars_->Mark(bar.orderKey, 'N', status_->text());
        }
    }
    for (const ParticipantRow& seller : pendingSellers_->Rows()) {
        // A firm whose bar request failed above is still in bars_, so its seller request again
        // carries purchase 'N' and does not grant the right by accident.
        RightRequest r = PlanSeller(issueId_, issueName_, seller.number1, seller.orderKey, bars_->Has(seller.orderKey),
                                    existing(seller.orderKey));
        if (Send(r))
            pendingSellers_->Remove(seller.orderKey);
        else
            pendingSellers_->Mark(seller.orderKey, 'N', status_->text());
    }
    QApplication::restoreOverrideCursor();
}

void RegisterAuctionRightsDialog()
{
    // The dialog lives on the stack for one modal run, so each opening starts with empty queues
    // and closing it discards what was not applied.
    RegisterStripDialog(CIPOParticipDlg::Command, [](QWidget* parent) {
        CIPOParticipDlg dlg(parent);
        dlg.Create();
        dlg.exec();
    });
}
