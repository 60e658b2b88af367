#pragma once
// How a fired alert moves on: into the alert box and the log with its sound (FireAlert), from a
// card to its instrument or news (CAlertItem::Activate), and the market-maker quote check of the
// user's own firm every five minutes (MMCheckThread).
#include "AlertItem.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <map>

class CAlertsDataEnv;
class AlertWorkerWaiter;

// Takes BoxAlerts, LogAlerts and the section (in that order), names the kind, appends a copy to
// both lists, starts the sound, tells the log views, then tells the alert box. The caller keeps its
// alert. A lock time-out throws XHandle code 6 with nothing appended.
void FireAlert(CAlertsDataEnv& env, const CAlertItem& alert);

// The tab code a click on a fired alert asks for (1 quote update, 2 trade report, 3 sell order,
// 4 buy order, 6 news); 0 for none.
int AlertActivationCodeOf(const CAlertItem& alert);

// The market-maker check's schedule: whether a check is due at wake w when the last one was at
// wake c, for the definition's Option (0 every wake, 1 every third, 2 every twelfth, else never).
bool MMCheckDue(std::int32_t option, std::int64_t wake, std::int64_t lastCheck);

// Counts the instruments marked with the token (a whole item of their properties) on which the
// firm has at least one bid and one ask quote. Takes the Data-Server lock for each table read.
int CountTwoSidedMMInstruments(CAlertsDataEnv& env, const QString& token, const QString& firm);

// The fired kind-4 alert made from a copy of the definition at the given moment.
CAlertItem MakeMMAlert(const CAlertItem& definition, const PackedTime& now);

// The worker: waits five minutes between wakes through the waiter until it is stopped. The own
// firm comes from `firm` (default: the login firm).
void MMCheckThread(CAlertsDataEnv& env, AlertWorkerWaiter& waiter, std::function<QString()> firm = {});
