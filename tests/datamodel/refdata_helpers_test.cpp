// Business days, number texts, order kinds, trade volumes, the exit event, and the currency view
// rates with their conversion.
#include "CommonHelpers.h"
#include "CurRate.h"
#include "XHandle.h"

#include <gtest/gtest.h>

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdlib>
#include <set>

namespace {

// Literal dates and number texts go through the calculation and formatting helpers, mostly as
// tables of input and expected output, with SCOPED_TRACE or a streamed label naming the failing
// case. Small builders (Date, Calendar, Volumes, Rate) turn the literals into the types the
// helpers take. Where a helper can fail, its output is filled with a known value first, so the
// test also shows that a failure leaves it alone. The price precision source and the environment
// variable belong to the whole process and are put back by the tests that change them.
PackedTime Date(int y, int m, int d, int hh = 0, int mm = 0)
{
    return PackedTime{static_cast<std::uint16_t>(y), static_cast<std::uint8_t>(m), static_cast<std::uint8_t>(d),
                      static_cast<std::uint8_t>(hh), static_cast<std::uint8_t>(mm), 0, 0};
}

// A calendar of listed days: the value says whether the listed day is a working day ("off").
WorkingDayTest Calendar(std::vector<std::pair<PackedTime, bool>> listed)
{
    // The list is captured by value, since the returned function outlives the parameter.
    return [listed](const PackedTime& t) {
        // Only year, month and day are compared, so a day listed at midnight also matches a time
        // such as 15:30. Days that are not listed fall through to the plain weekday rule.
        for (const auto& [day, working] : listed)
            if (day.year == t.year && day.month == t.month && day.day == t.day) return working;
        return IsWeekday(t);
    };
}

// 2024-05-17 is a Friday.
TEST(BusinessDays, AddSkipsWeekendsUnlessTheCalendarSaysOtherwise)
{
    struct Case {
        const char* what;
        WorkingDayTest calendar;
        int count;
        PackedTime expected;
    } cases[] = {
        {"next Monday", Calendar({}), 1, Date(2024, 5, 20, 15, 30)},
        {"Saturday marked off is a working day", Calendar({{Date(2024, 5, 18), true}}), 1, Date(2024, 5, 18, 15, 30)},
        {"listed Monday is a free day", Calendar({{Date(2024, 5, 20), false}}), 1, Date(2024, 5, 21, 15, 30)},
        {"a week", Calendar({}), 5, Date(2024, 5, 24, 15, 30)},
        {"zero changes nothing", Calendar({}), 0, Date(2024, 5, 17, 15, 30)},
        {"below zero changes nothing", Calendar({}), -3, Date(2024, 5, 17, 15, 30)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts on Friday at 15:30, and the expected values show that the time of day
        // is kept. For "a week" the five days counted are the 20th to the 24th; the weekend is
        // stepped over.
        PackedTime t = Date(2024, 5, 17, 15, 30);
        EXPECT_TRUE(AddBusinessDays(t, c.count, c.calendar));
        EXPECT_EQ(t, c.expected);
    }
}

TEST(BusinessDays, AddStopsOnACalendarWithoutWorkingDays)
{
    PackedTime t = Date(2024, 5, 17);
    // No day ever counts as working here, so an unbounded search would not end. The function gives
    // up, returns false and leaves the date as it was.
    EXPECT_FALSE(AddBusinessDays(t, 1, [](const PackedTime&) { return false; }));
    EXPECT_EQ(t, Date(2024, 5, 17));
}

TEST(BusinessDays, CountIgnoresTimes)
{
    const WorkingDayTest plain = Calendar({});
    // Barely two days lie between these times, yet the result is 1, as it depends on the dates
    // alone.
    EXPECT_EQ(CountBusinessDays(Date(2024, 5, 17, 23), Date(2024, 5, 20, 1), plain), 1);
    EXPECT_EQ(CountBusinessDays(Date(2024, 5, 17), Date(2024, 5, 17, 12), plain), 0);
    // A range that runs backwards counts as 0, not as a negative number.
    EXPECT_EQ(CountBusinessDays(Date(2024, 5, 20), Date(2024, 5, 17), plain), 0);
    // Two whole weeks from Monday to Monday give ten, so only one of the two end days is counted.
    EXPECT_EQ(CountBusinessDays(Date(2024, 5, 13), Date(2024, 5, 27), plain), 10);
    EXPECT_EQ(CountBusinessDays(Date(2024, 5, 17), Date(2024, 5, 20), Calendar({{Date(2024, 5, 18), true}})), 2);
}

TEST(NumberTexts, Thousands)
{
    // Only the whole part is grouped: a minus sign takes no place in a group, and digits after the
    // point stay together, as "0.12345" shows.
    const std::pair<const char*, const char*> cases[] = {
        {"123456", "123 456"}, {"12345.678", "12 345.678"}, {"-1000", "-1 000"}, {"999", "999"},
        {"1234567.5", "1 234 567.5"}, {"-123456", "-123 456"}, {"", ""}, {"0.12345", "0.12345"},
    };
    for (auto [in, out] : cases) {
        QString text = in;
        FormatThousands(text);
        EXPECT_EQ(text, out) << in;
    }
}

TEST(NumberTexts, QuantityAbbreviations)
{
    // A unit is used only if nothing is lost. 2500000 is not a whole number of millions, so it
    // becomes 2500 T; 7100 is not even whole thousands and stays as it is.
    const std::pair<const char*, const char*> cases[] = {
        {"0", "0"},          {"1000000", "1 M"}, {"1000", "1 T"},    {"999", "999"},
        {"5000000", "5 M"},  {"2500000", "2500 T"}, {"7000", "7 T"}, {"7100", "7100"},
    };
    for (auto [in, out] : cases) {
        BcdQuantity q;
        q.SetText(in);
        EXPECT_EQ(FormatQtyAbbrev(q, false), out) << in;
    }
    BcdQuantity q;
    q.SetText("5000000");
    // With true as the second argument the quantity is written out in full.
    EXPECT_EQ(FormatQtyAbbrev(q, true), "5000000");
}

TEST(NumberTexts, DecimalsBySignificantDigits)
{
    // The number of decimals follows from the digits before the point, and whole digits are never
    // cut: 12345.6 gives 12346. It is settled before rounding, so 999.99999 keeps one decimal and
    // becomes 1000.0. Leading zeros after the point count as decimals, so 0.00001 gives 0.0000,
    // while an exact zero gives an empty text.
    const std::pair<const char*, const char*> cases[] = {
        {"123.456", "123.5"}, {"1.23456", "1.235"}, {"0.123456", "0.1235"}, {"12345.6", "12346"},
        {"0", ""},            {"999.99999", "1000.0"}, {"0.00001", "0.0000"},
    };
    for (auto [in, out] : cases) {
        BcdPrice p;
        p.SetText(in);
        EXPECT_EQ(FormatDecimal(p.data(), BCD_PRICE, 4), out) << in;
    }
    const BcdPrice max = BcdPrice::Max();
    // The largest price is shown as an empty text, not as a number.
    EXPECT_EQ(FormatDecimal(max.data(), BCD_PRICE, 4), "");
    const BcdSignedPrice none; // all-zero bytes: no value
    EXPECT_EQ(FormatDecimal(none.data(), BCD_SIGNED_PRICE, 4), "");
    BcdSignedPrice negative;
    negative.SetText("-1.23456");
    EXPECT_EQ(FormatDecimal(negative.data(), BCD_SIGNED_PRICE, 4), "-1.235");
    // Precision 0: the installed default.
    BcdPrice p;
    p.SetText("1.23456");
    EXPECT_EQ(FormatDecimal(p.data(), BCD_PRICE, 0), "1.235");
    // With no source installed, precision 0 behaved like 4; now the source is asked and its 2
    // turns 1.23456 into 1.2.
    SetDefaultPricePrecisionSource([] { return 2; });
    EXPECT_EQ(FormatDecimal(p.data(), BCD_PRICE, 0), "1.2");
    // The source is process-wide, so it is removed again for the tests that follow.
    SetDefaultPricePrecisionSource(nullptr);
}

TEST(NumberTexts, SignedAmountAndOrderKind)
{
    BcdAmount a;
    a.SetText("-1234.5");
    EXPECT_EQ(FormatSignedAmount(a), "-1234.50");
    // The kind is followed by two blanks. The third argument picks the duration: 65000 gives GTC,
    // 1 gives Day and 0 gives IOC.
    EXPECT_EQ(FormatOrderKind(2, 1, 65000), "SL  GTC AON");
    EXPECT_EQ(FormatOrderKind(0, 0, 1), "L  Day");
    EXPECT_EQ(FormatOrderKind(3, 0, 0), "M  IOC");
    // An unknown kind empties the whole text, even though a duration was passed.
    EXPECT_EQ(FormatOrderKind(7, 2, 5), "");
}

struct Volumes {
    BcdPrice price, nominal, accrued;
    BcdQuantity qty;
    BcdRate a, b;
    Volumes(const char* p, const char* q, const char* ra, const char* rb)
    {
        price.SetText(p);
        qty.SetText(q);
        a.SetText(ra);
        b.SetText(rb);
        // Nominal 1 and accrued 0 are neutral defaults, so cases that are not about bonds need
        // only price, quantity and the two rates.
        nominal.SetText("1");
        accrued.SetText("0");
    }
};

TEST(TradeVolume, Formulas)
{
    // The bond price is a percentage of the nominal: 101.5 % of 1000 is 1015, plus 12.5 accrued is
    // 1027.5, times 10 pieces is 10275.00.
    Volumes v("101.5", "10", "1", "1");
    v.nominal.SetText("1000");
    v.accrued.SetText("12.5");
    BcdAmount out;
    EXPECT_EQ(ComputeBondTradeVolume(out, v.price, v.qty, v.a, v.nominal, v.b, v.accrued), R_SUCCESS);
    EXPECT_EQ(out.ToText(), "10275.00");
    // Both bond functions must give the same amount for the same input.
    EXPECT_EQ(CalcBondTradeVolume(out, v.price, v.qty, v.a, v.nominal, v.b, v.accrued), R_SUCCESS);
    EXPECT_EQ(out.ToText(), "10275.00");

    // Rate a multiplies and rate b divides: 2.5 * 1000 * 30 / 2 = 37500.
    Volumes w("2.5", "1000", "30", "2");
    EXPECT_EQ(ComputeTradeVolume(out, w.price, w.qty, w.a, w.b), R_SUCCESS);
    EXPECT_EQ(out.ToText(), "37500.00");
    Volumes r("1", "1", "1", "3"); // rounded at the cent
    EXPECT_EQ(ComputeTradeVolume(out, r.price, r.qty, r.a, r.b), R_SUCCESS);
    EXPECT_EQ(out.ToText(), "0.33");
}

TEST(TradeVolume, FailuresAreReportedAndLeaveTheResult)
{
    BcdAmount out;
    out.SetText("42");
    // A zero is refused for either rate, also for rate a, which would only multiply and not divide
    // by zero.
    struct Case {
        const char* what;
        Volumes v;
        Result expected;
    } cases[] = {
        {"zero rate b", Volumes("1", "1", "1", "0"), R_BAD_VALUE},
        {"zero rate a", Volumes("1", "1", "0", "1"), R_BAD_VALUE},
        {"does not fit", Volumes("99999999999", "9999999999999999", "9999999999", "1"), R_OVERFLOW},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ComputeTradeVolume(out, c.v.price, c.v.qty, c.v.a, c.v.b), c.expected);
        EXPECT_EQ(ComputeBondTradeVolume(out, c.v.price, c.v.qty, c.v.a, c.v.nominal, c.v.b, c.v.accrued), c.expected);
        // The result is not reset between cases, so a write by any earlier failure would show up
        // here too.
        EXPECT_EQ(out.ToText(), "42.00");
    }
}

TEST(ExitEvent, OwnEventIsManualResetAndInheritedOneIsRead)
{
    // Removed first, so that a value set in the surrounding environment cannot turn the own event
    // into an inherited one.
    unsetenv("VORNA_TEST_EXIT_EVENT");
    auto own = GetEventFromEnvironment("VORNA_TEST_EXIT_EVENT");
    ASSERT_GE(own->Descriptor(), 0);
    EXPECT_FALSE(own->IsInherited());
    EXPECT_FALSE(own->IsSignalled());
    EXPECT_TRUE(own->Signal());
    EXPECT_TRUE(own->IsSignalled());
    EXPECT_TRUE(own->IsSignalled()); // stays signalled

    // Non-blocking, so reading the counter while it is still zero returns at once instead of
    // hanging the test.
    const int fd = eventfd(0, EFD_NONBLOCK);
    char hex[16];
    // The variable holds the descriptor as hexadecimal digits without a prefix.
    snprintf(hex, sizeof hex, "%x", fd);
    setenv("VORNA_TEST_EXIT_EVENT", hex, 1);
    {
        auto inherited = GetEventFromEnvironment("VORNA_TEST_EXIT_EVENT");
        EXPECT_TRUE(inherited->IsInherited());
        EXPECT_EQ(inherited->Descriptor(), fd);
        EXPECT_FALSE(inherited->IsSignalled());
        const std::uint64_t one = 1;
        // An eventfd takes writes of exactly eight bytes, which are added to its counter; a
        // counter above zero is the signalled state.
        ASSERT_EQ(write(fd, &one, sizeof one), 8);
        EXPECT_TRUE(inherited->IsSignalled());
    }
    // A value that names no open descriptor gives an event of our own.
    setenv("VORNA_TEST_EXIT_EVENT", "7ffff", 1);
    EXPECT_FALSE(GetEventFromEnvironment("VORNA_TEST_EXIT_EVENT")->IsInherited());
    unsetenv("VORNA_TEST_EXIT_EVENT");
    close(fd);
}

TEST(CommonHelpers, FormatNamesCodePageAndErrno)
{
    EXPECT_EQ(ClipboardFormatNames.size(), 13u);
    EXPECT_STREQ(ClipboardFormatNames.back(), UniversalFormatName);
    // A set drops duplicates, so thirteen entries mean that no two formats share a MIME type.
    std::set<std::string> mimes;
    for (const char* name : ClipboardFormatNames) mimes.insert(ClipboardFormatMimeType(name));
    EXPECT_EQ(mimes.size(), 13u);
    EXPECT_EQ(ClipboardFormatMimeType(UniversalFormatName), "application/x-qel-universal-format");

    // Byte C6 is U+0416 in Windows-1251; code page 65001 is UTF-8, where two bytes make one
    // character.
    EXPECT_EQ(MultiByteToCString("\xC6", 1251), QString::fromUtf16(u"\u0416"));
    EXPECT_EQ(MultiByteToCString("\xC3\x96", 65001), QString::fromUtf16(u"\u00D6"));

    errno = 2;
    // The errno value is added to 0x7FFFFF00, so 2 becomes 0x7FFFFF02.
    EXPECT_EQ(ErrnoToResult(), 0x7FFFFF02u);
}

// ---- view rates -------------------------------------------------------------------------------

CurRate Rate(const char* currency, const char* rate)
{
    CurRate r;
    r.SetCurrency(currency);
    // A null rate leaves the rate unset, which differs from setting "0": the latter is defined but
    // cannot be used for a conversion.
    if (rate) r.SetRate(rate);
    return r;
}

TEST(CurRate, DefinedOnlyWithARate)
{
    CurRate r;
    EXPECT_TRUE(r.IsUndefined());
    r.SetCurrency("USD");
    r.SetRate("");
    EXPECT_TRUE(r.IsUndefined());
    r.SetRate("30.1");
    EXPECT_FALSE(r.IsUndefined());
    // A new currency makes the rate undefined, yet the old text can still be read, so IsUndefined
    // must be asked before GetRate is relied on.
    r.SetCurrency("EUR");
    EXPECT_TRUE(r.IsUndefined());
    EXPECT_EQ(r.GetRate(), "30.1");
}

TEST(CurRate, CheckThrowsCodeTwoWithTheCurrency)
{
    try {
        Rate("EUR", nullptr).Check();
        FAIL() << "no exception";
    } catch (const XHandle& e) {
        EXPECT_EQ(e.GetCode(), 2u);
        EXPECT_STREQ(e.GetSource(), "CurRate");
        EXPECT_EQ(e.GetLine(), 20u);
        // Three UTF-16 units and the terminator make 8 bytes. The string built on the next line
        // stops at that terminator.
        ASSERT_EQ(e.GetSize(), 8u);
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(e.GetData())), u"EUR");
    }
    EXPECT_NO_THROW(Rate("EUR", "1").Check());
}

