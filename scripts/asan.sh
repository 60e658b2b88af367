#!/usr/bin/env bash
# Builds the whole suite with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test
# in it, leak detection on. Only leaks inside system libraries (fontconfig, X, Qt's platform
# plugins) are suppressed (scripts/sanitizers/lsan.supp); a leak, overflow, use after free or
# undefined behaviour in our code fails the run. Benchmarks are not built here.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${ASAN_BUILD_DIR:-build-asan}
JOBS=${JOBS:-$(nproc)}
export QT_QPA_PLATFORM=offscreen
# Qt's own event dispatcher: with GLib's, every slot would run under GLib frames, and a leak there
# would look like a system library's.
export QT_NO_GLIB=1
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1

# Unoptimised (but for the simulator, sim/CMakeLists.txt), with line tables only: the sanitized
# build is the suite's one full build, and with both sanitizers a heavy file compiles some two and
# a half times faster at -O0 than at -O1
# (and -O2 with full debug information is slower still); reports still name functions and lines.
# Programs are linked at a fixed address (-no-pie): a position-independent test program carries
# millions of relative relocations of the sanitizers' metadata, and resolving them took about half the
# time each of the suite's many test processes spends starting.
# Built with clang: at -O0 with both sanitizers it compiles our sources in a half to two thirds of
# GCC's time, and this build is most of the test command's time on a small machine. Its warnings
# stop the build as GCC's do. Linked with lld, which links a sanitized test program about four times
# faster than the default linker.
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
      -DVORNA_SANITIZE=address,undefined \
      -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O0 -g1 -DNDEBUG" -DCMAKE_EXE_LINKER_FLAGS="-no-pie -fuse-ld=lld" \
      -DVORNA_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS"

SUPP="$PWD/scripts/sanitizers"
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$SUPP/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
bash scripts/failures.sh --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS" --timeout 600
