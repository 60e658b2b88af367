#include "CodePage.h"
#include "Profile.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <thread>

namespace {

// A profile as a Windows program leaves it: CRLF, mixed-case names, quoted values, comments, blanks
// around names and values, a section this program does not know.
const char16_t kWindowsProfile[] =
    u"; settings of the workstation\r\n"
    u"[Login]\r\n"
    u"Name1=FIRM01\r\n"
    u"  NAME3 =  trader7  \r\n"
    u"LocalLogin=1\r\n"
    u"\r\n"
    u"[TabUpWnd]\r\n"
    u"VisibleTabs='Market Minder,Trades'\r\n"
    u"Title=\"  quoted blanks  \"\r\n"
    u"Mixed=\"left only\r\n"
    u"; keep this comment\r\n"
    u"\r\n"
    u"[SomethingElse]\r\n"
    u"Foreign=\u041f\u0440\u0438\u0432\u0435\u0442\r\n"
    u"[time]\r\n"
    u"Delta=-3600\r\n";

class ProfileTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string path = dir.File("USER.ini");
};

struct ReadCase {
    const char16_t* section;
    const char16_t* key;
    const char16_t* expected; // null: missing (default returned)
};

void CheckReads(const std::string& path)
{
    const ReadCase cases[] = {
        {u"Login", u"Name1", u"FIRM01"},
        {u"LOGIN", u"name1", u"FIRM01"},
        {u"login", u"Name3", u"trader7"},
        {u"TabUpWnd", u"VisibleTabs", u"Market Minder,Trades"},
        {u"TabUpWnd", u"Title", u"  quoted blanks  "},
        {u"TabUpWnd", u"Mixed", u"\"left only"},
        {u"SOMETHINGELSE", u"foreign", u"\u041f\u0440\u0438\u0432\u0435\u0442"},
        {u"Time", u"Delta", u"-3600"},
        {u"Login", u"Missing", nullptr},
        {u"Nowhere", u"Name1", nullptr},
        {u"TabUpWnd", u"; keep this comment", nullptr},
    };
    ProfileFile f(path);
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.section) + "/" + Utf16ToUtf8(c.key));
        EXPECT_EQ(f.GetString(c.section, c.key, u"<def>"), c.expected ? c.expected : u"<def>");
    }
    EXPECT_EQ(f.GetInt(u"TIME", u"delta", 0), -3600);
    EXPECT_EQ(f.GetInt(u"Login", u"LocalLogin", 0), 1);
    EXPECT_EQ(f.GetSectionNames(),
              (std::vector<std::u16string>{u"Login", u"TabUpWnd", u"SomethingElse", u"time"}));
}

TEST_F(ProfileTest, ReadsWindowsMadeProfileInUtf8)
{
    WriteBytes(path, Utf16ToUtf8(kWindowsProfile));
    CheckReads(path);
    EXPECT_EQ(ProfileFile(path).Encoding(), ProfileEncoding::Utf8);
}

TEST_F(ProfileTest, ReadsWindowsMadeProfileInUtf16WithBom)
{
    WriteBytes(path, Utf16LeWithBom(kWindowsProfile));
    CheckReads(path);
    EXPECT_EQ(ProfileFile(path).Encoding(), ProfileEncoding::Utf16LE);
}

TEST_F(ProfileTest, ReadsWindowsMadeProfileInCodePage)
{
    WriteBytes(path, WideToNarrow(kWindowsProfile, "CP1251"));
    CheckReads(path);
    EXPECT_EQ(ProfileFile(path).Encoding(), ProfileEncoding::CodePage);
}

// One write of each kind on the Windows profile: an existing key (other spelling), a new key in an
// existing section, a new section. Everything else - comments, unknown sections, CRLF - stays byte
// for byte.
const char16_t kAfterWrites[] =
    u"; settings of the workstation\r\n"
    u"[Login]\r\n"
    u"Name1=FIRM02\r\n"
    u"  NAME3 =  trader7  \r\n"
    u"LocalLogin=1\r\n"
    u"\r\n"
    u"[TabUpWnd]\r\n"
    u"VisibleTabs='Market Minder,Trades'\r\n"
    u"Title=\"  quoted blanks  \"\r\n"
    u"Mixed=\"left only\r\n"
    u"Added=yes\r\n"
    u"; keep this comment\r\n"
    u"\r\n"
    u"[SomethingElse]\r\n"
    u"Foreign=\u041f\u0440\u0438\u0432\u0435\u0442\r\n"
    u"[time]\r\n"
    u"Delta=-3600\r\n"
    u"\r\n"
    u"[New]\r\n"
    u"Count=42\r\n";

