#!/usr/bin/env bash
# Runs a test program (or any command) again and again on a machine kept busy,
# to show what only fails under load: a wait that depends on speed, a race
# between a peer's start and its first signal. See usage() below.
set -euo pipefail

usage() {
  cat <<EOF
Usage: $0 [options] [--] COMMAND [ARGUMENT...]

Runs COMMAND (a test program, or e.g. "ctest --test-dir build -R NAME") the
given number of times beside busy loops at normal priority, and prints how
many runs passed and failed (exit status 0 when all passed).

Everything runs in a private mount and network namespace (unshare -mn) with
loopback up and a fresh tmpfs on /tmp, so fixed ports and display :10 are
apart from other work; the runs share that /tmp between them, as one CI job's
tests do. The loops end with the script, however it exits. After the last run
it lists what the runs left behind: display lock and socket files in its /tmp
and processes still in its network namespace.

Options:
  -n, --repeat N   runs of COMMAND (default 1)
  -l, --loops N    busy loops (default 4 x the number of CPUs: $((4 * $(nproc))))
  -c, --churn      also connect to display :10 over and over (eight xdpyinfo
                   clients at a time), as a busy desktop does
  -v, --verbose    show the output of every run (default: of failed runs only,
                   its last 60 lines)
  -h, --help       this text

Needs root (for the namespace), as on a Debian 12 test machine.
EOF
}

repeat=1
loops=$((4 * $(nproc)))
churn=0
verbose=0
while [ $# -gt 0 ]; do
  case $1 in
    -n | --repeat) repeat=${2:?--repeat needs a count}; shift 2 ;;
    -l | --loops) loops=${2:?--loops needs a count}; shift 2 ;;
    -c | --churn) churn=1; shift ;;
    -v | --verbose) verbose=1; shift ;;
    -h | --help) usage; exit 0 ;;
    --) shift; break ;;
    -*) echo "$0: unknown option $1 (see --help)" >&2; exit 2 ;;
    *) break ;;
  esac
