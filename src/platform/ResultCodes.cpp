#include "ResultCodes.h"
// Result codes are constexpr; this unit keeps the library non-empty on every configuration.
static_assert(ErrnoToResult(2) == 0x7FFFFF02);
