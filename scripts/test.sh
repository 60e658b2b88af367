#!/usr/bin/env bash
# Installs what is missing, builds and runs every test. Exits non-zero on any failure.
# Two full builds at most (CI has 90 minutes and may have two cores): the whole suite is built and
# run once, under AddressSanitizer + UndefinedBehaviorSanitizer with leak detection; the threaded
# targets are built again under ThreadSanitizer; the fuzz targets build only the decoders' own
# libraries. Benchmarks are not built here (a plain `cmake --build build` builds them).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

export QT_QPA_PLATFORM=offscreen
# Cached objects are found again from any clone of the tree.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1

bash scripts/asan.sh
bash scripts/tsan.sh
bash scripts/fuzz.sh
