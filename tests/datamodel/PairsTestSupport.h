#pragma once
// Helpers of the settlement-pair, asset, legal-limit and quote tests: row encoders of the tables as
// the Data Server sends them, a recording window target, a fixed server time, and a fixture that
// runs the simulator on loopback.
#include "BcdNumber.h"
#include "CacheTestSupport.h"
#include "ChannelRegistry.h"
#include "CommServ.h"
#include "DSCommServLink.h"
#include "DataServer.h"
#include "PackedTime.h"
#include "PasswordHash.h"
#include "Router.h"
#include "SchemeWrapper.h"
#include "UserTable.h"
#include "WindowTarget.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace pairstest {

using cachetest::Bytes;

template <BcdFormat F>
inline Bytes& Decimal(Bytes& b, const char* text)
{
    BcdNumber<F> v = BcdNumber<F>::Zero();
    v.SetText(text);
    for (auto byte : v.bytes()) b.u8(byte);
    return b;
}

inline Bytes& Time(Bytes& b, const PackedTime& t)
{
    for (auto byte : t.Bytes()) b.u8(byte);
    return b;
}

inline Bytes& Utf16(Bytes& b, const std::u16string& s)
{
    b.u8(0xFE).u8(0xFF);
    for (char16_t c : s) b.u8(static_cast<std::uint8_t>(c & 0xFF)).u8(static_cast<std::uint8_t>(c >> 8));
    return b.u8(0).u8(0);
}

inline PackedTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    PackedTime t;
    t.year = static_cast<std::uint16_t>(y);
    t.month = static_cast<std::uint8_t>(mo);
    t.day = static_cast<std::uint8_t>(d);
    t.hour = static_cast<std::uint8_t>(h);
    t.minute = static_cast<std::uint8_t>(mi);
    t.second = static_cast<std::uint8_t>(s);
    return t;
}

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
class SimFixture : public ::testing::Test {
public:
    void SetUp() override
    {
        namespace fs = std::filesystem;
        dir = fs::temp_directory_path() / ("pairs-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        std::ofstream(dir / "users.txt") << vorna::sim::MakeUserLine("PAIRS@ROOT", "-", "pw", 16) << "\n";
        std::ofstream(dir / "router.ini") << "[Router]\nExtraPassword="
                                         << vorna::sim::PasswordHash::Make("XP", 16).ToText() << "\n";
        fs::create_directory_symlink(fs::path(VORNA_SOURCE_DIR) / "sim/data/tables", dir / "tables");
        vorna::sim::SimConfig config;
        config.endpoint = "tcp://127.0.0.1:*";
        config.dataDir = dir.string();
        config.logToStderr = false;
        router = std::make_unique<vorna::sim::SimRouter>(config);
        ASSERT_TRUE(router->Start()) << router->LastError();
        CommServSettings settings;
        settings.endpoint = router->Endpoint();
        settings.pingMs = 20;
        ASSERT_TRUE(session.Open(settings));
        ASSERT_TRUE(session.RegisterCallback("GUI3", [this](CommServMsg* m, CommServMsg* r) {
            manager.Dispatch(m, r);
            if (m) ChannelRegistry::Instance().Dispatch(m);
            return COMMSERV_RC_HANDLED;
        }));
        ASSERT_TRUE(session.Identify("PAIRS@ROOT", "pw", "XP"));
        link = std::make_unique<DSCommServLink>(manager, &session);
        manager.SetLink(link.get());
        scheme = std::make_unique<SchemeWrapper>(manager);
        ASSERT_TRUE(scheme->Open(true));
        manager.SetScheme(scheme.get());
    }

    void TearDown() override
    {
        session.Close();
        manager.SetLink(nullptr);
        link.reset();
        router.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    vorna::sim::DataServer& Data() { return router->Find<vorna::sim::DataServerService>(".ds")->Data(); }

    // Waits (bounded) until the condition holds; it is tested under the Data-Server lock.
    bool WaitFor(const std::function<bool()>& condition)
    {
        for (int i = 0; i < 1000; ++i) {
            {
                DSLockGuard lock(manager);
                if (condition()) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        DSLockGuard lock(manager);
        return condition();
    }

    std::filesystem::path dir;
    std::unique_ptr<vorna::sim::SimRouter> router;
    DSConnectionManager manager;
    CommServSession session;
    std::unique_ptr<DSCommServLink> link;
    std::unique_ptr<SchemeWrapper> scheme;
};

} // namespace pairstest
