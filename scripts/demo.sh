#!/usr/bin/env bash
# Builds and starts the simulator with its demo data on tcp://127.0.0.1:5570 (the endpoint of
# config/QelGUI.ini) and the workstation program against it. The program runs in its own folder
# (build/app: QelGUI.ini, the resource library and USER.ini beside it); its login dialog offers the
# demo administrator ROOT / ADMIN, password admin1. Closing the program stops the simulator.
# Another port: PORT=5580 bash scripts/demo.sh (the simulator's --listen, and QelGUI.ini's Endpoint
# for this run only: the file is given back as it was when the demo ends).
# --no-build starts what is built already (BUILD_DIR, default build) without installing or building.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT_DIR=$(pwd)
BUILD_DIR=${BUILD_DIR:-build}
BUILD=1
for arg in "$@"; do
  case "$arg" in
    --no-build) BUILD=0 ;;
    *) echo "demo.sh: unknown argument '$arg' (--no-build starts what is built already)." >&2; exit 2 ;;
  esac
done

# The display first: without one nobody could answer the login dialog, so there is nothing to build for.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "demo.sh: no display (DISPLAY and WAYLAND_DISPLAY are empty), so the workstation cannot be shown here." >&2
  echo "  Run it where a display and a window manager are available, or look at the tour's pictures of" >&2
  echo "  every window: ctest --test-dir $BUILD_DIR -L tour, then $(realpath -m "$BUILD_DIR")/tour/*.png" >&2
  exit 2
fi
if [ -n "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && command -v xdpyinfo >/dev/null &&
   ! xdpyinfo >/dev/null 2>&1; then
  echo "demo.sh: the X display $DISPLAY does not answer; start it (or set DISPLAY to one that runs) and try again." >&2
  exit 2
fi

PORT=${PORT:-5570}
case "$PORT" in
  '' | *[!0-9]*) echo "demo.sh: PORT must be a port number, not '$PORT'." >&2; exit 2 ;;
esac
ENDPOINT="tcp://127.0.0.1:$PORT"

if [ "$BUILD" = 1 ]; then
  bash scripts/install-deps.sh
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  # A failed build ends the demo here, with the compiler's message above.
  if ! cmake --build "$BUILD_DIR" -j "$(nproc)" --target vorna-sim vorna; then
    echo "demo.sh: the build failed; see the messages above." >&2
    exit 1
  fi
fi
for built in "$BUILD_DIR/sim/vorna-sim" "$BUILD_DIR/app/vorna" "$BUILD_DIR/app/QelGUI.ini"; do
  if [ ! -e "$built" ]; then
    echo "demo.sh: $built is missing; run bash scripts/demo.sh without --no-build to build it." >&2
    exit 1
  fi
done

SIM=$(realpath "$BUILD_DIR/sim/vorna-sim")
APP_DIR=$(realpath "$BUILD_DIR/app")
INI="$APP_DIR/QelGUI.ini"
SIM_LOG=$(mktemp "${TMPDIR:-/tmp}/vorna-sim.XXXXXX")
INI_SAVED=""
sim_pid=""

cleanup() {
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
  # The port of this run is not the program's setting: the file goes back as it was.
  if [ -n "$INI_SAVED" ]; then cat "$INI_SAVED" >"$INI"; rm -f "$INI_SAVED"; fi
  rm -f "$SIM_LOG"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

"$SIM" --listen "$ENDPOINT" --data sim/data >"$SIM_LOG" 2>&1 &
sim_pid=$!
# The simulator says "listening on ..." once it is ready; it ends at once when it cannot listen.
for _ in $(seq 100); do
  grep -q '^listening on' "$SIM_LOG" && break
  kill -0 "$sim_pid" 2>/dev/null || break
  sleep 0.1
done
if ! grep -q '^listening on' "$SIM_LOG"; then
  echo "demo.sh: the simulator did not come up on $ENDPOINT:" >&2
  uniq "$SIM_LOG" | sed 's/^/  /' >&2
  if ss -ltnH "sport = :$PORT" 2>/dev/null | grep -q .; then
    echo "  Port $PORT is in use (an earlier demo's simulator still running?). Stop that program, or" >&2
    echo "  choose another port: PORT=5580 bash scripts/demo.sh" >&2
  fi
  exit 1
fi

cd "$APP_DIR"
if ! grep -qx "Endpoint=$ENDPOINT" "$INI"; then
  INI_SAVED=$(mktemp "${TMPDIR:-/tmp}/vorna-qelgui.XXXXXX")
  cp "$INI" "$INI_SAVED"
  sed -i "s|^Endpoint=.*|Endpoint=$ENDPOINT|" "$INI"
fi
# First run: the demo's first profile (the login offers the demo administrator's name; the
# minders hold instruments and firms of the demo data).
[ -f USER.ini ] || cp "$ROOT_DIR/config/demo-profile.ini" USER.ini
echo "Demo login: ROOT / ADMIN, password admin1 (other users in sim/data/users.txt)."
./vorna
