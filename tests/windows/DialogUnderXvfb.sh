#!/usr/bin/env bash
# pixadj.exe's native progress window on a virtual X screen, used as an
# operator uses it:
#   - whole compensation-1 runs in English and in Japanese, shot at the start,
#     midway (bar moved, END disabled) and at the end (bar full, log shown,
#     END enabled), ended by a mouse click on END;
#   - a run with an STD.DAT that the engine refuses: its stop-icon message
#     box is shot and answered with Return, then END ends the run with 17008;
#   - the English run again with waits that take no time, in which the
#     window paints log lines that come within a frame together: at its end
#     the log shows what it shows after the run at waits that take time.
#
#   DialogUnderXvfb.sh BUILD_DIR SOURCE_DIR ARTEFACT_DIR
#
# BUILD_DIR is the Windows tree (pixadj.exe, drivers/sim). The shots land in
# ARTEFACT_DIR as dialog-*.png, each run's output beside them as dialog-*.log.
# The test has an X server (Xvfb) and a Wine prefix (BUILD_DIR/wine-dialog,
# made by scripts/wine-prefix.sh) of its own; the prefix adds Wine's virtual
# desktop, in which Wine draws captions and frames without a window manager.
# Both are ended on exit. Exits 77 (skipped) when a tool it needs is missing.
set -euo pipefail

