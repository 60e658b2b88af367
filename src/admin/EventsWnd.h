#pragma once
// The events window: the trading system's event log (Data-Server table "Event") for a time range,
// narrowed by field filters. A filter bar across the top builds the filter; the list below shows the
// events of its time range that pass it, the highest row id first. A double click on an event opens
// it on the event page (the list model's row command).
//
// The bar's state (values, apply mark, building the filter) is widget-free (EventFilterBarState); the
// bar hands a filter to its window with a sent UM_POSTOBJECT whose wparam is the address of an
// EventFilterRecord, valid during the call (a posted one carries an EventFilterPayload instead).
#include "CurWnd.h"
#include "EventRow.h"
#include "FeDialog.h"
#include "HeaderWnd.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

class CDTPicker;
class DSConnectionManager;
class EventFilterCache;
class QButtonGroup;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

// Control ids of the events filter bar.
namespace EventBarIds {
inline constexpr int From = 5118;
inline constexpr int To = 5211;
inline constexpr int Firm = 5112;
inline constexpr int Wks = 5218;
inline constexpr int Category = 5066;
inline constexpr int Severity = 5193;
inline constexpr int InMsg = 5124;
inline constexpr int OutMsg = 5168;
inline constexpr int Exact = 5340;
inline constexpr int Substring = 5341;
inline constexpr int Apply = 5012;
inline constexpr int Reset = 5010;
} // namespace EventBarIds

// Rows carry an 8-bit severity; the filter's text must be one of those values (or empty). Anything
// else is refused at apply with this text rather than read as a number the user never typed.
inline constexpr const char* kEventBadSeverityText = "Severity must be a whole number from 0 to 255";
bool EventSeverityTextValid(const QString& text);

// What the bar shows and what it builds from it.
class EventFilterBarState {
public:
    // An empty picker reaches this far back from the current server time.
    static constexpr int kDefaultSpanSeconds = 600;

    std::optional<PackedTime> from; // empty picker: no value
    std::optional<PackedTime> to;
    QString firm;
    QString wks;
    QString category;
    QString severity;
    QString in_msg;
    QString out_msg;
    std::int32_t mode = 1;  // 1 exact, 2 substring
    bool applied = false;   // the apply button's check: the shown values are the applied filter

    // Any edit of a value: the shown values are no longer the applied ones.
    void Edited() { applied = false; }
    // The filter of the shown values with the given mode. An empty picker is given its default
    // (now less 600 seconds, or now) and keeps it.
    EventFilterRecord Build(const PackedTime& now, std::int32_t filterMode);
    // Apply: builds with the bar's mode and marks the values applied.
    EventFilterRecord Apply(const PackedTime& now);
    // Reset: the default range, empty texts and category, a mode-1 filter; not marked applied.
    EventFilterRecord Reset(const PackedTime& now);
};

// A filter posted (rather than sent) to the window.
struct EventFilterPayload final : PostPayload {
    explicit EventFilterPayload(EventFilterRecord r) : record(std::move(r)) {}
    EventFilterRecord record;
};

class CEventFilterDlg : public CFECurDlg {
public:
    // now: the server time the bar builds with (default: the current server time).
    explicit CEventFilterDlg(QWidget* parent = nullptr, std::function<PackedTime()> now = {});
    ~CEventFilterDlg() override;

    QString GetSettingsKey() override { return QStringLiteral("CEventFilterDlg"); }
    QSize GetPreferredSize() override;

    EventFilterBarState& State() { return state_; }
    // The controls into the state (edits mark it not applied).
    void ReadControls();
    // The state into the controls (without counting as edits).
    void ShowValues();
    // 5012 and 5010: build the filter and send it to the parent.
    void OnApply();
    void OnReset();
    bool IsApplyChecked() const;

private:
    void Send(const EventFilterRecord& record);
    void OnEdited();

    EventFilterBarState state_;
    std::function<PackedTime()> now_;
    bool showing_ = false;
    CDTPicker* from_ = nullptr;
    CDTPicker* to_ = nullptr;
    QLineEdit* firm_ = nullptr;
    QLineEdit* wks_ = nullptr;
    QComboBox* category_ = nullptr;
    QLineEdit* severity_ = nullptr;
    QLineEdit* inMsg_ = nullptr;
    QLineEdit* outMsg_ = nullptr;
    QRadioButton* exact_ = nullptr;
    QRadioButton* substring_ = nullptr;
    QPushButton* apply_ = nullptr;
    QPushButton* reset_ = nullptr;
};

// The list of the events window over its own filtered event cache.
class EventListWnd : public HeaderedListWnd {
public:
    explicit EventListWnd(DSConnectionManager& manager, QWidget* parent = nullptr);
    ~EventListWnd() override;
    EventFilterCache* Cache() const { return cache_; }

private:
    EventFilterCache* cache_;
};

class CEventWnd : public CFECurWnd {
public:
    explicit CEventWnd(DSConnectionManager* manager = nullptr, std::function<PackedTime()> now = {});
    ~CEventWnd() override;

    std::uint16_t GetCommandId() override { return 5285; }
    QString GetTitle() override { return QStringLiteral("Events"); }
    QString GetSettingsKey() override { return QStringLiteral("CEventWnd"); }
    bool HasContent() override { return true; }
    QSize GetPreferredSize() override;
    LogFont GetLogFont() override;
    std::intptr_t OnMessage(FeMessage& m) override;

    CEventFilterDlg* Bar() const { return bar_; }
    EventListWnd* ListHost() const { return list_; }
    CFEListWnd* List() const;
    int BarHeight() const { return barHeight_; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void Layout();

    CEventFilterDlg* bar_ = nullptr;
    EventListWnd* list_ = nullptr;
    int barHeight_ = 0;
};
