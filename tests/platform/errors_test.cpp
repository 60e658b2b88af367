/*
 * Checks error objects that own their data block, reference-counted strings, printf-style
 * formatting of UTF-16 text, and the replaceable trace sink, log sink and clock. Those last three
 * are shared hooks. A test that installs one must remove it before it ends, because the sinks
 * capture the fixture or a local by reference and the fake clock lives on the stack.
 */
#include "Clock.h"
#include "DebugTrace.h"
#include "Log.h"
#include "RefString.h"
#include "XHandle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace {

TEST(XHandleTest, CodeTexts)
{
    // Code 7 lies past the last known code and falls back to the text of code 0.
    struct Case {
        std::uint32_t code;
        const char16_t* text;
    } cases[] = {
        {0, u"There is no available information about the error."},
        {1, u"Invalid data parameter."},
        {2, u"Attempt to operate with undefined currency rates."},
        {3, u"Invalid ViewMode."},
        {4, u"Invalid CTSearch."},
        {5, u"Illegal operation."},
        {6, u"Bound violation."},
        {7, u"There is no available information about the error."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(XHandle(c.code).GetText(), c.text);
        // Without a source the line is not shown, whatever it is.
        EXPECT_EQ(XHandle(c.code, nullptr, 0, "", 77).GetText(), c.text);
    }
}

TEST(XHandleTest, SourceAndLine)
{
    EXPECT_EQ(XHandle(6, nullptr, 0, "::CAlertsDataEnv", 289).GetText(),
              u"Bound violation.\nfile ::CAlertsDataEnv line 289");
    // A 34-character source keeps its first 31.
    XHandle cut(1, nullptr, 0, "::DS DB SchemeWrapper: No Scheme !", 12);
    EXPECT_STREQ(cut.GetSource(), "::DS DB SchemeWrapper: No Schem");
    EXPECT_EQ(cut.GetText(), u"Invalid data parameter.\nfile ::DS DB SchemeWrapper: No Schem line 12");
}

TEST(XHandleTest, CopiesOwnTheirDataBlock)
{
    const char16_t currency[] = u"USD123456"; // 20 bytes with its zero
    // The size is passed below as a plain 20, so this ties it to the array: nine characters and
    // the zero, two bytes each.
    static_assert(sizeof currency == 20);
    // Held by pointer so that it can be destroyed while its copy lives on. If the two shared a
    // block, the comparison after the reset would read freed memory.
    auto original = std::make_unique<XHandle>(2, currency, 20, "CurRate", 20);
    XHandle copy(*original);
    ASSERT_EQ(copy.GetSize(), 20u);
    ASSERT_NE(copy.GetData(), original->GetData());
    EXPECT_EQ(std::memcmp(copy.GetData(), currency, 20), 0);
    original.reset();
    EXPECT_EQ(std::memcmp(copy.GetData(), currency, 20), 0);

    XHandle assigned(1);
    assigned = copy;
    ASSERT_NE(assigned.GetData(), copy.GetData());
    EXPECT_EQ(std::memcmp(assigned.GetData(), currency, 20), 0);

    try {
        // copy is declared outside the try block, so the throw copies it instead of moving it. The
        // caught object must carry its own block, code, source and line.
        throw copy;
    } catch (const XHandle& caught) {
        EXPECT_EQ(std::memcmp(caught.GetData(), currency, 20), 0);
        EXPECT_EQ(caught.GetText(), u"Attempt to operate with undefined currency rates.\nfile CurRate line 20");
    }
}

TEST(XHandleTest, NullDataWithSizeHasNoBlock)
{
    // A null pointer overrides the size: 16 is stored as 0, which leaves copies nothing to read.
    XHandle h(1, nullptr, 16);
    EXPECT_EQ(h.GetSize(), 0u);
    EXPECT_EQ(h.GetData(), nullptr);
    XHandle copy(h);
    EXPECT_EQ(copy.GetData(), nullptr);
}

TEST(RefStringTest, EmptyAndNullAreNullHandles)
{
    // All three ways of making an empty string end without a counted block, hence a use count of
    // 0, yet c_str() still gives a readable empty string.
    for (RefString s : {RefString(static_cast<const char*>(nullptr)), RefString(""), RefString()}) {
        EXPECT_TRUE(s.IsNull());
        EXPECT_STREQ(s.c_str(), "");
        EXPECT_EQ(s.size(), 0u);
        EXPECT_EQ(s.UseCount(), 0);
    }
}

TEST(RefStringTest, CopiesShareOneCountedBlock)
{
    RefString a("ROOT.BackServ");
    RefString b = a;
    // Equal pointers show that the text itself is shared, not just equal.
    EXPECT_EQ(a.c_str(), b.c_str());
    EXPECT_EQ(a.UseCount(), 2);
    {
        RefString c(b);
        EXPECT_EQ(a.UseCount(), 3);
    }
    EXPECT_EQ(a.UseCount(), 2);
    // Reassigning b only drops its share: the count falls from 2 to 1 and a keeps its text.
    b = RefString("other");
    EXPECT_EQ(a.UseCount(), 1);
    EXPECT_EQ(a.view(), "ROOT.BackServ");
    EXPECT_EQ(a.size(), 13u);
    const RefString& same = a;
    // a is the sole owner here, so releasing the old block before taking the new one would free
    // the very text being assigned.
    a = same; // self-assignment keeps the block
    EXPECT_EQ(a.view(), "ROOT.BackServ");
    EXPECT_TRUE(RefString("a") < RefString("b"));
    EXPECT_FALSE(RefString("A") == RefString("a")); // byte-wise, case-sensitive
    EXPECT_EQ(std::hash<RefString>()(RefString("k")), std::hash<RefString>()(std::string_view("k")));
}

TEST(RefStringTest, CountsStayRightAcrossThreads)
{
    RefString shared("key");
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                // Each pass adds a share by copying, hands it on by moving and drops it at the end
                // of the scope. Over 160000 passes, a single lost update would leave the final
                // count different from 1.
                RefString copy = shared;
                RefString moved = std::move(copy);
                (void)moved;
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(shared.UseCount(), 1);
}

class TraceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each view is stored as a string of its own, so the lines do not depend on the buffer the
        // trace was formatted in.
        SetDebugTraceSink([this](std::u16string_view t) { lines.emplace_back(t); });
    }
    // The sink captures this, so it must be gone before the fixture is destroyed.
    void TearDown() override { SetDebugTraceSink({}); }
    std::vector<std::u16string> lines;
};

