#pragma once
// Salted password hashes of the simulator's user table: PBKDF2 with HMAC-SHA-256.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vorna::sim {

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest Sha256(std::string_view data);
Sha256Digest HmacSha256(std::string_view key, std::string_view data);
// PBKDF2-HMAC-SHA-256 with one 32-byte block of output.
Sha256Digest Pbkdf2Sha256(std::string_view password, std::string_view salt, std::uint32_t iterations);

std::string ToHex(const std::uint8_t* bytes, std::size_t n);
bool FromHex(std::string_view hex, std::string& bytes);

// A stored hash: "<salt hex>:<iterations>:<hash hex>".
struct PasswordHash {
    std::string salt; // raw bytes
    std::uint32_t iterations = 0;
    Sha256Digest hash{};

    static bool Parse(std::string_view text, PasswordHash& out);
    // A new hash with a random 16-byte salt.
    static PasswordHash Make(std::string_view password, std::uint32_t iterations = 4096);
    std::string ToText() const;
    // Compares in constant time.
    bool Matches(std::string_view password) const;
};

} // namespace vorna::sim
