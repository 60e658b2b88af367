#pragma once
// The reference-data tab windows of the upper strip: each a working window with a list host (a
// header over a virtual list bound to a table cache, TabListHost.h) and, for four of them, a filter
// bar above the list. They differ in their identity (title, command, settings key), their host, their
// filter bar and a few messages:
//
//   Instruments  UM_NOTIFY '(' text filter, '$' listing, ')' show deleted; takes dropped instruments
//   Firms        UM_NOTIFY ''' text filter, '%' show deleted; takes dropped firms
//   Wks          UM_NOTIFY ',' column filter, '+' the bar follows the columns
//   Assets       UM_POSTOBJECT with a FilterRecord from its bar; UM_ITEMACTIVATED feeds the detail
//   the others   a list only
//
// Layouts: filter bar over the list; list only; filter bar, list and detail (Assets).
//
// The filter bars of the Instruments, Firms and Wks tabs belong to the filter panels: they are made
// through RegisterRefFilterBar. Until one is registered, a plain bar with the filter edit stands in.
// UM_NOTIFY texts travel as `const QString*` in lparam and are valid during the send only.
#include "CurWnd.h"
#include "TabListHost.h"

#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class AssetAccountListCache;
class AssetPairListCache;
class ColumnSet;
class CAssetsFilterDlg;
class FilteredWorkstationCache;
class ListingIssueCache;
class FilteredFirmCache;

// The filter edit of every filter bar.
inline constexpr int kFilterEditId = 5937;
// Control ids of the host and the bars inside a tab window.
inline constexpr int kTabHostId = 1000;
inline constexpr int kAssetsHostId = 1001;

// UM_NOTIFY codes of the filter bars.
inline constexpr std::uintptr_t FILTER_LISTING = '$';      // const QString*: the listing level
inline constexpr std::uintptr_t FILTER_FIRM_DELETED = '%'; // const int*: show deleted firms
inline constexpr std::uintptr_t FILTER_ISSUE_TEXT = '(';   // const QString*: the text filter
inline constexpr std::uintptr_t FILTER_ISSUE_DELETED = ')'; // non-zero: show deleted instruments
inline constexpr std::uintptr_t FILTER_FIRM_TEXT = '\'';   // const QString*: the text filter
inline constexpr std::uintptr_t FILTER_WKS_TEXT = ',';     // const QString*: the column filter
inline constexpr std::uintptr_t FILTER_WKS_COLUMNS = '+';  // the columns moved or scrolled

// ---- Filter bar hook ----

enum class RefFilterBarKind { Instruments, Firms, Workstations };
struct RefFilterBarContext {
    RefFilterBarKind kind;
    QWidget* window;    // the tab window, the bar's parent and the receiver of its notices
    ColumnSet* columns; // the host's column set (the workstation bar lines its edits up with it)
};
// Makes the bar as a child of the window; null when it could not be made.
using RefFilterBarMaker = std::function<QWidget*(const RefFilterBarContext&)>;
// An empty maker restores the plain bar.
void RegisterRefFilterBar(RefFilterBarKind kind, RefFilterBarMaker maker);

// ---- Asset detail hook ----

// The detail below the asset list: shows the asset source's current row.
class AssetDetail {
public:
    virtual ~AssetDetail() = default;
    virtual QWidget* Window() = 0;
    virtual void ShowCurrentRow() = 0;
};
using AssetDetailMaker = std::function<std::unique_ptr<AssetDetail>(QWidget* parent, AssetPairListCache& source)>;
// Without a maker the Assets tab has no detail area.
void SetAssetDetailMaker(AssetDetailMaker maker);

// ---- The windows ----

class CRefTabWnd : public CFECurWnd {
public:
    std::uint16_t GetCommandId() override { return command_; }
    QString GetTitle() override { return title_; }
    QString GetSettingsKey() override { return key_; }
    bool HasContent() override { return true; }
    // The window's font is its list's font.
    LogFont GetLogFont() override;
    QSize GetPreferredSize() override { return {400, 200}; }

