#pragma once
// The asset requests of the asset history and withdrawal dialogs, free of widgets: a return of
// withdrawn assets ('r') from a history row, a withdrawal ('o' or 'f') of money or securities from
// the withdrawal form. Both go as MsgAssetOut, checked kind 39320, to the check service.
#include "AssetsHistoryItem.h"
#include "FirmRow.h"
#include "IssueRow.h"
#include "MsgBodies.h"

#include <QString>

#include <functional>
#include <optional>

// An operation the clearing centre carried out ("DF", status 14) can be returned.
inline constexpr int kReturnableAssetStatus = 14;
bool IsReturnableAsset(const CAssetsHistoryItem& row);

// The text shown once a return was accepted.
inline constexpr const char* kAssetReturnSubmittedText =
    "Request for assets return from NIVRA was submitted to Clearing Center.\r\nIt may take some time to perform this "
    "operation";

// What the asset requests read of the program's tables; tests replace them.
struct AssetRequestLookups {
    std::function<QString()> loginFirm;
    std::function<std::optional<FirmRow>(const QString& name)> firm;
    std::function<std::optional<IssueRow>(const QString& name)> issue;
    std::function<bool(const QString& code)> currencyKnown;
    static AssetRequestLookups Live();
};

// The return of a history row: f_name, settl_pair, name, i_code, active_type and free copied from the
// row. False with "Error: Firm not found" when the login firm is unknown.
bool ComposeAssetReturn(const CAssetsHistoryItem& row, const AssetRequestLookups& lookups, MsgAssetOut& out,
                        QString& error);

// The values of the withdrawal page.
struct AssetWithdrawForm {
    QString customer;          // settlement pair (5084)
    QString instrument;        // 5127
    QString issueCode;         // 5618
    int assetClass = 0;        // 0 money (5384), 1 securities (5385)
    bool allMoney = false;     // 5386
    bool allSecurities = false; // 5387
    bool fullRequest = false;  // 5632: action 'f' instead of 'o'
    QString availableMoney;    // 5388
    QString moneyAmount;       // 5053
    QString availableSecurities; // 5055
    QString securitiesAmount;  // 5057
    QString currency;          // the pair's currency
    QString reply;             // 1035

    // 0 no customer; money 1, or 2 with all money; securities 3 without an instrument, 4, or 5 with
    // all securities.
    int Mode() const;
    char Action() const { return fullRequest ? 'f' : 'o'; }
};

// Which controls a mode enables.
struct AssetWithdrawEnables {
    bool allMoney = false;         // 5386
    bool moneyAmount = false;      // 5053
    bool instrument = false;       // 5127
    bool allSecurities = false;    // 5387
    bool securitiesAmount = false; // 5057
    bool issueCode = false;        // 5618: instruments traded signed through the auction (0x4 and 0x200)
    bool requestKind = false;      // 5632: instruments whose properties hold "FD"
};
AssetWithdrawEnables WithdrawEnables(int mode, const std::optional<IssueRow>& issue);

// The amount of "all money": the available money less the reserve when the available money is the
// larger, else the available money. Texts with two decimals; an unreadable text counts as zero.
QString AllMoneyAmount(const QString& available, const QString& reserve);

// The withdrawal request. False with "Error: Firm not found", "Error: Currency not found" or
// "Error: Issue not found" (or a bad amount) when nothing may go.
bool ComposeAssetWithdrawal(const AssetWithdrawForm& form, const AssetRequestLookups& lookups, MsgAssetOut& out,
                            QString& error);
