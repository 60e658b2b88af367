#pragma once
// Helpers of the settlement-pair, asset, legal-limit and quote tests: row encoders of the tables as
// the Data Server sends them, a recording window target, a fixed server time, and a fixture that
// runs the simulator on loopback.
#include "BcdNumber.h"
#include "CacheTestSupport.h"
#include "PackedTime.h"
#include "SimDsFixture.h"
#include "WindowTarget.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace pairstest {

using cachetest::Bytes;

using vornatest::fields::At;
using vornatest::fields::Decimal;
using vornatest::fields::Time;
using vornatest::fields::Utf16;

// "firm_name, settl_pair, depo_code, depo_num, bank_code, bank_num, curr_code, bank_accounts,
// depo_accounts, depo_out, bank_out, buy_sell_enable, issue_type_enabled".
struct Pair {
    std::string firm, pair, depoCode = "DEP", depoNum = "D1", bankCode = "NKC", bankNum = "B1", curr = "RUB";
    std::string bankAccounts = "NKC", depoAccounts = "DEP";
    char flags[4] = {'Y', 'N', 'B', 'A'};
    Bytes Fields() const
    {
        Bytes b;
        b.c(firm).c(pair).c(depoCode).c(depoNum).c(bankCode).c(bankNum).c(curr).c(bankAccounts).c(depoAccounts);
        for (char f : flags) b.u8(static_cast<std::uint8_t>(f));
        return b;
    }
};

// "code, acct_num, name, firm_name, active_type, free, blocked, initial, accounts, i_code".
struct Asset {
    std::string code = "DEP", acct = "D1", name = "GAZP", firm = "F1";
    char type = 'I';
    std::string free = "0", blocked = "0", initial = "0";
    std::string accounts = "DEP", iCode = "";
    Bytes Fields() const
    {
        Bytes b;
        b.c(code).c(acct).c(name).c(firm).u8(static_cast<std::uint8_t>(type));
        Decimal<BCD_AMOUNT>(b, free.c_str());
        Decimal<BCD_AMOUNT>(b, blocked.c_str());
        Decimal<BCD_AMOUNT>(b, initial.c_str());
        return b.c(accounts).c(iCode);
    }
};

// One instrument with the full field list; what a test does not set stays empty or zero.
struct Issue {
    std::string name, priceCurrency, properties;
    std::uint32_t type = 0;
    std::uint8_t issueType = 12;
    std::string bidInside = "0", askInside = "0";
    PackedTime bidChanged{}, askChanged{};
    char bidMark = ' ', askMark = ' ';
    std::uint8_t prec = 5;
    Bytes Full() const
    {
        Bytes b;
        b.c(name);
        Utf16(b, u"");
        b.c("").c("RUB").u8(0);
        Decimal<BCD_PRICE>(b, "0");                  // trade_price
        Decimal<BCD_PRICE>(b, askInside.c_str());    // ask_inside_price
        Decimal<BCD_PRICE>(b, bidInside.c_str());    // bid_inside_price
        Decimal<BCD_QUANTITY>(b, "0");               // trade_size
        Time(b, {});                                 // trade_moment
        Decimal<BCD_PRICE>(b, "0");                  // previous_close
        Decimal<BCD_QUANTITY>(b, "0");               // day_size
        Time(b, {});                                 // trade_changed
        Time(b, askChanged);
        Time(b, bidChanged);
        b.u8(' ').u8(static_cast<std::uint8_t>(askMark)).u8(static_cast<std::uint8_t>(bidMark));
        Decimal<BCD_PRICE>(b, "0"); // nominal
        b.c(properties).u8(' ');
        Decimal<BCD_QUANTITY>(b, "0"); // total_amt
        b.c("").u32(type).c(priceCurrency).c("").u8(issueType).c("");
        Time(b, {});
        Time(b, {});
        Time(b, {});
        Decimal<BCD_SIGNED_PRICE>(b, "0");
        Decimal<BCD_PRICE>(b, "0");
        Decimal<BCD_PRICE>(b, "0");
        b.u8(prec).u8(0xFF);
        Decimal<BCD_PRICE>(b, "0");
        Decimal<BCD_PRICE>(b, "0");
        Decimal<BCD_PRICE>(b, "0");
        b.c("");
        Decimal<BCD_PRICE>(b, "0");
        b.u8('1');
        Decimal<BCD_PRICE>(b, "0");
        return b;
    }
};

// A window target that records every post.
class RecordingTarget final : public WindowTarget {
public:
    struct Posted {
        WindowId window;
        unsigned message;
        std::uintptr_t wparam;
        std::intptr_t lparam;
    };
    bool Post(WindowId window, unsigned message, std::uintptr_t wparam, std::intptr_t lparam,
              std::unique_ptr<PostPayload>) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        posts_.push_back(Posted{window, message, wparam, lparam});
        return true;
    }
    std::intptr_t Send(WindowId, unsigned, std::uintptr_t, std::intptr_t) override { return 0; }
    bool IsWindow(WindowId) const override { return true; }
    std::vector<Posted> Posts()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return posts_;
    }
    std::vector<std::intptr_t> Kinds(unsigned message)
    {
        std::vector<std::intptr_t> out;
        for (const Posted& p : Posts())
            if (p.message == message) out.push_back(p.lparam);
        return out;
    }

private:
    std::mutex mutex_;
    std::vector<Posted> posts_;
};

// Installs the recording target for the scope.
struct ScopedTarget {
    RecordingTarget target;
    ScopedTarget() { SetWindowTarget(&target); }
    ~ScopedTarget() { SetWindowTarget(nullptr); }
};

// Fixes the local time (and so the server time, with no offset) for the scope.
class FixedLocalTime {
public:
    explicit FixedLocalTime(const PackedTime& t)
    {
        Set(t);
        previous_ = SetLocalTimeSource([this] {
            std::lock_guard<std::mutex> lock(mutex_);
            return now_;
        });
    }
    ~FixedLocalTime() { SetLocalTimeSource(previous_); }
    void Set(const PackedTime& t)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        now_ = {t.year, t.month, t.day, t.hour, t.minute, t.second, 0};
    }

private:
    std::mutex mutex_;
    LocalDateTime now_;
    LocalTimeSource previous_;
};

// The simulator on loopback with one logged-in workstation whose Data-Server client is `manager`.
class SimFixture : public vornatest::SimDsFixture {
public:
    SimFixture() : SimDsFixture(Options()) {}

private:
    static vornatest::SimDsOptions Options()
    {
        vornatest::SimDsOptions o;
        o.dirPrefix = "pairs";
        o.user.name = "PAIRS@ROOT";
        o.scheme = vornatest::SimDsOptions::Scheme::Installed;
        return o;
    }
};

} // namespace pairstest