void ApplyWrites(const std::string& path)
{
    ProfileFile f(path);
    ASSERT_TRUE(f.WriteString(u"login", u"NAME1", u"FIRM02"));
    ASSERT_TRUE(f.WriteString(u"TabUpWnd", u"Added", u"yes"));
    ASSERT_TRUE(f.WriteInt(u"New", u"Count", 42));
}

TEST_F(ProfileTest, WriteKeepsCommentsUnknownSectionsAndCrlfInUtf8)
{
    WriteBytes(path, Utf16ToUtf8(kWindowsProfile));
    ApplyWrites(path);
    EXPECT_EQ(ReadBytes(path), Utf16ToUtf8(kAfterWrites));
}

TEST_F(ProfileTest, WriteKeepsUtf16WithBom)
{
    WriteBytes(path, Utf16LeWithBom(kWindowsProfile));
    ApplyWrites(path);
    EXPECT_EQ(ReadBytes(path), Utf16LeWithBom(kAfterWrites));
}

TEST_F(ProfileTest, WriteKeepsCodePage)
{
    WriteBytes(path, WideToNarrow(kWindowsProfile, "CP1251"));
    ApplyWrites(path);
    EXPECT_EQ(ReadBytes(path), WideToNarrow(kAfterWrites, "CP1251"));
}

TEST_F(ProfileTest, CodePageFileTurnsUtf8RatherThanLoseACharacter)
{
    WriteBytes(path, WideToNarrow(u"[A]\r\nName=\u0418\u0432\u0430\u043d\r\n", "CP1251"));
    ProfileFile f(path);
    ASSERT_TRUE(f.WriteString(u"A", u"Japanese", u"\u65e5\u672c"));
    EXPECT_EQ(ReadBytes(path), Utf16ToUtf8(u"[A]\r\nName=\u0418\u0432\u0430\u043d\r\nJapanese=\u65e5\u672c\r\n"));
    EXPECT_EQ(f.GetString(u"A", u"Name"), u"\u0418\u0432\u0430\u043d");
}

TEST_F(ProfileTest, NewFileIsUtf8)
{
    ProfileFile f(path);
    ASSERT_TRUE(f.WriteString(u"Alerts", u"Name", u"\u0410\u043b\u0435\u0440\u0442"));
    ASSERT_TRUE(f.WriteString(u"Alerts", u"Order", u"3"));
    EXPECT_EQ(ReadBytes(path), Utf16ToUtf8(u"[Alerts]\nName=\u0410\u043b\u0435\u0440\u0442\nOrder=3\n"));
}

TEST_F(ProfileTest, LastLineWithoutEndingGetsOneBeforeAnAddedLine)
{
    WriteBytes(path, "[A]\r\nx=1");
    ASSERT_TRUE(ProfileFile(path).WriteString(u"A", u"y", u"2"));
    EXPECT_EQ(ReadBytes(path), "[A]\r\nx=1\r\ny=2\r\n");
}

TEST_F(ProfileTest, NullValueDeletesKeyAndNullKeyDeletesSection)
{
    WriteBytes(path, "[A]\nx=1\ny=2\n[B]\nz=3\n[a]\nw=4\n");
    ASSERT_TRUE(WritePrivateProfileStringW(u"a", u"X", nullptr, Utf8ToUtf16(path)));
    EXPECT_EQ(ReadBytes(path), "[A]\ny=2\n[B]\nz=3\n[a]\nw=4\n");
    // Every section of the name goes, so that the later duplicate does not show through.
    ASSERT_TRUE(WritePrivateProfileStringW(u"A", nullptr, nullptr, Utf8ToUtf16(path)));
    EXPECT_EQ(ReadBytes(path), "[B]\nz=3\n");
    // Deleting what is not there changes nothing and is no failure.
    EXPECT_TRUE(WritePrivateProfileStringW(u"Gone", nullptr, nullptr, Utf8ToUtf16(path)));
    EXPECT_TRUE(WritePrivateProfileStringW(u"B", u"none", nullptr, Utf8ToUtf16(path)));
    EXPECT_EQ(ReadBytes(path), "[B]\nz=3\n");
}

