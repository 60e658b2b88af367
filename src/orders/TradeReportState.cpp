/*
 * Answers, from tables and switches and without keeping anything between calls, what a trade
 * report page may show and do in a given state. A report row's status becomes a state; state and
 * ownership tell who acts as initiator; that answer then selects the access row, the caption and
 * the wording of texts. The step functions send nothing themselves: they describe a button press
 * and name the state that follows. State numbers index the tables directly, so the enum, both
 * tables and the switches have to change together.
 */
#include "TradeReportState.h"

#include "TradeItems.h"

namespace {

// Indexed by state. Status 1 stands at 0, 1 and 16, so a new form already carries the code of a
// filed report, while StateFromTradeStatus turns 1 back into 16.
constexpr int kStatusOfState[kTradeReportStateCount] = {1, 1, 0, 0, 0, 14, 11, 0, 0, 0, 0,
                                                        18, 2, 3, 5, 4, 1, 12, 24, 25, 26};

using Row = std::array<int, 18>;

// Each Row holds TradeAccessEntry values in the order of kTradeAccessControls; reordering that
// list means reordering these rows and kOkIndex too.
struct AccessLine {
    Row initiator;
    Row other;
    const char* okInitiator;
    const char* okOther;
};

// clang-format off
const AccessLine kAccess[kTradeReportStateCount] = {
    /* 0 */ {{3,3,3,0,0,2,3,3,3,3,3,3,3,3,3,2,0,3}, {3,3,3,0,0,2,3,3,3,3,3,3,3,3,3,2,0,3}, "&Submit", "&Submit"},
    /* 1 */ {{2,2,2,1,1,2,2,2,2,2,2,3,3,2,2,2,1,2}, {2,2,2,1,1,2,2,2,2,2,2,3,3,2,2,2,1,2}, "&Submit", "&Submit"},
    /* 2 */ {{3,3,3,0,0,3,3,3,3,3,3,3,3,3,3,2,0,3}, {3,3,3,0,0,3,3,3,3,3,3,3,3,3,3,3,0,3}, "&Submit", "&Submit"},
    /* 3 */ {{3,3,3,0,0,3,3,3,3,3,3,2,3,2,2,2,0,3}, {3,3,3,0,0,3,3,3,3,3,3,2,3,2,2,2,0,3}, "&Submit", "&Submit"},
    /* 4 */ {{3,3,3,0,0,3,3,3,3,3,2,3,2,2,2,2,0,3}, {3,3,3,0,0,3,3,3,3,3,3,3,3,2,2,2,0,3}, "&Submit", "&Submit"},
    /* 5 */ {{3,3,3,0,0,3,3,3,3,3,3,3,2,2,2,2,0,3}, {3,3,3,0,0,3,3,3,3,2,2,3,3,2,2,2,1,2}, "&Submit", "&Affirm"},
    /* 6 */ {{3,3,3,0,0,3,3,3,3,3,3,3,3,2,2,2,0,3}, {3,3,3,0,0,3,3,3,3,3,3,3,3,2,2,2,0,3}, "&Submit", "&Submit"},
    /* 7 */ {{3,3,3,0,0,3,3,3,3,2,2,2,3,2,2,2,1,3}, {3,3,3,0,0,3,3,3,3,2,2,2,3,2,2,2,1,3}, "&Submit", "&Submit"},
    /* 8 */ {{3,3,2,0,0,3,3,3,3,2,2,2,3,2,2,2,1,3}, {3,3,2,0,0,3,3,3,3,2,2,2,3,2,2,2,1,3}, "&Submit", "&Submit"},
    /* 9 */ {{3,3,3,0,0,3,3,3,3,3,2,3,3,2,2,2,0,3}, {3,3,3,0,0,3,3,3,3,3,3,3,3,2,2,2,0,3}, "&Submit", "&Affirm"},
    /*10 */ {{3,3,3,0,0,3,3,3,3,3,3,3,2,2,2,2,0,3}, {3,3,3,0,0,3,3,3,3,3,2,3,3,2,2,2,0,3}, "&Submit", "&Sign"},
    /*11 */ {{3,3,3,0,0,3,3,3,3,3,3,3,3,2,2,2,0,3}, {3,3,3,0,0,3,3,3,3,3,3,3,3,2,2,2,0,3}, "&Submit", "&Submit"},
    /*12 */ {{3,3,3,0,0,3,3,3,3,3,3,3,2,2,2,2,0,3}, {3,3,3,0,0,3,3,3,3,3,3,3,2,2,2,2,0,3}, "&Submit", "&Submit"},
    /*13 */ {{3,3,3,0,0,3,3,3,3,3,3,3,3,2,2,2,0,3}, {3,3,3,0,0,3,3,3,3,3,3,3,2,2,2,2,0,3}, "&Submit", "&Submit"},
    /*14 */ {{3,3,3,0,0,3,3,3,3,3,3,3,3,2,2,2,0,3}, {3,3,3,0,0,3,3,3,3,3,3,3,3,2,2,2,0,3}, "&Submit", "&Submit"},
    /*15 */ {{3,3,3,0,0,3,3,3,3,3,3,3,2,2,2,2,0,3}, {3,3,3,0,0,3,3,3,3,3,3,3,3,2,2,2,0,3}, "&Submit", "&Submit"},
    /*16 */ {{3,3,3,0,0,3,3,3,3,3,3,3,2,2,2,2,0,3}, {3,3,3,0,0,3,3,3,3,2,2,3,3,2,2,2,1,3}, "&Submit", "&Affirm"},
    /*17 */ {{3,3,3,0,0,3,3,3,3,3,3,3,2,2,2,2,0,3}, {3,3,3,0,0,3,3,3,3,3,3,3,3,2,2,2,0,3}, "&Submit", "&Submit"},
    /*18 */ {{3,3,3,0,0,3,3,3,3,3,3,3,2,2,2,2,0,3}, {3,3,3,0,0,3,3,3,3,2,2,3,3,2,2,2,1,2}, "&Affirm", "&Affirm"},
    /*19 */ {{3,3,3,0,0,3,3,3,3,2,2,3,3,2,2,2,1,2}, {3,3,3,0,0,3,3,3,3,2,2,3,3,2,2,2,1,2}, "&Affirm", "&Affirm"},
    /*20 */ {{3,3,3,0,0,3,3,3,3,3,3,3,2,2,2,2,1,3}, {3,3,3,0,0,3,3,3,3,2,2,3,3,2,2,2,1,2}, "&Affirm", "&Affirm"},
};
// Replaces the table row in state 5 when both sides are own. It equals the non-initiator's row
// except at index 12 (control 1005), which is enabled as in the initiator's row, so one user gets
// the controls of both parties.
const Row kBothSidesOwnIn5 = {3,3,3,0,0,3,3,3,3,2,2,3,2,2,2,2,1,2};
// clang-format on

constexpr int kOkIndex = 10;

// Guards the table lookups: a TradeStep's default next of -1 would otherwise index before the
// array.
bool ValidState(int state) { return state >= 0 && state < kTradeReportStateCount; }

} // namespace

