#!/usr/bin/env bash
# Builds the threaded targets with ThreadSanitizer and runs their tests: the data-model tests that
# stress the table caches from several threads, the messaging client's tests over loopback (its I/O
# and dispatch threads, callers borrowing its socket), and the connection and Data-Server client
# tests, which drive the client's threads against the simulator.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${TSAN_BUILD_DIR:-build-tsan}
JOBS=${JOBS:-$(nproc)}
export QT_QPA_PLATFORM=offscreen
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1

# -O1 with line tables: the sanitizer's own advice for speed, and it compiles some twice as fast as
# -O2 with full debug information; reports still name functions and lines. Built with GCC. Neither
# GCC 12's nor clang 14's ThreadSanitizer intercepts pthread_mutex_clocklock, the timed wait of
# std::timed_mutex: our timed locks announce themselves to the sanitizer or poll instead when
# __SANITIZE_THREAD__ is defined, which clang 14 does not define.
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORNA_SANITIZE=thread \
      -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DVORNA_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS" --target datamodel_tests qelcomm_tests connection_tests dsclient_tests vorna-sim

# libzmq is not built for the sanitizer: what it does to message buffers on its own threads is
# ignored (scripts/sanitizers/tsan.supp names libzmq alone). A race between our own threads, or
# a test's, still fails the run.
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/scripts/sanitizers/tsan.supp"
status=0
bash scripts/failures.sh --test-dir "$BUILD_DIR" -L datamodel --output-on-failure -j "$JOBS" \
     -R "TableCacheTest|ThreadedTableCache|RegistryCachesTest|GlobalCachesTest|SortRows|RowFreeList" || status=1
# Left out: the router's own guard tests (the simulator's router alone, no client threads; its key
# stretching is slow under the sanitizer) and the one big initial load (40 s here, for a queue
# bound LinkQueue covers too).
bash scripts/failures.sh --test-dir "$BUILD_DIR" -L "qelcomm|connection|dsclient" --output-on-failure \
     -j "$JOBS" --timeout 300 -E "^RouterGuard\.|^BigLoad\." || status=1
exit $status
