#pragma once
// Small functions the market views share with the rest of the program: the login firm, the repaint
// request that table listeners use from the messaging thread, and the percent-quote menu flag.
// The whole-item test of property lists is IsItemInList (FilterSelection.h) and the currency-rate
// look-up in a registry cache is FindCurrencyRate (CurrencyLists.h); both are re-exported here so
// a view needs one include.
#include "CurrencyLists.h"
#include "FilterSelection.h"

#include <QString>

#include <cstdint>

class QWidget;

// The firm part of the login name (a copy); empty before the login.
QString GetLoginFirm();

// Asks the window to run its paint hook: the pixel (0, 0, 1, 1) is invalidated without erasing.
// Safe on any thread: off the user-interface thread the request is queued to it, and requests for
// a window that is still waiting for an earlier one are merged into it. The caller guarantees the
// window is alive during the call (listeners run under the Data-Server lock, which windows hold
// while they leave their listener lists); a window destroyed before the queued request runs is
// skipped. Returns 0 for a null window, else 1.
int RequestRepaint(QWidget* window);

// Menu flag of a view whose instrument is priced in percent: with it the view-rate menu offers no
// currency.
inline constexpr std::uint32_t kPercentQuoteMenuFlag = 0x80;
// 0x80 when the name is empty or the instrument is quoted in "PCT" (its price currency in
// theIssueCache); else 0 (also for an instrument the cache does not know).
std::uint32_t PercentQuoteFlag(const QString& issueName);
