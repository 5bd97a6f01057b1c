#!/usr/bin/env bash
# Makes (once) the 32-bit Wine prefix that the Windows tests run in, keeps
# its wine server running, and prints the environment that uses it:
#   eval "$(scripts/wine-prefix.sh DIR)"      ...      wineserver -k
#
# The prefix is the line's PC as the tests need it: Windows 7 for every
# program, but Windows XP for programs named *-xp.exe (so that one test can
# run the same host under both versions); the dialog's gothic fonts ("ＭＳ
# ゴシック", not shipped with Wine) replaced by IPAGothic; no crash dialog; a
# network drive N: and a share \\pixadj-server\share, both a folder of the
# prefix, for the tests of paths on other computers.
# The server and Wine's services start with no terminal or pipe of ours
# open, so that nothing waits for them once the tests are done.
set -euo pipefail
prefix=${1:?usage: scripts/wine-prefix.sh DIR}
mkdir -p "$prefix"
prefix=$(cd "$prefix" && pwd)
export WINEARCH=win32 WINEPREFIX="$prefix" WINEDEBUG=-all
quiet() { "$@" </dev/null >/dev/null 2>&1; }
# The network drive and the share (Wine's UNC names are the folders of
# dosdevices/unc), there before Wine's mount manager starts. Only in a
# prefix that Wine has made: wineboot does not make a prefix whose
# dosdevices are there already.
network_places() {
  mkdir -p "$prefix/network-share" "$prefix/dosdevices/unc/pixadj-server"
  ln -sfn ../network-share "$prefix/dosdevices/n:"
  ln -sfn ../../../network-share "$prefix/dosdevices/unc/pixadj-server/share"
}
[ -f "$prefix/system.reg" ] && network_places

settings() {
  printf 'Windows Registry Editor Version 5.00\r\n\r\n'
  printf '[HKEY_CURRENT_USER\\Software\\Wine]\r\n"Version"="win7"\r\n\r\n'
  printf '[HKEY_CURRENT_USER\\Software\\Wine\\AppDefaults\\pixadj-xp.exe]\r\n"Version"="winxp"\r\n\r\n'
  printf '[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\r\n'
  for font in 'ＭＳ ゴシック' 'MS Gothic' 'ＭＳ Ｐゴシック' 'MS PGothic' 'MS UI Gothic'; do
    printf '"%s"="IPAGothic"\r\n' "$font"
  done
  printf '\r\n[HKEY_CURRENT_USER\\Software\\Wine\\WineDbg]\r\n"ShowCrashDialog"=dword:00000000\r\n'
  # Without a display a program's windows go to the null driver: no
  # desktop process is started (one that fails to start holds the test's
  # output open for minutes).
  printf '\r\n[HKEY_CURRENT_USER\\Software\\Wine\\Drivers]\r\n"Graphics"="x11,null"\r\n'
  printf '\r\n[HKEY_LOCAL_MACHINE\\Software\\Wine\\Drives]\r\n"n:"="network"\r\n'
}

# A prefix made by an earlier version of these settings gets them anew.
wanted=$(settings | iconv -f UTF-8 -t UTF-16 | od -An -tx1 | tr -d ' \n')
applied=$prefix/pixadj-settings.reg
if [ ! -f "$applied" ] || [ "$(od -An -tx1 "$applied" | tr -d ' \n')" != "$wanted" ]; then
  # A server kept running for the prefix would never end on its own.
  quiet wineserver -k || true
  if [ ! -f "$prefix/system.reg" ]; then
    quiet wineboot --init
  fi
  # The new prefix's registry is written once everything of the start-up
  # has ended; the settings go in after that, or they are lost.
  quiet wineserver -w
  network_places
  settings | iconv -f UTF-8 -t UTF-16 >"$applied.new"
  quiet wine regedit /S "$applied.new"
  if ! wine reg query 'HKCU\Software\Wine\AppDefaults\pixadj-xp.exe' /v Version 2>/dev/null </dev/null | grep -q winxp; then
    echo "wine-prefix: the prefix's settings did not take in $prefix" >&2
    exit 1
  fi
  quiet wineserver -w
  mv "$applied.new" "$applied"
fi
quiet wineserver -p || true  # already running for the prefix: fine
# Wine's services start with the first program; let that be a quiet one.
quiet wine cmd /c exit
printf 'export WINEARCH=win32 WINEPREFIX=%q WINEDEBUG=-all\n' "$prefix"
