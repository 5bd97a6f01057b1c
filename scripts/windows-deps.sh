#!/usr/bin/env bash
# Builds the libraries that the Windows build links statically (SQLite,
# libpng, zlib and PostgreSQL's libpq) for i686-w64-mingw32, from Debian's own
# source packages at the versions pinned below, into one folder:
#   scripts/windows-deps.sh [DEST]        (default: build/windows/deps)
#     include/   the headers
#     lib/       libsqlite3.a libpng16.a libz.a libpq.a
#     licences/  each library's licence text
#     README.txt the libraries, their versions and how they were built
#
# A build is kept outside the clone, in a folder of its own for each set of
# versions and build steps (the key: a hash of this script and the
# compiler), in ${PIXADJ_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/pixadj/windows-deps}:
# a fresh clone on the same machine copies it in a second or two instead of
# building it again.
#
# The sources come through apt-get with a configuration of this script's
# own, whose source list is the machine's Debian lists with deb-src in place
# of deb: APT checks them against the archive's signed indexes, and nothing
# of the machine's own APT state changes. Needs what scripts/setup.sh
# --windows installs. Environment: JOBS compile jobs (default: the
# processors, at most 8).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dest=${1:-$root/build/windows/deps}

# Debian source package, version. A version that the archive no longer
# offers fails the build with the versions it does offer.
sources=(
  "sqlite3 3.40.1-2+deb12u2"
  "libpng1.6 1.6.39-2+deb12u6"
  "zlib 1:1.2.13.dfsg-1+deb12u1"
  "postgresql-15 15.20-0+deb12u1"
)
host=i686-w64-mingw32
cc=$host-gcc-win32
ar=$host-ar

# SQLite as the station journal uses it on Linux (Debian's build): serialized
# threading, the same limits and the same LIKE and secure-delete behaviour,
# synchronous FULL in and out of WAL mode (the journal also sets it). No
# loading of extensions: no SQL statement can load a DLL into the host. Not
# Debian's SQLITE_USE_URI: a journal's name is always a file name. The API
# level is Windows XP's, as for the rest of the module.
sqlite_options=(
  -DSQLITE_THREADSAFE=1
  -DSQLITE_OMIT_LOAD_EXTENSION
  -DSQLITE_DEFAULT_SYNCHRONOUS=2
  -DSQLITE_DEFAULT_WAL_SYNCHRONOUS=2
  -DSQLITE_SECURE_DELETE
  -DSQLITE_LIKE_DOESNT_MATCH_BLOBS
  -DSQLITE_MAX_SCHEMA_RETRY=25
  -DSQLITE_MAX_VARIABLE_NUMBER=250000
  -D_WIN32_WINNT=0x0501
)
# libpq without anything the line's PC lacks or the plant link does not use.
libpq_configure=(
  --without-openssl --without-readline --without-icu --without-zlib --without-gssapi --without-ldap
)

jobs=${JOBS:-$(nproc)}
[ "$jobs" -gt 8 ] && jobs=8

fail() { echo "windows-deps: $*" >&2; exit 1; }
command -v "$cc" >/dev/null || fail "$cc not found (scripts/setup.sh --windows installs it)"
for tool in apt-get dpkg-source make gcc tclsh flock; do
  command -v $tool >/dev/null || fail "$tool not found (scripts/setup.sh --windows installs it)"
done

key=$( { cat "$0"; "$cc" --version | head -n 1; } | sha256sum | cut -c1-16)
cache=${PIXADJ_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/pixadj/windows-deps}
built=$cache/$key

# copy_out: the cached build into DEST.
copy_out() {
  rm -rf "$dest"
  mkdir -p "$(dirname "$dest")"
  cp -R "$built" "$dest"
  echo "windows-deps: $dest (from $built)"
}

mkdir -p "$cache"
if [ -f "$built/README.txt" ]; then
  copy_out
  exit 0
fi
# One build at a time per cache: a second clone waits and then copies.
exec 9>"$cache/.lock"
flock 9
if [ -f "$built/README.txt" ]; then
  copy_out
  exit 0
fi

work=$(mktemp -d "$cache/build.XXXXXX")
trap 'rm -rf "$work"' EXIT
out=$work/out
mkdir -p "$out/include" "$out/lib" "$out/licences" "$work/src"
log=$work/log
mkdir -p "$log"
started=$SECONDS

# --- The sources ---------------------------------------------------------
# deb-src entries for the machine's Debian suites (this release's codename,
# and its -updates and -security), from both list formats.
. /etc/os-release
codename=${VERSION_CODENAME:?no VERSION_CODENAME in /etc/os-release}
apt=$work/apt
mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/sources.list.d" "$apt/preferences.d"
shopt -s nullglob
for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -f "$list" ] || continue
  awk -v codename="$codename" '
    $1 == "deb" {
      i = 2
      if ($i ~ /^\[/) { while (i < NF && $i !~ /\]$/) i++; i++ }
      if ($(i + 1) ~ "^" codename "(-[a-z]+)?$") { sub(/^deb/, "deb-src"); print }
    }' "$list"
