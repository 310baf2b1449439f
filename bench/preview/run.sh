#!/usr/bin/env bash
# Runs the preview benchmark for every size and mode, each case in a fresh process (so peak memory
# is per case), without a display: once scrolling as soon as each frame is drawn, once pausing
# 300 ms before each scroll as a person looking at the picture would (PAUSES="0 300" by default).
#   bench/preview/run.sh [path/to/preview_bench]     (default build/bench/preview/preview_bench)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bench=${1:-$here/../../build/bench/preview/preview_bench}
if [ ! -x "$bench" ]; then
  echo "build it first: cmake --build build --target preview_bench" >&2
  exit 2
fi
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
log=$(mktemp)
trap 'rm -f "$log"' EXIT
for pause in ${PAUSES:-0 300}; do
  for size in "256 256" "1000 1000" "4000 3000" "10000 10000"; do
    for mode in 0 1 2; do
      # shellcheck disable=SC2086 # the size is two arguments
      if ! "$bench" $size "$mode" 2 "$pause" 2>"$log"; then
        echo "size=${size/ /x} mode=$mode pause=$pause failed:" >&2
        tail -5 "$log" >&2
      fi
    done
  done
done
