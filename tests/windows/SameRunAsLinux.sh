#!/usr/bin/env bash
# Compensation 1 then 2 on the simulated camera of the defects scenario,
# once with the Linux build and once with the Windows build under Wine, each
# with its own camera state persisted between its two runs: both end with 1,
# and the camera's final defect table, its whole state file, what the window
# showed (the recording view's record) and the defect maps beside the two
# runs' reports are identical byte for byte; so are the maps that both
# builds' map command draws of one report, whole and cropped (a cluster of
# dark pixels, each level written in its cell). Both journal the two runs:
# pixadj history --json of each build gives the same entries but for what
# names the moment and the place (run id, start, duration, report path),
# and the Linux command reads the Windows journal as pixadj.exe does.
#   SameRunAsLinux.sh WINDOWS_BUILD LINUX_BUILD SOURCE_DIR WORK_DIR
# Runs with the Wine prefix of the environment (scripts/test-windows.sh).
set -euo pipefail
windows=$1 linux=$2 source=$3 work=$4

fail() { echo "FAIL: $*" >&2; exit 1; }

# run SYSTEM COMMAND...: one compensation after the other in WORK/SYSTEM.
adjust() {
  local system=$1; shift
  local dir=$work/$system
  rm -rf "$dir"; mkdir -p "$dir"
  cp "$source/examples/STD.DAT" "$source/examples/station.toml" "$dir/"
  local scenario=$source/examples/scenarios/defects.toml state=$dir/camera.state record=$dir/record.txt
  if [ "$system" = windows ]; then
    scenario="Z:$scenario" state="Z:$state" record="Z:$record"
  fi
  for mode in 0 1; do
    (cd "$dir" && PIXADJ_UI=recording PIXADJ_TIME_SCALE=0 PIXADJ_UI_RECORD=$record PIXADJ_SIM_SCENARIO=$scenario \
       PIXADJ_SIM_STATE=$state "$@" run --settings station.toml --mode $mode --driver sim --report reports-$mode \
       --journal journal.sqlite) \
      >"$dir/run-$mode.txt" 2>&1 ||
      fail "$system: compensation $((mode + 1)) did not end with 1: $(cat "$dir/run-$mode.txt")"
    grep -q "^Result: 1 No Error" "$dir/run-$mode.txt" || fail "$system: $(cat "$dir/run-$mode.txt")"
    local maps=("$dir/reports-$mode"/*.png)
    [ ${#maps[@]} -eq 1 ] && [ -f "${maps[0]}" ] || fail "$system: compensation $((mode + 1)) left no defect map"
    cp "${maps[0]}" "$dir/map-$mode.png"
  done
  (cd "$dir" && PIXADJ_SIM_STATE=$state "$@" sim dump --area 3 --length 55384 --out table.bin) >/dev/null 2>&1 ||
    fail "$system: the camera's table could not be dumped"
  (cd "$dir" && "$@" history --journal journal.sqlite --json) >"$dir/history.json" 2>"$dir/history.txt" ||
    fail "$system: the journal could not be read: $(cat "$dir/history.txt")"
}

# draw SYSTEM REPORT COMMAND...: the map command's two maps of one report.
draw() {
  local system=$1 report=$2; shift 2
  local dir=$work/$system
  (cd "$dir" && "$@" map "$report" --out drawn.png && "$@" map "$report" --out drawn-crop.png --crop 396,360,20,14) \
    >"$dir/map.txt" 2>&1 || fail "$system: the map command failed: $(cat "$dir/map.txt")"
}

adjust linux "$linux/pixadj"
adjust windows wine "$windows/pixadj.exe"
report=("$work/linux/reports-0"/*.json)
draw linux "${report[0]}" "$linux/pixadj"
draw windows "Z:${report[0]}" wine "$windows/pixadj.exe"
for file in table.bin camera.state record.txt map-0.png map-1.png drawn.png drawn-crop.png; do
  cmp "$work/linux/$file" "$work/windows/$file" || fail "$file differs between Linux and Windows"
done
"$linux/pixadj" history --journal "$work/windows/journal.sqlite" --json >"$work/windows/history-on-linux.json" ||
  fail "the Linux command could not read the Windows journal"
python3 - "$work" <<'COMPARE' || fail "the journals' histories differ between Linux and Windows"
import json, sys
work = sys.argv[1]
def entries(name):
    with open(work + "/" + name, encoding="utf-8") as f:
        return json.load(f)
linux, windows = entries("linux/history.json"), entries("windows/history.json")
assert entries("windows/history-on-linux.json") == windows, "Linux reads the Windows journal otherwise"
assert len(linux) == 2, "%d runs journalled on Linux" % len(linux)
for run in linux + windows:
    assert run["report"], "a run without its report"
    for moment_or_place in ("runId", "startedAt", "durationMs", "report"):
        del run[moment_or_place]
assert linux == windows, "the entries differ"
COMPARE
echo "same table ($(stat -c %s "$work/linux/table.bin") bytes), state, record, defect maps and journal on Linux and Windows"
