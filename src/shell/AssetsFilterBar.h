#pragma once
// The filter bar of the Assets tab: one instrument, the instruments of one issue group, or all,
// and independently one currency. Every change goes to the parent window as a FilterRecord posted
// with UM_POSTOBJECT (the payload belongs to the receiver). The choice of instrument or group and the
// mode are kept in [AssetsFilter] Issue and IsGroup, so the list is filtered as at the last exit.
// The chosen instrument can be dragged to other windows as a one-row universal table.
//
// The issue groups belong to the alerts; the bar reads them through SetAssetsFilterGroups and
// runs their editor through SetAssetsFilterGroupsEditor.
#include "FeDialog.h"
#include "TableListener.h"
#include "WindowTarget.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <vector>

class DSTableBase;
class LookupComboBox;
class LookupComboBoxBase;
class QRadioButton;

// The filter record of a filter bar: first text with its list, second text with its list.
struct FilterRecord final : PostPayload {
    FilterRecord() = default;
    FilterRecord(const QString& first, const QString& second) : text(first), text2(second) {}
    QString text;
    QStringList list;
    QString text2;
    QStringList list2;
};

struct AssetsFilterGroup {
    QString name;
    QStringList issues;
};
using AssetsFilterGroupsSource = std::function<std::vector<AssetsFilterGroup>()>;
// The groups editor: (parent, caption) -> true when the groups changed.
using AssetsFilterGroupsEditor = std::function<bool(QWidget* parent, const QString& caption)>;
void SetAssetsFilterGroups(AssetsFilterGroupsSource source); // empty: no groups
void SetAssetsFilterGroupsEditor(AssetsFilterGroupsEditor editor);

class CAssetsFilterDlg final : public CFECurDlg {
public:
    enum Mode { Instrument = 0, Group = 1, All = 2 };
    static constexpr int IssueBoxId = 5130;
    static constexpr int GroupBoxId = 5127;
    static constexpr int CurrencyBoxId = 5082;
    static constexpr int InstrumentRadioId = 5494;
    static constexpr int GroupRadioId = 5495;
    static constexpr int AllRadioId = 5010;
    static constexpr unsigned EditGroupsCommand = 1090;
    static constexpr unsigned AssetHistoryCommand = 5389;

    // Reads [AssetsFilter]. The instrument names come from `names` (theIssueCache when null), the
    // currencies from theCurrencyNoPctCache.
    explicit CAssetsFilterDlg(DSTableBase* names = nullptr);
    ~CAssetsFilterDlg() override;

    // Builds the controls as a child of the parent, posts the first record, joins the names' listeners
    // and loads the groups; the instrument box is filled (and the stored mode applied) by the refill
    // that follows.
    bool CreateBar(QWidget* parent);

    QString GetSettingsKey() override { return QStringLiteral("CAssetsFilterDlg"); }

    int GetMode() const { return mode_; }
    QString GetIssueText() const { return issueText_; }
    QString GetCurrencyText() const { return currencyText_; }
    bool RefillPending() const { return refill_.load(); }

    // ---- Actions (the controls' handlers; public for the tab window and tests) ----
    void SetMode(int mode, bool apply);
    void ApplyIssue();
    void ApplyGroup();
    void ApplyCurrency();
    void ReloadGroups();
    // Reloads the instrument names when the refill flag is set, selects the stored text again and
    // applies the mode.
    void Refill();
    // The drag of the chosen instrument: a one-row universal table; false without a selection.
    bool DragIssue();

    LookupComboBoxBase* IssueBox() const { return issueBox_; }
    LookupComboBoxBase* GroupBox() const { return groupBox_; }
    LookupComboBox* CurrencyBox() const { return currencyBox_; }

protected:
    void mousePressEvent(QMouseEvent* e) override;

private:
    static const TableListener kListener;
    void Post(const QString& issue, const QStringList& list);
    void UpdateControls();
    void ScheduleRefill();
    void Leave();

    DSTableBase* names_;
    LookupComboBoxBase* issueBox_ = nullptr;
    LookupComboBoxBase* groupBox_ = nullptr;
    LookupComboBox* currencyBox_ = nullptr;
    QRadioButton* radios_[3] = {};
    QString issueText_;
    int mode_ = All;
    QString currencyText_;
    std::atomic<bool> refill_{false};
    std::atomic<bool> refillPosted_{false};
    WindowId selfId_ = 0;
    bool joined_ = false;
};
