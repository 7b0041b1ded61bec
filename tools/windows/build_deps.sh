#!/usr/bin/env bash
# Cross-builds, static for 64-bit Windows, what the Windows program and its tests link with and
# Debian does not ship for mingw: SDL2 from Debian's own source package, and GoogleTest from
# /usr/src/googletest. Both are installed into one prefix; a rerun with everything in place only
# checks the stamps.
#
# SDL2's source comes from `apt-get source` through a private apt configuration under the build
# folder (its own sources list, state and cache): the machine's apt setup is only read, for the
# address of the Debian archive it already uses. The version and the .dsc's SHA-256 are pinned
# below; apt checks the archive's signature and dpkg-source the tarballs against the .dsc.
#
# Usage: tools/windows/build_deps.sh [FOLDER]   (default build/windows-deps; the prefix is
# FOLDER/prefix). JOBS=N builds with N jobs.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
folder=$(realpath -m "${1:-$here/build/windows-deps}")
prefix=$folder/prefix
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
toolchain=$here/cmake/mingw-w64-x86_64.cmake

sdl_version=2.26.5+dfsg-1
sdl_dsc=libsdl2_${sdl_version}.dsc
sdl_dsc_sha256=95b9a18130d98164e7856eca8ac1a2eb65d822ac4872ef8862ceed2cb1662136

log=$folder/build.log
mkdir -p "$folder"
say() { echo "   $*"; }
fail() {
  echo "build_deps.sh: $*" >&2
  [ -f "$log" ] && { echo "build_deps.sh: the end of $log:" >&2; tail -n 25 "$log" >&2; }
  exit 1
}

# What a stamp records: a change to any of these builds the piece again.
stamp_of() {  # piece, extra words...
  echo "$* $(sha256sum "$toolchain" | cut -c1-16) $(x86_64-w64-mingw32-g++-posix -dumpversion)"
}

# The machine's own Debian archive (its address and key), as a deb-src line for the release
# this machine runs. Both apt source formats are read: one-line entries and deb822 stanzas.
archive_line() {
  local codename
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  [ -n "$codename" ] || fail "no VERSION_CODENAME in /etc/os-release"
  local files=()
  [ -f /etc/apt/sources.list ] && files+=(/etc/apt/sources.list)
  for f in /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && files+=("$f")
  done
  local line
  line=$(awk -v codename="$codename" '
    function flush() {
      if (types ~ /(^| )deb( |$)/ && (" " suites " ") ~ (" " codename " ") &&
          (" " comps " ") ~ / main /) {
        split(uris, u, " ")
        print (key != "" ? "[signed-by=" key "] " : "") u[1]
        found = 1
        exit
      }
      types = uris = suites = comps = key = ""
    }
    FNR == 1 { flush() }
    /^[ \t]*#/ { next }
    FILENAME ~ /\.sources$/ {
      if ($0 ~ /^[ \t]*$/) { flush(); next }
      field = tolower($1); sub(/:$/, "", field); $1 = ""; sub(/^ +/, "")
      if (field == "types") types = $0
      else if (field == "uris") uris = $0
      else if (field == "suites") suites = $0
      else if (field == "components") comps = $0
      else if (field == "signed-by") key = $0
      next
    }
    $1 == "deb" {
      options = ""
      if ($2 ~ /^\[/) { options = $2; i = 3; while (options !~ /\]$/) options = options " " $(i++) }
      else i = 2
      if ($(i + 1) == codename) {
        for (j = i + 2; j <= NF; j++) if ($j == "main") { print options " " $i; found = 1; exit }
      }
    }
    END { if (!found) flush() }
  ' "${files[@]}")
  [ -n "$line" ] || fail "no Debian archive for $codename (main) in the machine's apt sources"
  echo "deb-src $line $codename main"
}

fetch_sdl_source() {
  local apt=$folder/apt
  mkdir -p "$apt/sources.list.d" "$apt/state/lists/partial" "$apt/cache/archives/partial"
  archive_line >"$apt/sources.list"
  cat >"$apt/apt.conf" <<EOF
Dir::Etc::sourcelist "$apt/sources.list";
Dir::Etc::sourceparts "$apt/sources.list.d";
Dir::State "$apt/state";
Dir::State::status "/var/lib/dpkg/status";
Dir::Cache "$apt/cache";
EOF
  say "SDL2 $sdl_version: apt-get source from $(awk '{print $(NF-2)}' "$apt/sources.list")"
  rm -rf "$folder/source"
  mkdir -p "$folder/source"
  (
    export APT_CONFIG=$apt/apt.conf
    apt-get update
    cd "$folder/source"
    apt-get source --download-only "libsdl2=$sdl_version"
  ) >>"$log" 2>&1 || fail "apt-get could not fetch libsdl2 $sdl_version"
  echo "$sdl_dsc_sha256  $folder/source/$sdl_dsc" | sha256sum --check --quiet >>"$log" 2>&1 ||
    fail "$sdl_dsc does not have the pinned SHA-256"
  (cd "$folder/source" && dpkg-source -x "$sdl_dsc" sdl2) \
    >>"$log" 2>&1 || fail "dpkg-source could not unpack $sdl_dsc"
}

build_sdl() {
  local stamp
  stamp=$(stamp_of sdl2 "$sdl_version" "$sdl_dsc_sha256")
  if [ -f "$prefix/.sdl2" ] && [ "$(cat "$prefix/.sdl2")" = "$stamp" ]; then
    say "SDL2 $sdl_version: already built"
    return
  fi
  [ -f "$folder/source/sdl2/CMakeLists.txt" ] && [ -f "$folder/source/.dsc-checked" ] &&
    [ "$(cat "$folder/source/.dsc-checked")" = "$sdl_dsc_sha256" ] || {
    fetch_sdl_source
    echo "$sdl_dsc_sha256" >"$folder/source/.dsc-checked"
  }
  say "SDL2 $sdl_version: cross-building, static"
  rm -rf "$folder/sdl2-build"
  {
    cmake -S "$folder/source/sdl2" -B "$folder/sdl2-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
      -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
      -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL2_DISABLE_SDL2MAIN=OFF
    cmake --build "$folder/sdl2-build" -j "$jobs"
    cmake --install "$folder/sdl2-build"
  } >>"$log" 2>&1 || fail "SDL2 did not cross-build"
  echo "$stamp" >"$prefix/.sdl2"
}

build_googletest() {
  local version stamp
  version=$(dpkg-query -W -f='${Version}' googletest 2>/dev/null) ||
    fail "the googletest package (/usr/src/googletest) is not installed"
  stamp=$(stamp_of googletest "$version")
  if [ -f "$prefix/.googletest" ] && [ "$(cat "$prefix/.googletest")" = "$stamp" ]; then
    say "GoogleTest $version: already built"
    return
  fi
  say "GoogleTest $version: cross-building from /usr/src/googletest"
  rm -rf "$folder/googletest-build"
  {
    cmake -S /usr/src/googletest -B "$folder/googletest-build" \
      -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_INSTALL_PREFIX="$prefix" -Dgtest_disable_pthreads=OFF
    cmake --build "$folder/googletest-build" -j "$jobs"
    cmake --install "$folder/googletest-build"
  } >>"$log" 2>&1 || fail "GoogleTest did not cross-build"
  echo "$stamp" >"$prefix/.googletest"
}

: >"$log"
build_sdl
build_googletest
