#!/usr/bin/env bash
# Installs the udev rule that lets the station's user open Still Image (PTP)
# cameras without root, and applies it to the devices attached now.
# PIXADJ_UDEV_RULES_DIR installs elsewhere than /etc/udev/rules.d (a test
# or a staging tree); udev is then left alone.
set -euo pipefail

name=60-pixadj-still-image.rules
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
rule="$source_dir/drivers/usb/$name"
rules_dir=${PIXADJ_UDEV_RULES_DIR:-/etc/udev/rules.d}

case "${1:-}" in
  "") ;;
  -h|--help)
    echo "usage: scripts/install-udev-rule.sh"
    echo "Copies drivers/usb/$name into $rules_dir (root or sudo needed there)"
    echo "and has udev apply it to the USB devices attached now."
    exit 0 ;;
  *)
    echo "install-udev-rule: unknown option '$1'" >&2
    exit 2 ;;
esac

if [ ! -f "$rule" ]; then
  echo "install-udev-rule: $rule is missing" >&2
  exit 1
fi

# The directory, or where it would be made.
writable=$rules_dir
[ -d "$writable" ] || writable=$(dirname "$writable")
sudo=""
if [ ! -w "$writable" ] && [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "install-udev-rule: $rules_dir is not writable and sudo is not installed: run this as root" >&2
    exit 1
  fi
  sudo="sudo"
fi

$sudo install -D -m 0644 "$rule" "$rules_dir/$name"
echo "Installed $rules_dir/$name"

if [ -n "${PIXADJ_UDEV_RULES_DIR:-}" ]; then
  exit 0
fi
if command -v udevadm >/dev/null && [ -S /run/udev/control ]; then
  $sudo udevadm control --reload-rules
  $sudo udevadm trigger --subsystem-match=usb --action=change
  echo "udev applies it to the cameras attached now; one plugged in later gets it at once."
else
  echo "udev is not running here (a container?): the rule takes effect where udev runs."
fi
echo "Accounts without a login seat need the group plugdev: sudo usermod -aG plugdev USER"
