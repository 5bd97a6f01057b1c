#!/usr/bin/env bash
# Compensation 1 then 2 on the simulated camera of the defects scenario,
# once with the Linux build and once with the Windows build under Wine, each
# with its own camera state persisted between its two runs: both end with 1,
# and the camera's final defect table, its whole state file and what the
# window showed (the recording view's record) are identical byte for byte.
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
       PIXADJ_SIM_STATE=$state "$@" run --settings station.toml --mode $mode --driver sim) >"$dir/run-$mode.txt" 2>&1 ||
      fail "$system: compensation $((mode + 1)) did not end with 1: $(cat "$dir/run-$mode.txt")"
    grep -q "^Result: 1 No Error" "$dir/run-$mode.txt" || fail "$system: $(cat "$dir/run-$mode.txt")"
  done
  (cd "$dir" && PIXADJ_SIM_STATE=$state "$@" sim dump --area 3 --length 55384 --out table.bin) >/dev/null 2>&1 ||
    fail "$system: the camera's table could not be dumped"
}

adjust linux "$linux/pixadj"
adjust windows wine "$windows/pixadj.exe"
for file in table.bin camera.state record.txt; do
  cmp "$work/linux/$file" "$work/windows/$file" || fail "$file differs between Linux and Windows"
done
echo "same table ($(stat -c %s "$work/linux/table.bin") bytes), state and record on Linux and Windows"
