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
# Serves the X display named by the argument for Osku's remote sessions.
#
# On a local desktop (OSKU_HOST_DISPLAY names an X server whose socket is in
# /tmp/.X11-unix: Xorg, Xwayland, Xvfb) the display is the desktop's own
# server: its socket file becomes a link to the desktop's socket, and the X
# authority file in XAUTHORITY gets the desktop's cookie for it, copied from
# OSKU_HOST_XAUTHORITY. The session is then an ordinary window of the desktop
# and shares its clipboard. Nothing keeps running. The link hands a connecting
# process's own credentials to the server, so another user still needs the
# cookie (or an access grant of their own) to get in.
#
# A desktop display reached over the network (ssh forwarding) gets a nested
# Xephyr window; without any desktop display the server runs off screen (Xvfb).
set -eu
display="${1:?usage: Xquartz :<display number>}"
number="${display#:}"
number="${number%%.*}"
[[ "$number" =~ ^[0-9]+$ ]] || { echo "Xquartz: not a display: $display" >&2; exit 2; }
sockets=/tmp/.X11-unix
socket="$sockets/X$number"

# The display number of the desktop when it is a local X server.
local_desktop() {
  local name="${OSKU_HOST_DISPLAY:-}"
  case "$name" in
    :*) name="${name#:}" ;;
    unix:*) name="${name#unix:}" ;;
    *) return 1 ;;
  esac
  name="${name%%.*}"
  [[ "$name" =~ ^[0-9]+$ ]] && [ -S "$sockets/X$name" ] || return 1
  echo "$name"
}

hex() { printf '%s' "$1" | od -An -tx1 -v | tr -d ' \n'; }

# Gives this display, in XAUTHORITY, the cookie that Xlib would send to the
# desktop's display: the desktop file's first entry for this host (or any
# host) and for that display (or any). Without one the server needs none.
copy_desktop_cookie() {
  local desktop="$1" to="${XAUTHORITY:?}" from="${OSKU_HOST_XAUTHORITY:-}" host entry
  host="$(hex "$(uname -n)")"
  umask 077
  xauth -q -f "$to" remove ":$number" >/dev/null 2>&1 || true
  [ -n "$from" ] && [ -r "$from" ] || return 0
  # nlist fields: family, then length and hex text of address, number, name, data.
  entry="$(xauth -q -f "$from" nlist 2>/dev/null | awk -F'[ ]' -v host="$host" -v number="$(hex "$desktop")" '
    ($1 == "ffff" || ($1 == "0100" && $3 == host)) && ($5 == number || $4 == "0000") { print $6, $7, $8, $9; exit }')"
  [ -n "$entry" ] || return 0
  printf '0100 %04x %s %04x %s %s\n' "$((${#host} / 2))" "$host" "${#number}" "$(hex "$number")" "$entry" |
    xauth -q -f "$to" nmerge - >/dev/null
}

if desktop="$(local_desktop)"; then
  copy_desktop_cookie "$desktop"
  [ "$desktop" != "$number" ] || exit 0
  # Only an entry of this user's is ever replaced.
  if [ -e "$socket" ] || [ -L "$socket" ]; then
    [ "$(stat -c %u "$socket")" = "$(id -u)" ] || { echo "Xquartz: $socket belongs to another user" >&2; exit 1; }
  fi
  # Made aside and renamed into place, so the socket file appears whole.
  staged="$sockets/.osku-X$number.$$"
  rm -f "$staged"
  ln -s "$sockets/X$desktop" "$staged"
  mv -fT "$staged" "$socket"
  exit 0
fi

# A server of its own runs with -noreset: by default an X server resets itself
# whenever its last client leaves, which drops the access grants xhost has just
# added, and a client that connects during the reset is refused.
if [ -n "${OSKU_HOST_DISPLAY:-}" ]; then
  # Xephyr is a client of the desktop: it needs the desktop's cookie, not this display's.
  export DISPLAY="$OSKU_HOST_DISPLAY"
  if [ -n "${OSKU_HOST_XAUTHORITY:-}" ]; then export XAUTHORITY="$OSKU_HOST_XAUTHORITY"; fi
  exec Xephyr "$display" -screen 1280x800 -resizeable -nolisten tcp -noreset
fi
exec Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp -noreset
SCRIPT

chmod 755 "$staging/bin/xfreerdp" "$staging/bin/xhost" "$staging/opt/X11/bin/xhost" "$staging/opt/X11/bin/xauth" \
  "$staging/opt/X11/bin/Xquartz"
chmod 755 "$staging"
rm -rf "$out"
mv "$staging" "$out"
trap - EXIT
echo "Bundled the connection tools into $out"
