/*
 * Creates and deletes three application-wide caches, chosen by their start-up number. The
 * installed hooks call the create and destroy switches, which go through Make and Delete to change
 * the global pointers. A constructor that throws XHandle or a standard exception is traced and
 * leaves its pointer null, so start-up goes on.
 */
#include "SettlPairGlobals.h"

#include "DSConnectionManager.h"
#include "DebugTrace.h"
#include "GlobalCaches.h"
#include "XHandle.h"

#include <exception>

namespace {

template <class T, class Maker>
void Make(T*& global, const char16_t* name, Maker make)
{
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

template <class T>
void Delete(T*& global)
{
    // The global is cleared before the delete, so code reached from the destructor finds null and
    // not a half-destroyed cache.
    T* p = global;
    global = nullptr;
    delete p;
}

} // namespace

bool CreateSettlementGlobal(int number, DSConnectionManager& m)
{
    switch (number) {
    case 14: Make(theSettlPairCache, u"theSettlPairCache", [&] { return new SettlPairListCache(m); }); return true;
    case 15: Make(theAssetCache, u"theAssetCache", [&] { return new AssetByFirmCache(m); }); return true;
    case 29: Make(theLegalLimitCache, u"theLegalLimitCache", [&] { return new LegalLimitGlobalCache(m); }); return true;
    default: return false;
    }
}

bool DestroySettlementGlobal(int number)
{
    switch (number) {
    case 14: Delete(theSettlPairCache); return true;
    case 15: Delete(theAssetCache); return true;
    case 29: Delete(theLegalLimitCache); return true;
    default: return false;
    }
}

void InstallSettlementGlobalHooks(DSConnectionManager* manager)
{
    for (int number : {14, 15, 29}) {
        // The lambdas capture by value because they run after the loop variable is gone. A null
        // manager is resolved only when the create hook runs.
        GlobalCaches::SetHook(
            number,
            [number, manager] { CreateSettlementGlobal(number, manager ? *manager : TheDSConnectionManager()); },
            [number] { DestroySettlementGlobal(number); });
    }
}
