/*
 * Makes and deletes the application-wide caches by number. Create walks 1 to 33 upwards and
 * Destroy follows the separate exit table; at each number a hook, when set, takes the place of the
 * built-in switch case. Built-in creation goes through MakeGlobal, which turns an XHandle or
 * standard exception into a null global and a trace line, so one failed cache does not stop the
 * rest. CreateOne and DestroyOne reach the same switches directly, bypassing the hooks.
 */
#include "GlobalCaches.h"

#include "DSConnectionManager.h"
#include "DebugTrace.h"
#include "RegistryLookups.h"
#include "XHandle.h"

#include <array>
#include <exception>
#include <memory>

CurrencyCache* theCurrencyCache = nullptr;
BaseCurrencyCache* theBaseCurrencyCache = nullptr;
// A holder object rather than a pointer, so it is not tested for null or deleted like the others:
// creation calls Get and exit calls Release.
DigitsInRowHolder theDigitsInRowCache;
CurrencyNoPctCache* theCurrencyNoPctCache = nullptr;
PayConditionCache* thePayConditionCache = nullptr;
PayConditionNoPctCache* thePayConditionNoPctCache = nullptr;
GroupAccountsCache* theGroupAccountsCache = nullptr;
CRegistryNameList* theGroupAccountsDCache = nullptr;
GroupAccountsBCache* theGroupAccountsBCache = nullptr;
DepoCache* theDepoCache = nullptr;
DepoFilteredCache* theDepoFilteredCache = nullptr;
ListSectionCache* theListCache = nullptr;
ListSectionCache2* theListCache2 = nullptr;

