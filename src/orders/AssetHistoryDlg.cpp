/*
 * Runs a dialog that lists asset operations filtered by one asset name and asks for the return of
 * the row the user picked. Choosing, clearing or dropping an asset sets the filter on the shared
 * cache and reopens it, and the picked row is forgotten. Activating a row stores its index and
 * enables Return if the row's status allows it; OnReturn reads that row again, composes the
 * request and sends it. The dialog does not own the cache, so its destructor takes the filter off
 * again.
 */
#include "AssetHistoryDlg.h"

#include "OrderLookups.h"
#include "AssetIOCache.h"
#include "CFEDataObject.h"
#include "ColumnSets.h"
#include "DropAcceptTable.h"
#include "Controls.h"
#include "CurrencyLists.h"
#include "GlobalCaches.h"
#include "IssueCache.h"
#include "ListPane.h"
#include "SendRequest.h"
#include "TabPages.h"
#include "UiServices.h"
#include "VoiceNotices.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace {

// The bounds check and the copy happen under one lock, so the row count cannot change between
// them. The caller gets its own copy and can use it after the lock is gone. A null cache or an
// index of -1 gives nullopt.
std::optional<CAssetsHistoryItem> RowOf(AssetIOCache* cache, std::int32_t index)
{
    if (!cache) return std::nullopt;
    DSLockGuard lock(cache->GetManager(), "AssetHistory::RowOf");
    if (index < 0 || index >= cache->GetRowCount()) return std::nullopt;
    return cache->RowAt(index);
}

} // namespace

CAssetsHistoryDlg::CAssetsHistoryDlg(QWidget* parent, AssetIOCache* cache)
    : CFECurDlg(FEW_DROPTARGET, parent), cache_(cache), lookups_(AssetRequestLookups::Live())
{
    setWindowTitle(GetTitle());
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Asset:"), this), 0, 0);
    asset_ = new QComboBox(this);
    asset_->setMinimumWidth(120);
    SetControlId(asset_, AssetCombo);
    grid->addWidget(asset_, 0, 1);
    auto* clear = new QPushButton(QStringLiteral("&Clear"), this);
    SetControlId(clear, 5010);
    grid->addWidget(clear, 0, 2);
    return_ = new QPushButton(QStringLiteral("&Return"), this);
    SetControlId(return_, ReturnButton);
    return_->setEnabled(false);
    grid->addWidget(return_, 0, 3);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    grid->addWidget(close, 0, 5);
    grid->setColumnStretch(4, 1);

    pane_ = new CListPaneWnd(new AssetIOColumnSet(), 4);
    if (cache_) {
        pane_->SetTable(cache_);
        // A cache that is already open keeps its running subscription; opening is for the closed
        // state.
        if (cache_->GetState() == DSDataSource::Closed) cache_->OpenDynamic();
    }
    pane_->Create(this, 1000, QRect(0, 0, 740, 300));
    grid->addWidget(pane_, 1, 0, 1, 6);
    grid->setRowStretch(1, 1);

    reply_ = new QLabel(this);
    SetControlId(reply_, 1035);
    reply_->setWordWrap(true);
    grid->addWidget(reply_, 2, 0, 1, 6);

    connect(clear, &QPushButton::clicked, this, [this] { OnClear(); });
    connect(return_, &QPushButton::clicked, this, [this] { OnReturn(); });
    connect(close, &QPushButton::clicked, this, [this] { OnCancel(); });
    connect(asset_, &QComboBox::activated, this, [this] { OnAssetChosen(); });
    HandleMessage(UM_ITEMACTIVATED, [this](FeMessage& m) -> std::intptr_t {
        OnItemActivated(static_cast<std::int32_t>(m.wparam));
        return 1;
    });

    FillAssetNames(NamesOf(theCurrencyNoPctCache, [](const RegistryItemRow& r) { return r.item_name; }),
                   NamesOf(theIssueCache, [](const IssueRow& r) { return r.name; }));
    OnClear();
    resize(GetPreferredSize());
}

CAssetsHistoryDlg::~CAssetsHistoryDlg()
{
    // The program-wide list keeps its subscription; only the filter of this dialog goes.
    if (cache_) cache_->SetFilterName(QString());
    if (cache_) cache_->Reopen();
}

void CAssetsHistoryDlg::FillAssetNames(const QStringList& currencies, const QStringList& instruments)
{
    asset_->clear();
    for (const QString& c : currencies)
        if (c != u"PCT") asset_->addItem(c);
    asset_->addItems(instruments);
    // QComboBox selects the first item added to an empty box, so the selection is taken back to
    // leave no asset chosen.
    asset_->setCurrentIndex(-1);
}

