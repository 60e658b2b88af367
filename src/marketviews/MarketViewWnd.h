#pragma once
// The Market View: the user's own list of instruments with 25 columns of market statistics, sorted
// by any column (program-wide sort state), refreshed every 5 seconds from the instrument table.
// Instruments come by drop or paste of instruments, quotes or trades; the list, the colour time and
// the sort live in the profile section [Market View] (Item%d, "Color Time", MVISort "%d,%d").
#include "ColumnSet.h"
#include "CurWnd.h"
#include "HeaderWnd.h"

#include <QBasicTimer>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

class DSConnectionManager;
class MarketViewCache;

// The 25 columns of the market view's list.
class MarketViewColumnSet final : public ColumnSet {
public:
    MarketViewColumnSet();
};

// ---- The [Market View] entries, free of widgets ----------------------------------------------------

// The sort column and direction of an MVISort text; nothing when it does not parse as "%d,%d".
std::optional<std::pair<int, int>> ParseMarketViewSort(const QString& text);
QString MarketViewSortText(int column, int direction);
// The instrument names of Item0, Item1, ... up to the first empty value.
QStringList ReadMarketViewItems();

// The header with its list over the window's own MarketViewCache (owned).
class CMarketViewListWnd final : public HeaderedListWnd {
public:
    explicit CMarketViewListWnd(DSConnectionManager& manager, QWidget* parent = nullptr);
    ~CMarketViewListWnd() override;

    MarketViewCache* GetModel() const { return model_; }
    void OnSortChanged(int definition, int descending) override;
    std::intptr_t OnMessage(FeMessage& m) override;

private:
    MarketViewCache* model_;
};

class CMarketViewWnd final : public CFECurWnd {
public:
    static constexpr int kRefreshTimerMs = 5000;

    // Reads [ViewRate] CMarketViewWnd and the items.
    explicit CMarketViewWnd(DSConnectionManager* manager = nullptr);
    ~CMarketViewWnd() override;

    std::uint16_t GetCommandId() override { return 5301; }
    QString GetTitle() override { return QStringLiteral("Market View"); }
    QString GetSettingsKey() override { return QStringLiteral("CMarketViewWnd"); }
    LogFont GetLogFont() override;
    const DropAcceptEntry* GetAcceptTable() override;
    // Drop: at the row under the point; paste (0, 0): at the first shown row.
    int ConsumeData(CFEDataObject& data, int x, int y) override;

    // One pass of the 5-second timer: server time, refresh, repaint when anything changed.
    bool RefreshNow();
    void LoadItems();
    void SaveItems();

    CMarketViewListWnd* Host() const { return host_; }
    MarketViewCache* Model() const { return host_->GetModel(); }
    CFEListWnd* List() const { return host_->GetList(); }

protected:
    // The list host bound to the model, the stored sort, the refresh timer.
    void OnCreate() override;
    void resizeEvent(QResizeEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void timerEvent(QTimerEvent* e) override;

private:
    CMarketViewListWnd* host_;
    QBasicTimer timer_;
    // The items were loaded before the instrument list was: the first refresh that changes them sorts.
    bool resortPending_ = false;
};
