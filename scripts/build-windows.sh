#!/usr/bin/env bash
# Cross-builds pixadj for the line's Windows host (32-bit, mingw-w64) into
# build/windows and leaves the drop-in bundle beside it:
#   build/windows/bundle/pixadj-windows-i686/   (and pixadj-windows-i686.zip)
#
#   scripts/build-windows.sh [--tests]    --tests also builds the test programs
#                                         (kept in the tree from then on)
#
# Sets up what is missing first (scripts/setup.sh --windows).
# Environment: JOBS compile jobs (default: the processors, at most 8).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

tests=OFF
case "${1:-}" in
  "") ;;
  --tests) tests=ON ;;
  *) echo "usage: scripts/build-windows.sh [--tests]" >&2; exit 2 ;;
esac

bash scripts/setup.sh --windows
tree=$root/build/windows
# SQLite, libpng, zlib and libpq for the target (cached outside the clone).
bash scripts/windows-deps.sh "$tree/deps"
if [ ! -f "$tree/build.ninja" ]; then
  cmake -S "$root" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-i686-w64-mingw32.cmake" \
    -DPIXADJ_TESTS=$tests -DPIXADJ_BENCH=OFF >/dev/null
elif [ $tests = ON ]; then
  # A tree first made for the bundle alone gets its tests now; the bundle
  # build never takes them away.
  cmake "$tree" -DPIXADJ_TESTS=ON >/dev/null
fi
jobs=${JOBS:-$(nproc)}
[ "$jobs" -gt 8 ] && jobs=8
cmake --build "$tree" -j "$jobs"

# The bundle: what goes onto the line's PC.
name=pixadj-windows-i686
bundle=$tree/bundle/$name
rm -rf "$bundle" "$tree/bundle/$name.zip"
mkdir -p "$bundle/drivers/sim" "$bundle/scenarios"
cp "$tree/pixadj.dll" "$tree/pixadj.exe" "$bundle/"
cp "$tree/drivers/sim/OvxPTP.dll" "$tree/drivers/sim/OvxPTPDi.dll" "$bundle/drivers/sim/"
cp examples/STD.DAT examples/station.toml "$bundle/"
cp examples/scenarios/*.toml "$bundle/scenarios/"
# The README's section on installing, as the bundle's own read-me.
# CR LF line ends, as every Windows editor reads them.
awk '/^## Installing on the line.s PC/ {on = 1; print; next} on && /^## / {exit} on' README.md |
  sed 's/$/\r/' >"$bundle/README.txt"
# The libraries built with scripts/windows-deps.sh: versions and licences.
{ printf '\r\n'; cat "$tree/deps/README.txt"; } >>"$bundle/README.txt"
cp -R "$tree/deps/licences" "$bundle/licences"
(cd "$tree/bundle" && cmake -E tar cf "$name.zip" --format=zip "$name")
echo "bundle: $bundle"
echo "        $tree/bundle/$name.zip"
