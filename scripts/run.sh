#!/usr/bin/env bash
# Installs the dependencies, builds velmoran and runs it on the built-in
# simulated PC. Arguments go to velmoran.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target velmoran
exec build/velmoran "$@"
