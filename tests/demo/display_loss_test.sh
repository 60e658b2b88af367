#!/usr/bin/env bash
# The program logged in on an X server that then goes away (the user's session ends): the program
# ends with status 1, without a crash on the way out and without running on.
# Usage: display_loss_test.sh <source folder> <vorna-sim> <vorna> <folder of the built program>
set -u
SRC=$1
SIM=$(realpath "$2")
PROGRAM=$(realpath "$3")
BUILT=$(realpath "$4")
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (scripts/install-deps.sh installs it)"; exit 1; }
done
work=$(mktemp -d)
xvfb_pid=""
sim_pid=""
prog_pid=""
cleanup() {
  for pid in $prog_pid $sim_pid $xvfb_pid; do kill -9 "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

# A display of its own: Xvfb picks a free number and writes it.
exec 5>"$work/display"
Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n 1 "$work/display")"
[ "$DISPLAY" != ":" ] || { echo "FAIL: Xvfb gave no display"; exit 1; }

"$SIM" --listen 'tcp://127.0.0.1:*' --data "$SRC/sim/data" >"$work/sim.log" 2>&1 &
sim_pid=$!
endpoint=""
for _ in $(seq 100); do
  endpoint=$(sed -n 's/^listening on \(tcp:[^ ]*\).*/\1/p' "$work/sim.log" | head -n 1)
  [ -n "$endpoint" ] && break
  sleep 0.1
done
[ -n "$endpoint" ] || { echo "FAIL: the simulator did not listen"; cat "$work/sim.log"; exit 1; }

mkdir "$work/app"
sed "s|^Endpoint=.*|Endpoint=$endpoint|" "$BUILT/QelGUI.ini" >"$work/app/QelGUI.ini"
cp "$BUILT/QelRes.rcc" "$work/app/"
[ -f "$BUILT/password.ini" ] && cp "$BUILT/password.ini" "$work/app/"
cp "$SRC/config/demo-profile.ini" "$work/app/USER.ini"

# On the X server whatever the test run set for other tests (they run offscreen).
(cd "$work/app" && QT_QPA_PLATFORM=xcb exec "$PROGRAM") >"$work/program.log" 2>&1 &
prog_pid=$!
# The login dialog, answered as the demo's administrator.
timeout 30 xdotool search --sync --onlyvisible --name '^Login$' >/dev/null 2>&1 ||
  { echo "FAIL: no login dialog"; cat "$work/program.log"; exit 1; }
sleep 0.5
xdotool type --delay 20 admin1
xdotool key Return
logged_in=0
for _ in $(seq 300); do
  if xdotool search --onlyvisible --name '^VORNA Administrator' >/dev/null 2>&1; then logged_in=1; break; fi
  sleep 0.1
done
[ "$logged_in" = 1 ] || { echo "FAIL: the main window did not show"; cat "$work/program.log"; exit 1; }
sleep 2 # the caches load

kill "$xvfb_pid"
wait "$xvfb_pid" 2>/dev/null
xvfb_pid=""
status=""
for _ in $(seq 200); do
  if ! kill -0 "$prog_pid" 2>/dev/null; then
    wait "$prog_pid"
    status=$?
    break
  fi
  sleep 0.1
done
if [ -z "$status" ]; then
  echo "FAIL: the program ran on for 20 s after its display went away"
  exit 1
fi
prog_pid=""
if [ "$status" != 1 ]; then
  echo "FAIL: the program ended with status $status (1 expected; 139 is a crash)"
  cat "$work/program.log"
  exit 1
fi
echo "the program ended with status 1 when its display went away"
