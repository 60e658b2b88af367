#pragma once
// The "Repo Report" page of the lower tab strip: files repo reports (a first leg with a lend or
// borrow amount and a repurchase amount) and carries them through their life, including changes of
// the repurchase date or amount. Repo reports always go signed through the check service. The
// values, checks, request and state rules live in RepoReportForm and RepoReportState.
#include "FeDialog.h"
#include "IssueRow.h"
#include "RepoReportForm.h"
#include "RepoReportState.h"
#include "ReportTradeCaches.h"
#include "TradeReportDlg.h"

#include "CommServ.h"

#include <QString>

#include <memory>
#include <optional>

class NumericEdit;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

class CRepoReportDlg : public CFECurDlg {
public:
    explicit CRepoReportDlg(QWidget* parent = nullptr, DSConnectionManager& manager = TheDSConnectionManager());
    ~CRepoReportDlg() override;

    void SetLookups(TradeReportLookups lookups) { lookups_ = std::move(lookups); }
    void SetSession(CommServSession* session) { session_ = session; }

    std::uint16_t GetCommandId() override { return 5772; }
    QString GetTitle() override { return QStringLiteral("Repo Report"); }
    QString GetSettingsKey() override { return QStringLiteral("CRepoReportDlg"); }
    QSize GetPreferredSize() override { return {560, 380}; }
    bool UpdateData(bool saveAndValidate) override;
    void OnOK() override;
    void OnCancel() override;
    // The send with an action letter; 1 on success.
    int SendRequest(int letter) override;

    void OnReject();
    void OnEdit();
    void OnDirectionChange(int direction);
    void OnIssueChange();
    void OnRowChanged(std::intptr_t change);
    void OnPrint();

    const DropAcceptEntry* GetAcceptTable() override;
    bool MatchData(const DataTransferObject* source, int keyState, int x, int y) override;
    int ConsumeData(CFEDataObject& data, int x, int y) override;

    void ReadControls();
    void UpdateForm();
    void Refresh();
    void SetState(int state);

    int State() const { return state_; }
    int PreviousState() const { return previous_; }
    RepoReportForm& Form() { return form_; }
    const RepoAccess& Access() const { return access_; }
    bool IsInitiator() const { return IsRepoInitiator(state_, form_.ownership, form_.repoKind, form_.direction); }
    ReportWatchCache& Watch() { return *watch_; }
    QStringList PrintLines() const;

private:
    void BuildControls();
    void ClearForm();
    void ShowStatus();
    void ApplyAccess();
    void Perform(char letter, int next);
    bool DeliveryIsToday() const;

    RepoReportForm form_;
    int state_ = RRS_EMPTY;
    int previous_ = RRS_EMPTY;
    RepoAccess access_;
    bool guard_ = true;
    TradeReportLookups lookups_;
    CommServSession* session_ = nullptr;
    std::unique_ptr<ReportWatchCache> watch_;
    std::optional<IssueRow> issue_;

    QRadioButton* directions_[4] = {};
    NumericEdit* price_ = nullptr;
    NumericEdit* quantity_ = nullptr;
    NumericEdit* lend_ = nullptr;
    NumericEdit* repurchase_ = nullptr;
    NumericEdit* securities_ = nullptr;
    QComboBox* issueCombo_ = nullptr;
    QLabel* issueFull_ = nullptr;
    QComboBox* contra_ = nullptr;
    QLabel* contraFull_ = nullptr;
    QComboBox* customer_ = nullptr;
    QComboBox* issueCode_ = nullptr;
    QLabel* currency_ = nullptr;
    QLineEdit* moment_ = nullptr;
    QLineEdit* transaction_ = nullptr;
    QLineEdit* days_ = nullptr;
    QSpinBox* spin_ = nullptr;
    QLabel* settlement_ = nullptr;
    QLineEdit* newDays_ = nullptr;
    QSpinBox* newSpin_ = nullptr;
    QLabel* newSettlement_ = nullptr;
    QLineEdit* memo_ = nullptr;
    QLabel* reply_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* momentLabel_ = nullptr;
    QLabel* lendLabel_ = nullptr;
    QLabel* repurchaseLabel_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* edit_ = nullptr;
    QPushButton* rejectButton_ = nullptr;
    QPushButton* chat_ = nullptr;
    QPushButton* print_ = nullptr;
    QPushButton* cancel_ = nullptr;
};
