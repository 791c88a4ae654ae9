#!/usr/bin/env bash
# Builds the project with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
tools/deps.sh
cmake -S . -B build/debug -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKIT_SANITIZE=ON >/dev/null
cmake --build build/debug
cd build/debug
ctest --output-on-failure -j "$(nproc)" "$@"