TEST_F(TraceTest, LongTraceIsCutTo511)
{
    std::u16string text(600, u'x');
    DebugTrace(u"%s", text.c_str());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], std::u16string(511, u'x'));
}

TEST_F(TraceTest, TableTraceText)
{
    DebugTrace(u"Table %s - Open %s.\n", u"Issue", u"Dynamic");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], u"Table Issue - Open Dynamic.\n");
}

TEST(FormatWideTest, Conversions)
{
    // The sign counts towards the width, so -7 in %05d becomes -0007. 4000000000 does not fit a
    // signed 32-bit integer and would print as negative if read as one.
    EXPECT_EQ(FormatWide(512, u"[%d|%5d|%-5d|%05d|%+d|%u]", -42, 7, 7, -7, 3, 4000000000u),
              u"[-42|    7|7    |-0007|+3|4000000000]");
    EXPECT_EQ(FormatWide(512, u"[%x|%X|%#x|%o|%08X]", 255u, 255u, 255u, 8u, 0xBEEFu),
              u"[ff|FF|0xff|10|0000BEEF]");
    // Values beyond 32 bits show that the length prefixes, including the Windows I64 form, are
    // honoured.
    EXPECT_EQ(FormatWide(512, u"[%I64d|%lld|%ld|%zu]", -5000000000LL, 9000000000LL, -3L, std::size_t{12}),
              u"[-5000000000|9000000000|-3|12]");
    // %s takes UTF-16 text and %S takes bytes, which are decoded as CP1251 here. A null string
    // prints as (null).
    EXPECT_EQ(FormatWide(512, u"[%c|%.2s|%6s|%S|%%|%s]", u'\u0416', u"abc", u"ab", "\xCF\xF0\xE8",
                         static_cast<const char16_t*>(nullptr)),
              u"[\u0416|ab|    ab|\u041f\u0440\u0438|%|(null)]");
    // The star takes its width, 4, from the arguments ahead of the value 5.
    EXPECT_EQ(FormatWide(512, u"[%*d|%.3d]", 4, 5, 7), u"[   5|007]");
    // The limit is one more than the longest result: 4 lets through three characters.
    EXPECT_EQ(FormatWide(4, u"%d", 123456), u"123");
}

TEST(LogTest, SinkReceivesLines)
{
    std::vector<std::u16string> got;
    SetLogSink([&](std::u16string_view line) { got.emplace_back(line); });
    WriteLog(u"one");
    // Without a sink the next line goes elsewhere, so got must still hold just the first.
    SetLogSink({});
    WriteLog(u"to standard error");
    EXPECT_EQ(got, std::vector<std::u16string>{u"one"});
}

TEST(ClockTest, FakeClockCanBeInstalled)
{
    std::int64_t a = GetClock().NowMs();
    std::int64_t b = GetClock().NowMs();
    // Two readings can fall within the same millisecond, so equality is allowed.
    EXPECT_LE(a, b);
    FakeClock fake(1000);
    SetClock(&fake);
    EXPECT_EQ(GetClock().NowMs(), 1000);
    fake.AdvanceMs(12000);
    EXPECT_EQ(GetClock().NowMs(), 13000);
    // Null brings the real clock back, and it must not read earlier than it did before the swap.
    SetClock(nullptr);
    EXPECT_GE(GetClock().NowMs(), b);
}

} // namespace
