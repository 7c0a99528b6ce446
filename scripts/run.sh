#!/usr/bin/env bash
# Installs the dependencies, builds velmoran and runs it on the built-in
# simulated PC. Arguments go to velmoran. The optimised build has a folder
# of its own, so that it and the test build (build/) stay warm side by side.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORAN_TESTS=OFF >/dev/null
cmake --build build-release --target velmoran
exec build-release/velmoran "$@"
