#!/usr/bin/env bash
# The main job: sets up what is missing, builds, and adjusts the simulated
# camera as a line station would: compensation 1 (black points) and then
# compensation 2 (white points), each a call of StartAdj through the module,
# with the example station settings and STD.DAT. The simulated camera keeps
# its memory in a state file between the two calls, so compensation 2 reads
# the table that compensation 1 flashed.
#
#   scripts/main-job.sh [--fast] [--lang en|ja] [--ui auto|console|qt]
#
# Real waits unless --fast (PIXADJ_TIME_SCALE=0).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

run_options=()
while [ $# -gt 0 ]; do
  case "$1" in
    --fast) export PIXADJ_TIME_SCALE=0 ;;
    --lang|--ui) run_options+=("$1" "$2"); shift ;;
    *) echo "usage: scripts/main-job.sh [--fast] [--lang en|ja] [--ui auto|console|qt]" >&2; exit 2 ;;
  esac
  shift
done

bash scripts/setup.sh
bash scripts/build.sh build/release -DCMAKE_BUILD_TYPE=Release -DPIXADJ_TESTS=OFF -DPIXADJ_BENCH=OFF >/dev/null

station=$root/build/release/station
mkdir -p "$station"
cp examples/STD.DAT examples/station.toml "$station/"
rm -f "$station/camera.state"
export PIXADJ_SIM_SCENARIO=$root/examples/scenarios/defects.toml
export PIXADJ_SIM_STATE=$station/camera.state
cd "$station"

pixadj=$root/build/release/pixadj
status=0
echo "=== compensation 1 (black points) ==="
"$pixadj" run --settings station.toml --mode 0 --driver sim --report reports "${run_options[@]}" || status=1
echo
echo "=== compensation 2 (white points) ==="
"$pixadj" run --settings station.toml --mode 1 --driver sim --report reports "${run_options[@]}" || status=1
echo
echo "=== the camera's defect table afterwards ==="
"$pixadj" sim dump --area 3 --length 55384 --out defect-table.bin && "$pixadj" table defect-table.bin
echo
echo "=== the runs' reports and defect maps (pixadj report / map / export) ==="
ls "$station/reports"
exit $status
