// Reading the Data Server's scheme and asking it for column types.
#include "DsTestSupport.h"
#include "SchemeWrapper.h"
#include "XHandle.h"

#include <gtest/gtest.h>

using namespace dstest;

namespace {

// Plays a Data Server's scheme reply through a fake link and checks what SchemeWrapper makes of
// it. Open asks the link, parses the version, tables and columns, and holds the result; FieldType
// and RowShapeOf then answer from that held scheme. A failed Open holds nothing, so a later one
// asks again. Its argument picks how failure is told: false returns false, true throws an XHandle.
// The last test stands apart and checks the list of event category names.
struct SchemeFixture : ::testing::Test {
    FakeClock clock;
    FakeLink link;
    // Members are built in the order declared, so the link and clock must stand above the manager,
    // and the manager above the wrapper that uses it.
    DSConnectionManager manager{&link, &clock};
    SchemeWrapper wrapper{manager};
    LogCapture log;

    // The reply is the version, the table count, then for each table its name, column count and
    // pairs of column name and format.
    static Bytes NewsAndFirm()
    {
        return Bytes()
            .u32(3)
            .u32(2)
            .c("News").u32(3).c("id").c("u4").c("subject").c("o80").c("body").c("o4095")
            .c("Firm").u32(2).c("id").c("u4").c("name").c("c7");
    }

    // Returns 0 when the look-up succeeds, and then leaves source untouched, so a text from an
    // earlier call stays in it.
    std::uint32_t CodeOf(const char* table, const char* column, std::string* source = nullptr)
    {
        try {
            wrapper.FieldType(table, column);
        } catch (const XHandle& e) {
            if (source) *source = e.GetSource();
            return e.GetCode();
        }
        return 0;
    }
};

} // namespace

TEST_F(SchemeFixture, OpensFromTheLiteralAddressAndAnswersTypesIgnoringCase)
{
    link.schemeReply = NewsAndFirm().b;
    ASSERT_TRUE(wrapper.Open(false));
    EXPECT_EQ(link.schemeAddresses, std::vector<std::string>{".ds"});
    EXPECT_EQ(wrapper.FieldType("NEWS", "BODY"), 'o');
    EXPECT_EQ(wrapper.FieldType("firm", "Name"), 'c');
    EXPECT_EQ(wrapper.GetScheme()->version, 3u);
    ASSERT_TRUE(wrapper.Open(true)); // held: not asked again
    EXPECT_EQ(link.schemeAddresses.size(), 1u);
}

// Before a login the scheme is not asked for (the server would refuse it); after it, it is.
TEST_F(SchemeFixture, NotAskedForBeforeTheLogin)
{
    link.schemeReply = NewsAndFirm().b;
    link.loggedIn = false;
    EXPECT_FALSE(wrapper.Open(false));
    EXPECT_TRUE(link.schemeAddresses.empty());
    link.loggedIn = true;
    // The same wrapper is used again on purpose: the earlier refusal must not be remembered. The
    // single address below shows that only this call reached the link.
    EXPECT_TRUE(wrapper.Open(false));
    EXPECT_EQ(link.schemeAddresses.size(), 1u);
}

TEST_F(SchemeFixture, UnknownNamesThrowCodeOneWithCutSources)
{
    std::string source;
    EXPECT_EQ(CodeOf("News", "body", &source), 1u);
    // Sources are cut to 31 characters, so the expected texts stop in mid-word. Code 1 is shared
    // by a missing scheme, table and column; only the source tells them apart.
    EXPECT_EQ(source, "::DS DB SchemeWrapper: No Schem");

    link.schemeReply = NewsAndFirm().b;
    wrapper.Open(false);
    EXPECT_EQ(CodeOf("Trade", "qty", &source), 1u);
    EXPECT_EQ(source, "DS SchemeWrapper:Table: No Tabl");
    EXPECT_EQ(CodeOf("News", "moment", &source), 1u);
    EXPECT_EQ(source, "DS SchemeWrapper:FieldType: No ");
}

TEST_F(SchemeFixture, ZeroTablesIsAScheme)
{
    link.schemeReply = Bytes().u32(1).u32(0).b;
    EXPECT_TRUE(wrapper.Open(true));
    std::string source;
    EXPECT_EQ(CodeOf("News", "body", &source), 1u);
    // The complaint is about the table, not the scheme, which shows that an empty scheme is held
    // as a real one.
    EXPECT_EQ(source, "DS SchemeWrapper:Table: No Tabl");
}

