// Randomised comparison of the packed decimal routines with an independent reference that works on
// 128-bit integers counting units of the last place. Fixed seeds: every run checks the same cases.
#include "BcdNumber.h"
#include "NumbersTestUtil.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>

using namespace numbers_test;

namespace {

using i128 = __int128;

const BcdFormat kFormats[] = {BCD_QUANTITY, BCD_PRICE, BCD_RATE, BCD_AMOUNT, BCD_WIDE};

// Fits 128 bits up to k = 38; a zero or negative k gives 1.
i128 Pow10(int k)
{
    i128 p = 1;
    for (int i = 0; i < k; ++i) p *= 10;
    return p;
}

int Digits(BcdFormat f) { return static_cast<int>(BcdFormatDigits(f)); }
int Scale(BcdFormat f) { return static_cast<int>(BcdFormatDecimals(f)); }
// A signed format of n digits reaches from -8 * 10^(n-1) to 8 * 10^(n-1) - 1, an unsigned one from
// 0 to 10^n - 1. With two digits that is -80 to 79 against 0 to 99.
i128 MinUnits(BcdFormat f) { return BcdFormatSigned(f) ? -8 * Pow10(Digits(f) - 1) : 0; }
i128 MaxUnits(BcdFormat f) { return BcdFormatSigned(f) ? 8 * Pow10(Digits(f) - 1) - 1 : Pow10(Digits(f)) - 1; }

std::string Str(i128 v)
{
    if (v == 0) return "0";
    bool neg = v < 0;
    std::string s;
    while (v != 0) {
        // The remainder takes the sign of v, so each digit is negated instead of v itself, whose
        // negation overflows at the lowest 128-bit value.
        int d = static_cast<int>(v % 10);
        s.insert(s.begin(), static_cast<char>('0' + (d < 0 ? -d : d)));
        v /= 10;
    }
    return neg ? "-" + s : s;
}

// The reference text of units at a scale: "-", integer digits (at least one), ".", decimals.
std::string RefText(i128 v, int scale)
{
    bool neg = v < 0;
    std::string digits = Str(neg ? -v : v);
    // Zeros are added until one digit stands before the point: -5 at scale 2 goes from 5 to 005 to
    // 0.05 and comes out as -0.05.
    if (static_cast<int>(digits.size()) <= scale) digits.insert(0, static_cast<std::size_t>(scale + 1 - digits.size()), '0');
    if (scale > 0) digits.insert(digits.size() - static_cast<std::size_t>(scale), ".");
    return neg ? "-" + digits : digits;
}

// The wire bytes of a value, written independently of the library: signed formats store
// value + 8 * 10^(n-1), whose first digit may reach 15.
std::vector<std::uint8_t> Encode(i128 v, BcdFormat f)
{
    const int n = Digits(f);
    i128 s = BcdFormatSigned(f) ? v + 8 * Pow10(n - 1) : v;
    std::vector<std::uint8_t> bytes(BcdByteCount(f), 0);
    // Two digits go to a byte, the even index in the high half. Digits are ORed in, so the bytes
    // must start at zero and each index be written once.
    auto put = [&](int index, int digit) {
        if (index % 2 == 0)
            bytes[index / 2] |= static_cast<std::uint8_t>(digit << 4);
        else
            bytes[index / 2] |= static_cast<std::uint8_t>(digit);
    };
    for (int i = n - 1; i >= 1; --i) {
        put(i, static_cast<int>(s % 10));
        s /= 10;
    }
    // What is left goes into the first digit without % 10, as it may reach 15. For 79 in a signed
    // two-digit format s is 159, stored as F9; -80 gives 00.
    put(0, static_cast<int>(s));
    return bytes;
}

i128 RandomValue(std::mt19937_64& rng, BcdFormat f)
{
    const i128 lo = MinUnits(f), hi = MaxUnits(f);
    std::uniform_int_distribution<int> pick(0, 99);
    // Of 100 draws about 3 give the lowest value, 3 the highest, 3 zero and 2 the smallest step
    // from zero; the rest are random.
    int kind = pick(rng);
    if (kind < 3) return lo;
    if (kind < 6) return hi;
    if (kind < 9) return 0;
    if (kind < 11) return BcdFormatSigned(f) ? -1 : 1;
    // A random number of digits, so that small and large magnitudes both occur.
    std::uniform_int_distribution<int> len(0, Digits(f));
    std::uniform_int_distribution<int> digit(0, 9);
    int k = len(rng);
    i128 v = 0;
    for (int i = 0; i < k; ++i) v = v * 10 + digit(rng);
    if (pick(rng) < 25) v = v / 10 * 10 + 5; // ties for the rounding rules
    if (BcdFormatSigned(f) && pick(rng) < 50) v = -v;
    // Needed for signed formats, where n random digits can exceed the limit: with two digits, 99
    // is cut to 79.
    if (v > hi) v = hi;
    if (v < lo) v = lo;
    return v;
}

bool MulPow10(i128& v, int k)
{
    for (int i = 0; i < k; ++i)
        if (__builtin_mul_overflow(v, static_cast<i128>(10), &v)) return false;
    return true;
}

// The two differ only on a negative tie. With -25 and k = 1, q is 2 and r equals half, 5:
// Magnitude goes up to -3, Signed stays at -2. For +25 both give 3.
enum class Round { Magnitude, Signed };

// v / 10^k rounded on the first dropped digit.
i128 DivPow10(i128 v, int k, Round mode)
{
    if (k <= 0) return v;
    // 10^39 no longer fits 128 bits, and no 128-bit value reaches half of it, so the rounded
    // quotient is 0.
    if (k > 38) return 0;
    const i128 p = Pow10(k);
    const bool neg = v < 0;
    const i128 m = neg ? -v : v;
    i128 q = m / p;
    const i128 r = m % p;
    const i128 half = p / 2;
    bool up = (mode == Round::Magnitude || !neg) ? r >= half : r > half;
    if (up) ++q;
    return neg ? -q : q;
}

// The expected outcome of writing `units` at `scale` into format f with the rounding mode; nullopt
// when the reference itself cannot tell (128 bits exceeded before rounding).
struct Expected {
    Result result;
    i128 value;
};

Expected Fit(i128 units, int scale, BcdFormat f, Round mode)
{
    const int target = Scale(f);
    i128 v = units;
    if (target >= scale) {
        if (!MulPow10(v, target - scale)) return {R_OVERFLOW, 0}; // beyond 10^38: beyond every format
    } else {
        v = DivPow10(v, scale - target, mode);
    }
    // The range is tested after rounding, so a value that rounds up past the largest one counts as
    // overflow.
    if (v < MinUnits(f) || v > MaxUnits(f)) return {R_OVERFLOW, 0};
    return {R_SUCCESS, v};
}

struct Counter {
    int checked = 0;
    int skipped = 0;
};

void CheckResult(const Expected& want, Result got, const std::vector<std::uint8_t>& bytes, BcdFormat fr,
                 const std::string& what)
{
    // A failed ASSERT leaves only this function, so callers look at HasFatalFailure() afterwards.
    // On an expected overflow the result bytes are not examined.
    ASSERT_EQ(got, want.result) << what;
    if (want.result == R_SUCCESS) {
        std::vector<std::uint8_t> enc = Encode(want.value, fr);
        ASSERT_EQ(ToHex(bytes.data(), enc.size()), ToHex(enc.data(), enc.size()))
            << what << " expected " << RefText(want.value, Scale(fr));
    }
}

BcdFormat PickFormat(std::mt19937_64& rng)
{
    std::uniform_int_distribution<std::size_t> i(0, std::size(kFormats) - 1);
    return kFormats[i(rng)];
}

enum class Op { Add, Sub, Mul, Div };

// The seed fixes the formats and operands. Each case puts the expected outcome in want and the
// library's in got, from the same operands; an empty want means the reference ran out of bits, and
// the case is only counted.
void RunArithmetic(Op op, std::uint64_t seed, int cases)
{
    std::mt19937_64 rng(seed);
    Counter count;
    for (int i = 0; i < cases; ++i) {
        const BcdFormat fa = PickFormat(rng), fb = PickFormat(rng), fr = PickFormat(rng);
        i128 a = RandomValue(rng, fa), b = RandomValue(rng, fb);
        // Keep products and scaled dividends inside the reference's 128 bits most of the time.
        if (op == Op::Mul || op == Op::Div) {
            std::uniform_int_distribution<int> cut(0, 20);
            a /= Pow10(cut(rng));
            // For division only the dividend is cut, since only it is multiplied by a power of ten
            // below.
            if (op == Op::Mul) b /= Pow10(cut(rng));
        }
        const auto ea = Encode(a, fa), eb = Encode(b, fb);
        std::vector<std::uint8_t> r(BcdByteCount(fr), 0);
        const std::string what = "case " + std::to_string(i) + ": " + RefText(a, Scale(fa)) + " and " +
                                 RefText(b, Scale(fb)) + " into " + std::to_string(fr);

        std::optional<Expected> want;
        Result got = 0;
        switch (op) {
        case Op::Add:
        case Op::Sub: {
            const int s = std::max(Scale(fa), Scale(fb));
            i128 x = a, y = op == Op::Sub ? -b : b, sum;
            if (MulPow10(x, s - Scale(fa)) && MulPow10(y, s - Scale(fb)) && !__builtin_add_overflow(x, y, &sum))
                want = Fit(sum, s, fr, Round::Magnitude);
            got = (op == Op::Add ? BcdAdd : BcdSub)(r.data(), fr, ea.data(), fa, eb.data(), fb);
            break;
        }
        case Op::Mul: {
            i128 p;
            if (!__builtin_mul_overflow(a, b, &p)) want = Fit(p, Scale(fa) + Scale(fb), fr, Round::Magnitude);
            got = BcdMul(r.data(), fr, ea.data(), fa, eb.data(), fb);
            break;
        }
        case Op::Div: {
            got = BcdDiv(r.data(), fr, ea.data(), fa, eb.data(), fb);
            if (b == 0) {
                want = Expected{R_OVERFLOW, 0};
                break;
            }
            // Quotient truncated one place below the result's last place, then rounded half up.
            const int e = Scale(fr) + 1 + Scale(fb) - Scale(fa);
            const bool neg = (a < 0) != (b < 0);
            i128 n = a < 0 ? -a : a;
            const i128 d = b < 0 ? -b : b;
            if (e >= 0 ? MulPow10(n, e) : true) {
                if (e < 0) n /= Pow10(-e);
                i128 q = n / d;
                i128 rounded = q / 10 + (q % 10 >= 5 ? 1 : 0);
                want = Fit(neg ? -rounded : rounded, Scale(fr), fr, Round::Magnitude);
            }
            break;
        }
        }
        if (!want) {
            ++count.skipped;
            continue;
        }
        ++count.checked;
        CheckResult(*want, got, r, fr, what);
        if (::testing::Test::HasFatalFailure()) return;
    }
    // With 4000 cases, more than 3000 must have been compared, so skipped ones cannot hollow out
    // the test.
    EXPECT_GT(count.checked, cases * 3 / 4) << "too many cases beyond the reference's range";
}

TEST(BcdRandom, AddAgreesWithReference) { RunArithmetic(Op::Add, 1001, 4000); }
TEST(BcdRandom, SubtractAgreesWithReference) { RunArithmetic(Op::Sub, 2002, 4000); }
TEST(BcdRandom, MultiplyAgreesWithReference) { RunArithmetic(Op::Mul, 3003, 4000); }
TEST(BcdRandom, DivideAgreesWithReference) { RunArithmetic(Op::Div, 4004, 4000); }

TEST(BcdRandom, ConvertAgreesWithReference)
{
    std::mt19937_64 rng(5005);
    std::uniform_int_distribution<int> shiftPick(-20, 20);
    for (int i = 0; i < 4000; ++i) {
        const BcdFormat fs = PickFormat(rng), fd = PickFormat(rng);
        const int shift = (i % 3 == 0) ? 0 : shiftPick(rng);
        const i128 v = RandomValue(rng, fs);
        const auto src = Encode(v, fs);
        std::vector<std::uint8_t> dst(BcdByteCount(fd), 0);
        const Result got = BcdConvert(dst.data(), fd, src.data(), fs, shift);
        // value * 10^shift at the source's scale, rounded on the signed value.
        const Expected want = Fit(v, Scale(fs) - shift, fd, Round::Signed);
        CheckResult(want, got, dst, fd,
                    "case " + std::to_string(i) + ": " + RefText(v, Scale(fs)) + " shift " + std::to_string(shift));
        if (HasFatalFailure()) return;
    }
}

TEST(BcdRandom, CompareAgreesWithReference)
{
    std::mt19937_64 rng(6006);
    int checked = 0;
    for (int i = 0; i < 4000; ++i) {
        const BcdFormat fa = PickFormat(rng);
        const BcdFormat fb = (i % 4 == 0) ? fa : PickFormat(rng);
        i128 a = RandomValue(rng, fa), b = RandomValue(rng, fb);
        // The same units are the same value only at the same scale, hence the check on the
        // formats.
        if (i % 8 == 1 && fa == fb) b = a; // equal values
        const auto ea = Encode(a, fa), eb = Encode(b, fb);
        const int s = std::max(Scale(fa), Scale(fb));
        i128 x = a, y = b;
        if (!MulPow10(x, s - Scale(fa)) || !MulPow10(y, s - Scale(fb))) continue;
        ++checked;
        const int want = x < y ? -1 : (x > y ? 1 : 0);
        ASSERT_EQ(BcdCompare(ea.data(), fa, eb.data(), fb), want)
            << RefText(a, Scale(fa)) << " vs " << RefText(b, Scale(fb));
    }
    EXPECT_GT(checked, 3000);
}

TEST(BcdRandom, TextRoundTripAgreesWithReference)
{
    std::mt19937_64 rng(7007);
    for (int i = 0; i < 4000; ++i) {
        const BcdFormat f = PickFormat(rng);
        const i128 v = RandomValue(rng, f);
        const auto bytes = Encode(v, f);
        const std::string text = RefText(v, Scale(f));
        // The text made with default arguments must show all decimals of the format, and reading
        // it must give the same bytes back, not just an equal value.
        ASSERT_EQ(BcdToString(bytes.data(), f), text);
        std::vector<std::uint8_t> back(bytes.size(), 0);
        ASSERT_EQ(BcdFromText(back.data(), f, text.c_str()), R_SUCCESS) << text;
        ASSERT_EQ(back, bytes) << text;
    }
}

} // namespace
