#include "TradeReportState.h"

#include <gtest/gtest.h>

TEST(TradeReportState, StatusCodesBothWays)
{
    struct Case {
        int status;
        int state;
    };
    const Case known[] = {{1, 16}, {2, 12}, {3, 13}, {4, 15}, {5, 14},  {11, 6},
                          {12, 17}, {14, 5}, {18, 11}, {24, 18}, {25, 19}, {26, 20}};
    for (const Case& c : known) {
        EXPECT_EQ(StateFromTradeStatus(c.status), c.state) << c.status;
        EXPECT_EQ(TradeStatusFromState(c.state), c.status) << c.state;
    }
    // Statuses the page does not know open as an error.
    for (int status : {0, 19, 21, 22, 23, 27, 255, -1}) EXPECT_EQ(StateFromTradeStatus(status), TRS_ERROR) << status;
    for (int state : {2, 3, 4, 7, 8, 9, 10}) EXPECT_EQ(TradeStatusFromState(state), 0) << state;
    EXPECT_EQ(TradeStatusFromState(0), 1);
    EXPECT_EQ(TradeStatusFromState(1), 1);
}

TEST(TradeReportState, StatusTexts)
{
    struct Case {
        int state;
        bool initiator;
        const char* text;
    };
    const Case cases[] = {
        {0, true, "NEW"},   {1, false, "NEW"},  {2, true, "WAIT"}, {3, true, "ERR"},  {7, true, "BQ"},
        {8, false, "BQ"},   {5, true, "UNI"},   {5, false, "ADI"}, {16, true, "UNC"}, {16, false, "ADV"},
        {11, false, "CAB"}, {12, true, "COM"},  {15, true, "CPC"}, {18, false, "ADO"}, {20, false, "EOF"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TradeStateStatusText(c.state, c.initiator), QString::fromLatin1(c.text)) << c.state;
}

TEST(TradeReportState, InitiatorRule)
{
    EXPECT_TRUE(IsTradeInitiator(12, 1, 0, 1));
    EXPECT_FALSE(IsTradeInitiator(16, 2, 0, 0));
    EXPECT_FALSE(IsTradeInitiator(16, 0, 0, 0));
    // Both sides own: fixed states, and the T+N states by the loaded side.
    for (int s : {4, 6, 9, 16}) EXPECT_TRUE(IsTradeInitiator(s, 3, 0, 1)) << s;
    for (int s : {0, 5, 12, 17}) EXPECT_FALSE(IsTradeInitiator(s, 3, 0, 0)) << s;
    for (int s : {18, 19, 20}) {
        EXPECT_TRUE(IsTradeInitiator(s, 3, 1, 1)) << s;
        EXPECT_FALSE(IsTradeInitiator(s, 3, 0, 1)) << s;
    }
}

TEST(TradeReportState, AccessRowsAndCaptions)
{
    const TradeAccess newForm = GetTradeAccess(1, true, 1, false);
    EXPECT_EQ(newForm.entries, (std::array<int, 18>{2, 2, 2, 1, 1, 2, 2, 2, 2, 2, 2, 3, 3, 2, 2, 2, 1, 2}));
    EXPECT_EQ(newForm.okCaption, QStringLiteral("&Submit"));

    const TradeAccess affirm = GetTradeAccess(16, false, 2, false);
    EXPECT_EQ(affirm.EntryOf(1), TA_ENABLED);
    EXPECT_EQ(affirm.EntryOf(5142), TA_WRITABLE);
    EXPECT_EQ(affirm.okCaption, QStringLiteral("&Affirm"));
    EXPECT_EQ(GetTradeAccess(10, false, 2, false).okCaption, QStringLiteral("&Sign"));
    EXPECT_EQ(GetTradeAccess(18, true, 1, false).okCaption, QStringLiteral("&Affirm"));

    // OK in state 5 for the initiator: disabled unless the contra is the own firm.
    EXPECT_EQ(GetTradeAccess(5, true, 1, false).EntryOf(1), TA_DISABLED);
    EXPECT_EQ(GetTradeAccess(5, true, 1, true).EntryOf(1), TA_ENABLED);
    EXPECT_EQ(GetTradeAccess(12, true, 1, true).EntryOf(1), TA_DISABLED);
    // Both sides own: state 5 has its own row; 18 to 20 enable the side radios.
    EXPECT_EQ(GetTradeAccess(5, false, 3, false).entries,
              (std::array<int, 18>{3, 3, 3, 0, 0, 3, 3, 3, 3, 2, 2, 3, 2, 2, 2, 2, 1, 2}));
    const TradeAccess tn = GetTradeAccess(19, false, 3, false);
    EXPECT_EQ(tn.EntryOf(5188), TA_ENABLED);
    EXPECT_EQ(tn.EntryOf(5062), TA_ENABLED);
    EXPECT_EQ(GetTradeAccess(19, false, 2, false).EntryOf(5188), TA_DISABLED);
    // A state outside the table offers nothing.
    EXPECT_EQ(GetTradeAccess(21, true, 1, false).EntryOf(1), TA_DISABLED);
}

TEST(TradeReportState, ButtonSteps)
{
    struct Ok {
        int state;
        const char* schema;
        const char* contra;
        char letter;
        int next;
    };
    const Ok oks[] = {
        {0, "KIV", "BRK", 'N', 5}, {1, "T+N", "BRK", 'N', 18}, {1, "", "CS", 'N', 17}, {1, "PVD", "BRK", 'N', 16},
        {5, "KIV", "BRK", 'A', 11}, {5, "PVD", "BRK", 'A', 10}, {7, "KIV", "BRK", 'N', 9}, {8, "", "BRK", 'N', 12},
        {16, "KIV", "BRK", 'A', 11}, {16, "", "BRK", 'A', 12}, {18, "T+N", "BRK", 'T', 19},
        {19, "T+N", "BRK", 'T', 20}, {20, "T+N", "BRK", 'T', 11},
    };
    for (const Ok& c : oks) {
        const TradeStep s = TradeOkStep(c.state, QString::fromLatin1(c.schema), QString::fromLatin1(c.contra));
        EXPECT_TRUE(s.act && s.send) << c.state;
        EXPECT_EQ(s.letter, c.letter) << c.state;
        EXPECT_EQ(s.next, c.next) << c.state << " " << c.schema;
    }
    for (int s : {4, 9, 10}) EXPECT_FALSE(TradeOkStep(s, QString(), QString()).send) << s;
    for (int s : {2, 3, 6, 11, 12, 13, 14, 15, 17}) EXPECT_FALSE(TradeOkStep(s, QString(), QString()).act) << s;

    struct Reject {
        int state;
        bool initiator;
        int ownership;
        int next;
        bool purchaseFirst;
    };
    const Reject rejects[] = {{4, true, 1, 6, false},  {5, true, 1, 6, false},  {5, false, 3, 6, true},
                              {12, true, 1, 13, false}, {12, false, 2, 15, false}, {13, true, 1, 14, false},
                              {15, false, 2, 14, false}, {16, false, 2, 6, false}, {17, true, 1, 6, false},
                              {18, true, 1, 6, false},  {20, true, 1, 19, false}};
    for (const Reject& c : rejects) {
        const TradeStep s = TradeRejectStep(c.state, c.initiator, c.ownership);
        EXPECT_TRUE(s.act && s.send) << c.state;
        EXPECT_EQ(s.letter, 'D');
        EXPECT_EQ(s.next, c.next) << c.state;
        EXPECT_EQ(s.purchaseFirst, c.purchaseFirst) << c.state;
    }
    for (int s : {0, 1, 3, 6, 7, 8, 11, 14, 19}) EXPECT_FALSE(TradeRejectStep(s, true, 1).act) << s;

    EXPECT_EQ(TradeEditStep(3, 16, true).next, 16);
    EXPECT_EQ(TradeEditStep(7, 3, true).next, 1);
    EXPECT_EQ(TradeEditStep(8, 3, false).next, 0);
    EXPECT_FALSE(TradeEditStep(12, 3, true).act);
}

TEST(TradeReportState, StatusChangeTexts)
{
    struct Case {
        int state, previous;
        bool initiator;
        const char* text;
    };
    const Case cases[] = {
        {10, 5, true, "Report was affirmed by counterparty"},
        {10, 5, false, "Report was affirmed by your company"},
        {6, 9, true, "Report was deleted by timer"},
        {6, 9, false, "Report was deleted by timer"},
        {6, 16, false, "Report was deleted by counterparty"},
        {5, 2, false, "Report was accepted by clearing center"},
        {11, 10, true, "Report was signed by counterparty"},
        {12, 16, true, "Report was affirmed by counterparty"},
        {14, 13, true, "Report was deleted by counterparty"},
        {14, 15, true, "Report was deleted by your company"},
        {12, 1, true, ""},
        {16, 1, true, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TradeStatusChangeText(c.state, c.previous, c.initiator), QString::fromLatin1(c.text))
            << c.state << " from " << c.previous;
}
