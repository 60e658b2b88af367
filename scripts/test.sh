#!/usr/bin/env bash
# Installs what is missing, builds and runs every test. Exits non-zero on any failure.
# The whole suite is built and run once; the threaded targets are built again under
# ThreadSanitizer; the fuzz targets build only the decoders' own libraries and run a short while
# each.
# scripts/asan.sh runs the whole suite under AddressSanitizer + UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

BUILD_DIR=${BUILD_DIR:-build}
JOBS=${JOBS:-$(nproc)}
export QT_QPA_PLATFORM=offscreen
# Cached objects are found again from any clone of the tree.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1

cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD_DIR" -j "$JOBS"
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS" --timeout 300

bash scripts/tsan.sh
bash scripts/fuzz.sh
