#!/bin/sh
# A program built against the module gets its dependency on the library
# package from dpkg-shlibdeps, through the shlibs file of that package: the
# components of libpixadj1 and libpixadj-dev are installed as the packages
# hold them (DESTDIR, prefix /usr) with the shlibs file of the build tree
# in libpixadj1's control files, the example host is built against them
# and dpkg-shlibdeps reads its needs as it does when a package of the host
# is built.
#
#   tests/install/DebianShlibs.sh BUILD_DIR SOURCE_DIR
set -eu
build=$1
source=$2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

library=$work/debian/libpixadj1
DESTDIR=$library cmake --install "$build" --component Runtime --prefix /usr >/dev/null
DESTDIR=$work/debian/libpixadj-dev cmake --install "$build" --component Development --prefix /usr >/dev/null
mkdir "$library/DEBIAN"
cp "$build/debian/libpixadj1/shlibs" "$library/DEBIAN/shlibs"
module=$(find "$library" -name "libpixadj.so.[0-9]" | head -n 1)
libdir=$(dirname "$module")

mkdir -p debian/host/DEBIAN debian/host/usr/bin
printf 'Source: host\n\nPackage: host\nArchitecture: any\n' >debian/control
cc -o debian/host/usr/bin/host "$source/examples/host/host.c" -I"$work/debian/libpixadj-dev/usr/include" "$module"
dpkg-shlibdeps -O -l"$libdir" debian/host/usr/bin/host >depends.txt
cat depends.txt
# The package and the version from which it holds what the host needs.
grep -q '^shlibs:Depends=.*libpixadj1 (>= 1\.0\.0)' depends.txt || {
  echo "FAILED: dpkg-shlibdeps does not name libpixadj1 (>= 1.0.0)" >&2
  exit 1
}
