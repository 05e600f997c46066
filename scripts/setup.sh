#!/usr/bin/env bash
# Installs every Debian package the game, its tools and its tests need.
set -euo pipefail
PACKAGES=(
  build-essential cmake pkg-config clang libclang-rt-14-dev
  liballegro4-dev allegro4-doc libx11-dev
  libgtest-dev libbenchmark-dev valgrind
  xvfb xdotool x11-apps x11-utils imagemagick
  libjpeg-turbo-progs libjpeg-dev
  libfreetype-dev fonts-league-spartan zlib1g-dev
  desktop-file-utils
  dpkg-dev lintian man-db groff-base appstream
)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y "${PACKAGES[@]}"
