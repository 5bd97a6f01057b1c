#!/usr/bin/env bash
# Builds the Debian packages (cmake/Packaging.cmake) from a release tree of
# their own and lists each one's contents:
#   build/package/libpixadj1_*.deb, libpixadj1-qt_*.deb, libpixadj-dev_*.deb,
#   pixadj_*.deb
# Install them with `sudo dpkg -i build/package/*.deb` (or apt-get install
# ./build/package/*.deb, which also fetches what they need).
#
# Sets up what is missing first (scripts/setup.sh).
# Environment: JOBS compile jobs (default: the processors, at most 8).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/setup.sh
out=$root/build/package
tree=$out/tree
if [ ! -f "$tree/build.ninja" ]; then
  cmake -S "$root" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DPIXADJ_TESTS=OFF -DPIXADJ_BENCH=OFF >/dev/null
fi
jobs=${JOBS:-$(nproc)}
[ "$jobs" -gt 8 ] && jobs=8
cmake --build "$tree" -j "$jobs"

rm -f "$out"/*.deb
(cd "$tree" && cpack -G DEB -B "$out" >/dev/null)
for deb in "$out"/*.deb; do
  echo "=== $(basename "$deb")"
  dpkg-deb -f "$deb" Package Version Architecture Depends
  dpkg-deb -c "$deb"
  echo
done
