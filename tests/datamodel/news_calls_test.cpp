// News rows and lists, the call list, the default price precision and the depository letter codes.
#include "CFEDataObject.h"
#include "CacheTestSupport.h"
#include "CallsCache.h"
#include "ClipboardTarget.h"
#include "DataPorts.h"
#include "NewsCaches.h"
#include "RegistryCaches.h"
#include "RegistryLookups.h"

#include <gtest/gtest.h>

using namespace cachetest;

namespace {

// Appends a moment as eight bytes: the year low byte first, month, day, hour, minute and two zero
// bytes. 2024 is 0x07E8, so it goes out as E8 07. The buffer comes in by value, so the caller has
// to use the returned one.
Bytes Time(Bytes b, std::uint16_t year, int month, int day, int hour, int minute)
{
    b.u8(year & 0xFF).u8(year >> 8).u8(month).u8(day).u8(hour).u8(minute).u8(0).u8(0);
    return b;
}
// Writes the bytes FE FF, the code units low byte first, and two zero bytes as the end. u"a"
// becomes FE FF 61 00 00 00.
Bytes Utf16(Bytes b, const std::u16string& text)
{
    b.u8(0xFE).u8(0xFF);
    for (char16_t c : text) b.u8(c & 0xFF).u8(c >> 8);
    return b.u8(0).u8(0);
}
// The fields must follow the order of the field list that FilterBySourceAndKeywords checks. Every
// row built here has the moment 5 March 2024 09:07, so the time cannot decide the order between
// two of them.
Bytes NewsFields(const std::string& source, const std::u16string& subject, const std::string& keywords, int priority)
{
    Bytes b = Time(Bytes(), 2024, 3, 5, 9, 7);
    b.c(source);
    b = Utf16(b, subject);
    return b.c(keywords).u8(static_cast<std::uint8_t>(priority));
}

// Packs group and item into one number, so that an expected colour names both: 48015 is group 48,
// item 15, and 51018 is group 51, item 18. This stays unambiguous while items are below 1000.
class ColoursByItem final : public ColorSource {
public:
    std::uint32_t GetColor(int group, int item) override { return static_cast<std::uint32_t>(group * 1000 + item); }
};

class NewsTest : public ::testing::Test {
public:
    NewsTest() : manager(&link) { SetColorSource(&colours); }
    // The colour source is shared by the whole process, so the pointer is cleared before the
    // member it points to is destroyed.
    ~NewsTest() override { SetColorSource(nullptr); }
    ColoursByItem colours;
    // Declared before the manager, which takes its address: members are destroyed in reverse
    // order, so the link outlives the manager.
    FakeLink link;
    DSConnectionManager manager;
};

TEST_F(NewsTest, CriticalMarkerOnlyAtTheStartAndColours)
{
    NewsFilterCache news(true, false, manager);
    Feed feed(manager, news);
    feed.Begin();
    // The marker is cut from the subject whatever the source is, but the source still picks the
    // colour: item 15 for QEL and 16 for RTR. In row 3 the marker is not at the start, so the text
    // stays whole and the row is not critical.
    feed.Add(1, NewsFields("QEL", u"!QEL!Halt", "k", 1));
    feed.Add(2, NewsFields("RTR", u"!QEL!Halt", "k", 1));
    feed.Add(3, NewsFields("QEL", u"Note !QEL! inside", "k", 0));
    feed.ReplEnd();
    struct Want {
        std::uint32_t id;
        const char16_t* subject;
        bool critical;
        std::uint32_t colour;
    } wants[] = {{1, u"Halt", true, 48015}, {2, u"Halt", true, 48016}, {3, u"Note !QEL! inside", false, 48005}};
    for (const Want& w : wants) {
        SCOPED_TRACE(w.id);
        // CurrentRow and GetCellTextColor take no row index, so the row has to be selected first.
        ASSERT_EQ(news.SelectRow(news.IndexOfId(w.id)), 1);
        const NewsRow& row = *news.CurrentRow();
        EXPECT_EQ(row.subject, QString::fromUtf16(w.subject));
        EXPECT_EQ(row.critical, w.critical);
        EXPECT_EQ(news.GetCellTextColor(0), w.colour);
    }
    EXPECT_EQ(news.GetRowId(0), 3u); // newest first
    QString text;
    // Reads the row the loop left selected, id 3. The three rows share one moment, so the text
    // would be the same for the others.
    news.GetCellText(0, text, nullptr);
    EXPECT_EQ(text, "05/03/24 09:07");
    EXPECT_EQ(news.GetRowCommand(0), 5303);

    MemoryClipboard clipboard;
    SetClipboardTarget(&clipboard);
    EXPECT_EQ(news.CopyRowToClipboard(0, nullptr), 1);
    // Detached before the local clipboard goes out of scope, since the target is a global pointer.
    SetClipboardTarget(nullptr);
    EXPECT_EQ(clipboard.Get().text8, std::optional<std::string>("05/03/24 09:07\nQEL\n"));
    ASSERT_TRUE(clipboard.Get().universal);
    CFEDataObject copied(*clipboard.Get().universal);
    EXPECT_EQ(copied.tableName, "News");
    EXPECT_EQ(copied.classTag, "");
    EXPECT_EQ(copied.GetColumnType(copied.FindColumn("subject")), 20u);
}

TEST_F(NewsTest, FilterBySourceAndKeywords)
{
    NewsFilterCache news(true, false, manager);
    // The constructor has already subscribed. With no filter both bounds are empty, which asks for
    // all sources and moments.
    ASSERT_EQ(link.Opens().size(), 1u);
    EXPECT_EQ(link.Opens()[0].fields, "moment, source_id, subject, keywords, priority");
    EXPECT_EQ(link.Opens()[0].keys, "source_id, moment");
    EXPECT_EQ(link.Opens()[0].lower, "");
    EXPECT_EQ(link.Opens()[0].upper, "");

    Feed feed(manager, news);
    feed.Begin();
    feed.Add(1, NewsFields("QEL", u"a", "GAZP,LKOH", 0));
    feed.ReplEnd();
    news.SetFilter("LKOH", "QEL");
    EXPECT_EQ(news.GetRowCount(), 0); // dropped until the server sends them again
    ASSERT_EQ(link.Opens().size(), 2u);
    const OpenRequest r = link.Opens()[1];
    // rfind with position 0 tests for a prefix. The bound joins the key parts with \x01, so the
    // range runs from QEL in 1900 to QEL in 2999: one source, whatever the moment.
    EXPECT_EQ(r.lower.rfind("QEL\x01", 0), 0u);
    EXPECT_NE(r.lower.find("1900"), std::string::npos);
    EXPECT_EQ(r.upper.rfind("QEL\x01", 0), 0u);
    EXPECT_NE(r.upper.find("2999"), std::string::npos);

    feed.Begin();
    // Passes because LKOH is found inside the list "GAZP,LKOH"; row 2 has the right source but
    // lacks the keyword.
    feed.Add(1, NewsFields("QEL", u"a", "GAZP,LKOH", 0));
    feed.Add(2, NewsFields("QEL", u"b", "GAZP", 0));
    feed.Add(3, NewsFields("", u"c", "LKOH", 0));  // no source: never listed
    feed.Add(4, NewsFields("QEL", u"d", "lkoh", 0)); // keywords are case-sensitive
    feed.ReplEnd();
    EXPECT_EQ(news.GetRowCount(), 1);
    EXPECT_EQ(news.GetRowId(0), 1u);
    feed.Update(1, NewsFields("QEL", u"a2", "GAZP", 0)); // no longer passes: the old row stays
    ASSERT_EQ(news.SelectRow(0), 1);
    EXPECT_EQ(news.CurrentRow()->subject, "a");
    EXPECT_FALSE(news.GetFilter().IsEmpty());
    EXPECT_TRUE(TextPairFilter{}.IsEmpty());
}

TEST_F(NewsTest, EachSourceOnce)
{
    NewsSourceUniqueCache sources(manager);
    EXPECT_EQ(link.Opens().at(0).fields, "source_id");
    Feed feed(manager, sources);
    feed.Begin();
    // Ids 3 and 6 get an empty source, 1 and 5 get RTR, 2 and 4 get QEL.
    for (std::uint32_t id = 1; id <= 6; ++id) feed.Add(id, Bytes().c(id % 3 == 0 ? "" : (id % 2 ? "RTR" : "QEL")));
    feed.ReplEnd();
    feed.Add(9, Bytes().c("RTR"));
    // Empty sources are left out and repeats collapse, also for row 9, which arrives after the
    // load. QEL comes first although RTR was sent first.
    ASSERT_EQ(sources.GetRowCount(), 2);
    QString a, b;
    sources.SelectRow(0);
    sources.GetCellText(0, a, nullptr);
    sources.SelectRow(1);
    sources.GetCellText(0, b, nullptr);
    EXPECT_EQ(a, "QEL");
    EXPECT_EQ(b, "RTR");
}

TEST_F(NewsTest, CallListKeepsCallOrderAndStampsHeldCalls)
{
    CallsCache calls(manager);
    RecordingListener notices(calls);
    EXPECT_TRUE(link.Opens().empty()); // never subscribed
    CCallsItem a;
    a.name = "alice";
    a.addr = "ROOT.alice";
    a.callLow = 5;
    a.state = 1;
    // Copied from the first call, so the two differ just in name and low word.
    CCallsItem b = a;
    b.name = "bob";
    b.callLow = 6;
    calls.AddCall(a);
    calls.AddCall(b);
    EXPECT_EQ(notices.Take(), (Notices{"insert 0", "insert 1"}));
    EXPECT_EQ(calls.FindByName("bob"), 1);
    EXPECT_EQ(calls.FindByName("Bob"), -1);
    EXPECT_EQ(calls.FindCall(6, 0), 1);

    // A call is identified by its low and high words together. State 2 gives it a nonzero high
    // word and state 1 sets that back to 0, so a pair kept from before the change no longer finds
    // the call.
    calls.SetCallState(1, 2);
    EXPECT_EQ(notices.Take(), Notices{"update 1"});
    CCallsItem held;
    ASSERT_TRUE(calls.GetCall(1, held));
    EXPECT_NE(held.callHigh, 0u);
    EXPECT_EQ(calls.FindCall(6, 0), -1); // found again only with its new high word
    EXPECT_EQ(calls.FindCall(6, held.callHigh), 1);
    calls.SetCallState(7, 2); // outside the list: nothing
    calls.SetCallState(1, 1);
    ASSERT_TRUE(calls.GetCall(1, held));
    EXPECT_EQ(held.callHigh, 0u);
    notices.Take();

    calls.SetAllToState2();
    // Changing the whole list gives one reset instead of an update for each call.
    EXPECT_EQ(notices.Take(), Notices{"reset"});
    CCallsItem first, second;
    calls.GetCall(0, first);
    calls.GetCall(1, second);
    EXPECT_EQ(second.callHigh, first.callHigh + 1); // one counter, one step per use

    // Removes alice, so bob moves up to row 0 for the checks below.
    calls.RemoveCall(5, first.callHigh);
    EXPECT_EQ(notices.Take(), Notices{"delete 0"});
    calls.RemoveCall(5, first.callHigh); // gone already
    EXPECT_TRUE(notices.Take().empty());

    ASSERT_EQ(calls.SelectRow(0), 1);
    QString text;
    calls.GetCellText(0, text, nullptr);
    EXPECT_EQ(text, "bob");
    EXPECT_EQ(calls.GetCellTextColor(0), 51018u);
    EXPECT_EQ(calls.GetRowCommand(0), 5283);
    EXPECT_EQ(calls.FindPrefix("", 0), 0); // no search text: only the empty text is found
    EXPECT_EQ(calls.FindPrefix("b", 0), -1);

    // A copy taken before the removal, still bob with low word 6.
    CCallsItem marked = second;
    marked.marked = true;
    EXPECT_EQ(marked.GetColumnText(0), "--> bob");
    CFEDataObject object;
    marked.ExportTo(object, nullptr);
    EXPECT_EQ(object.classTag, "class_CCallsItem");
    EXPECT_EQ(object.tableName, "Chart");
    std::uint8_t raw[8];
    ASSERT_TRUE(object.GetRaw(3, 0, raw, CFEDataObject::TypeCallId));
    // The eight bytes hold the low word first and the high word from byte 4, so byte 4 is compared
    // with the lowest byte of callHigh.
    EXPECT_EQ(raw[0], 6);
    EXPECT_EQ(raw[4], static_cast<std::uint8_t>(marked.callHigh));
}

TEST_F(NewsTest, DefaultPricePrecisionFromTheDigitsList)
{
    EXPECT_EQ(DefaultPricePrecisionOf(nullptr), 4);
    struct Case {
        // Blanks around the number are accepted, as " 6 " gives 6. The value "1", text that is no
        // number and an absent row all give the default of 4.
        const char* value;
        int precision;
    } cases[] = {{"1", 4}, {"2", 2}, {"3", 3}, {" 6 ", 6}, {"x", 4}, {nullptr, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "missing");
        DigitsInRowCache digits(manager);
        Feed feed(manager, digits);
        feed.Begin();
        // Another item of the same section: its 7 must not be taken for the price precision.
        feed.Add(1, RegistryFields("bl_digits_in_row", "qty", "7"));
        if (c.value) feed.Add(2, RegistryFields("bl_digits_in_row", "price", c.value));
        feed.ReplEnd();
        EXPECT_EQ(DefaultPricePrecisionOf(&digits), c.precision);
    }
}

TEST_F(NewsTest, DepositoryLetterCodes)
{
    DepoCache depo(manager);
    Feed feed(manager, depo);
    feed.Begin();
    feed.Add(1, RegistryFields("bl_depo", "NDC", "3"));
    feed.Add(2, RegistryFields("bl_depo", "DCC", "1"));
    // Shares its first letter with NDC. The lookup compares the code with the first letter of the
    // name and stops at the first match, and NDC sorts before NX.
    feed.Add(3, RegistryFields("bl_depo", "NX", "5"));
    feed.Add(4, RegistryFields("bl_depo", "", "9"));
    feed.Add(5, RegistryFields("bl_depo", "PC", "PCT")); // not in the list
    feed.ReplEnd();
    EXPECT_EQ(DepoNameByCode(depo, u'N'), "NDC"); // the first in list order
    EXPECT_EQ(DepoValueByCode(depo, u'N'), 3);
    EXPECT_EQ(DepoValueByCode(depo, u'D'), 1);
    EXPECT_EQ(DepoValueByCode(depo, u' '), 9); // an empty name counts as a blank
    EXPECT_EQ(DepoNameByCode(depo, u'P'), "");
    EXPECT_EQ(DepoValueByCode(depo, u'Z'), 0);
}

} // namespace
