#pragma once
// Evaluation of the alert definitions against incoming rows of the environment's feed tables, on the
// messaging library's thread inside the Data-Server lock. Each takes the Definitions lock for its
// whole run (XHandle code 6 after its time-out) and walks the definitions from the last to the
// first; every match becomes a fired alert handed to FireAlert.
#include "AlertItem.h"

#include <QString>

#include <cstdint>

class CAlertsDataEnv;
struct AlertIssueRow;
struct AlertNewsRow;
struct AlertQuoteRow;

// Kinds 1, 2 and 5 on an instrument row: bid, ask, then last trade.
void EvaluateIssueRow(CAlertsDataEnv& env, const AlertIssueRow& row);
// Kind 3 on a news row.
void EvaluateNewsRow(CAlertsDataEnv& env, const AlertNewsRow& row);
// Kind 6 on a quote row; kinds are the Activity bits of the event, old the row before an update.
void EvaluateQuoteRow(CAlertsDataEnv& env, std::int32_t kinds, const AlertQuoteRow& row, const AlertQuoteRow& old);

// Texts shared with the alert descriptions.
// "Best ", "Bid ", "OR ", "Ask ", "Last trade ", then "price", by the bits of a price mask.
QString AlertPriceName(std::int32_t mask);
// "more than ", the value, "%" or " " and the currency, " compared to ", the reference text, " ".
QString AlertLevelText(const AlertLevel& level);
// The reference of a level: "Last Trade (base)", "High", "Low", "Open", "Close",
// "Current Bid (base)", "Current Ask (base)", or "Unknown ".
QString AlertReferenceText(const AlertLevel& level);
// A whole-word occurrence: the first occurrence of word in text starts the text or follows a
// character that is not a letter or digit, and ends the text or is followed by one.
bool FindWholeWord(const QString& text, const QString& word);
