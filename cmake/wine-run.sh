#!/bin/sh
# Runs one Windows test program under Wine for ctest:
#   sh cmake/wine-run.sh WINE PROGRAM.exe ARGS...
# The program's output goes through a file: a Wine service that the program
# happens to start inherits its standard output and error, and would hold
# ctest's pipe open (ctest waiting past the test's timeout) long after the
# program has ended.
out=$(mktemp) || exit 1
"$@" >"$out" 2>&1 </dev/null
status=$?
cat "$out"
rm -f "$out"
exit $status
