#!/usr/bin/env bash
# Runs the preview benchmark for 256 x 256 and 1000 x 1000 pictures in every mode, each case in
# a fresh process (so peak memory is per case), without a display.
#   bench/preview/run.sh [path/to/preview_bench]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bench=${1:-}
if [ -z "$bench" ]; then
  build="$here/../../build-bench-preview"
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" --target preview_bench >/dev/null
  bench="$build/preview_bench"
fi
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
log=$(mktemp)
trap 'rm -f "$log"' EXIT
for size in 256 1000; do
  for mode in 0 1 2; do
    if ! "$bench" "$size" "$mode" 2 2>"$log"; then
      echo "size=$size mode=$mode failed:" >&2
      tail -5 "$log" >&2
    fi
  done
done
