#pragma once
// "Assets Withdrawal" of the lower tab strip: money or securities of one of the firm's settlement
// pairs asked out of the clearing centre (MsgAssetOut 'o', or 'f' for instruments marked "FD").
// The form's rules live in AssetRequests; the page shows them and follows the shown asset rows.
#include "AssetRequests.h"
#include "FeDialog.h"

#include "CommServ.h"

#include <memory>

class AssetCache;
class CFEDataObject;
class AssetRegistryCache;
class NumericEdit;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;

// Where the page finds the firm's pairs and assets; tests replace them.
struct AssetWithdrawSources {
    struct Pair {
        QString currency;
        QString depoCode, depoNum, bankCode, bankNum, bankAccounts;
    };
    struct Asset {
        std::uint32_t id = 0;
        QString free; // as text, all decimals
    };
    std::function<QStringList()> customers; // the login firm's pair codes
    std::function<QStringList()> instruments;
    std::function<std::optional<Pair>(const QString& code)> pair;
    // The login firm's asset: name, type 'M' or 'I', account code and number.
    std::function<std::optional<Asset>(const QString& name, char type, const QString& code, const QString& num)> asset;
    // The login firm's pair whose depository (or bank) account is the one given; empty when none.
    std::function<QString(const QString& code, const QString& num)> pairOfAccount;
    std::function<QString()> reserve; // "bl_option" reserve_asset value (the page's own list by default)
    static AssetWithdrawSources Live();
};

// A dropped row fills the form: an "Asset" row its amount, asset and the pair of its account; a
// "SettlPair" row the customer (money); a "Trade" row the instrument (securities); a "Quote" row the
// customer and instrument (all securities, except for an own-order row). False for other rows.
bool TakeWithdrawDrop(AssetWithdrawForm& form, const CFEDataObject& data, const AssetWithdrawSources& sources);

class CAssetWithDrawDlg : public CFECurDlg {
public:
    static constexpr unsigned Command = 5399;

    explicit CAssetWithDrawDlg(QWidget* parent = nullptr);
    ~CAssetWithDrawDlg() override;

    void SetLookups(AssetRequestLookups lookups) { lookups_ = std::move(lookups); }
    void SetSources(AssetWithdrawSources sources);
    void SetSession(CommServSession* session) { session_ = session; }

    std::uint16_t GetCommandId() override { return Command; }
    QString GetTitle() override { return QStringLiteral("Assets Withdrawal"); }
    QString GetSettingsKey() override { return QStringLiteral("CAssetWithDrawDlg"); }
    QSize GetPreferredSize() override { return {560, 300}; }
    void OnCancel() override { OnClear(); }

    // 1036: every value emptied, mode 0.
    void OnClear();
    // A control changed: read, mode recomputed, available amounts refreshed.
    void OnChanged();
    void OnAllMoney();
    void OnAllSecurities();
    // Quotes and trades only of instruments traded signed, and quotes only of the login firm.
    const DropAcceptEntry* GetAcceptTable() override;
    bool MatchData(const DataTransferObject* source, int keyState, int x, int y) override;
    int ConsumeData(CFEDataObject& data, int x, int y) override;
    // 6018: the withdrawal goes.
    void OnWithdraw();
    // The shown asset rows changed on the server.
    void RefreshAvailable();

    const AssetWithdrawForm& Form() const { return form_; }
    QComboBox* CustomerBox() const { return customer_; }
    QComboBox* InstrumentBox() const { return instrument_; }
    QRadioButton* MoneyRadio() const { return money_; }
    QRadioButton* SecuritiesRadio() const { return securities_; }
    NumericEdit* MoneyAmount() const { return moneyAmount_; }
    NumericEdit* SecuritiesAmount() const { return securitiesAmount_; }
    QPushButton* WithdrawButton() const { return withdraw_; }

private:
    void BuildControls();
    void ReadControls();
    void ShowForm();
    void FillLists();
    AssetRequestLookups lookups_;
    AssetWithdrawSources sources_;
    CommServSession* session_ = nullptr;
    AssetWithdrawForm form_;
    bool muted_ = false;
    std::unique_ptr<AssetCache> moneyWatch_;
    std::unique_ptr<AssetCache> securitiesWatch_;
    std::unique_ptr<AssetRegistryCache> reserve_;
    QComboBox* customer_ = nullptr;
    QComboBox* instrument_ = nullptr;
    QComboBox* issueCode_ = nullptr;
    QRadioButton* money_ = nullptr;
    QRadioButton* securities_ = nullptr;
    QCheckBox* allMoney_ = nullptr;
    QCheckBox* allSecurities_ = nullptr;
    QCheckBox* requestKind_ = nullptr;
    NumericEdit* availableMoney_ = nullptr;
    NumericEdit* moneyAmount_ = nullptr;
    NumericEdit* availableSecurities_ = nullptr;
    NumericEdit* securitiesAmount_ = nullptr;
    QLabel* currency_ = nullptr;
    QPushButton* withdraw_ = nullptr;
    QLabel* reply_ = nullptr;
};

// The page joins the lower tab strip.
void RegisterAssetWithdrawPage();