int TradeStatusFromState(int state) { return ValidState(state) ? kStatusOfState[state] : 0; }

// Inverse of kStatusOfState for states with a code of their own. A status of 0 also ends in state
// 3, so a state without a code cannot be restored from its status.
int StateFromTradeStatus(int status)
{
    switch (status) {
    case 1: return TRS_FILED;
    case 2: return TRS_COM;
    case 3: return TRS_VXI;
    case 4: return TRS_VXC;
    case 5: return TRS_CXL;
    case 11: return TRS_DELETED;
    case 12: return TRS_CS;
    case 14: return TRS_KIV_SENT;
    case 18: return TRS_COB;
    case 24: return TRS_TN_FILED;
    case 25: return TRS_TN_EOM;
    case 26: return TRS_TN_EOA;
    default: return TRS_ERROR;
    }
}

bool IsTradeInitiator(int state, int ownership, int loadedSide, int side)
{
    // Ownership 0 and 2 give false and 1 gives true in any state. With 3 ownership cannot tell the
    // parties apart, so the state has to.
    if (ownership != 3) return ownership == 1;
    switch (state) {
    case 4:
    case 6:
    case 9:
    case 16: return true;
    case 18:
    case 19:
    case 20: return loadedSide == side;
    default: return false;
    }
}