done >"$apt/sources.list.d/machine.list"
for list in /etc/apt/sources.list.d/*.sources; do
  awk -v codename="$codename" '
    BEGIN { RS = ""; ORS = "\n\n" }
    {
      keep = 0; n = split($0, lines, "\n"); text = ""
      for (i = 1; i <= n; i++) {
        line = lines[i]
        if (line ~ /^Suites:/) {
          m = split(substr(line, 8), suites, /[ \t]+/)
          for (j = 1; j <= m; j++) if (suites[j] ~ "^" codename "(-[a-z]+)?$") keep = 1
        }
        if (line ~ /^Enabled:[ \t]*no/) { keep = 0; break }
        if (line ~ /^Types:/) line = "Types: deb-src"
        text = text line "\n"
      }
      if (keep) printf "%s\n", text
    }' "$list"
done >"$apt/sources.list.d/machine.sources"
shopt -u nullglob
cat >"$apt/apt.conf" <<EOF
Dir::Etc::SourceList "$apt/sources.list.d/machine.list";
Dir::Etc::SourceParts "$apt/sources.list.d";
Dir::Etc::Preferences "/dev/null";
Dir::Etc::PreferencesParts "$apt/preferences.d";
Dir::State::Lists "$apt/lists";
Dir::State::status "/dev/null";
Dir::Cache "$apt/cache";
Debug::NoLocking "true";
EOF
if [ "$(id -u)" -eq 0 ]; then
  # The download user of APT's sandbox could not write this folder.
  echo 'APT::Sandbox::User "root";' >>"$apt/apt.conf"
fi
export APT_CONFIG=$apt/apt.conf
apt-get update -qq >"$log/apt-update.txt" 2>&1 || { cat "$log/apt-update.txt" >&2; fail "apt-get update failed"; }
wanted=()
for entry in "${sources[@]}"; do
  read -r package version <<<"$entry"
  if ! apt-cache showsrc --only-source "$package" 2>/dev/null | grep -qx "Version: $version"; then
    offered=$(apt-cache showsrc --only-source "$package" 2>/dev/null | sed -n 's/^Version: //p' | tr '\n' ' ')
    fail "Debian's archive does not offer $package $version (it offers: ${offered:-nothing}); pin one of those in $0"
  fi
  wanted+=("$package=$version")
done
(cd "$work/src" && apt-get source -qq --only-source "${wanted[@]}") >"$log/apt-source.txt" 2>&1 ||
  { cat "$log/apt-source.txt" >&2; fail "apt-get source failed"; }
unset APT_CONFIG
folder() { # folder PACKAGE: the unpacked source tree of a package
  local found=("$work/src/$1"-*/)
  [ -d "${found[0]}" ] || fail "no unpacked source of $1"
  echo "${found[0]%/}"
}
sqlite_src=$(folder sqlite3)
png_src=$(folder libpng1.6)
zlib_src=$(folder zlib)
pq_src=$(folder postgresql-15)

# --- The builds (three at a time; each logs to log/) ------------------------
# archive NAME OBJECTS...: lib/NAME from the objects.
archive() {
  local name=$1; shift
  rm -f "$out/lib/$name"
  "$ar" rcs "$out/lib/$name" "$@"
}

build_zlib_png() {
  # zlib as Debian builds it on x86 (-O3, unaligned loads), then libpng with
  # the configuration of its configure run (scripts/pnglibconf.h.prebuilt
  # with the zlib version filled in, as Debian's header has it).
  local objects=()
  mkdir -p "$work/zlib"
  for name in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate inftrees trees \
              uncompr zutil; do
    "$cc" -O3 -DUNALIGNED_OK -D_REENTRANT -c "$zlib_src/$name.c" -o "$work/zlib/$name.o"
    objects+=("$work/zlib/$name.o")
  done
  archive libz.a "${objects[@]}"
  cp "$zlib_src/zlib.h" "$zlib_src/zconf.h" "$out/include/"

  local vernum
  vernum=$(sed -n 's/^#define ZLIB_VERNUM \(0x[0-9a-fA-F]*\).*/\1/p' "$zlib_src/zlib.h")
  [ -n "$vernum" ] || fail "no ZLIB_VERNUM in zlib.h"
  sed "s/^#define PNG_ZLIB_VERNUM 0 .*/#define PNG_ZLIB_VERNUM $vernum/" "$png_src/scripts/pnglibconf.h.prebuilt" \
    >"$out/include/pnglibconf.h"
  grep -q "^#define PNG_ZLIB_VERNUM $vernum" "$out/include/pnglibconf.h" || fail "pnglibconf.h not made"
  cp "$png_src/png.h" "$png_src/pngconf.h" "$out/include/"
  objects=()
  mkdir -p "$work/png"
  for name in png pngerror pngget pngmem pngpread pngread pngrio pngrtran pngrutil pngset pngtrans pngwio pngwrite \
              pngwtran pngwutil; do
    "$cc" -O2 -I"$out/include" -c "$png_src/$name.c" -o "$work/png/$name.o"
    objects+=("$work/png/$name.o")
  done
  archive libpng16.a "${objects[@]}"
  cp "$zlib_src/LICENSE" "$out/licences/zlib.txt"
  cp "$png_src/LICENSE" "$out/licences/libpng.txt"
}

