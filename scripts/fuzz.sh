#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, address + undefined sanitizers) in
# build/fuzz and runs each for the given time:
#   scripts/fuzz.sh [SECONDS_PER_TARGET]     default 12, seven targets
#
# Each target starts from its seeds (tests/fuzz/corpus/<target>/), the inputs
# of crashes already fixed (tests/regressions/<target>/) and what earlier runs
# found (build/fuzz/corpus/<target>/, where new inputs are kept). The RAW
# target first replays a whole 3904 x 2616 RAW file of the simulated camera,
# generated into build/fuzz/seeds/, once. A crash stops the script with
# status 1; its input is in build/fuzz/artifacts/<target>/.
# Environment: JOBS compile jobs (default: the processors, at most 8).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

seconds=${1:-12}
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -eq 0 ]; then
  echo "usage: scripts/fuzz.sh [SECONDS_PER_TARGET]" >&2
  exit 2
fi

bash scripts/setup.sh
tree="$root/build/fuzz"
if [ ! -f "$tree/build.ninja" ]; then
  # Line tables only: a crash's stack names files and lines.
  CC=clang CXX=clang++ cmake -S "$root" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -gline-tables-only -DNDEBUG" \
    "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -gline-tables-only -DNDEBUG" -DPIXADJ_FUZZ=ON -DPIXADJ_BENCH=OFF -DPIXADJ_WITH_QT=OFF -DPIXADJ_WITH_USB=OFF >/dev/null
fi
jobs=${JOBS:-$(nproc)}
[ "$jobs" -gt 8 ] && jobs=8
cmake --build "$tree" --target fuzz_targets -j "$jobs"

seeds="$tree/seeds/raw"
if [ ! -f "$seeds/full.dng" ]; then
  mkdir -p "$seeds"
  "$tree/fuzz/fuzz_raw_seeds" "$seeds" --full
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

failed=0
for kind in raw standard-file camera-table station-settings scenario view-request report-document; do
  target=fuzz_${kind//-/_}
  program="$tree/fuzz/$target"
  found="$tree/corpus/$kind"
  artifacts="$tree/artifacts/$kind"
  mkdir -p "$found" "$artifacts"
  inputs=("$found" "$root/tests/fuzz/corpus/$kind")
  [ -d "$root/tests/regressions/$kind" ] && inputs+=("$root/tests/regressions/$kind")

  if [ "$kind" = raw ]; then
    "$program" -artifact_prefix="$artifacts/" "$seeds/full.dng" >"$artifacts/replay.log" 2>&1 || {
      echo "$target: the simulator's RAW file fails, see $artifacts/replay.log" >&2
      failed=1
      continue
    }
  fi

  # The TOML texts are refused past 8192 bytes on a line and 32 levels of
  # nesting: inputs twice that long reach both limits. Run reports are
  # longer (a real one is 20 kB): 64 KiB.
  limits=()
  case "$kind" in
    station-settings | scenario) limits=(-max_len=16384) ;;
    report-document) limits=(-max_len=65536) ;;
  esac

  log="$artifacts/run.log"
  if "$program" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$artifacts/" "${limits[@]}" \
      "${inputs[@]}" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "$target: ${runs:-?} executions in ${seconds} s, no crash"
  else
    echo "$target: CRASH, input in $artifacts/, log in $log" >&2
    grep -E "^(==[0-9]+==ERROR|SUMMARY|.*runtime error)" "$log" | head -5 >&2 || true
    failed=1
  fi
done
exit $failed
