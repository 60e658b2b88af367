#pragma once
// The application-wide instrument and firm caches, by their numbers in the start-up order:
//    9 theIssueCache                   FilteredIssueCache, "Issue", opened at once
//   10 theSignedIssueNameCache         SignedIssueNameCache
//   11 theRoutedIssueNameCache         RoutedIssueNameCache
//   12 theFirmCache                    FilteredFirmCache, "Firm", opened at once
//   32 theNonAuctionIssueCache         NonAuctionIssueCache, opened at once
//   33 theNonAuctionNonRepoIssueCache  NonAuctionNonRepoIssueCache, opened at once
// None is waited for: a window that needs an instrument before the first load finds nothing.
#include "FirmCache.h"
#include "IssueCache.h"
#include "IssueNameCache.h"

class DSConnectionManager;

extern NonAuctionIssueCache* theNonAuctionIssueCache;
extern NonAuctionNonRepoIssueCache* theNonAuctionNonRepoIssueCache;

// Makes the object of that number when it is one of the above and returns true; false for any
// other number. A constructor that fails (no memory, the lock timed out) leaves the global null.
bool CreateInstrumentGlobal(int number, DSConnectionManager& manager);
// Deletes the object of that number (the global is null afterwards); false for another number.
bool DestroyInstrumentGlobal(int number);
