#!/usr/bin/env bash
# Installs the Debian packages pixadj builds and tests with, those that are
# missing only, and the plant view's npm packages (npm ci, by its lockfile).
# Needs root or sudo when something is missing.
#   scripts/setup.sh             the Linux build, its tests and scripts/lint.sh's tools
#   scripts/setup.sh --windows   also the Windows cross-build and Wine (32-bit)
#   scripts/setup.sh --package   also what checks the Debian packages (scripts/package.sh)
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config dpkg-dev file
  libgtest-dev libgmock-dev libbenchmark-dev libtoml11-dev libcli11-dev nlohmann-json3-dev libpng-dev libsqlite3-dev libpq-dev postgresql
  libmicrohttpd-dev chromium
  qt6-base-dev libusb-1.0-0-dev umockdev libumockdev-dev gphoto2
  fonts-ipafont-gothic xvfb xauth xdotool
  libraw-bin python3-jsonschema
  clang libclang-rt-14-dev clang-format clang-tidy
)
windows=0
case "${1:-}" in
  "") ;;
  --windows)
    windows=1
    # mingw-w64 for i686, GoogleTest's sources to build it for the target,
    # 32-bit Wine to run what it builds, and what the dialog's screenshots take.
    packages+=(g++-mingw-w64-i686 googletest wine wine32:i386 x11-apps imagemagick)
    # scripts/windows-deps.sh: SQLite's build makes its one-file source with
    # Tcl scripts (dpkg-dev, above, unpacks the sources and brings make).
    packages+=(tcl) ;;
  --package) packages+=(lintian) ;;
  *) echo "usage: scripts/setup.sh [--windows|--package]" >&2; exit 2 ;;
esac

# Node and npm for the plant view's chart library and its browser tests,
# from Debian unless this machine has them already.
command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)

# The plant view's web packages, as its lockfile pins them, when they are
# not there yet or the lockfile changed since.
web_packages() {
  local web
  web="$(cd "$(dirname "$0")/.." && pwd)/tools/pixadj/plantview/web"
  if ! cmp -s "$web/package-lock.json" "$web/node_modules/.pixadj-lock" 2>/dev/null; then
    (cd "$web" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
    cp "$web/package-lock.json" "$web/node_modules/.pixadj-lock"
  fi
}

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  web_packages
  exit 0
fi

echo "pixadj setup: installing ${missing[*]}" >&2
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
if [ $windows -eq 1 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
fi
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
web_packages
