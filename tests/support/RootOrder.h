#pragma once
// A new limit order of the demo's login firm ROOT (firm id 11) on one of its pairs, filled in as the
// order page fills it; a test sets whatever else its case needs.
#include "MsgBodies.h"
#include "MsgFieldCodec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace vornatest {

inline MsgOrder RootOrder(std::uint32_t issueId, const std::string& issue, char side, const std::string& price,
                          const std::string& qty, const char* pair = "ROOR")
{
    MsgOrder m;
    InitMsgOrder(m);
    m.msg_action = 'N';
    m.type = side;
    m.issueID = issueId;
    EXPECT_EQ(FillText(m.issue_name, issue.c_str()), Result{0});
    m.firmID = 11;
    EXPECT_EQ(FillText(m.firm_name, "ROOT"), Result{0});
    EXPECT_EQ(FillText(m.settl_pair, pair), Result{0});
    EXPECT_EQ(m.price.SetText(price.c_str()), Result{0});
    EXPECT_EQ(m.qty.SetText(qty.c_str()), Result{0});
    m.order_type = 1;
    m.catalyst = 1;
    return m;
}

} // namespace vornatest
