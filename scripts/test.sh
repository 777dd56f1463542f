#!/usr/bin/env bash
# Installs what is needed, builds Osku and runs every test: the full suite,
# then the unit, integration and ui tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer (with the end-to-end tests that quit Osku while
# work is in flight), the unit and integration tests under ThreadSanitizer,
# then the fuzz targets for a bounded run.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc)

scripts/install-deps.sh

configure_and_build() {
  local dir=$1
  shift
  cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

# Tests that start peers on fixed ports (database, web server, RDP server,
# X displays) run one at a time; unit tests run side by side.
run_suite() {
  local dir=$1
  shift
  (cd "$dir" && ctest --output-on-failure -j "$jobs" -L '^unit$' "$@")
  (cd "$dir" && ctest --output-on-failure -j 1 -LE '^unit$' "$@")
}

echo "== build"
# The benchmarks are built with everything else, so a change that breaks them
# shows here; they are run by hand, never as tests.
configure_and_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSKU_BUILD_BENCH=ON
echo "== tests"
run_suite build

echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
# The unit, integration and ui programs are rebuilt with the sanitizers, and
# of the end-to-end programs the ones that quit Osku while work is in flight
# (a setup pass, a session, a secret service that does not answer, the web
# requests' network threads): a quit that leaves a thread working on
# torn-down state shows only here.
cmake -S "$root" -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DOSKU_SANITIZE=address,undefined >/dev/null
mapfile -t sanitized < <(ninja -C build-asan -t targets all | grep -oE '^(unit|integration|ui)_[A-Za-z0-9_]+_test(:|$)' | tr -d ':' | sort -u)
quitting=(setup_pass_exit_test session_outlives_window_test quit_signal_session_test quit_with_stalled_keyring_test
  quit_after_web_requests_test quit_signal_at_start_test)
# The program itself too: the install test installs it from the build
# folder, and the end-to-end tests start it from there.
cmake --build build-asan -j "$jobs" --target osku "${sanitized[@]}" "${quitting[@]/#/e2e_}"
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd build-asan && ctest --output-on-failure -j "$jobs" -L '^unit$')
(cd build-asan && ctest --output-on-failure -j 1 -L '^(integration|ui)$')
(cd build-asan && ctest --output-on-failure -j 1 -R "^e2e\.($(IFS='|'; echo "${quitting[*]}"))\$")
unset ASAN_OPTIONS UBSAN_OPTIONS

echo "== tests under ThreadSanitizer"
# Built with g++: clang's runtime aborts whenever Qt starts a child process.
# Children are forked from a process that already runs threads, which the
# runtime must allow (die_after_fork=0). Qt, GLib, libproxy and OpenSSL are
# not built with the sanitizer, so it cannot see their locks: what their own
# threads do inside them (Qt's network thread, GLib's worker, the proxy
# lookup) is left out (ignore_noninstrumented_modules=1), while every access
# made by our code is checked. A report fails the test (exit code 66).
cmake -S "$root" -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=g++ \
  -DOSKU_SANITIZE=thread >/dev/null
mapfile -t threaded < <(ninja -C build-tsan -t targets all | grep -oE '^(unit|integration)_[A-Za-z0-9_]+_test(:|$)' | tr -d ':' | sort -u)
cmake --build build-tsan -j "$jobs" --target osku "${threaded[@]}"
export TSAN_OPTIONS="die_after_fork=0 ignore_noninstrumented_modules=1 second_deadlock_stack=1"
(cd build-tsan && ctest --output-on-failure -j 1 -L '^(unit|integration)$')
unset TSAN_OPTIONS

if [ -x scripts/fuzz.sh ]; then
  echo "== fuzz targets"
  scripts/fuzz.sh
fi

echo "== all tests passed"
