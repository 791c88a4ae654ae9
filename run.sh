#!/usr/bin/env bash
# Builds the project (Release) and runs the tweak server in the host program. With --demo the
# demo game starts beside it, listed as a client application: click it to edit the fountain.
set -euo pipefail
cd "$(dirname "$0")"
tools/deps.sh
cmake --preset release >/dev/null
args=()
demo=false
for arg in "$@"; do
  if [ "$arg" = "--demo" ]; then demo=true; else args+=("$arg"); fi
done
if ! $demo; then
  cmake --build --preset release --target kithost tweakdock meshgate polymark
  exec build/release/host/kithost run tweakdock "${args[@]}"
fi
cmake --build --preset release --target kithost tweakdock meshgate polymark tweakdemo
# The game keeps trying until the server listens, and leaves when the server's host ends.
build/release/demo/tweakdemo &
game=$!
trap 'kill "$game" 2>/dev/null || true' EXIT
build/release/host/kithost run tweakdock "${args[@]}"
