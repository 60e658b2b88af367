/*
 * Converts the repo report page between its texts and the trade messages, in both directions. On
 * the way out, ValidateRepoReport fills a blank price, CheckRepoReportAmounts tests the amounts,
 * and ComposeRepoReport parses the texts into a request. Validation belongs before composing,
 * because composing parses the price text that validation may have written. On the way in,
 * LoadRepoReportRow fills the form from a report row and returns the page state, which composing
 * turns back into a status code. Customers and memos are kept in pairs, index 1 for the initiator
 * and 0 for the confirmer.
 */
#include "RepoReportForm.h"

#include "AmountLimit.h"
#include "ReportItems.h"
#include "RepoReportState.h"

namespace {

using reportfields::Fill;
using reportfields::Parse;

// An empty time gives an empty text, and LoadRepoReportRow relies on that to tell that a row has
// no new date.
QString DateText(const PackedTime& t)
{
    return PackedTimeIsEmpty(t) ? QString() : QStringView(t.FormatDateTimeCs()).toString();
}

// Counts midnights crossed rather than elapsed hours: both times are cut to the start of their day
// first, so 23:00 to 01:00 the next morning is 1 day. An empty date or a target before the start
// gives 0.
int CalendarDays(const PackedTime& from, const PackedTime& to)
{
    if (PackedTimeIsEmpty(from) || PackedTimeIsEmpty(to)) return 0;
    PackedTime a = from, b = to;
    a.hour = a.minute = a.second = a.centisecond = 0;
    b.hour = b.minute = b.second = b.centisecond = 0;
    const int days = PackedTimeDiff(b, a, PT_DAY);
    return days < 0 ? 0 : days;
}

} // namespace

bool RepoReportForm::ChangeMode(int state) const { return IsRepoChangeState(state); }

// The first failing check wins, so the order of the tests decides which message the user sees.
// Blanks alone count as empty. The form is not const because of the price default.
QString ValidateRepoReport(RepoReportForm& f)
{
    if (f.issue.trimmed().isEmpty()) return QStringLiteral("Issue was not defined");
    if (f.contra.trimmed().isEmpty()) return QStringLiteral("Contra was not defined");
    if (f.currency.trimmed().isEmpty()) return QStringLiteral("Customer or Currency was not defined");
    if (f.price.trimmed().isEmpty()) f.price = QStringLiteral("0.00");
    if (f.quantity.trimmed().isEmpty()) return QStringLiteral("Quantity was not defined");
    if (f.lendAmount.trimmed().isEmpty()) return QStringLiteral("Lend/Borrow amount was not defined");
    return QString();
}

QString CheckRepoReportAmounts(const RepoReportForm& f)
{
    // The size test runs before the parse, so an oversized amount gets its own message instead of
    // being called undefined.
    if (!AmountTextFitsSystem(f.lendAmount) || !AmountTextFitsSystem(f.repurchaseAmount))
        return QString::fromLatin1(kAmountTooLarge);
    BcdAmount lend;
    const QString t = f.lendAmount.trimmed();
    // Text that cannot be parsed is reported like a zero amount. The trimmed text needs its own
    // variable because utf16() points into its buffer during the call.
    if (lend.SetTextW(reinterpret_cast<const char16_t*>(t.utf16())) != R_SUCCESS || lend.IsZero())
        return QStringLiteral("Lend/Borrow amount was not defined");
    return QString();
}

