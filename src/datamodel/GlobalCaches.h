#pragma once
// The application-wide table caches: made once at start, after the login and before the main
// window, in a fixed order; deleted at exit, before the messaging connection closes, in another
// fixed order. A null global means the object could not be made: every user tests for it.
//
// The objects are numbered by their place in the creation order (1 to 33). The data model makes
// every cache; objects that other layers own (the colour table, 3; the chart helper, 25) are handed
// in as hooks at their numbers. Every global is declared with its class; this header gathers them:
//   6 theFreeDayCache, 7 theStatIndicesCache, 8 theRegistryCache (RegistryReference.h),
//   9 theIssueCache (IssueCache.h), 10 theSignedIssueNameCache, 11 theRoutedIssueNameCache
//   (IssueNameCache.h), 12 theFirmCache (FirmCache.h), 13 theCallsCache (CallsCache.h),
//   14 theSettlPairCache (SettlPairCaches.h), 15 theAssetCache (AssetCaches.h), 26 theAssetIOCache,
//   27 theAssetIONotifyCache (AssetIOCache.h), 28 theBondCache (BondCache.h), 29 theLegalLimitCache
//   (LegalLimitCache.h), 30 theTradeCache (TradeCaches.h), 31 theSaveOrderCache (SaveOrderCache.h),
//   32 theNonAuctionIssueCache, 33 theNonAuctionNonRepoIssueCache (LookupCaches.h).
// Every cache is opened by its constructor except 13 (never opened), 30 (opened Dynamic right after
// it is made) and 31 (left closed). 14 waits for its first synchronisation (settlPairWaitMs); 15
// holds the login firm's assets; 29 is not waited for.
#include "AssetCaches.h"
#include "AssetIOCache.h"
#include "BondCache.h"
#include "CallsCache.h"
#include "FirmCache.h"
#include "IssueCache.h"
#include "IssueNameCache.h"
#include "LegalLimitCache.h"
#include "LookupCaches.h"
#include "RegistryCaches.h"
#include "RegistryReference.h"
#include "SaveOrderCache.h"
#include "SettlPairCaches.h"
#include "TradeCaches.h"

#include <cstdint>
#include <functional>

class DSConnectionManager;

extern CurrencyCache* theCurrencyCache;                   // 1
extern BaseCurrencyCache* theBaseCurrencyCache;           // 2
extern DigitsInRowHolder theDigitsInRowCache;             // 4
extern CurrencyNoPctCache* theCurrencyNoPctCache;         // 5
extern PayConditionCache* thePayConditionCache;           // 16
extern PayConditionNoPctCache* thePayConditionNoPctCache; // 17
extern GroupAccountsCache* theGroupAccountsCache;         // 18
extern CRegistryNameList* theGroupAccountsDCache;         // 19
extern GroupAccountsBCache* theGroupAccountsBCache;       // 20
extern DepoCache* theDepoCache;                           // 21
extern DepoFilteredCache* theDepoFilteredCache;           // 22
extern ListSectionCache* theListCache;                    // 23
extern ListSectionCache2* theListCache2;                  // 24

struct GlobalCacheOptions {
    // The Data-Server client the caches subscribe through (null: the process-wide one).
    DSConnectionManager* manager = nullptr;
    // The start-up waits for the first synchronisation; their results are not checked.
    std::int32_t currencyWaitMs = 12000;
    std::int32_t baseCurrencyWaitMs = 1000;
    // The waits inside the constructors of objects 7, 8 and 14.
    std::int32_t statIndicesWaitMs = 1000;
    std::int32_t registryWaitMs = 1000;
    std::int32_t settlPairWaitMs = 1000;
};

class GlobalCaches {
public:
    static constexpr int ObjectCount = 33;
    using Hook = std::function<void()>;

    // Installs the making and deleting of an object the data model does not own, at its number
    // (e.g. 3, the colour table). Before Create.
    static void SetHook(int number, Hook create, Hook destroy);
    static void ClearHooks();

    // Makes objects 1 to 33 in order (each constructor opens its subscription), waiting for the
    // currency lists right after object 2; object 30 is opened Dynamic right after it is made,
    // object 31 is left closed, 13 is never opened. A constructor that fails leaves its global
    // null. Also makes the default price precision read the digits-per-row list.
    static void Create(const GlobalCacheOptions& options = {});
    // Deletes the objects in the exit order: 1, 2, 5 to 17, 20, 19, 18, 21, 22, 23, 26, 27, 24, 25,
    // 28, 31, 29, 30, then releases the digits holder (4), then 32 and 33. Each global is null
    // afterwards. Object 3 (the colour table) is deleted by its owner after the connection closes.
    static void Destroy();

    // Makes the data model's object of that number (without its hook, without the currency waits)
    // and returns true; false for 3, 25 and numbers out of range. A constructor that fails leaves
    // the global null. For a program or test that needs only some of the objects.
    static bool CreateOne(int number, DSConnectionManager& manager, const GlobalCacheOptions& options = {});
    // Deletes the data model's object of that number (its global is null afterwards); false as above.
    static bool DestroyOne(int number);

    // The numbers in exit order, for the program and its tests.
    static const int* ExitOrder(int& count);

    // Once the main window exists: the clearing-warning check over every asset operation (nothing
    // when theAssetIONotifyCache was not made). User-interface thread.
    static void CheckClearingWarnings();
};
