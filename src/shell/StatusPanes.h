#pragma once
// The widget-free side of the status line: its pane descriptors and their profile form, the texts
// of the user panes, the statistics records with their rising and falling colours, the colours of
// the connection pane and the progress arithmetic.
#include "ColorRef.h"
#include "PackedTime.h"

#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <vector>

class ProfileFile;
class ProfileWriteGuard;

// Command ids of the panes.
inline constexpr unsigned ID_STATUS_DATE = 1067;
inline constexpr unsigned ID_STATUS_TIME = 1069;
inline constexpr unsigned ID_STATUS_CONNECT = 1068;
inline constexpr unsigned ID_STATUS_USER_FIRST = 1070;
inline constexpr int kMaxUserPanes = 10;

struct StatusPane {
    QString name;     // user panes: the registry section; "login" marks the connection pane
    QString internal; // user panes: the registry item name
    int width = 0;
    QString title;
    QString tip;
    unsigned id = 0;
    bool user = false;

    friend bool operator==(const StatusPane&, const StatusPane&) = default;
};

// The section and version of the saved panes.
inline constexpr char16_t kStatusSection[] = u"Status";
inline constexpr char16_t kStatusVersion[] = u"1.3";

// Message, connection, the saved user panes (ids 1070 + i), time and date. Control keys are read
// only with Version "1.3", in order until one is missing or does not hold three ";"; the time and
// date panes follow in every case.
std::vector<StatusPane> LoadStatusPanes(const ProfileFile& profile);
// "name;internal;title;tip": cut at the first three ";"; an empty tip becomes the internal name.
std::optional<StatusPane> ParseStatusPane(const QString& value);
// Version "1.3", Control0..9 deleted, then each user pane in order as "name;internal;title;tip".
// Writes go through the profile write guard.
void SaveStatusPanes(const std::vector<StatusPane>& panes, ProfileWriteGuard& guard);
// The user panes only, in order.
std::vector<StatusPane> UserPanes(const std::vector<StatusPane>& panes);

// A user pane's value as shown: statistics "v1;...;v6" -> "v1 (v6) " (unchanged below five fields,
// empty without a sixth), a day volume of a "list-" section with its digits grouped, else unchanged.
QString FormatStatusValue(const QString& section, const QString& item, const QString& value);

// Finds a registry value by section and item name (nothing when the row is missing).
using RegistryLookup = std::function<std::optional<QString>(const QString& section, const QString& item)>;
// The look-up over theRegistryCache (under the Data-Server lock); nothing while it does not exist.
std::optional<QString> LookupRegistryValue(const QString& section, const QString& item);

// Colours of the connection pane for its text: " ON LINE" black on the button face (no background
// given), " CONNECTED" black on yellow, " NOT CONNECTED" white on red.
struct PaneColors {
    COLORREF text = 0;
    std::optional<COLORREF> background; // none: the button face
};
PaneColors ConnectionPaneColors(const QString& text);

// Normal, rising and falling colours of the statistics panes.
inline constexpr COLORREF kStatusNormal = 0x000000;
inline constexpr COLORREF kStatusRising = 0x008000;
inline constexpr COLORREF kStatusFalling = 0x0000FF;
// Seconds of server time a changed value keeps its colour.
inline constexpr int kStatisticsColorSeconds = 300;

struct StatisticsRecord {
    QString item;
    double value = 0;
    double change = 0;
    double previous = 0;
    PackedTime changedAt;
    QString valueText;
    QString changeText;
};

// One record per statistics item seen, kept for the life of the status line.
class StatisticsTracker {
public:
    // Cuts the value into fields and updates (or makes) the item's record at the server time now.
    const StatisticsRecord& Update(const QString& item, const QString& value, const PackedTime& now);
    const StatisticsRecord* Find(const QString& item) const;

    static COLORREF ValueColor(const StatisticsRecord& r, const PackedTime& now);
    static COLORREF ChangeColor(const StatisticsRecord& r);

private:
    std::map<QString, StatisticsRecord> records_;
};

// Progress bar: range 0..105, position percent + 5; nothing (the bar goes) from 101 on.
inline constexpr int kProgressRange = 105;
std::optional<int> ProgressPosition(int percent);