namespace {

// The two hooks are tested separately: a number with only a create hook is still handed to
// DestroyObject at exit, and the reverse holds too.
struct Hooks {
    GlobalCaches::Hook create;
    GlobalCaches::Hook destroy;
};

// One slot more than there are objects, so that a number indexes its slot directly and slot 0
// stays empty. The table is a local static, built at the first call, so a hook can be set even
// while other globals are still being initialised.
std::array<Hooks, GlobalCaches::ObjectCount + 1>& OuterHooks()
{
    static std::array<Hooks, GlobalCaches::ObjectCount + 1> hooks;
    return hooks;
}

// The exit order; 4 (the digits holder) after 30, then 32 and 33.
constexpr int kExitOrder[] = {1, 2, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 20,
                              19, 18, 21, 22, 23, 26, 27, 24, 25, 28, 31, 29, 30, 4, 32, 33};

// Makes one global; a failure (no memory, the lock timed out) leaves it null and start-up goes on.
template <class T, class Make>
void MakeGlobal(T*& global, const char16_t* name, Make make)
{
    // The new pointer is stored without deleting an earlier object, so the global must be null on
    // entry. Only XHandle and std::exception are caught; anything else leaves through Create.
    try {
        global = make();
    } catch (const XHandle& e) {
        global = nullptr;
        DebugTrace(u"Global cache %s not made: XHandle %u\n", name, e.GetCode());
    } catch (const std::exception& e) {
        global = nullptr;
        DebugTrace(u"Global cache %s not made: %S\n", name, e.what());
    }
}

// The global is cleared before the delete, so code that runs inside the destructor and tests the
// global finds null and not a half-destroyed object. A global that is already null passes through
// harmlessly, which covers caches that were not made and a second call.
template <class T>
void DeleteGlobal(T*& global)
{
    T* p = global;
    global = nullptr;
    delete p;
}

// The numbers whose object another layer owns (made through a hook only).
bool IsOwnedElsewhere(int number)
{
    // CreateObject and DestroyObject do nothing for these numbers; this test lets CreateOne and
    // DestroyOne report false for them instead of true.
    return number == 3 || number == 25;
}

// Does not look at hooks or check the range: a number without a case falls to the default and
// makes nothing. The lambdas run at once inside MakeGlobal, so capturing the manager and options
// by reference is sound.
void CreateObject(int number, DSConnectionManager& m, const GlobalCacheOptions& o)
{
    switch (number) {
    case 1: MakeGlobal(theCurrencyCache, u"theCurrencyCache", [&] { return new CurrencyCache(m); }); break;
    case 2: MakeGlobal(theBaseCurrencyCache, u"theBaseCurrencyCache", [&] { return new BaseCurrencyCache(m); }); break;
    case 4: {
        // MakeGlobal needs a pointer to fill, and the real global is a holder. The local only
        // receives the result and is dropped; the call is made for its catching and tracing.
        DigitsInRowCache* unused = nullptr;
        MakeGlobal(unused, u"theDigitsInRowCache", [&] { return theDigitsInRowCache.Get(m); });
        break;
    }
    case 5: MakeGlobal(theCurrencyNoPctCache, u"theCurrencyNoPctCache", [&] { return new CurrencyNoPctCache(m); }); break;
    case 6: MakeGlobal(theFreeDayCache, u"theFreeDayCache", [&] { return new FreeDayCache(m); }); break;
    case 7:
        MakeGlobal(theStatIndicesCache, u"theStatIndicesCache", [&] { return new StatIndicesCache(m, o.statIndicesWaitMs); });
        break;
    case 8: MakeGlobal(theRegistryCache, u"theRegistryCache", [&] { return new RegistryAllCache(m, o.registryWaitMs); }); break;
    case 9: MakeGlobal(theIssueCache, u"theIssueCache", [&] { return new FilteredIssueCache(false, true, m); }); break;
    case 10:
        MakeGlobal(theSignedIssueNameCache, u"theSignedIssueNameCache", [&] { return new SignedIssueNameCache(m); });
        break;
    case 11:
        MakeGlobal(theRoutedIssueNameCache, u"theRoutedIssueNameCache", [&] { return new RoutedIssueNameCache(m); });
        break;
    case 12: MakeGlobal(theFirmCache, u"theFirmCache", [&] { return new FilteredFirmCache(true, m); }); break;
    case 13: MakeGlobal(theCallsCache, u"theCallsCache", [&] { return new CallsCache(m); }); break;
    case 14:
        MakeGlobal(theSettlPairCache, u"theSettlPairCache", [&] { return new SettlPairListCache(m, o.settlPairWaitMs); });
        break;
    case 15: MakeGlobal(theAssetCache, u"theAssetCache", [&] { return new AssetByFirmCache(m); }); break;
    case 16: MakeGlobal(thePayConditionCache, u"thePayConditionCache", [&] { return new PayConditionCache(m); }); break;
    case 17:
        MakeGlobal(thePayConditionNoPctCache, u"thePayConditionNoPctCache", [&] { return new PayConditionNoPctCache(m); });
        break;
    case 18: MakeGlobal(theGroupAccountsCache, u"theGroupAccountsCache", [&] { return new GroupAccountsCache(m); }); break;
    case 19:
        MakeGlobal(theGroupAccountsDCache, u"theGroupAccountsDCache", [&] { return new CRegistryNameList("bl_group_accounts_D", m); });
        break;
    case 20: MakeGlobal(theGroupAccountsBCache, u"theGroupAccountsBCache", [&] { return new GroupAccountsBCache(m); }); break;
    case 21: MakeGlobal(theDepoCache, u"theDepoCache", [&] { return new DepoCache(m); }); break;
    case 22: MakeGlobal(theDepoFilteredCache, u"theDepoFilteredCache", [&] { return new DepoFilteredCache(m); }); break;
    case 23: MakeGlobal(theListCache, u"theListCache", [&] { return new ListSectionCache(m); }); break;
    case 24: MakeGlobal(theListCache2, u"theListCache2", [&] { return new ListSectionCache2(m); }); break;
    case 26: MakeGlobal(theAssetIOCache, u"theAssetIOCache", [&] { return new AssetIOCache(true, m); }); break;
    case 27:
        MakeGlobal(theAssetIONotifyCache, u"theAssetIONotifyCache", [&] { return new AssetIONotifyCache(true, m); });
        break;
    case 28: MakeGlobal(theBondCache, u"theBondCache", [&] { return new BondCache(true, m); }); break;
    case 29: MakeGlobal(theLegalLimitCache, u"theLegalLimitCache", [&] { return new LegalLimitGlobalCache(m); }); break;
    case 30:
        // Made closed, then opened at once.
        MakeGlobal(theTradeCache, u"theTradeCache", [&] {
            // The unique_ptr owns the cache until it is open, so an exception from OpenDynamic
            // frees it. The global is assigned only after release, hence it never points to a
            // cache whose opening threw.
            auto cache = std::make_unique<LastSaleTradeCache>(m);
            cache->OpenDynamic();
            return cache.release();
        });
        break;
    case 31: MakeGlobal(theSaveOrderCache, u"theSaveOrderCache", [&] { return new SaveOrderCache(m); }); break;
    case 32:
        MakeGlobal(theNonAuctionIssueCache, u"theNonAuctionIssueCache", [&] {
            // As for 30: opening happens under the unique_ptr, and the global is set only once
            // OpenDynamic has returned.
            auto cache = std::make_unique<NonAuctionIssueCache>(m);
            cache->OpenDynamic();
            return cache.release();
        });
        break;
    case 33:
        MakeGlobal(theNonAuctionNonRepoIssueCache, u"theNonAuctionNonRepoIssueCache", [&] {
            auto cache = std::make_unique<NonAuctionNonRepoIssueCache>(m);
            cache->OpenDynamic();
            return cache.release();
        });
        break;
    default: break; // 3 and 25 belong to other layers (hooks)
    }
}

// The counterpart of CreateObject: a cache added there needs its case here and its number in
// kExitOrder, or it outlives Destroy.
void DestroyObject(int number)
{
    switch (number) {
    case 1: DeleteGlobal(theCurrencyCache); break;
    case 2: DeleteGlobal(theBaseCurrencyCache); break;
    case 4: theDigitsInRowCache.Release(); break;
    case 5: DeleteGlobal(theCurrencyNoPctCache); break;
    case 6: DeleteGlobal(theFreeDayCache); break;
    case 7: DeleteGlobal(theStatIndicesCache); break;
    case 8: DeleteGlobal(theRegistryCache); break;
    case 9: DeleteGlobal(theIssueCache); break;
    case 10: DeleteGlobal(theSignedIssueNameCache); break;
    case 11: DeleteGlobal(theRoutedIssueNameCache); break;
    case 12: DeleteGlobal(theFirmCache); break;
    case 13: DeleteGlobal(theCallsCache); break;
    case 14: DeleteGlobal(theSettlPairCache); break;
    case 15: DeleteGlobal(theAssetCache); break;
    case 16: DeleteGlobal(thePayConditionCache); break;
    case 17: DeleteGlobal(thePayConditionNoPctCache); break;
    case 18: DeleteGlobal(theGroupAccountsCache); break;
    case 19: DeleteGlobal(theGroupAccountsDCache); break;
    case 20: DeleteGlobal(theGroupAccountsBCache); break;
    case 21: DeleteGlobal(theDepoCache); break;
    case 22: DeleteGlobal(theDepoFilteredCache); break;
    case 23: DeleteGlobal(theListCache); break;
    case 24: DeleteGlobal(theListCache2); break;
    case 26: DeleteGlobal(theAssetIOCache); break;
    case 27: DeleteGlobal(theAssetIONotifyCache); break;
    case 28: DeleteGlobal(theBondCache); break;
    case 29: DeleteGlobal(theLegalLimitCache); break;
    case 30: DeleteGlobal(theTradeCache); break;
    case 31: DeleteGlobal(theSaveOrderCache); break;
    case 32: DeleteGlobal(theNonAuctionIssueCache); break;
    case 33: DeleteGlobal(theNonAuctionNonRepoIssueCache); break;
    default: break;
    }
}

} // namespace

