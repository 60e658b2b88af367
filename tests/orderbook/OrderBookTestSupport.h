#pragma once
// Helpers of the order-book tests: the quote row as the Data Server sends it, a colour source that
// gives every (group, item) its own colour, and a fixture with a scripted instrument cache.
#include "CommConnection.h"
#include "DataPorts.h"
#include "IssueCache.h"
#include "PairsTestSupport.h"
#include "QuoteItem.h"

#include <gtest/gtest.h>

#include <string>

namespace booktest {

using cachetest::Bytes;
using cachetest::Feed;
using cachetest::FakeLink;
using cachetest::Notices;
using cachetest::RecordingListener;
using pairstest::Issue;
using vornatest::fields::Decimal;
using vornatest::fields::Time;

// The 22 quote fields in the order of CQuoteItem::FieldList; AllQuotesRow's two extra fields when
// `withSide` is set.
struct Quote {
    std::string issue = "GAZP", firm = "BRKB", price = "100";
    std::uint8_t days = 3;
    char paycond = 'T';
    std::string qty = "1000", resQty = "500";
    PackedTime moment{};
    std::string dcc, pair = "P1", memo;
    std::uint8_t orderType = 0, catalyst = 1;
    std::string actPrice = "0";
    std::uint8_t allNon = 0, quoteOrder = 0;
    std::string yield = "7.25";
    char side = 'B';
    Bytes Fields(bool withSide = false) const
    {
        Bytes b;
        b.c(issue).c(firm);
        Decimal<BCD_PRICE>(b, price.c_str());
        b.u8(days).u8(static_cast<std::uint8_t>(paycond));
        Decimal<BCD_QUANTITY>(b, qty.c_str());
        Decimal<BCD_QUANTITY>(b, resQty.c_str());
        Time(b, moment);
        b.c(dcc).c(pair).c(memo);
        b.u8(orderType).u8(catalyst);
        Decimal<BCD_PRICE>(b, actPrice.c_str());
        b.u8(allNon).u8(quoteOrder);
        Decimal<BCD_SIGNED_PRICE>(b, yield.c_str());
        b.u8(0).u32(0).c("").u8(0).u8(0).u8(0);
        if (withSide) b.u8(static_cast<std::uint8_t>(side)).u8(quoteOrder);
        return b;
    }
};

// A moment on a fixed day, `second` seconds after 10:00:00.
inline PackedTime At(int second)
{
    PackedTime t{};
    t.year = 2024;
    t.month = 6;
    t.day = 3;
    t.hour = static_cast<std::uint8_t>(10 + second / 3600);
    t.minute = static_cast<std::uint8_t>(second / 60 % 60);
    t.second = static_cast<std::uint8_t>(second % 60);
    return t;
}

// Colour of (group, item): 0x00GGII, so a test reads which item a row was drawn with.
class ItemColors final : public ColorSource {
public:
    static std::uint32_t Of(int group, int item) { return static_cast<std::uint32_t>(group) << 8 | static_cast<std::uint32_t>(item); }
    std::uint32_t GetColor(int group, int item) override { return Of(group, item); }
};

// The login firm BRKA, a scripted theIssueCache, item colours, and the server time fixed at At(0).
class BookFixture : public ::testing::Test {
public:
    BookFixture() : manager(&link), issues(false, false, manager), clock(At(0))
    {
        SetColorSource(&colors);
        CommConnection::SetNames(QStringLiteral("BRKA"), QStringLiteral("U1"));
        issues.OpenDynamic();
        Feed feed(manager, issues);
        feed.Begin();
        feed.ReplEnd();
        theIssueCache = &issues;
        QuoteListSettings::colorTime = 300;
        QuoteListSettings::useAbbreviation = false;
        QuoteListSettings::hiPrecision = false;
    }
    ~BookFixture() override
    {
        theIssueCache = nullptr;
        CommConnection::SetNames(QString(), QString());
        SetColorSource(nullptr);
    }

    void AddIssue(std::uint32_t id, const Issue& issue)
    {
        Feed feed(manager, issues);
        feed.Add(id, issue.Full());
    }
    static Issue MakeIssue(const std::string& name, std::uint32_t type = 0, const std::string& properties = {},
                           std::uint8_t issueType = 12, std::uint8_t prec = 2)
    {
        Issue i;
        i.name = name;
        i.type = type;
        i.properties = properties;
        i.issueType = issueType;
        i.prec = prec;
        return i;
    }

    ItemColors colors;
    FakeLink link;
    DSConnectionManager manager;
    FilteredIssueCache issues;
    pairstest::FixedLocalTime clock;
};

} // namespace booktest
