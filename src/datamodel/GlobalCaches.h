#pragma once
// The application-wide table caches: made once at start, after the login and before the main
// window, in a fixed order; deleted at exit, before the messaging connection closes, in another
// fixed order. A null global means the object could not be made: every user tests for it.
//
// The objects are numbered by their place in the creation order (1 to 33). The data model makes
// the caches it knows; objects that other layers own (the colour table, 3; the chart helper, 25)
// are handed in as hooks at their numbers, and later caches join the same table.
#include "RegistryCaches.h"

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
    // currency lists right after object 2. A constructor that fails leaves its global null.
    static void Create(const GlobalCacheOptions& options = {});
    // Deletes the objects in the exit order: 1, 2, 5 to 17, 20, 19, 18, 21, 22, 23, 26, 27, 24, 25,
    // 28, 31, 29, 30, then releases the digits holder (4), then 32 and 33. Each global is null
    // afterwards. Object 3 (the colour table) is deleted by its owner after the connection closes.
    static void Destroy();

    // The numbers in exit order, for the program and its tests.
    static const int* ExitOrder(int& count);
};