done
if [ $# -eq 0 ]; then
  usage >&2
  exit 2
fi
for count in "$repeat" "$loops"; do
  if ! [[ $count =~ ^[0-9]+$ ]]; then
    echo "$0: not a count: $count" >&2
    exit 2
  fi
done

if ! command -v "$1" >/dev/null; then
  echo "$0: no such command: $1" >&2
  exit 2
fi

if [ -z "${OSKU_UNDER_LOAD_INSIDE:-}" ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "$0: needs root to make a private namespace" >&2
    exit 2
  fi
  if [ "$churn" -eq 1 ] && ! command -v xdpyinfo >/dev/null; then
    echo "$0: --churn needs xdpyinfo (apt-get install x11-utils)" >&2
    exit 2
  fi
  # unshare leaves SIGINT and SIGTERM to the shell inside and ends that shell
  # (which stops its loops) only when unshare itself dies; so a signal to this
  # script ends unshare.
  OSKU_UNDER_LOAD_INSIDE=1 OSKU_UNDER_LOAD_REPEAT=$repeat OSKU_UNDER_LOAD_LOOPS=$loops \
    OSKU_UNDER_LOAD_CHURN=$churn OSKU_UNDER_LOAD_VERBOSE=$verbose \
    unshare -mn --kill-child=TERM bash "$0" -- "$@" &
  namespace_pid=$!
  trap 'kill -KILL "$namespace_pid" 2>/dev/null; { wait "$namespace_pid"; } 2>/dev/null; exit 143' TERM HUP INT
  status=0
  { wait "$namespace_pid"; } 2>/dev/null || status=$?
  exit "$status"
fi

# From here on: inside the namespace, options passed through the environment.
repeat=$OSKU_UNDER_LOAD_REPEAT loops=$OSKU_UNDER_LOAD_LOOPS
churn=$OSKU_UNDER_LOAD_CHURN verbose=$OSKU_UNDER_LOAD_VERBOSE
unset OSKU_UNDER_LOAD_INSIDE OSKU_UNDER_LOAD_REPEAT OSKU_UNDER_LOAD_LOOPS OSKU_UNDER_LOAD_CHURN \
  OSKU_UNDER_LOAD_VERBOSE
ip link set lo up
mount -t tmpfs -o mode=1777 tmpfs /tmp

# Each loop also ends when this shell ends by a signal it cannot catch. A
# signal this shell catches ends the run in progress too: the command runs in
# the background, so the wait for it breaks off at once.
load_pids=()
run_pid=
stop_load() {
  if [ -n "$run_pid" ]; then
    kill "$run_pid" 2>/dev/null || true
    wait "$run_pid" 2>/dev/null || true
  fi
  if [ ${#load_pids[@]} -gt 0 ]; then
    kill "${load_pids[@]}" 2>/dev/null || true
    wait "${load_pids[@]}" 2>/dev/null || true
  fi
  load_pids=()
}
# What the runs left: display names in this namespace's /tmp, and processes
# in its network namespace other than this shell; then the counts, also when a
# signal ends the script partway.
report() {
  echo "left in /tmp:"
  find /tmp -maxdepth 2 \( -name '.X*-lock' -o -name '.tX*-lock' -o -path '/tmp/.X11-unix/*' \) \
    -printf '    %u %p\n' 2>/dev/null || true
  echo "processes left in this namespace:"
  own_namespace=$(readlink /proc/$$/ns/net)
  for entry in /proc/[0-9]*; do
    pid=${entry#/proc/}
    [ "$pid" = $$ ] || [ "$pid" = "$PPID" ] && continue  # this shell, and unshare waiting for it
    [ "$(readlink "$entry/ns/net" 2>/dev/null)" = "$own_namespace" ] || continue
    [ "$(awk '/^PPid:/ {print $2}' "$entry/status" 2>/dev/null)" = $$ ] && continue  # this script's own reads
    line=$(ps -o pid=,user=,args= -p "$pid" 2>/dev/null) && echo "    $line"
  done
  if [ "$finished" -lt "$repeat" ]; then
    echo "under-load: $passed passed, $failed failed; stopped after $finished of $repeat run(s)"
  else
    echo "under-load: $passed passed, $failed failed of $repeat"
  fi
}

finish() {
  local status=$?
  stop_load
  [ -z "$log" ] || rm -f "$log"
  report
  exit "$status"
}
log=
passed=0
failed=0
finished=0
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

for _ in $(seq "$loops"); do
  setpriv --pdeathsig KILL bash -c 'while :; do :; done' &
  load_pids+=($!)
done
if [ "$churn" -eq 1 ]; then
  setpriv --pdeathsig KILL bash -c \
    'while :; do for _ in 1 2 3 4 5 6 7 8; do xdpyinfo -display :10 >/dev/null 2>&1 & done; wait; done' &
  load_pids+=($!)
fi
echo "under-load: $loops busy loops$([ "$churn" -eq 1 ] && echo ", :10 churn") on $(nproc) CPUs; $repeat run(s) of: $*"

log=$(mktemp /tmp/under-load-run.XXXXXX)
for run in $(seq "$repeat"); do
  started=$SECONDS
  if [ "$verbose" -eq 1 ]; then
    "$@" > >(tee "$log") 2>&1 < /dev/null &
  else
    "$@" >"$log" 2>&1 < /dev/null &
  fi
  run_pid=$!
  status=0
  wait "$run_pid" || status=$?
  run_pid=
  took=$((SECONDS - started))
  finished=$run
  if [ "$status" -eq 0 ]; then
    passed=$((passed + 1))
    echo "run $run: passed (${took}s, load $(cut -d' ' -f1 /proc/loadavg))"
  else
    failed=$((failed + 1))
    echo "run $run: FAILED with status $status (${took}s, load $(cut -d' ' -f1 /proc/loadavg))"
    [ "$verbose" -eq 1 ] || tail -n 60 "$log" | sed 's/^/    /'
  fi
done
[ "$failed" -eq 0 ]
