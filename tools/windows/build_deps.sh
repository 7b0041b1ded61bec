#!/usr/bin/env bash
# Cross-builds, static for 64-bit Windows, what the Windows program and its tests link with and
# Debian does not ship for mingw: SDL2 and libwebp from Debian's own source packages, and
# GoogleTest from /usr/src/googletest. All are installed into one prefix; a rerun with
# everything in place only checks the stamps.
#
# The sources come from `apt-get source` through a private apt configuration under the build
# folder (its own sources list, state and cache): the machine's apt setup is only read, for the
# address of the Debian archive it already uses. The versions and the .dsc's SHA-256 are pinned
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
sdl_dsc_sha256=95b9a18130d98164e7856eca8ac1a2eb65d822ac4872ef8862ceed2cb1662136
webp_version=1.2.4-0.2+deb12u1
webp_dsc_sha256=d9ed0b59e2010f255c28d0869fd15b31f9b08aed757bfc91862d43aa9ec1aa99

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

private_apt() {
  local apt=$folder/apt
  [ -f "$apt/apt.conf" ] && [ -f "$apt/updated" ] && return
  mkdir -p "$apt/sources.list.d" "$apt/state/lists/partial" "$apt/cache/archives/partial"
  archive_line >"$apt/sources.list"
  printf '%s\n' "Dir::Etc::sourcelist \"$apt/sources.list\";" \
    "Dir::Etc::sourceparts \"$apt/sources.list.d\";" "Dir::State \"$apt/state\";" \
    'Dir::State::status "/var/lib/dpkg/status";' "Dir::Cache \"$apt/cache\";" >"$apt/apt.conf"
  APT_CONFIG=$apt/apt.conf apt-get update >>"$log" 2>&1 ||
    fail "apt-get update failed with $(cat "$apt/sources.list")"
  touch "$apt/updated"
}

# Unpacks Debian's source package PACKAGE at VERSION into $folder/source/NAME, once.
fetch_source() {  # package, version, dsc sha256, name
  local package=$1 version=$2 sha256=$3 name=$4
  local dsc=${package}_${version#*:}.dsc unpacked=$folder/source/$4
  if [ -f "$unpacked/.dsc-checked" ] && [ "$(cat "$unpacked/.dsc-checked")" = "$sha256" ]; then
    return
  fi
  private_apt
  say "$package $version: apt-get source from $(awk '{print $(NF-2)}' "$folder/apt/sources.list")"
  rm -rf "$unpacked" "$folder/download-$name"
  mkdir -p "$folder/download-$name" "$folder/source"
  (cd "$folder/download-$name" &&
    APT_CONFIG=$folder/apt/apt.conf apt-get source --download-only "$package=$version") \
    >>"$log" 2>&1 || fail "apt-get could not fetch $package $version"
  echo "$sha256  $folder/download-$name/$dsc" | sha256sum --check --quiet >>"$log" 2>&1 ||
    fail "$dsc does not have the pinned SHA-256"
  (cd "$folder/download-$name" && dpkg-source -x "$dsc" "$unpacked") >>"$log" 2>&1 ||
    fail "dpkg-source could not unpack $dsc"
  echo "$sha256" >"$unpacked/.dsc-checked"
}

# Configures, builds and installs the CMake project in SOURCE into the prefix.
cmake_install() {  # source, build folder name, cmake arguments...
  local source=$1 build=$folder/$2-build
  shift 2
  rm -rf "$build"
  {
    cmake -S "$source" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
      -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" "$@"
    cmake --build "$build" -j "$jobs"
    cmake --install "$build"
  } >>"$log" 2>&1
}

# True when PIECE was built with STAMP already; says so.
built() {  # piece, stamp, what
  if [ -f "$prefix/.$1" ] && [ "$(cat "$prefix/.$1")" = "$2" ]; then
    say "$3: already built"
    return 0
  fi
  return 1
}

build_sdl() {
  local stamp
  stamp=$(stamp_of sdl2 "$sdl_version" "$sdl_dsc_sha256")
  built sdl2 "$stamp" "SDL2 $sdl_version" && return
  fetch_source libsdl2 "$sdl_version" "$sdl_dsc_sha256" sdl2
  say "SDL2 $sdl_version: cross-building, static"
  cmake_install "$folder/source/sdl2" sdl2 -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF ||
    fail "SDL2 did not cross-build"
  echo "$stamp" >"$prefix/.sdl2"
}

# libwebp's encoder and its animation muxer, for the clips; none of its tools.
build_webp() {
  local stamp
  stamp=$(stamp_of webp "$webp_version" "$webp_dsc_sha256")
  built webp "$stamp" "libwebp $webp_version" && return
  fetch_source libwebp "$webp_version" "$webp_dsc_sha256" webp
  say "libwebp $webp_version: cross-building, static"
  cmake_install "$folder/source/webp" webp -DBUILD_SHARED_LIBS=OFF -DWEBP_BUILD_ANIM_UTILS=OFF \
    -DWEBP_BUILD_CWEBP=OFF -DWEBP_BUILD_DWEBP=OFF -DWEBP_BUILD_GIF2WEBP=OFF \
    -DWEBP_BUILD_IMG2WEBP=OFF -DWEBP_BUILD_VWEBP=OFF -DWEBP_BUILD_WEBPINFO=OFF \
    -DWEBP_BUILD_WEBPMUX=OFF -DWEBP_BUILD_EXTRAS=OFF || fail "libwebp did not cross-build"
  echo "$stamp" >"$prefix/.webp"
}

build_googletest() {
  local version stamp
  version=$(dpkg-query -W -f='${Version}' googletest 2>/dev/null) ||
    fail "the googletest package (/usr/src/googletest) is not installed"
  stamp=$(stamp_of googletest "$version")
  built googletest "$stamp" "GoogleTest $version" && return
  say "GoogleTest $version: cross-building from /usr/src/googletest"
  cmake_install /usr/src/googletest googletest -Dgtest_disable_pthreads=OFF ||
    fail "GoogleTest did not cross-build"
  echo "$stamp" >"$prefix/.googletest"
}

: >"$log"
build_sdl
build_webp
build_googletest
