#!/usr/bin/env bash
# ./dev.sh as a new user meets it: its help; a machine where packages are missing and the user
# is neither root nor has sudo; a set-up step that cannot reach the Debian archive; and
# ./dev.sh play --help, which prints the program's help and nothing else.
#
#   dev_sh_test.sh SOURCE_DIR CASE     CASE: help | without_sudo | setup_failure | play_help
#                                      (exit 0 pass, 1 fail, 77 skip)
set -uo pipefail

source_dir=$1
case_name=$2
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# A copy of dev.sh in a folder of its own that every user can enter (another user may not be
# able to enter the checkout), so that what it makes (build/...) stays out of the checkout; and
# a folder for PATH with every program of the machine's but those named, which the caller
# then fakes or leaves out.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
chmod 755 "$scratch"
mkdir -m 755 "$scratch/checkout" "$scratch/bin"
cp "$source_dir/dev.sh" "$scratch/checkout/"
chmod 755 "$scratch/checkout/dev.sh"
dev_sh=$scratch/checkout/dev.sh
tools=$scratch/bin
path_without() {  # PROGRAM...
  local folder program name
  for folder in /usr/local/bin /usr/bin /bin; do
    for program in "$folder"/*; do
      name=${program##*/}
      [[ -e $tools/$name ]] || ln -s "$program" "$tools/$name"
    done
  done
  for name in "$@"; do rm -f "$tools/$name"; done
}
fake() {  # PROGRAM SCRIPT: a program that runs the shell SCRIPT
  printf '#!/bin/sh\n%s\n' "$2" >"$tools/$1"
  chmod 755 "$tools/$1"
}

case $case_name in
  help)
    out=$("$source_dir/dev.sh" help 2>&1) || fail "./dev.sh help exited with $?: $out"
    for command in play check test board help; do
      grep -Eq "^  $command( |$)" <<<"$out" || fail "./dev.sh help does not say what '$command' does: $out"
    done
    ;;
  without_sudo)
    # Nothing installed as dpkg-query sees it, no sudo, no Node; run as the user nobody when
    # this is root. Each command names in one line every package it needs, and stops there.
    path_without sudo dpkg-query node nodejs npm
    fake dpkg-query 'exit 1'
    runner=()
    if [[ $(id -u) -eq 0 ]]; then
      command -v setpriv >/dev/null || { echo "skipped: needs setpriv to run as another user"; exit 77; }
      runner=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
    fi
    # The command, and packages its line must name (from each of the lists it needs).
    while IFS='|' read -r command packages; do
      command=${command%"${command##*[! ]}"}
      status=0
      out=$("${runner[@]}" env PATH="$tools" HOME=/nonexistent "$dev_sh" $command 2>&1) ||
        status=$?
      [[ $status -ne 0 ]] || fail "./dev.sh $command went on without its packages: $out"
      grep -q "sudo" <<<"$out" && fail "./dev.sh $command tried sudo: $out"
      line=$(grep -E '^  apt-get update && apt-get install -y --no-install-recommends ' <<<"$out") ||
        fail "./dev.sh $command printed no apt-get line for root: $out"
      for package in $packages; do
        grep -Eq " $package( |$)" <<<"$line" || fail "./dev.sh $command does not name $package: $line"
      done
      [[ ! -e $scratch/checkout/build/test.log && ! -e $scratch/checkout/build/check.log ]] ||
        fail "./dev.sh $command went on to its stages"
    done <<'CASES'
play --version | build-essential cmake libsdl2-dev
test           | build-essential cmake libsdl2-dev googletest clang-format chromium emscripten nodejs npm
check          | build-essential cmake libsdl2-dev googletest clang-format chromium emscripten nodejs npm
web --build    | cmake emscripten python3 nodejs npm
CASES
    ;;
  setup_failure)
    # apt-get cannot reach the archive: one line names the step and what it needed.
    path_without sudo dpkg-query apt-get
    fake dpkg-query 'exit 1'
    fake apt-get 'echo "E: Failed to fetch http://deb.example/debian/dists/bookworm/InRelease" >&2; exit 100'
    fake sudo '[ "$1" = -v ] && exit 0; exec "$@"'
    status=0
    out=$(env PATH="$tools" "$dev_sh" play --version 2>&1) || status=$?
    [[ $status -eq 1 ]] || fail "status $status, not 1: $out"
    grep -Eq '^dev\.sh: "install [0-9]+ Debian packages" failed; it needs the Debian archive' <<<"$out" ||
      fail "no line naming the step and the archive: $out"
    grep -q 'E: Failed to fetch' <<<"$out" || fail "apt-get's own error is not shown: $out"
    grep -q 'build the game' <<<"$out" && fail "it went on to build: $out"
    ;;
  play_help)
    # A build that chatters on both outputs; standard output has the program's help alone.
    path_without dpkg-query cmake
    fake dpkg-query 'echo "install ok installed"'
    fake cmake '
echo "-- Configuring done (the build chatters)"; echo "warning: chatter" >&2
if [ "$1" = --build ]; then
  mkdir -p build/release
  printf "#!/bin/sh\necho \"Usage: tangleburr [OPTION]... (\$*)\"\n" >build/release/tangleburr
  chmod 755 build/release/tangleburr
fi'
    for option in --help --version; do
      err=$scratch/stderr
      out=$(env PATH="$tools" "$dev_sh" play $option 2>"$err") || fail "status $?: $(cat "$err")"
      [[ $out == "Usage: tangleburr [OPTION]... ($option)" ]] || fail "play $option printed: $out"
      [[ ! -s $err ]] || fail "play $option wrote to standard error: $(cat "$err")"
      grep -q chatter "$scratch/checkout/build/play.log" || fail "the build's output is not in build/play.log"
    done
    # A configure step that fails ends the stage, though a build after it would work.
    fake cmake '[ "$1" = --build ] && exit 0; echo "CMake Error: configure failed"; exit 1'
    rm -f "$scratch/checkout/build/release/tangleburr"
    status=0
    out=$(env PATH="$tools" "$dev_sh" play --help 2>&1) || status=$?
    [[ $status -eq 1 ]] || fail "a failed configure gave status $status: $out"
    grep -q '^dev\.sh: "build the game in build/release" failed' <<<"$out" ||
      fail "the failed stage is not named: $out"
    grep -q 'CMake Error: configure failed' <<<"$out" || fail "the end of its output is not shown: $out"
    ;;
  *)
    fail "unknown case $case_name"
    ;;
esac
echo "ok: $case_name"