TEST_F(SchemeFixture, NamesAndFormatsAreCut)
{
    const std::string longName(70, 'T');
    const std::string longFormat = "c" + std::string(39, '9');
    // Names keep 63 of 70 characters and the format 31 of 40. The reader must still skip each text
    // whole, or the 7 characters left over from the table name would be taken for the column
    // count.
    link.schemeReply = Bytes().u32(1).u32(1).c(longName).u32(1).c(longName).c(longFormat).b;
    ASSERT_TRUE(wrapper.Open(false));
    const DSSchemeTable& t = *wrapper.GetScheme()->tables[0];
    EXPECT_EQ(std::string(t.name), longName.substr(0, 63));
    EXPECT_EQ(std::string(t.columns[0].name), longName.substr(0, 63));
    EXPECT_EQ(std::string(t.columns[0].format), longFormat.substr(0, 31));
}

TEST_F(SchemeFixture, AnyFailureGivesNoSchemeAtAll)
{
    struct Case {
        const char* what;
        Bytes reply;
        const char* trace;
    };
    const Case cases[] = {
        {"header", Bytes().u32(1), "OpenScheme cannot parse version, tablesCount"},
        {"third table", NewsAndFirm().c("Trade"), "ParseTables cannot parse name, columnsCount for table 2"},
        {"column", Bytes().u32(1).u32(1).c("Firm").u32(2).c("id").c("u4").c("name"),
         "ParseColumn cannot parse name, format for column Firm.1"},
    };
    for (const Case& c : cases) {
        Bytes reply = c.reply;
        if (std::string(c.what) == "third table") {
            // Claim three tables; the third is cut off.
            reply.b[4] = 3;
        }
        link.schemeReply = reply.b;
        EXPECT_FALSE(wrapper.Open(false)) << c.what;
        EXPECT_TRUE(log.Contains(c.trace)) << c.what;
    }
    link.schemeOk = false;
    link.schemeError = "timeout";
    EXPECT_FALSE(wrapper.Open(false));
    EXPECT_TRUE(log.Contains("ERROR! DSOnline: OpenScheme cannot get scheme - 'timeout'"));
    try {
        // With true the same failure throws instead of returning false, so reaching the next line
        // is itself an error.
        wrapper.Open(true);
        ADD_FAILURE();
    } catch (const XHandle& e) {
        EXPECT_EQ(e.GetCode(), 1u);
        EXPECT_STREQ(e.GetSource(), "::DS DB SchemeWrapper: No DS !");
        EXPECT_EQ(e.GetLine(), 558u);
    }
}

TEST_F(SchemeFixture, RowShapeOfAFieldList)
{
    link.schemeReply = NewsAndFirm().b;
    wrapper.Open(false);
    vorna::detail::RowShape shape;
    // Blanks around a name are dropped and a repeated name keeps its own place, so this list gives
    // three fields, not two.
    ASSERT_TRUE(wrapper.RowShapeOf("news", "body, subject,body", shape));
    ASSERT_EQ(shape.size(), 3u);
    EXPECT_EQ(shape[0].kind, vorna::detail::RowFieldShape::Text16);
    ASSERT_TRUE(wrapper.RowShapeOf("Firm", "", shape)); // every column after id
    ASSERT_EQ(shape.size(), 1u);
    EXPECT_EQ(shape[0].kind, vorna::detail::RowFieldShape::Text);
    // One unknown name refuses the whole list and empties the shape, including the entry left by
    // the call before.
    EXPECT_FALSE(wrapper.RowShapeOf("Firm", "name,phone", shape));
    EXPECT_TRUE(shape.empty());
}

TEST(EventCategories, FortyThreeNamesEndedByNull)
{
    const char* const* names = GetEventCategoryNames();
    int n = 0;
    while (names[n]) ++n;
    EXPECT_EQ(n, 43);
    EXPECT_STREQ(names[0], "LOGIN[LOGINOK]");
    EXPECT_STREQ(names[20], "feed back");
    EXPECT_STREQ(names[42], "KIV QEL stopped");
}
