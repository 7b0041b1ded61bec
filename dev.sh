#!/usr/bin/env bash
# One entry point for a fresh Debian or Ubuntu machine; ./dev.sh help says what each command does.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cd "$here"
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}  # JOBS=4 on a shared machine

build_packages=(build-essential cmake pkg-config libsdl2-dev zlib1g-dev libdeflate-dev libwebp-dev)
test_packages=(googletest libgtest-dev libbenchmark-dev xvfb xdotool python3 clang clang-format
  libclang-rt-dev desktop-file-utils appstream man-db groff dpkg-dev file binutils emscripten
  chromium firefox-esr webkit2gtk-driver gstreamer1.0-plugins-bad libsdl2-gfx-dev bindfs fuse3
  e2fsprogs openbox)
web_packages=(cmake emscripten binaryen python3 node-terser)
# The score board (tangleburr-board): its libraries, and for its tests a PostgreSQL server to
# start privately and wrk to load it.
board_packages=(libcpp-httplib-dev libsqlite3-dev libpqxx-dev libsodium-dev postgresql wrk)
# Cross-building for Windows: mingw-w64, Wine to run what it builds, the Debian sources of SDL2
# and libwebp (apt-get source, unpacked by dpkg-source), GoogleTest's sources, NSIS and zip to
# package, Xvfb and xdotool for the live run.
windows_packages=(cmake pkg-config g++-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev
  wine64 wine dpkg-dev googletest libsdl2-gfx-dev nsis zip unzip xvfb xdotool python3)
install_log=build/install.log

