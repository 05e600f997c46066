#!/usr/bin/env bash
# Installs the Debian package of this build on this machine with apt-get,
# checks what a player gets (the programs on PATH, the manual pages, the
# game playing under a display), removes it and purges it, and checks that
# nothing of it is left but the player's own files under XDG_DATA_HOME.
# Needs root (or sudo) and a machine where isobox is not installed yet.
# The test command does not run it: it builds the package, runs lintian and
# plays the package unpacked, without installing it.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi

failures=0 passes=0
ok() { passes=$((passes + 1)); echo "ok: $*"; }
fail() { failures=$((failures + 1)); echo "FAILED: $*"; }
check() { # check WHAT COMMAND...: passes when the command succeeds
  local what=$1
  shift
  if "$@"; then ok "$what"; else fail "$what"; fi
}

if dpkg-query -W -f='${Status}' isobox 2>/dev/null | grep -q 'ok installed'; then
  echo "check-deb: isobox is installed on this machine already; remove it first" >&2
  exit 1
fi

scratch=$(mktemp -d)
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT

bash scripts/build.sh >"$scratch/build.log" 2>&1 || { tail -n 40 "$scratch/build.log"; exit 1; }
(cd build && cpack -G DEB >"$scratch/cpack.log" 2>&1) || { cat "$scratch/cpack.log"; exit 1; }
arch=$(dpkg --print-architecture)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/CMakeCache.txt)
deb=$root/build/package/isobox_${version}_${arch}.deb
[ -f "$deb" ] || { echo "check-deb: no package $deb" >&2; exit 1; }
echo "package: $deb"
export DEBIAN_FRONTEND=noninteractive

$SUDO apt-get install -y "$deb" >"$scratch/install.log" 2>&1 || { cat "$scratch/install.log"; exit 1; }
ok "apt-get install $(basename "$deb")"
dpkg-query -L isobox | sort >"$scratch/files"

# A player: a home of its own, the usual PATH of a Debian user with games.
home=$scratch/player
mkdir -p "$home"
player() { env -i HOME="$home" PATH=/usr/local/bin:/usr/bin:/bin:/usr/games LANG=C.UTF-8 "$@"; }
onPath() { test "$(player sh -c "command -v $1")" = "/usr/games/$1"; }
usage() { player isobox --help | head -n 1 | grep -q '^Usage: isobox '; }
readsPack() { player isobox-tool info /usr/share/games/isobox/levels/standard.pck | grep -q 'First steps'; }
manFinds() { test "$(player man -w "$1")" = "/usr/share/man/man6/$1.6.gz"; }
manShows() { player env MANWIDTH=80 man -P cat "$1" 2>&1 | grep -q "^SYNOPSIS"; }
check "isobox is /usr/games/isobox on PATH" onPath isobox
check "isobox-tool is /usr/games/isobox-tool on PATH" onPath isobox-tool
check "isobox --help prints the game's usage" usage
check "isobox-tool reads the installed pack" readsPack
for page in isobox isobox-tool; do
  check "man $page finds /usr/share/man/man6/$page.6.gz" manFinds $page
  check "man $page shows the page" manShows $page
done

# The game, played under a display of its own by the window test's cases
# for the package, pointed at the installed one.
for n in $(seq 250 259); do
  if [ ! -e /tmp/.X11-unix/X$n ] && [ ! -e /tmp/.X$n-lock ]; then
    Xvfb :$n -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    display=:$n
    break
  fi
done
[ -n "$xvfb_pid" ] || { echo "check-deb: no free display from :250 to :259" >&2; exit 1; }
for _ in $(seq 100); do DISPLAY=$display xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done
if DISPLAY=$display ISOBOX_PACKAGE_ROOT=/ build/tests/install_window_test --gtest_filter='PackageWindow.*' \
     >"$scratch/window.log" 2>&1 && grep -q '^\[  PASSED  \] 2 tests' "$scratch/window.log"; then
  ok "the installed game plays under a display (install_window_test PackageWindow.*)"
else
  cat "$scratch/window.log"
  fail "the installed game plays under a display"
fi

# The player's own files: the run directory the launcher made for --help
# above, and what the game keeps there.
run=$home/.local/share/isobox
printf 'isobox progress 1\n' >"$run/progress"
find "$run" | sort >"$scratch/player-before"

$SUDO apt-get remove -y isobox >"$scratch/remove.log" 2>&1 || { cat "$scratch/remove.log"; exit 1; }
ok "apt-get remove isobox"
left=""
while IFS= read -r path; do
  # Directories that other packages share (/usr/games, /usr/share/man/man6, ...)
  # stay; every file, and every directory of our own, goes.
  [ -d "$path" ] && [ ! -L "$path" ] && dpkg-query -S "$path" >/dev/null 2>&1 && continue
  [ -e "$path" ] || [ -L "$path" ] && left="$left $path"
done <"$scratch/files"
check "remove leaves no file of the package" test -z "$left"
[ -z "$left" ] || echo "  left:$left"
for dir in /usr/share/games/isobox /usr/lib/games/isobox /usr/share/doc/isobox; do
  check "remove takes $dir" test ! -e "$dir"
done
# Without conffiles or maintainer scripts dpkg forgets the package on
# removal already, and apt-get has nothing to purge; a package it still
# knows of is purged.
if dpkg-query -W isobox >/dev/null 2>&1; then
  $SUDO apt-get purge -y isobox >"$scratch/purge.log" 2>&1 || { cat "$scratch/purge.log"; exit 1; }
  ok "apt-get purge isobox"
else
  ok "dpkg forgot isobox on removal: nothing is left for apt-get purge"
fi
purged() {
  local status
  status=$(dpkg-query -W -f='${Status}' isobox 2>/dev/null) || return 0
  [ "${status##* }" = not-installed ]
}
check "dpkg knows nothing of isobox any more" purged
find "$run" | sort >"$scratch/player-after"
check "the player's files under XDG_DATA_HOME are as they were" cmp -s "$scratch/player-before" "$scratch/player-after"
check "the player's progress is kept" grep -qx 'isobox progress 1' "$run/progress"

echo "check-deb: $passes passed, $failures failed"
[ "$failures" -eq 0 ]
