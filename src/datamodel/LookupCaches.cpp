#include "LookupCaches.h"

#include "DSConnectionManager.h"
#include "DebugTrace.h"
#include "XHandle.h"

#include <exception>
#include <memory>

NonAuctionIssueCache* theNonAuctionIssueCache = nullptr;
NonAuctionNonRepoIssueCache* theNonAuctionNonRepoIssueCache = nullptr;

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
    T* p = global;
    global = nullptr;
    delete p;
}

// Opens a light list right after it is made (its class does not open itself).
template <class T>
T* Opened(std::unique_ptr<T> cache)
{
    cache->OpenDynamic();
    return cache.release();
}

} // namespace

bool CreateInstrumentGlobal(int number, DSConnectionManager& m)
{
    switch (number) {
    case 9: Make(theIssueCache, u"theIssueCache", [&] { return new FilteredIssueCache(false, true, m); }); return true;
    case 10:
        Make(theSignedIssueNameCache, u"theSignedIssueNameCache", [&] { return new SignedIssueNameCache(m); });
        return true;
    case 11:
        Make(theRoutedIssueNameCache, u"theRoutedIssueNameCache", [&] { return new RoutedIssueNameCache(m); });
        return true;
    case 12: Make(theFirmCache, u"theFirmCache", [&] { return new FilteredFirmCache(true, m); }); return true;
    case 32:
        Make(theNonAuctionIssueCache, u"theNonAuctionIssueCache", [&] { return Opened(std::make_unique<NonAuctionIssueCache>(m)); });
        return true;
    case 33:
        Make(theNonAuctionNonRepoIssueCache, u"theNonAuctionNonRepoIssueCache",
             [&] { return Opened(std::make_unique<NonAuctionNonRepoIssueCache>(m)); });
        return true;
    default: return false;
    }
}

bool DestroyInstrumentGlobal(int number)
{
    switch (number) {
    case 9: Delete(theIssueCache); return true;
    case 10: Delete(theSignedIssueNameCache); return true;
    case 11: Delete(theRoutedIssueNameCache); return true;
    case 12: Delete(theFirmCache); return true;
    case 32: Delete(theNonAuctionIssueCache); return true;
    case 33: Delete(theNonAuctionNonRepoIssueCache); return true;
    default: return false;
    }
}
