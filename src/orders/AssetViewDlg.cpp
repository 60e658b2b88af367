/*
 * Shows the bank and depository details of one settlement pair, with the accounts its rows in the
 * asset list use. Selecting a row leads through ShowCurrentRow to ShowSettlPair, which fills the
 * fields and rebuilds the two account lists. Changes in the list arrive as listener callbacks on
 * another thread; they post a message to the panel, whose handler rebuilds the lists on the
 * panel's own thread. Row access takes the source's lock.
 */
#include "AssetViewDlg.h"

#include "AssetCaches.h"
#include "CommonHelpers.h"
#include "Controls.h"
#include "GlobalCaches.h"
#include "RefTabs.h"
#include "SettlPairCaches.h"
#include "TradeSupport.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

namespace {

struct FieldSpec {
    int id;
    const char* label;
    int row, col, span;
};
// Each label sits at col and its edit at col + 1, so columns go in pairs; a span of 5 from column
// 1 reaches column 5, the full width.
constexpr FieldSpec kFields[] = {
    {5034, "Bank:", 0, 0, 1},       {5033, "Bank account:", 0, 2, 1}, {5907, "Currency:", 0, 4, 1},
    {5100, "Depository:", 1, 0, 1}, {5098, "Depo account:", 1, 2, 1}, {5906, "Accounts:", 1, 4, 1},
    {5037, "Bank list:", 2, 0, 5},  {5104, "Depo list:", 3, 0, 5},
};

std::optional<AssetViewPair> LivePair(const QString& code)
{
    if (!theSettlPairCache || code.isEmpty()) return std::nullopt;
    const QString own = vorna::detail::LoginFirm();
    SettlPairRow row;
    // A pair found under another firm is treated as not found, which leaves the panel's fields
    // blank.
    if (!theSettlPairCache->FindPair(code, own, row) || FixedText(row.firm_name) != own) return std::nullopt;
    return AssetViewPair{FixedText(row.bank_code), FixedText(row.bank_num),     FixedText(row.depo_code),
                         FixedText(row.depo_num),  FixedText(row.curr_code),    FixedText(row.depo_accounts)};
}

} // namespace

QString AssetAccountListText(const QStringList& entries)
{
    QStringList cut;
    for (const QString& e : entries) cut << e.left(CAssetViewDlg::EntryLength);
    return cut.join(u' ');
}

CAssetViewDlg::CAssetViewDlg(QWidget* parent) : CFECurDlg(0, parent), lookup_(LivePair)
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(4, 2, 4, 2);
    for (const FieldSpec& f : kFields) {
        grid->addWidget(new QLabel(QString::fromLatin1(f.label), this), f.row, f.col);
        auto* edit = new QLineEdit(this);
        edit->setReadOnly(true);
        SetControlId(edit, f.id);
        grid->addWidget(edit, f.row, f.col + 1, 1, f.span);
    }
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    grid->setColumnStretch(5, 1);
    HandleMessage(UM_NOTIFY, [this](FeMessage& m) -> std::intptr_t {
        if (m.wparam != 29) return 0;
        if (m.lparam == 2) {
            // Cleared before the rebuild, so a change that arrives while the rows are being read
            // posts another message instead of being lost.
            rebuildPosted_ = false;
            RebuildAccountLists();
        }
        return 1;
    });
}

QLineEdit* CAssetViewDlg::Field(int controlId) const
{
    return GetDlgItemAs<QLineEdit>(this, controlId);
}

QString CAssetViewDlg::Text(int controlId) const
{
    const QLineEdit* e = Field(controlId);
    return e ? e->text() : QString();
}

void CAssetViewDlg::ShowSettlPair(const QString& code)
{
    // Set first, since RebuildAccountLists picks rows by pair_. An unknown code falls back to an
    // empty AssetViewPair, which blanks the fields instead of leaving the previous pair's texts.
    pair_ = code;
    const std::optional<AssetViewPair> pair = lookup_ ? lookup_(code) : std::nullopt;
    const AssetViewPair shown = pair.value_or(AssetViewPair{});
    const std::pair<int, QString> texts[] = {{5034, shown.bankCode}, {5033, shown.bankNum}, {5100, shown.depoCode},
                                             {5098, shown.depoNum},  {5907, shown.currency}, {5906, shown.accounts}};
    for (const auto& [id, text] : texts)
        if (QLineEdit* e = Field(id)) e->setText(text);
    RebuildAccountLists();
}

void CAssetViewDlg::NotifySourceChanged()
{
    // exchange returns the old flag, so ten changes before the handler runs post one message. The
    // flag is shared by two threads and must stay atomic.
    if (!rebuildPosted_.exchange(true)) PostFeMessage(Id(), UM_NOTIFY, 29, 2);
}

void CAssetViewDlg::RebuildAccountLists()
{
    QStringList bank, depo;
    if (source_ && !pair_.isEmpty()) {
        DSLockGuard lock(source_->GetManager(), "CAssetViewDlg::RebuildAccountLists");
        for (std::int32_t i = 0; i < source_->GetRowCount(); ++i) {
            const AccountAssetRow& r = source_->RowAt(i);
            if (r.texts[0] != pair_) continue;
            QStringList& list = r.IsMoney() ? bank : depo;
            const QString entry = FixedText(r.code) + u' ' + FixedText(r.acct_num);
            // Several rows can carry the same code and account; such an account is listed once, in
            // the order of its first row.
            if (!list.contains(entry)) list << entry;
        }
    }
    if (QLineEdit* e = Field(5037)) e->setText(AssetAccountListText(bank));
    if (QLineEdit* e = Field(5104)) e->setText(AssetAccountListText(depo));
}

namespace {

// Called on the messaging thread under the Data-Server lock; the panel rebuilds on its own thread.
void SourceChanged(void* panel) { static_cast<CAssetViewDlg*>(panel)->NotifySourceChanged(); }
void SourceRowChanged(void* panel, std::int32_t) { SourceChanged(panel); }
void SourceRowsMoved(void* panel, std::int32_t, std::int32_t) { SourceChanged(panel); }
// Every callback here ends in the same full rebuild, so the row numbers are ignored.
const TableListener kListener{SourceChanged, SourceRowsMoved, SourceRowChanged, SourceRowChanged, SourceRowChanged};

class AssetViewDetail final : public AssetDetail {
public:
    AssetViewDetail(QWidget* parent, AssetPairListCache& source) : source_(source), dlg_(new CAssetViewDlg(parent))
    {
        dlg_->SetSource(&source_);
        dlg_->Create();
        // The list's own changes reach the panel: its account lists follow the rows.
        source_.AddListener(&kListener, dlg_);
    }
    // The listener was registered under dlg_, so the same pointer takes it off.
    ~AssetViewDetail() override { source_.RemoveListener(dlg_); }
    QWidget* Window() override { return dlg_; }
    void ShowCurrentRow() override
    {
        QString pair;
        {
            // The pair is copied inside this block so the lock is released before ShowSettlPair,
            // which takes it again in RebuildAccountLists.
            DSLockGuard lock(source_.GetManager(), "AssetViewDetail::ShowCurrentRow");
            if (const AccountAssetRow* row = source_.CurrentRow()) pair = row->texts[0];
        }
        dlg_->ShowSettlPair(pair);
    }

private:
    AssetPairListCache& source_;
    CAssetViewDlg* dlg_; // a child of the tab window, deleted with it
};

} // namespace

void InstallAssetViewDetail()
{
    SetAssetDetailMaker([](QWidget* parent, AssetPairListCache& source) -> std::unique_ptr<AssetDetail> {
        return std::make_unique<AssetViewDetail>(parent, source);
    });
}
