#!/usr/bin/env bash
# Builds the project with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test;
# then builds the Windows preset (mingw-w64) and runs its suite under Wine. The Windows part
# is skipped, with a line saying why, where its tools are missing or Wine cannot start.
set -euo pipefail
cd "$(dirname "$0")"
tools/deps.sh
cmake -S . -B build/debug -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKIT_SANITIZE=ON >/dev/null
cmake --build build/debug
(cd build/debug && ctest --output-on-failure -j "$(nproc)" "$@")

windows_tools_missing() {
  local tool
  for tool in x86_64-w64-mingw32-g++-posix wine wineserver Xvfb; do
    command -v "$tool" >/dev/null || { echo "$tool"; return 0; }
  done
  return 1
}

if missing=$(windows_tools_missing); then
  echo "Windows suite skipped: $missing is not installed (tools/deps.sh installs it as root)"
  exit 0
fi
cmake --preset windows -DKIT_TESTS=ON -DKIT_LINUX_BUILD="$PWD/build/debug" >/dev/null
cmake --build build/windows
if ! tools/wine-session.sh start build/windows; then
  echo "Windows suite skipped: wine cannot start a program here"
  exit 0
fi
tools/wine-session.sh stop build/windows
cd build/windows
ctest --output-on-failure -j "$(nproc)" "$@"
