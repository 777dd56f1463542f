#!/usr/bin/env bash
# Builds Osku and opens its main window against the loopback deployment in
# deploy/demo.ini.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target osku
export OSKU_DEPLOYMENT="$PWD/deploy/demo.ini"
exec build/osku "$@"
