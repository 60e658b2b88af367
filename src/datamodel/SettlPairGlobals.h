#pragma once
// The application-wide caches of settlement pairs, assets and legal limits, by their numbers in the
// start-up order:
//   14 theSettlPairCache   SettlPairListCache, opened at once, waits up to 1000 ms
//   15 theAssetCache       AssetByFirmCache, the login firm's assets, opened at once
//   29 theLegalLimitCache  LegalLimitGlobalCache, opened at once, not waited for
#include "AssetCaches.h"
#include "LegalLimitCache.h"
#include "SettlPairCaches.h"

class DSConnectionManager;

// Makes the object of that number when it is one of the above and returns true; false for any
// other number. A constructor that fails (no memory, the lock timed out) leaves the global null.
bool CreateSettlementGlobal(int number, DSConnectionManager& manager);
// Deletes the object of that number (the global is null afterwards); false for another number.
bool DestroySettlementGlobal(int number);
// Installs the making and deleting of objects 14, 15 and 29 into the start / exit table of
// GlobalCaches, subscribing through `manager` (null: the process-wide one).
void InstallSettlementGlobalHooks(DSConnectionManager* manager = nullptr);
