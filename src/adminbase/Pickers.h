#pragma once
// Two small modal dialogs that pick one value from a Data-Server list: a settlement pair (the
// customer account of an order) and a non-auction instrument. The caller passes the caption,
// already formatted, runs the dialog and reads the picked text after OK (empty when nothing was
// picked); after Cancel it ignores it.
#include "FeDialog.h"
#include "IssueCache.h"
#include "SettlPairCaches.h"

#include <QString>

#include <memory>

class DSConnectionManager;
class LookupComboBox;
class LookupComboBoxEx;
class QLineEdit;

// Form and control ids.
inline constexpr unsigned IDD_SETTLPAIR_PICKER = 5848;
inline constexpr unsigned IDD_ISSUE_PICKER = 5847;
inline constexpr int IDC_PICKER_SETTLPAIR = 5084;
inline constexpr int IDC_PICKER_ISSUE = 5344;
inline constexpr int IDC_PICKER_FULLNAME = 5667;

// Every settlement pair whose depository account lies between "A" and "ZZZ": fields
// "settl_pair,curr_code", keys "depo_accounts,curr_code", bounds "A" 0x01 "A" .. "ZZZ" 0x01 "ZZZ".
// Column 0 is the pair, column 1 its currency.
class AllSettlPairCurrencyCache final : public SettlPairCurrencyFilterCache {
public:
    explicit AllSettlPairCurrencyCache(DSConnectionManager& manager = TheDSConnectionManager());
    ~AllSettlPairCurrencyCache() override;
    const char* GetRangeLow(char* buffer) override;
    const char* GetRangeHigh(char* buffer) override;

protected:
    void FormatCell(const SettlPairCurrencyRow& row, std::int32_t column, QString& text) const override;
};

// Every instrument that is not an auction, its name in every column (the combo reads cell texts).
class PickerIssueCache final : public KeptIssueCache {
public:
    explicit PickerIssueCache(DSConnectionManager& manager = TheDSConnectionManager());
    ~PickerIssueCache() override;

protected:
    bool Keeps(const IssueListRow& row) const override { return !row.IsAuction(); }
    void FormatCell(const IssueListRow& row, std::int32_t column, QString& text) const override;
};

class SettlPairPickerDlg : public CFEHelpDlg {
public:
    // Opens the pair list at once.
    SettlPairPickerDlg(const QString& caption, QWidget* parent = nullptr,
                       DSConnectionManager& manager = TheDSConnectionManager());
    ~SettlPairPickerDlg() override;

    // The picked pair ("" when none was chosen).
    QString GetSettlPair() const { return picked_; }

    // The combo's selection changed: the picked text follows it (nothing without a selection).
    void OnSelChange();

    AllSettlPairCurrencyCache& Cache() { return *cache_; }
    LookupComboBoxEx* Combo() const { return combo_; }

private:
    QString picked_;
    std::unique_ptr<AllSettlPairCurrencyCache> cache_;
    LookupComboBoxEx* combo_;
};

class IssuePickerDlg : public CFEHelpDlg {
public:
    // Opens the instrument list at once.
    IssuePickerDlg(const QString& caption, QWidget* parent = nullptr,
                   DSConnectionManager& manager = TheDSConnectionManager());
    ~IssuePickerDlg() override;

    // The picked instrument name ("" when none was chosen).
    QString GetIssueName() const { return picked_; }
    QString GetFullName() const { return fullName_; }

    // The combo's selection changed: the picked name follows it and the full name is looked up in
    // the application's instrument cache (empty when it is not there).
    void OnSelChange();

    PickerIssueCache& Cache() { return *cache_; }
    LookupComboBox* Combo() const { return combo_; }
    QLineEdit* FullNameEdit() const { return fullNameEdit_; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    QString picked_;
    QString fullName_;
    std::unique_ptr<PickerIssueCache> cache_;
    LookupComboBox* combo_;
    QLineEdit* fullNameEdit_;
};
