#!/bin/sh
# The manual page the build wrote from the command's help
# (cmake/help-to-man.sh) leaves nothing of the help out: every command, and
# every command of a command, has its section, and every option and
# argument a command's help lists is an entry of that section.
#
#   tests/install/ManPage.sh COMMAND PAGE
set -eu
command=$1
page=$2
status=0

# The page's text of the section "pixadj NAME..." (up to the next one).
section() {
  awk -v heading=".SS \"$1\"" '$0 == heading { on = 1; next } on && /^\.S[SH] / { exit } on' "$page"
}

# check PATH...: the section of the command PATH and of those below it.
check() {
  name="pixadj $*"
  help=$("$command" "$@" --help)
  text=$(section "$name")
  if [ -z "$text" ]; then
    echo "FAILED: no section $name" >&2
    status=1
  fi
  entries=0
  # Each entry's name as the page gives it: bold, minus signs escaped.
  for entry in $(printf '%s\n' "$help" |
    awk '/^[A-Z][a-z]*:$/ { in_list = $0 != "Subcommands:"; next } /^[^ ]/ { in_list = 0 }
         in_list && /^  [^ ]/ { print $1 }'); do
    [ "$entry" = "-h,--help" ] && continue
    entries=$((entries + 1))
    roff=$(printf '%s' "$entry" | sed 's/-/\\-/g')
    if ! printf '%s\n' "$text" | grep -qF "\\fB$roff\\fR"; then
      echo "FAILED: $name: the entry $entry of its help is not in its section" >&2
      status=1
    fi
  done
  echo "$name: $entries entries"
  for sub in $(printf '%s\n' "$help" | awk '/^Subcommands:$/ { on = 1; next } on && /^  [^ ]/ { print $1 } /^[^ ]/ { on = 0 }'); do
    check "$@" "$sub"
  done
}

for top in $("$command" --help | awk '/^Subcommands:$/ { on = 1; next } on && /^  [^ ]/ { print $1 } /^[^ ]/ { on = 0 }'); do
  check "$top"
done
exit $status
