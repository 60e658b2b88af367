#pragma once
// The application-wide instrument and firm caches, by their numbers in the start-up order (made
// and deleted by GlobalCaches):
//    9 theIssueCache                   FilteredIssueCache, "Issue", opened at once
//   10 theSignedIssueNameCache         SignedIssueNameCache
//   11 theRoutedIssueNameCache         RoutedIssueNameCache
//   12 theFirmCache                    FilteredFirmCache, "Firm", opened at once
//   32 theNonAuctionIssueCache         NonAuctionIssueCache, opened right after it is made
//   33 theNonAuctionNonRepoIssueCache  NonAuctionNonRepoIssueCache, opened right after it is made
// None is waited for: a window that needs an instrument before the first load finds nothing.
#include "FirmCache.h"
#include "IssueCache.h"
#include "IssueNameCache.h"

extern NonAuctionIssueCache* theNonAuctionIssueCache;
extern NonAuctionNonRepoIssueCache* theNonAuctionNonRepoIssueCache;
