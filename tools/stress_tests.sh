#!/usr/bin/env bash
# Runs the tests that drive a browser or a window many times on a busy machine and counts how
# each fared: the page's suite RUNS times in each engine (the engines side by side, as ./dev.sh
# test runs them), then the live window tests LIVE_RUNS times, all while the rest of the tests
# (ctest -j, neither web nor live) run over and over beside them and BUSY loops keep processors
# busy. A test that fails once under this load is a failing test.
#
#   tools/stress_tests.sh [--runs N] [--live-runs N] [--busy N] [--build DIR] [--engines LIST]
#                         [--logs DIR]
#
# Defaults: 20 runs per engine, 5 of the live tests, 12 busy loops, build/test (configured with
# TANGLEBURR_WEB_SITE, as ./dev.sh test configures it), the engines "chromium firefox webkit",
# the logs in BUILD/stress. JOBS sets ctest's jobs for the load and the live tests (default 4);
# the X displays come from TANGLEBURR_DISPLAYS as in every test. Prints a line per run and the
# counts at the end; the output of every run is kept in the logs' folder. Exits 1 when any run
# failed.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
runs=20
live_runs=5
busy=12
build=$root/build/test
engines="chromium firefox webkit"
jobs=${JOBS:-4}
out=
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2 ;;
    --live-runs) live_runs=$2 ;;
    --busy) busy=$2 ;;
    --build) build=$(cd "$2" && pwd) ;;
    --engines) engines=$2 ;;
    --logs) out=$2 ;;
    -h | --help)
      sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'
      exit 0
      ;;
    *)
      echo "stress_tests.sh: unknown argument $1 (--help lists them)" >&2
      exit 2
      ;;
  esac
  shift 2
done
for number in "$runs" "$live_runs" "$busy"; do
  [[ $number =~ ^[0-9]+$ ]] || { echo "stress_tests.sh: $number is not a count" >&2; exit 2; }
done
[ -f "$build/CTestTestfile.cmake" ] || { echo "stress_tests.sh: no tests in $build" >&2; exit 2; }
names=()
for engine in $engines; do
  names+=("web.$engine")
done
if [ "${#names[@]}" -gt 0 ] && [ "$runs" -gt 0 ]; then
  listed=$(ctest --test-dir "$build" -N -L web)
  for name in "${names[@]}"; do
    grep -q ": $name\$" <<<"$listed" ||
      { echo "stress_tests.sh: $build has no test $name (TANGLEBURR_WEB_SITE unset?)" >&2; exit 2; }
  done
fi
out=${out:-$build/stress}
rm -rf "$out"
mkdir -p "$out"
out=$(cd "$out" && pwd)

# The load: busy loops, and the other tests again and again, each in a session (and process
# group) of its own that notes its id, ended by that id when this script ends.
end_load() {
  local group
  for file in "$out"/load-*.pid; do
    [ -s "$file" ] && group=$(cat "$file") && kill -- "-$group" 2>/dev/null || true
  done
  wait 2>/dev/null || true
}
# The run under way goes too, with every test and browser it started: it runs in the
# background in a process group of its own, so that a signal is taken at once.
current=
end_run() {
  [ -z "$current" ] || kill -- "-$current" 2>/dev/null || true
  exit 130
}
trap end_load EXIT
trap end_run INT TERM
for ((i = 0; i < busy; ++i)); do
  setsid bash -c 'echo $$ >"$0"; while :; do :; done' "$out/load-busy-$i.pid" &
done
setsid bash -c 'echo $$ >"$0"; while :; do ctest --test-dir "$1" -j "$2" -LE "^(web|live)$" \
  --output-log "$3" >/dev/null 2>&1 || true; done' "$out/load-tests.pid" "$build" "$jobs" \
  "$out/load.log" &

declare -A passed failed
ctest_counts() {  # LOG: a line "NAME passed|failed" for each test that ctest ran
  sed -nE 's/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+) \.+ *(\*\*\*)?([A-Za-z]+).*/\1 \3/p' "$1" |
    while read -r name result; do
      if [ "$result" = Passed ]; then echo "$name passed"; else echo "$name failed"; fi
    done
}
tally() {  # ROUND LOG: counts each test's result, prints the round's line
  local line=$1: name result
  while read -r name result; do
    if [ "$result" = passed ]; then
      passed[$name]=$((${passed[$name]:-0} + 1))
    else
      failed[$name]=$((${failed[$name]:-0} + 1))
      line+=" $name FAILED"
    fi
  done < <(ctest_counts "$2")
  [ "$line" != "$1:" ] || line+=" all passed"
  echo "$line"
}

started=$SECONDS
regex="^($(IFS='|'; echo "${names[*]//./\\.}"))\$"
for ((run = 1; run <= runs; ++run)); do
  log=$out/web-$run.log
  setsid ctest --test-dir "$build" -j "${#names[@]}" -R "$regex" --timeout 900 --output-on-failure \
    >"$log" 2>&1 &
  current=$!
  wait "$current" || true
  tally "page's suite, run $run of $runs ($((SECONDS - started)) s)" "$log"
done
for ((run = 1; run <= live_runs; ++run)); do
  log=$out/live-$run.log
  setsid ctest --test-dir "$build" -j "$jobs" -L '^live$' --timeout 900 --output-on-failure \
    >"$log" 2>&1 &
  current=$!
  wait "$current" || true
  tally "live tests, run $run of $live_runs ($((SECONDS - started)) s)" "$log"
done

echo "== counts, with $busy busy loops and the other tests beside them (logs in $out):"
status=0
for name in $(printf '%s\n' "${!passed[@]}" "${!failed[@]}" | sort -u); do
  case $name in
    web.*) of=$runs ;;
    *) of=$live_runs ;;
  esac
  # Every engine's line; a live test's only where it failed.
  if [[ $name == web.* ]] || [ -n "${failed[$name]:-}" ]; then
    printf '%-44s passed %3d, failed %3d of %d\n' "$name" "${passed[$name]:-0}" \
      "${failed[$name]:-0}" "$of"
  fi
  [ -z "${failed[$name]:-}" ] || status=1
done
if [ "$live_runs" -gt 0 ]; then
  live_passed=0 live_failed=0
  for name in "${!passed[@]}"; do
    [[ $name == web.* ]] || live_passed=$((live_passed + passed[$name]))
  done
  for name in "${!failed[@]}"; do
    [[ $name == web.* ]] || live_failed=$((live_failed + failed[$name]))
  done
  echo "live tests: $live_passed passed, $live_failed failed in $live_runs runs of each"
fi
exit "$status"
