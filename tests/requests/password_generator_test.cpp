/*
 * Checks how passwords are drawn from a keyed random byte stream and how the generator's state
 * survives between uses. Fresh input comes in through a callable, so a test can pass a fixed,
 * counting or failing source and get a repeatable result. Generate turns bytes into characters of
 * an alphabet, while GeneratePasswordWithStateFile wraps it in a cycle: read the 12-byte state,
 * draw, write the advanced state back. Expected passwords are not spelled out; they are compared
 * with a twin generator or with another run. Tests that need files work in a temporary folder of
 * their own.
 */
#include "PasswordGenerator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Eight 32-bit words, 256 bits in all, written in the order in which PasswordKey holds them.
const PasswordKey kKey = {0x01234567, 0x89ABCDEF, 0xFEDCBA98, 0x76543210,
                          0x0F1E2D3C, 0x4B5A6978, 0x8796A5B4, 0xC3D2E1F0};

// A deterministic source that counts its calls.
struct CountingSource
{
    int calls = 0;
    std::uint8_t next = 0;
    // The returned function keeps a pointer to this object, so the source must outlive the
    // generator and must not be moved. Declare it before the generator, as the tests below do. The
    // bytes count up from 0 and wrap after 255.
    PasswordGenerator::EntropySource Fn()
    {
        return [this](std::uint8_t* out, std::size_t n) {
            ++calls;
            for (std::size_t i = 0; i < n; ++i) out[i] = next++;
            return true;
        };
    }
};

