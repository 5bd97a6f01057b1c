#!/usr/bin/env bash
# The README's two commands as a new user meets them: in a minimal Debian
# root of this machine's release, made with mmdebstrap from this machine's
# own Debian sources but without the security suite (a new machine starts
# from the point release), with a clone of HEAD in it:
#   scripts/test.sh, then scripts/main-job.sh --fast
# It prints the root's C library and which of the two passed, and exits 0
# when both did. Needs root (sudo when not run as root), and the network
# that scripts/setup.sh needs (Debian's archive, the npm registry).
#
#   scripts/fresh-check.sh [--rebuild-base] [--keep]
#     --rebuild-base  make the base root again rather than take the cached one
#     --keep          leave the root and say where (it is deleted otherwise)
#
# The base root (what mmdebstrap makes, before anything of pixadj) is kept
# as a tarball in ${XDG_CACHE_HOME:-~/.cache}/pixadj/fresh-root/ for a week,
# and the packages the root downloads beside it, so that a rerun is cheap;
# every run still unpacks a new root and installs into it from nothing.
# The full output goes to build/fresh-check/log.txt.
# Environment: CMAKE_BUILD_PARALLEL_LEVEL and CTEST_PARALLEL_LEVEL are
# handed to the root's build and tests (a shared machine).
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)

rebuild=0
keep=0
for option in "$@"; do
  case "$option" in
    --rebuild-base) rebuild=1 ;;
    --keep) keep=1 ;;
    *) echo "usage: scripts/fresh-check.sh [--rebuild-base] [--keep]" >&2; exit 2 ;;
  esac
done

if [ "$(id -u)" -ne 0 ]; then
  exec sudo env HOME="$HOME" XDG_CACHE_HOME="${XDG_CACHE_HOME:-}" \
    CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-}" CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-}" \
    bash "$0" "$@"
fi
for tool in mmdebstrap git unshare chroot; do
  if ! command -v "$tool" >/dev/null; then
    echo "fresh-check: $tool is missing (apt-get install mmdebstrap git util-linux)" >&2
    exit 2
  fi
done

# shellcheck disable=SC1091 # the machine's own
. /etc/os-release
codename=${VERSION_CODENAME:?fresh-check: /etc/os-release names no release}

# This machine's Debian sources, as one-line entries, those of the release
# and of its -updates suite only: not -security, not -backports, and not a
# source of someone else's (one without a Debian component). Both forms are
# read: sources.list and *.list, and deb822 *.sources, below the directory
# given (/etc/apt).
debian_sources() {
  local apt=$1 files=()
  [ -f "$apt/sources.list" ] && files+=("$apt/sources.list")
  for file in "$apt"/sources.list.d/*.list "$apt"/sources.list.d/*.sources; do
    [ -f "$file" ] && files+=("$file")
  done
  [ ${#files[@]} -gt 0 ] || return 0
  awk -v codename="$codename" '
    function keep(type, uri, suite, components,   n, parts, i, debian) {
      if (type != "deb" || (suite != codename && suite != codename "-updates")) return
      n = split(components, parts, " ")
      debian = ""
      for (i = 1; i <= n; i++)
        if (parts[i] ~ /^(main|contrib|non-free|non-free-firmware)$/) debian = debian " " parts[i]
      if (debian != "" && !seen[uri " " suite]++) print "deb " uri " " suite debian
    }
    function flush(   nt, ts, nu, us, ns, ss, a, b, c) {
      if (enabled != "no") {
        nt = split(types, ts, " "); nu = split(uris, us, " "); ns = split(suites, ss, " ")
        for (a = 1; a <= nt; a++) for (b = 1; b <= nu; b++) for (c = 1; c <= ns; c++)
          keep(ts[a], us[b], ss[c], components)
      }
      types = uris = suites = components = field = ""; enabled = "yes"
    }
    FNR == 1 { flush(); deb822 = FILENAME ~ /\.sources$/ }
    /^[ \t]*#/ { next }
    !deb822 {
      sub(/\[[^]]*\]/, "")
      if (NF >= 4) { comps = $4; for (i = 5; i <= NF; i++) comps = comps " " $i; keep($1, $2, $3, comps) }
      next
    }
    /^[ \t]*$/ { flush(); next }
    /^[ \t]/ { if (field == "uris") uris = uris " " $0; else if (field == "suites") suites = suites " " $0
               else if (field == "components") components = components " " $0; next }
    {
      name = tolower($0); sub(/:.*/, "", name); value = $0; sub(/^[^:]*:[ \t]*/, "", value)
      field = name
      if (name == "types") types = value; else if (name == "uris") uris = value
      else if (name == "suites") suites = value; else if (name == "components") components = value
      else if (name == "enabled") enabled = tolower(value)
    }
    END { flush() }
  ' "${files[@]}"
}

