#!/usr/bin/env bash
# The Windows release: the zip holds the program, its readme, licence and demo in one folder;
# the installer under Wine: a silent install puts the program, its demo, readme and
# licence in the folder asked for, with a Start menu entry and an entry in the list of installed
# programs; the installed program runs; the uninstaller takes all of it away again.
#
# Usage: installer_test.sh BUILD_FOLDER WINE_RUN PREFIX   (packages the folder's program first)
set -euo pipefail

build=$1 run=$2 prefix=$3
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
"$here/tools/windows/package.sh" "$build"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
setup=$build/tangleburr-$version-windows-x64-setup.exe
zip=$build/tangleburr-$version-windows-x64.zip
wine() { "$run" "$prefix" "$@"; }
drive=$prefix/drive_c
folder='C:\tangleburr-installer-test'
installed=$drive/tangleburr-installer-test
shortcut="$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/TANGLEBURR.lnk"
fail() {
  echo "installer_test.sh: $*" >&2
  exit 1
}
# The uninstaller copies itself aside and returns at once: its work is waited for.
wait_gone() {
  for _ in $(seq 100); do
    [ -e "$1" ] || return 0
    sleep 0.1
  done
  return 1
}

listed=$(unzip -Z1 "$zip" | sort | tr '\n' ' ')
expected="tangleburr-$version-windows-x64/ $(printf "tangleburr-$version-windows-x64/%s " \
  LICENSE.txt README.txt attract.demo tangleburr.exe)"
[ "$listed" = "$expected" ] || fail "the zip holds $listed, not $expected"

rm -rf "$installed"
wine "$setup" /S "/D=$folder"
for file in tangleburr.exe attract.demo README.txt LICENSE.txt uninstall.exe; do
  [ -f "$installed/$file" ] || fail "the installer put no $file in $folder"
done
[ -f "$shortcut" ] || fail "no Start menu entry"
wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\TANGLEBURR' \
  /v DisplayName >/dev/null || fail "no entry in the list of installed programs"
[ "$(wine "$folder\\tangleburr.exe" --version)" = "tangleburr $version" ] ||
  fail "the installed program does not give its version"

wine "$folder\\uninstall.exe" /S
wait_gone "$installed/tangleburr.exe" || fail "the uninstaller left the program"
wait_gone "$shortcut" || fail "the uninstaller left the Start menu entry"
wait_gone "$installed" || fail "the uninstaller left the folder"
if wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\TANGLEBURR' \
  >/dev/null 2>&1; then
  fail "the uninstaller left the entry in the list of installed programs"
fi
echo "installed, ran and uninstalled"