QString TradeStateStatusText(int state, bool initiator)
{
    switch (state) {
    // Answered before the status lookup, because the table gives new forms status 1 and they would
    // otherwise show the text of a filed report.
    case TRS_EMPTY:
    case TRS_NEW: return QStringLiteral("NEW");
    case TRS_WAIT: return QStringLiteral("WAIT");
    case TRS_ERROR: return QStringLiteral("ERR");
    case TRS_BQ_ALERT:
    case TRS_BQ_QUOTE: return QStringLiteral("BQ");
    case TRS_UNUSED: return QString();
    // No status code of their own: the page says what it did.
    case TRS_BQ_KIV_SENT: return QStringLiteral("SENT");
    case TRS_AFFIRMED_OTHER: return QStringLiteral("AFF");
    default: break;
    }
    const TradeStatus* row = TradeStatusByCode(TradeStatusFromState(state));
    if (!row) return QString();
    const char16_t* text = initiator ? row->mnemonic2 : row->mnemonic3;
    return text ? QString::fromUtf16(text) : QString();
}

int TradeAccess::EntryOf(int controlId) const
{
    // The position of an id in the control list is also its position in entries.
    for (std::size_t i = 0; i < kTradeAccessControls.size(); ++i)
        if (kTradeAccessControls[i] == controlId) return entries[i];
    return TA_DISABLED;
}

TradeAccess GetTradeAccess(int state, bool initiator, int ownership, bool contraIsOwnFirm)
{
    TradeAccess access;
    // An unknown state disables every control but still sets a caption, so the button is not left
    // blank.
    if (!ValidState(state)) {
        access.entries.fill(TA_DISABLED);
        access.okCaption = QStringLiteral("&Submit");
        return access;
    }
    const AccessLine& line = kAccess[state];
    access.entries = initiator ? line.initiator : line.other;
    access.okCaption = QString::fromLatin1(initiator ? line.okInitiator : line.okOther);
    // The overrides must follow the copy from the table, which would undo them. They change
    // entries only: the caption still follows the initiator flag, which IsTradeInitiator makes
    // false for ownership 3 in state 5, giving "&Affirm".
    if (ownership == 3 && state == TRS_KIV_SENT) access.entries = kBothSidesOwnIn5;
    // The table disables controls 5188 and 5062 in states 18 to 20; owning both sides opens them.
    if (ownership == 3 && state >= TRS_TN_FILED && state <= TRS_TN_EOA) {
        access.entries[0] = TA_ENABLED;
        access.entries[1] = TA_ENABLED;
    }
    if ((state == TRS_KIV_SENT || state == TRS_AFFIRMED_OTHER) && initiator && contraIsOwnFirm)
        access.entries[kOkIndex] = TA_ENABLED;
    return access;
}

TradeStep TradeOkStep(int state, const QString& schema, const QString& contra)
{
    // The default step, with act false and next -1, is what states without an OK action return,
    // for example 2, 3 and 11 to 15. Test act before using next.
    TradeStep s;
    const bool kiv = schema == QStringLiteral("KIV");
    switch (state) {
    case TRS_EMPTY:
    case TRS_NEW:
        // Letter N goes out in each case and only the next state differs. The schema is tested
        // before the contra, so a KIV report with contra CS goes to state 5, not 17.
        s = {true, true, 'N', 0, false};
        if (kiv) s.next = TRS_KIV_SENT;
        else if (schema == QStringLiteral("T+N")) s.next = TRS_TN_FILED;
        else if (contra == QStringLiteral("CS")) s.next = TRS_CS;
        else s.next = TRS_FILED;
        return s;
    // The press counts as handled, yet nothing is sent and the state stays as it is.
    case TRS_UNUSED:
    case TRS_BQ_KIV_SENT:
    case TRS_AFFIRMED_OTHER: return {true, false, ' ', state, false};
    // KIV reaches state 11 with this one affirmation; other schemas stop at 10, where OK sends
    // nothing more.
    case TRS_KIV_SENT: return {true, true, 'A', kiv ? TRS_COB : TRS_AFFIRMED_OTHER, false};
    case TRS_BQ_ALERT:
    case TRS_BQ_QUOTE: return {true, true, 'N', kiv ? TRS_BQ_KIV_SENT : TRS_COM, false};
    case TRS_FILED: return {true, true, 'A', kiv ? TRS_COB : TRS_COM, false};
    // Three presses of OK take a report from 18 through 19 and 20 to 11.
    case TRS_TN_FILED: return {true, true, 'T', TRS_TN_EOM, false};
    case TRS_TN_EOM: return {true, true, 'T', TRS_TN_EOA, false};
    case TRS_TN_EOA: return {true, true, 'T', TRS_COB, false};
    default: return s;
    }
}

