#pragma once
// The "Repo Report" page of the lower tab strip: files repo reports (a first leg with a lend or
// borrow amount and a repurchase amount) and carries them through their life, including changes of
// the repurchase date or amount. Repo reports always go signed through the check service. The
// values, checks, request and state rules live in RepoReportForm and RepoReportState.
#include "RepoReportForm.h"
#include "RepoReportState.h"
#include "ReportPage.h"

#include <QString>

#include <memory>

class NumericEdit;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class TradeReportCache;

class CRepoReportDlg : public CReportPageDlg {
public:
    explicit CRepoReportDlg(QWidget* parent = nullptr, DSConnectionManager& manager = TheDSConnectionManager());
    ~CRepoReportDlg() override;

    bool UpdateData(bool saveAndValidate) override;
    void OnOK() override;
    void OnCancel() override;
    // The send with an action letter; 1 on success.
    int SendRequest(int letter) override;

    void OnReject() override;
    void OnEdit() override;
    void OnDirectionChange(int direction);
    QStringList PrintLines() const override;

    int ConsumeData(CFEDataObject& data, int x, int y) override;

    void Refresh() override;

    RepoReportForm& Form() { return form_; }
    const RepoAccess& Access() const { return access_; }
    bool IsInitiator() const { return IsRepoInitiator(state_, form_.ownership, form_.repoKind, form_.direction); }
    // The repo reports of the shown instrument (closed while the page names none).
    TradeReportCache& Reports() { return *reports_; }

protected:
    ReportForm& Common() override { return form_; }
    void ShowStatus() override;
    void ApplyAccess() override;
    int LoadWatchedRow(const CReportItem& row) override;
    // Only repo report rows, and quotes that name a known instrument behind a '+' or '-'.
    std::optional<QString> InstrumentOfData(const CFEDataObject& data) const override;

private:
    void BuildControls();
    void ClearForm();
    bool DeliveryIsToday() const;
    // The report list follows the shown instrument.
    void FollowInstrument();

    RepoReportForm form_;
    RepoAccess access_;
    std::unique_ptr<TradeReportCache> reports_;
    QString reportsFor_; // the instrument the report list holds

    QRadioButton* directions_[4] = {};
    NumericEdit* price_ = nullptr;
    NumericEdit* quantity_ = nullptr;
    NumericEdit* lend_ = nullptr;
    NumericEdit* repurchase_ = nullptr;
    NumericEdit* securities_ = nullptr;
    QLabel* currency_ = nullptr;
    QLineEdit* newDays_ = nullptr;
    QSpinBox* newSpin_ = nullptr;
    QLabel* newSettlement_ = nullptr;
    QLabel* momentLabel_ = nullptr;
    QLabel* lendLabel_ = nullptr;
    QLabel* repurchaseLabel_ = nullptr;
};
