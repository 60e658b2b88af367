/*
 * Holds the rules of a repo report's life as tables and pure functions, with no stored state of
 * its own. A row's status becomes a state, and the state together with the initiator flag picks a
 * line of the access table, which GetRepoAccess then adjusts for dates, ownership and edit mode.
 * The step functions turn a button press into a letter to send and the next state. Access and
 * steps must agree: a caption or enabled button set in one has its meaning in the other.
 */
#include "RepoReportState.h"

#include "TradeItems.h"

namespace {

using Row = std::array<int, 25>;

// One state's settings, for the initiator and for the other side. Column n of a row belongs to
// control n of kRepoAccessControls and holds a RepoAccessEntry. In state 13, for example, column
// 10 (OK) is 2 for the initiator and 3 for the other side, while column 11 (Edit) is the reverse.
struct AccessLine {
    Row initiator;
    Row other;
    const char* okInitiator;
    const char* okOther;
};

// clang-format off
const AccessLine kAccess[kRepoReportStateCount] = {
    /* 0 */ {{0,0,3,0,0,2,3,3,3,3,3,3,3,3,3,2,0,3,3,3,3,3,5,5,5}, {0,0,3,0,0,2,3,3,3,3,3,3,3,3,3,2,0,3,3,3,3,3,5,5,5}, "&Submit", "&Submit"},
    /* 1 */ {{1,1,2,1,1,2,2,2,2,2,2,3,3,2,2,2,1,2,2,2,2,3,5,5,5}, {1,1,2,1,1,2,2,2,2,2,2,3,3,2,2,2,1,2,2,2,2,3,5,5,5}, "&Submit", "&Submit"},
    /* 2 */ {{0,0,3,0,0,3,3,3,3,3,3,3,3,3,3,2,0,3,3,3,3,3,5,5,5}, {0,0,3,0,0,3,3,3,3,3,3,3,3,3,3,3,0,3,3,3,3,3,5,5,5}, "&Submit", "&Submit"},
    /* 3 */ {{0,0,3,0,0,3,3,3,3,3,3,2,3,2,2,2,0,3,3,3,3,3,5,5,5}, {0,0,3,0,0,3,3,3,3,3,3,2,3,2,2,2,0,3,3,3,3,3,5,5,5}, "&Submit", "&Submit"},
    /* 4 */ {{0,0,3,0,0,3,3,3,3,3,2,3,2,2,2,2,0,3,3,3,3,3,5,5,5}, {0,0,3,0,0,3,3,3,3,3,3,3,3,2,2,2,0,3,3,3,3,3,5,5,5}, "&Submit", "&Submit"},
    /* 5 */ {{0,0,3,0,0,3,3,3,3,3,3,3,2,2,2,2,1,3,3,3,3,3,5,5,5}, {0,0,3,0,0,3,3,3,2,2,2,3,3,2,2,2,1,3,3,3,3,3,5,5,5}, "&Submit", "&Affirm"},
    /* 6 */ {{0,0,3,0,0,3,3,3,3,3,3,3,3,2,2,2,0,3,3,3,3,3,5,5,5}, {0,0,3,0,0,3,3,3,3,3,3,3,3,2,2,2,0,3,3,3,3,3,5,5,5}, "&Submit", "&Submit"},
    /* 7 */ {{0,0,3,0,0,3,3,3,2,3,2,2,3,2,2,2,1,3,3,3,3,3,5,5,5}, {0,0,3,0,0,3,3,3,2,3,2,2,3,2,2,2,1,3,3,3,3,3,5,5,5}, "&Submit", "&Submit"},
    /* 8 */ {{0,0,3,0,0,3,3,3,2,3,2,2,3,2,2,2,1,3,3,3,3,3,5,5,5}, {0,0,3,0,0,3,3,3,2,3,2,2,3,2,2,2,1,3,3,3,3,3,5,5,5}, "&Submit", "&Submit"},
    /* 9 */ {{0,0,3,0,0,3,3,3,3,3,2,3,3,2,2,2,0,3,3,3,3,3,5,5,5}, {0,0,3,0,0,3,3,3,3,3,3,3,3,2,2,2,0,3,3,3,3,3,5,5,5}, "&Submit", "&Affirm"},
    /*10 */ {{0,0,3,0,0,3,3,3,3,3,3,3,2,2,2,2,0,3,3,3,3,3,5,5,5}, {0,0,3,0,0,3,3,3,3,3,2,3,3,2,2,2,0,3,3,3,3,3,5,5,5}, "&Submit", "&Submit"},
    /*11 */ {{0,0,3,0,0,3,3,3,3,3,3,3,3,2,2,2,0,3,3,3,3,3,5,5,5}, {0,0,3,0,0,3,3,3,3,3,3,3,3,2,2,2,0,3,3,3,3,3,5,5,5}, "&Submit", "&Submit"},
    /*12 */ {{1,1,3,1,1,3,3,3,3,3,3,3,2,2,2,2,1,3,3,3,3,3,5,5,5}, {0,0,3,0,0,3,3,3,2,3,2,3,3,2,2,2,1,3,3,3,3,3,5,5,5}, "&Submit", "&Affirm"},
    /*13 */ {{0,0,3,0,0,3,3,3,2,2,2,3,3,2,2,2,1,3,3,3,3,5,3,3,3}, {0,0,3,0,0,3,3,3,3,3,3,2,3,2,2,2,1,3,3,3,3,5,3,3,3}, "&Affirm", "&Submit"},
    /*14 */ {{0,0,3,0,0,3,3,3,3,3,3,3,2,2,2,2,1,3,3,3,3,5,3,3,3}, {0,0,3,0,0,3,3,3,2,2,2,3,3,2,2,2,1,3,3,3,3,5,3,3,3}, "&Affirm", "&Affirm"},
    /*15 */ {{0,0,3,0,0,3,3,3,2,2,2,3,3,2,2,2,1,3,3,3,3,5,3,3,3}, {0,0,3,0,0,3,3,3,3,3,3,3,3,2,2,2,1,3,3,3,3,5,3,3,3}, "&Affirm", "&Affirm"},
    /*16 */ {{0,0,3,0,0,3,3,3,2,3,3,3,2,2,2,2,1,3,3,3,3,5,3,3,3}, {0,0,3,0,0,3,3,3,2,2,2,3,3,2,2,2,1,3,3,3,3,5,3,3,3}, "&Affirm", "&Affirm"},
};
// State 13 in edit mode when not acting as initiator: the new leg is typed.
const Row kEditModeOther = {1,0,3,0,0,3,3,2,2,2,2,3,3,2,2,2,1,3,3,3,3,5,2,2,3};
// clang-format on

constexpr int kOk = 10, kEdit = 11;
// These are positions in kRepoAccessControls, not control ids, and must move with that list. The
// four radios have to stay adjacent and in direction order, since GetRepoAccess loops over them.
constexpr int kRadio0 = 17; // 5925, 5927, 5911, 5912

bool ValidState(int state) { return state >= 0 && state < kRepoReportStateCount; }

} // namespace

