// The alert record's archive form and its profile lists: golden bytes and profile text, round trips
// with hostile values, damaged items, and the levels of kinds 2 and 5.
#include "AlertItem.h"
#include "AlertsTestSupport.h"

#include "Profile.h"
#include "ProfileText.h"
#include "ProfileWriteGuard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using alertstest::ReadAll;
using alertstest::TempDir;
using alertstest::WriteAll;

// Both the golden bytes and the golden profile text are written for exactly these values, so a
// change here means changing both of them.
CAlertItem SmallDefinition()
{
    CAlertItem d;
    d.Type = 1;
    d.Enabled = 1;
    d.Issues.text = QStringLiteral("ABC");
    d.Firms.mode = FilterSelection::None;
    d.PriceMask = 6;
    d.Words = {QStringLiteral("x")};
    d.ShowMessage = 1;
    d.Option = 2;
    d.DropLevel.Value = QStringLiteral("5");
    d.DropLevel.Currency = QStringLiteral("USD");
    return d;
}

// Every field of both parts set, with texts an encoder could trip over.
CAlertItem FullDefinition()
{
    CAlertItem d;
    d.Type = 5;
    d.Enabled = 1;
    d.Issues.text = QStringLiteral("Group = \"one\"; [Alerts]");
    d.Issues.mode = FilterSelection::Group;
    // Outer spaces, a backslash sequence and a closing backslash would all be changed by a profile
    // writer that trims or unescapes plain text.
    d.Issues.items = {QStringLiteral("ABC"), QStringLiteral(" lead and trail "), QStringLiteral("\\x41\\")};
    // 300 characters do not fit the one-byte length and need the 16-bit form; the 70000 characters
    // among the words below need the 32-bit one.
    d.Firms.text = QString(300, QLatin1Char('F'));
    d.Sources.items = {QStringLiteral("RTR"), QString()};
    d.PriceMask = 7;
    d.Activity = 0x3F;
    d.SoundFile = QStringLiteral("/tmp/sounds/ding.WAV");
    // Contains line breaks, a zero character in the middle and a character outside the 16-bit
    // range, which takes two units. Code that stops at the first zero would lose the rest.
    d.MessageText = QStringLiteral("line one\r\nline two\tand a NUL ") + QChar(0) + QStringLiteral(" then \u00e9\u0416 ") +
                    QString::fromUtf16(u"\U0001F600");
    d.ShowMessage = 1;
    d.Option = 2;
    d.RiseLevel = {QStringLiteral("2"), QStringLiteral("%"), QStringLiteral("150"), AlertLevel::CurrentAsk, 1};
    d.DropLevel = {QStringLiteral("3.5"), QStringLiteral("EUR"), QStringLiteral("150.25"), AlertLevel::Close, 0};
    d.Words = {QStringLiteral("merger"), QString(), QString(70000, QChar(0x0436))};
    // Fired part: must not be stored.
    d.RowId = 77;
    // These fields are moved off their defaults on purpose; the round trip could not show that
    // they are dropped if they were still at their starting values.
    d.ActivationFlag = 1;
    d.PriceKind = 4;
    d.Rising = 1;
    d.Selected = 1;
    d.Title = QStringLiteral("title");
    d.ImageId = 1180;
    d.MaskId = 1181;
    d.TitleColor = 0xFF;
    d.CardRect = {1, 2, 3, 4};
    d.Lines.push_back(AlertCardLine{});
    d.FiredTime = PackedTime{2004, 12, 25, 14, 30, 0, 0};
    d.Message = QStringLiteral("msg");
    d.Firm = QStringLiteral("ALPHA");
    d.Price = QStringLiteral("1.5");
    d.Currency = QStringLiteral("USD");
    d.Quantity = QStringLiteral("1,000");
    d.TypeName = QStringLiteral("Gain");
    return d;
}

// An archive made from bytes reads, one made without them writes, and Serialize serves both
// directions. An AlertArchiveError passes through to the caller, which the tests of damaged data
// rely on.
CAlertItem Load(const std::vector<std::uint8_t>& bytes)
{
    AlertArchive archive(bytes);
    CAlertItem item;
    item.Serialize(archive);
    return item;
}

// The profile text of SmallDefinition, as existing profiles hold it.
const char16_t* const kSmallGolden =
    uR"(\01\01~`~\03A.B.C....~`~.\02..~`~....\06.......~`~.~`~.\01.~`~\01x.\01\02~`~.~`~.~`~...~`~\015.~`~\03U.S.D.~`~...)";