TEST_F(ProfileTest, FirstOfDuplicateSectionsAndKeysWins)
{
    WriteBytes(path, "[A]\nk=first\nK=second\n[a]\nk=third\n");
    ProfileFile f(path);
    EXPECT_EQ(f.GetString(u"A", u"k"), u"first");
    ASSERT_TRUE(f.WriteString(u"A", u"K", u"new"));
    EXPECT_EQ(ReadBytes(path), "[A]\nk=new\nK=second\n[a]\nk=third\n");
}

TEST_F(ProfileTest, ValuesCannotBreakTheLineStructure)
{
    ProfileFile f(path);
    ASSERT_TRUE(f.WriteString(u"A", u"k", u"one\r\n[Injected]\nevil=1"));
    EXPECT_FALSE(f.HasSection(u"Injected"));
    EXPECT_EQ(f.GetString(u"A", u"k"), u"one  [Injected] evil=1");
}

TEST(ProfileIntTest, ReadsLikeTheWindowsFunction)
{
    struct Case {
        const char16_t* text;
        std::optional<int> value;
    } cases[] = {
        {u"42", 42},          {u"-7", -7},          {u"+5", 5},
        {u"12abc", 12},       {u" 9 ", 9},          {u"0", 0},
        {u"abc", std::nullopt}, {u"", std::nullopt}, {u"-", std::nullopt},
        {u"4294967295", -1},  {u"2147483648", -2147483647 - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.text));
        EXPECT_EQ(ParseProfileInt(c.text), c.value);
    }
}

// As the Windows function: the default only for a missing key (or one with nothing after "="); a
// present value reads its sign and leading digits as far as they go, and 0 when it has none.
TEST_F(ProfileTest, IntegerDefaultsAndQuotedNumbers)
{
    WriteBytes(path, "[N]\nq='13'\nbad=abc\nempty=\nquotedEmpty=\"\"\nsigned=-12x5\nplus=+7 apples\n"
                     "sign=-\nblank=  \n");
    struct Case {
        const char16_t* key;
        int value;
    } cases[] = {
        {u"q", 13},      {u"bad", 0},  {u"signed", -12}, {u"plus", 7},        {u"sign", 0},
        {u"empty", -1},  {u"blank", -1}, {u"quotedEmpty", -1}, {u"missing", -1},
    };
    ProfileFile f(path);
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.key));
        EXPECT_EQ(f.GetInt(u"N", c.key, -1), c.value);
        EXPECT_EQ(GetPrivateProfileIntW(u"n", c.key, -1, Utf8ToUtf16(path)), c.value);
        EXPECT_EQ(GetPrivateProfileIntA("N", Utf16ToUtf8(c.key), -1, path), c.value);
    }
    EXPECT_EQ(f.GetInt(u"Nowhere", u"q", 5), 5);
    ASSERT_TRUE(f.WriteInt(u"N", u"neg", -2147483647 - 1));
    EXPECT_EQ(f.GetString(u"N", u"neg"), u"-2147483648");
}

// A default comes back without its trailing blanks (a found value is trimmed anyway), in every form;
// its first character stays, so a one-blank default is kept.
TEST_F(ProfileTest, DefaultLosesItsTrailingBlanks)
{
    WriteBytes(path, "[A]\nk=value\n");
    const std::u16string file = Utf8ToUtf16(path);
    struct Case {
        const char16_t* def;
        const char16_t* expected;
    } cases[] = {
        {u"default  ", u"default"}, {u"  lead", u"  lead"}, {u"in side ", u"in side"},
        {u"   ", u" "},             {u" ", u" "},           {u"", u""},             {u"tab\t", u"tab\t"},
    };
    ProfileFile f(path);
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.def));
        EXPECT_EQ(f.GetString(u"A", u"missing", c.def), c.expected);
        EXPECT_EQ(f.GetString(u"None", u"k", c.def), c.expected);
        EXPECT_EQ(GetPrivateProfileStringW(u"A", u"missing", c.def, file), c.expected);
        char16_t buf[32];
        EXPECT_EQ(GetPrivateProfileStringW(u"A", u"missing", c.def, buf, 32, file), std::u16string(c.expected).size());
        EXPECT_EQ(std::u16string(buf), c.expected);
        EXPECT_EQ(GetPrivateProfileStringA("A", "missing", Utf16ToUtf8(c.def), path), Utf16ToUtf8(c.expected));
    }
    EXPECT_EQ(f.GetString(u"A", u"k", u"default  "), u"value");
}

