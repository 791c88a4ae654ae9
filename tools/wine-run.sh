#!/usr/bin/env bash
# Runs a program of the Windows build under wine64: the build folder's own Wine prefix, on the
# X display that tools/wine-session.sh started for it, or on none when KIT_WINE_NO_DISPLAY is
# set (as on a machine without one).  usage: wine-run.sh BUILD_DIR PROGRAM ARGS...
set -euo pipefail
build=$(cd "$1" && pwd)
shift
export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ -n "${KIT_WINE_NO_DISPLAY:-}" ]; then
  unset DISPLAY WAYLAND_DISPLAY
elif [ -f "$build/wine-display" ]; then
  DISPLAY="$(cat "$build/wine-display")" && export DISPLAY
fi
wine=$(command -v wine64 || true)
[ -n "$wine" ] || wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=wine
exec "$wine" "$@"
