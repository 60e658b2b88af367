#pragma once
// The filter bars above the trades, orders and reports lists. A bar never filters rows itself: it
// posts a filter record to its list window (UM_POSTOBJECT, the record belongs to the window) and
// mirrors in its controls the records the window applies back (ApplyFilter), including the ones
// the window makes from a drop.
//
//   CTradesFilterDlg / CAllQuotesFilterDlg  one instrument, one instrument group or nothing;
//                                           [TradesFilter] / [AllQuotesFilter] Issue, IsGroup
//   CReportsFilterDlg                       instrument, counterparty firm and a mask of report
//                                           kinds; [ReportsFilter] Issue, Contra, Act, UseAct
//
// The program installs them as the list windows' filter panels (RegisterListFilterBars).
#include "FeDialog.h"
#include "TableListener.h"
#include "TradeListWindows.h"

#include <QDialog>
#include <QString>

#include <array>
#include <atomic>
#include <cstdint>

class DSTableBase;
class LookupComboBoxBase;
class QCheckBox;
class QLabel;
class QRadioButton;

// The 18 kinds of report a reports bar can admit; bit i of the mask is check box i.
class TypeMaskDlg final : public QDialog {
public:
    static constexpr int kIdd = 5835;
    static constexpr int kBits = 18;
    static constexpr int kAllId = 5628;
    static constexpr int kNoneId = 5629;
    // The check box ids of bits 0 .. 17.
    static const std::array<int, kBits> kCheckIds;

    explicit TypeMaskDlg(QWidget* parent = nullptr);
    void SetMask(std::int32_t mask);
    std::int32_t GetMask() const;
    QCheckBox* Check(int bit) const { return checks_[std::size_t(bit)]; }

private:
    std::array<QCheckBox*, kBits> checks_{};
};

// The common part: the instrument combo filled from the instrument table, the currency text, the
// drag of the chosen instrument, the listeners. Posts go to the parent window.
class ListFilterBar : public CFECurDlg, public TradeFilterPanel {
public:
    static constexpr int kIssueBoxId = 5130;
    static constexpr int kCurrencyTextId = 5083;

    ~ListFilterBar() override;

    QWidget* PanelWidget() override { return this; }
    std::intptr_t OnMessage(FeMessage& m) override;
    void SetMenuFlags(std::uint32_t bits) override { CFECurDlg::SetMenuFlags(bits); }

    // Builds the controls under the list window, posts the first record and joins the caches.
    void CreateBar(QWidget* parent);

    LookupComboBoxBase* IssueBox() const { return issueBox_; }
    QString CurrencyText() const { return currencyText_; }
    // The refill that the caches' notices schedule (also run by the first show).
    void Refill();
    // The drag of the chosen instrument as a one-row "Issue" table; false without a selection.
    bool DragIssue();

protected:
    ListFilterBar(DSTableBase* issues, DSTableBase* firms);

    // The bar's controls, the instrument combo among them, in its layout row.
    virtual void BuildControls(class QHBoxLayout* row) = 0;
    virtual void PostFirstRecord() = 0;
    // After the instrument combo (and the firm combo) were filled.
    virtual void AfterRefill() {}
    virtual void RefillFirms() {}
    void Post(std::unique_ptr<PostPayload> record);
    void SetCurrencyText(const QString& text);
    void ScheduleRefill();
    void mousePressEvent(QMouseEvent* e) override;

    DSTableBase* issues_;
    DSTableBase* firms_;
    LookupComboBoxBase* issueBox_ = nullptr;

private:
    static const TableListener kListener;
    static const TableListener kCurrencyListener;
    void Leave();

    QLabel* currencyLabel_ = nullptr;
    QString currencyText_;
    std::atomic<bool> refillPosted_{false};
    WindowId selfId_ = 0;
    bool joined_ = false;
};

