#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang (every library instrumented for coverage,
# AddressSanitizer and UndefinedBehaviorSanitizer) and runs each for a short fixed time from its
# seed corpus (FUZZ_SECONDS each, 15 by default), one a core at a time. New inputs go to a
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
# One target a core at a time: each runs its own FUZZ_SECONDS, so the phase takes a core count's
# share of the sum. Each result is kept apart and told in the targets' order.
results=$(mktemp -d)
fuzz_one() {
  local t=$1 seeds="tests/fuzz/corpus/${1#fuzz_}" scratch
  scratch=$(mktemp -d)
  # Replays every seed and regression case first, then explores.
  if "$BUILD_DIR/tests/fuzz/$t" "$scratch" "$seeds" -max_total_time="$SECONDS_EACH" -timeout=10 \
       -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$crashes/$t-" >"$results/$t.log" 2>&1; then
    echo "fuzz: $t $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$results/$t.log" | grep -o '[0-9]*$') runs, no failure" >"$results/$t.out"
  else
    echo "fuzz: $t FAILED" >"$results/$t.out"
    tail -n 60 "$results/$t.log" >>"$results/$t.out"
    touch "$results/$t.failed"
  fi
  rm -rf "$scratch"
}
for t in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$JOBS" ]; do
    wait -n || true
  done
  fuzz_one "$t" &
done
wait
for t in "${targets[@]}"; do
  if [ -e "$results/$t.failed" ]; then
    cat "$results/$t.out" >&2
    status=1
  else
    cat "$results/$t.out"
  fi
done
rm -rf "$results"
exit $status
