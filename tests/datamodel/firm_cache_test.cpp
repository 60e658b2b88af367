// Firm rows and the firm caches driven by scripted server events: column and search texts,
// colours, the export, the show-deleted rule with its view, the order and exact look-ups.
#include "CFEDataObject.h"
#include "DataPorts.h"
#include "FirmCache.h"
#include "LookupCaches.h"
#include "instrument_test_support.h"

#include <gtest/gtest.h>

using namespace cachetest;
using instrtest::Firm;

namespace {

// Holds the manager's lock for the whole loop, so the row count and the rows read belong to one
// state of the cache. The names come back in row order, so a comparison with a list checks the
// order as well as the contents.
std::vector<std::string> Names(FirmByNameCache& cache)
{
    DSLockGuard lock(cache.GetManager());
    std::vector<std::string> out;
    for (std::int32_t i = 0; i < cache.GetRowCount(); ++i) out.push_back(cache.RowAt(i).name.toStdString());
    return out;
}

using Strings = std::vector<std::string>;

// Builds a firm that is neither deleted nor modified unless told otherwise. The full name is
// widened char by char, which is right for ASCII names only.
Firm Make(const std::string& name, char deleted = ' ', char tradeMark = '1')
{
    Firm f;
    f.name = name;
    f.properties = "MM";
    f.full_name = u"Альфа " + std::u16string(name.begin(), name.end());
    f.phone = "+7 495";
    f.city = "Moscow";
    f.connect_addresses = name + "@*";
    f.deleted = deleted;
    f.trade_on_off = tradeMark;
    return f;
}

class FixedColors final : public ColorSource {
public:
    // The result encodes its arguments, so an expected colour shows which group and item were
    // asked for: group 46, item 18 gives 46018.
    std::uint32_t GetColor(int group, int item) override { return static_cast<std::uint32_t>(group * 1000 + item); }
};

class FirmCacheTest : public ::testing::Test {
public:
    // The manager takes the address of the link, so link must stay declared before manager: it is
    // built first and destroyed last.
    FirmCacheTest() : manager(&link) { SetColorSource(&colors); }
    // The colour source is a global pointer. The destructor body runs before the members are
    // destroyed, so it is cleared while colors still exists.
    ~FirmCacheTest() override { SetColorSource(nullptr); }

    // Plays one complete initial load. Ids are given by position from 1, also to firms that the
    // cache then leaves out, so later updates can address a firm by its place in the list.
    void Load(FirmByNameCache& cache, const std::vector<Firm>& rows)
    {
        Feed feed(manager, cache);
        feed.Begin();
        std::uint32_t id = 1;
        for (const Firm& f : rows) feed.Add(id++, f.Fields());
        feed.ReplEnd();
        feed.Sync();
    }

