#!/bin/sh
# The library package's postinst and postrm (the udev rule's) as dpkg runs
# them, on a PATH that holds only stand-ins of udevadm and
# systemd-detect-virt: udevadm records how it is called and fails where a
# case says, systemd-detect-virt answers for the system the case is in. For
# each case: the calls to udevadm, whether a warning is printed, and that
# the script always exits 0 (a udev that fails never fails the install).
#
#   tests/install/UdevMaintainerScripts.sh CONTROL_DIR
#     CONTROL_DIR  the package's control files (debian/libpixadj1 of the
#                  build tree)
set -eu
control=$1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

# stubs UDEVADM VIRT: the stand-ins in $work/bin. UDEVADM: works, absent,
# not-running (the ping fails), reload-fails, trigger-fails. VIRT: none (a
# machine of its own), chroot, container, absent.
stubs() {
  rm -rf "${work:?}/bin"
  mkdir "$work/bin"
  if [ "$1" != absent ]; then
    cat >"$work/bin/udevadm" <<EOF
#!/bin/sh
echo "\$*" >>"$work/calls"
case "$1:\$*" in
  not-running:"control --ping" | reload-fails:"control --reload-rules" | trigger-fails:trigger*) exit 1 ;;
esac
exit 0
EOF
    chmod +x "$work/bin/udevadm"
  fi
  if [ "$2" != absent ]; then
    cat >"$work/bin/systemd-detect-virt" <<EOF
#!/bin/sh
case "$2:\$*" in
  chroot:"--quiet --chroot" | container:"--quiet --container") exit 0 ;;
esac
exit 1
EOF
    chmod +x "$work/bin/systemd-detect-virt"
  fi
}

ping="control --ping"
reload="control --reload-rules"
trigger="trigger --subsystem-match=usb --action=change"

# case NAME SCRIPT ARGUMENT UDEVADM VIRT WARNS CALLS...
check() {
  name=$1 script=$2 argument=$3 udevadm=$4 virt=$5 warns=$6
  shift 6
  expected=$(printf '%s\n' "$@")
  stubs "$udevadm" "$virt"
  : >"$work/calls"
  exit_status=0
  env -i PATH="$work/bin" /bin/sh "$control/$script" "$argument" >"$work/out" 2>&1 || exit_status=$?
  calls=$(cat "$work/calls")
  warned=no
  grep -q "^libpixadj1: " "$work/out" && warned=yes
  if [ "$exit_status" -ne 0 ] || [ "$calls" != "$expected" ] || [ "$warned" != "$warns" ]; then
    echo "FAILED: $name ($script $argument): exit $exit_status, warned $warned (expected $warns)" >&2
    echo "  udevadm calls: $(echo "$calls" | paste -sd '|')" >&2
    echo "  expected:      $(echo "$expected" | paste -sd '|')" >&2
    sed 's/^/  output: /' "$work/out" >&2
    status=1
  else
    echo "$name: $(echo "$calls" | paste -sd '|')"
  fi
}

check "installed where udev runs" postinst configure works none no "$ping" "$reload" "$trigger"
check "installed without systemd" postinst configure works absent no "$ping" "$reload" "$trigger"
check "an upgrade undone" postinst abort-upgrade works none no "$ping" "$reload" "$trigger"
check "installed in a chroot" postinst configure works chroot no
check "installed in a container" postinst configure works container no
check "installed where udev does not run" postinst configure not-running none no "$ping"
check "installed without udev" postinst configure absent none no
check "rules not reloaded" postinst configure reload-fails none yes "$ping" "$reload"
check "devices not triggered" postinst configure trigger-fails none yes "$ping" "$reload" "$trigger"
check "removed where udev runs" postrm remove works none no "$ping" "$reload"
check "removed in a container" postrm remove works container no
check "removed, rules not reloaded" postrm remove reload-fails none yes "$ping" "$reload"
check "upgraded (the new postinst applies it)" postrm upgrade works none no
check "purged (removed before)" postrm purge works none no
exit $status
