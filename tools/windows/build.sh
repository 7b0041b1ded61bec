#!/usr/bin/env bash
# Cross-builds the Windows program and its tests in one folder: SDL2 and GoogleTest for mingw
# first (tools/windows/build_deps.sh, cached), then the project with the mingw toolchain file.
# The tests run under Wine in the folder's own prefix (ctest --test-dir FOLDER).
#
# Usage: tools/windows/build.sh [FOLDER] [CMAKE_ARGUMENT]...   (default build/windows)
# JOBS=N builds with N jobs.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
folder=$(realpath -m "${1:-$here/build/windows}")
[ $# -gt 0 ] && shift
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
deps=$(realpath -m "${TANGLEBURR_WINDOWS_DEPS:-$here/build/windows-deps}")  # shared by build folders

JOBS=$jobs "$here/tools/windows/build_deps.sh" "$deps"
cmake -S "$here" -B "$folder" -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64-x86_64.cmake" \
  -DTANGLEBURR_WINDOWS_PREFIX="$deps/prefix" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
# The Wine prefix is made before the build lists the tests (each test program is started then).
"$here/tools/windows/wine_run.sh" "$folder/wine-prefix" cmd /c exit >/dev/null 2>&1 || true
cmake --build "$folder" -j "$jobs"
