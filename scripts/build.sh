#!/usr/bin/env bash
# Configures (once) and builds a build tree: scripts/build.sh DIR [cmake options...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$1
shift
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null
fi
# CMAKE_BUILD_PARALLEL_LEVEL, when set, bounds the jobs (a shared machine).
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
[ "$jobs" -gt 8 ] && jobs=8
cmake --build "$dir" -j "$jobs"
