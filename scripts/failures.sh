#!/usr/bin/env bash
# Runs ctest with the given arguments; when tests fail, prints what each failed test reported
# again, last, so that a log read from its end shows why and not only which.
set -uo pipefail
dir=""
args=("$@")
for ((i = 0; i < ${#args[@]}; ++i)); do
  [[ ${args[i]} == --test-dir ]] && dir=${args[i + 1]}
done
ctest "$@"
status=$?
failed="$dir/Testing/Temporary/LastTestsFailed.log"
log="$dir/Testing/Temporary/LastTest.log"
if ((status != 0)) && [[ -f $failed && -f $log ]]; then
  while IFS=: read -r _ name; do
    echo "---- $name"
    awk -v n="$name" '
      index($0, "Testing: ") && substr($0, index($0, "Testing: ") + 9) == n { on = 1 }
      on { print }
      on && index($0, "\"" n "\" end time") { exit }' "$log" |
      grep -E -A6 "Failure$|ERROR: |WARNING: ThreadSanitizer|runtime error|SUMMARY: |Timeout|Segmentation|Aborted" |
      head -n 60
  done <"$failed"
fi
exit $status
