#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang (every library instrumented for coverage,
# AddressSanitizer and UndefinedBehaviorSanitizer) and runs each for a short fixed time from its
# seed corpus (FUZZ_SECONDS each, 15 by default: under three minutes in all). New inputs go to a
# scratch corpus, never into the tree. A crash stops the run with the input saved under
# <build>/fuzz-crashes: add it to the target's corpus as a regression case once fixed.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${FUZZ_BUILD_DIR:-build-fuzz}
JOBS=${JOBS:-$(nproc)}
SECONDS_EACH=${FUZZ_SECONDS:-15}
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1

if ! command -v clang++ >/dev/null; then
  echo "fuzz: clang++ is missing (scripts/install-deps.sh installs it)" >&2
  exit 1
fi

# Warnings stop the sanitized suite's build and the plain one; they do not stop the fuzzing.
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DVORNA_SANITIZE=address,undefined -DVORNA_WERROR=OFF \
      -DVORNA_BUILD_BENCH=OFF \
      -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld >/dev/null
targets=()
for src in tests/fuzz/fuzz_*.cpp; do
  targets+=("$(basename "$src" .cpp)")
done
cmake --build "$BUILD_DIR" -j "$JOBS" --target "${targets[@]}"

export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
crashes="$PWD/$BUILD_DIR/fuzz-crashes"
mkdir -p "$crashes"
status=0
for t in "${targets[@]}"; do
  seeds="tests/fuzz/corpus/${t#fuzz_}"
  scratch=$(mktemp -d)
  # Replays every seed and regression case first, then explores.
  if ! "$BUILD_DIR/tests/fuzz/$t" "$scratch" "$seeds" -max_total_time="$SECONDS_EACH" -timeout=10 \
       -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$crashes/$t-" >"$scratch.log" 2>&1; then
    echo "fuzz: $t FAILED" >&2
    tail -n 60 "$scratch.log" >&2
    status=1
  else
    echo "fuzz: $t $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$scratch.log" | grep -o '[0-9]*$') runs, no failure"
  fi
  rm -rf "$scratch" "$scratch.log"
done
exit $status
