#!/usr/bin/env bash
# Installs the Debian packages the build needs, when some are missing. The Windows build's
# packages (mingw-w64, Wine, GoogleTest's sources) come too unless KIT_NO_WINDOWS=1; without
# them only the Windows suite is left out.
# `tools/deps.sh --formatter` names the formatter ./test.sh checks the layout with: its
# version decides the layout, so it is this one everywhere.
set -euo pipefail
formatter=clang-format-14
if [ "${1:-}" = --formatter ]; then
  echo "$formatter"
  exit 0
fi
packages=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          nlohmann-json3-dev libfreetype-dev fonts-liberation libx11-dev libpng-dev
          xvfb xauth clang libclang-rt-14-dev libsdl2-dev chromium "$formatter" python3)
windows_packages=(mingw-w64 wine64 wine googletest)

missing_of() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || echo "$p"
  done
}

install() {
  echo "Installing: $*"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$@"
}

mapfile -t missing < <(missing_of "${packages[@]}")
mapfile -t missing_windows < <(missing_of "${windows_packages[@]}")
[ "${KIT_NO_WINDOWS:-0}" = 1 ] && missing_windows=()
[ ${#missing[@]} -eq 0 ] && [ ${#missing_windows[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  if [ ${#missing[@]} -ne 0 ]; then
    echo "Missing packages. Run as root:" >&2
    echo "  apt-get install -y ${missing[*]} ${missing_windows[*]}" >&2
    exit 1
  fi
  echo "The Windows build needs: apt-get install -y ${missing_windows[*]} (its suite is skipped)" >&2
  exit 0
fi
[ ${#missing[@]} -ne 0 ] && install "${missing[@]}"
if [ ${#missing_windows[@]} -ne 0 ] && ! install "${missing_windows[@]}"; then
  echo "Could not install ${missing_windows[*]}: the Windows suite is skipped" >&2
fi
exit 0
