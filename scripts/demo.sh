#!/usr/bin/env bash
# Builds and starts the simulator with its demo data on tcp://127.0.0.1:5570 (the endpoint of
# config/QelGUI.ini) and the workstation program against it. The program runs in its own folder
# (build/app: QelGUI.ini, the resource library and USER.ini beside it); its login dialog offers the
# demo administrator ROOT / ADMIN, password admin1. Closing the program stops the simulator.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)" --target vorna-sim
cmake --build "$BUILD_DIR" -j "$(nproc)" --target vorna || true

SIM="$BUILD_DIR/sim/vorna-sim"
[ -x "$SIM" ] || SIM=$(find "$BUILD_DIR" -name vorna-sim -type f -perm -u+x | head -n 1)

if [ -x "$BUILD_DIR/app/vorna" ]; then
  SIM=$(realpath "$SIM")
  "$SIM" --listen tcp://127.0.0.1:5570 --data sim/data &
  sim_pid=$!
  trap 'kill $sim_pid 2>/dev/null || true' EXIT
  cd "$BUILD_DIR/app"
  # First run: the login dialog offers the demo administrator's name.
  [ -f USER.ini ] || printf '[Login]\nName1=ROOT\nName3=ADMIN\n' > USER.ini
  echo "Demo login: ROOT / ADMIN, password admin1 (other users in sim/data/users.txt)."
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    xvfb-run -a ./vorna
  else
    ./vorna
  fi
else
  echo "The workstation program is not built yet; starting the simulator alone (Ctrl-C stops it)."
  echo "Demo logins: ROOT@ADMIN / admin1, BRKA@TRADER / trader1 (see sim/data/users.txt)."
  exec "$SIM" --listen tcp://127.0.0.1:5570 --data sim/data
fi
