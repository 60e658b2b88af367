#pragma once
// The family of working windows that list Data-Server rows under a filter panel: trades, trade
// reports and the own firm's orders. Each window holds its filter panel along the top and a header
// with its list below it; the list host owns the model. The panel posts its filter record to the
// window (UM_POSTOBJECT, the payload belongs to the window; lparam 1 for a record made from a drop),
// the window shows it in the panel, hands it to the model and sets the percent menu flag.
//
// The filter panels are made by the program through SetFilterPanelFactory; without a factory a
// window has no panel (height 0). New-row notices go through SetNewRowNoticeHooks (by default the
// voice program's notice, only while the connection is logged in and up).
//
// The decisions (BeepOnNew reading, sort clicks, menu flags, the reports drop table, when a new row
// gives a notice) are plain functions below, free of widgets.
#include "CurWnd.h"
#include "FilterSelection.h"
#include "HeaderWnd.h"
#include "WindowTarget.h"

#include <QPointer>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class CFEDataObject;
class DSConnectionManager;
class DSTableBase;
struct TableListener;

// The filter record of the reports panel.
struct ReportsFilterRecord final : PostPayload {
    ReportsFilterRecord() = default;
    ReportsFilterRecord(const QString& issue, const QString& firm, std::int32_t mask)
        : instrument(issue), contraFirm(firm), actMask(mask)
    {
    }
    QString instrument;
    QString contraFirm;
    std::int32_t actMask = -1; // -1: the type mask is off
    friend bool operator==(const ReportsFilterRecord& a, const ReportsFilterRecord& b)
    {
        return a.instrument == b.instrument && a.contraFirm == b.contraFirm && a.actMask == b.actMask;
    }
};

// The record of the trades and orders panels travels as PayloadOf<FilterSelection>.
using FilterSelectionPayload = PayloadOf<FilterSelection>;

enum class TradeListKind { Trades, Reports, Orders };

// ---- Decisions, free of widgets ------------------------------------------------------------------

// BeepOnNew is on only for the exact text "ON".
bool ReadBeepOnNew(const QString& value);
inline QString BeepOnNewText(bool on) { return on ? QStringLiteral("ON") : QStringLiteral("OFF"); }

// The menu flags a filter record gives the list and the panel: the percent-quote flag of the
// instrument when it names one (and, where the mode matters, names it alone); else 0.
std::uint32_t FilterMenuFlags(const QString& instrument, bool singleInstrument);

// Whether an inserted row gives the voice notice.
bool NewRowNoticeDue(bool beepOnNew, bool connectionUp, bool modelReady);

// What the reports window makes of dropped data: not accepted, accepted without a change, or a
// filter record. `cell` reads a text cell of the dropped object's current row by column name.
struct ReportsDropResult {
    bool accepted = false;
    std::optional<ReportsFilterRecord> record;
};
ReportsDropResult ReportsFilterFromDrop(const QString& tableName, const QString& classTag,
                                        const std::function<QString(const char*)>& cell, bool belowPanel,
                                        std::int32_t actMask);
// The same for a data object (its current row).
ReportsDropResult ReportsFilterFromDrop(const CFEDataObject& data, bool belowPanel, std::int32_t actMask);

// The text cell of the data object's current row under that column name ("" when missing).
QString CurrentRowText(const CFEDataObject& data, const char* column);

// ---- Filter panels and notices --------------------------------------------------------------------

// What a window asks of its filter panel. The panel is a widget made as the window's child.
class TradeFilterPanel {
public:
    virtual ~TradeFilterPanel() = default;
    virtual QWidget* PanelWidget() = 0;
    // Shows the record (the trades and orders panels).
    virtual void ApplyFilter(const FilterSelection&) {}
    // Shows the record (the reports panel).
    virtual void ApplyReportsFilter(const ReportsFilterRecord&) {}
    // 0 one instrument, 1 a group, 2 none; the panel posts its own record in turn.
    virtual void SetMode(int) {}
    // The reports panel's type mask, -1 when it is off.
    virtual std::int32_t GetActMask() { return -1; }
    virtual void SetMenuFlags(std::uint32_t) {}
};
using FilterPanelFactory = std::function<TradeFilterPanel*(TradeListKind kind, QWidget* parent)>;
// The program's filter panels; an empty factory leaves the windows without a panel.
void SetFilterPanelFactory(FilterPanelFactory factory);

// The new-row notice: `post` gets event 8 (trade) or 9 (report); `connectionUp` tells whether the
// messaging connection is logged in and connected. Empty functions restore the defaults. Both run
// on the messaging thread inside the Data-Server lock and must not block.
void SetNewRowNoticeHooks(std::function<void(int event)> post, std::function<bool()> connectionUp);

// ---- The list host --------------------------------------------------------------------------------

class TradeListHost : public HeaderedListWnd {
public:
    // Takes the column set and the model over.
    TradeListHost(TradeListKind kind, ColumnSet* columns, DSTableBase* model, QWidget* parent = nullptr);
    ~TradeListHost() override;

    void OnSortChanged(int definition, int descending) override;
    std::intptr_t OnMessage(FeMessage& m) override;

    DSTableBase* GetModel() const { return model_.get(); }
    TradeListKind Kind() const { return kind_; }

private:
    TradeListKind kind_;
    std::unique_ptr<DSTableBase> model_;
};

// ---- The windows -----------------------------------------------------------------------------------

class TradeListWindow : public CFECurWnd {
public:
    ~TradeListWindow() override;

    std::uint16_t GetCommandId() override;
    QString GetTitle() override;
    QString GetSettingsKey() override;
    LogFont GetLogFont() override;

    TradeListKind Kind() const { return kind_; }
    TradeListHost* Host() const { return host_; }
    CFEListWnd* List() const { return host_->GetList(); }
    DSTableBase* Model() const { return host_->GetModel(); }
    TradeFilterPanel* Panel() const { return panel_; }
    int PanelHeight() const { return panelHeight_; }
    bool BeepOnNew() const { return beepOnNew_.load(); }
    void SetBeepOnNew(bool on) { beepOnNew_.store(on); }
    // The model's insert notification, on the messaging thread inside the Data-Server lock.
    void OnModelInsertThunk();

protected:
    TradeListWindow(TradeListKind kind, ColumnSet* columns, DSTableBase* model);

    // UM_POSTOBJECT: the record is shown, given to the model, sets the menu flags.
    virtual void ApplyRecord(FeMessage& m);
    // The model takes the filter (and reopens).
    virtual void SetModelFilter(const FilterSelection* selection, const ReportsFilterRecord* reports) = 0;
    // The model's initial load is over (read under the Data-Server lock).
    virtual bool IsModelReady() = 0;
    // A drop of an instrument row: a single-instrument filter handled as if it came from a drop.
    int FilterByDroppedInstrument(CFEDataObject& data);
    // The display currency entry (the three windows keep it in different shapes).
    virtual QString ReadRateEntry();
    virtual void WriteRateEntry();
    // Leaves the model's listeners (under the lock); safe to call twice.
    void LeaveListeners();

    // The filter panel, the list host bound to the model, the model's listeners.
    void OnCreate() override;
    void resizeEvent(QResizeEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;

private:
    static const TableListener kNoticeListener;
    static const TableListener kSilentListener;
    void PlaceChildren();

    TradeListKind kind_;
    TradeListHost* host_;
    TradeFilterPanel* panel_ = nullptr;
    QPointer<QWidget> panelWidget_;
    int panelHeight_ = 0;
    bool listening_ = false;
    std::atomic<bool> beepOnNew_{false};
};
