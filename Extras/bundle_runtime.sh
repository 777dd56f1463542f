#!/usr/bin/env bash
# Builds OskuRuntime/, the connection tools that Osku's setup installs for the
# user: the FreeRDP client and xhost copied from this machine, and a display
# server for display :10.
#
#   bash Extras/bundle_runtime.sh [output folder]
#
# The output folder defaults to resources/OskuRuntime next to this script's
# folder. It is replaced whole, and only once everything is in place.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
out="${1:-$here/../resources/OskuRuntime}"

fail() {
  echo "bundle_runtime.sh: $*" >&2
  exit 1
}

xfreerdp="$(command -v xfreerdp || true)"
[ -n "$xfreerdp" ] ||
  fail "xfreerdp (the FreeRDP X11 client) is not installed on this machine; install it (Debian: apt-get install freerdp2-x11) and run this script again."
xhost="$(command -v xhost || true)"
[ -n "$xhost" ] ||
  fail "xhost is not installed on this machine; install it (Debian: apt-get install x11-xserver-utils) and run this script again."

mkdir -p "$(dirname "$out")"
staging="$(mktemp -d "$(dirname "$out")/.OskuRuntime.XXXXXX")"
trap 'rm -rf "$staging"' EXIT

mkdir -p "$staging/bin" "$staging/opt/X11/bin"
cp -L "$xfreerdp" "$staging/bin/xfreerdp"
cp -L "$xhost" "$staging/bin/xhost"
cp -L "$xhost" "$staging/opt/X11/bin/xhost"

# Osku starts this with the display as its only argument (":10") and waits for
# the display's socket. exec, so that the started process is the server itself.
cat >"$staging/opt/X11/bin/Xquartz" <<'SCRIPT'
#!/usr/bin/env bash
# Serves the X display named by the argument for Osku's remote sessions: in a
# window of the user's desktop (Xephyr) when OSKU_HOST_DISPLAY names one,
# otherwise off screen (Xvfb).
set -eu
display="${1:?usage: Xquartz :<display number>}"
if [ -n "${OSKU_HOST_DISPLAY:-}" ]; then
  export DISPLAY="$OSKU_HOST_DISPLAY"
  exec Xephyr "$display" -screen 1280x800 -resizeable -nolisten tcp
fi
exec Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp
SCRIPT

chmod 755 "$staging/bin/xfreerdp" "$staging/bin/xhost" "$staging/opt/X11/bin/xhost" "$staging/opt/X11/bin/Xquartz"
chmod 755 "$staging"
rm -rf "$out"
mv "$staging" "$out"
trap - EXIT
echo "Bundled the connection tools into $out"
