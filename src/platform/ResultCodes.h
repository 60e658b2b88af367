#pragma once
// Result codes of the messaging and number routines: 0 for success, otherwise one of these.
#include <cstdint>

using Result = std::uint32_t;

constexpr Result R_SUCCESS = 0; // (not R_OK: unistd.h defines that as a macro)
constexpr Result R_BAD_VALUE = 0x80000003;      // bad value (format, digit, argument)
constexpr Result R_OVERFLOW = 0x80000005;       // result does not fit its format
constexpr Result R_NO_MEMORY = 0x8000000B;
constexpr Result R_ERRNO_RANGE = 0x8000000C;    // a failed file call whose errno is outside 1..255
constexpr Result R_ERRNO_NONE = 0x8000000D;     // a failed file call that set no errno
constexpr Result R_BODY_TOO_SHORT = 0x80000203; // a message body ends before its fields do
constexpr Result R_FIELD_BASE = 0x80000700;     // 0x800007NN: field NN (from 0) is bad
constexpr Result R_ERRNO_BASE = 0x7FFFFF00;     // 0x7FFFFF00 + errno of a failed file call

constexpr Result FieldError(unsigned field) { return R_FIELD_BASE | (field & 0xFFu); }
constexpr bool Failed(Result r) { return r != R_SUCCESS; }

// The result of a failed C library file call, from its errno.
constexpr Result ErrnoToResult(int err)
{
    if (err == 0) return R_ERRNO_NONE;
    if (err < 1 || err > 255) return R_ERRNO_RANGE;
    return R_ERRNO_BASE + static_cast<Result>(err);
}
