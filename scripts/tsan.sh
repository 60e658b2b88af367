#!/usr/bin/env bash
# Builds the data-model tests with ThreadSanitizer and runs the ones that stress the table caches
# from several threads. Loopback tests are left out: libzmq is not built for the sanitizer, so it
# would report races inside itself.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${TSAN_BUILD_DIR:-build-tsan}
JOBS=${JOBS:-$(nproc)}

# -O1 with line tables: the sanitizer's own advice for speed, and it compiles some twice as fast as
# -O2 with full debug information; reports still name functions and lines. Built with GCC: clang 14's
# ThreadSanitizer does not intercept pthread_mutex_clocklock, which the timed locks of the messaging
# layer use, and reports their unlocks as unlocks of a mutex nobody holds.
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORNA_SANITIZE=thread \
      -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DVORNA_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS" --target datamodel_tests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  bash scripts/failures.sh --test-dir "$BUILD_DIR" -L datamodel --output-on-failure -j "$JOBS" \
        -R "TableCacheTest|ThreadedTableCache|RegistryCachesTest|GlobalCachesTest|SortRows|RowFreeList"
