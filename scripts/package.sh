#!/usr/bin/env bash
# Builds the Debian packages (cmake/Packaging.cmake) from a release tree of
# their own, lists each one's contents and checks them with lintian:
#   build/package/libpixadj1_*.deb, libpixadj1-qt_*.deb, libpixadj-dev_*.deb,
#   pixadj_*.deb
# Install them with `sudo apt-get install ./build/package/*.deb`, which also
# fetches what they need.
#
# Sets up what is missing first (scripts/setup.sh --package). Fails when
# lintian reports an error. Environment: CMAKE_BUILD_PARALLEL_LEVEL bounds
# the compile jobs; PIXADJ_PACKAGE_MAINTAINER, when set, is the packages'
# Maintainer (Name <address>).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/setup.sh --package
out=$root/build/package
tree=$out/tree
# Built as Debian builds its packages: with the hardening of dpkg-buildflags
# (stack protector, fortified functions, read-only relocations bound at
# load), without its -g since the packages are stripped.
flags() {
  DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_CFLAGS_MAINT_STRIP=-g DEB_CXXFLAGS_MAINT_STRIP=-g \
    dpkg-buildflags --get "$1"
}
ldflags=$(flags LDFLAGS)
options=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DPIXADJ_TESTS=OFF -DPIXADJ_BENCH=OFF
  "-DCMAKE_C_FLAGS=$(flags CPPFLAGS) $(flags CFLAGS)" "-DCMAKE_CXX_FLAGS=$(flags CPPFLAGS) $(flags CXXFLAGS)"
  "-DCMAKE_EXE_LINKER_FLAGS=$ldflags" "-DCMAKE_SHARED_LINKER_FLAGS=$ldflags" "-DCMAKE_MODULE_LINKER_FLAGS=$ldflags")
if [ -n "${PIXADJ_PACKAGE_MAINTAINER:-}" ]; then
  options+=("-DPIXADJ_PACKAGE_MAINTAINER=$PIXADJ_PACKAGE_MAINTAINER")
fi
# Configured every time, so that the tree has the flags of this run.
cmake -S "$root" -B "$tree" "${options[@]}" >/dev/null
bash scripts/build.sh "$tree"

rm -f "$out"/*.deb
(cd "$tree" && cpack -G DEB -B "$out" >/dev/null)
for deb in "$out"/*.deb; do
  echo "=== $(basename "$deb")"
  dpkg-deb -f "$deb" Package Version Architecture Maintainer Depends Recommends Suggests
  dpkg-deb -c "$deb"
  echo
done

# The packages as Debian checks them (the overrides of cmake/debian/ say why
# a tag does not apply).
echo "=== lintian"
lintian --fail-on error "$out"/*.deb
echo "lintian: no errors"