    FixedColors colors;
    FakeLink link;
    DSConnectionManager manager;
};

TEST_F(FirmCacheTest, RowTextsAndTradeMark)
{
    FilteredFirmCache cache(true, manager);
    // Constructing with true is enough to open the subscription; no row has been sent yet.
    ASSERT_EQ(link.Opens().size(), 1u);
    EXPECT_EQ(link.Opens()[0].table, "Firm");
    EXPECT_EQ(link.Opens()[0].fields, "name,properties,full_name,phone,city,connect_addresses,deleted,modified,trade_on_off");
    EXPECT_EQ(link.Opens()[0].keys, "name");

    // The trade mark counts as on both as the character '1' and as the byte value 1. '0' is off,
    // and a mark such as 'x' gives an empty text.
    Load(cache, {Make("ON", ' ', '1'), Make("OFF", ' ', '0'), Make("NUM", ' ', 1), Make("ODD", ' ', 'x')});
    struct Case {
        const char* name;
        const char* mark;
    } cases[] = {{"ON", "On"}, {"OFF", "Off"}, {"NUM", "On"}, {"ODD", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the name is set, as the key. A successful FindByKey fills the other fields of this
        // same row object.
        FirmRow row(QString::fromUtf8(c.name));
        ASSERT_TRUE(cache.FindByKey(row));
        // Entries 0, 3 and 4 are placeholders, as those columns depend on the firm. The array has
        // no entry for column 5, so the choice below must handle that column before it indexes
        // here.
        const char16_t* expected[] = {u"", u"+7 495", u"MM", u"", u""};
        for (int column = 0; column < 6; ++column) {
            QString want = column == 0 ? row.name
                         : column == 3 ? QStringLiteral("Альфа ") + row.name
                         : column == 4 ? QString::fromUtf8(c.mark)
                         : column == 5 ? QString()
                                       : QString::fromUtf16(expected[column]);
            EXPECT_EQ(row.GetColumnText(column), want) << column;
        }
        // The parts are joined by single blanks, and an empty last part keeps its blank: ON ends
        // in "ON@* On", ODD in "ODD@* ".
        EXPECT_EQ(row.GetSearchText(),
                  row.name + QStringLiteral(" MM Альфа ") + row.name + QStringLiteral(" +7 495 Moscow ") + row.name +
                      QStringLiteral("@* ") + QString::fromUtf8(c.mark));
    }
    // GetListCellText takes no row number and reads the selected row, so the selection has to come
    // first.
    ASSERT_TRUE(cache.SelectRow(cache.IndexOfName(QStringLiteral("OFF"))));
    QString text;
    cache.GetListCellText(4, text, nullptr);
    EXPECT_EQ(text, QStringLiteral("Off"));
    EXPECT_EQ(cache.GetRowCommand(0), 5286);
    EXPECT_EQ(cache.GetColorGroup(), 46);
}

TEST_F(FirmCacheTest, OrderIsCaseSensitiveAndLookUpsExact)
{
    FilteredFirmCache cache(true, manager);
    Load(cache, {Make("brka"), Make("BRKB"), Make("BRKA")});
    // Capitals sort before small letters by character code, so "brka" comes last although it was
    // loaded first.
    EXPECT_EQ(Names(cache), (Strings{"BRKA", "BRKB", "brka"}));
    // "BRK" begins two of the stored names, so a look-up that accepted prefixes would succeed
    // here.
    FirmRow key(QStringLiteral("BRK"));
    EXPECT_FALSE(cache.FindByKey(key));
    EXPECT_TRUE(key.phone.isEmpty()); // left as it was
    EXPECT_EQ(cache.IndexOfName(QStringLiteral("brka")), 2);
    EXPECT_EQ(cache.IndexOfName(QStringLiteral("Brka")), -1);
    EXPECT_EQ(cache.FindPrefix(QStringLiteral("brkb"), 0), 1); // the typing aid folds A to Z
}

TEST_F(FirmCacheTest, DeletedFirmsFollowShowDeleted)
{
    FilteredFirmCache cache(true, manager);
    FilteredFirmCache view(false, manager);
    Load(cache, {Make("AAA"), Make("BBB", '*'), Make("CCC")});
    // The view is attached after the load, so it has to take over the rows the cache already
    // holds.
    cache.AttachView(&view);
    EXPECT_EQ(Names(cache), (Strings{"AAA", "BBB", "CCC"})); // kept at start
    EXPECT_EQ(Names(view), (Strings{"AAA", "BBB", "CCC"}));

    // Painted in the deleted colour, or the modified colour when modified.
    ASSERT_TRUE(cache.SelectRow(1));
    EXPECT_EQ(cache.GetCellTextColor(0), 46018u);
    // Sends single events to the loaded cache, with no new Begin and ReplEnd around them.
    Feed feed(manager, cache);
    Firm modified = Make("BBB", '*');
    modified.modified = '*';
    // Id 2 is BBB, the second firm of the load.
    feed.Update(2, modified.Fields());
    ASSERT_TRUE(cache.SelectRow(1));
    // BBB is now both deleted and modified, and the modified colour, item 15, wins over the
    // deleted one, item 18.
    EXPECT_EQ(cache.GetCellTextColor(0), 46015u);
    ASSERT_TRUE(cache.SelectRow(0));
    EXPECT_EQ(cache.GetCellTextColor(0), 46005u);

    // Turned off: the cache is opened again and reads its rows anew without deleted firms.
    cache.SetShowDeleted(false);
    // One open is from the constructor and one from the switch. The view, constructed with false,
    // adds none.
    ASSERT_EQ(link.Opens().size(), 2u);
    // The ids start from 1 again. BBB uses up id 2 although it is left out, so CCC keeps id 3,
    // which the update below relies on.
    Load(cache, {Make("AAA"), Make("BBB", '*'), Make("CCC")});
    EXPECT_EQ(Names(cache), (Strings{"AAA", "CCC"}));
    EXPECT_EQ(Names(view), (Strings{"AAA", "CCC"}));
    // An update that marks a firm deleted removes it from the cache and from the view.
    RecordingListener listener(view);
    feed.Update(3, Make("CCC", '*').Fields());
    EXPECT_EQ(Names(cache), Strings{"AAA"});
    EXPECT_EQ(Names(view), Strings{"AAA"});
    // The view held AAA at 0 and CCC at 1. Its listener sees the server's update as a plain delete
    // of row 1.
    EXPECT_EQ(listener.Take(), Notices{"delete 1"});
    feed.Add(4, Make("DDD", 'Y').Fields()); // any mark but a blank is deleted
    EXPECT_EQ(Names(cache), Strings{"AAA"});
}

TEST_F(FirmCacheTest, ViewMatchesEveryTokenInTheSearchText)
{
    FilteredFirmCache cache(true, manager);
    FilteredFirmCache view(false, manager);
    // The mark '0' puts "Off" into this firm's search text, while BRKA keeps "On".
    Firm kazan = Make("CITX", ' ', '0');
    kazan.city = "Kazan";
    Load(cache, {Make("BRKA"), kazan});
    cache.AttachView(&view);
    // The filter is set on the cache but narrows the attached view. Letter case does not matter:
    // the tokens find "Kazan" and "Off".
    cache.SetFilterText(QStringLiteral("kazan off"));
    EXPECT_EQ(Names(view), Strings{"CITX"});
    // Blanks and the tab around the token are dropped. What is left, "@*", occurs in the connect
    // addresses of both firms.
    cache.SetFilterText(QStringLiteral("  @*\t"));
    EXPECT_EQ(Names(view), (Strings{"BRKA", "CITX"}));
    // Each firm has just one of the two tokens: BRKA has "On" but Moscow, CITX has Kazan but
    // "Off". Matching a single token would let both through.
    cache.SetFilterText(QStringLiteral("kazan on"));
    EXPECT_EQ(Names(view), Strings{});
    cache.DetachView();
}

TEST_F(FirmCacheTest, ExportReadsBack)
{
    FirmRow row(QStringLiteral("BRKA"), 12);
    row.phone = QStringLiteral("+7");
    row.properties = QStringLiteral("MM");
    row.full_name = QStringLiteral("Альфа");
    row.city = QStringLiteral("Moscow");
    row.connect_addresses = QStringLiteral("BRKA@*");
    // In the export only '*' counts as deleted; 'N' gives 0 like the blank. The cache's own rule
    // is wider, as the 'Y' firm above shows.
    for (char mark : {' ', '*', 'N'}) {
        row.deleted = mark;
        CFEDataObject out;
        row.ExportTo(out, nullptr);
        // Reads the written bytes into a second object, so the checks below cover the stored form
        // and not just the object that was filled.
        CFEDataObject in(out.WriteToGlobal());
        EXPECT_EQ(in.tableName, QStringLiteral("Firm"));
        EXPECT_TRUE(in.classTag.isEmpty());
        const char* names[] = {"id", "firm_name", "phone", "properties", "full_name", "city", "connect_addresses", "deleted"};
        // The types run parallel to the names above. The first and last columns are the ones read
        // back with GetInt below.
        const std::uint32_t types[] = {7, 18, 18, 18, 20, 18, 18, 7};
        ASSERT_EQ(in.GetColumnCount(), 8);
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(in.GetColumnName(i).toStdString(), names[i]);
            EXPECT_EQ(in.GetColumnType(i), types[i]);
        }
        QString text;
        // The arguments are column, then row: column 1 is firm_name.
        in.GetText(1, 0, text);
        EXPECT_EQ(text, QStringLiteral("BRKA"));
        in.GetText(4, 0, text);
        EXPECT_EQ(text, QStringLiteral("Альфа"));
        std::uint32_t value = 0;
        in.GetInt(0, 0, value);
        EXPECT_EQ(value, 12u);
        in.GetInt(7, 0, value);
        EXPECT_EQ(value, mark == '*' ? 1u : 0u) << mark;
    }
}

} // namespace
