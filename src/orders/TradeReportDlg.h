#pragma once
// The "Trade Report" page of the lower tab strip: files a negotiated trade report with a contra firm
// and carries it through its states (submit, affirm or sign, reject, delete). The values, checks,
// request and state rules live in TradeReportForm and TradeReportState; this page only shows them.
#include "FeDialog.h"
#include "FirmRow.h"
#include "IssueRow.h"
#include "ReportTradeCaches.h"
#include "TradeReportForm.h"
#include "TradeReportState.h"

#include "CommServ.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class AssetCache;
class NumericEdit;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

// What the page reads from the program's tables (tests replace them).
struct TradeReportLookups {
    std::function<std::optional<IssueRow>(const QString& name)> issue;
    std::function<std::optional<FirmRow>(const QString& name)> firm;
    std::function<QString()> loginFirm;
    std::function<QString(const QString& currency)> rate; // empty when unknown
    std::function<QStringList()> issues;
    std::function<QStringList()> firms;
    std::function<QStringList()> currencies;
    // The schema list for an instrument traded signed or not, and its listing level.
    std::function<QStringList(bool isSigned, const QString& lstg)> schemas;
    // The settlement days of a schema: the first depository item beginning with its first letter.
    std::function<QString(const QString& schema)> schemaDays;
    // The customers offered: the settlement pairs of the firm for the instrument's depository
    // accounts and settlement currency (as the customers filter admits them, by instrument).
    std::function<QStringList(const QString& depo, const QString& settlCurrency, const QString& issue)> customers;
    // The default customer of the instrument (the customers filter store).
    std::function<QString(const QString& depo, const QString& issue)> defaultCustomer;
    std::function<PackedTime()> serverNow;
    // A settlement pair of the firm by code.
    struct Pair {
        QString currency, bankAccounts, depoCode, depoNum, bankCode, bankNum;
    };
    std::function<std::optional<Pair>(const QString& code)> pair;
    // The firm's asset row of a type ('I' instrument with account code "AR1", 'M' money) on an
    // account: its row id and free amount.
    struct Asset {
        std::uint32_t id = 0;
        QString free;
    };
    std::function<std::optional<Asset>(char type, const QString& name, const QString& code, const QString& num)> asset;
    // The accrued interest of a bond for a delivery day (16.5), empty when none is known.
    std::function<QString(std::uint32_t issueId, const PackedTime& delivery)> accrued;
    // The currency (or "a,b" list) of a pay-condition letter.
    std::function<QString(const QString& letter)> payCurrency;
    static TradeReportLookups Live();
};

// The beep of a failed request (kind 16 to the voice program).
void TradeReportFailureBeep();
// A chat with the contra of a report needs the communications page of the lower strip.
bool CanChatWithContra();
// Opens the communications page from the page's main window and chooses the contra there.
bool OpenChatWithContra(QWidget* page, const QString& contra);

class CTradeDlg : public CFECurDlg {
public:
    explicit CTradeDlg(QWidget* parent = nullptr, DSConnectionManager& manager = TheDSConnectionManager());
    ~CTradeDlg() override;

    void SetLookups(TradeReportLookups lookups) { lookups_ = std::move(lookups); }
    void SetSession(CommServSession* session) { session_ = session; }

    std::uint16_t GetCommandId() override { return 5312; }
    QString GetTitle() override { return QStringLiteral("Trade Report\tF5"); }
    QString GetSettingsKey() override { return QStringLiteral("CTradeDlg"); }
    QSize GetPreferredSize() override;
    bool UpdateData(bool saveAndValidate) override;
    void OnOK() override;
    void OnCancel() override;
    // The send with an action letter ('N', 'A', 'T', 'D'); 1 on success.
    int SendRequest(int letter) override;

    void OnReject();
    void OnEdit();
    void OnSideChange(int side);
    void OnIssueChange();
    void OnSchemaChange();
    // The watched report changed: the page reloads it.
    void OnRowChanged(std::intptr_t change);
    // The customer typed: the issue code goes (except for "T+N") and the form is refreshed.
    void OnCustomerEdit(const QString& text);
    // Print (5175, 57607): the report to the export file and the printer as [Print] says.
    void OnPrint();
    // Chat with the contra (5072): the communications page opens with the contra chosen.
    void OnChatContra();
    // The eight lines the report is printed with.
    QStringList PrintLines() const;

    // Paste and drop: report rows, instruments, firms and limits, quotes and alerts.
    const DropAcceptEntry* GetAcceptTable() override;
    bool MatchData(const DataTransferObject* source, int keyState, int x, int y) override;
    int ConsumeData(CFEDataObject& data, int x, int y) override;

    // Reads the controls into the form, and the form (after a refresh) into the controls.
    void ReadControls();
    void UpdateForm();
    void Refresh();
    void SetState(int state);

    int State() const { return state_; }
    int PreviousState() const { return previous_; }
    TradeReportForm& Form() { return form_; }
    const TradeAccess& Access() const { return access_; }
    bool IsInitiator() const { return IsTradeInitiator(state_, form_.ownership, form_.loadedSide, form_.side); }
    ReportWatchCache& Watch() { return *watch_; }
    QLabel* ReplyLabel() const { return reply_; }
    QLabel* StatusLabel() const { return status_; }

private:
    void BuildControls();
    void ClearForm();
    void ShowStatus();
    void ApplyAccess();
    void Perform(char letter, int next);
    void CalcAmount();
    void FillLists();
    static void SetComboText(QComboBox* combo, const QString& text);

    TradeReportForm form_;
    int state_ = TRS_EMPTY;
    int previous_ = TRS_EMPTY;
    TradeAccess access_;
    bool guard_ = true; // cleared while values move between form and controls
    TradeReportLookups lookups_;
    CommServSession* session_ = nullptr;
    std::unique_ptr<ReportWatchCache> watch_;
    // The free securities and money rows shown; their changes refresh the page.
    std::unique_ptr<AssetCache> securitiesWatch_;
    std::unique_ptr<AssetCache> moneyWatch_;
    QString currencyFilter_; // the currencies a quote's pay condition allows ("a,b"), empty: all
    std::optional<IssueRow> issue_;
    QString schemaSetFor_; // the schema whose days were last set

    QRadioButton* sale_ = nullptr;
    QRadioButton* purchase_ = nullptr;
    QComboBox* currency_ = nullptr;
    NumericEdit* price_ = nullptr;
    NumericEdit* securities_ = nullptr;
    NumericEdit* quantity_ = nullptr;
    NumericEdit* amount_ = nullptr;
    NumericEdit* money_ = nullptr;
    QComboBox* issueCombo_ = nullptr;
    QLabel* issueFull_ = nullptr;
    QComboBox* contra_ = nullptr;
    QLabel* contraFull_ = nullptr;
    QComboBox* schema_ = nullptr;
    QLineEdit* days_ = nullptr;
    QSpinBox* spin_ = nullptr;
    QLabel* settlement_ = nullptr;
    QLineEdit* moment_ = nullptr;
    QLineEdit* transaction_ = nullptr;
    QComboBox* customer_ = nullptr;
    QLineEdit* memo_ = nullptr;
    QComboBox* issueCode_ = nullptr;
    QLabel* bank_ = nullptr;
    QLabel* depo_ = nullptr;
    QLabel* reply_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* edit_ = nullptr;
    QPushButton* rejectButton_ = nullptr;
    QPushButton* chat_ = nullptr;
    QPushButton* print_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

// Registers the pages as the lower strip's " Trade Report " and " Repo Report " tabs (call once
// before the main window is built).
void RegisterTradeReportPages();