// Not a one-to-one mapping: states 0, 1 and 12 share code 1, which RepoStateFromStatus turns back
// into 12 only.
int RepoStatusFromState(int state)
{
    switch (state) {
    case RRS_EMPTY:
    case RRS_NEW: return 1;
    case RRS_FILED: return 14;
    case RRS_DELETED: return 11;
    case RRS_DONE: return 18;
    case RRS_UNCONFIRMED: return 1;
    case RRS_CHANGE: return 19;
    case RRS_CHANGE_SENT: return 21;
    case RRS_CHANGE_DELETED: return 22;
    case RRS_CHANGE_AFFIRMED: return 23;
    default: return 0;
    }
}

int RepoStateFromStatus(int status)
{
    switch (status) {
    case 1: return RRS_UNCONFIRMED;
    case 11: return RRS_DELETED;
    case 14: return RRS_FILED;
    case 18: return RRS_DONE;
    case 19: return RRS_CHANGE;
    case 21: return RRS_CHANGE_SENT;
    case 22: return RRS_CHANGE_DELETED;
    case 23: return RRS_CHANGE_AFFIRMED;
    default: return RRS_ERROR;
    }
}

// With ownership other than 3, the state, kind and direction are ignored. With 3, the direction
// tells which side the page is acting for.
bool IsRepoInitiator(int state, int ownership, char kind, int direction)
{
    if (ownership != 3) return ownership == 1;
    switch (state) {
    case 4:
    case 6:
    case 9:
    case 12: return true;
    case 5:
        // These pairs are the directions RepoDirectionAndSide gives an initiator, so a loaded
        // report keeps its role when asked again. Kind '5' as initiator loads direction 1, which
        // answers yes here; as the other side it loads direction 0, which answers no. Changing one
        // function means changing the other.
        return (kind == '1' && direction == 3) || (kind == '2' && direction == 2) || (kind == '5' && direction == 1) ||
               (kind == '6' && direction == 0);
    case 13:
    case 14:
    case 15: return direction == 1 || direction == 3;
    default: return false;
    }
}