// Fixes the stored layout byte by byte. A string is FF FE FF, its length and then two bytes per
// character, low byte first. A selection is a text, one byte of mode and a 16-bit number of items.
// The two masks take four bytes each, while kind, enabled, show message, option and the two small
// fields of a level take one. Definitions already saved depend on this order.
TEST(AlertArchive, SmallDefinitionHasTheStoredBytes)
{
    const std::vector<std::uint8_t> expected = {
        0x01, 0x01,                                                             // kind, enabled
        0xFF, 0xFE, 0xFF, 0x03, 'A', 0, 'B', 0, 'C', 0, 0x00, 0x00, 0x00,       // issues: text, mode, no items
        0xFF, 0xFE, 0xFF, 0x00, 0x02, 0x00, 0x00,                               // firms: mode 2
        0xFF, 0xFE, 0xFF, 0x00, 0x00, 0x00, 0x00,                               // sources
        0x06, 0, 0, 0, 0, 0, 0, 0,                                              // price mask, activity
        0xFF, 0xFE, 0xFF, 0x00, 0xFF, 0xFE, 0xFF, 0x00,                         // sound, message text
        0x01, 0x00, 0xFF, 0xFE, 0xFF, 0x01, 'x', 0,                             // words
        0x01, 0x02,                                                             // show message, option
        0xFF, 0xFE, 0xFF, 0x00, 0xFF, 0xFE, 0xFF, 0x00, 0xFF, 0xFE, 0xFF, 0x00, 0x00, 0x00, // rise level
        0xFF, 0xFE, 0xFF, 0x01, '5', 0, 0xFF, 0xFE, 0xFF, 0x03, 'U', 0, 'S', 0, 'D', 0,    // drop level
        0xFF, 0xFE, 0xFF, 0x00, 0x00, 0x00,
    };
    EXPECT_EQ(AlertDefinitionBytes(SmallDefinition()), expected);
}

// Checks the lengths on both sides of each switch between the length forms, by writing the string
// and reading it back.
TEST(AlertArchive, StringLengthForms)
{
    struct Case {
        int length;
        std::vector<std::uint8_t> prefix;
    };
    // Up to 254 the length is one byte. From 255 on that byte is FF and a 16-bit length follows,
    // low byte first: 300 is 0x012C, stored as 2C 01. That form ends at 65533; for 65534 the
    // 16-bit field holds FF FF and a 32-bit length comes after it.
    const Case cases[] = {
        {0, {0xFF, 0xFE, 0xFF, 0x00}},
        {254, {0xFF, 0xFE, 0xFF, 0xFE}},
        {255, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0x00}},
        {300, {0xFF, 0xFE, 0xFF, 0xFF, 0x2C, 0x01}},
        {65533, {0xFF, 0xFE, 0xFF, 0xFF, 0xFD, 0xFF}},
        {65534, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        AlertArchive out;
        QString text(c.length, QLatin1Char('s'));
        out.String(text);
        const auto& bytes = out.Bytes();
        ASSERT_EQ(bytes.size(), c.prefix.size() + 2u * static_cast<std::size_t>(c.length)) << c.length;
        EXPECT_TRUE(std::equal(c.prefix.begin(), c.prefix.end(), bytes.begin())) << c.length;
        AlertArchive in(bytes);
        QString back;
        in.String(back);
        EXPECT_EQ(back, text) << c.length;
        // The reader has to stop exactly at the end, otherwise the next field of a real record
        // would start at the wrong byte.
        EXPECT_EQ(in.Remaining(), 0u);
    }
}

TEST(AlertArchive, ReadsNarrowStringsOfOlderArchives)
{
    // Without the FF FE FF mark the first byte is the length and each character takes one byte: 3,
    // then "abc". The second string starts at the next FF.
    AlertArchive in(std::vector<std::uint8_t>{0x03, 'a', 'b', 'c', 0xFF, 0x04, 0x01, 'x'});
    QString a;
    in.String(a);
    EXPECT_EQ(a, QStringLiteral("abc"));
    // 0xFF then a 16-bit length of 260 that the archive cannot hold.
    EXPECT_THROW(in.String(a), AlertArchiveError);
}

