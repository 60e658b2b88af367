/*
 * Defines the two non-auction issue cache pointers, null until assigned.
 */
#include "LookupCaches.h"

NonAuctionIssueCache* theNonAuctionIssueCache = nullptr;
NonAuctionNonRepoIssueCache* theNonAuctionNonRepoIssueCache = nullptr;