// A lone CR ends a line as LF and CR LF do: a file with CR endings reads whole, and a write puts the
// new key in its own section (a Windows reader would otherwise find it under the next one), keeping
// each line's ending; an added line takes the file's first ending.
TEST_F(ProfileTest, LoneCrEndsALine)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::string written; // after writing [A] new=4
    } cases[] = {
        {"CR", "[A]\rk=1\r[B]\rk=2\r", "[A]\rk=1\rnew=4\r[B]\rk=2\r"},
        {"CR without a last one", "[A]\rk=1\r[B]\rk=2", "[A]\rk=1\rnew=4\r[B]\rk=2"},
        {"mixed", "[A]\r\nk=1\r[B]\nk=2\r\n", "[A]\r\nk=1\rnew=4\r\n[B]\nk=2\r\n"},
        {"CR CR LF", "[A]\r\r\nk=1\r\n[B]\r\nk=2\r\n", "[A]\r\r\nk=1\r\nnew=4\r[B]\r\nk=2\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir own;
        const std::string file = own.File("USER.ini");
        WriteBytes(file, c.bytes);
        ProfileFile f(file);
        EXPECT_EQ(f.GetString(u"A", u"k"), u"1");
        EXPECT_EQ(f.GetString(u"B", u"k"), u"2");
        EXPECT_EQ(f.GetSectionNames(), (std::vector<std::u16string>{u"A", u"B"}));
        ASSERT_TRUE(f.WriteString(u"A", u"new", u"4"));
        EXPECT_EQ(ReadBytes(file), c.written);
        EXPECT_EQ(f.GetString(u"B", u"new", u"none"), u"none");
    }
}

// What each kind of line in a section gives in the two listings, as the Windows functions give it:
// a key listing holds only lines with "=", a section read also lines without one (as their text);
// blank lines and ";" comments are in neither. File order and case-equal duplicates stay.
TEST_F(ProfileTest, SectionAndKeyListings)
{
    struct Case {
        const char* line;
        const char16_t* key;        // in the key listing; null: not listed
        const char16_t* entryKey;   // in the section read; null: not listed
        const char16_t* entryValue; // a line without "=" is all value: it names no key
    } cases[] = {
        {"A = 1;2; ", u"A", u"A", u"1;2;"},
        {"; note", nullptr, nullptr, nullptr},
        {"b='x'", u"b", u"b", u"'x'"},
        {"  not a key ", nullptr, u"", u"not a key"},
        {"# hash line", nullptr, u"", u"# hash line"},
        {"// slash comment", nullptr, u"", u"// slash comment"},
        {"", nullptr, nullptr, nullptr},
        {"  \t ", nullptr, nullptr, nullptr},
        {"#x=1", u"#x", u"#x", u"1"},
        {"empty=", u"empty", u"empty", u""},
        {"\vvt\t=\v v \v", u"vt", u"vt", u"v"},
        {"a=dup", u"a", u"a", u"dup"},
    };
    std::string bytes = "[S]\r\n";
    std::vector<std::u16string> keys;
    ProfileLines entries;
    for (const Case& c : cases) {
        bytes += std::string(c.line) + "\r\n";
        if (c.key)
            keys.emplace_back(c.key);
        if (c.entryKey)
            entries.emplace_back(c.entryKey, c.entryValue);
    }
    bytes += "[T]\r\n[s]\r\nlater=1\r\n[U]\r\n";
    WriteBytes(path, bytes);

    ProfileFile f(path);
    EXPECT_EQ(f.GetKeyNames(u"s"), keys);
    EXPECT_EQ(f.GetSection(u"s"), entries);
    EXPECT_EQ(GetPrivateProfileSectionW(u"S", Utf8ToUtf16(path)), entries);
    EXPECT_EQ(f.GetSectionNames(), (std::vector<std::u16string>{u"S", u"T", u"s", u"U"}));
    EXPECT_EQ(GetPrivateProfileSectionNamesW(Utf8ToUtf16(path)), f.GetSectionNames());
    EXPECT_TRUE(f.GetSection(u"T").empty());
    EXPECT_TRUE(f.GetKeyNames(u"T").empty());
    EXPECT_TRUE(f.HasSection(u"T"));
    EXPECT_TRUE(f.GetSection(u"none").empty());
    // Reading a key still finds the first of duplicates, and a line without "=" holds no value.
    EXPECT_EQ(f.GetString(u"S", u"a"), u"1;2;");
    EXPECT_EQ(f.GetString(u"S", u"not a key", u"def"), u"def");
}

