#!/usr/bin/env bash
# One entry point for a fresh Debian or Ubuntu machine:
#   ./dev.sh play [OPTION]...   install what is missing, build, and start the game
#   ./dev.sh test               install what is missing, build, and run every test
#   ./dev.sh web [--build]      install what is missing, build the web page into build/web/site,
#                               and serve it on 127.0.0.1:${PORT:-8000} (--build: only build it)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cd "$here"
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}  # JOBS=4 on a shared machine

build_packages=(build-essential cmake pkg-config libsdl2-dev zlib1g-dev)
test_packages=(googletest libgtest-dev libbenchmark-dev xvfb xdotool python3 clang clang-format
  libclang-rt-dev desktop-file-utils appstream man-db groff dpkg-dev file binutils emscripten
  chromium)
web_packages=(emscripten python3)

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

# Node.js and npm: emscripten runs on Node, the page's tests too. Many machines have them from
# elsewhere than Debian (whose npm package conflicts with those), so Debian's only if missing.
install_node() {
  command -v node >/dev/null && command -v npm >/dev/null && return 0
  install_missing nodejs npm
}

build_web() {  # extra cmake arguments...
  install_missing "${web_packages[@]}"
  install_node
  # Debian's emscripten finds its JavaScript modules there.
  export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
  emcmake cmake -S . -B build/web -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
  cmake --build build/web -j "$jobs"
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
  web)
    shift
    build_web
    if [ "${1:-}" = --build ]; then
      echo "The page is in build/web/site: serve that folder with any static file server."
      exit 0
    fi
    port=${PORT:-8000}
    echo "Serving the page at http://127.0.0.1:$port/ (Ctrl+C stops)"
    exec python3 -m http.server --bind 127.0.0.1 --directory build/web/site "$port"
    ;;
  test)
    install_missing "${build_packages[@]}" "${test_packages[@]}"
    echo "== check the formatting"
    tools/check_format.sh
    echo "== build the web page, and the packages of its tests (playwright-core, no browser)"
    build_web -DTANGLEBURR_WERROR=ON
    (cd tests/web && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
    echo "== build with warnings as errors, run the tests (the web page's in headless Chromium too)"
    configure_and_build build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTANGLEBURR_WERROR=ON \
      -DTANGLEBURR_WEB_SITE="$here/build/web/site"
    ctest --test-dir build/test --output-on-failure -j "$jobs"
    echo "== build with AddressSanitizer and UndefinedBehaviorSanitizer, run the tests again"
    configure_and_build build/sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTANGLEBURR_WERROR=ON \
      -DTANGLEBURR_SANITIZE=ON -DTANGLEBURR_BENCHMARKS=OFF
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
      ctest --test-dir build/sanitize --output-on-failure -j "$jobs"
    echo "== fuzz the demo reader and playback for a minute"
    BUILD_DIR=build/fuzz JOBS=$jobs tools/ci_fuzz.sh 60
    ;;
  *)
    echo "usage: ./dev.sh play [OPTION]... | ./dev.sh test | ./dev.sh web [--build]" >&2
    exit 2
    ;;
esac
