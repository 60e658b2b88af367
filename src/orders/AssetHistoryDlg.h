#pragma once
// "Assets History": the asset operations of "AssetIO" (theAssetIOCache) filtered by one asset name,
// and the return of a carried-out withdrawal to the clearing centre (button 5633).
#include "AssetRequests.h"
#include "FeDialog.h"

#include "CommServ.h"

class CListPaneWnd;
class QComboBox;
class QLabel;
class QPushButton;
class AssetIOCache;

class CAssetsHistoryDlg : public CFECurDlg {
public:
    static constexpr unsigned Command = 5389;
    static constexpr int ReturnButton = 5633;
    static constexpr int AssetCombo = 5345;

    // Over the given cache (the program's theAssetIOCache); null shows an empty list.
    explicit CAssetsHistoryDlg(QWidget* parent = nullptr, AssetIOCache* cache = nullptr);
    ~CAssetsHistoryDlg() override;

    void SetLookups(AssetRequestLookups lookups) { lookups_ = std::move(lookups); }
    void SetSession(CommServSession* session) { session_ = session; }

    QString GetSettingsKey() override { return QStringLiteral("CAssetsHistoryDlg"); }
    QString GetTitle() override { return QStringLiteral("Assets History"); }
    QSize GetPreferredSize() override { return {760, 420}; }
    void OnOK() override { EndDialog(QDialog::Accepted); }
    void OnCancel() override { EndDialog(QDialog::Rejected); }

    // The asset names offered: every currency but "PCT", then every instrument.
    void FillAssetNames(const QStringList& currencies, const QStringList& instruments);
    // Clear (5010): no asset chosen, the whole history.
    void OnClear();
    // The asset chosen in 5345 becomes the filter.
    void OnAssetChosen();
    // A row of the list became current: 5633 follows whether it can be returned.
    void OnItemActivated(std::int32_t index);
    // 5633: the selected row's assets are asked back.
    void OnReturn();

    // A dropped instrument (a row with "issue_name") becomes the filter; only a drop on the asset
    // box is taken.
    const DropAcceptEntry* GetAcceptTable() override;
    bool MatchData(const DataTransferObject* source, int keyState, int x, int y) override;
    int ConsumeData(CFEDataObject& data, int x, int y) override;
    // The filter of a dropped row's instrument.
    void TakeAssetName(const QString& name);

    CListPaneWnd* Pane() const { return pane_; }
    QComboBox* AssetBox() const { return asset_; }
    QPushButton* ReturnButtonWidget() const { return return_; }
    QString Reply() const;

private:
    void SetReply(const QString& text, bool error);
    AssetIOCache* cache_;
    AssetRequestLookups lookups_;
    CommServSession* session_ = nullptr;
    CListPaneWnd* pane_ = nullptr;
    QComboBox* asset_ = nullptr;
    QPushButton* return_ = nullptr;
    QLabel* reply_ = nullptr;
    std::int32_t current_ = -1;
};

// 5389 of the assets' filter bar and the upper strip runs the dialog.
void RegisterAssetHistoryDialog();