usage() {
  cat <<'EOF'
Usage: ./dev.sh COMMAND [ARGUMENT]...

  play [OPTION]...  install the Debian packages that building needs, if any is missing; build
                    the game alone, optimised, in build/release; start it with the OPTIONs
                    (./dev.sh play --help lists them)
  check             the quick inner loop, on the packages that test installs: check the
                    formatting; build the web page in build/web and the game with warnings as
                    errors in build/test, as test builds them; run the native tests and the
                    expected runs (every test but the window's and the page's) and one run
                    played in the page in headless Chromium (at most 2 minutes on a built tree)
  test              install the packages that building and testing need, if any is missing;
                    check the formatting (tools/check_format.sh); build with warnings as
                    errors in build/test and run every test; build with AddressSanitizer and
                    UndefinedBehaviorSanitizer in build/sanitize and run the tests again; build
                    the fuzzers in build/fuzz and fuzz the demo reader for a minute, the
                    command line for 20 seconds and the run links for 10; the web page is
                    built and tested in headless Chromium, Firefox and WebKit along the way,
                    and the Windows program
                    cross-built in build/windows and tested under Wine
  windows           install what cross-building for Windows needs; build SDL2, libwebp and
                    GoogleTest for mingw (once, from Debian's sources) and the Windows program
                    in build/windows: build/windows/tangleburr.exe, a zip holding it with its
                    readme, licence and demo, and an installer (NSIS)
  board             install what the score board needs, build it in build/release and start it
                    on 127.0.0.1, port PORT or 8080, keeping its runs in build/board/board.db
                    (SQLite) and its key beside them; it prints its address (docs/board.md)
  web [--build]     install what building the web page needs, build it into build/web/site and
                    serve it on 127.0.0.1, port PORT or 8000, compressed and with caching
                    headers (tools/serve_site.py; --build: only build it)
  help              show this

Each command prints a line for each of its stages; what the stages print goes to a log:
build/test.log, build/check.log, build/play.log, build/web.log, build/windows.log. A stage that fails shows the end of its part,
and for test each failing test and the end of its output.
Missing packages are installed with apt-get, as root or through sudo, all that the command
needs in one go; apt-get's own output goes to build/install.log. Without either, the command
to run as root is printed instead, naming them all.
JOBS=N sets the number of parallel build and test jobs (default: one per core).
EOF
}

# Stages: each prints one line, its name and then "ok" or "FAILED" and the time it took, and
# sends what its command prints to $log. A stage that fails shows the end of that, names what
# it needed from outside (--needs: the Debian archive, the npm registry), and ends dev.sh.
log=build/dev.log
say_fd=1    # where the stage lines go: standard output; standard error under play
quiet=no    # yes: no line for a stage that succeeds

# Sets stage_status to the command's status and stage_from to the stage's first line in $log.
# Never called where its status is tested, since bash then ignores set -e within the command.
run_stage() {  # NAME COMMAND...
  local name=$1 started=$SECONDS
  shift
  mkdir -p "$(dirname "$log")"
  touch "$log"
  stage_from=$(($(wc -l <"$log") + 1))
  echo "== $(date -u '+%Y-%m-%d %H:%M:%S') $name" >>"$log"
  [ "$quiet" = yes ] || printf '== %s ...' "$name" >&"$say_fd"
  set +e
  (
    set -e
    "$@"
  ) </dev/null >>"$log" 2>&1
  stage_status=$?
  set -e
  if [ "$stage_status" -eq 0 ]; then
    [ "$quiet" = yes ] || printf ' ok, %d s\n' $((SECONDS - started)) >&"$say_fd"
  else
    [ "$quiet" = no ] || printf '== %s ...' "$name" >&"$say_fd"
    printf ' FAILED, %d s\n' $((SECONDS - started)) >&"$say_fd"
  fi
}

stage() {  # [--needs WHAT] NAME COMMAND...
  local needs=""
  if [ "$1" = --needs ]; then
    needs=$2
    shift 2
  fi
  run_stage "$@"
  [ "$stage_status" -ne 0 ] || return 0
  echo "   the end of its output (all of it in $log):" >&2
  tail -n "+$stage_from" "$log" | tail -n 25 | sed 's/^/   | /' >&2
  if [ -n "$needs" ]; then
    echo "dev.sh: \"$1\" failed; it needs $needs" >&2
  else
    echo "dev.sh: \"$1\" failed; the whole log: $log" >&2
  fi
  exit 1
}

# The tests in a build folder as a stage: prints ctest's closing lines ("100% tests passed, 0
# tests failed out of N"), and on a failure a line for each failing test and the end of what it
# printed.
ctest_stage() {  # NAME FOLDER [CTEST ARGUMENT]...
  local name=$1 folder=$2
  shift 2
  # A test that hangs fails after ten minutes instead of holding the whole run.
  run_stage "$name" ctest --test-dir "$folder" --output-on-failure --timeout 600 -j "$jobs" "$@"
  local part
  part=$(tail -n "+$stage_from" "$log")
  grep -E '^[0-9]+% tests passed|^Total Test time' <<<"$part" || true
  [ "$stage_status" -ne 0 ] || return 0
  local failed=$folder/Testing/Temporary/LastTestsFailed.log test output
  if [ -s "$failed" ]; then
    while IFS= read -r test; do
      test=${test#*:}
      echo "   failed: $test; what it said:" >&2
      # Its output follows its result line, up to the next test's start or result: the lines
      # that tell a failure (GoogleTest's, TAP's, the scripts' FAIL) with a few after each,
      # else its end.
      output=$(awk -v test="$test" '
        index($0, "Test #") && index($0, ": " test " ") { on = 1; next }
        on && (/^ *Start +[0-9]+: / || /^ *[0-9]+\/[0-9]+ Test +#/ || /tests passed,/) { on = 0 }
        on && NF' <<<"$part")
      { grep -E -A8 '(^|[[:space:]])(not ok [0-9]|FAIL|Failure$|\[  FAILED  \])' <<<"$output" ||
        tail -n 15 <<<"$output"; } | head -n 30 | sed 's/^/   | /' >&2
    done <"$failed"
  else
    tail -n 25 <<<"$part" | sed 's/^/   | /' >&2
  fi
  echo "dev.sh: \"$name\" failed; the whole log: $log" >&2
  exit 1
}

missing_packages() {  # PACKAGE...: prints those not installed
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
      echo "$package"
  done
}

# Installs every package that a command needs in one go, before it does anything else; without
# root or sudo, names them all in the command to run as root.
install_missing() {  # PACKAGE...
  local missing=()
  mapfile -t missing < <(missing_packages "$@" | awk '!seen[$0]++')
  [ ${#missing[@]} -eq 0 ] && return 0
  as_root=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "dev.sh: these Debian packages are missing: ${missing[*]}" >&2
      echo "dev.sh: install them as root, then run ./dev.sh again:" >&2
      echo "  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
      exit 1
    fi
    as_root=(sudo)
    sudo -v  # its password asked now, while the terminal is there
  fi
  local saved=$log
  log=$install_log
  echo "   missing: ${missing[*]}" >&"$say_fd"
  stage --needs "the Debian archive, as the apt sources name it (apt-get's output: $install_log)" \
    "install ${#missing[@]} Debian packages" apt_install "${missing[@]}"
  log=$saved
}

apt_install() {  # PACKAGE...
  "${as_root[@]}" apt-get -o DPkg::Lock::Timeout=300 update
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get -o DPkg::Lock::Timeout=300 \
    install -y --no-install-recommends "$@"
}

# Node.js and npm: emscripten runs on Node, the page's tests too. Many machines have them from
# elsewhere than Debian (whose npm package conflicts with those), so Debian's only if missing.
node_packages() {
  command -v node >/dev/null && command -v npm >/dev/null && return 0
  echo nodejs npm
}

build_web() {  # extra cmake arguments...
  # Debian's emscripten finds its JavaScript modules there.
  export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
  emcmake cmake -S . -B build/web -DCMAKE_BUILD_TYPE=Release "$@"
  cmake --build build/web -j "$jobs"
}

configure_and_build() {  # folder, target ("" for all), extra cmake arguments...
  local folder=$1 target=$2
  shift 2
  cmake -S . -B "$folder" "$@"
  if [ -n "$target" ]; then
    cmake --build "$folder" -j "$jobs" --target "$target"
  else
    cmake --build "$folder" -j "$jobs"
  fi
}

npm_ci() {  # the test packages of the page, pinned by its package-lock.json; never a browser
  cd tests/web
  PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund
}

# The page's test packages were installed since the lock file that pins them last changed (npm
# writes node_modules/.package-lock.json as it installs).
npm_packages_current() {
  [ tests/web/node_modules/.package-lock.json -nt tests/web/package-lock.json ]
}

# The web page and the game built as test builds them, so that either command finds the other's
# build up to date.
build_web_as_test() {
  build_web -DTANGLEBURR_WERROR=ON -DTANGLEBURR_WEB_CHECKED=ON
}
build_test() {
  configure_and_build build/test "" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTANGLEBURR_WERROR=ON \
    -DTANGLEBURR_WEB_SITE="$here/build/web/site" \
    -DTANGLEBURR_WEB_CHECKED_SITE="$here/build/web/site-checked"
}

# One run played in the page by keys in headless Chromium, replayed by the native program.
page_smoke_test() {
  env TANGLEBURR_ENGINE=chromium TANGLEBURR_SITE="$here/build/web/site" \
    TANGLEBURR_BINARY="$here/build/test/tangleburr" \
    TANGLEBURR_RUN_LINK="$here/build/test/tools/run_link/tangleburr_run_link" \
    TANGLEBURR_SCRATCH="$here/build/test/tests/web/profiles-check" \
    node --test-reporter=tap '--test-name-pattern=a run played in the page replays natively' \
    --test tests/web/page_test.mjs
}

case "${1:-}" in
  play)
    shift
    # Standard output is the program's: dev.sh's own lines go to standard error, and none at
    # all for a build that works when only the program's help or version is asked for.
    say_fd=2
    log=build/play.log
    install_missing "${build_packages[@]}"
    case "${1:-}" in
      --help | -h | --version) quiet=yes ;;
    esac
    stage "build the game in build/release" configure_and_build build/release tangleburr \
      -DCMAKE_BUILD_TYPE=Release -DTANGLEBURR_TESTS=OFF -DTANGLEBURR_BENCHMARKS=OFF
    exec build/release/tangleburr "$@"
    ;;
  board)
    shift
    say_fd=2
    log=build/board.log
    install_missing "${build_packages[@]}" "${board_packages[@]}"
    stage "build the score board in build/release" configure_and_build build/release \
      tangleburr-board -DCMAKE_BUILD_TYPE=Release -DTANGLEBURR_TESTS=OFF -DTANGLEBURR_BENCHMARKS=OFF
    mkdir -p build/board
    exec build/release/tangleburr-board --listen "127.0.0.1:${PORT:-8080}" \
      --database sqlite:build/board/board.db "$@"
    ;;
  web)
    shift
    log=build/web.log
    install_missing "${web_packages[@]}" $(node_packages)
    stage "build the page in build/web" build_web
    if [ "${1:-}" = --build ]; then
      echo "The page is in build/web/site: serve that folder with any static file server."
      exit 0
    fi
    # Compressed, with each file's type and caching headers (tools/serve_site.py).
    exec python3 tools/serve_site.py --directory build/web/site --port "${PORT:-8000}"
    ;;
  test)
    log=build/test.log
    echo "dev.sh test: a line for each stage; all they print goes to $log"
    begun=$SECONDS
    install_missing "${build_packages[@]}" "${test_packages[@]}" "${web_packages[@]}" \
      "${windows_packages[@]}" "${board_packages[@]}" $(node_packages)
    mkdir -p build
    : >"$log"
    stage "check the formatting" tools/check_format.sh
    stage "build the web page in build/web (and its checked site)" build_web_as_test
    stage --needs "the npm registry, $(npm config get registry 2>/dev/null || echo npm\'s)" \
      "fetch the page tests' packages (puppeteer-core, no browser)" npm_ci
    stage "build with warnings as errors in build/test" build_test
    ctest_stage "run the tests (the web page's in headless Chromium, Firefox and WebKit too)" \
      build/test
    stage --needs "the Debian archive, as the apt sources name it (for SDL2's and libwebp's sources)" \
      "cross-build for Windows in build/windows" env JOBS="$jobs" tools/windows/build.sh \
      build/windows -DTANGLEBURR_WERROR=ON -DTANGLEBURR_LINUX_PROGRAM="$here/build/test/tangleburr"
    ctest_stage "run the Windows tests under Wine (a live run in a private Xvfb too)" build/windows
    stage "build with AddressSanitizer and UndefinedBehaviorSanitizer in build/sanitize" \
      configure_and_build build/sanitize "" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DTANGLEBURR_WERROR=ON -DTANGLEBURR_SANITIZE=ON -DTANGLEBURR_BENCHMARKS=OFF
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
      ctest_stage "run the tests under the sanitizers" build/sanitize
    stage "fuzz the demo reader and playback for a minute" \
      env BUILD_DIR=build/fuzz JOBS="$jobs" tools/ci_fuzz.sh 60
    stage "fuzz the command line and the checks of the run's files for 20 seconds" \
      env FUZZ_TARGET=command_line BUILD_DIR=build/fuzz JOBS="$jobs" tools/ci_fuzz.sh 20
    stage "fuzz the run links for 10 seconds" \
      env FUZZ_TARGET=link BUILD_DIR=build/fuzz JOBS="$jobs" tools/ci_fuzz.sh 10
    echo "dev.sh test: all passed in $((SECONDS - begun)) s (the whole log: $log)"
    ;;
  check)
    log=build/check.log
    echo "dev.sh check: a line for each stage; all they print goes to $log"
    begun=$SECONDS
    install_missing "${build_packages[@]}" "${test_packages[@]}" "${web_packages[@]}" \
      $(node_packages)
    mkdir -p build
    : >"$log"
    stage "check the formatting" tools/check_format.sh
    stage "build the web page in build/web" build_web_as_test
    if ! npm_packages_current; then
      stage --needs "the npm registry, $(npm config get registry 2>/dev/null || echo npm\'s)" \
        "fetch the page tests' packages (puppeteer-core, no browser)" npm_ci
    fi
    stage "build with warnings as errors in build/test" build_test
    ctest_stage "run the native tests and the expected runs (neither the window's nor the page's)" \
      build/test -LE '^(web|live)$'
    stage "play a run in the page in headless Chromium and replay it natively" page_smoke_test
    echo "dev.sh check: all passed in $((SECONDS - begun)) s (./dev.sh test runs everything)"
    ;;
  windows)
    shift
    log=build/windows.log
    install_missing "${windows_packages[@]}"
    # Configured as test configures it, so that its live run replays on Linux too once
    # build/test is built (ctest --test-dir build/windows; skipped, saying so, until then).
    stage --needs "the Debian archive, as the apt sources name it (for SDL2's and libwebp's sources)" \
      "cross-build for Windows in build/windows" env JOBS="$jobs" tools/windows/build.sh \
      build/windows -DTANGLEBURR_WERROR=ON -DTANGLEBURR_LINUX_PROGRAM="$here/build/test/tangleburr"
    stage "package the zip and the installer" tools/windows/package.sh build/windows
    tail -n 3 "$log"
    ;;
  help | --help | -h)
    usage
    ;;
  *)
    usage >&2
    exit 2
    ;;
esac
