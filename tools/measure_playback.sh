#!/usr/bin/env bash
# Whole-process timing of headless playback, two builds side by side: the demos of
# tangleburr_make_demo (a full-length snake for 200,000 ticks, about 950,000 ticks over some 8000
# short games), each played with and without a trace, by both programs in alternating rounds,
# pinned to one core. Prints medians and the ratio; checks first that both give the same traces.
#   tools/measure_playback.sh OLD_PROGRAM NEW_PROGRAM [ROUNDS]
# MAKE_DEMO (default: beside NEW_PROGRAM, tools/make_demo/tangleburr_make_demo), CPU (default 3)
# and WORK (default a fresh temporary folder) may be set. Needs hyperfine, which dev.sh never
# installs (Debian: apt-get install hyperfine).
set -euo pipefail
command -v hyperfine >/dev/null || {
  echo "measure_playback: needs hyperfine, which is not installed (Debian: apt-get install hyperfine)" >&2
  exit 1
}
old=${1:?old program}
new=${2:?new program}
rounds=${3:-5}
cpu=${CPU:-3}
make_demo=${MAKE_DEMO:-$(dirname "$new")/tools/make_demo/tangleburr_make_demo}
work=${WORK:-$(mktemp -d)}

for kind in full-length many-games; do
  [[ -f $work/$kind.demo ]] || "$make_demo" "$kind" "$work/$kind.demo"
done
for kind in full-length many-games; do
  "$old" --playback "$work/$kind.demo" --headless --trace "$work/old.trace"
  "$new" --playback "$work/$kind.demo" --headless --trace "$work/new.trace"
  cmp -s "$work/old.trace" "$work/new.trace" || { echo "traces differ: $kind" >&2; exit 1; }
  echo "$kind: $(($(wc -l <"$work/new.trace") - $(grep -c '^game' "$work/new.trace"))) ticks," \
    "$(grep -c '^game' "$work/new.trace") games, traces identical"
done

# Each round: every case with both programs, three runs each, in turn.
cases=("full-length" "full-length --trace" "many-games" "many-games --trace")
for ((round = 1; round <= rounds; ++round)); do
  for c in "${cases[@]}"; do
    kind=${c%% *}
    trace=""
    [[ $c == *--trace ]] && trace="--trace $work/trace.out"
    for which in old new; do
      program=$old
      [[ $which == new ]] && program=$new
      hyperfine -N --runs 3 --warmup 1 --export-json "$work/$round-${c// /}-$which.json" \
        "taskset -c $cpu $program --playback $work/$kind.demo --headless $trace" >/dev/null
    done
  done
done

python3 - "$work" "$rounds" "${cases[@]}" <<'EOF'
import json, statistics, sys
work, rounds, cases = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
print(f"{'case':24} {'old s':>8} {'new s':>8} {'speed-up':>9}")
for case in cases:
    times = {}
    for which in ("old", "new"):
        runs = []
        for r in range(1, rounds + 1):
            with open(f"{work}/{r}-{case.replace(' ', '')}-{which}.json") as f:
                runs += json.load(f)["results"][0]["times"]
        times[which] = statistics.median(runs)
    print(f"{case:24} {times['old']:8.3f} {times['new']:8.3f} {times['old'] / times['new']:8.2f}x")
EOF