mapfile -t sources < <(debian_sources /etc/apt)
if [ ${#sources[@]} -eq 0 ]; then
  echo "fresh-check: no Debian source for $codename in /etc/apt/sources.list*" >&2
  exit 2
fi

cache=${XDG_CACHE_HOME:-$HOME/.cache}/pixadj/fresh-root
mkdir -p "$cache/archives"
# One check at a time takes the cache (the base root, and the package
# archive that each root's apt locks): a second one waits for the first.
exec 9>"$cache/lock"
if ! flock -n 9; then
  echo "fresh-check: another fresh-check is using $cache; waiting for it" >&2
  flock 9
fi
# The base root: minbase, with what a new user has who cloned the
# repository (git, and certificates for the archive).
base_options=(--variant=minbase "--include=ca-certificates,git")
base_key=$(printf '%s\n' "$codename" "${base_options[@]}" "${sources[@]}" | sha256sum | cut -c1-16)
base=$cache/base-$codename-$base_key.tar
if [ "$rebuild" -eq 1 ] || [ -z "$(find "$base" -mtime -7 2>/dev/null)" ]; then
  rm -rf "$cache"/base-"$codename"-*
  echo "=== making the base root of $codename from:"
  printf '    %s\n' "${sources[@]}"
  mmdebstrap --quiet --format=tar "${base_options[@]}" "$codename" "$base.partial" "${sources[@]}"
  mv "$base.partial" "$base"
fi

commit=$(git -C "$source_dir" rev-parse HEAD)
if [ -n "$(git -C "$source_dir" status --porcelain --untracked-files=no)" ]; then
  echo "fresh-check: the working tree has uncommitted changes; the root gets the commit $commit without them" >&2
fi

log_dir=$source_dir/build/fresh-check
mkdir -p "$log_dir"
log=$log_dir/log.txt
work=$(mktemp -d "${TMPDIR:-/var/tmp}/pixadj-fresh-check.XXXXXX")
root=$work/root
# shellcheck disable=SC2317 # run by the trap
cleanup() {
  if [ "$keep" -eq 1 ]; then
    echo "the root is kept in $root"
  else
    # The root's mounts were made in a namespace of their own that has ended:
    # nothing of the machine is mounted below it.
    rm -rf "$work"
  fi
}
trap cleanup EXIT

mkdir "$root"
tar -xf "$base" -C "$root"
# The root is a new machine on this machine's network: its resolver, and
# the certificate authorities this machine adds to Debian's (where a network
# that inspects TLS puts its own), which the root installs before it starts.
cp /etc/resolv.conf "$root/etc/resolv.conf"
if [ -d /usr/local/share/ca-certificates ]; then
  cp -r /usr/local/share/ca-certificates/. "$root/usr/local/share/ca-certificates/"
fi
git init --quiet "$root/root/pixadj"
git -C "$root/root/pixadj" fetch --quiet "$source_dir" HEAD
git -C "$root/root/pixadj" checkout --quiet --detach FETCH_HEAD
echo "=== $codename root in $root, with pixadj at $commit"

# What runs inside: the two commands in turn, each one's outcome on a line
# of its own for the summary.
cat >"$root/root/fresh-check-inside.sh" <<'INSIDE'
set -u
update-ca-certificates >/dev/null
cd /root/pixadj
status=0
for command in "scripts/test.sh" "scripts/main-job.sh --fast"; do
  echo "=== $command"
  if $command; then
    echo "fresh-check: PASSED $command" >>/root/fresh-check-results
  else
    echo "fresh-check: FAILED $command (exit $?)" >>/root/fresh-check-results
    status=1
  fi
done
dpkg-query -W -f='fresh-check: root has ${Package} ${Version}\n' libc6 libc6-dev >>/root/fresh-check-results 2>&1
exit $status
INSIDE

# A mount namespace and a process namespace of the root's own: /proc, /sys,
# /dev and the downloaded packages are mounted for it and go with it.
set +e
# shellcheck disable=SC2016 # expanded by the namespace's shell
unshare --mount --pid --fork --propagation private bash -c '
  set -e
  root=$1 archives=$2
  mount -t proc proc "$root/proc"
  mount --rbind /sys "$root/sys"
  mount --rbind /dev "$root/dev"
  mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
  mount --bind "$archives" "$root/var/cache/apt/archives"
  exec chroot "$root" /usr/bin/env -i HOME=/root TERM="${TERM:-dumb}" LANG=C.UTF-8 \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    ${CMAKE_BUILD_PARALLEL_LEVEL:+CMAKE_BUILD_PARALLEL_LEVEL=$CMAKE_BUILD_PARALLEL_LEVEL} \
    ${CTEST_PARALLEL_LEVEL:+CTEST_PARALLEL_LEVEL=$CTEST_PARALLEL_LEVEL} \
    bash /root/fresh-check-inside.sh
' fresh-check "$root" "$cache/archives" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
set -e

echo
echo "=== fresh-check of $commit in a $codename root without the security suite"
if [ -f "$root/root/fresh-check-results" ]; then
  cat "$root/root/fresh-check-results"
else
  echo "fresh-check: the root did not get to run the commands"
  status=1
fi
echo "(the whole output: $log)"
exit "$status"
