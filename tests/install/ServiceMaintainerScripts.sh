#!/bin/sh
# The command package's postinst, prerm and postrm (its services') as dpkg
# runs them, on a PATH that holds only stand-ins of getent, adduser,
# systemctl, deb-systemd-invoke and deb-systemd-helper, each recording how it
# is called and failing where a case says. For each case: the calls, whether
# a warning is printed, that the script always exits 0 (a step that fails
# never fails the install), and that nothing enables or starts a service.
#
#   tests/install/ServiceMaintainerScripts.sh CONTROL_DIR
#     CONTROL_DIR  the package's control files (debian/pixadj of the build
#                  tree)
set -eu
control=$1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
services="pixadj-plant-sync.service pixadj-plant-view.service"

# stubs FAILS USER: FAILS names the one stand-in that fails (or none); USER
# is yes when the user pixadj exists.
stubs() {
  rm -rf "${work:?}/bin"
  mkdir "$work/bin"
  for tool in getent adduser systemctl deb-systemd-invoke deb-systemd-helper; do
    cat >"$work/bin/$tool" <<STUB
#!/bin/sh
echo "$tool \$*" >>"$work/calls"
[ "$tool" = getent ] && [ "$2" = yes ] && exit 0
[ "$tool" = getent ] && exit 2
[ "$tool" = "$1" ] && exit 1
exit 0
STUB
    chmod +x "$work/bin/$tool"
  done
}

# check NAME SCRIPT ARGUMENT SYSTEMD FAILS USER WARNS CALLS...
# SYSTEMD: running (its runtime directory exists), absent, or other-root
# (dpkg installs into another root: DPKG_ROOT).
check() {
  name=$1 script=$2 argument=$3 systemd=$4 fails=$5 user=$6 warns=$7
  shift 7
  expected=$(printf '%s\n' "$@")
  stubs "$fails" "$user"
  rm -rf "$work/run"
  [ "$systemd" = absent ] || mkdir -p "$work/run"
  dpkg_root=
  [ "$systemd" = other-root ] && dpkg_root=/target
  : >"$work/calls"
  exit_status=0
  env -i PATH="$work/bin" PIXADJ_SYSTEMD_DIR="$work/run" DPKG_ROOT="$dpkg_root" /bin/sh "$control/$script" \
    "$argument" >"$work/out" 2>&1 || exit_status=$?
  calls=$(cat "$work/calls")
  warned=no
  grep -q "^pixadj: " "$work/out" && warned=yes
  if [ "$exit_status" -ne 0 ] || [ "$calls" != "$expected" ] || [ "$warned" != "$warns" ] ||
    grep -q -E "enable|invoke (re)?start" "$work/calls"; then
    echo "FAILED: $name ($script $argument): exit $exit_status, warned $warned (expected $warns)" >&2
    echo "  calls:    $(echo "$calls" | paste -sd '|')" >&2
    echo "  expected: $(echo "$expected" | paste -sd '|')" >&2
    sed 's/^/  output: /' "$work/out" >&2
    status=1
  else
    echo "$name: $(echo "$calls" | paste -sd '|')"
  fi
}

lookup="getent passwd pixadj"
make_user="adduser --system --group --home /var/lib/pixadj --no-create-home --quiet pixadj"
reload="systemctl --system daemon-reload"
restart="deb-systemd-invoke try-restart $services"
stop="deb-systemd-invoke stop $services"
purge="deb-systemd-helper purge $services"

check "installed where systemd runs" postinst configure running none no no "$lookup" "$make_user" "$reload" "$restart"
check "upgraded, the user there" postinst configure running none yes no "$lookup" "$reload" "$restart"
check "installed without systemd" postinst configure absent none no no "$lookup" "$make_user"
check "installed into another root" postinst configure other-root none no no "$lookup" "$make_user"
check "an upgrade undone" postinst abort-upgrade running none yes no "$lookup" "$reload" "$restart"
check "the user not made" postinst configure running adduser no yes "$lookup" "$make_user" "$reload" "$restart"
check "units not read again" postinst configure running systemctl yes yes "$lookup" "$reload" "$restart"
check "removed where systemd runs" prerm remove running none yes no "$stop"
check "removed without systemd" prerm remove absent none yes no
check "a service not stopped" prerm remove running deb-systemd-invoke yes yes "$stop"
check "upgraded (the old prerm)" prerm upgrade running none yes no
check "removed, units read again" postrm remove running none yes no "$reload"
check "purged" postrm purge absent none yes no "$purge"
check "purged, state kept" postrm purge absent deb-systemd-helper yes yes "$purge"
exit $status
