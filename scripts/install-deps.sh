#!/usr/bin/env bash
# Installs every Debian package that Osku builds, runs and tests with.
# Idempotent; works as root or through sudo.
set -euo pipefail

packages=(
  # toolchain
  g++ cmake ninja-build pkg-config
  # Qt 6
  qt6-base-dev qt6-svg-dev
  # TLS, crypto, secret store, X11, icons
  libssl-dev libsecret-1-dev libx11-dev adwaita-icon-theme
  # connection tools
  freerdp2-x11 x11-xserver-utils xauth xserver-xephyr xvfb
  # test peers and helpers
  libgtest-dev libgmock-dev mariadb-server mariadb-client nginx freerdp2-shadow-x11 gnome-keyring dbus
  dbus-x11 xdotool imagemagick x11-utils openssl curl procps desktop-file-utils openbox xclip xcompmgr
  # quality
  clang libclang-rt-14-dev libbenchmark-dev libmariadb-dev
)

if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if [ "${#missing[@]}" -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
# Keep package scripts from starting services (mariadb, nginx): tests start their own.
policy=/usr/sbin/policy-rc.d
created_policy=0
if [ ! -e "$policy" ]; then
  printf '#!/bin/sh\nexit 101\n' | "${sudo[@]}" tee "$policy" >/dev/null
  "${sudo[@]}" chmod +x "$policy"
  created_policy=1
fi
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
if [ "$created_policy" -eq 1 ]; then "${sudo[@]}" rm -f "$policy"; fi
