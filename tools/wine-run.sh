#!/usr/bin/env bash
# Runs a program of the Windows build under wine64: the build folder's own Wine prefix, on the
# X display that tools/wine-session.sh started for it.  usage: wine-run.sh BUILD_DIR PROGRAM ARGS...
set -euo pipefail
build=$(cd "$1" && pwd)
shift
export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
[ -f "$build/wine-display" ] && DISPLAY="$(cat "$build/wine-display")" && export DISPLAY
wine=$(command -v wine64 || true)
[ -n "$wine" ] || wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=wine
exec "$wine" "$@"
