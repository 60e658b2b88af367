/*
 * Draws passwords from a block cipher that is fed random bytes and keeps a chaining block from one
 * run to the next in a small state file. Generate takes one byte at a time from FillRandom, which
 * hands out an eight-byte pool and calls MakeBatch when the pool is used up; MakeBatch also moves
 * the chaining block on. GeneratePasswordWithStateFile puts this between a load and a save of the
 * state, and gives out the password only once the new state file is in place. LoadPasswordKey
 * supplies the key that the constructor takes.
 */
#include "PasswordGenerator.h"

#include "Profile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

namespace {

// The eight 4-bit substitution boxes of the cipher (box 0 for the least significant nibble),
// combined below into four byte tables.
constexpr std::uint8_t kBoxes[8][16] = {
    {12, 4, 6, 2, 10, 5, 11, 9, 14, 8, 13, 7, 0, 3, 15, 1},
    {6, 8, 2, 3, 9, 10, 5, 12, 1, 14, 4, 7, 11, 13, 0, 15},
    {11, 3, 5, 8, 2, 15, 10, 13, 14, 1, 7, 4, 12, 9, 6, 0},
    {12, 8, 2, 1, 13, 4, 15, 6, 7, 0, 10, 5, 3, 14, 9, 11},
    {7, 15, 5, 10, 8, 1, 6, 13, 0, 9, 3, 14, 11, 4, 2, 12},
    {5, 13, 15, 6, 9, 2, 12, 10, 11, 7, 8, 1, 4, 3, 14, 0},
    {8, 14, 2, 5, 6, 9, 1, 12, 15, 4, 11, 0, 13, 10, 3, 7},
    {1, 7, 14, 13, 0, 5, 8, 3, 4, 15, 10, 6, 9, 12, 11, 2},
};

// Merges the 4-bit boxes in pairs, so that a round needs four lookups in place of eight. Table k
// takes its low nibble from box 2k and its high nibble from box 2k + 1: in table 0 the byte 0x1F
// gives 8 from box 1 and 1 from box 0, so 0x81.
struct ByteTables
{
    std::uint8_t t[4][256];
    constexpr ByteTables() : t{}
    {
        for (int k = 0; k < 4; ++k)
            for (int b = 0; b < 256; ++b)
                t[k][b] = static_cast<std::uint8_t>((kBoxes[2 * k + 1][b >> 4] << 4) | kBoxes[2 * k][b & 15]);
    }
};
constexpr ByteTables kTables;

// Sends each byte of x through its own table, then rotates the word left by 11 bits so that a
// nibble's result lands in other nibble positions for the next round.
std::uint32_t RoundFunction(std::uint32_t x)
{
    const std::uint32_t s = std::uint32_t(kTables.t[0][x & 0xFF]) | (std::uint32_t(kTables.t[1][(x >> 8) & 0xFF]) << 8) |
                            (std::uint32_t(kTables.t[2][(x >> 16) & 0xFF]) << 16) |
                            (std::uint32_t(kTables.t[3][x >> 24]) << 24);
    return (s << 11) | (s >> 21);
}

// Builds the word by shifts, least significant byte first, so that the state file and the cipher
// blocks mean the same on a machine of either byte order.
std::uint32_t Load32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

void Store32(std::uint8_t* p, std::uint32_t v)
{
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
    p[2] = std::uint8_t(v >> 16);
    p[3] = std::uint8_t(v >> 24);
}

bool KernelRandom(std::uint8_t* out, std::size_t count)
{
    while (count > 0) {
        // getrandom may deliver fewer bytes than asked for, or be interrupted by a signal before
        // it delivers any, hence the loop and the retry on EINTR.
        const ssize_t got = getrandom(out, count, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        out += got;
        count -= static_cast<std::size_t>(got);
    }
    return true;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

struct FileCloser
{
    void operator()(std::FILE* f) const { if (f) std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

} // namespace

// An empty entropy function is replaced by KernelRandom here, so MakeBatch can call entropy_
// without testing it.
PasswordGenerator::PasswordGenerator(const PasswordKey& key, EntropySource entropy)
    : key_(key), entropy_(entropy ? std::move(entropy) : EntropySource(KernelRandom))
{
}

Result PasswordGenerator::LoadState(std::FILE* file)
{
    if (!file) return R_BAD_VALUE;
    std::uint8_t bytes[12];
    errno = 0;
    if (std::fread(bytes, 1, sizeof bytes, file) != sizeof bytes) return ErrnoToResult(errno);
    seed_ = Load32(bytes);
    std::memcpy(state_.data(), bytes + 4, 8);
    return Result{0};
}

Result PasswordGenerator::SaveState(std::FILE* file) const
{
    if (!file) return R_BAD_VALUE;
    std::uint8_t bytes[12];
    Store32(bytes, seed_);
    std::memcpy(bytes + 4, state_.data(), 8);
    errno = 0;
    if (std::fwrite(bytes, 1, sizeof bytes, file) != sizeof bytes) return ErrnoToResult(errno);
    return Result{0};
}

unsigned PasswordGenerator::NextRandom()
{
    // Unsigned arithmetic wraps at 32 bits, which the sequence relies on. From seed 0 the new seed
    // is 2531011 and the value returned is 38.
    seed_ = seed_ * 214013u + 2531011u;
    return (seed_ >> 16) & 0x7F;
}

void PasswordGenerator::EncryptBlock(std::uint8_t block[8]) const
{
    std::uint32_t n1 = Load32(block), n2 = Load32(block + 4);
    for (int round = 0; round < 32; ++round) {
        // Rounds 0 to 23 run through the key words 0 to 7 three times; rounds 24 to 31 take them
        // backwards, from word 7 down to word 0.
        const std::uint32_t k = key_[round < 24 ? (round & 7) : (31 - round)];
        const std::uint32_t t = n2 ^ RoundFunction(n1 + k);
        n2 = n1;
        n1 = t;
    }
    // The last round does not exchange the halves.
    Store32(block, n2);
    Store32(block + 4, n1);
}

void PasswordGenerator::XorInto(std::uint8_t* buffer, const std::uint8_t* bytes, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) buffer[i] ^= bytes[i];
}

// Encrypts eight fresh bytes, mixes them into the chaining block and encrypts that to get the
// pool. One more encryption makes the block that is kept, so the saved state is not the bytes
// handed out. The source is asked first: if it fails, seed, state and pool stay as they were.
bool PasswordGenerator::MakeBatch()
{
    std::uint8_t fresh[8];
    if (!entropy_(fresh, sizeof fresh)) return false;
    for (int i = 0; i < 8; ++i) NextRandom(); // keeps the stored seed moving as before
    EncryptBlock(fresh);
    XorInto(state_.data(), fresh, 8);
    EncryptBlock(state_.data());
    pool_ = state_;
    EncryptBlock(state_.data());
    poolPos_ = 0;
    return true;
}

bool PasswordGenerator::FillRandom(std::uint8_t* buffer, std::size_t count)
{
    while (count > 0) {
        // poolPos_ starts at 8, so the first draw makes a batch. Bytes left in the pool serve the
        // next call.
        if (poolPos_ >= pool_.size() && !MakeBatch()) return false;
        *buffer++ = pool_[poolPos_++];
        --count;
    }
    return true;
}

int PasswordGenerator::Generate(char* out, std::size_t size, const char* alphabet)
{
    if (size == 0 || !out || !alphabet) return -1;
    const std::size_t length = std::strlen(alphabet);
    if (length == 0 || length > 256) return -1;
    // Finds the smallest number of bits that can hold every index: 7 for 65 characters, 8 for 256,
    // and 0 for a single character.
    unsigned bits = 0;
    while ((std::size_t(1) << bits) < length) ++bits;
    const unsigned mask = (1u << bits) - 1;
    for (std::size_t i = 0; i + 1 < size; ++i) {
        // An index past the alphabet is drawn again, since folding it back with a remainder would
        // favour the first characters. With 65 characters the mask is 127: byte 0x40 gives index
        // 64, the last one, while 0xC1 gives 65 and is refused. More than half of the byte values
        // pass for any length.
        for (;;) {
            std::uint8_t byte;
            if (!FillRandom(&byte, 1)) {
                out[0] = '\0';
                return -1;
            }
            const unsigned index = byte & mask;
            if (index < length) {
                out[i] = alphabet[index];
                break;
            }
        }
    }
    out[size - 1] = '\0';
    return static_cast<int>(size - 1);
}

bool LoadPasswordKey(const std::string& iniPath, PasswordKey& key, std::string& error)
{
    if (!std::ifstream(iniPath)) {
        error = "Cannot read the password key file '" + iniPath + "'";
        return false;
    }
    const auto found = ProfileFile(iniPath).Find(u"PasswordGenerator", u"Key");
    if (!found) {
        error = "No [PasswordGenerator] Key in '" + iniPath + "'";
        return false;
    }
    const std::u16string& value = *found;
    PasswordKey parsed{};
    bool ok = value.size() == 64;
    for (std::size_t w = 0; ok && w < 8; ++w) {
        std::uint32_t word = 0;
        for (std::size_t d = 0; ok && d < 8; ++d) {
            const char16_t c = value[w * 8 + d];
            // The range test must come before the narrowing cast: U+0141 cut to eight bits would
            // otherwise pass as the letter A.
            const int v = c < 128 ? HexDigit(static_cast<char>(c)) : -1;
            ok = v >= 0;
            word = (word << 4) | std::uint32_t(v & 15);
        }
        parsed[w] = word;
    }
    if (!ok) {
        error = "The password key must be 64 hexadecimal digits";
        return false;
    }
    // The caller's key is replaced only after all 64 digits have passed.
    key = parsed;
    return true;
}

bool GeneratePasswordWithStateFile(PasswordGenerator& generator, const std::string& statePath,
                                   std::string& password, std::string& error)
{
    password.clear();
    {
        FilePtr in(std::fopen(statePath.c_str(), "rb"));
        if (!in) {
            // The first use in an installation: nothing has made the file yet. The generator starts
            // from the empty state (its characters come from the random source) and the write-back
            // below creates the file. A folder that is missing or a file that cannot be opened
            // stays an error.
            const int err = errno;
            std::error_code ec;
            const std::filesystem::path folder = std::filesystem::path(statePath).parent_path();
            // ENOENT is also what a missing folder gives, so the folder is checked separately. A
            // bare file name has no parent path and stands for the current folder.
            if (err != ENOENT || !std::filesystem::is_directory(folder.empty() ? "." : folder, ec)) {
                error = "Unable to open file 'rnd'";
                return false;
            }
            // The generator belongs to the caller and may hold a seed and state from earlier use,
            // so both are reset.
            generator.SetSeed(0);
            generator.ClearState();
        } else if (Failed(generator.LoadState(in.get()))) {
            error = "crypt_keygen_load failed";
            return false;
        }
    }
    char buffer[kWorkstationPasswordBuffer];
    if (generator.Generate(buffer, sizeof buffer, kWorkstationPasswordAlphabet) < 0) {
        error = "Random source failed";
        return false;
    }
    // Write the advanced state beside the old file and rename it over, so that a failed write
    // never leaves a truncated state file behind.
    const std::string temp = statePath + ".tmp";
    FilePtr out(std::fopen(temp.c_str(), "wb"));
    // The order matters: fflush hands the C library's buffer to the system, and only then can
    // fsync push those bytes to the disk, before the rename makes the file current.
    bool ok = out && !Failed(generator.SaveState(out.get())) && std::fflush(out.get()) == 0 &&
              ::fsync(fileno(out.get())) == 0;
    // fclose stands first so that the file is closed even when ok is already false, and release
    // keeps FileCloser from closing it a second time.
    if (out) ok = (std::fclose(out.release()) == 0) && ok;
    if (ok) ok = std::rename(temp.c_str(), statePath.c_str()) == 0;
    if (!ok) {
        std::remove(temp.c_str());
        error = "Unable to write file 'rnd'";
        return false;
    }
    password = buffer;
    return true;
}

std::string DefaultPasswordStatePath()
{
    const std::filesystem::path folder = std::filesystem::path(AppProfilePath()).parent_path();
    return (folder.empty() ? std::filesystem::path("rnd") : folder / "rnd").string();
}
