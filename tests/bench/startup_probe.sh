#!/usr/bin/env bash
# Start-up probe: cold start of Osku to its main window mapped and first
# drawn under Xvfb, and its resident memory once shown, beside the same
# figures for Remmina started the same way in the same run. The two
# programs take turns, so both see the same machine load.
#
#   tests/bench/startup_probe.sh [runs] [path/to/osku]
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
runs=${1:-7}
osku=$(realpath "${2:-build/osku}")
settle_ms=1000

if ! command -v remmina >/dev/null; then
  if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends remmina >/dev/null
fi
[ -x "$osku" ] || { echo "startup_probe: no osku at $osku (build it first)" >&2; exit 1; }

work=$(mktemp -d /tmp/osku-probe-XXXXXX)
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

g++ -std=c++20 -O2 -o "$work/startup_probe" tests/bench/startup_probe.cpp -lX11

# A display of our own, away from the numbers the tests and the runtime use.
display=
for number in $(seq 120 160); do
  [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ] && continue
  display=$number
  break
done
Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.05; done

# A fresh user with a session bus, as on a desktop; the settings written by
# the first run stay for the later ones (the first run is the cold one).
mkdir -p "$work/home" "$work/runtime"
chmod 700 "$work/runtime"
export DISPLAY=":$display" HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime"
export XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export OSKU_DEPLOYMENT="$root/deploy/demo.ini"

# Many managed machines name the system store in SSL_CERT_FILE and SSL_CERT_DIR
# for every process; Osku then has those certificates to take in. Both ways
# are measured: with the variables as a managed machine sets them, and
# without them.
system_bundle=/etc/ssl/certs/ca-certificates.crt
system_folder=/etc/ssl/certs

measure() {
  local label=$1
  dbus-run-session -- bash -c '
    probe=$1 runs=$2 settle=$3 osku=$4 out=$5
    for run in $(seq "$runs"); do
      "$probe" 1 "$settle" "$osku" 2>/dev/null | sed -n "s/^run 1: //p" >>"$out-osku.txt"
      "$probe" 1 "$settle" remmina 2>/dev/null | sed -n "s/^run 1: //p" >>"$out-remmina.txt"
    done' _ "$work/startup_probe" "$runs" "$settle_ms" "$osku" "$work/$label"
}

summary() {
  # median of each column: map, frame, cpu, rss, pss
  awk -v name="$1" '
    { gsub(/,/, ""); map[NR]=$2; frame[NR]=$5; cpu[NR]=$8; rss[NR]=$11; pss[NR]=$14 }
    function median(a, n,   i, j, t, s) {
      for (i = 1; i <= n; i++) s[i] = a[i]
      for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (s[j] < s[i]) { t = s[i]; s[i] = s[j]; s[j] = t }
      return n % 2 ? s[(n + 1) / 2] : (s[n / 2] + s[n / 2 + 1]) / 2
    }
    END { printf "%s %.1f %.1f %.1f %.1f %.1f\n", name, median(map, NR), median(frame, NR), median(cpu, NR), median(rss, NR), median(pss, NR) }' "$2"
}

report() {
  local label=$1
  echo "-- osku ($label)";    cat "$work/$label-osku.txt"
  echo "-- remmina ($label)"; cat "$work/$label-remmina.txt"
  { summary osku "$work/$label-osku.txt"; summary remmina "$work/$label-remmina.txt"; } | awk -v label="$label" '
    { name[NR]=$1; map[NR]=$2; frame[NR]=$3; cpu[NR]=$4; rss[NR]=$5; pss[NR]=$6 }
    END {
      printf "%-8s %10s %10s %10s %10s %10s   (%s)\n", "median", "map ms", "frame ms", "cpu ms", "rss MB", "pss MB", label
      for (i = 1; i <= 2; i++) printf "%-8s %10.1f %10.1f %10.1f %10.1f %10.1f\n", name[i], map[i], frame[i], cpu[i], rss[i], pss[i]
      printf "%-8s %10.2f %10.2f %10.2f %10.2f %10.2f\n", "ratio", map[1]/map[2], frame[1]/frame[2], cpu[1]/cpu[2], rss[1]/rss[2], pss[1]/pss[2]
    }'
}

echo "== $runs runs each way, memory read ${settle_ms} ms after the first frame"
(export SSL_CERT_FILE="$system_bundle" SSL_CERT_DIR="$system_folder"; measure certificates-named)
(unset SSL_CERT_FILE SSL_CERT_DIR; measure certificates-unnamed)
report certificates-named
report certificates-unnamed
