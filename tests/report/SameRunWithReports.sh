#!/usr/bin/env bash
# SameRunWithReports.sh BUILD_DIR SRC_DIR WORK_DIR: full runs of every
# simulator scenario through the recording view, both modes and both
# languages, once without and once with a report directory. What the window
# showed (the recording), what the command printed, every command the driver
# received and the camera's state file must be byte for byte the same; the
# runs with reports must have left one report for each run.
set -u
build=$1; src=$2; work=$3
rm -rf "$work"; mkdir -p "$work"
export PIXADJ_TIME_SCALE=0 PIXADJ_UI=recording
unset PIXADJ_REPORT_DIR

runs() {
  out=$1
  for scen in defects busy body-flag flash-fails no-device no-event other-maker table-write-fails pending; do
    d=$out/$scen; mkdir -p "$d"; cp "$src/examples/STD.DAT" "$src/examples/station.toml" "$d/"
    ( cd "$d"
      export PIXADJ_SIM_SCENARIO=$src/examples/scenarios/$scen.toml PIXADJ_SIM_STATE=$d/camera.state
      export PIXADJ_SIM_TRACE=$d/trace.txt
      for mode in 0 1; do
        for lang in en ja; do
          PIXADJ_UI_RECORD=$d/rec-$mode-$lang.txt "$build/pixadj" run --settings station.toml --mode $mode \
            --lang $lang --driver sim > "$d/out-$mode-$lang.txt" 2>&1
          echo "exit $?" >> "$d/out-$mode-$lang.txt"
        done
      done
      sed -i "s|$out|OUT|g; s|$build|BUILD|g" out-*.txt trace.txt 2>/dev/null
      true )
  done
}

runs "$work/off"
PIXADJ_REPORT_DIR=$work/reports runs "$work/on"
status=0
reports=$(find "$work/reports" -name '*.json' | wc -l)
if [ "$reports" -ne 36 ]; then
  echo "FAIL: $reports reports for 36 runs"; status=1
fi
if ! diff -r "$work/off" "$work/on"; then
  echo "FAIL: the runs with reports differ from those without"; status=1
fi
files=$(find "$work/off" -type f \( -name 'rec-*' -o -name 'out-*' -o -name 'trace.txt' -o -name camera.state \) | wc -l)
echo "compared $files files of 36 runs each way; $reports reports written"
exit $status
