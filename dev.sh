#!/usr/bin/env bash
# One entry point for a fresh Debian or Ubuntu machine:
#   ./dev.sh play [OPTION]...   install what is missing, build, and start the game
#   ./dev.sh test               install what is missing, build, and run every test
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cd "$here"
jobs=$(nproc 2>/dev/null || echo 2)

build_packages=(build-essential cmake pkg-config libsdl2-dev zlib1g-dev libdeflate-dev)
test_packages=(googletest libgtest-dev libbenchmark-dev xvfb xdotool python3 clang
  libclang-rt-dev desktop-file-utils appstream man-db groff dpkg-dev file binutils)

install_missing() {
  local missing=()
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
      missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}"
}

configure_and_build() {  # folder, extra cmake arguments...
  local folder=$1
  shift
  cmake -S . -B "$folder" "$@" >/dev/null
  cmake --build "$folder" -j "$jobs"
}

case "${1:-}" in
  play)
    shift
    install_missing "${build_packages[@]}"
    configure_and_build build/release -DCMAKE_BUILD_TYPE=Release -DTANGLEBURR_TESTS=OFF \
      -DTANGLEBURR_BENCHMARKS=OFF
    exec build/release/tangleburr "$@"
    ;;
  test)
    install_missing "${build_packages[@]}" "${test_packages[@]}"
    echo "== build with warnings as errors, run the tests"
    configure_and_build build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTANGLEBURR_WERROR=ON
    ctest --test-dir build/test --output-on-failure -j "$jobs"
    echo "== build with AddressSanitizer and UndefinedBehaviorSanitizer, run the tests again"
    configure_and_build build/sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTANGLEBURR_WERROR=ON \
      -DTANGLEBURR_SANITIZE=ON -DTANGLEBURR_BENCHMARKS=OFF
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
      ctest --test-dir build/sanitize --output-on-failure -j "$jobs"
    if [ -x tools/ci_fuzz.sh ]; then
      echo "== fuzz the demo reader and playback for a minute"
      BUILD_DIR=build/fuzz tools/ci_fuzz.sh 60
    fi
    ;;
  *)
    echo "usage: ./dev.sh play [OPTION]... | ./dev.sh test" >&2
    exit 2
    ;;
esac