class TempDir
{
public:
    TempDir()
    {
        // The process id and the test name keep tests that run at the same time out of each
        // other's folder.
        path_ = fs::temp_directory_path() / ("vorna-pw-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was killed may have left a folder of the same name, and its files would spoil
        // checks for absent ones.
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~TempDir() { fs::remove_all(path_); }
    std::string File(const char* name) const { return (path_ / name).string(); }

private:
    fs::path path_;
};

std::vector<std::uint8_t> ReadAll(const std::string& path)
{
    // A file that cannot be opened yields an empty vector, not an error, so callers compare the
    // size or the content.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    // Opening for output truncates, so no tail of a longer earlier file remains.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

TEST(PasswordGenerator, NextRandomFromSeedZero)
{
    PasswordGenerator gen(kKey, [](std::uint8_t*, std::size_t) { return true; });
    gen.SetSeed(0);
    // From seed 0 the new seed is 2531011, and the value returned is that seed without its low 16
    // bits: 2531011 / 65536 gives 38.
    EXPECT_EQ(gen.NextRandom(), 38u);
    EXPECT_EQ(gen.Seed(), 2531011u);
}

// The published test vector of this 64-bit block cipher (key words and halves written most
// significant first there; our blocks hold the low half first, little-endian).
TEST(PasswordGenerator, EncryptBlockMatchesTheStandardVector)
{
    const PasswordKey key = {0xffeeddcc, 0xbbaa9988, 0x77665544, 0x33221100,
                             0xf0f1f2f3, 0xf4f5f6f7, 0xf8f9fafb, 0xfcfdfeff};
    PasswordGenerator gen(key, [](std::uint8_t*, std::size_t) { return true; });
    // The low half 0x76543210 comes first as 10 32 54 76, then the high half 0xfedcba98 as 98 ba
    // dc fe. The expected bytes are laid out the same way.
    std::uint8_t block[8] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xba, 0xdc, 0xfe};
    gen.EncryptBlock(block);
    const std::uint8_t expected[8] = {0x3d, 0xca, 0xd8, 0xc2, 0xe5, 0x01, 0xe9, 0x4e};
    EXPECT_EQ(0, std::memcmp(block, expected, 8));
}

// Characters come from the low b bits of each random byte; indexes beyond the alphabet are
// thrown away. A twin generator yields the same byte stream to check against.
TEST(PasswordGenerator, RejectionSamplingUsesLowBitsAndDiscardsOutOfRange)
{
    struct Case
    {
        const char* alphabet;
        unsigned mask;
    };
    // The mask is the smallest run of low bits that covers the alphabet. Five letters need 3 bits,
    // so indexes 5, 6 and 7 are thrown away; two letters need 1 bit, and nothing is lost.
    for (const Case c : {Case{"abcde", 7u}, Case{kWorkstationPasswordAlphabet, 127u}, Case{"xy", 1u}}) {
        CountingSource s1, s2;
        PasswordGenerator gen(kKey, s1.Fn()), twin(kKey, s2.Fn());
        char out[21];
        // The size counts the closing NUL, the result does not: 21 bytes give 20 characters.
        ASSERT_EQ(gen.Generate(out, sizeof out, c.alphabet), 20);

        const std::size_t length = std::strlen(c.alphabet);
        std::string expected;
        int discarded = 0;
        while (expected.size() < 20) {
            std::uint8_t byte;
            // The twin has the same key and an equal source of its own, so drawing one byte at a
            // time replays the stream that Generate used.
            ASSERT_TRUE(twin.FillRandom(&byte, 1));
            const unsigned index = byte & c.mask;
            if (index < length)
                expected += c.alphabet[index];
            else
                ++discarded;
        }
        EXPECT_EQ(std::string(out), expected) << c.alphabet;
        if (length == 5) {
            EXPECT_GT(discarded, 0); // 5, 6 and 7 do occur in 20+ draws
        }
        // Equal seeds show that Generate advanced its state just as far as the twin did, discarded
        // bytes included.
        EXPECT_EQ(gen.Seed(), twin.Seed());
    }
}

TEST(PasswordGenerator, SizeOneGivesEmptyTextWithoutDrawing)
{
    CountingSource src;
    PasswordGenerator gen(kKey, src.Fn());
    char out[1] = {'x'};
    // One byte has room only for the NUL. That is a valid call with result 0, unlike size 0, which
    // is refused with -1.
    EXPECT_EQ(gen.Generate(out, 1, kWorkstationPasswordAlphabet), 0);
    EXPECT_EQ(out[0], '\0');
    EXPECT_EQ(src.calls, 0);
    EXPECT_EQ(gen.Seed(), 0u);
}

TEST(PasswordGenerator, InvalidCallsAndFailedSourceAreRefused)
{
    PasswordGenerator gen(kKey, [](std::uint8_t*, std::size_t) { return false; });
    char out[6];
    EXPECT_EQ(gen.Generate(out, 0, "abc"), -1);
    EXPECT_EQ(gen.Generate(out, sizeof out, ""), -1);
    EXPECT_EQ(gen.Generate(out, sizeof out, "abc"), -1);
    // The buffer was never initialised, so this NUL was written by a refused call: a caller that
    // ignores -1 finds an empty text there.
    EXPECT_EQ(out[0], '\0');
}

TEST(PasswordGenerator, KernelSourceGivesFiveAlphabetCharacters)
{
    // Without a second argument the generator uses its built-in source, so only the length and the
    // alphabet can be checked.
    PasswordGenerator gen(kKey);
    char out[kWorkstationPasswordBuffer];
    ASSERT_EQ(gen.Generate(out, sizeof out, kWorkstationPasswordAlphabet), 5);
    for (int i = 0; i < 5; ++i) EXPECT_NE(std::strchr(kWorkstationPasswordAlphabet, out[i]), nullptr);
}

TEST(PasswordGenerator, FreshInputMakesBatchesDifferEvenFromOneState)
{
    // The same stored state with different fresh input must not give the same bytes: the
    // output does not depend on the state file alone.
    std::uint8_t a[16], b[16];
    std::uint8_t fill = 1;
    // The function reads fill through a reference at the time of the call. The first draw must
    // therefore happen before fill becomes 2, or both generators would get the same input.
    PasswordGenerator g1(kKey, [&](std::uint8_t* o, std::size_t n) { std::memset(o, fill, n); return true; });
    ASSERT_TRUE(g1.FillRandom(a, sizeof a));
    fill = 2;
    PasswordGenerator g2(kKey, [&](std::uint8_t* o, std::size_t n) { std::memset(o, fill, n); return true; });
    ASSERT_TRUE(g2.FillRandom(b, sizeof b));
    EXPECT_NE(0, std::memcmp(a, b, sizeof a));
}

TEST(PasswordGenerator, LoadAndSaveState)
{
    TempDir dir;
    PasswordGenerator gen(kKey);
    EXPECT_EQ(gen.LoadState(nullptr), R_BAD_VALUE);
    EXPECT_EQ(gen.SaveState(nullptr), R_BAD_VALUE);

    // The state is the seed in four bytes, low byte first, and then the 8-byte block: 78 56 34 12
    // reads as 0x12345678, and the last byte, 8, is element 7 of the block.
    const std::vector<std::uint8_t> bytes = {0x78, 0x56, 0x34, 0x12, 1, 2, 3, 4, 5, 6, 7, 8};
    WriteAll(dir.File("rnd"), bytes);
    std::FILE* f = std::fopen(dir.File("rnd").c_str(), "rb");
    ASSERT_EQ(gen.LoadState(f), Result{0});
    std::fclose(f);
    EXPECT_EQ(gen.Seed(), 0x12345678u);
    EXPECT_EQ(gen.StateBlock()[7], 8);

    f = std::fopen(dir.File("copy").c_str(), "wb");
    ASSERT_EQ(gen.SaveState(f), Result{0});
    // The stream stays the caller's to close, and closing it flushes the bytes before they are
    // read back.
    std::fclose(f);
    EXPECT_EQ(ReadAll(dir.File("copy")), bytes);

    // A short file gives the C library's (absent) error and changes nothing.
    WriteAll(dir.File("short"), {9, 9, 9});
    f = std::fopen(dir.File("short").c_str(), "rb");
    EXPECT_EQ(gen.LoadState(f), R_ERRNO_NONE);
    std::fclose(f);
    EXPECT_EQ(gen.Seed(), 0x12345678u);
}

TEST(PasswordGenerator, StateFileCycleAdvancesAndPasswordsDiffer)
{
    TempDir dir;
    const std::string rnd = dir.File("rnd");
    const std::vector<std::uint8_t> start(12, 0);
    WriteAll(rnd, start);

    // A constant fresh input: only the chained state makes the second password differ.
    auto constant = [](std::uint8_t* o, std::size_t n) { std::memset(o, 0x5A, n); return true; };
    PasswordGenerator gen(kKey, constant);
    std::string p1, p2, error;
    ASSERT_TRUE(GeneratePasswordWithStateFile(gen, rnd, p1, error)) << error;
    const auto afterFirst = ReadAll(rnd);
    ASSERT_EQ(afterFirst.size(), 12u);
    EXPECT_NE(afterFirst, start);
    // The temporary file beside the state file must be gone after a successful write-back.
    EXPECT_FALSE(fs::exists(rnd + ".tmp"));

    // A newly built generator shares nothing with the first but the key and the constant input, so
    // any difference has to come through the file.
    PasswordGenerator fresh(kKey, constant);
    ASSERT_TRUE(GeneratePasswordWithStateFile(fresh, rnd, p2, error)) << error;
    EXPECT_EQ(p1.size(), 5u);
    EXPECT_EQ(p2.size(), 5u);
    EXPECT_NE(p1, p2);
}

// Nothing ships a state file: the first use makes one from the empty state, written whole, and
// the next use goes on from it.
TEST(PasswordGenerator, MissingStateFileIsMadeOnFirstUse)
{
    TempDir dir;
    const std::string rnd = dir.File("rnd");
    auto constant = [](std::uint8_t* o, std::size_t n) { std::memset(o, 0x5A, n); return true; };
    std::string p1, p2, error;
    PasswordGenerator first(kKey, constant);
    ASSERT_TRUE(GeneratePasswordWithStateFile(first, rnd, p1, error)) << error;
    EXPECT_EQ(p1.size(), 5u);
    const auto made = ReadAll(rnd);
    EXPECT_EQ(made.size(), 12u);
    EXPECT_NE(made, std::vector<std::uint8_t>(12, 0)) << "the advanced state is written";
    EXPECT_FALSE(fs::exists(rnd + ".tmp"));

    // The same as starting from an all-zero file.
    const std::string zero = dir.File("zero");
    WriteAll(zero, std::vector<std::uint8_t>(12, 0));
    PasswordGenerator same(kKey, constant);
    std::string p0;
    ASSERT_TRUE(GeneratePasswordWithStateFile(same, zero, p0, error)) << error;
    EXPECT_EQ(p0, p1);
    EXPECT_EQ(ReadAll(zero), made);

    PasswordGenerator second(kKey, constant);
    ASSERT_TRUE(GeneratePasswordWithStateFile(second, rnd, p2, error)) << error;
    EXPECT_NE(p2, p1);
}

TEST(PasswordGenerator, StateFileFailures)
{
    TempDir dir;
    const std::string rnd = dir.File("rnd");
    PasswordGenerator gen(kKey);
    std::string password, error;

    // Under a folder that does not exist: nothing to create it in.
    const std::string lost = dir.File("missing/rnd");
    EXPECT_FALSE(GeneratePasswordWithStateFile(gen, lost, password, error));
    // The message gives the file name without its folder.
    EXPECT_EQ(error, "Unable to open file 'rnd'");
    EXPECT_FALSE(fs::exists(lost));

    // Five bytes of the twelve: the file opens but does not load, which has a message of its own.
    WriteAll(rnd, {1, 2, 3, 4, 5});
    EXPECT_FALSE(GeneratePasswordWithStateFile(gen, rnd, password, error));
    EXPECT_EQ(error, "crypt_keygen_load failed");

    // The write-back cannot create its temporary file: reported, and the old state stays whole.
    const std::vector<std::uint8_t> state = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    WriteAll(rnd, state);
    // A folder of that name makes opening the temporary file fail.
    fs::create_directory(rnd + ".tmp");
    EXPECT_FALSE(GeneratePasswordWithStateFile(gen, rnd, password, error));
    EXPECT_EQ(error, "Unable to write file 'rnd'");
    // The password is withheld when the state could not be saved; otherwise the next use would
    // start again from the state that had already produced it.
    EXPECT_TRUE(password.empty());
    EXPECT_EQ(ReadAll(rnd), state);
}

TEST(PasswordGenerator, KeyComesFromTheSettingsFile)
{
    PasswordKey key{};
    std::string error;
    ASSERT_TRUE(LoadPasswordKey(std::string(VORNA_SOURCE_DIR) + "/config/password.ini", key, error)) << error;
    EXPECT_NE(key, PasswordKey{});

    TempDir dir;
    const std::string ini = dir.File("k.ini");
    // The unnamed stream is destroyed at the end of the statement, so the text is on disk before
    // the next line loads it.
    std::ofstream(ini) << "[Other]\nKey=00\n";
    EXPECT_FALSE(LoadPasswordKey(ini, key, error));
    // 64 characters, but the last is not a hexadecimal digit.
    std::ofstream(ini) << "[passwordgenerator]\nkey = 0123456789abcdef0123456789ABCDEF0123456789abcdef0123456789abcdeZ\n";
    EXPECT_FALSE(LoadPasswordKey(ini, key, error));
    std::ofstream(ini) << "[passwordgenerator]\nkey = 0123456789abcdef0123456789ABCDEF0123456789abcdef0123456789abcdef\n";
    ASSERT_TRUE(LoadPasswordKey(ini, key, error)) << error;
    // Every eight digits make one word, from left to right, in upper or lower case. Word 3 is
    // digits 25 to 32, written 89ABCDEF in the file.
    EXPECT_EQ(key[0], 0x01234567u);
    EXPECT_EQ(key[3], 0x89ABCDEFu);
    EXPECT_FALSE(LoadPasswordKey(dir.File("missing.ini"), key, error));
}
