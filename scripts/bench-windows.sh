#!/usr/bin/env bash
# Builds the benchmarks of bench/ for the line's Windows host (i686,
# mingw-w64, the module's own compile options; the posix thread model, which
# Google Benchmark's runner needs) and runs them under Wine, so
# that their figures sit beside the Linux build's in one table:
#   scripts/bench-windows.sh                 every benchmark program, in turn
#   scripts/bench-windows.sh PROGRAM [ARGS]  one of them, e.g.
#       scripts/bench-windows.sh DetectionBench --benchmark_repetitions=5
#
# Google Benchmark is built for the target from Debian's source package, as
# GoogleTest is from Debian's googletest sources: fetched once with apt-get
# source into build/deps/ (a private APT configuration whose deb-src lines
# are the machine's own Debian sources; nothing of the system's APT state
# changes). The tree is build/windows-bench; the programs run in the Windows
# tests' Wine prefix (build/windows/wine). Sets up what is missing first.
# Environment: JOBS compile jobs (default: the processors, at most 8).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/setup.sh --windows

# Debian's source package "benchmark", the version of the machine's own
# libbenchmark-dev, unpacked with Debian's patches into build/deps/benchmark.
deps=$root/build/deps
source_dir=$deps/benchmark
if [ ! -f "$source_dir/CMakeLists.txt" ]; then
  apt_dir=$deps/apt
  rm -rf "$apt_dir" "$source_dir"
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/sources.list.d" "$deps/unpack"
  # deb-src lines from the machine's deb lines, in either of APT's formats.
  for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$list" ] && sed -n 's/^deb \(.*debian.*\)$/deb-src \1/p' "$list"
  done >"$apt_dir/sources.list.d/debian-src.list"
  for sources in /etc/apt/sources.list.d/*.sources; do
    [ -f "$sources" ] || continue
    grep -qi 'debian' "$sources" || continue
    sed 's/^Types:.*/Types: deb-src/' "$sources" >"$apt_dir/sources.list.d/$(basename "$sources")"
  done
  cat >"$apt_dir/apt.conf" <<CONF
Dir::Etc::SourceList "/dev/null";
Dir::Etc::SourceParts "$apt_dir/sources.list.d";
Dir::State::Lists "$apt_dir/lists";
Dir::Cache "$apt_dir/cache";
CONF
  version=$(dpkg-query -W -f='${source:Version}' libbenchmark-dev)
  export APT_CONFIG=$apt_dir/apt.conf
  apt-get update -qq
  (cd "$deps/unpack" && apt-get source -qq "benchmark=$version" >/dev/null 2>&1 ||
    apt-get source -qq benchmark >/dev/null)
  unset APT_CONFIG
  unpacked=$(find "$deps/unpack" -mindepth 1 -maxdepth 1 -type d -name 'benchmark-*' | head -n 1)
  [ -n "$unpacked" ] || { echo "bench-windows: Debian's benchmark sources did not unpack" >&2; exit 1; }
  mv "$unpacked" "$source_dir"
  rm -rf "$deps/unpack" "$apt_dir"
fi

# The benchmarks use the tests' frames and references: the tree has both,
# and the libraries that the Windows build links (cached outside the clone).
tree=$root/build/windows-bench
bash scripts/windows-deps.sh "$tree/deps"
if [ ! -f "$tree/build.ninja" ]; then
  cmake -S "$root" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-i686-w64-mingw32.cmake" \
    -DPIXADJ_MINGW_THREADS=posix -DPIXADJ_TESTS=ON -DPIXADJ_BENCH=ON -DPIXADJ_BENCHMARK_SOURCE="$source_dir" >/dev/null
fi
programs=()
for source in bench/*Bench.cpp; do
  name=$(basename "$source" .cpp)
  # A benchmark that the build leaves out (the journal's, whose plant rig
  # starts the build machine's Linux PostgreSQL).
  if cmake --build "$tree" --target help | grep -q "^$name:"; then
    programs+=("$name")
  fi
done
jobs=${JOBS:-$(nproc)}
[ "$jobs" -gt 8 ] && jobs=8
cmake --build "$tree" -j "$jobs" --target "${programs[@]}" pixadj sim_drivers

wine_environment=$(bash scripts/wine-prefix.sh build/windows/wine)
eval "$wine_environment"
export PIXADJ_TIME_SCALE=${PIXADJ_TIME_SCALE:-0} PIXADJ_UI=${PIXADJ_UI:-recording}
if [ $# -gt 0 ]; then
  program=$1
  shift
  programs=("$program")
fi
status=0
for program in "${programs[@]}"; do
  echo "== $program (i686, under $(wine --version))"
  # Run from the bench folder, as on Linux: the programs find their files
  # by the build's paths.
  (cd "$tree/bench" && wine "./$program.exe" "$@") || status=$?
done
exit $status