void CAssetsHistoryDlg::OnClear()
{
    asset_->setCurrentIndex(-1);
    if (cache_) {
        cache_->SetFilterName(QString());
        cache_->Reopen();
    }
    // The reopened list may number its rows differently, so the stored index is dropped and Return
    // waits for a new activation.
    current_ = -1;
    return_->setEnabled(false);
}

void CAssetsHistoryDlg::OnAssetChosen()
{
    const QString name = asset_->currentIndex() >= 0 ? asset_->currentText() : QString();
    if (cache_) {
        cache_->SetFilterName(name);
        cache_->Reopen();
    }
    current_ = -1;
    return_->setEnabled(false);
}

void CAssetsHistoryDlg::OnItemActivated(std::int32_t index)
{
    current_ = index;
    bool returnable = false;
    if (const auto row = RowOf(cache_, index)) returnable = IsReturnableAsset(*row);
    return_->setEnabled(returnable);
}

QString CAssetsHistoryDlg::Reply() const { return reply_->text(); }

void CAssetsHistoryDlg::SetReply(const QString& text, bool error)
{
    reply_->setText(text);
    QPalette p = reply_->palette();
    p.setColor(QPalette::WindowText, error ? QColor(127, 0, 0) : QColor(Qt::black));
    reply_->setPalette(p);
}

void CAssetsHistoryDlg::OnReturn()
{
    // current_ is an index, not a row, so it is resolved again here; -1 or an index past the end
    // stops the request silently.
    const auto row = RowOf(cache_, current_);
    if (!row) return;
    MsgAssetOut body;
    QString error;
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    const bool composed = ComposeAssetReturn(*row, lookups_, body, error);
    RequestOutcome outcome;
    if (composed) {
        // Shown in the error colour while the request is under way; the outcome text replaces it
        // below.
        SetReply(QString::fromLatin1(kRequestWaitText), true);
        outcome = SendCheckedRequest(body, session_ ? *session_ : CommServDefaultSession());
    }
    // Override cursors stack in Qt, so this one restore must match the one set above on both the
    // composed and the refused path, ahead of the early returns.
    QApplication::restoreOverrideCursor();
    if (!composed) {
        SetReply(error, true);
        VoiceBeep(kVoiceBeepError);
        return;
    }
    SetReply(outcome.text, !outcome.Succeeded());
    // Only an accepted request is reported as submitted.
    if (!outcome.Succeeded()) {
        VoiceBeep(kVoiceBeepError);
        return;
    }
    GetNotifier().MessageBox(QString::fromLatin1(kAssetReturnSubmittedText).toStdU16String(), u"", BoxButtons::Ok,
                             BoxIcon::Information);
}

namespace {

const DropAcceptEntry kHistoryAccept[] = {{1, "Issue", ""},
                                          {1, "Issue", "ONLY_ISSUE"},
                                          {1, "Issue", "class_CMVItem"},
                                          {1, "Issue", "class_CQuoteDetailDlg"},
                                          {1, "Trade", "class_CTradeItem"},
                                          {1, "Trade", "class_CReportItem"},
                                          {1, "Quote", "class_CQuoteItem"},
                                          {1, "AssetIO", "class_CAssetsHistoryItem"},
                                          {0, nullptr, nullptr}};

} // namespace

const DropAcceptEntry* CAssetsHistoryDlg::GetAcceptTable() { return kHistoryAccept; }

bool CAssetsHistoryDlg::MatchData(const DataTransferObject* source, int keyState, int x, int y)
{
    if (!CFECurDlg::MatchData(source, keyState, x, y)) return false;
    // geometry() is relative to the dialog, so x and y must be dialog coordinates.
    return asset_->geometry().contains(QPoint(x, y));
}

int CAssetsHistoryDlg::ConsumeData(CFEDataObject& data, int, int)
{
    QString name;
    const int column = data.FindColumn(QStringLiteral("issue_name"));
    // Row 0 alone is read; a drop without the column or with a blank name returns 0 and leaves the
    // filter as it was.
    if (column < 0 || !data.GetText(column, 0, name) || name.trimmed().isEmpty()) return 0;
    TakeAssetName(name.trimmed());
    return 1;
}

void CAssetsHistoryDlg::TakeAssetName(const QString& name)
{
    int index = asset_->findText(name);
    if (index < 0) {
        asset_->addItem(name);
        index = asset_->count() - 1;
    }
    asset_->setCurrentIndex(index);
    // The activated signal fires on a user's choice and not on setCurrentIndex, so the filter has
    // to be applied by hand.
    OnAssetChosen();
}

void RegisterAssetHistoryDialog()
{
    RegisterStripDialog(CAssetsHistoryDlg::Command, [](QWidget* parent) {
        // The cache pointer is read when the command runs, not at registration. The dialog lives
        // for the length of exec(), and its destructor then removes the filter.
        CAssetsHistoryDlg dlg(parent, theAssetIOCache);
        dlg.Create();
        dlg.exec();
    });
}
