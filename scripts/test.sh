#!/usr/bin/env bash
# Installs what is missing, builds and runs every test. Exits non-zero on any failure.
# The whole suite is built once, under AddressSanitizer + UndefinedBehaviorSanitizer, and run with
# leak detection on, each case in a process of its own, then each test program (but the tour) once
# whole, its cases shuffled in one process; the threaded targets are built again under
# ThreadSanitizer; the fuzz targets build only the decoders' own libraries and run a short while
# each. Benchmarks are not built here (cmake --build build builds them with the program).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

bash scripts/asan.sh
bash scripts/whole.sh build-asan
bash scripts/tsan.sh
bash scripts/fuzz.sh
