#!/usr/bin/env bash
# demo.sh as a user meets it, without building anything (--no-build) and in a build folder of its
# own: the built simulator, the program's QelGUI.ini and a stand-in for the program that notes the
# endpoint it finds and ends. Checked: the stop without a display (and with one that does not
# answer), the stop when the simulator cannot listen because its port is taken, and a PORT run that
# gives QelGUI.ini back as it was and stops its simulator when the program ends.
# Usage: demo_script_test.sh <source folder> <vorna-sim>
set -u
SRC=$1
SIM=$(realpath "$2")
DEMO="$SRC/scripts/demo.sh"
work=$(mktemp -d)
busy_pid=""
cleanup() {
  if [ -n "$busy_pid" ]; then kill "$busy_pid" 2>/dev/null; wait "$busy_pid" 2>/dev/null; fi
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

mkdir -p "$work/build/sim" "$work/build/app"
ln -s "$SIM" "$work/build/sim/vorna-sim"
cp "$SRC/config/QelGUI.ini" "$work/build/app/QelGUI.ini"
cat >"$work/build/app/vorna" <<'STANDIN'
#!/bin/sh
grep '^Endpoint=' QelGUI.ini >endpoint-seen
STANDIN
chmod +x "$work/build/app/vorna"
cp "$work/build/app/QelGUI.ini" "$work/QelGUI.ini.before"

# Runs demo.sh with the environment given (DISPLAY and WAYLAND_DISPLAY unset unless given);
# sets rc and err (its standard error).
run_demo() {
  err=$(env -u DISPLAY -u WAYLAND_DISPLAY BUILD_DIR="$work/build" "$@" timeout 30 bash "$DEMO" --no-build 2>&1 >/dev/null)
  rc=$?
}
expect() { # what, wanted rc, text the message holds
  if [ "$rc" != "$2" ]; then fail "$1: exit code $rc, not $2; said: $err"; fi
  case "$err" in *"$3"*) ;; *) fail "$1: the message lacks \"$3\"; said: $err" ;; esac
}

# No display at all: nothing could answer the login dialog.
run_demo
expect "no display" 2 "no display (DISPLAY and WAYLAND_DISPLAY are empty)"
# An X display that does not answer (where xdpyinfo can ask it).
if command -v xdpyinfo >/dev/null; then
  run_demo DISPLAY=:97531
  expect "silent display" 2 "the X display :97531 does not answer"
fi

# A display is there for the rest (the stand-in program shows nothing).
# The port is taken by a simulator that is still running.
"$SIM" --listen 'tcp://127.0.0.1:*' --data "$SRC/sim/data" >"$work/busy.log" 2>&1 &
busy_pid=$!
port=""
for _ in $(seq 100); do
  port=$(sed -n 's/^listening on tcp:\/\/127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/busy.log" | head -n 1)
  [ -n "$port" ] && break
  sleep 0.1
done
if [ -z "$port" ]; then
  fail "the simulator holding the port did not come up: $(cat "$work/busy.log")"
  exit 1
fi
run_demo WAYLAND_DISPLAY=wayland-demo-test PORT="$port"
expect "port taken" 1 "the simulator did not come up on tcp://127.0.0.1:$port"
if command -v ss >/dev/null; then
  expect "port taken" 1 "Port $port is in use"
fi
[ -e "$work/build/app/endpoint-seen" ] && fail "port taken: the program was started"
cmp -s "$work/QelGUI.ini.before" "$work/build/app/QelGUI.ini" || fail "port taken: QelGUI.ini changed"
kill "$busy_pid"; wait "$busy_pid" 2>/dev/null; busy_pid=""

# A PORT run (the port just freed): the program finds the port in QelGUI.ini while it runs, and
# the file is as it was once the demo ends; the demo's simulator ends with the program.
for _ in $(seq 50); do
  ss -ltnH "sport = :$port" 2>/dev/null | grep -q . || break
  sleep 0.1
done
run_demo WAYLAND_DISPLAY=wayland-demo-test PORT="$port"
expect "PORT run" 0 ""
seen=$(cat "$work/build/app/endpoint-seen" 2>/dev/null)
[ "$seen" = "Endpoint=tcp://127.0.0.1:$port" ] || fail "PORT run: the program found \"$seen\""
cmp -s "$work/QelGUI.ini.before" "$work/build/app/QelGUI.ini" ||
  fail "PORT run: QelGUI.ini was left changed: $(diff "$work/QelGUI.ini.before" "$work/build/app/QelGUI.ini")"
if command -v ss >/dev/null && ss -ltnH "sport = :$port" | grep -q .; then
  fail "PORT run: a simulator still listens on $port after the demo ended"
fi

[ "$failures" = 0 ] && echo "demo.sh checks passed"
exit $((failures > 0))
