#!/usr/bin/env bash
# One entry point for a fresh Debian or Ubuntu machine; ./dev.sh help says what each command does.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cd "$here"
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}  # JOBS=4 on a shared machine

build_packages=(build-essential cmake pkg-config libsdl2-dev zlib1g-dev libdeflate-dev libwebp-dev)
test_packages=(googletest libgtest-dev libbenchmark-dev xvfb xdotool python3 clang clang-format
  libclang-rt-dev desktop-file-utils appstream man-db groff dpkg-dev file binutils emscripten
  chromium libsdl2-gfx-dev)
web_packages=(emscripten python3)
# Cross-building for Windows: mingw-w64, Wine to run what it builds, SDL2's Debian source
# (apt-get source, unpacked by dpkg-source), GoogleTest's sources, NSIS and zip to package.
windows_packages=(cmake g++-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev wine64 wine
  dpkg-dev googletest libsdl2-gfx-dev nsis zip xvfb xdotool python3)
install_log=build/install.log

usage() {
  cat <<'EOF'
Usage: ./dev.sh COMMAND [ARGUMENT]...

  play [OPTION]...  install the Debian packages that building needs, if any is missing; build
                    the game alone, optimised, in build/release; start it with the OPTIONs
                    (./dev.sh play --help lists them)
  test              install the packages that building and testing need, if any is missing;
                    check the formatting (tools/check_format.sh); build with warnings as
                    errors in build/test and run every test; build with AddressSanitizer and
                    UndefinedBehaviorSanitizer in build/sanitize and run the tests again; build
                    the fuzzers in build/fuzz and fuzz the demo reader for a minute and the
                    command line for 20 seconds; the web page is built and tested in headless
                    Chromium along the way, and the Windows program cross-built and tested
                    under Wine (./dev.sh windows)
  windows           install what cross-building for Windows needs; build SDL2 and GoogleTest
                    for mingw (once, from Debian's sources) and the Windows program in
                    build/windows: build/windows/tangleburr.exe, a zip holding it with its
                    readme, licence and demo, and an installer (NSIS)
  web [--build]     install what building the web page needs, build it into build/web/site and
                    serve it on 127.0.0.1, port PORT or 8000 (--build: only build it)
  help              show this

Missing packages are installed with apt-get, as root or through sudo; apt-get's own output
goes to build/install.log. Without either, the command to run as root is printed instead.
JOBS=N sets the number of parallel build and test jobs (default: one per core).
EOF
}

install_missing() {
  local missing=()
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
      missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local root=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "dev.sh: these Debian packages are missing: ${missing[*]}" >&2
      echo "dev.sh: install them as root, then run ./dev.sh again:" >&2
      echo "  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
      exit 1
    fi
    root=(sudo)
  fi
  mkdir -p "$(dirname "$install_log")"
  echo "== install ${#missing[@]} Debian packages (apt-get's output: $install_log)"
  echo "   ${missing[*]}"
  {
    echo "== $(date -u '+%Y-%m-%d %H:%M:%S') apt-get update"
    "${root[@]}" apt-get -o DPkg::Lock::Timeout=300 update
  } >>"$install_log" 2>&1 || install_failed
  echo "   package lists updated; installing"
  {
    echo "== $(date -u '+%Y-%m-%d %H:%M:%S') apt-get install ${missing[*]}"
    DEBIAN_FRONTEND=noninteractive "${root[@]}" apt-get -o DPkg::Lock::Timeout=300 \
      install -y --no-install-recommends "${missing[@]}"
  } >>"$install_log" 2>&1 || install_failed
  echo "   installed"
}

install_failed() {
  echo "dev.sh: apt-get failed; the end of $install_log:" >&2
  tail -n 20 "$install_log" >&2
  exit 1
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

configure_and_build() {  # folder, target ("" for all), extra cmake arguments...
  local folder=$1 target=$2
  shift 2
  cmake -S . -B "$folder" "$@" >/dev/null
  if [ -n "$target" ]; then
    cmake --build "$folder" -j "$jobs" --target "$target"
  else
    cmake --build "$folder" -j "$jobs"
  fi
}

case "${1:-}" in
  play)
    shift
    install_missing "${build_packages[@]}"
    configure_and_build build/release tangleburr -DCMAKE_BUILD_TYPE=Release \
      -DTANGLEBURR_TESTS=OFF -DTANGLEBURR_BENCHMARKS=OFF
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
    install_missing "${build_packages[@]}" "${test_packages[@]}" "${windows_packages[@]}"
    echo "== check the formatting"
    tools/check_format.sh
    echo "== build the web page, and the packages of its tests (puppeteer-core, no browser)"
    build_web -DTANGLEBURR_WERROR=ON
    (cd tests/web && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
    echo "== build with warnings as errors, run the tests (the web page's in headless Chromium too)"
    configure_and_build build/test "" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTANGLEBURR_WERROR=ON \
      -DTANGLEBURR_WEB_SITE="$here/build/web/site"
    ctest --test-dir build/test --output-on-failure -j "$jobs"
    echo "== cross-build for Windows, run its tests under Wine (and a live run in a private Xvfb)"
    JOBS=$jobs tools/windows/build.sh build/windows -DTANGLEBURR_WERROR=ON \
      -DTANGLEBURR_LINUX_PROGRAM="$here/build/test/tangleburr"
    # A display for the tests that make windows (the session's end is told to one).
    xvfb-run -a ctest --test-dir build/windows --output-on-failure -j "$jobs"
    WINEPREFIX="$here/build/windows/wine-prefix" wineserver -k || true
    echo "== build with AddressSanitizer and UndefinedBehaviorSanitizer, run the tests again"
    configure_and_build build/sanitize "" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DTANGLEBURR_WERROR=ON -DTANGLEBURR_SANITIZE=ON -DTANGLEBURR_BENCHMARKS=OFF
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
      ctest --test-dir build/sanitize --output-on-failure -j "$jobs"
    echo "== fuzz the demo reader and playback for a minute"
    BUILD_DIR=build/fuzz JOBS=$jobs tools/ci_fuzz.sh 60
    echo "== fuzz the command line and the checks of the run's files for 20 seconds"
    FUZZ_TARGET=command_line BUILD_DIR=build/fuzz JOBS=$jobs tools/ci_fuzz.sh 20
    ;;
  windows)
    shift
    install_missing "${windows_packages[@]}"
    JOBS=$jobs tools/windows/build.sh build/windows -DTANGLEBURR_WERROR=ON
    tools/windows/package.sh build/windows
    ;;
  help | --help | -h)
    usage
    ;;
  *)
    usage >&2
    exit 2
    ;;
esac