TradeStep TradeRejectStep(int state, bool initiator, int ownership)
{
    switch (state) {
    case TRS_UNUSED:
    case TRS_BQ_KIV_SENT:
    case TRS_AFFIRMED_OTHER:
    case TRS_FILED:
    case TRS_CS:
    case TRS_TN_FILED: return {true, true, 'D', TRS_DELETED, false};
    case TRS_KIV_SENT: return {true, true, 'D', TRS_DELETED, ownership == 3};
    // Reaching 14 from state 12 takes two rejections: the first leads to 13 for the initiator or
    // 15 for the other party, the second from either of them to 14.
    case TRS_COM: return {true, true, 'D', initiator ? TRS_VXI : TRS_VXC, false};
    case TRS_VXI:
    case TRS_VXC: return {true, true, 'D', TRS_CXL, false};
    // Goes one step back instead of ending the report. State 19 has no rejection and falls to the
    // default.
    case TRS_TN_EOA: return {true, true, 'D', TRS_TN_EOM, false};
    default: return {};
    }
}

TradeStep TradeEditStep(int state, int previousState, bool hasInstrument)
{
    // State 3 does not tell where it was entered from, so the caller has to remember the state
    // before the failure and pass it in.
    if (state == TRS_ERROR) return {true, false, ' ', previousState, false};
    if (state == TRS_BQ_ALERT || state == TRS_BQ_QUOTE)
        return {true, false, ' ', hasInstrument ? TRS_NEW : TRS_EMPTY, false};
    return {};
}

// The new state is d and the previous one e. The initiator flag describes the reader, so one
// change gives two wordings.
QString TradeStatusChangeText(int d, int e, bool initiator)
{
    static const QString clearing = QStringLiteral("Report was accepted by clearing center");
    static const QString signedOwn = QStringLiteral("Report was signed by your company");
    static const QString signedOther = QStringLiteral("Report was signed by counterparty");
    static const QString deletedOwn = QStringLiteral("Report was deleted by your company");
    static const QString deletedOther = QStringLiteral("Report was deleted by counterparty");
    static const QString timer = QStringLiteral("Report was deleted by timer");
    static const QString affirmedOther = QStringLiteral("Report was affirmed by counterparty");
    static const QString affirmedOwn = QStringLiteral("Report was affirmed by your company");
    // The first argument is what the initiator reads, so the argument order in each case encodes
    // who acted. A move from 5 to 10 is the confirmer's affirmation: the initiator reads "by
    // counterparty", the confirmer "by your company".
    auto pick = [initiator](const QString& a, const QString& b) { return initiator ? a : b; };
    switch (d) {
    case 5:
        if (e == 2) return clearing;
        if (e == 4) return pick(signedOwn, signedOther);
        break;
    case 6:
        if (e == 4 || e == 5 || e == 10 || e == 16 || e == 17) return pick(deletedOwn, deletedOther);
        if (e == 9) return timer;
        break;
    case 10:
        if (e == 2) return clearing;
        if (e == 5) return pick(affirmedOther, affirmedOwn);
        if (e == 9) return pick(signedOwn, signedOther);
        break;
    case 11:
        if (e == 2) return clearing;
        if (e == 10) return pick(signedOther, signedOwn);
        break;
    case 12:
        if (e == 16) return pick(affirmedOther, affirmedOwn);
        break;
    case 13:
        // Matches TradeRejectStep: 12 leads to 13 when the initiator rejects and to 15 when the
        // other party does. The later move to 14 is credited to the side that had not acted yet:
        // the other party from 13, the initiator from 15.
        if (e == 12) return pick(deletedOwn, deletedOther);
        break;
    case 14:
        if (e == 13) return pick(deletedOther, deletedOwn);
        if (e == 15) return pick(deletedOwn, deletedOther);
        break;
    case 15:
        if (e == 12) return pick(deletedOther, deletedOwn);
        break;
    default: break;
    }
    return QString();
}