// A vertical tab around a name or value is trimmed like a space or a tab; inside it stays.
TEST_F(ProfileTest, VerticalTabIsABlank)
{
    WriteBytes(path, "[\vS\v]\n\v\tk\v=\v 12\v \n q = \v'\vin\v'\v\nmid=a\vb\n");
    ProfileFile f(path);
    EXPECT_EQ(f.GetString(u"S", u"k"), u"12");
    EXPECT_EQ(f.GetInt(u"S", u"k", -1), 12);
    EXPECT_EQ(f.GetString(u"S", u"q"), u"\vin\v");
    EXPECT_EQ(f.GetString(u"S", u"mid"), u"a\vb");
}

TEST_F(ProfileTest, NoLengthLimit)
{
    std::u16string longKey(5000, u'k');
    std::u16string longValue(300000, u'v');
    longValue[123456] = u'\u0416';
    ProfileFile f(path);
    ASSERT_TRUE(f.WriteString(u"Big", longKey, longValue));
    EXPECT_EQ(ProfileFile(path).GetString(u"big", longKey), longValue);
}

TEST_F(ProfileTest, BufferFormCutsAtSizeMinusOne)
{
    WriteBytes(path, "[A]\nk=abcdef\n");
    std::u16string file = Utf8ToUtf16(path);
    char16_t buf[4];
    EXPECT_EQ(GetPrivateProfileStringW(u"A", u"k", nullptr, buf, 4, file), 3u);
    EXPECT_EQ(std::u16string(buf), u"abc");
    EXPECT_EQ(GetPrivateProfileStringW(u"A", u"none", nullptr, buf, 4, file), 0u);
    EXPECT_EQ(std::u16string(buf), u"");
    EXPECT_EQ(GetPrivateProfileStringW(u"A", u"none", u"xy", buf, 4, file), 2u);
    EXPECT_EQ(std::u16string(buf), u"xy");
}

TEST_F(ProfileTest, NarrowFormsUseTheCodePage)
{
    // The messaging configuration file is read and written with code-page text.
    WriteBytes(path, "[RESDLL]\r\nDLLNAME=QelRes.dll\r\n");
    EXPECT_EQ(GetPrivateProfileStringA("resdll", "dllname", "x", path), "QelRes.dll");
    EXPECT_EQ(GetPrivateProfileStringA("RESDLL", "missing", "QelRes.dll", path), "QelRes.dll");
    ASSERT_TRUE(WritePrivateProfileStringA("COMMSERV", "LOGFILE", "\xCB\xEE\xE3", path)); // "Лог" in CP1251
    EXPECT_EQ(GetPrivateProfileStringW(u"COMMSERV", u"LOGFILE", u"", Utf8ToUtf16(path)), u"\u041b\u043e\u0433");
    EXPECT_EQ(GetPrivateProfileIntA("COMMSERV", "missing", 7, path), 7);
}

TEST_F(ProfileTest, SeesChangesMadeByOthers)
{
    ProfileFile f(path);
    ASSERT_TRUE(f.WriteString(u"A", u"k", u"ours"));
    EXPECT_EQ(f.GetString(u"A", u"k"), u"ours");
    WriteBytes(path, "[A]\nk=theirs, and longer\n");
    EXPECT_EQ(f.GetString(u"A", u"k"), u"theirs, and longer");
    std::filesystem::remove(path);
    EXPECT_EQ(f.GetString(u"A", u"k", u"gone"), u"gone");
}