if [ $# -ne 3 ]; then
  echo "usage: DialogUnderXvfb.sh BUILD_DIR SOURCE_DIR ARTEFACT_DIR" >&2
  exit 2
fi
for tool in Xvfb xdotool xwd convert compare; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: $tool is not installed (Debian packages xvfb, xdotool, x11-apps, imagemagick)"
    exit 77
  fi
done

build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
mkdir -p "$3"
artefacts=$(cd "$3" && pwd)
# shellcheck source=tests/windows/DialogUnderXvfbPictures.sh
. "$source/tests/windows/DialogUnderXvfbPictures.sh"

caption="T740 ImageAdjustment software"
# Long enough for shots while the run goes on: some 4 s for compensation 1.
time_scale=0.1
prefix=$build/wine-dialog
work=$(mktemp -d "${TMPDIR:-/tmp}/pixadj-dialog.XXXXXX")
xvfb_pid=""
run_pid=""
run_log=""
dialog=""
box=""
start_fill=0

# Wine's server takes every program of the prefix with it.
cleanup() {
  local status=$?
  if [ -d "$prefix" ]; then
    WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1 || true
  fi
  if [ -n "$run_pid" ]; then
    kill "$run_pid" 2>/dev/null || true
    wait "$run_pid" 2>/dev/null || true
  fi
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

fail() {
  echo "FAILED: $*" >&2
  if [ -n "$run_log" ] && [ -s "$run_log" ]; then
    echo "--- pixadj.exe's output ($run_log):" >&2
    cat "$run_log" >&2
  fi
  exit 1
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# wait_for SECONDS WHAT COMMAND...: runs COMMAND every 0.05 s until it
# succeeds; fails after SECONDS, or as soon as the run under test has ended.
wait_for() {
  local seconds=$1 what=$2 deadline
  deadline=$(($(now_ms) + seconds * 1000))
  shift 2
  until "$@"; do
    if [ -n "$run_pid" ] && ! kill -0 "$run_pid" 2>/dev/null; then
      fail "pixadj.exe ended while waiting for $what"
    fi
    [ "$(now_ms)" -lt "$deadline" ] || fail "no $what within $seconds s"
    sleep 0.05
  done
}

windows_path() { printf 'Z:%s' "${1//\//\\}"; }

start_xvfb() {
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  wait_for 10 "X display from Xvfb" test -s "$work/display"
  DISPLAY=":$(cat "$work/display")"
  export DISPLAY
}

# The tests' kind of prefix, whose programs go to a virtual desktop of their
# own, as big as the screen: a desktop of another name, as the prefix's
# making started the default one without. A server that a killed run left
# behind would still draw on its own display: it goes first.
desktop=dialog
start_wine() {
  WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1 || true
  wine_environment=$(bash "$source/scripts/wine-prefix.sh" "$prefix") || fail "cannot make the Wine prefix $prefix"
  eval "$wine_environment"
  wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d "$desktop" /f </dev/null >/dev/null 2>&1 ||
    fail "cannot set Wine's virtual desktop"
  wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v "$desktop" /d 1024x768 /f </dev/null >/dev/null 2>&1 ||
    fail "cannot set the virtual desktop's size"
}

# start_run NAME DIR LANG [SCENARIO [TIME_SCALE]]: pixadj.exe runs
# compensation 1 in DIR with the native window, in the background; its
# output goes to ARTEFACT_DIR/NAME.log.
start_run() {
  local dir=$2 lang=$3 scenario=${4:-} scale=${5:-$time_scale}
  run_log=$artefacts/$1.log
  (
    cd "$dir"
    for variable in "${!PIXADJ_@}"; do unset "$variable"; done
    export PIXADJ_TIME_SCALE=$scale
    PIXADJ_SIM_STATE=$(windows_path "$dir/camera.state")
    export PIXADJ_SIM_STATE
    if [ -n "$scenario" ]; then
      PIXADJ_SIM_SCENARIO=$(windows_path "$scenario")
      export PIXADJ_SIM_SCENARIO
    fi
    exec wine "$build/pixadj.exe" run --settings station.toml --mode 0 --lang "$lang" --driver sim
  ) </dev/null >"$run_log" 2>&1 &
  run_pid=$!
}

# expect_exit STATUS RESULT-LINE: pixadj.exe ends with STATUS and prints
# RESULT-LINE.
expect_exit() {
  local deadline status=0
  deadline=$(($(now_ms) + 10000))
  while kill -0 "$run_pid" 2>/dev/null; do
    [ "$(now_ms)" -lt "$deadline" ] || fail "pixadj.exe still runs 10 s after END was clicked"
    sleep 0.1
  done
  wait "$run_pid" || status=$?
  run_pid=""
  [ "$status" -eq "$1" ] || fail "pixadj.exe exited with $status, not $1"
  tr -d '\r' <"$run_log" | grep -qxF "$2" || fail "pixadj.exe did not print \"$2\""
}

find_dialog() {
  dialog=$(xdotool search --onlyvisible --name "^$caption\$" 2>/dev/null | head -n 1)
  [ -n "$dialog" ]
}

find_message_box() {
  box=$(xdotool search --onlyvisible --name '^pixadj$' 2>/dev/null | head -n 1)
  [ -n "$box" ]
}

no_message_box() { ! find_message_box; }

# The box's picture in box.png (its dump in box.xwd), once it is drawn: not
# blank, and the same as at the previous call.
box_painted() {
  xwd -silent -id "$box" >"$work/box.xwd" || return 1
  convert "xwd:$work/box.xwd" "png:$work/box.png" || return 1
  if not_blank "$work/box.png" && cmp -s "$work/box.png" "$work/box-previous.png"; then
    return 0
  fi
  cp "$work/box.png" "$work/box-previous.png"
  return 1
}

# The window's picture, frame and caption included.
shoot() { xwd -silent -id "$1" | convert xwd:- "png:$2"; }

# Wine draws the caption and the frame in its virtual desktop only.
check_desktop() {
  xdotool search --name "^$desktop - Wine desktop\$" >/dev/null 2>&1 ||
    fail "the window is not inside Wine's virtual desktop; captions and frames are not drawn"
}

# A shot of the dialog in which its client area and END's label are drawn;
# sets the client area's place.
shot_painted() {
  shoot "$dialog" "$1" && find_client_area "$1" && [ "$(end_state "$1")" != unclear ]
}

# The first shot in which the bar has moved on by a fifth of its length or
# more since the start shot.
shot_midway() {
  shoot "$dialog" "$1"
  below "$(awk -v fill="$start_fill" 'BEGIN { print fill + 0.2 }')" "$(bar_fill "$1")" || return 1
  case $(end_state "$1") in
    disabled) return 0 ;;
    enabled) fail "the run was over before a shot showed it going on (in $1)" ;;
    *) return 1 ;;
  esac
}

shot_finished() {
  shoot "$dialog" "$1" && [ "$(end_state "$1")" = enabled ]
}

# Clicks the middle of END (7, 243, 342, 20) with the mouse.
click_end() {
  local x y
  read -r x y < <(dialog_point 178 253)
  xdotool mousemove --window "$dialog" "$x" "$y" click 1
}

check_shot() {
  not_blank "$1" || fail "$1 is blank"
}