    TabListHost* Host() const { return host_; }
    CFEListWnd* List() const { return host_ ? host_->GetList() : nullptr; }
    QWidget* FilterBar() const { return bar_; }
    int FilterBarHeight() const { return barHeight_; }

protected:
    CRefTabWnd(std::uint32_t flags, QString title, std::uint16_t command, QString key);
    // Places the host (and the bar) under the window: the host with its control id; both created.
    void InstallHost(TabListHost* host, int controlId = kTabHostId);
    void InstallBar(QWidget* bar);
    // Typed keys of the list: focus the filter edit and type the key there.
    std::intptr_t ForwardFilterKey(const FeMessage& m);
    void FocusFilterEdit();
    virtual void Layout(int cx, int cy);
    void resizeEvent(QResizeEvent* e) override;
    // A new window font goes to the list, which measures its rows again.
    void changeEvent(QEvent* e) override;
    // A dropped or pasted row: the text of the column found by prefix in the model, selected, and the
    // window's tab brought forward. 0 when nothing matches.
    int SelectDropped(CFEDataObject& data, const char* column);

    TabListHost* host_ = nullptr;
    QPointer<QWidget> bar_;
    int barHeight_ = 0;

private:
    QString title_;
    std::uint16_t command_;
    QString key_;
};

class CWideIssuesWnd final : public CRefTabWnd {
public:
    CWideIssuesWnd();
    ~CWideIssuesWnd() override;
    const DropAcceptEntry* GetAcceptTable() override;
    int ConsumeData(CFEDataObject& data, int x, int y) override;
    std::intptr_t OnMessage(FeMessage& m) override;
    ListingIssueCache* View() const;

protected:
    void focusInEvent(QFocusEvent* e) override;
};

class CParticipantsWnd final : public CRefTabWnd {
public:
    CParticipantsWnd();
    ~CParticipantsWnd() override;
    const DropAcceptEntry* GetAcceptTable() override;
    int ConsumeData(CFEDataObject& data, int x, int y) override;
    std::intptr_t OnMessage(FeMessage& m) override;
    FilteredFirmCache* View() const;

protected:
    void focusInEvent(QFocusEvent* e) override;
};

class CAssetViewWnd final : public CRefTabWnd {
public:
    CAssetViewWnd();
    ~CAssetViewWnd() override;
    std::intptr_t OnMessage(FeMessage& m) override;
    AssetPairListCache* Source() const;
    CAssetsFilterDlg* Bar() const;
    AssetDetail* Detail() const { return detail_.get(); }
    std::int32_t CurrentAsset() const { return current_; }

protected:
    void Layout(int cx, int cy) override;

private:
    std::unique_ptr<AssetDetail> detail_;
    int detailHeight_ = 0;
    std::int32_t current_ = -1;
};

class CAdminAssetWnd final : public CRefTabWnd {
public:
    CAdminAssetWnd();
    ~CAdminAssetWnd() override;
    AssetAccountListCache* Cache() const { return cache_.get(); }

private:
    std::unique_ptr<AssetAccountListCache> cache_; // made before the host that shows it
};

class CLegalLimitWnd final : public CRefTabWnd {
public:
    CLegalLimitWnd();
};

class CAdminBondWnd final : public CRefTabWnd {
public:
    CAdminBondWnd();
};

class CInfoWnd final : public CRefTabWnd {
public:
    CInfoWnd();
};

class CWksWnd final : public CRefTabWnd {
public:
    CWksWnd();
    ~CWksWnd() override;
    std::intptr_t OnMessage(FeMessage& m) override;
    FilteredWorkstationCache* Cache() const { return cache_.get(); }

protected:
    void Layout(int cx, int cy) override;

private:
    std::unique_ptr<FilteredWorkstationCache> cache_;
};

class CRegistryWnd final : public CRefTabWnd {
public:
    CRegistryWnd();
};

class CAdminSettlPairWnd final : public CRefTabWnd {
public:
    CAdminSettlPairWnd();
};

class CSaveOrderWnd final : public CRefTabWnd {
public:
    CSaveOrderWnd();
};

// Registers the eleven windows with the upper strip's factory under their tab titles.
void RegisterRefTabWindows();
