#!/usr/bin/env bash
# Packages a cross-built Windows program (tools/windows/build.sh): a zip with the program, a
# short readme, the licence and the attract demo, and an installer made by NSIS (makensis).
# Checks first that the program needs no DLL but Windows' own.
#
# Usage: tools/windows/package.sh [FOLDER]   (default build/windows)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
folder=$(realpath -m "${1:-$here/build/windows}")
program=$folder/tangleburr.exe
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$folder/CMakeCache.txt")
[ -f "$program" ] && [ -n "$version" ] || {
  echo "package.sh: no built program in $folder (tools/windows/build.sh builds it)" >&2
  exit 1
}

# Windows' own DLLs, which every Windows has; anything else would have to ship beside the exe.
system_dlls='^(advapi32|gdi32|imm32|kernel32|msvcrt|ole32|oleaut32|setupapi|shell32|user32|version|winmm)\.dll$'
needed=$(x86_64-w64-mingw32-objdump -p "$program" | sed -n 's/^\s*DLL Name: //p')
others=$(echo "$needed" | tr 'A-Z' 'a-z' | grep -Ev "$system_dlls" || true)
if [ -n "$others" ]; then
  echo "package.sh: $program needs DLLs that Windows does not have: $others" >&2
  exit 1
fi

stage=$folder/package
name=tangleburr-$version-windows-x64
rm -rf "$stage"
mkdir -p "$stage/$name"
cp "$program" "$here/packaging/demos/attract.demo" "$stage/$name/"
# Text files with CR LF line ends, as Notepad expects them.
sed 's/$/\r/' "$here/packaging/windows/README.txt" >"$stage/$name/README.txt"
{ cat "$here/LICENSE"; echo; echo; cat "$here/packaging/font-LICENSE"; } | sed 's/$/\r/' \
  >"$stage/$name/LICENSE.txt"
touch -d "@$(git -C "$here" log -1 --format=%ct 2>/dev/null || date +%s)" "$stage/$name"/*
rm -f "$folder/$name.zip"
(cd "$stage" && zip -q -X -r "$folder/$name.zip" "$name")

cp "$folder/src/platform/windows/tangleburr.ico" "$stage/$name/"
makensis -V2 -DVERSION="$version" -DSTAGE="$stage/$name" -DOUTPUT="$folder/$name-setup.exe" \
  "$here/packaging/windows/tangleburr.nsi" >/dev/null
echo "$program: $(stat -c %s "$program") bytes; needs $(echo $needed | tr ' ' ',')"
echo "$folder/$name.zip: $(stat -c %s "$folder/$name.zip") bytes"
echo "$folder/$name-setup.exe: $(stat -c %s "$folder/$name-setup.exe") bytes"