// The fired part is compared field by field, since DefinitionEquals speaks for the definition
// alone.
TEST(AlertArchive, FullDefinitionRoundTripKeepsTheDefinitionAndDropsTheFiredPart)
{
    const CAlertItem original = FullDefinition();
    const CAlertItem back = Load(AlertDefinitionBytes(original));
    EXPECT_TRUE(back.DefinitionEquals(original));
    EXPECT_EQ(back.MessageText, original.MessageText);
    EXPECT_EQ(back.Words[2].size(), 70000);
    // Gives the default card rectangle to compare with, so the test need not assume what that
    // default is.
    const CAlertItem fresh;
    EXPECT_EQ(back.RowId, 0);
    EXPECT_EQ(back.PriceKind, 0);
    EXPECT_TRUE(back.Title.isEmpty());
    EXPECT_TRUE(back.Lines.empty());
    EXPECT_EQ(back.CardRect, fresh.CardRect);
    EXPECT_EQ(back.FiredTime, PackedTime{});
    EXPECT_TRUE(back.TypeName.isEmpty());
}

// These fields are stored in one byte, so higher bits are lost without an error: 0x106 becomes 6,
// 258 becomes 2, 513 becomes 1 and 300 becomes 300 - 256 = 44. An Enabled of -1 comes back as 255,
// which is still not zero; code that compares it with 1 would see a difference.
TEST(AlertArchive, EightBitFieldsKeepTheirLowByte)
{
    CAlertItem d;
    d.Type = 0x106;
    d.Enabled = -1;
    d.Option = 258;
    d.Issues.mode = 513;
    d.RiseLevel.Reference = 300;
    const CAlertItem back = Load(AlertDefinitionBytes(d));
    EXPECT_EQ(back.Type, 6);
    EXPECT_EQ(back.Enabled, 255);
    EXPECT_EQ(back.Option, 2);
    EXPECT_EQ(back.Issues.mode, 1);
    EXPECT_EQ(back.RiseLevel.Reference, 44);
}

// A length read from the archive has to be checked against the bytes that are left before it is
// used; damaged data ends in AlertArchiveError.
TEST(AlertArchive, ShortOrLyingDataThrows)
{
    const std::vector<std::uint8_t> bytes = AlertDefinitionBytes(FullDefinition());
    // Every cut of the archive is refused, never read past its end.
    for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{5}, bytes.size() / 2, bytes.size() - 1}) {
        // A cut at 5 leaves kind, enabled and the FF FE FF of the first string without its length,
        // and the last cut drops a single byte from the end.
        std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_THROW(Load(cut), AlertArchiveError) << n;
    }
    // A string claiming four thousand million characters.
    std::vector<std::uint8_t> lying = {0x01, 0x01, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 'A', 0};
    EXPECT_THROW(Load(lying), AlertArchiveError);
    // A string list claiming 65535 strings with none there.
    std::vector<std::uint8_t> list = {0xFF, 0xFF};
    AlertArchive in(list);
    std::vector<QString> words;
    EXPECT_THROW(in.StringList(words), AlertArchiveError);
}

// ---- profile --------------------------------------------------------------------------------------

class AlertProfile : public ::testing::Test {
protected:
    // The fixture is built anew for each test, so every test starts in its own directory without a
    // profile.
    std::string Path() const { return dir.File("USER.ini"); }
    TempDir dir;
};

// Compares the stored text with the golden one, both through the profile reader and in the raw
// file, then loads it back.
TEST_F(AlertProfile, SavedDefinitionHasTheStoredProfileText)
{
    {
        // The inner block ends the guard before the profile is opened for reading.
        ProfileWriteGuard guard(Path());
        SaveAlertDefinitions({SmallDefinition()}, guard);
        ASSERT_FALSE(guard.IsFailed());
    }
    ProfileFile profile(Path());
    EXPECT_EQ(profile.GetString(u"Alerts", u"Alert_N"), u"1");
    EXPECT_EQ(profile.GetString(u"Alerts", u"Alert0"), std::u16string(kSmallGolden));
    // Reads the file without ProfileFile, so a mistake made alike in writing and reading could not
    // hide here.
    const std::string file = ReadAll(Path());
    EXPECT_NE(file.find("Alert0=" + QString::fromUtf16(kSmallGolden).toStdString()), std::string::npos) << file;

    std::vector<CAlertItem> back;
    LoadAlertDefinitions(back, profile);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_TRUE(back[0].DefinitionEquals(SmallDefinition()));
}

