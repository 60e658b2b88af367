// The request block, byte for byte, and how the pane's settings and error texts map.
#include "ChartTestSupport.h"

#include "CodePage.h"

#include <gtest/gtest.h>

#include <string>

using namespace charttest;

namespace {

// Checks how a pane's settings become a chart request. The golden cases build a request with
// MakeChartRequest and compare the hex text of its bytes, so a moved field or a changed width
// shows at its place. The other cases take the mappings one by one: indicators to field mask,
// chart type to source, error text to statuses. The last one goes through the service itself and
// shows when a serial is used up and when the pending entry appears.
std::string Hex(const std::array<std::uint8_t, CHART_REQUEST_SIZE>& bytes)
{
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    for (std::uint8_t b : bytes) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

TEST(ChartRequestBlock, GoldenBytesOfATimeChart)
{
    // Bid/ask, 15-minute bars, moving averages on; the 8-character name is cut to 6.
    ChartPaneSettings pane;
    pane.chartType = CHART_TYPE_BIDASK;
    pane.interval = 2;
    pane.indicators = 0x01;
    // The fractions .5 and .25 are exact in binary, so the doubles have one fixed byte pattern.
    // The block is 8 + 4 + 2 + 2 + 8 + 8 + 2 + 2 + 4 = 40 bytes.
    const ChartRequest r = MakeChartRequest(QStringLiteral("ABCDEFGH"), 45000.5, 45001.25, pane, 0x1234);
    EXPECT_EQ(Hex(r.Bytes()), "4142434445460000"  // name, NUL, nothing after it
                              "FE010000"          // mask 0x1FE
                              "0300"              // source: bid/ask is 3
                              "0300"              // interval 2 + 1
                              "00000000" "10F9E540" // from 45000.5
                              "00000000" "28F9E540" // to 45001.25
                              "3412"              // serial
                              "0000"              // zero word
                              "00000000");        // reserved
}

TEST(ChartRequestBlock, GoldenBytesOfATickChartPutTheEndAndTheTickCount)
{
    ChartPaneSettings pane;
    pane.chartType = CHART_TYPE_TICK;
    pane.interval = 0;
    pane.tickCount = 250;
    // The start, 44000.0, appears nowhere in the block: a tick chart is asked for by its end and a
    // count.
    const ChartRequest r = MakeChartRequest(QStringLiteral("XY"), 44000.0, 45000.75, pane, 0);
    EXPECT_EQ(Hex(r.Bytes()), "5859000000000000"
                              "7E000000"
                              "0100"
                              "0100"
                              "0000000018F9E540" // the end of the range first
                              "0000000000406F40" // then 250.0 ticks
                              "0000" "0000" "00000000"); // serial 0, zero word, reserved
}

TEST(ChartRequestBlock, NameGoesOutIn8BitText)
{
    // The code page is global to the process, so it is put back before the checks; otherwise later
    // cases would convert their names with this one.
    const std::string before = GetCodePage();
    ASSERT_TRUE(SetCodePage("windows-1251"));
    // Each ZHE is two bytes in UTF-8 and must leave as one. The escape ends at X because X is no
    // hex digit; a letter from A to F there would be taken into it.
    const ChartRequest r = MakeChartRequest(QString::fromUtf8("\xD0\x96\xD0\x96X"), 0, 0, {}, 0);
    SetCodePage(before);
    EXPECT_EQ(static_cast<std::uint8_t>(r.issue[0]), 0xC6); // Cyrillic capital ZHE
    EXPECT_EQ(static_cast<std::uint8_t>(r.issue[1]), 0xC6);
    EXPECT_EQ(r.issue[2], 'X');
    EXPECT_EQ(r.issue[3], '\0');
}

TEST(ChartRequestBlock, FieldMaskBySwitchedOnIndicators)
{
    struct Case {
        std::uint32_t indicators;
        std::uint32_t mask;
    };
    // Each indicator byte adds its own bits to the base 0x7E: 0x01 gives 0x180 (bits 7 and 8), so
    // 0x7E | 0x180 = 0x1FE. 0x80 gives the same, so it is enough that the byte is not zero.
    const Case cases[] = {
        {0x00000000, 0x7E},    {0x00000001, 0x1FE},   {0x00000100, 0x1807E}, {0x00010000, 0xE7E},
        {0x01000000, 0x707E},  {0x00000080, 0x1FE},   {0x01010101, 0x1FFFE}, {0xFFFFFFFF, CHART_MASK_ALL},
    };
    for (const Case& c : cases) EXPECT_EQ(ChartFieldMask(c.indicators), c.mask) << std::hex << c.indicators;
    // Six bits are set in 0x7E, so 4 + 6 * 8 = 52.
    EXPECT_EQ(ChartRecordSize(0x7E), 52u);
    EXPECT_EQ(ChartRecordSize(CHART_MASK_ALL), 4u + 16 * 8);
}

TEST(ChartRequestBlock, SourceByChartType)
{
    EXPECT_EQ(ChartSourceOf(CHART_TYPE_TICK), 1);
    EXPECT_EQ(ChartSourceOf(CHART_TYPE_BIDASK), 3);
    EXPECT_EQ(ChartSourceOf(CHART_TYPE_TRADES), 2);
}

TEST(ChartRequestBlock, ErrorTextsGiveTheirStatusesInOrder)
{
    struct Case {
        const char* text;
        std::vector<ChartStatus> statuses;
    };
    // The order of the statuses is fixed and does not follow the text: unreachable comes before
    // denied even where "Access denied" stands first.
    const Case cases[] = {
        {"Request timeout: no answer from the messaging server", {CHART_STATUS_UNREACHABLE}},
        {"Address not found: <.chart", {CHART_STATUS_UNREACHABLE}},
        {"Access denied", {CHART_STATUS_DENIED}},
        {"timeout after Access denied", {CHART_STATUS_UNREACHABLE, CHART_STATUS_DENIED}},
        {"Timeout", {}}, // the texts are matched with their case
        {"The receiver failed", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(ChartErrorStatuses(c.text), c.statuses) << c.text;
}

TEST(ChartRequestBlock, SerialsStartAtZeroAndEntriesAreInPlaceBeforeTheSend)
{
    // The session is not open: the send fails, but the entry went in first.
    CommServSession closed;
    RecordingTarget target;
    ChartService service(closed, &target);
    ChartPaneSettings pane;
    pane.window = 5;
    EXPECT_EQ(service.NextSerial(), 0);
    // The result tells whether the send worked and is not the serial; 0 here is the failure. The
    // entry under serial 0 also shows that NextSerial above only looked and used nothing up.
    EXPECT_EQ(service.SendChartRequest(QStringLiteral("ABC"), 1, 2, pane), 0);
    const auto entry = service.Pending().Find(0);
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->window, 5u);
    EXPECT_STREQ(entry->request.issue.data(), "ABC");
    // A failed send uses up its serial too, and its entry stays.
    EXPECT_EQ(service.NextSerial(), 1);
}

} // namespace
