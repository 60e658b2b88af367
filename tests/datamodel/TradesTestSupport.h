/*
 * Encodes trade and report rows as the field bytes that `Feed::Add` or `Feed::Update` puts behind
 * the connection id and row id. A test changes the members it cares about and calls `Fields()`,
 * which appends all values in a fixed column order. The two guards replace process-wide state, the
 * local time source and the login names, and put the previous values back on destruction. Nested
 * guards of one kind must therefore end in reverse order of creation.
 */
#pragma once
// Builders of "Trade" row messages in the field orders of the trade and report caches, and guards
// that fix the login firm and the server's clock for a test.
#include "CacheTestSupport.h"
#include "CommConnection.h"
#include "PackedTime.h"
#include "TradeSupport.h"

#include <atomic>
#include <string>

namespace tradetest {

using cachetest::Bytes;

using vornatest::fields::At;

template <BcdFormat F>
void PutDecimal(Bytes& b, const char* text)
{
    vornatest::fields::Decimal<F>(b, text);
}

inline void PutTime(Bytes& b, const PackedTime& t) { vornatest::fields::Time(b, t); }

// A report row in the order of ReportFieldList.
struct Report {
    std::string initName = "BRKA", initPair = "BRKR", initMemo;
    char initAction = 'B';
    std::string confName = "DLTA", confPair = "DLTR", confMemo;
    char confAction = 'S';
    std::string issue = "GAZP";
    std::uint8_t status = 1;
    // Kept as a pointer, so text set here must live until `Fields()` has run; literals do.
    const char* price = "100.5";
    const char* qty = "10";
    // Not derived: the default matches 100.5 * 10, but a test that changes price or quantity must
    // set the volume too.
    const char* volume = "1005";
    PackedTime tradeMoment{}, affirmMoment{}, delivery{}, newDelivery{};
    std::string priceCurrency = "RUB", paymentCurrency = "RUB", dcc = "RUB", iCode = "RU000";
    std::uint32_t clear = 0;
    char type = 'Q', typeExt = 'N', repoAction = '0';

    Bytes Fields() const
    {
        Bytes b;
        b.c(initName).u8(static_cast<std::uint8_t>(initAction)).c(initPair).c(initMemo);
        b.c(confName).u8(static_cast<std::uint8_t>(confAction)).c(confPair).c(confMemo);
        b.c(issue).u8(status);
        PutDecimal<BCD_PRICE>(b, price);
        PutDecimal<BCD_QUANTITY>(b, qty);
        PutDecimal<BCD_AMOUNT>(b, volume);
        // This amount and the two rates below are constants, yet they must be sent, since each
        // later field is found by its position.
        PutDecimal<BCD_AMOUNT>(b, "0");
        PutTime(b, tradeMoment);
        PutTime(b, affirmMoment);
        b.c(priceCurrency);
        PutDecimal<BCD_RATE>(b, "1");
        b.c(paymentCurrency);
        PutDecimal<BCD_RATE>(b, "1");
        PutTime(b, delivery);
        PutTime(b, newDelivery);
        b.u32(clear).c(dcc);
        b.u8(static_cast<std::uint8_t>(type)).u8(static_cast<std::uint8_t>(typeExt)).u8(static_cast<std::uint8_t>(repoAction));
        b.c(iCode);
        return b;
    }
};

// A trade row in the order of CTradeItem::FieldList.
struct Trade {
    std::string issue = "GAZP";
    const char* price = "100";
    const char* qty = "1";
    PackedTime tradeMoment{}, affirmMoment{};
    std::string paymentCurrency = "RUB", priceCurrency = "RUB";
    std::uint8_t status = 2;
    char type = 'Q', typeExt = 'N';

    Bytes Fields() const
    {
        Bytes b;
        b.c(issue);
        PutDecimal<BCD_PRICE>(b, price);
        PutDecimal<BCD_QUANTITY>(b, qty);
        PutTime(b, tradeMoment);
        PutTime(b, affirmMoment);
        // Payment currency comes first here, the reverse of `Report`; swapping the two would still
        // compile.
        b.c(paymentCurrency).c(priceCurrency).u8(status);
        b.u8(static_cast<std::uint8_t>(type)).u8(static_cast<std::uint8_t>(typeExt));
        return b;
    }
};

// A short trade row in the order of TradeStateRow::FieldList.
inline Bytes TradeState(const std::string& issue, std::uint8_t status, const std::string& lstg, const PackedTime& affirm,
                        char type)
{
    Bytes b;
    // Status follows the issue directly, whereas in `Trade` it comes after the currencies.
    b.c(issue).u8(status).c(lstg);
    PutTime(b, affirm);
    b.u8(static_cast<std::uint8_t>(type));
    return b;
}

// The server's clock for one test: the local-time source reads a settable time (the offset is 0).
class ServerClock {
public:
    // The time is set before the source is installed, so no reader sees the initial zero. The
    // source captures `this`, so the clock must stay in place until the destructor restores the
    // old one.
    explicit ServerClock(const PackedTime& start) { Set(start); old_ = SetLocalTimeSource([this] { return Now(); }); }
    ~ServerClock() { SetLocalTimeSource(old_); }
    void Set(const PackedTime& t)
    {
        PackedTime copy = t;
        std::uint8_t b[8];
        copy.ToBytes(b);
        std::uint64_t v = 0;
        // Packs the eight bytes into one integer, `b[0]` lowest, so that a reader on another
        // thread never sees half a time. Bytes 01 02 followed by zeros give 0x0201, which `Get`
        // splits back into 01 02.
        for (int i = 7; i >= 0; --i) v = v << 8 | b[i];
        now_.store(v);
    }
    void AdvanceSeconds(int s)
    {
        // Load and store are separate steps, so only one thread at a time may move the clock.
        PackedTime t = Get();
        PackedTimeAdd(t, PT_SECOND, s);
        Set(t);
    }
    PackedTime Get() const
    {
        std::uint64_t v = now_.load();
        std::uint8_t b[8];
        for (int i = 0; i < 8; ++i) b[i] = static_cast<std::uint8_t>(v >> (8 * i));
        return PackedTime::FromBytes(b);
    }

private:
    LocalDateTime Now() const
    {
        const PackedTime t = Get();
        // Hundredths become thousandths: 25 gives 250.
        return LocalDateTime{t.year, t.month, t.day, t.hour, t.minute, t.second, t.centisecond * 10};
    }
    std::atomic<std::uint64_t> now_{0};
    LocalTimeSource old_;
};

// The login firm for one test.
class LoginFirmGuard {
public:
    // The old names are read in the initializer list, before the body overwrites them.
    explicit LoginFirmGuard(const QString& firm)
        : oldName1_(CommConnection::GetName1()), oldName3_(CommConnection::GetName3())
    {
        CommConnection::SetNames(firm, QStringLiteral("TRADER1"));
    }
    ~LoginFirmGuard() { CommConnection::SetNames(oldName1_, oldName3_); }

private:
    QString oldName1_, oldName3_;
};

} // namespace tradetest
