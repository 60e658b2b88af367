#pragma once
// The header-and-list host of the reference-data tab windows: a header window (it owns the column
// set) whose list, child 1002, shows one table model. The model is either owned by the host (made by
// whoever builds the host, deleted with it) or a global cache the host only references; a referenced
// cache that was never opened is opened Dynamic by the host.
//
// The hosts of the tab windows and the private views they own are made by the Make...Host
// functions below, one per tab, each with its column set, list kind and flags.
#include "HeaderWnd.h"

#include <cstdint>
#include <memory>

class DSConnectionManager;
class DSTableBase;
class AssetAccountListCache;
class AssetPairListCache;
class FirmByNameCache;
class FilteredFirmCache;
class ListingIssueCache;
class RegistryAreaCache;
class FilteredWorkstationCache;

// Which list the host shows.
enum class HostListKind {
    Plain,    // CFEListWnd
    Filter,   // CFEListFilterWnd: typed keys go to the window's filter edit
    MultiRow, // CMultiRowListWnd: grouped rows that fold
};

class TabListHost : public HeaderedListWnd {
public:
    // Takes the column set over. With ownsModel the model is deleted with the host. The list gets
    // the flags without the drop-target bit. A referenced model whose subscription was never opened
    // is opened Dynamic here.
    TabListHost(std::uint32_t flags, ColumnSet* columns, HostListKind kind, DSTableBase* model, bool ownsModel,
                QWidget* parent = nullptr);
    ~TabListHost() override;

    // Hands the model to the list (it joins the model's listeners) and creates the header window.
    // Once; later calls do nothing.
    void CreateHost();

    DSTableBase* GetModel() const { return model_; }
    bool OwnsModel() const { return owned_ != nullptr; }
    HostListKind GetListKind() const { return kind_; }

private:
    static CFEListWnd* MakeList(HostListKind kind, std::uint32_t flags);

    HostListKind kind_;
    DSTableBase* model_;
    std::unique_ptr<DSTableBase> owned_;
    bool hostCreated_ = false;
};

// The Data-Server client the hosts' own caches subscribe through (the process-wide one unless set;
// tests point it at their own client).
void SetRefTabsManager(DSConnectionManager* manager);
DSConnectionManager& RefTabsManager();

// ---- The hosts of the tab windows ----

// Instruments: an owned ListingIssueCache (the view the window attaches to theIssueCache), filter
// list, InstrumentsColumnSet.
TabListHost* MakeInstrumentsHost(std::uint32_t flags = 32);
// Firms: an owned FilteredFirmCache made unopened, filter list, FirmsColumnSet.
TabListHost* MakeFirmsHost(std::uint32_t flags = 292);
// Assets: an owned AssetPairListCache, AssetsColumnSet.
TabListHost* MakeAssetsHost(std::uint32_t flags = 36);
// Admin assets over the window's own cache (referenced).
TabListHost* MakeAdminAssetsHost(AssetAccountListCache* cache, std::uint32_t flags = 0);
// Global caches, referenced (null when the global does not exist).
TabListHost* MakeLegalLimitHost(std::uint32_t flags = 0);
TabListHost* MakeBondsHost(std::uint32_t flags = 0);
TabListHost* MakeRegistryHost(std::uint32_t flags = 32);
TabListHost* MakeSettlPairsHost(std::uint32_t flags = 0);
TabListHost* MakeSavedOrdersHost(std::uint32_t flags = 0);
// Registry areas: an owned RegistryAreaCache (it opens itself), grouped list, RegistryAreaColumnSet.
TabListHost* MakeRegistryAreasHost(std::uint32_t flags = 512);

// The workstations host: an owned FilteredWorkstationCache made unopened (the view of the window's
// own, opened one). It tells its parent (UM_NOTIFY '+', lparam 0) whenever its columns
// change place or width, and after each horizontal scroll of its list, so that the filter bar's
// edits can follow the columns.
class WksListHost final : public TabListHost {
public:
    explicit WksListHost(std::uint32_t flags = 1056, QWidget* parent = nullptr);
    FilteredWorkstationCache* GetView() const;

    std::intptr_t OnMessage(FeMessage& m) override;
    void OnColumnResized(int position) override;
    void OnColumnsChanged(int position) override;

private:
    void NotifyParent();
};
