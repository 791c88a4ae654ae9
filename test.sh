#!/usr/bin/env bash
# The whole check, as CI runs it (.ci/run):
#   0. the layout of every source as the formatter tools/deps.sh names would write it,
#      every include as the table of docs/architecture.md allows, and no include cycle
#      between units (tools/check_includes.py --cycles);
#   1. the debug preset (AddressSanitizer + UndefinedBehaviorSanitizer) and every test;
#   1b. the tsan preset (ThreadSanitizer): tweaklink's tests only, its thread mode on and off;
#   2. the release preset with everything in it, and each benchmark run once in a short
#      smoke mode: it must run and end well, its times are not looked at;
#   3. the fuzz preset (clang), each fuzz program run for KIT_FUZZ_SECONDS (20) on a copy
#      of its kept corpus, as many side by side as there are cores;
#   4. the windows preset (mingw-w64) and its suite under Wine on Xvfb, and the DLLs of the
#      windows-i686 preset (compile and link); skipped, with a line saying why, where the
#      tools are missing or Wine cannot start a program; under CI (CI=true) such a skip fails.
# Arguments go to ctest and run step 1 alone: ./test.sh -R ServerTest
# KIT_JOBS caps the parallel builds and test runs (default: the cores this process may use).
set -euo pipefail
cd "$(dirname "$0")"
tools/deps.sh
jobs=${KIT_JOBS:-$(nproc)}
export CMAKE_BUILD_PARALLEL_LEVEL=$jobs

step() { printf '\n== %s (at %d s)\n' "$*" "$SECONDS"; }

checks() {
  local formatter
  formatter=$(tools/deps.sh --formatter)
  if ! git ls-files -z '*.c' '*.cpp' '*.h' | xargs -0 "$formatter" --dry-run -Werror; then
    echo "the formatter would change the files above: $formatter -i FILE..." >&2
    return 1
  fi
  tools/check_includes.py --cycles
}

if [ $# -eq 0 ]; then
  step "layout and includes"
  checks
fi

step "debug build and tests"
cmake --preset debug >/dev/null
cmake --build --preset debug
ctest --preset debug -j "$jobs" "$@"
[ $# -eq 0 ] || exit 0

step "ThreadSanitizer build and tweaklink's tests"
cmake --preset tsan >/dev/null
cmake --build --preset tsan --target tweaklink_tests link_fuzz_replay_test
ctest --preset tsan -j "$jobs"

step "release build and benchmark smoke runs"
cmake --preset release >/dev/null
cmake --build --preset release
for bench in build/release/bench/*/*_bench; do
  log=$(mktemp)
  if ! KIT_BENCH_QUICK=1 "$bench" --benchmark_min_time=0 >"$log" 2>&1 || grep -q "ERROR OCCURRED" "$log"; then
    cat "$log"
    echo "benchmark failed: $bench" >&2
    rm -f "$log"
    exit 1
  fi
  echo "ran $(grep -c '^BM_' "$log") benchmarks of $bench"
  rm -f "$log"
done

step "fuzz build and runs"
cmake --preset fuzz -DKIT_FUZZ_SECONDS="${KIT_FUZZ_SECONDS:-20}" >/dev/null
cmake --build --preset fuzz
ctest --preset fuzz -j "$jobs"

windows_tools_missing() {
  local tool
  for tool in x86_64-w64-mingw32-g++-posix i686-w64-mingw32-g++-posix wine wineserver Xvfb; do
    command -v "$tool" >/dev/null || { echo "$tool"; return 0; }
  done
  return 1
}

# Elsewhere a skip is a line saying why; CI has the tools, so there it is a failure.
skip_windows() {
  echo "Windows suite skipped: $*"
  if [ "${CI:-}" = true ]; then
    echo "under CI the Windows suite must run" >&2
    exit 1
  fi
}

windows_step() {
  local missing
  if missing=$(windows_tools_missing); then
    skip_windows "$missing is not installed (tools/deps.sh installs it as root)"
    return
  fi
  cmake --preset windows -DKIT_LINUX_BUILD="$PWD/build/debug" >/dev/null
  cmake --build --preset windows
  cmake --preset windows-i686 >/dev/null
  cmake --build --preset windows-i686
  if ! tools/wine-session.sh start build/windows; then
    skip_windows "wine cannot start a program here"
    return
  fi
  tools/wine-session.sh stop build/windows
  ctest --preset windows -j "$jobs"
}

step "windows build and tests under Wine"
windows_step
step "all done in $SECONDS s"
