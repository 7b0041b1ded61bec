#!/usr/bin/env bash
# Runs a Windows program under Wine in a private prefix: the emulator that CMake's cross-built
# tests run through (CMAKE_CROSSCOMPILING_EMULATOR), and what the Windows tests start the
# program with.
#
# Usage: tools/windows/wine_run.sh PREFIX_FOLDER PROGRAM.exe [ARGUMENT]...
# The prefix is made (wineboot -i) the first time, under a lock, so parallel tests share one.
# WINEDEBUG is -all unless set; WINEPATH names the mingw runtime folders, although a static
# program needs none of them (a test that links a DLL would otherwise exit with status 53).
set -euo pipefail

[ $# -ge 2 ] || {
  echo "usage: $0 PREFIX_FOLDER PROGRAM.exe [ARGUMENT]..." >&2
  exit 2
}
prefix=$(realpath -m "$1")
shift

export WINEPREFIX=$prefix
export WINEDEBUG=${WINEDEBUG:--all}
export WINEARCH=win64
runtime=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")
export WINEPATH="Z:${runtime//\//\\};Z:\\usr\\x86_64-w64-mingw32\\lib${WINEPATH:+;$WINEPATH}"

if [ ! -f "$prefix/.ready" ]; then
  mkdir -p "$(dirname "$prefix")"
  exec 9>"$prefix.lock"
  flock 9
  if [ ! -f "$prefix/.ready" ]; then
    rm -rf "$prefix"
    # No Mono or Gecko: nothing here needs them, and their installers would ask.
    WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i >/dev/null 2>&1
    wineserver -w
    touch "$prefix/.ready"
  fi
  exec 9>&-
fi

exec wine "$@"
