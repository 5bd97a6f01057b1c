#!/bin/sh
# Writes the manual page pixadj.1 from the command's own help, so that the
# two never differ: NAME, SYNOPSIS, DESCRIPTION and OPTIONS from
# `pixadj --help`, then a section for each command (and each command of a
# command, as `pixadj sim dump`) from its `--help`, then the installed files.
#
#   cmake/help-to-man.sh COMMAND VERSION DATADIR DOCDIR OUTPUT
#     COMMAND  the built pixadj
#     DATADIR  where the examples are installed (/usr/share/pixadj)
#     DOCDIR   where the README is installed (/usr/share/doc/pixadj)
#
# The help is laid out by the command's formatter: "usage: ...", what the
# command does, sections "Name:" of entries (two blanks in, the description
# at column 25, or on the lines below a long name), then the footer. Its
# text is wrapped greedily at 80 columns, so a line that ends where the next
# line's first word would still have fitted ends a paragraph of its own.
set -eu
command=$1
version=$2
datadir=$3
docdir=$4
output=$5

# The roff of one help text (standard input). mode "top": the DESCRIPTION
# and OPTIONS of the page; mode "command": a section of the command named.
# shellcheck disable=SC2016 # awk's program
roff='
function escape(text) {
  gsub(/\\/, "\\e", text)
  # Options as options: a minus where a word starts.
  while (match(text, /(^|[ ([{"=,|\/])-/))
    text = substr(text, 1, RSTART + RLENGTH - 2) "\\-" substr(text, RSTART + RLENGTH)
  while (match(text, /\\--/)) text = substr(text, 1, RSTART + 1) "\\-" substr(text, RSTART + 3)
  # and within the name of an option (--plant-journal).
  while (match(text, /\\-[a-z0-9]+-[a-z]/))
    text = substr(text, 1, RSTART + RLENGTH - 3) "\\-" substr(text, RSTART + RLENGTH - 1)
  return text
}
function text_of(text,   first) {
  text = escape(text)
  first = substr(text, 1, 1)
  return (first == "." || first == "\047" ? "\\&" : "") text "\n"
}
# Paragraph text: lines joined where the wrap broke them, a .br where the
# text did, a .PP for a blank line.
function paragraph_text(text,   words, out) {
  if (text == "") { if (prev != "") pending = 1; prev = ""; return "" }
  split(text, words, " ")
  out = ""
  if (pending) out = ".PP\n"
  else if (prev != "" && length(prev) + 1 + length(words[1]) <= 80) out = ".br\n"
  pending = 0
  prev = text
  return out text_of(text)
}
function entry_name(name,   n, parts, i, out) {
  n = split(name, parts, " ")
  out = "\\fB" escape(parts[1]) "\\fR"
  for (i = 2; i <= n; i++) out = out " " (parts[i] ~ /^-/ ? "\\fB" : "\\fI") escape(parts[i]) "\\fR"
  return out "\n"
}
# The usage line: the command in bold, what it takes in italics.
function usage_of(text,   n, parts, i, out, words, named) {
  sub(/^usage: /, "", text)
  n = split(text, parts, " ")
  words = split(name, named, " ")
  out = ""
  for (i = 1; i <= n; i++)
    out = out (i > 1 ? " " : "") (i <= words ? "\\fB" : "\\fI") escape(parts[i]) "\\fR"
  return out "\n"
}
NR == 1 { usage = $0; state = "description"; next }
/^[A-Z][A-Za-z ]*:$/ { section = $0; state = "sections"; next }
state == "description" { description = description paragraph_text($0); next }
state == "sections" && /^  [^ ]/ {
  entry = substr($0, 3)
  skipping = section == "Subcommands:" || (mode == "command" && entry ~ /^-h,--help/)
  if (skipping) next
  if (match(entry, /   */)) {
    gap = RSTART; rest = RSTART + RLENGTH
    entries = entries ".TP\n" entry_name(substr(entry, 1, gap - 1)) text_of(substr(entry, rest))
  } else {
    entries = entries ".TP\n" entry_name(entry)
  }
  next
}
state == "sections" && /^                        / { if (!skipping) entries = entries text_of(substr($0, 25)); next }
state == "sections" && /^$/ { next }
state == "sections" { state = "footer"; prev = ""; pending = 0 }
state == "footer" { footer = footer paragraph_text($0) }
END {
  if (mode == "top") {
    printf "%s.PP\n%s.SH OPTIONS\n%s", description, footer, entries
  } else {
    printf ".SS \"%s\"\n%s.PP\n%s%s.PP\n%s", name, usage_of(usage), description, entries, footer
  }
}
'

# The commands below COMMAND... (none for a command without commands).
commands_of() {
  "$command" "$@" --help | awk '/^Subcommands:$/ { on = 1; next } on && /^  [^ ]/ { print $1 } on && /^[^ ]/ { on = 0 }'
}

# The section of each command below PATH..., depth first.
command_sections() {
  for sub in $(commands_of "$@"); do
    name="pixadj${*:+ $*} $sub"
    "$command" "$@" "$sub" --help | awk -v mode=command -v name="$name" "$roff"
    command_sections "$@" "$sub"
  done
}

top=$("$command" --help)
whatis=$(printf '%s\n' "$top" | awk 'NR > 2 && $0 == "" { exit } NR > 2 { printf "%s%s", sep, $0; sep = " " }')
whatis=${whatis%.}
first=$(printf '%s' "$whatis" | cut -c1 | tr '[:upper:]' '[:lower:]')
whatis=$first${whatis#?}

{
  printf '%s\n' \
    ".\\\" Written by cmake/help-to-man.sh from the help of pixadj $version." \
    ".TH PIXADJ 1 \"\" \"pixadj $version\" \"User Commands\"" \
    ".\\\" Long paths and setting names are not hyphenated, nor the text stretched." \
    ".nh" \
    ".ad l" \
    ".SH NAME" \
    "pixadj \\- $whatis" \
    ".SH SYNOPSIS" \
    "\\fBpixadj\\fR \\fICOMMAND\\fR [\\fIOPTIONS\\fR]" \
    ".br" \
    "\\fBpixadj \\-\\-version\\fR" \
    ".SH DESCRIPTION"
  printf '%s\n' "$top" | awk -v mode=top -v name=pixadj "$roff"
  echo ".SH COMMANDS"
  command_sections
  printf '%s\n' \
    ".SH FILES" \
    ".TP" \
    "\\fI$datadir/station.toml\\fR" \
    "The example station settings: a key for each field of the settings record, each explained." \
    ".TP" \
    "\\fI$datadir/STD.DAT\\fR" \
    "The standard area standard file (a 7 \\(mu 7 grid), to copy into a station's working directory." \
    ".TP" \
    "\\fI$datadir/scenarios/\\fR" \
    "The simulated camera's scenarios (\\fBPIXADJ_SIM_SCENARIO\\fR)." \
    ".SH SEE ALSO" \
    "\\fI$docdir/README.md.gz\\fR: installing, the module's environment settings, run reports and the station journal."
} >"$output.partial"
mv "$output.partial" "$output"