build_sqlite() {
  # The amalgamation (one C file) as SQLite's own build makes it, on the
  # build machine; then compiled for the target.
  mkdir -p "$work/sqlite"
  (cd "$work/sqlite" && "$sqlite_src/configure" --disable-tcl && make -j "$jobs" sqlite3.c)
  "$cc" -O2 -fno-strict-aliasing "${sqlite_options[@]}" -c "$work/sqlite/sqlite3.c" -o "$work/sqlite/sqlite3.o"
  archive libsqlite3.a "$work/sqlite/sqlite3.o"
  cp "$work/sqlite/sqlite3.h" "$out/include/"
  cp "$sqlite_src/LICENSE.md" "$out/licences/sqlite.txt"
}

build_libpq() {
  # libpq's own build for the target; its objects and those of the two
  # support libraries that its DLL links go into one static archive (less
  # the DLL's version resource).
  (cd "$pq_src" && ./configure --host=$host CC="$cc" AR="$ar" "${libpq_configure[@]}" &&
    make -j "$jobs" -C src/interfaces/libpq)
  local objects=() lib part
  mkdir -p "$work/pq"
  for object in "$pq_src"/src/interfaces/libpq/*.o; do
    [ "$(basename "$object")" = win32ver.o ] || objects+=("$object")
  done
  for lib in common/libpgcommon_shlib port/libpgport_shlib; do
    part=$work/pq/$(basename "$lib")
    mkdir -p "$part"
    (cd "$part" && "$ar" x "$pq_src/src/$lib.a")
    objects+=("$part"/*.o)
  done
  # libpgport's stand-ins of POSIX threads for Windows (pthread_self,
  # pthread_mutex_lock, ...) are renamed in libpq's objects, definitions and
  # calls alike: under their own names they clash with winpthreads in a
  # program of the posix thread model (the benchmarks) that links libpq.
  local symbol renames=()
  for symbol in self getspecific setspecific mutex_init mutex_lock mutex_unlock; do
    renames+=(--redefine-sym "_pthread_$symbol=_pq_pthread_$symbol")
  done
  for object in "${objects[@]}"; do
    "$host-objcopy" "${renames[@]}" "$object"
  done
  archive libpq.a "${objects[@]}"
  cp "$pq_src/src/interfaces/libpq/libpq-fe.h" "$pq_src/src/interfaces/libpq/libpq-events.h" \
     "$pq_src/src/include/postgres_ext.h" "$pq_src/src/include/pg_config_ext.h" "$out/include/"
  cp "$pq_src/COPYRIGHT" "$out/licences/postgresql.txt"
}

pids=()
for step in build_zlib_png build_sqlite build_libpq; do
  "$step" >"$log/$step.txt" 2>&1 &
  pids+=("$!:$step")
done
failed=0
for entry in "${pids[@]}"; do
  if ! wait "${entry%%:*}"; then
    echo "windows-deps: ${entry#*:} failed; its last lines:" >&2
    tail -n 30 "$log/${entry#*:}.txt" >&2
    failed=1
  fi
done
[ $failed -eq 0 ] || exit 1

# --- The record ------------------------------------------------------------
upstream() { # upstream VERSION: the upstream part of a Debian version
  local version=${1#*:}
  version=${version%-*}
  echo "${version%.dfsg}"
}
line() { # line PACKAGE LIBRARY LICENCE
  local entry package version
  for entry in "${sources[@]}"; do
    read -r package version <<<"$entry"
    [ "$package" = "$1" ] && break
  done
  printf '%-8s %-8s licences\\%-16s (Debian source package %s %s)\r\n' \
    "$2" "$(upstream "$version")" "$3" "$1" "$version"
}
{
  printf 'Third-party libraries of the Windows build, linked statically\r\n\r\n'
  printf 'Built for %s from Debian'\''s source packages, with Debian'\''s patches, by\r\n' "$host"
  printf 'scripts/windows-deps.sh (%s).\r\n\r\n' "$("$cc" --version | head -n 1)"
  line sqlite3 SQLite sqlite.txt
  line libpng1.6 libpng libpng.txt
  line zlib zlib zlib.txt
  line postgresql-15 libpq postgresql.txt
  printf '\r\nSQLite options: %s\r\n' "${sqlite_options[*]}"
  printf 'libpq configure options: %s\r\n' "${libpq_configure[*]}"
} >"$out/README.txt"

mv "$out" "$built"
echo "windows-deps: built in $((SECONDS - started)) s"
copy_out
