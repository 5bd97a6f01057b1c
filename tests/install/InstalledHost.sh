#!/bin/sh
# The module as someone else's host uses it. The build tree is installed
# into a temporary prefix (cmake --install), and the example host
# (examples/host) is built against the installed tree, not the build tree:
# with cc and `pkg-config --cflags --libs pixadj`, and with CMake's
# find_package(pixadj). Then, from a station directory holding STD.DAT:
#   - the installed module: a versioned soname and no Qt among its needs;
#   - the host with no setting that names a driver binds the installed real
#     camera's driver: without a camera attached the run ends with 102;
#   - with PIXADJ_DRIVER_DIR naming the simulated pair under the pc file's
#     driverdir, compensation 1 ends with 1;
#   - the installed pixadj command finds the installed module and drivers,
#     and in a directory without STD.DAT points at the installed copy.
# Every run has the waits free (PIXADJ_TIME_SCALE=0) and nothing else set
# but what it names.
#
#   tests/install/InstalledHost.sh BUILD_DIR SOURCE_DIR
set -eu
build=$1
source=$2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
status=0
fail() {
  echo "FAILED: $*" >&2
  status=1
}

cmake --install "$build" --prefix "$prefix" >"$work/install.txt"
prefix=$(cd "$prefix" && pwd -P)
pc=$(find "$prefix" -name pixadj.pc)
[ -n "$pc" ] || { echo "FAILED: no pixadj.pc installed" >&2; cat "$work/install.txt" >&2; exit 1; }
export PKG_CONFIG_PATH="${pc%/pixadj.pc}"
libdir=$(cd "$(pkg-config --variable=libdir pixadj)" && pwd -P)
driverdir=$(cd "$(pkg-config --variable=driverdir pixadj)" && pwd -P)
echo "installed into $prefix: module in $libdir, drivers in $driverdir"

module=$libdir/libpixadj.so.1
readelf -d "$module" >"$work/dynamic.txt"
grep -q 'Library soname: \[libpixadj.so.1\]' "$work/dynamic.txt" || fail "the module's soname is not libpixadj.so.1"
if grep -q 'NEEDED.*Qt' "$work/dynamic.txt"; then
  fail "the module needs Qt"
fi
[ "$(readelf --dyn-syms -W "$module" | awk '$5 == "GLOBAL" && $7 != "UND" && $7 != "ABS" {print $8}')" = "StartAdj@@PIXADJ_1.0" ] ||
  fail "the module exports more than StartAdj@@PIXADJ_1.0"

# The module of a sanitizer build needs its runtime loaded first: its hosts
# are built with the sanitizers too.
sanitize=""
if grep -q 'NEEDED.*libasan' "$work/dynamic.txt"; then
  sanitize="-fsanitize=address,undefined"
fi
# shellcheck disable=SC2046,SC2086 # pkg-config's output and $sanitize are lists of words
cc -Wall -Wextra -Werror $sanitize -o "$work/host" "$source/examples/host/host.c" $(pkg-config --cflags --libs pixadj) \
  -Wl,-rpath,"$libdir"
cmake -S "$source/examples/host" -B "$work/cmake-host" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_FLAGS="$sanitize" \
  >"$work/cmake.txt" 2>&1 &&
  cmake --build "$work/cmake-host" >>"$work/cmake.txt" 2>&1 || { fail "find_package(pixadj)"; cat "$work/cmake.txt" >&2; }

station=$work/station
mkdir "$station"
cp "$source/examples/STD.DAT" "$station/"
cd "$station"

# run EXPECTED COMMAND...: runs it with the waits free and nothing else set
# but what COMMAND sets itself, and checks the last line it prints.
run() {
  expected=$1
  shift
  env -i PATH="$PATH" PIXADJ_TIME_SCALE=0 "$@" </dev/null >"$work/run.txt" 2>&1 || true
  last=$(tail -n 1 "$work/run.txt")
  if [ "$last" = "$expected" ]; then
    echo "$* -> $last"
  else
    fail "$*: expected '$expected', got:"
    cat "$work/run.txt" >&2
  fi
}

if [ -d "$driverdir/usb" ]; then
  run "StartAdj: 102" "$work/host"
else
  echo "this build has no USB driver: the installed module binds none"
  run "StartAdj: 100" "$work/host"
fi
run "StartAdj: 1" env PIXADJ_DRIVER_DIR="$driverdir/sim" PIXADJ_UI=console "$work/host" 0
# Mode 2 without a compensation bit: the camera opened and closed.
[ -x "$work/cmake-host/host" ] && run "StartAdj: 1" env PIXADJ_DRIVER_DIR="$driverdir/sim" "$work/cmake-host/host" 2

run "Result: 1 No Error" "$prefix/bin/pixadj" run --ui console --driver sim --mode 0
grep -q "^Driver: SIMULATED camera, drivers in $driverdir/sim\$" "$work/run.txt" ||
  fail "the installed command does not bind the installed simulated driver: $(grep Driver "$work/run.txt")"

mkdir "$work/empty"
cd "$work/empty"
env -i PATH="$PATH" PIXADJ_TIME_SCALE=0 "$prefix/bin/pixadj" run --ui console --driver sim --mode 0 \
  </dev/null >"$work/run.txt" 2>&1 || true
grep -qF "($prefix/share/pixadj/STD.DAT holds the standard grid)" "$work/run.txt" ||
  fail "the installed command does not point at the installed STD.DAT: $(tail -n 1 "$work/run.txt")"
exit $status
