#pragma once
// The life of a repo report as the repo report page sees it: states 0 to 16, their trade status
// codes and texts, who acts as initiator, the direction and side a loaded report shows, the
// repo_action letter sent, which of the 25 controls the page offers in each state and where each
// button leads. Widget-free.
#include <QString>

#include <array>
#include <cstdint>

enum RepoReportStateId : int {
    RRS_EMPTY = 0,       // new form without an instrument
    RRS_NEW = 1,         // new form with an instrument
    RRS_WAIT = 2,
    RRS_ERROR = 3,       // a validation or send failure
    RRS_FILED = 5,       // status 14: filed, waiting for the counterparty
    RRS_DELETED = 6,     // status 11
    RRS_DONE = 11,       // status 18
    RRS_UNCONFIRMED = 12, // status 1
    RRS_CHANGE = 13,     // status 19: the repurchase leg may be changed
    RRS_CHANGE_SENT = 14, // status 21
    RRS_CHANGE_DELETED = 15, // status 22
    RRS_CHANGE_AFFIRMED = 16, // status 23
};
inline constexpr int kRepoReportStateCount = 17;

// Directions of a repo (the four radios).
enum RepoDirection : int { RD_LEND_MONEY = 0, RD_BORROW_MONEY = 1, RD_LEND_SECURITIES = 2, RD_BORROW_SECURITIES = 3 };

// The status code sent in a state (0 for the states without one).
int RepoStatusFromState(int state);
// The state of a report row's status: 1, 11, 14, 18, 19, 21, 22, 23 open in 12, 6, 5, 11, 13, 14,
// 15, 16; any other status opens in state 3 ("ERR"), where only Edit, print and clear are offered.
int RepoStateFromStatus(int status);
// The states 13 to 16 change the repurchase leg.
inline bool IsRepoChangeState(int state) { return state >= RRS_CHANGE && state <= RRS_CHANGE_AFFIRMED; }

// Ownership 1 or 2 decides; with 3 (both sides the login firm): states 4, 6, 9 and 12 yes; state 5
// by repo kind and direction ('1' with 3, '2' with 2, '5' with 1, '6' with 0); states 13 to 15
// when the direction is 1 or 3; otherwise no.
bool IsRepoInitiator(int state, int ownership, char repoKind, int direction);

// The direction and side (0 sale, 1 purchase) a shown report takes from its repo kind: outside the
// change states kinds '1', '2', '5', '6' and blank, in them kinds '3' and '7'. Other kinds leave both.
void RepoDirectionAndSide(char repoKind, bool changeMode, bool initiator, int& direction, int& side);

// repo_action by direction: outside change mode '6', '5', '2', '1'; in change mode '8', '7', '4', '3'.
char RepoActionLetter(int direction, bool changeMode);

// The status text of a state: "NEW", "WAIT", "ERR", "BQ", or the trade-status mnemonic of the
// state's code (the initiator's or the confirmer's form).
QString RepoStateStatusText(int state, bool initiator);

// The 25 controls the state switches, in this order.
inline constexpr std::array<int, 25> kRepoAccessControls = {5929, 5902, 5089, 5172, 5180, 5127, 5076, 5199, 5084,
                                                             5126, 1,    1006, 1005, 5072, 5175, 2,    5142, 5925,
                                                             5927, 5911, 5912, 5143, 5914, 5916, 5192};
enum RepoAccessEntry : int { RA_READONLY = 0, RA_WRITABLE = 1, RA_ENABLED = 2, RA_DISABLED = 3, RA_HIDDEN = 5 };

struct RepoAccessContext {
    int state = 0;
    bool initiator = true;
    int ownership = 1;
    char repoKind = ' ';
    bool editMode = false;
    bool hasInstrument = false;
    bool hasNewDate = false;
    bool deliveryToday = false;    // the delivery date is today (server date)
    bool contraIsOwnFirm = false;
};

struct RepoAccess {
    std::array<int, 25> entries{};
    bool okEnabled = false;
    bool editEnabled = false;
    QString okCaption;
    QString editCaption;
    // The entry of a control id; RA_DISABLED for an id not in the list.
    int EntryOf(int controlId) const;
    // Whether a control is offered (entries 1 and 2, and 0 for edits shown read-only).
    bool Shown(int controlId) const { return EntryOf(controlId) != RA_HIDDEN; }
};
RepoAccess GetRepoAccess(const RepoAccessContext& context);

// One button press.
struct RepoStep {
    bool act = false;  // false: the button does nothing in this state
    bool send = false; // false: only the state (or the edit mode) changes
    char letter = ' ';
    int next = -1;
    bool enterEditMode = false; // Edit in state 13 when not acting as initiator
};
RepoStep RepoOkStep(int state, bool initiator, bool hasNewDate);
RepoStep RepoRejectStep(int state);
RepoStep RepoEditStep(int state, int previousState, bool initiator);
