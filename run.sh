#!/usr/bin/env bash
# Builds the project (Release) and runs the tweak server in the host program.
set -euo pipefail
cd "$(dirname "$0")"
tools/deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target kithost tweakdock meshgate polymark
exec build/release/host/kithost run tweakdock "$@"
