#!/usr/bin/env bash
# Sets up what is missing, builds and runs the whole test suite.
#   scripts/test.sh              the normal build (build/test)
#   scripts/test.sh --sanitize   the address + undefined sanitizer build (build/sanitize)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

mode=test
[ "${1:-}" = "--sanitize" ] && mode=sanitize

bash scripts/setup.sh
# Line tables only (-g1): backtraces and sanitizer reports name files and
# lines, and the build takes about a quarter less than with full debug
# information.
options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG")
if [ "$mode" = sanitize ]; then
  options=(-DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1 -DPIXADJ_SANITIZE=ON
    -DPIXADJ_BENCH=OFF)
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
fi
bash scripts/build.sh "build/$mode" "${options[@]}"

# No test really waits, and no test opens a window it did not ask for.
export PIXADJ_TIME_SCALE=0 PIXADJ_UI=recording
# CTEST_PARALLEL_LEVEL, when set, bounds the tests run at once (a shared
# machine).
jobs=${CTEST_PARALLEL_LEVEL:-$(nproc)}
[ "$jobs" -gt 8 ] && jobs=8
ctest --test-dir "build/$mode" --output-on-failure -j "$jobs"
