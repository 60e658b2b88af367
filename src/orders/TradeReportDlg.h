#pragma once
// The "Trade Report" page of the lower tab strip: files a negotiated trade report with a contra firm
// and carries it through its states (submit, affirm or sign, reject, delete). The values, checks,
// request and state rules live in TradeReportForm and TradeReportState; this page only shows them.
#include "ReportPage.h"
#include "TradeReportForm.h"
#include "TradeReportState.h"

#include <QString>
#include <QStringList>

#include <memory>

class AssetCache;
class NumericEdit;
class QComboBox;
class QLabel;
class QRadioButton;

class CTradeDlg : public CReportPageDlg {
public:
    explicit CTradeDlg(QWidget* parent = nullptr, DSConnectionManager& manager = TheDSConnectionManager());
    ~CTradeDlg() override;

    bool UpdateData(bool saveAndValidate) override;
    void OnOK() override;
    void OnCancel() override;
    // The send with an action letter ('N', 'A', 'T', 'D'); 1 on success.
    int SendRequest(int letter) override;

    void OnReject() override;
    void OnEdit() override;
    void OnSideChange(int side);
    void OnSchemaChange();
    // The eight lines the report is printed with.
    QStringList PrintLines() const override;

    // Paste and drop: report rows, instruments, firms and limits, quotes and alerts.
    int ConsumeData(CFEDataObject& data, int x, int y) override;

    void Refresh() override;

    TradeReportForm& Form() { return form_; }
    const TradeAccess& Access() const { return access_; }
    bool IsInitiator() const { return IsTradeInitiator(state_, form_.ownership, form_.loadedSide, form_.side); }

protected:
    ReportForm& Common() override { return form_; }
    void ShowStatus() override;
    void ApplyAccess() override;
    int LoadWatchedRow(const CReportItem& row) override;
    QString StatusChangeText() const override;
    void OnOtherRowChanged(std::uintptr_t cache) override;
    void OnInstrumentChosen() override { form_.schema.clear(); }
    // The issue code goes with the customer, except for "T+N".
    void OnCustomerChanged() override;

private:
    void BuildControls();
    void ClearForm();
    void CalcAmount();
    void FillLists();
    // The issue code's access entry, which "T+N" may turn off.
    int IssueCodeEntry() const;

    TradeReportForm form_;
    TradeAccess access_;
    // The free securities and money rows shown; their changes refresh the page.
    std::unique_ptr<AssetCache> securitiesWatch_;
    std::unique_ptr<AssetCache> moneyWatch_;
    QString currencyFilter_; // the currencies a quote's pay condition allows ("a,b"), empty: all

    QRadioButton* sale_ = nullptr;
    QRadioButton* purchase_ = nullptr;
    QComboBox* currency_ = nullptr;
    NumericEdit* price_ = nullptr;
    NumericEdit* securities_ = nullptr;
    NumericEdit* quantity_ = nullptr;
    NumericEdit* amount_ = nullptr;
    NumericEdit* money_ = nullptr;
    QComboBox* schema_ = nullptr;
    QLabel* bank_ = nullptr;
    QLabel* depo_ = nullptr;
};

// Registers the pages as the lower strip's " Trade Report " and " Repo Report " tabs (call once
// before the main window is built).
void RegisterTradeReportPages();
