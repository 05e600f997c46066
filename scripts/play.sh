#!/usr/bin/env bash
# Sets up, builds and starts the game in a 640x480 window.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
exec ./build/isobox -w "$@"
