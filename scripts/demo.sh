#!/usr/bin/env bash
# Builds Osku and runs it against a complete deployment on this machine: the
# directory database (127.0.0.1:6446), the web services (127.0.0.1:8443) and a
# remote desktop (127.0.0.1:4300). Everything the demo starts stops when Osku
# quits or on Ctrl+C. Options go to the demo program (--help lists them).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target osku osku_demo
exec build/tests/osku_demo "$@"