// Any number from 1 to 33 is accepted, so a hook can also replace an object the data model would
// make. A second call for the same number replaces both hooks; a number out of range is ignored.
void GlobalCaches::SetHook(int number, Hook create, Hook destroy)
{
    if (number < 1 || number > ObjectCount) return;
    OuterHooks()[number] = {std::move(create), std::move(destroy)};
}

// Each slot gets two empty functions, after which Create and Destroy use the built-in cases for
// every number.
void GlobalCaches::ClearHooks()
{
    for (Hooks& h : OuterHooks()) h = {};
}

void GlobalCaches::Create(const GlobalCacheOptions& options)
{
    // One manager is chosen for the whole run, so all built-in caches made here share it.
    DSConnectionManager& manager = options.manager ? *options.manager : TheDSConnectionManager();
    InstallDefaultPricePrecision();
    for (int number = 1; number <= ObjectCount; ++number) {
        // Hooks run outside MakeGlobal, so an exception from one is not caught here and ends the
        // loop, leaving the later objects unmade.
        if (const Hooks& h = OuterHooks()[number]; h.create) h.create();
        else CreateObject(number, manager, options);
        // The waits come before object 3 and all later ones are made. They run one after the
        // other, so with the default options they can hold start-up for about 12000 + 1000 ms, or
        // 13 seconds. A currency cache that failed is null and its wait is skipped.
        if (number == 2) {
            // Start-up goes on after a time-out with whatever rows have arrived.
            if (theCurrencyCache) theCurrencyCache->WaitSynchronized(options.currencyWaitMs);
            if (theBaseCurrencyCache) theBaseCurrencyCache->WaitSynchronized(options.baseCurrencyWaitMs);
        }
    }
}

void GlobalCaches::Destroy()
{
    // The table has 32 entries: 3 is absent, so a destroy hook set at 3 is not called from here.
    for (int number : kExitOrder) {
        if (const Hooks& h = OuterHooks()[number]; h.destroy) h.destroy();
        else DestroyObject(number);
    }
}

// Does not install the default price precision, which Create does. True means that the number was
// accepted, not that the cache exists: after a failed constructor the result is still true, so the
// caller tests the global.
bool GlobalCaches::CreateOne(int number, DSConnectionManager& manager, const GlobalCacheOptions& options)
{
    if (number < 1 || number > ObjectCount || IsOwnedElsewhere(number)) return false;
    CreateObject(number, manager, options);
    return true;
}

bool GlobalCaches::DestroyOne(int number)
{
    if (number < 1 || number > ObjectCount || IsOwnedElsewhere(number)) return false;
    DestroyObject(number);
    return true;
}

const int* GlobalCaches::ExitOrder(int& count)
{
    // The count is 32, not ObjectCount, because 3 is not listed. The array is static and must not
    // be freed.
    count = static_cast<int>(std::size(kExitOrder));
    return kExitOrder;
}

void GlobalCaches::CheckClearingWarnings()
{
    if (AssetIONotifyCache* cache = theAssetIONotifyCache) cache->CheckClearingWarnings();
}
