#!/usr/bin/env bash
# Builds velmoran with its tests and runs them all. With VELMORAN_SANITIZE=1
# (as CI does) the build uses AddressSanitizer and UndefinedBehaviorSanitizer,
# at -O1 with line tables (CMakeLists.txt).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build=build
flags=()
if [ "${VELMORAN_SANITIZE:-0}" = 1 ]; then
  build=build-sanitize
  flags+=(-DVELMORAN_SANITIZE=ON)
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${flags[@]}"
cmake --build "$build"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
