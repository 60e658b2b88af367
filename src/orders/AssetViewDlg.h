#pragma once
// The detail panel of the Assets tab: the depository and bank details of the settlement pair chosen
// in the list and the accounts the list holds for it.
#include "FeDialog.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <optional>

class AssetPairListCache;
class QLineEdit;

// The pair texts the panel shows; found for the login firm.
struct AssetViewPair {
    QString bankCode, bankNum, depoCode, depoNum, currency, accounts;
};

// The account lists of a pair: each entry cut to 32 characters, one after the other.
QString AssetAccountListText(const QStringList& entries);

class CAssetViewDlg : public CFECurDlg {
public:
    static constexpr int EntryLength = 32;

    explicit CAssetViewDlg(QWidget* parent = nullptr);

    QString GetSettingsKey() override { return QStringLiteral("CAssetViewDlg"); }
    QSize GetPreferredSize() override { return {600, 120}; }

    // The owner window's list model, which the account lists are read from.
    void SetSource(AssetPairListCache* source) { source_ = source; }
    // Where a pair is looked up (the program's pair table by default).
    void SetPairLookup(std::function<std::optional<AssetViewPair>(const QString& code)> lookup) { lookup_ = std::move(lookup); }

    // The pair's six texts (cleared for an unknown pair), then the account lists again.
    void ShowSettlPair(const QString& code);
    // Rebuilds the two account lists from the source's rows of the shown pair.
    void RebuildAccountLists();
    // Any thread: the source changed; posts UM_NOTIFY 29 (2) unless one is already on its way.
    void NotifySourceChanged();

    QString Text(int controlId) const;

private:
    QLineEdit* Field(int controlId) const;
    AssetPairListCache* source_ = nullptr;
    std::function<std::optional<AssetViewPair>(const QString&)> lookup_;
    QString pair_;
    std::atomic<bool> rebuildPosted_{false};
};

// The program's Assets tab shows the panel under its list.
void InstallAssetViewDetail();
