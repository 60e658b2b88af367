#pragma once
// Row messages of the "Issue" and "Firm" tables for the instrument and firm tests: each field list
// the caches open, encoded as the Data Server sends it.
#include "BcdNumber.h"
#include "CacheTestSupport.h"
#include "PackedTime.h"

#include <cstdint>
#include <string>

namespace instrtest {

using cachetest::Bytes;

using vornatest::fields::Decimal;
using vornatest::fields::Time;
using vornatest::fields::Utf16;

inline PackedTime Date(int y, int m, int d) { return vornatest::fields::At(y, m, d); }

// The fields of one instrument; what a test does not set stays empty or zero.
struct Issue {
    std::string name;
    std::u16string full_name;
    std::string ISIN, currency, properties, registration_number, price_currency, depo_accounts, lstg;
    std::string settl_currency;
    std::uint32_t type = 0;
    char deleted = ' ';
    std::uint8_t issue_type = 12;
    std::uint8_t delivery_days = 0;
    std::string trade_price = "0", previous_close = "0", trade_size = "0", day_size = "0", total_amt = "0";
    std::string nominal = "0", risk = "0";
    PackedTime trade_moment{}, listlogdate{}, cutoffdate{}, end_ipo{};
    char prec = 0;
    char frac = -1;
    char trade_on_off = '1';

    // The full field list of IssueRow::GetFieldList.
    Bytes Full() const
    {
        Bytes b;
        b.c(name);
        Utf16(b, full_name);
        b.c(ISIN).c(currency).u8(delivery_days);
        Decimal<BCD_PRICE>(b, trade_price.c_str());
        Decimal<BCD_PRICE>(b, "0"); // ask_inside_price
        Decimal<BCD_PRICE>(b, "0"); // bid_inside_price
        Decimal<BCD_QUANTITY>(b, trade_size.c_str());
        Time(b, trade_moment);
        Decimal<BCD_PRICE>(b, previous_close.c_str());
        Decimal<BCD_QUANTITY>(b, day_size.c_str());
        Time(b, {}); // trade_changed
        Time(b, {}); // ask_changed
        Time(b, {}); // bid_changed
        b.u8('U').u8('D').u8(' '); // change marks
        Decimal<BCD_PRICE>(b, nominal.c_str());
        b.c(properties).u8(static_cast<std::uint8_t>(deleted));
        Decimal<BCD_QUANTITY>(b, total_amt.c_str());
        b.c(registration_number).u32(type).c(price_currency).c(depo_accounts).u8(issue_type).c(lstg);
        Time(b, listlogdate);
        Time(b, cutoffdate);
        Time(b, end_ipo);
        Decimal<BCD_SIGNED_PRICE>(b, "-1.5"); // trade_change_delta
        Decimal<BCD_PRICE>(b, "0");           // min_trade_price
        Decimal<BCD_PRICE>(b, "0");           // max_trade_price
        b.u8(static_cast<std::uint8_t>(prec)).u8(static_cast<std::uint8_t>(frac));
        Decimal<BCD_PRICE>(b, "0"); // open_price
        Decimal<BCD_PRICE>(b, "0"); // average_price
        Decimal<BCD_PRICE>(b, "0"); // market_price
        b.c(settl_currency);
        Decimal<BCD_PRICE>(b, risk.c_str());
        b.u8(static_cast<std::uint8_t>(trade_on_off));
        Decimal<BCD_PRICE>(b, "0"); // weight_average
        return b;
    }
    // "name,type,deleted".
    Bytes Names() const { return Bytes().c(name).u32(type).u8(static_cast<std::uint8_t>(deleted)); }
    // "name,type,deleted,properties".
    Bytes List() const { return Names().c(properties); }
};

struct Firm {
    std::string name, properties;
    std::u16string full_name;
    std::string phone, city, connect_addresses;
    char deleted = ' ';
    char modified = ' ';
    char trade_on_off = '1';

    Bytes Fields() const
    {
        Bytes b;
        b.c(name).c(properties);
        Utf16(b, full_name);
        b.c(phone).c(city).c(connect_addresses);
        return b.u8(static_cast<std::uint8_t>(deleted)).u8(static_cast<std::uint8_t>(modified))
            .u8(static_cast<std::uint8_t>(trade_on_off));
    }
};

} // namespace instrtest