// On false, error holds the reason and the message is only partly filled, so it must not be sent.
bool ComposeRepoReport(const RepoReportForm& f, int state, char letter, const TradeReportParties& p,
                       const PackedTime& today, MsgTrade& m, QString& error)
{
    InitMsgTrade(m);
    m.msg_action = letter;
    bool ok = true;
    // A blank transaction becomes id 0, as for a new report. The zero-padded text of a loaded row
    // parses as decimal, so "000000123" gives 123; letters or a number beyond 32 bits clear ok.
    m.id = f.transaction.trimmed().isEmpty() ? 0 : f.transaction.trimmed().toUInt(&ok);
    if (!ok) {
        error = QStringLiteral("Bad number: transaction");
        return false;
    }
    const bool cs = f.contra.trimmed() == QStringLiteral("CS");
    m.type = cs ? 'C' : 'B';
    m.type_ext = 'R';
    m.status = static_cast<std::uint8_t>(RepoStatusFromState(state));
    m.issueID = p.issueId;
    if (!Fill(m.issue_name, f.issue.trimmed(), "issue", error)) return false;
    const QString code = f.ViewedCustomer().trimmed().isEmpty() ? QString(12, QLatin1Char(' ')) : QStringLiteral("AR1");
    if (!Fill(m.i_code, code, "issue code", error)) return false;
    m.init_quoteID = f.quoteId;
    if (!Parse(m.price, f.price, "price", error) || !Parse(m.qty, f.quantity, "quantity", error) ||
        !Parse(m.volume, f.lendAmount, "lend/borrow amount", error))
        return false;
    // The repurchase amount is optional and stays zero when blank, but text that is present must
    // parse.
    m.repurchase = BcdAmount::Zero();
    if (!f.repurchaseAmount.trimmed().isEmpty() && !Parse(m.repurchase, f.repurchaseAmount, "repurchase amount", error))
        return false;
    m.repo_action = RepoActionLetter(f.direction, f.ChangeMode(state));
    m.action = f.IsPurchase() ? 'P' : 'S';
    if (!Fill(m.price_currency, p.priceCurrency, "price currency", error)) return false;
    if (!Fill(m.payment_currency, f.currency.trimmed(), "currency", error)) return false;
    m.clear = 4;
    if (!Fill(m.dcc, QStringLiteral("KIV"), "schema", error)) return false;
    m.myID = p.ownFirmId;
    if (!Fill(m.my_name, p.ownFirmName, "own firm", error)) return false;
    m.contraID = cs ? 0 : p.contraId;
    if (!f.newDate.trimmed().isEmpty()) {
        const PackedTime newDate = ParseDeliveryDate(f.newDate);
        // Today is cut to midnight so that a new date falling on the current day passes whatever
        // the time is now. A text that yields an empty date gets the same error as a past one.
        PackedTime day = today;
        day.hour = day.minute = day.second = day.centisecond = 0;
        if (PackedTimeIsEmpty(newDate) || PackedTimeCompare(newDate, day) < 0) {
            error = QStringLiteral("Error: New date is invalid");
            return false;
        }
        m.new_delivery_date = newDate;
    }
    m.delivery_date = ParseDeliveryDate(f.deliveryDate);
    if (!Fill(m.memo, f.ViewedMemo(), "memo", error)) return false;
    if (!Fill(m.settl_pair, f.ViewedCustomer().trimmed(), "customer", error)) return false;
    return true;
}

int LoadRepoReportRow(RepoReportForm& f, const CReportItem& row)
{
    const int state = RepoStateFromStatus(row.status);
    f.transaction = QStringLiteral("%1").arg(row.id, 9, 10, QLatin1Char('0'));
    f.issue = row.issue_name;
    f.price = QString::fromStdString(row.price.ToText(5));
    f.quantity = QString::fromStdString(row.qty.ToText(0));
    f.lendAmount = QString::fromStdString(row.volume.ToText(2, true));
    f.repurchaseAmount = QString::fromStdString(row.repurchase.ToText(2, true));
    f.currency = row.payment_currency;
    f.repoKind = row.repo_action ? row.repo_action : ' ';
    f.ownership = row.ownership;
    f.tradeMoment = PackedTimeIsEmpty(row.trade_moment)
                        ? QString()
                        : QStringView(row.trade_moment.FormatDateHourMinute()).toString();
    f.deliveryDate = DateText(row.delivery_date);
    f.newDate = DateText(row.new_delivery_date);
    f.days = QString::number(CalendarDays(row.trade_moment, row.delivery_date));
    f.newDays = f.newDate.isEmpty() ? QString() : QString::number(CalendarDays(row.trade_moment, row.new_delivery_date));
    // The own side's action decides the initiator rule's direction for reports of both sides.
    const bool initiator = IsRepoInitiator(state, row.ownership, f.repoKind, f.direction);
    // The contra is the opposite party: an initiator sees the confirmer's name, and the confirmer
    // sees the initiator's.
    f.viewedSide = initiator ? 1 : 0;
    f.contra = initiator ? row.confirmer.name : row.initiator.name;
    f.customer[1] = row.initiator.pair;
    f.customer[0] = row.confirmer.pair;
    f.memo[1] = row.initiator.memo;
    f.memo[0] = row.confirmer.memo;
    // This overwrites the direction that the initiator test above has just read from the form, so
    // the two calls cannot change places.
    RepoDirectionAndSide(f.repoKind, IsRepoChangeState(state), initiator, f.direction, f.side);
    f.editMode = false;
    f.pending = false;
    return state;
}

// Copies the values into a trade report form so that both pages share one print layout. The viewed
// customer and memo go to index 1 whichever side is viewed, and the lend amount takes the amount's
// place; the repurchase amount is not passed on.
QStringList RepoReportLines(const RepoReportForm& f, const QString& status)
{
    TradeReportForm t;
    t.side = f.side;
    t.issue = f.issue;
    t.contra = f.contra;
    t.customer[1] = f.ViewedCustomer();
    t.memo[1] = f.ViewedMemo();
    t.currency = f.currency;
    t.price = f.price;
    t.quantity = f.quantity;
    t.amount = f.lendAmount;
    t.schema = QStringLiteral("KIV");
    t.tradeMoment = f.tradeMoment;
    t.settlementDate = f.settlementDate;
    t.transaction = f.transaction;
    t.reply = f.reply;
    return TradeReportLines(t, status);
}
