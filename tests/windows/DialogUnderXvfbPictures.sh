# shellcheck shell=bash
# Reads shots of the progress window (template 138, 356 x 270 dialog units)
# that DialogUnderXvfb.sh takes: where the dialog's client area lies in a
# shot of the whole window, and what its controls show. Sourced; needs
# ImageMagick's convert.

# The colours of a region of a picture, "#RRGGBB" one a line, row by row.
region_colours() {
  convert "$1" -alpha off -crop "$2" +repage -depth 8 txt:- | awk 'NR > 1 { print $3 }'
}

# The index of the first line of the first run of N lines equal to COLOUR
# on the input, or -1.
first_run() {
  awk -v colour="$1" -v n="$2" '
    $0 == colour { if (++run == n) { print NR - n; found = 1; exit } next }
    { run = 0 }
    END { if (!found) print -1 }'
}

# Sets client_left, client_top, client_width and client_height: the client
# area in a shot of the window, frame and caption included. The area is found
# by the dialog's face colour, taken below END where the client area is bare:
# the caption and the frame's outer lines have other colours, the strips
# between the caption and the bar, below END and beside the controls have the
# face colour. The frame's innermost line has the face colour too, so the area
# may come out a pixel larger on three sides, far less than the checks below
# can notice. Fails when the shot holds no such area (a window not painted
# yet, or drawn without its caption).
find_client_area() {
  local shot=$1 width height face column from top bottom row left right
  read -r width height < <(convert "$shot" -format '%w %h\n' info:)
  face=$(region_colours "$shot" "1x1+$((width / 2))+$((height - 8))")
  # A column at three quarters of the width: right of the process line's
  # text, left of the caption's close box.
  column=$((width * 3 / 4))
  top=$(region_colours "$shot" "1x$((height / 3))+$column+0" | first_run "$face" 20)
  from=$((height * 2 / 3))
  bottom=$(region_colours "$shot" "1x$((height - from))+$column+$from" | tac | first_run "$face" 10)
  [ "$top" -gt 0 ] && [ "$bottom" -ge 0 ] || return 1
  bottom=$((height - 1 - bottom))
  row=$((bottom - 3))
  left=$(region_colours "$shot" "$((width / 3))x1+0+$row" | first_run "$face" 10)
  right=$(region_colours "$shot" "$((width / 3))x1+$((width - width / 3))+$row" | tac | first_run "$face" 10)
  [ "$left" -ge 0 ] && [ "$right" -ge 0 ] || return 1
  right=$((width - 1 - right))
  client_left=$left client_top=$top
  client_width=$((right - left + 1)) client_height=$((bottom - top + 1))
  [ $((client_width * 2)) -gt "$width" ] && [ $((client_height * 2)) -gt "$height" ]
}

# The pixel of dialog unit X, Y in the shot: "x y".
dialog_point() {
  echo "$((client_left + $1 * client_width / 356)) $((client_top + $2 * client_height / 270))"
}

# The region X, Y, WIDTH, HEIGHT in dialog units as a geometry in the shot's
# pixels, at least one pixel high.
dialog_region() {
  local x y right bottom
  read -r x y < <(dialog_point "$1" "$2")
  read -r right bottom < <(dialog_point $(($1 + $3)) $(($2 + $4)))
  [ "$bottom" -gt "$y" ] || bottom=$((y + 1))
  echo "$((right - x))x$((bottom - y))+$x+$y"
}

# The darkest grey level of a region, 0 (black) to 1 (white).
darkest() {
  convert "$1" -alpha off -crop "$2" +repage -colorspace gray -format '%[fx:minima]' info:
}

# Whether number A is less than number B.
below() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a < b) }'; }

# How much of the progress bar (7, 17, 342, 12) is filled, 0 to 1: the share
# of its middle row, inside its border, in a saturated colour (the fill has
# the highlight colour, the empty part the window's white).
bar_fill() {
  convert "$1" -alpha off -crop "$(dialog_region 8 23 340 0)" +repage -colorspace HSL \
    -channel G -separate +channel -threshold 50% -format '%[fx:mean]' info:
}

# END (7, 243, 342, 20) as its label shows it: "enabled" when the label is
# black, "disabled" when it is grey, "unclear" when neither (not painted).
end_state() {
  local level
  level=$(darkest "$1" "$(dialog_region 163 247 30 12)")
  if below "$level" 0.3; then
    echo enabled
  elif below 0.5 "$level" && below "$level" 0.9; then
    echo disabled
  else
    echo unclear
  fi
}

# Whether the log (7, 31, 342, 208) shows any text.
log_has_text() {
  below "$(darkest "$1" "$(dialog_region 9 33 320 204)")" 0.3
}

# Whether a picture shows anything but one flat colour.
not_blank() {
  below 0.02 "$(convert "$1" -alpha off -format '%[fx:standard_deviation]' info:)"
}
