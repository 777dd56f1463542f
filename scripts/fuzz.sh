#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each for a
# bounded number of inputs, starting from the committed seed corpus (which is
# left unchanged; new inputs go to a scratch folder).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
runs=${OSKU_FUZZ_RUNS:-20000}
targets=(fuzz_greeting fuzz_auth fuzz_result_set fuzz_decrypt fuzz_metadata fuzz_location fuzz_gif
  fuzz_client_errors fuzz_server_entry fuzz_deployment)

CXX=clang++ cmake -S "$root" -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DOSKU_BUILD_FUZZ=ON -DOSKU_BUILD_TESTS=OFF >/dev/null
cmake --build build-fuzz -j "${OSKU_FUZZ_JOBS:-4}" --target "${targets[@]}"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for target in "${targets[@]}"; do
  echo "== $target ($runs inputs)"
  mkdir -p "$scratch/$target"
  if ! build-fuzz/tests/fuzz/"$target" -runs="$runs" -max_len=4096 -timeout=10 \
    -artifact_prefix="$scratch/$target-" "$scratch/$target" "tests/fuzz/corpus/$target" >"$scratch/$target.log" 2>&1; then
    tail -n 40 "$scratch/$target.log"
    mkdir -p build-fuzz/crashes
    cp "$scratch/$target"-* build-fuzz/crashes/ 2>/dev/null || true
    echo "$target found a failing input (copied to build-fuzz/crashes/)"
    exit 1
  fi
  tail -n 1 "$scratch/$target.log"
done
