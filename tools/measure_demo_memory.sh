#!/bin/sh
# Measures the peak memory (maximum resident set) of headless playback of one large valid demo,
# to compare with the demo's size. A measurement, not a test: nothing in it passes or fails.
#
#   tools/measure_demo_memory.sh BINARY [MEGABYTES]     (default 150)
#
# The demo starts a game and then holds one key event per line ("key 2 42", a Shift press, 9
# bytes), which the game takes one at a time once its first game is over. Needs GNU time.
set -eu

binary=${1:?usage: tools/measure_demo_memory.sh BINARY [MEGABYTES]}
megabytes=${2:-150}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

lines=$((megabytes * 1000000 / 9))
{
  printf 'TANGLEBURR-DEMO 1\ntime-of-day 43200\nkey 1 57\nkey 1 185\n'
  yes 'key 2 42' | head -n "$lines"
} >"$work/large.demo"
size=$(stat -c %s "$work/large.demo")

/usr/bin/time -f '%M %e' -o "$work/time" "$binary" --playback "$work/large.demo" --headless
read -r peak seconds <"$work/time"
/usr/bin/time -f '%M' -o "$work/base" "$binary" --playback "$work/large.demo" --headless --help \
  >/dev/null
read -r base <"$work/base"
echo "demo: $size bytes, $lines key events"
echo "peak resident set: $((peak / 1024)) MiB (the program alone: $((base / 1024)) MiB)," \
  "$(awk "BEGIN { printf \"%.2f\", $peak * 1024 / $size }") times the demo's size; ${seconds} s"
