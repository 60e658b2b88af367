#pragma once
// Generator of workstation passwords. A 64-bit block cipher run over fresh bytes from the
// operating system's random source and a chaining block kept in the state file "rnd"
// (12 bytes: the 32-bit seed little-endian, then the 8-byte state block).
#include "ResultCodes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

// The 256-bit cipher key as eight 32-bit words. An installation setting, never built in.
using PasswordKey = std::array<std::uint32_t, 8>;

// The alphabet the workstation page draws from: letters and digits without l, O, 0 and 1, and
// seven signs (65 characters).
inline constexpr const char* kWorkstationPasswordAlphabet =
    "qwertyuiopasdfghjkzxcvbnm23456789*+#$%?-QWERTYUIPASDFGHJKLZXCVBNM";
// The page's buffer: five characters and a NUL.
inline constexpr std::size_t kWorkstationPasswordBuffer = 6;

class PasswordGenerator
{
public:
    // Source of fresh input bytes: fills the buffer and returns true, or false on failure.
    using EntropySource = std::function<bool(std::uint8_t* out, std::size_t count)>;

    // The default entropy source reads the kernel's random source (getrandom).
    explicit PasswordGenerator(const PasswordKey& key, EntropySource entropy = {});

    // Reads the seed and the state block. R_BAD_VALUE for a null file; a short read gives the
    // C library's error as a result code; nothing changes on failure.
    Result LoadState(std::FILE* file);
    // Writes the seed and the state block. R_BAD_VALUE for a null file.
    Result SaveState(std::FILE* file) const;

    // count random bytes; false when the entropy source failed (the output is then unusable).
    bool FillRandom(std::uint8_t* buffer, std::size_t count);

    // Writes size - 1 characters drawn from the alphabet and a NUL; returns size - 1, or -1 for
    // an invalid call (size 0, an empty alphabet or one longer than 256) or a failed source.
    int Generate(char* out, std::size_t size, const char* alphabet);

    // Advances the congruential seed and returns 7 of its bits (16 to 22).
    unsigned NextRandom();

    // One block of the cipher under the key, in place.
    void EncryptBlock(std::uint8_t block[8]) const;

    static void XorInto(std::uint8_t* buffer, const std::uint8_t* bytes, std::size_t count);

    std::uint32_t Seed() const { return seed_; }
    void SetSeed(std::uint32_t seed) { seed_ = seed; }
    // The empty state block (all zero), as a state file that does not exist yet.
    void ClearState() { state_.fill(0); }
    const std::array<std::uint8_t, 8>& StateBlock() const { return state_; }

private:
    bool MakeBatch();

    PasswordKey key_;
    EntropySource entropy_;
    std::uint32_t seed_ = 0;
    std::array<std::uint8_t, 8> state_{};
    std::array<std::uint8_t, 8> pool_{};
    std::size_t poolPos_ = 8;
};

// Reads the cipher key from an INI file: [PasswordGenerator] Key = 64 hexadecimal digits (the
// eight words in order, each written most significant digit first). False with a reason when the
// file, the key or its form is missing or wrong.
bool LoadPasswordKey(const std::string& iniPath, PasswordKey& key, std::string& error);

// The page's cycle: read the state file, generate one password, write the advanced state back
// (to a temporary file, flushed and renamed over the old one). A state file missing from an
// existing folder is made on first use, from the empty state. On failure returns false with the
// text to show: "Unable to open file 'rnd'", "crypt_keygen_load failed", or a failed write-back.
bool GeneratePasswordWithStateFile(PasswordGenerator& generator, const std::string& statePath,
                                   std::string& password, std::string& error);
// Where the program keeps the state file: "rnd" beside the user's profile.
std::string DefaultPasswordStatePath();