// The twins of the trades and orders lists.
class CTradesFilterDlg : public ListFilterBar {
public:
    enum Mode { Instrument = 0, Group = 1, NoFilter = 2 };
    static constexpr int kGroupBoxId = 5127;
    static constexpr int kInstrumentRadioId = 5494;
    static constexpr int kGroupRadioId = 5495;
    static constexpr int kNoFilterRadioId = 5010;
    static constexpr unsigned kEditGroupsCommand = 1090;

    // Reads [TradesFilter]; null tables: the program's instrument list.
    explicit CTradesFilterDlg(DSTableBase* issues = nullptr) : CTradesFilterDlg(u"TradesFilter", issues) {}
    ~CTradesFilterDlg() override;

    QString GetSettingsKey() override { return settingsKey_; }
    void ApplyFilter(const FilterSelection& record) override;
    void SetMode(int mode) override { SetModeAndPost(mode, true); }
    void SetModeAndPost(int mode, bool post);

    int GetMode() const { return mode_; }
    QString GetText() const { return text_; }
    LookupComboBoxBase* GroupBox() const { return groupBox_; }
    QRadioButton* Radio(int mode) const { return radios_[std::size_t(mode)]; }

    // The controls' handlers.
    void OnIssueSelected();
    void OnGroupSelected();
    void ReloadGroups();

protected:
    CTradesFilterDlg(const char16_t* section, DSTableBase* issues);
    void BuildControls(QHBoxLayout* row) override;
    void PostFirstRecord() override;
    void AfterRefill() override;

private:
    void ShowMode();

    const char16_t* section_;
    QString settingsKey_;
    LookupComboBoxBase* groupBox_ = nullptr;
    std::array<QRadioButton*, 3> radios_{};
    QString text_;
    int mode_ = NoFilter;
};

class CAllQuotesFilterDlg final : public CTradesFilterDlg {
public:
    explicit CAllQuotesFilterDlg(DSTableBase* issues = nullptr) : CTradesFilterDlg(u"AllQuotesFilter", issues) {}
};

class CReportsFilterDlg final : public ListFilterBar {
public:
    static constexpr int kContraBoxId = 5115;
    static constexpr int kNoFilterId = 5010;
    static constexpr int kUseMaskId = 5629;
    static constexpr int kMaskButtonId = 5630;

    // Reads [ReportsFilter]; null tables: the program's instrument and firm lists.
    explicit CReportsFilterDlg(DSTableBase* issues = nullptr, DSTableBase* firms = nullptr);
    ~CReportsFilterDlg() override;

    QString GetSettingsKey() override { return QStringLiteral("CReportsFilterDlg"); }
    void ApplyReportsFilter(const ReportsFilterRecord& record) override;
    std::int32_t GetActMask() override { return useMask_ ? mask_ : -1; }

    QString GetIssueText() const { return issueText_; }
    QString GetContraText() const { return contraText_; }
    std::int32_t GetMask() const { return mask_; }
    bool UsesMask() const { return useMask_; }
    LookupComboBoxBase* ContraBox() const { return contraBox_; }
    QCheckBox* NoFilterBox() const { return noFilter_; }
    QCheckBox* UseMaskBox() const { return useMaskBox_; }

    // The controls' handlers.
    void OnIssueSelected();
    void OnContraSelected();
    void OnNoFilter();
    void OnUseMask(bool on);
    // The mask dialog was closed with OK and this mask.
    void OnMaskChosen(std::int32_t mask);

protected:
    void BuildControls(QHBoxLayout* row) override;
    void PostFirstRecord() override;
    void RefillFirms() override;

private:
    void PostRecord(const QString& issue);
    void ShowButtons();

    LookupComboBoxBase* contraBox_ = nullptr;
    QCheckBox* noFilter_ = nullptr;
    QCheckBox* useMaskBox_ = nullptr;
    QString issueText_;
    QString contraText_;
    std::int32_t mask_ = 0;
    bool useMask_ = false;
};

// Installs the bars as the filter panels of the trades, orders and reports windows.
void RegisterListFilterBars();
