#!/usr/bin/env bash
# Builds the project (Release) and runs the tweak server in the host program.
set -euo pipefail
cd "$(dirname "$0")"
tools/deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release --target kithost tweakdock meshgate polymark
exec build/release/host/kithost run tweakdock "$@"