# Compensation 1 on the simulated camera with defects, in LANG.
case_whole_run() {
  local lang=$1 name=dialog-$1 dir=$work/$1 mid_fill end_fill
  mkdir "$dir"
  cp "$source/examples/STD.DAT" "$source/examples/station.toml" "$dir/"
  start_run "$name" "$dir" "$lang" "$source/examples/scenarios/defects.toml"
  wait_for 20 "window named \"$caption\"" find_dialog
  # The run starts at once (its timer's 200 ms are scaled too): the first
  # painted shot shows its first steps.
  wait_for 10 "painted window" shot_painted "$artefacts/$name-start.png"
  check_desktop
  check_shot "$artefacts/$name-start.png"
  start_fill=$(bar_fill "$artefacts/$name-start.png")

  wait_for 30 "shot with the bar moved and END disabled" shot_midway "$artefacts/$name-mid.png"
  check_shot "$artefacts/$name-mid.png"
  mid_fill=$(bar_fill "$artefacts/$name-mid.png")

  wait_for 30 "shot with END enabled after the run" shot_finished "$artefacts/$name-end.png"
  check_shot "$artefacts/$name-end.png"
  end_fill=$(bar_fill "$artefacts/$name-end.png")
  below 0.95 "$end_fill" || fail "the bar is not full at the end of a finished run ($end_fill, in $name-end.png)"
  log_has_text "$artefacts/$name-end.png" || fail "the log shows no text at the end ($name-end.png)"
  echo "$lang: bar $start_fill at the start, $mid_fill midway, $end_fill at the end"

  click_end
  expect_exit 0 "Result: 1 No Error"
}

# An STD.DAT with a value lacking: the engine's stop-icon box, then 17008.
# (Without any STD.DAT the command stops before it loads the module.)
case_message_box() {
  local dir=$work/bad-std name=dialog-messagebox origin
  mkdir "$dir"
  cp "$source/examples/station.toml" "$dir/"
  printf 'X_DEVISION 2\r\nX_SIZE 3898\r\n' >"$dir/STD.DAT"
  start_run "$name" "$dir" en
  wait_for 20 "window named \"$caption\"" find_dialog
  check_desktop
  wait_for 20 "message box named \"pixadj\"" find_message_box
  wait_for 10 "painted message box" box_painted
  # The box's own window holds its picture, the root window shows it black
  # under Xvfb: the box's picture is laid over the screen's, at the place
  # its window dump records (window_x, window_y of the XWD header).
  origin=$(od -An -t u4 --endian=big -j 88 -N 8 "$work/box.xwd" | awk '{ print "+" $1 "+" $2 }')
  xwd -silent -root | convert xwd:- "png:$work/screen.png"
  convert "$work/screen.png" "$work/box.png" -geometry "$origin" -composite "$artefacts/$name.png"
  check_shot "$artefacts/$name.png"

  shot_painted "$work/under-box.png" || fail "the window is not painted while the message box waits"
  [ "$(end_state "$work/under-box.png")" = disabled ] || fail "END is not disabled while the message box waits"

  xdotool key --clearmodifiers Return
  wait_for 10 "end of the message box after Return" no_message_box
  wait_for 10 "shot with END enabled after the run" shot_finished "$artefacts/$name-end.png"
  check_shot "$artefacts/$name-end.png"
  log_has_text "$artefacts/$name-end.png" || fail "the log shows no text at the end ($name-end.png)"

  click_end
  expect_exit 1 "Result: 17008 Get PC Memory Error"
}

# Compensation 1 in English at a time scale of 0; its end shot's log, caret
# aside, against the end shot of case_whole_run en.
case_free_waits() {
  local name=dialog-en-free dir=$work/free region differing
  mkdir "$dir"
  cp "$source/examples/STD.DAT" "$source/examples/station.toml" "$dir/"
  start_run "$name" "$dir" en "$source/examples/scenarios/defects.toml" 0
  wait_for 20 "window named \"$caption\"" find_dialog
  check_desktop
  wait_for 30 "shot with END enabled after the run" shot_finished "$artefacts/$name-end.png"
  check_shot "$artefacts/$name-end.png"
  # The log's text left of the scroll bar; the caret may blink in one and
  # not the other.
  region=$(dialog_region 9 33 320 204)
  convert "$artefacts/dialog-en-end.png" -crop "$region" +repage "$work/log-timed.png"
  convert "$artefacts/$name-end.png" -crop "$region" +repage "$work/log-free.png"
  differing=$(compare -metric AE -fuzz 10% "$work/log-timed.png" "$work/log-free.png" null: 2>&1 || true)
  [ "$differing" -le 40 ] 2>/dev/null ||
    fail "the log at the end of the run at a time scale of 0 ($name-end.png) differs from dialog-en-end.png's in $differing pixels"
  echo "en at a time scale of 0: the log at the end as at a time scale of $time_scale"

  click_end
  expect_exit 0 "Result: 1 No Error"
}

rm -f "$artefacts"/dialog-*.png "$artefacts"/dialog-*.log
start_xvfb
start_wine
case_whole_run en
case_whole_run ja
case_message_box
case_free_waits
echo "PASSED: shots in $artefacts/dialog-*.png"
