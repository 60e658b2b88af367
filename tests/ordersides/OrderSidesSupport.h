#pragma once
// Helpers of the order-side tests: own-order rows as the Data Server sends them for the entry
// sides' list and for the pick lists, and a window target that records posts.
#include "CacheTestSupport.h"
#include "TradesTestSupport.h"
#include "Wait.h"
#include "WindowTarget.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sidetest {

using cachetest::Bytes;
using tradetest::PutDecimal;
using tradetest::PutTime;

// A moment on 3 June 2024, `second` seconds after 10:00:00.
inline PackedTime Sec(int second)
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

// A row of the entry sides' list, in the order of CMyQuoteItem::FieldList.
struct MyQuote {
    std::string issue = "GAZP";
    std::string price = "101.5";
    std::string qty = "10";
    char paycond = 'T';
    std::uint8_t days = 0;
    std::string dcc = "KIV", pair = "BRKR";
    char side = 'B';
    std::uint8_t allNon = 0, orderType = 1, catalyst = 1, typeWks = 0, mm = 0;
    std::string actPrice = "0", maxAsset = "0";
    std::uint32_t extId = 0;
    std::uint16_t leave = 1;
    PackedTime moment = Sec(0);

    Bytes Fields() const
    {
        Bytes b;
        b.c(issue);
        PutDecimal<BCD_PRICE>(b, price.c_str());
        PutDecimal<BCD_QUANTITY>(b, qty.c_str());
        PutDecimal<BCD_QUANTITY>(b, "0");
        b.u8(static_cast<std::uint8_t>(paycond)).u8(days).c(dcc).c(pair).u8(static_cast<std::uint8_t>(side)).c("memo");
        b.u8(allNon).u8(orderType).u8(catalyst);
        PutDecimal<BCD_PRICE>(b, actPrice.c_str());
        PutDecimal<BCD_AMOUNT>(b, maxAsset.c_str());
        b.c("RU000").u8(mm).u32(extId).u8(typeWks).u16(leave);
        PutTime(b, moment);
        return b;
    }
};

// A row of the pick lists: type, type_wks, price, qty, res_qty, settl_pair, moment.
struct PickQuote {
    char side = 'A';
    std::uint8_t typeWks = 0;
    std::string price = "100", qty = "1000", resQty = "0", pair = "BRKR";
    PackedTime moment = Sec(0);

    Bytes Fields() const
    {
        Bytes b;
        b.u8(static_cast<std::uint8_t>(side)).u8(typeWks);
        PutDecimal<BCD_PRICE>(b, price.c_str());
        PutDecimal<BCD_QUANTITY>(b, qty.c_str());
        PutDecimal<BCD_QUANTITY>(b, resQty.c_str());
        b.c(pair);
        PutTime(b, moment);
        return b;
    }
};

// Keeps every post; the windows in `alive` exist.
class PostRecorder final : public WindowTarget {
public:
    struct Posted {
        WindowId window;
        unsigned message;
        std::uintptr_t wparam;
        std::intptr_t lparam;
        std::unique_ptr<PostPayload> payload;
    };
    explicit PostRecorder(std::vector<WindowId> alive = {7}) : alive_(std::move(alive)) {}

    bool Post(WindowId window, unsigned message, std::uintptr_t wparam, std::intptr_t lparam,
              std::unique_ptr<PostPayload> payload) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!Alive(window)) return false;
        posts_.push_back(Posted{window, message, wparam, lparam, std::move(payload)});
        return true;
    }
    std::intptr_t Send(WindowId window, unsigned message, std::uintptr_t wparam, std::intptr_t lparam) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!Alive(window)) return 0;
        posts_.push_back(Posted{window, message, wparam, lparam, nullptr});
        return 1;
    }
    bool IsWindow(WindowId window) const override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return Alive(window);
    }
    void Kill(WindowId window)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::erase(alive_, window);
    }
    std::vector<Posted> Take()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::exchange(posts_, {});
    }
    std::size_t Count() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return posts_.size();
    }

private:
    bool Alive(WindowId window) const { return std::find(alive_.begin(), alive_.end(), window) != alive_.end(); }
    mutable std::mutex mutex_;
    std::vector<WindowId> alive_;
    std::vector<Posted> posts_;
};

// Sets the pick cache's instrument while the scripted server answers the new subscription.
template <class Cache>
void LoadPick(cachetest::FakeLink& link, DSConnectionManager& manager, Cache& cache, const QString& issue,
              const std::vector<std::pair<std::uint32_t, PickQuote>>& rows)
{
    const std::size_t before = link.Opens().size();
    std::thread server([&] {
        ASSERT_TRUE(vornatest::WaitUntil([&] { return link.Opens().size() > before; }, 5000));
        cachetest::Feed feed(manager, cache);
        feed.Begin();
        for (const auto& [id, q] : rows) feed.Add(id, q.Fields());
        feed.ReplEnd();
        feed.Sync();
    });
    cache.SetIssue(issue);
    server.join();
}

// Installs a recorder for the scope; the target before it (the framework's) comes back after.
struct ScopedTarget {
    explicit ScopedTarget(std::vector<WindowId> alive = {7})
        : recorder(std::move(alive)), previous(GetWindowTarget())
    {
        SetWindowTarget(&recorder);
    }
    ~ScopedTarget() { SetWindowTarget(previous); }
    PostRecorder recorder;
    WindowTarget* previous;
};

} // namespace sidetest
