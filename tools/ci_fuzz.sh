#!/bin/sh
# Builds a fuzzer with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer) in its own
# build folder and runs it for a bounded time on a copy of its seeds, so the tree is left as it
# was: the demo fuzzer (FUZZ_TARGET=demo, the default) on fuzz/corpus/ and fuzz/regressions/, or
# the command-line fuzzer (FUZZ_TARGET=command_line) on fuzz/command_lines/, or the link fuzzer
# (FUZZ_TARGET=link) on fuzz/links/. Prints the executions run and the coverage reached; exits
# non-zero on a crash, a leak, a timeout or a failed check. Inputs that fail are kept in the
# artifact folder it names: add each one to the fuzzer's seed folder (fuzz/regressions/ for the
# demo fuzzer) so the normal test build replays it.
#
#   tools/ci_fuzz.sh [SECONDS]      (default 60; env FUZZ_TARGET, BUILD_DIR, JOBS)
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
case $seconds in
  '' | *[!0-9]*)
    echo "usage: tools/ci_fuzz.sh [SECONDS]" >&2
    exit 2
    ;;
esac
build=${BUILD_DIR:-$root/build-fuzz}
target=${FUZZ_TARGET:-demo}
case $target in
  demo)
    what="the demo reader and headless playback"
    seeds="$root/fuzz/corpus $root/fuzz/regressions"
    dict=$root/fuzz/demo.dict
    ;;
  command_line)
    what="the command line and the checks of the run's files"
    seeds="$root/fuzz/command_lines"
    dict=$root/fuzz/command_line.dict
    ;;
  link)
    what="the run links: their text, their DEFLATE data, demos made into links"
    seeds="$root/fuzz/links"
    dict=$root/fuzz/link.dict
    ;;
  *)
    echo "tools/ci_fuzz.sh: FUZZ_TARGET is demo, command_line or link, not '$target'" >&2
    exit 2
    ;;
esac
jobs=${JOBS:-8}

echo "ci_fuzz: building fuzz_$target (clang, libFuzzer, sanitizers) in $build"
CXX=${CXX:-clang++} cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER="${CXX:-clang++}" \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DTANGLEBURR_FUZZ=ON -DTANGLEBURR_TESTS=OFF -DTANGLEBURR_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j"$jobs" --target "fuzz_$target" >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus" "$work/artifacts"
for folder in $seeds; do
  if [ -d "$folder" ]; then
    find "$folder" -maxdepth 1 -type f ! -name README.md -exec cp {} "$work/corpus/" \;
  fi
done

echo "ci_fuzz: fuzzing $what for ${seconds} s," \
  "from $(ls "$work/corpus" | wc -l) inputs"
status=0
"$build/fuzz/fuzz_$target" "$work/corpus" -max_total_time="$seconds" -timeout=10 \
  -rss_limit_mb=2048 -dict="$dict" -print_final_stats=1 -artifact_prefix="$work/artifacts/" \
  >"$work/log" 2>&1 || status=$?

grep -E 'stat::number_of_executed_units|stat::peak_rss_mb' "$work/log" || true
grep -E '^#[0-9]+[[:space:]].*cov:' "$work/log" | tail -1 || true
if [ "$status" -ne 0 ] || [ -n "$(ls "$work/artifacts")" ]; then
  tail -60 "$work/log"
  keep=$(mktemp -d /tmp/fuzz-artifacts.XXXXXX)
  cp "$work"/artifacts/* "$keep/" 2>/dev/null || true
  echo "ci_fuzz: FAILED (status $status); failing inputs kept in $keep" >&2
  exit 1
fi
echo "ci_fuzz: no failures in ${seconds}s"
