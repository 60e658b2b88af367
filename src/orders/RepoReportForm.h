#pragma once
// The values of the repo report page as texts, their checks, the repo request built from them and
// the loading of a repo report row. Widget-free.
#include "MsgBodies.h"
#include "PackedTime.h"
#include "TradeReportForm.h"

#include <QString>
#include <QStringList>

#include <cstdint>

class CReportItem;

struct RepoReportForm : ReportForm {
    RepoReportForm()
    {
        side = 1;
        currency = QStringLiteral("RUR");
    }
    int direction = 0;        // RepoDirection
    QString lendAmount;       // 26.2, the request's volume
    QString repurchaseAmount; // 26.2
    QString newDays;
    QString newSettlementDate;
    QString newDate; // the changed repurchase date, dd/mm/yy hh:mm:ss:cc
    char repoKind = ' ';
    bool editMode = false;

    // The report changes its repurchase leg (states 13 to 16).
    bool ChangeMode(int state) const;
};

// The first failed check's text, empty when the form may be sent: "Issue was not defined",
// "Contra was not defined", "Customer or Currency was not defined", "Quantity was not defined",
// "Lend/Borrow amount was not defined". An empty price becomes "0.00".
QString ValidateRepoReport(RepoReportForm& form);

// The amounts before a repo report goes: a lend/borrow amount of zero is no amount ("Lend/Borrow
// amount was not defined"); a lend/borrow or repurchase amount the system cannot hold is refused
// (kAmountTooLarge). Empty when they may go.
QString CheckRepoReportAmounts(const RepoReportForm& form);

// Fills a zeroed repo request: type 'C' for contra "CS" else 'B', type_ext 'R', clear 4, dcc "KIV",
// repo_action by direction and mode, i_code "AR1" with a customer else 12 blanks. A new date before
// today's date fails with "Error: New date is invalid"; a value that does not fit its field fails
// with its reason.
bool ComposeRepoReport(const RepoReportForm& form, int state, char letter, const TradeReportParties& parties,
                       const PackedTime& today, MsgTrade& out, QString& error);

// Loads a repo report row: id, instrument, price, quantity, lend/borrow and repurchase amounts,
// currency, repo kind, dates (days and new days counted in calendar days from the trade moment),
// ownership, contra, both customers and memos; direction and side from the repo kind. Returns the
// page's state for the row's status.
int LoadRepoReportRow(RepoReportForm& form, const CReportItem& row);

// The eight printed lines, as the trade report page prints them.
QStringList RepoReportLines(const RepoReportForm& form, const QString& status);
