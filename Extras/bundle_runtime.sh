#!/usr/bin/env bash
# Builds OskuRuntime/, the connection tools that Osku's setup installs for the
# user: the FreeRDP client, xhost and xauth copied from this machine, and a
# display server for display :10.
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
xauth="$(command -v xauth || true)"
[ -n "$xauth" ] ||
  fail "xauth is not installed on this machine; install it (Debian: apt-get install xauth) and run this script again."

mkdir -p "$(dirname "$out")"
staging="$(mktemp -d "$(dirname "$out")/.OskuRuntime.XXXXXX")"
trap 'rm -rf "$staging"' EXIT

mkdir -p "$staging/bin" "$staging/opt/X11/bin"
cp -L "$xfreerdp" "$staging/bin/xfreerdp"
cp -L "$xhost" "$staging/bin/xhost"
cp -L "$xhost" "$staging/opt/X11/bin/xhost"
cp -L "$xauth" "$staging/opt/X11/bin/xauth"

# Osku starts this with the display as its only argument (":10") and waits for
# the display's socket.
cat >"$staging/opt/X11/bin/Xquartz" <<'SCRIPT'
#!/usr/bin/env bash
# Serves the X display named by the argument (":10") as a private server for
# Osku's remote sessions: a nested Xephyr window on the desktop display in
# OSKU_HOST_DISPLAY (one reached over the network, as ssh forwarding offers),
# or off screen (Xvfb) without any desktop display. On a local desktop Osku
# draws the session on the desktop itself and never starts this.
#
# The server admits only clients that hold its cookie: a fresh random one,
# written with xauth into the user's own X authority file in XAUTHORITY,
# which Osku gives to its tools alone. Osku checks beforehand that nobody
# holds the display, and afterwards that what listens there is this server.
set -eu
display="${1:?usage: Xquartz :<display number>}"
number="${display#:}"
number="${number%%.*}"
[[ "$number" =~ ^[0-9]+$ ]] || { echo "Xquartz: not a display: $display" >&2; exit 2; }
authority="${XAUTHORITY:?Xquartz: XAUTHORITY names no file for the cookie}"

umask 077
cookie="$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')"
[ "${#cookie}" -eq 32 ] || { echo "Xquartz: no random cookie" >&2; exit 1; }
# Given on standard input, the cookie never shows on a command line.
printf 'remove :%s\nadd :%s . %s\n' "$number" "$number" "$cookie" | xauth -q -f "$authority" source - >/dev/null
chmod 600 "$authority"

# -noreset: by default an X server resets itself whenever its last client
# leaves, which drops the access grants xhost has just added, and a client
# that connects during the reset is refused. exec: the process Osku started
# is the server, so Osku can tell that the display's sockets are its own.
if [ -n "${OSKU_HOST_DISPLAY:-}" ]; then
  # Xephyr is a client of the desktop: it needs the desktop's cookie, not this display's.
  export DISPLAY="$OSKU_HOST_DISPLAY"
  if [ -n "${OSKU_HOST_XAUTHORITY:-}" ]; then export XAUTHORITY="$OSKU_HOST_XAUTHORITY"; fi
  exec Xephyr "$display" -auth "$authority" -screen 1280x800 -resizeable -nolisten tcp -noreset
fi
exec Xvfb "$display" -auth "$authority" -screen 0 1920x1080x24 -nolisten tcp -noreset
SCRIPT

chmod 755 "$staging/bin/xfreerdp" "$staging/bin/xhost" "$staging/opt/X11/bin/xhost" "$staging/opt/X11/bin/xauth" \
  "$staging/opt/X11/bin/Xquartz"
chmod 755 "$staging"
rm -rf "$out"
mv "$staging" "$out"
trap - EXIT
echo "Bundled the connection tools into $out"
