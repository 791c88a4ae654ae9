#!/usr/bin/env bash
# Runs one fuzz program for a while on a copy of its kept corpus, so a run never grows the
# committed corpus. What it finds stays in the copy's folder, named on standard error.
# usage: run_fuzzer.sh PROGRAM CORPUS_DIR SECONDS [libFuzzer options...]
set -euo pipefail
program=$1 corpus=$2 seconds=$3
shift 3
work=$(mktemp -d "${TMPDIR:-/tmp}/kit_fuzz.XXXXXX")
mkdir "$work/corpus"
if [ -d "$corpus" ]; then cp -R "$corpus/." "$work/corpus/"; fi
status=0
"$program" -max_total_time="$seconds" -artifact_prefix="$work/" "$@" "$work/corpus" || status=$?
if [ "$status" -eq 0 ]; then
  rm -rf "$work"
else
  echo "$(basename "$program") ended with status $status; its inputs and findings are in $work" >&2
fi
exit "$status"