// The kind fixes the pair of directions, 0 and 1 or 2 and 3, and the initiator flag picks one of
// the two. Kind '2' gives an initiator direction 2 and side 0, the other side direction 3 and side
// 1. A blank kind keeps the direction and derives the side from it.
void RepoDirectionAndSide(char kind, bool changeMode, bool initiator, int& direction, int& side)
{
    const int i = initiator ? 1 : 0;
    if (!changeMode) {
        switch (kind) {
        case ' ':
        case 0: side = direction == 1 || direction == 2 ? 0 : 1; break;
        case '1': direction = 2 + i; side = i; break;
        case '2': direction = 3 - i; side = 1 - i; break;
        case '5': direction = i; side = 1 - i; break;
        case '6': direction = 1 - i; side = i; break;
        default: break;
        }
    } else if (kind == '3') {
        // In the change states the side is reversed for the same direction: direction 3 is side 0
        // here but side 1 outside them.
        direction = 2 + i;
        side = 1 - i;
    } else if (kind == '7') {
        direction = i;
        side = i;
    }
}

// The range check keeps a bad direction from indexing past the tables; it yields a blank letter.
char RepoActionLetter(int direction, bool changeMode)
{
    static const char outside[4] = {'6', '5', '2', '1'};
    static const char change[4] = {'8', '7', '4', '3'};
    if (direction < 0 || direction > 3) return ' ';
    return changeMode ? change[direction] : outside[direction];
}

QString RepoStateStatusText(int state, bool initiator)
{
    // New forms are answered before the lookup because they share code 1 with state 12, which does
    // take its text from the trade status table.
    switch (state) {
    case RRS_EMPTY:
    case RRS_NEW: return QStringLiteral("NEW");
    case RRS_WAIT: return QStringLiteral("WAIT");
    case RRS_ERROR: return QStringLiteral("ERR");
    case 7:
    case 8: return QStringLiteral("BQ");
    default: break;
    }
    const TradeStatus* s = TradeStatusByCode(RepoStatusFromState(state));
    if (!s || RepoStatusFromState(state) == 0) return QString();
    return QString::fromUtf16(initiator ? s->mnemonic2 : s->mnemonic3);
}

int RepoAccess::EntryOf(int controlId) const
{
    for (std::size_t i = 0; i < kRepoAccessControls.size(); ++i)
        if (kRepoAccessControls[i] == controlId) return entries[i];
    return RA_DISABLED;
}

