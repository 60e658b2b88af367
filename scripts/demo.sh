#!/usr/bin/env bash
# Builds and starts the simulator with its demo data on tcp://127.0.0.1:5570 (the endpoint of
# config/QelGUI.ini). The workstation program joins it once the application shell exists; until
# then the simulator runs alone until Ctrl-C.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)" --target vorna-sim

SIM="$BUILD_DIR/sim/vorna-sim"
[ -x "$SIM" ] || SIM=$(find "$BUILD_DIR" -name vorna-sim -type f -perm -u+x | head -n 1)

if [ -x "$BUILD_DIR/app/vorna" ]; then
  "$SIM" --listen tcp://127.0.0.1:5570 --data sim/data &
  sim_pid=$!
  trap 'kill $sim_pid 2>/dev/null || true' EXIT
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    exec xvfb-run -a "$BUILD_DIR/app/vorna"
  fi
  "$BUILD_DIR/app/vorna"
else
  echo "The workstation program is not built yet; starting the simulator alone (Ctrl-C stops it)."
  echo "Demo logins: ROOT@ADMIN / admin1, BRKA@TRADER / trader1 (see sim/data/users.txt)."
  exec "$SIM" --listen tcp://127.0.0.1:5570 --data sim/data
fi
