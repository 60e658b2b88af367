#pragma once
// The program's own answers to what the order and report pages look up: an instrument or a firm
// by name (exact), the rate of a currency. Pages take them through their injectable look-up sets.
#include "FirmRow.h"
#include "IssueRow.h"

#include <QString>

#include <optional>

// The instrument of that name; none for an empty or unknown name.
std::optional<IssueRow> FindLiveIssue(const QString& name);
// The firm of that name in the firm cache; none for an empty or unknown name or without the cache.
std::optional<FirmRow> FindLiveFirm(const QString& name);
// The rate text of a currency; empty when none is known.
QString LiveRateText(const QString& currency);