TEST(ConvertCurrency, ConvertsThroughBothRates)
{
    BcdPrice amount, out;
    amount.SetText("100");
    // The amount is divided by the source rate and multiplied by the target rate: 100 / 2 * 30 =
    // 1500.
    EXPECT_EQ(ConvertCurrency(amount.data(), out.data(), Rate("EUR", "2"), Rate("RUB", "30"), BCD_PRICE), R_SUCCESS);
    EXPECT_EQ(out.ToText(), "1500.00000");
    // The same currency copies, with no rate known.
    EXPECT_EQ(ConvertCurrency(amount.data(), out.data(), Rate("USD", nullptr), Rate("USD", nullptr), BCD_PRICE),
              R_SUCCESS);
    EXPECT_EQ(out.ToText(), "100.00000");
}

TEST(ConvertCurrency, UnusableRatesThrowBeforeWriting)
{
    BcdPrice amount, out;
    amount.SetText("100");
    out.SetText("7");
    // The exception must name the currency at fault, and the source is checked before the target.
    // Zero, negative and non-numeric rates count as defined, so they need a check beyond
    // IsUndefined.
    struct Case {
        const char* what;
        CurRate source, target;
        const char16_t* currency;
    } cases[] = {
        {"undefined source", Rate("EUR", nullptr), Rate("RUB", "30"), u"EUR"},
        {"undefined target", Rate("EUR", "2"), Rate("RUB", nullptr), u"RUB"},
        {"both undefined: the source first", Rate("EUR", nullptr), Rate("RUB", nullptr), u"EUR"},
        {"zero source rate", Rate("EUR", "0"), Rate("RUB", "30"), u"EUR"},
        {"zero target rate", Rate("EUR", "2"), Rate("RUB", "0.000"), u"RUB"},
        {"negative rate", Rate("EUR", "-2"), Rate("RUB", "30"), u"EUR"},
        {"no number", Rate("EUR", "abc"), Rate("RUB", "30"), u"EUR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            (void)ConvertCurrency(amount.data(), out.data(), c.source, c.target, BCD_PRICE);
            // ADD_FAILURE records the failure and goes on, while FAIL would return and skip the
            // remaining cases.
            ADD_FAILURE() << "no exception";
        } catch (const XHandle& e) {
            EXPECT_EQ(e.GetCode(), 2u);
            EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(e.GetData())), c.currency);
        }
        EXPECT_EQ(out.ToText(), "7.00000");
    }
}

TEST(ConvertCurrency, OverflowIsReportedAndLeavesTheResult)
{
    BcdPrice amount, out;
    amount.SetText("99999999999");
    out.SetText("7");
    // Dividing by 0.001 and multiplying by 1000 enlarges the amount a million times, to about
    // 1e17, which a price cannot hold.
    EXPECT_EQ(ConvertCurrency(amount.data(), out.data(), Rate("EUR", "0.001"), Rate("RUB", "1000"), BCD_PRICE),
              R_OVERFLOW);
    EXPECT_EQ(out.ToText(), "7.00000");
    // Rate texts are read as the C library reads a number: leading blanks, trailing rest ignored.
    amount.SetText("10");
    // Read as 4 and 2.5, the rates give 10 / 4 * 2.5 = 6.25.
    EXPECT_EQ(ConvertCurrency(amount.data(), out.data(), Rate("EUR", " 4 "), Rate("RUB", "2.5x"), BCD_PRICE),
              R_SUCCESS);
    EXPECT_EQ(out.ToText(), "6.25000");
}

} // namespace
