#!/usr/bin/env bash
# Starts (start) or ends (stop) what the Windows suite runs on: an Xvfb display and a
# persistent wineserver for the build folder's Wine prefix (made there on first use, so
# nothing outside the build folder changes). usage: wine-session.sh start|stop BUILD_DIR
set -euo pipefail
action=$1
build=$(cd "$2" && pwd)
export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
here=$(dirname "$0")

stop() {
  wineserver -k 2>/dev/null || true
  if [ -f "$build/wine-xvfb.pid" ]; then
    kill "$(cat "$build/wine-xvfb.pid")" 2>/dev/null || true
    rm -f "$build/wine-xvfb.pid"
  fi
  rm -f "$build/wine-display"
}

start() {
  stop
  local fifo="$build/wine-displayfd"
  rm -f "$fifo"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" </dev/null >/dev/null 2>&1 &
  echo $! >"$build/wine-xvfb.pid"
  for _ in $(seq 100); do
    [ -s "$fifo" ] && break
    sleep 0.1
  done
  [ -s "$fifo" ] || { echo "wine session: Xvfb did not start" >&2; stop; exit 1; }
  echo ":$(head -1 "$fifo")" >"$build/wine-display"
  rm -f "$fifo"
  export DISPLAY="$(cat "$build/wine-display")"
  # One wineserver for the whole run, so no program of the suite pays for starting one. It
  # needs the prefix's folder; the first program run fills it.
  mkdir -p "$WINEPREFIX"
  wineserver -p </dev/null >/dev/null 2>&1 || {
    echo "wine session: the wineserver does not start" >&2
    stop
    exit 1
  }
  # With no window manager on the display, Wine's windows are its own (not managed): a
  # managed one waits 2 s for a window manager's answer each time it is hidden or destroyed.
  "$here/wine-run.sh" "$build" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f \
    </dev/null >/dev/null 2>&1 || {
    echo "wine session: wine cannot start a program" >&2
    stop
    exit 1
  }
}

case "$action" in
  start) start ;;
  stop) stop ;;
  *) echo "usage: $0 start|stop BUILD_DIR" >&2; exit 2 ;;
esac