// The same path as above with difficult texts, in definitions as well as in groups; a default item
// goes along to show that empty fields survive too.
TEST_F(AlertProfile, HostileDefinitionsAndGroupsRoundTripThroughTheFile)
{
    std::vector<CAlertItem> defs = {FullDefinition(), SmallDefinition(), CAlertItem{}};
    std::vector<FilterSelection> groups(2);
    groups[0].text = QStringLiteral("=;[x]\\");
    groups[0].mode = FilterSelection::Group;
    groups[0].items = {QStringLiteral(" A "), QStringLiteral("\"B\""), QStringLiteral("\r\n")};
    groups[1].text = QStringLiteral("empty");
    {
        ProfileWriteGuard guard(Path());
        SaveAlertDefinitions(defs, guard);
        SaveAlertGroups(kFirmGroupPrefix, groups, guard);
        // Saving an empty list still writes its count, so IssueGroup_N is "0" and not missing.
        SaveAlertGroups(kIssueGroupPrefix, {}, guard);
    }
    ProfileFile profile(Path());
    std::vector<CAlertItem> back;
    LoadAlertDefinitions(back, profile);
    ASSERT_EQ(back.size(), defs.size());
    for (std::size_t i = 0; i < defs.size(); ++i) EXPECT_TRUE(back[i].DefinitionEquals(defs[i])) << i;
    std::vector<FilterSelection> groupsBack;
    LoadAlertGroups(kFirmGroupPrefix, groupsBack, profile);
    EXPECT_EQ(groupsBack, groups);
    // Filled beforehand to show that loading replaces the list: a count of 0 has to empty it.
    std::vector<FilterSelection> issues{FilterSelection(QStringLiteral("stale"))};
    LoadAlertGroups(kIssueGroupPrefix, issues, profile);
    EXPECT_TRUE(issues.empty());
    EXPECT_EQ(profile.GetString(u"Alerts", u"IssueGroup_N"), u"0");
}

// Three definitions are stored and the middle one is spoiled in a different way on each pass; its
// neighbours must load, in order, every time.
TEST_F(AlertProfile, DamagedItemsAreSkippedAndTheOthersLoad)
{
    std::u16string good0, good2;
    CAlertItem a = SmallDefinition();
    CAlertItem c = SmallDefinition();
    c.Issues.text = QStringLiteral("XYZ");
    BinaryToProfileText(good0, AlertDefinitionBytes(a));
    BinaryToProfileText(good2, AlertDefinitionBytes(c));
    std::u16string cut;
    const auto bytes = AlertDefinitionBytes(a);
    // A definition ends with an empty string of four bytes and two single bytes. Without the last
    // three, the string's mark is left with no length behind it.
    BinaryToProfileText(cut, std::span<const std::uint8_t>(bytes.data(), bytes.size() - 3));
    const std::u16string damaged[] = {
        u"",                      // missing value
        u"\\zz\\01",              // does not decode
        cut,                      // short
        uR"(\01\01~`~~~~~~~A.)",  // a string longer than the value
    };
    for (const std::u16string& middle : damaged) {
        ProfileFile profile(Path());
        // On the first pass there is no section to delete, so either result is accepted.
        ASSERT_TRUE(profile.DeleteSection(u"Alerts") || true);
        ASSERT_TRUE(profile.WriteString(u"Alerts", u"Alert_N", u"3"));
        ASSERT_TRUE(profile.WriteString(u"Alerts", u"Alert0", good0));
        // The first entry stands for a key that is not there at all, so the key is deleted rather
        // than written as an empty value.
        if (middle.empty()) ASSERT_TRUE(profile.DeleteKey(u"Alerts", u"Alert1"));
        else ASSERT_TRUE(profile.WriteString(u"Alerts", u"Alert1", middle));
        ASSERT_TRUE(profile.WriteString(u"Alerts", u"Alert2", good2));
        // The item already in the list must go: two definitions are expected in the end, not
        // three.
        std::vector<CAlertItem> back{CAlertItem{}};
        LoadAlertDefinitions(back, profile);
        // The count says 3 but two load, and they move up: XYZ was stored as Alert2 and is now at
        // index 1.
        ASSERT_EQ(back.size(), 2u) << QString::fromStdU16String(middle).toStdString();
        EXPECT_EQ(back[0].Issues.text, QStringLiteral("ABC"));
        EXPECT_EQ(back[1].Issues.text, QStringLiteral("XYZ"));
    }
}

