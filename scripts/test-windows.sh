#!/usr/bin/env bash
# Builds the Windows tree with its tests (scripts/build-windows.sh --tests)
# and runs them under Wine, in a prefix of the tests' own
# (build/windows/wine, scripts/wine-prefix.sh):
#   scripts/test-windows.sh [CTEST ARGS...]     e.g. -R WindowsHost
# Sets up what is missing first. Environment: JOBS (default: processors, at most 8).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/build-windows.sh --tests
# The Linux build that the Windows runs are compared with.
bash scripts/setup.sh
[ -f build/test/build.ninja ] || cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/test --target pixadj pixadj_command sim_drivers WindowsStationTest >/dev/null
cmake build/windows -DPIXADJ_LINUX_BUILD="$root/build/test" >/dev/null
# Through a variable, so that a prefix that cannot be made stops here.
wine_environment=$(bash scripts/wine-prefix.sh build/windows/wine)
eval "$wine_environment"
trap 'wineserver -k 2>/dev/null || true' EXIT
export PIXADJ_TIME_SCALE=0 PIXADJ_UI=recording
jobs=${JOBS:-$(nproc)}
[ "$jobs" -gt 8 ] && jobs=8
# On a loaded machine Wine now and then loses a test program's connection
# to its server ("wine client error: ... Connection reset by peer") and the
# program ends or hangs before its first test: a failed test runs once more,
# so that only a failure seen twice counts.
ctest --test-dir build/windows --output-on-failure -j "$jobs" --repeat until-pass:2 "$@"
