#!/usr/bin/env bash
# Builds and starts the simulator with its demo data on tcp://127.0.0.1:5570 (the endpoint of
# config/QelGUI.ini) and the workstation program against it. The program runs in its own folder
# (build/app: QelGUI.ini, the resource library and USER.ini beside it); its login dialog offers the
# demo administrator ROOT / ADMIN, password admin1. Closing the program stops the simulator.
# Another port: PORT=5580 bash scripts/demo.sh (the simulator's --listen and QelGUI.ini's Endpoint).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT_DIR=$(pwd)

bash scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build}
PORT=${PORT:-5570}
ENDPOINT="tcp://127.0.0.1:$PORT"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# A failed build ends the demo here, with the compiler's message above.
if ! cmake --build "$BUILD_DIR" -j "$(nproc)" --target vorna-sim vorna; then
  echo "demo.sh: the build failed; see the messages above." >&2
  exit 1
fi

SIM=$(realpath "$BUILD_DIR/sim/vorna-sim")
APP_DIR="$BUILD_DIR/app"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  # Nobody could answer the login dialog here: say so instead of starting a window no one sees.
  echo "demo.sh: no display (DISPLAY and WAYLAND_DISPLAY are empty), so the workstation cannot be shown here."
  echo "  Run it where a display and a window manager are available, or look at the tour's pictures of"
  echo "  every window: ctest --test-dir $BUILD_DIR -L tour, then $(realpath -m "$BUILD_DIR")/tour/*.png"
  exit 2
fi

"$SIM" --listen "$ENDPOINT" --data sim/data &
sim_pid=$!
trap 'kill $sim_pid 2>/dev/null || true' EXIT
cd "$APP_DIR"
# The program's endpoint follows the simulator's port.
sed -i "s|^Endpoint=.*|Endpoint=$ENDPOINT|" QelGUI.ini
# First run: the demo's first profile (the login offers the demo administrator's name; the
# minders hold instruments and firms of the demo data).
[ -f USER.ini ] || cp "$ROOT_DIR/config/demo-profile.ini" USER.ini
echo "Demo login: ROOT / ADMIN, password admin1 (other users in sim/data/users.txt)."
./vorna
