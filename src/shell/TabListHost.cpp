/*
 * Builds header-and-list windows over table models and settles who deletes each model. A Make
 * function picks the column set, list kind and model; the constructor takes over an owned model or
 * opens a closed shared one, and CreateHost later connects model and list. The destructor undoes
 * that connection before an owned model is deleted. WksListHost adds messages to its parent when
 * its columns move or scroll.
 */
#include "TabListHost.h"

#include "AdminCaches.h"
#include "AssetCaches.h"
#include "BondCache.h"
#include "ColumnSets.h"
#include "FirmCache.h"
#include "IssueCache.h"
#include "LegalLimitCache.h"
#include "ListVariants.h"
#include "RegistryAreaCache.h"
#include "RegistryReference.h"
#include "SaveOrderCache.h"
#include "SettlPairCaches.h"
#include "ViewRate.h"
#include "WorkstationCache.h"

namespace {
DSConnectionManager* g_manager = nullptr;
} // namespace

void SetRefTabsManager(DSConnectionManager* manager) { g_manager = manager; }

// Read anew at each call, so setting another manager affects hosts made afterwards, while the
// caches of existing hosts keep the one they were built with.
DSConnectionManager& RefTabsManager() { return g_manager ? *g_manager : TheDSConnectionManager(); }

// ---- TabListHost ------------------------------------------------------------------------------

CFEListWnd* TabListHost::MakeList(HostListKind kind, std::uint32_t flags)
{
    const std::uint32_t listFlags = flags & ~FEW_DROPTARGET;
    switch (kind) {
    case HostListKind::Filter: return new CFEListFilterWnd(listFlags);
    case HostListKind::MultiRow: return new CMultiRowListWnd(listFlags);
    case HostListKind::Plain: break;
    }
    return new CFEListWnd(listFlags);
}

TabListHost::TabListHost(std::uint32_t flags, ColumnSet* columns, HostListKind kind, DSTableBase* model,
                         bool ownsModel, QWidget* parent)
    : HeaderedListWnd(flags, columns, parent, MakeList(kind, flags)), kind_(kind), model_(model)
{
    // model_ keeps the plain pointer in both cases, and owned_ is filled just when the host must
    // delete the model. An owned model is not opened here.
    if (ownsModel) owned_.reset(model);
    // A shared cache that nobody opened yet (the saved orders) is opened by its first host.
    if (model_ && !ownsModel && model_->GetState() == DSDataSource::Closed) model_->OpenDynamic();
}

TabListHost::~TabListHost()
{
    // The list leaves the model's listeners before an owned model goes.
    GetList()->SetModel(nullptr);
    // For a referenced cache owned_ is null and nothing is deleted, so the cache lives on for its
    // other users.
    owned_.reset();
}

void TabListHost::CreateHost()
{
    if (hostCreated_) return;
    // Set before the calls below, so a nested call during creation returns at once. The model is
    // handed over first and is already in place when Create runs.
    hostCreated_ = true;
    GetList()->SetModel(model_);
    Create();
}

// ---- The hosts --------------------------------------------------------------------------------

TabListHost* MakeInstrumentsHost(std::uint32_t flags)
{
    return new TabListHost(flags, new InstrumentsColumnSet, HostListKind::Filter, new ListingIssueCache(RefTabsManager()),
                           true);
}

TabListHost* MakeFirmsHost(std::uint32_t flags)
{
    return new TabListHost(flags, new FirmsColumnSet, HostListKind::Filter, new FilteredFirmCache(false, RefTabsManager()),
                           true);
}

TabListHost* MakeAssetsHost(std::uint32_t flags)
{
    return new TabListHost(flags, new AssetsColumnSet, HostListKind::Plain, new AssetPairListCache(RefTabsManager()), true);
}

// The caller keeps the cache and must let it outlive the host, whose destructor still has to
// detach the list from it.
TabListHost* MakeAdminAssetsHost(AssetAccountListCache* cache, std::uint32_t flags)
{
    return new TabListHost(flags, new AdminAssetsColumnSet, HostListKind::Plain, cache, false);
}

// The global is read at the moment of the call: a host made while it is null keeps a null model
// even if the cache appears later. The other hosts over global caches behave the same way.
TabListHost* MakeLegalLimitHost(std::uint32_t flags)
{
    return new TabListHost(flags, new LegalLimitColumnSet, HostListKind::Plain, theLegalLimitCache, false);
}

TabListHost* MakeBondsHost(std::uint32_t flags)
{
    return new TabListHost(flags, new BondsColumnSet, HostListKind::Plain, theBondCache, false);
}

TabListHost* MakeRegistryHost(std::uint32_t flags)
{
    return new TabListHost(flags, new RegistryColumnSet, HostListKind::Plain, theRegistryCache, false);
}

TabListHost* MakeSettlPairsHost(std::uint32_t flags)
{
    return new TabListHost(flags, new SettlPairColumnSet, HostListKind::Plain, theSettlPairCache, false);
}

TabListHost* MakeSavedOrdersHost(std::uint32_t flags)
{
    return new TabListHost(flags, new SaveOrdersColumnSet, HostListKind::Plain, theSaveOrderCache, false);
}

TabListHost* MakeRegistryAreasHost(std::uint32_t flags)
{
    return new TabListHost(flags, new RegistryAreaColumnSet, HostListKind::MultiRow,
                           new RegistryAreaCache(RefTabsManager()), true);
}

// ---- WksListHost ------------------------------------------------------------------------------

WksListHost::WksListHost(std::uint32_t flags, QWidget* parent)
    : TabListHost(flags, new WksColumnSet, HostListKind::Plain, new FilteredWorkstationCache(false, RefTabsManager()),
                  true, parent)
{
}

// The cast holds because the constructor always passes a FilteredWorkstationCache. The host owns
// it, so the pointer must not be used after the host is gone.
FilteredWorkstationCache* WksListHost::GetView() const { return static_cast<FilteredWorkstationCache*>(GetModel()); }

std::intptr_t WksListHost::OnMessage(FeMessage& m)
{
    // The base handles the message first, so the parent is told after that work is done; the
    // base's answer is returned unchanged.
    const std::intptr_t answer = TabListHost::OnMessage(m);
    if (m.message == UM_HSCROLLED) NotifyParent();
    return answer;
}

void WksListHost::OnColumnResized(int position)
{
    TabListHost::OnColumnResized(position);
    NotifyParent();
}

void WksListHost::OnColumnsChanged(int position)
{
    TabListHost::OnColumnsChanged(position);
    NotifyParent();
}

void WksListHost::NotifyParent()
{
    // Posted rather than sent, so the parent reacts after the current handling has finished. A
    // host without a parent, or whose parent is no FeWindow, tells nobody.
    if (auto* parent = AsFeWindow(parentWidget())) PostFeMessage(parent->Id(), UM_NOTIFY, '+', 0);
}