RepoAccess GetRepoAccess(const RepoAccessContext& c)
{
    RepoAccess a;
    // An unknown state uses the ERR line, so the table is never indexed out of range.
    const int state = ValidState(c.state) ? c.state : RRS_ERROR;
    const AccessLine& line = kAccess[state];
    a.entries = c.initiator ? line.initiator : line.other;
    if (state == RRS_CHANGE && c.editMode && !c.initiator) a.entries = kEditModeOther;
    // Both sides the login firm: the direction radios are offered in the pair the repo kind allows.
    if (c.ownership == 3 && (state == RRS_FILED || (state >= RRS_CHANGE && state <= RRS_CHANGE_DELETED))) {
        // For ownership 3 one pair of radios is enabled and the other disabled. Kind '7' enables
        // directions 0 and 1, kind '3' enables 2 and 3. State 16 is outside the condition and
        // keeps its table entries.
        const bool moneyPair = c.repoKind == '7' || (state == RRS_FILED && (c.repoKind == '5' || c.repoKind == '6'));
        for (int k = 0; k < 4; ++k) a.entries[kRadio0 + k] = (k < 2) == moneyPair ? RA_ENABLED : RA_DISABLED;
    }
    a.okCaption = QString::fromLatin1(c.initiator ? line.okInitiator : line.okOther);
    a.editCaption = QStringLiteral("Edi&t");
    if ((state == RRS_EMPTY || state == RRS_NEW) && c.hasInstrument) a.okCaption = QStringLiteral("&Submit");
    // With a new date waiting, the initiator's two buttons become an answer to it: OK leads to
    // letter 'M' in RepoOkStep and Edit to 'R' in RepoEditStep.
    if (state == RRS_CHANGE && c.hasNewDate && c.initiator) {
        a.okCaption = QStringLiteral("&Accept");
        a.editCaption = QStringLiteral("Reject");
    }
    // okEnabled can differ from the table entry. An initiator in state 13 without a new date may
    // press OK only on the delivery day. A disabled entry is still enabled for an initiator whose
    // contra is the own firm, as in state 12, but not in states 3, 5, 6 and 14.
    const int ok = a.entries[kOk];
    if (ok == RA_ENABLED && state == RRS_CHANGE && c.initiator && !c.hasNewDate) a.okEnabled = c.deliveryToday;
    else if (ok == RA_DISABLED)
        a.okEnabled = c.initiator && c.contraIsOwnFirm && state != RRS_ERROR && state != RRS_FILED &&
                      state != RRS_DELETED && state != RRS_CHANGE_SENT;
    else a.okEnabled = ok == RA_ENABLED || ok == RA_WRITABLE;
    const int edit = a.entries[kEdit];
    // The initiator's Edit entry in state 13 is disabled, so a new date is what makes the Reject
    // button usable.
    a.editEnabled = edit == RA_DISABLED ? c.initiator && c.hasNewDate : edit == RA_ENABLED || edit == RA_WRITABLE;
    return a;
}

// A plain report goes 1 to 5 to 11. A change stays in 13 while 'U', 'M' or 'R' are exchanged, then
// 'A' moves it to 14 and another 'A' to 11. A default step has act false, so the press does
// nothing.
RepoStep RepoOkStep(int state, bool initiator, bool hasNewDate)
{
    switch (state) {
    case RRS_EMPTY:
    case RRS_NEW: return {true, true, 'N', RRS_FILED};
    case RRS_FILED:
    case RRS_UNCONFIRMED: return {true, true, 'A', RRS_DONE};
    case RRS_CHANGE:
        if (!initiator) return {true, true, 'U', RRS_CHANGE};
        if (hasNewDate) return {true, true, 'M', RRS_CHANGE};
        return {true, true, 'A', RRS_CHANGE_SENT};
    case RRS_CHANGE_SENT: return {true, true, 'A', RRS_DONE};
    case RRS_CHANGE_DELETED: return {true, true, 'A', RRS_CHANGE_AFFIRMED};
    case RRS_CHANGE_AFFIRMED:
        if (!initiator) return {true, true, 'A', RRS_DONE};
        return {};
    default: return {};
    }
}

// Rejecting in 14 leads back to 13, and in 16 to 15, from where OK leads to 16 again. State 6 is
// final: none of the three step functions leaves it.
RepoStep RepoRejectStep(int state)
{
    switch (state) {
    case RRS_FILED:
    case RRS_UNCONFIRMED: return {true, true, 'D', RRS_DELETED};
    case RRS_CHANGE_SENT: return {true, true, 'D', RRS_CHANGE};
    case RRS_CHANGE_AFFIRMED: return {true, true, 'D', RRS_CHANGE_DELETED};
    default: return {};
    }
}

RepoStep RepoEditStep(int state, int previousState, bool initiator)
{
    // Leaving the error state sends nothing, so the caller must have kept the state it was in
    // before the failure.
    if (state == RRS_ERROR) return {true, false, ' ', previousState};
    if (state == RRS_CHANGE) {
        // There is no test for a new date here; GetRepoAccess keeps the button disabled for the
        // initiator until one exists.
        if (initiator) return {true, true, 'R', RRS_CHANGE};
        RepoStep s{true, false, ' ', RRS_CHANGE};
        s.enterEditMode = true;
        return s;
    }
    return {};
}
