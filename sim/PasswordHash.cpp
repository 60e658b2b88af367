// SHA-256 (FIPS 180-4), HMAC and PBKDF2 for the user table.
#include "PasswordHash.h"

#include <cstring>
#include <random>

namespace vorna::sim {

namespace {

// Derives and checks the password hashes stored for users. Data passes through Sha256Ctx in
// 64-byte blocks, HmacSha256 nests two such hashes under a key, and Pbkdf2Sha256 chains HMACs to
// make each password guess costly. PasswordHash keeps the salt and iteration count beside the
// result, so Matches can repeat the derivation that Make ran. ToText and Parse turn that record
// into text and back through the hex helpers.
constexpr std::uint32_t kK[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// n must lie between 1 and 31: with 0 the left shift would be by 32, which is undefined for a
// 32-bit value.
std::uint32_t Rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// One context hashes one message: any number of Update calls, then a single Final, which pads
// through the same buffer and leaves the state used up.
class Sha256Ctx {
public:
    void Update(const std::uint8_t* p, std::size_t n)
    {
        total_ += n;
        while (n > 0) {
            // Takes what still fits the block: 100 bytes into an empty one go as 64, which are
            // compressed, then 36 that wait for more input.
            const std::size_t take = std::min(n, sizeof block_ - used_);
            std::memcpy(block_ + used_, p, take);
            used_ += take;
            p += take;
            n -= take;
            if (used_ == sizeof block_) {
                Compress(block_);
                used_ = 0;
            }
        }
    }
    Sha256Digest Final()
    {
        // The bit length is taken before padding, because the Update calls below add to total_ as
        // well.
        const std::uint64_t bits = total_ * 8;
        const std::uint8_t one = 0x80;
        Update(&one, 1);
        // Zeros run until 8 bytes are left for the length. After a 3-byte message the marker makes
        // 4 and 52 zeros reach 56; after 60 bytes the zeros first fill and compress that block,
        // then 56 more start the next.
        const std::uint8_t zero = 0;
        while (used_ != 56) Update(&zero, 1);
        std::uint8_t len[8];
        for (int i = 0; i < 8; ++i) len[i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
        Update(len, 8);
        Sha256Digest out;
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 4; ++j) out[4 * i + j] = static_cast<std::uint8_t>(h_[i] >> (24 - 8 * j));
        return out;
    }

private:
    void Compress(const std::uint8_t* b)
    {
        std::uint32_t w[64];
        for (int i = 0; i < 16; ++i)
            w[i] = (std::uint32_t(b[4 * i]) << 24) | (std::uint32_t(b[4 * i + 1]) << 16) |
                   (std::uint32_t(b[4 * i + 2]) << 8) | b[4 * i + 3];
        // Each further word mixes four earlier ones, so the schedule has to be built in ascending
        // order.
        for (int i = 16; i < 64; ++i) {
            const std::uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const std::uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        std::uint32_t a = h_[0], b2 = h_[1], c = h_[2], d = h_[3], e = h_[4], f = h_[5], g = h_[6], h = h_[7];
        for (int i = 0; i < 64; ++i) {
            const std::uint32_t t1 = h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + kK[i] + w[i];
            const std::uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b2) ^ (a & c) ^ (b2 & c));
            // The registers shift from the last to the first, so each is copied before it is
            // overwritten; e and a take in the new sums.
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b2;
            b2 = a;
            a = t1 + t2;
        }
        h_[0] += a;
        h_[1] += b2;
        h_[2] += c;
        h_[3] += d;
        h_[4] += e;
        h_[5] += f;
        h_[6] += g;
        h_[7] += h;
    }

    std::uint32_t h_[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                           0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    // used_ stays below 64 between calls, as a full block is compressed at once.
    std::uint8_t block_[64] = {};
    std::size_t used_ = 0;
    std::uint64_t total_ = 0;
};

// The view borrows the digest's bytes, so the digest must outlive it.
std::string_view View(const Sha256Digest& d) { return {reinterpret_cast<const char*>(d.data()), d.size()}; }

} // namespace

Sha256Digest Sha256(std::string_view data)
{
    Sha256Ctx ctx;
    ctx.Update(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
    return ctx.Final();
}

Sha256Digest HmacSha256(std::string_view key, std::string_view data)
{
    // Keys shorter than 64 bytes keep these trailing zeros; a 65-byte key is replaced by its
    // 32-byte digest, also zero-padded.
    std::uint8_t k[64] = {};
    if (key.size() > 64) {
        const auto d = Sha256(key);
        std::memcpy(k, d.data(), d.size());
    } else {
        std::memcpy(k, key.data(), key.size());
    }
    std::uint8_t ipad[64], opad[64];
    for (int i = 0; i < 64; ++i) {
        ipad[i] = k[i] ^ 0x36;
        opad[i] = k[i] ^ 0x5c;
    }
    Sha256Ctx inner;
    inner.Update(ipad, 64);
    inner.Update(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
    const auto ih = inner.Final();
    Sha256Ctx outer;
    outer.Update(opad, 64);
    outer.Update(ih.data(), ih.size());
    return outer.Final();
}

Sha256Digest Pbkdf2Sha256(std::string_view password, std::string_view salt, std::uint32_t iterations)
{
    std::string first(salt);
    // The block number 1 as four big-endian bytes; the explicit length is needed because the
    // literal begins with a NUL.
    first += std::string("\0\0\0\1", 4);
    Sha256Digest u = HmacSha256(password, first);
    Sha256Digest t = u;
    // The first HMAC is already in t, so counting starts at 1: 4096 iterations make 4095 further
    // rounds, each XORed into t.
    for (std::uint32_t i = 1; i < iterations; ++i) {
        u = HmacSha256(password, View(u));
        for (std::size_t j = 0; j < t.size(); ++j) t[j] ^= u[j];
    }
    return t;
}

std::string ToHex(const std::uint8_t* bytes, std::size_t n)
{
    static const char* digits = "0123456789abcdef";
    std::string s;
    s.reserve(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
        s += digits[bytes[i] >> 4];
        s += digits[bytes[i] & 15];
    }
    return s;
}

// Accepts both letter cases and an empty text. On a bad digit it returns false with the pairs
// decoded so far left in bytes.
bool FromHex(std::string_view hex, std::string& bytes)
{
    if (hex.size() % 2) return false;
    auto val = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    bytes.clear();
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int hi = val(hex[i]), lo = val(hex[i + 1]);
        if (hi < 0 || lo < 0) return false;
        bytes += static_cast<char>(hi * 16 + lo);
    }
    return true;
}

bool PasswordHash::Parse(std::string_view text, PasswordHash& out)
{
    const auto c1 = text.find(':');
    // A missing first colon carries over to c2, so one test covers both. A third colon would fall
    // into the hash part, where FromHex refuses it.
    const auto c2 = c1 == std::string_view::npos ? c1 : text.find(':', c1 + 1);
    if (c2 == std::string_view::npos) return false;
    std::string salt, hash;
    if (!FromHex(text.substr(0, c1), salt) || salt.empty()) return false;
    if (!FromHex(text.substr(c2 + 1), hash) || hash.size() != 32) return false;
    std::uint64_t it = 0;
    const auto iters = text.substr(c1 + 1, c2 - c1 - 1);
    // Seven digits allow at most 9999999, which fits the 32-bit field.
    if (iters.empty() || iters.size() > 7) return false;
    for (char c : iters) {
        if (c < '0' || c > '9') return false;
        it = it * 10 + static_cast<unsigned>(c - '0');
    }
    if (it == 0) return false;
    // out is written only once every part has passed, so a failed parse leaves it as it was.
    out.salt = salt;
    out.iterations = static_cast<std::uint32_t>(it);
    std::memcpy(out.hash.data(), hash.data(), 32);
    return true;
}

PasswordHash PasswordHash::Make(std::string_view password, std::uint32_t iterations)
{
    PasswordHash h;
    std::random_device rd;
    for (int i = 0; i < 16; ++i) h.salt += static_cast<char>(rd() & 0xFF);
    h.iterations = iterations;
    h.hash = Pbkdf2Sha256(password, h.salt, iterations);
    return h;
}

std::string PasswordHash::ToText() const
{
    return ToHex(reinterpret_cast<const std::uint8_t*>(salt.data()), salt.size()) + ":" +
           std::to_string(iterations) + ":" + ToHex(hash.data(), hash.size());
}

bool PasswordHash::Matches(std::string_view password) const
{
    const auto got = Pbkdf2Sha256(password, salt, iterations);
    std::uint8_t diff = 0;
    // Differences are gathered over all 32 bytes without an early exit, so the time taken does not
    // show where the first mismatch lies.
    for (std::size_t i = 0; i < got.size(); ++i) diff |= got[i] ^ hash[i];
    return diff == 0;
}

} // namespace vorna::sim