TEST_F(ProfileTest, WriteFailureLeavesFileAndMemoryUnchanged)
{
    // A folder that cannot hold the temporary file: the profile path sits under a missing folder.
    ProfileFile missing(dir.File("no/such/folder/USER.ini"));
    EXPECT_FALSE(missing.WriteString(u"A", u"k", u"v"));
    EXPECT_EQ(missing.GetString(u"A", u"k", u"none"), u"none");

    // A folder where the file should be: the rename over it fails.
    std::filesystem::create_directory(dir.File("ASDIR.ini"));
    std::filesystem::create_directory(dir.File("ASDIR.ini/inside"));
    ProfileFile asDir(dir.File("ASDIR.ini"));
    EXPECT_FALSE(asDir.WriteString(u"A", u"k", u"v"));
    EXPECT_EQ(asDir.GetString(u"A", u"k", u"none"), u"none");
    for (auto& e : std::filesystem::directory_iterator(dir.Path()))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

// A read-only profile (no write permission bit, as the Windows read-only attribute) is never
// replaced, though the folder would allow the rename: every write reports failure and leaves the
// file, its mode and the folder as they were. This holds also for a user no permission stops.
TEST_F(ProfileTest, ReadOnlyProfileIsNeverReplaced)
{
    const std::string before = "[A]\nk=1\n";
    WriteBytes(path, before);
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                           std::filesystem::perms::others_read);
    const std::string link = dir.File("LINK.ini");
    std::filesystem::create_symlink(path, link);
    const std::u16string file = Utf8ToUtf16(path);
    struct Case {
        const char* name;
        std::function<bool()> write;
    } cases[] = {
        {"WriteString", [&] { return ProfileFile(path).WriteString(u"A", u"k", u"2"); }},
        {"new key", [&] { return ProfileFile(path).WriteString(u"A", u"n", u"2"); }},
        {"WriteInt", [&] { return ProfileFile(path).WriteInt(u"B", u"k", 2); }},
        {"DeleteKey", [&] { return ProfileFile(path).DeleteKey(u"A", u"k"); }},
        {"DeleteSection", [&] { return ProfileFile(path).DeleteSection(u"A"); }},
        {"WritePrivateProfileStringW", [&] { return WritePrivateProfileStringW(u"A", u"k", u"2", file); }},
        {"WritePrivateProfileStringA", [&] { return WritePrivateProfileStringA("A", "k", "2", path); }},
        {"through a link", [&] { return ProfileFile(link).WriteString(u"A", u"k", u"2"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.write());
        EXPECT_EQ(ReadBytes(path), before);
        EXPECT_EQ(ProfileFile(path).GetString(u"A", u"k"), u"1");
        EXPECT_EQ(std::filesystem::status(path).permissions(),
                  std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                      std::filesystem::perms::others_read);
        EXPECT_TRUE(std::filesystem::is_symlink(link));
    }
    for (auto& e : std::filesystem::directory_iterator(dir.Path()))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
    // Writable again: writes go through.
    std::filesystem::permissions(path, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
    EXPECT_TRUE(ProfileFile(path).WriteString(u"A", u"k", u"2"));
    EXPECT_EQ(ReadBytes(path), "[A]\nk=2\n");
}

// The pid of a process that has ended.
pid_t DeadPid()
{
    pid_t child = fork();
    if (child == 0)
        _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    return child;
}

// Temporary files a killed write left beside the profile go when the profile is first opened in a
// run; a live writer's file, other profiles' files, links and other names stay.
TEST_F(ProfileTest, StaleTempFilesGoWhenTheProfileIsOpened)
{
    const std::string dead = std::to_string(DeadPid());
    const std::string live = "1"; // init: always running
    WriteBytes(path, "[A]\nk=1\n");
    const std::string outside = dir.File("outside.txt");
    WriteBytes(outside, "keep");
    struct Case {
        std::string name;
        bool removed;
    } cases[] = {
        {".USER.ini.tmp-" + dead + "-0-12345", true},
        {".USER.ini.tmp-" + dead + "-17-9", true},
        {".USER.ini.tmp-" + live + "-0-12345", false},            // its writer may be at work
        {".OTHER.ini.tmp-" + dead + "-0-12345", false},           // another profile's
        {".USER.ini.tmp-" + dead + "-0", false},                  // not the writer's form
        {".USER.ini.tmp-" + dead + "-0-12345.bak", false},
        {".USER.ini.tmp-x" + dead + "-0-1", false},
        {"USER.ini.tmp-" + dead + "-0-12345", false},
        {".USER.ini.tmp-" + dead + "-1-1-link", false},
    };
    for (const Case& c : cases)
        WriteBytes(dir.File(c.name), std::string(1000, 'x'));
    // A link of the writer's form is never followed nor removed.
    const std::string linkName = ".USER.ini.tmp-" + dead + "-2-2";
    std::filesystem::create_symlink(outside, dir.File(linkName));

    ProfileFile f(path); // the first open of this profile in this run
    EXPECT_EQ(f.GetString(u"A", u"k"), u"1");
    for (const Case& c : cases)
        EXPECT_EQ(std::filesystem::exists(dir.File(c.name)), !c.removed) << c.name;
    EXPECT_TRUE(std::filesystem::is_symlink(dir.File(linkName)));
    EXPECT_EQ(ReadBytes(outside), "keep");
    EXPECT_EQ(ReadBytes(path), "[A]\nk=1\n");
}

TEST_F(ProfileTest, KeepsPermissionsOfTheFile)
{
    WriteBytes(path, "[A]\nk=1\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    ASSERT_TRUE(ProfileFile(path).WriteString(u"A", u"k", u"2"));
    EXPECT_EQ(std::filesystem::status(path).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(ProfileTest, WritersOnSeveralThreadsLoseNothing)
{
    constexpr int kThreads = 6, kKeys = 15;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int k = 0; k < kKeys; ++k) {
                ProfileFile f(path);
                std::u16string sec = u"T" + Utf8ToUtf16(std::to_string(t));
                std::u16string key = u"K" + Utf8ToUtf16(std::to_string(k));
                EXPECT_TRUE(f.WriteInt(sec, key, t * 1000 + k));
                EXPECT_EQ(f.GetInt(sec, key, -1), t * 1000 + k);
            }
        });
    for (auto& th : threads)
        th.join();
    ProfileFile f(path);
    for (int t = 0; t < kThreads; ++t)
        for (int k = 0; k < kKeys; ++k)
            EXPECT_EQ(f.GetInt(u"T" + Utf8ToUtf16(std::to_string(t)), u"K" + Utf8ToUtf16(std::to_string(k)), -1),
                      t * 1000 + k);
}

void ExpectWhole(const std::string& path, std::size_t length)
{
    ProfileFile f(path);
    EXPECT_EQ(f.GetString(u"Head", u"Marker"), u"begin");
    EXPECT_EQ(f.GetString(u"Tail", u"Marker"), u"end");
    std::u16string value = f.GetString(u"Data", u"Value");
    ASSERT_EQ(value.size(), length);
    EXPECT_EQ(value.find_first_not_of(value[0]), std::u16string::npos);
}

// A writer killed at any moment leaves the old or the new profile, never a mix.
TEST_F(ProfileTest, KilledWriterNeverLeavesATornFile)
{
    // Larger than one write of the file by far, so a torn write would show.
    constexpr std::size_t kLength = 120000;
    {
        ProfileFile f(path);
        ASSERT_TRUE(f.WriteString(u"Head", u"Marker", u"begin"));
        ASSERT_TRUE(f.WriteString(u"Data", u"Value", std::u16string(kLength, u'0')));
        ASSERT_TRUE(f.WriteString(u"Tail", u"Marker", u"end"));
    }
    for (int round = 0; round < 6; ++round) {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(ready[0]);
            ProfileFile f(path);
            for (int i = 1;; ++i) {
                if (!f.WriteString(u"Data", u"Value", std::u16string(kLength, static_cast<char16_t>(u'0' + i % 10))))
                    _exit(2);
                if (i == 1) {
                    char c = 1;
                    (void)!write(ready[1], &c, 1);
                }
            }
        }
        close(ready[1]);
        char c;
        ASSERT_EQ(read(ready[0], &c, 1), 1); // the child has written at least once
        close(ready[0]);
        // Readers meanwhile see whole profiles only.
        for (int i = 0; i < 10 * (round + 1); ++i)
            ExpectWhole(path, kLength);
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "writer failed with " << WEXITSTATUS(status);
        ExpectWhole(path, kLength);
    }
}

// Writes made together are saved in one replace when the outermost batch closes; until then the
// file stays as it was and every reader of this process sees the writes.
TEST_F(ProfileTest, BatchSavesItsWritesInOneReplace)
{
    WriteBytes(path, "; kept\r\n[A]\r\nk=1\r\n[Gone]\r\nx=1\r\n");
    const std::string before = ReadBytes(path);
    const std::uint64_t replaces = vorna::detail::ProfileReplaceCount();
    {
        ProfileBatch outer(path);
        ProfileFile f(path);
        for (int i = 0; i < 50; ++i)
            ASSERT_TRUE(f.WriteInt(u"A", u"k", i));
        ASSERT_TRUE(f.WriteString(u"B", u"new", u"yes"));
        ASSERT_TRUE(f.DeleteSection(u"Gone"));
        {
            ProfileBatch inner(path); // an Apply inside the exit: saves with the outer one
            ASSERT_TRUE(WritePrivateProfileStringW(u"B", u"inner", u"1", Utf8ToUtf16(path)));
            EXPECT_TRUE(inner.Commit());
        }
        // Another thread's write joins the batch.
        std::thread([&] { EXPECT_TRUE(ProfileFile(path).WriteString(u"C", u"thread", u"2")); }).join();

        EXPECT_EQ(ReadBytes(path), before);
        EXPECT_EQ(vorna::detail::ProfileReplaceCount(), replaces);
        EXPECT_EQ(ProfileFile(path).GetInt(u"a", u"K", -1), 49);
        EXPECT_EQ(ProfileFile(path).GetKeyNames(u"B"), (std::vector<std::u16string>{u"new", u"inner"}));
        EXPECT_FALSE(f.HasSection(u"Gone"));
    } // the outer batch closes here
    EXPECT_EQ(vorna::detail::ProfileReplaceCount(), replaces + 1);
    EXPECT_EQ(ReadBytes(path),
              "; kept\r\n[A]\r\nk=49\r\n[B]\r\nnew=yes\r\ninner=1\r\n\r\n[C]\r\nthread=2\r\n");

    // A batch that changed nothing writes nothing; a write after it saves at once again.
    { ProfileBatch idle(path); EXPECT_EQ(ProfileFile(path).GetInt(u"A", u"k", -1), 49); }
    EXPECT_EQ(vorna::detail::ProfileReplaceCount(), replaces + 1);
    ASSERT_TRUE(ProfileFile(path).WriteInt(u"A", u"k", 7));
    EXPECT_EQ(vorna::detail::ProfileReplaceCount(), replaces + 2);
    EXPECT_EQ(ProfileFile(path).GetInt(u"A", u"k", -1), 7);
}

// A batch whose save fails reports it and leaves the file as it was; its writes are dropped, so
// readers see the file again rather than values that were never saved.
TEST_F(ProfileTest, FailedBatchSaveLeavesTheFileAndDropsTheWrites)
{
    WriteBytes(path, "[A]\nk=1\n");
    ProfileBatch batch(path);
    ASSERT_TRUE(ProfileFile(path).WriteString(u"A", u"k", u"2"));
    ASSERT_TRUE(ProfileFile(path).WriteString(u"B", u"n", u"3"));
    // The file turns read-only before the save (another program, the administrator).
    std::filesystem::permissions(path, std::filesystem::perms::owner_read);
    // A write from now on fails at once, as it would outside a batch.
    EXPECT_FALSE(ProfileFile(path).WriteString(u"A", u"k", u"4"));
    EXPECT_FALSE(batch.Commit());
    EXPECT_FALSE(batch.Commit()); // the same answer again, nothing more done
    EXPECT_EQ(ReadBytes(path), "[A]\nk=1\n");
    EXPECT_EQ(ProfileFile(path).GetString(u"A", u"k"), u"1");
    EXPECT_FALSE(ProfileFile(path).HasSection(u"B"));
    for (auto& e : std::filesystem::directory_iterator(dir.Path()))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

// What a closed batch saved survives the process being killed straight after; a process killed
// with a batch open leaves the profile it found, whole.
TEST_F(ProfileTest, KillAfterBatchKeepsItsWrites)
{
    struct Case {
        const char* name;
        bool commit;
        const char16_t* expected;
    } cases[] = {{"closed", true, u"new"}, {"still open", false, u"old"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(path, "[A]\nk=old\n");
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ProfileBatch batch(path);
            ProfileFile(path).WriteString(u"A", u"k", u"new");
            ProfileFile(path).WriteString(u"Big", u"v", std::u16string(100000, u'x'));
            if (c.commit && !batch.Commit())
                _exit(2);
            ::kill(::getpid(), SIGKILL);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        ProfileFile f(path);
        EXPECT_EQ(f.GetString(u"A", u"k"), c.expected);
        EXPECT_EQ(f.GetString(u"Big", u"v").size(), c.commit ? 100000u : 0u);
    }
}

TEST_F(ProfileTest, AppProfileDefaultsToUserIniInWorkingFolder)
{
    std::string saved = AppProfilePath();
    SetAppProfilePath(path);
    EXPECT_EQ(AppProfilePath(), path);
    ASSERT_TRUE(AppProfile().WriteString(u"Login", u"Name1", u"X"));
    EXPECT_EQ(ProfileFile(path).GetString(u"login", u"name1"), u"X");
    SetAppProfilePath(saved);
    EXPECT_EQ(std::filesystem::path(AppProfilePath()).filename(), "USER.ini");
}

} // namespace
