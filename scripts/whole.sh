#!/usr/bin/env bash
# Runs each test program of a built suite once whole, its cases in shuffled order with a fixed seed
# (printed), as one process. ctest starts every case in a process of its own, which hides state one
# case leaves behind for the next (a clock, a sink, a counter, a registry): here it shows. The tour
# is left out: it runs the whole program once per process by design.
#
#   scripts/whole.sh [build dir]      (default: the sanitized build, build-asan)
#
# WHOLE_SEED picks another order (0 to 99999); JOBS programs run at once. Exits non-zero when a
# program fails, printing the end of its output.
set -uo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${1:-${ASAN_BUILD_DIR:-build-asan}}
JOBS=${JOBS:-$(nproc)}
SEED=${WHOLE_SEED:-6301}
export QT_QPA_PLATFORM=offscreen
export QT_NO_GLIB=1
SUPP="$PWD/scripts/sanitizers"
export ASAN_OPTIONS=${ASAN_OPTIONS:-"detect_leaks=1:halt_on_error=1"}
export LSAN_OPTIONS=${LSAN_OPTIONS:-"suppressions=$SUPP/lsan.supp:print_suppressions=0"}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-"halt_on_error=1:print_stacktrace=1"}

mapfile -t programs < <(find "$BUILD_DIR/tests" -mindepth 2 -maxdepth 2 -type f -name '*_tests' -perm -u+x \
                          ! -name tour_tests | sort)
if ((${#programs[@]} == 0)); then
  echo "whole.sh: no test programs under $BUILD_DIR/tests" >&2
  exit 1
fi
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
echo "Each test program whole, shuffled: --gtest_shuffle --gtest_random_seed=$SEED (${#programs[@]} programs)"

# One program: run from its own folder (as ctest runs its cases), its output kept in a log.
run_one() {
  local program=$1 seed=$2 logs=$3
  local name start status
  name=$(basename "$program")
  start=$SECONDS
  (cd "$(dirname "$program")" &&
     timeout --kill-after=30 1800 "./$name" --gtest_shuffle --gtest_random_seed="$seed" --gtest_brief=1) \
    >"$logs/$name.log" 2>&1
  status=$?
  echo "$status $((SECONDS - start)) $name" >"$logs/$name.status"
}
export -f run_one

start=$SECONDS
printf '%s\n' "${programs[@]}" | xargs -P "$JOBS" -I{} bash -c 'run_one "$1" "$2" "$3"' _ {} "$SEED" "$logs"

passed=0
failed=0
for program in "${programs[@]}"; do
  name=$(basename "$program")
  read -r status secs _ <"$logs/$name.status" || status=1
  if [[ $status == 0 ]]; then
    passed=$((passed + 1))
    echo "  ok    ${secs:-?} s  $name"
  else
    failed=$((failed + 1))
    echo "  FAIL  ${secs:-?} s  $name (exit $status)"
  fi
done
for program in "${programs[@]}"; do
  name=$(basename "$program")
  read -r status _ <"$logs/$name.status" || status=1
  [[ $status == 0 ]] && continue
  echo "---- $name --gtest_shuffle --gtest_random_seed=$SEED"
  # What failed; the last lines tell a crash or a time-out, which name no failed case.
  grep -E -B2 -A8 "Failure$|ERROR: |runtime error|SUMMARY: " "$logs/$name.log" | head -n 80
  echo "  (last lines)"
  tail -n 5 "$logs/$name.log"
done
echo "whole programs: $((SECONDS - start)) s"
echo "$passed passed, $failed failed"
((failed == 0))