// Alert0 holds a good definition all the time, yet with a count of zero, below zero or not a
// number nothing is loaded. The count rules, not the keys that happen to exist.
TEST_F(AlertProfile, CountKeyDecidesTheList)
{
    ProfileFile profile(Path());
    std::vector<CAlertItem> back{CAlertItem{}};
    LoadAlertDefinitions(back, profile); // no file, no key
    EXPECT_TRUE(back.empty());
    std::u16string text;
    BinaryToProfileText(text, AlertDefinitionBytes(SmallDefinition()));
    ASSERT_TRUE(profile.WriteString(u"Alerts", u"Alert0", text));
    for (const char16_t* count : {u"0", u"-4", u"many"}) {
        ASSERT_TRUE(profile.WriteString(u"Alerts", u"Alert_N", count));
        LoadAlertDefinitions(back, profile);
        EXPECT_TRUE(back.empty());
    }
}

TEST_F(AlertProfile, ShrinkingListLeavesOldKeysThatTheNextLoadIgnores)
{
    std::vector<CAlertItem> five(5, SmallDefinition());
    {
        ProfileWriteGuard guard(Path());
        SaveAlertDefinitions(five, guard);
        // The second save rewrites the count and the first two items and does not delete Alert2 to
        // Alert4. Code that went by existing keys instead of the count would bring the removed
        // definitions back.
        SaveAlertDefinitions({SmallDefinition(), CAlertItem{}}, guard);
    }
    ProfileFile profile(Path());
    EXPECT_EQ(profile.GetString(u"Alerts", u"Alert_N"), u"2");
    for (const char16_t* key : {u"Alert2", u"Alert3", u"Alert4"})
        EXPECT_EQ(profile.GetString(u"Alerts", key), std::u16string(kSmallGolden));
    std::vector<CAlertItem> back;
    LoadAlertDefinitions(back, profile);
    EXPECT_EQ(back.size(), 2u);
}

// Once the guard is marked as failed, saving leaves the profile untouched; not even an empty
// section or a count appears.
TEST_F(AlertProfile, FailedGuardWritesNothing)
{
    ProfileWriteGuard guard(Path());
    guard.MarkFailed();
    SaveAlertDefinitions({SmallDefinition()}, guard);
    EXPECT_FALSE(ProfileFile(Path()).HasSection(u"Alerts"));
}

// ---- levels ---------------------------------------------------------------------------------------

TEST(AlertLevelCompute, GainsLossesAndLevels)
{
    // direction is +1 for a gain over the base price, -1 for a loss below it and 0 for a level
    // that stands by itself.
    struct Case {
        AlertLevel level;
        int direction;
        bool ok;
        const char* price;
    };
    // As a percentage, 2 means 2% of 150, which is 3, so the results are 153 and 147; as an
    // amount, 3 leads to the same two prices. With direction 0 the value is the result and no base
    // is needed. A missing value or base fails, and so does 150 - 200, which would be below zero.
    // Text that is no number counts as zero and succeeds.
    const Case cases[] = {
        {{QStringLiteral("2"), {}, QStringLiteral("150"), 0, 1}, +1, true, "153.00000"},
        {{QStringLiteral("2"), {}, QStringLiteral("150"), 0, 1}, -1, true, "147.00000"},
        {{QStringLiteral("3"), {}, QStringLiteral("150"), 0, 0}, +1, true, "153.00000"},
        {{QStringLiteral("3"), {}, QStringLiteral("150"), 0, 0}, -1, true, "147.00000"},
        {{QStringLiteral("100.25"), {}, {}, 0, 0}, 0, true, "100.25000"},
        {{QStringLiteral("abc"), {}, {}, 0, 0}, 0, true, "0.00000"},        // does not parse: zero
        {{{}, {}, QStringLiteral("150"), 0, 1}, +1, false, "0.00000"},     // no value
        {{{}, {}, {}, 0, 0}, 0, false, "0.00000"},
        {{QStringLiteral("2"), {}, {}, 0, 1}, +1, false, "0.00000"},       // no base price
        {{QStringLiteral("200"), {}, QStringLiteral("150"), 0, 0}, -1, false, "0.00000"}, // below zero
    };
    for (const Case& c : cases) {
        BcdValue result;
        EXPECT_EQ(c.level.Compute(result, BCD_PRICE, c.direction), c.ok) << c.level.Value.toStdString();
        // Checked for failures too: the result is then zero, not a half-finished figure.
        EXPECT_EQ(BcdToString(result.data(), BCD_PRICE), c.price) << c.level.Value.toStdString();
    }
}

} // namespace
