#pragma once
// The life of a trade report as the trade report page sees it: states 0 to 20, their trade status
// codes and texts, who acts as initiator, which controls the page offers in each state and where
// each button leads. Widget-free.
#include <QString>

#include <array>
#include <cstdint>

// The page's states.
enum TradeReportStateId : int {
    TRS_EMPTY = 0,      // new form without an instrument
    TRS_NEW = 1,        // new form with an instrument
    TRS_WAIT = 2,
    TRS_ERROR = 3,      // a validation or send failure
    TRS_UNUSED = 4,
    TRS_KIV_SENT = 5,   // status 14
    TRS_DELETED = 6,    // status 11
    TRS_BQ_ALERT = 7,
    TRS_BQ_QUOTE = 8,
    TRS_BQ_KIV_SENT = 9,
    TRS_AFFIRMED_OTHER = 10,
    TRS_COB = 11,       // status 18
    TRS_COM = 12,       // status 2
    TRS_VXI = 13,       // status 3
    TRS_CXL = 14,       // status 5
    TRS_VXC = 15,       // status 4
    TRS_FILED = 16,     // status 1
    TRS_CS = 17,        // status 12
    TRS_TN_FILED = 18,  // status 24
    TRS_TN_EOM = 19,    // status 25
    TRS_TN_EOA = 20,    // status 26
};
inline constexpr int kTradeReportStateCount = 21;

// The status code sent in a state (0 for the states without one).
int TradeStatusFromState(int state);
// The state of a report row's status; 3 for a status the page does not know.
int StateFromTradeStatus(int status);

// Ownership of a report: 0 none, 1 own initiator, 2 own confirmer, 3 both sides own.
// ownership 1 or 2 decides; with 3 the page is the initiator in states 4, 6, 9 and 16, and in 18 to
// 20 when the loaded side is the current side.
bool IsTradeInitiator(int state, int ownership, int loadedSide, int side);

// The status text of a state: "NEW", "WAIT", "ERR", "BQ", or the trade-status mnemonic of the
// state's code (the initiator's or the confirmer's form). States 9 and 10 show "SENT" and "AFF".
QString TradeStateStatusText(int state, bool initiator);

// The eighteen controls the state switches, in this order.
inline constexpr std::array<int, 18> kTradeAccessControls = {5188, 5062, 5169, 5172, 5180, 5127, 5076, 5183, 5199,
                                                              5084, 1,    1006, 1005, 5072, 5175, 2,    5142, 5126};
enum TradeAccessEntry : int { TA_READONLY = 0, TA_WRITABLE = 1, TA_ENABLED = 2, TA_DISABLED = 3 };

struct TradeAccess {
    std::array<int, 18> entries{};
    QString okCaption;
    // The entry of a control id; TA_DISABLED for an id not in the list.
    int EntryOf(int controlId) const;
};

// The access of a state. okByOwnContra: the contra is the login firm (OK stays enabled in states 5
// and 10 for the initiator then).
TradeAccess GetTradeAccess(int state, bool initiator, int ownership, bool contraIsOwnFirm);

// One button press: whether a request goes out, with which letter, and the state after it.
struct TradeStep {
    bool act = false;  // false: the button does nothing in this state
    bool send = false; // false: only the state changes
    char letter = ' ';
    int next = -1;
    bool purchaseFirst = false; // the side becomes purchase before the request
};
TradeStep TradeOkStep(int state, const QString& schema, const QString& contra);
TradeStep TradeRejectStep(int state, bool initiator, int ownership);
// Edit: state 3 goes back to the state before; 7 and 8 to 1 (instrument set) or 0.
TradeStep TradeEditStep(int state, int previousState, bool hasInstrument);

// What the page tells the user when the shown report moved from state `previous` to `state` by
// someone's action; empty when the change says nothing of its own.
QString TradeStatusChangeText(int state, int previous, bool initiator);
