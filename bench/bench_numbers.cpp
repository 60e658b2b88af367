// Speed of the packed decimal routines and the formatted text engine on the system's formats.
#include "BcdNumber.h"
#include "FormatText.h"
#include "PackedTime.h"

#include <benchmark/benchmark.h>

namespace {

// Each benchmark that uses these operands builds them before its loop, so parsing the three texts
// stays out of the measured time.
struct Operands {
    BcdPrice price;
    BcdQuantity quantity;
    BcdAmount amount;
    Operands()
    {
        price.SetText("101.12345");
        quantity.SetText("2500000");
        amount.SetText("-123456789.25");
    }
};

void BM_AddAmounts(benchmark::State& state)
{
    Operands o;
    BcdAmount r;
    for (auto _ : state) {
        // Adding the amount to itself keeps signs and formats equal: -123456789.25 twice gives
        // -246913578.50. DoNotOptimize keeps the returned value alive, and ClobberMemory makes the
        // compiler treat the digits written to r as observed, so the stores are not dropped.
        benchmark::DoNotOptimize(BcdAdd(r.data(), BCD_AMOUNT, o.amount.data(), BCD_AMOUNT, o.amount.data(), BCD_AMOUNT));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_AddAmounts);

void BM_TradeVolume(benchmark::State& state) // price x quantity into an amount
{
    Operands o;
    BcdAmount r;
    for (auto _ : state) {
        // The exact product is 101.12345 x 2500000 = 252808625.
        benchmark::DoNotOptimize(BcdMul(r.data(), BCD_AMOUNT, o.price.data(), BCD_PRICE, o.quantity.data(), BCD_QUANTITY));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TradeVolume);

void BM_DividePrices(benchmark::State& state)
{
    Operands o;
    BcdWide r;
    for (auto _ : state) {
        // The dividend is the amount, not a second price: -123456789.25 / 101.12345 is about
        // -1220852.2, with the quotient going to the wide format.
        benchmark::DoNotOptimize(BcdDiv(r.data(), BCD_WIDE, o.amount.data(), BCD_AMOUNT, o.price.data(), BCD_PRICE));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DividePrices);

void BM_CompareSameFormat(benchmark::State& state)
{
    Operands o;
    // An equal copy means no differing digit can settle the comparison early.
    BcdPrice other = o.price;
    for (auto _ : state) benchmark::DoNotOptimize(BcdCompare(o.price.data(), BCD_PRICE, other.data(), BCD_PRICE));
}
BENCHMARK(BM_CompareSameFormat);

void BM_ParseAndWritePrice(benchmark::State& state)
{
    BcdPrice p;
    char text[BCD_TEXT_SIZE];
    for (auto _ : state) {
        // Parsing belongs inside the loop here, so the reported time covers both directions.
        benchmark::DoNotOptimize(p.SetText("12345.67891"));
        benchmark::DoNotOptimize(BcdToText(text, sizeof text, p.data(), BCD_PRICE, 2));
    }
}
BENCHMARK(BM_ParseAndWritePrice);

void BM_FormatTextRow(benchmark::State& state)
{
    Operands o;
    const PackedTime t{2004, 12, 28, 9, 5, 7, 50};
    char buf[256];
    // Arguments follow the order of the conversions; %.2b takes two, the digits pointer and then
    // BCD_PRICE, before %t takes &t.
    for (auto _ : state)
        benchmark::DoNotOptimize(FormatText(buf, sizeof buf, "%s %u %.2b %t %#.8z", "ISSUE", 42u, o.price.data(),
                                            BCD_PRICE, &t, o.amount.data()));
}
BENCHMARK(BM_FormatTextRow);

} // namespace

BENCHMARK_MAIN();
