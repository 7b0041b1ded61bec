#!/usr/bin/env bash
# Renews the expected runs under tests/expected from a built program. Run it only when a change
# of the game's behaviour is meant: every difference it writes is a difference that players and
# recorded demos will see. Review `git diff --stat tests/expected` before committing.
#   tools/update_expected.sh [PROGRAM]   (default build/test/tangleburr)
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
program=${1:-$top/build/test/tangleburr}
[ -x "$program" ] || { echo "update_expected: no program at $program (build first)" >&2; exit 1; }
while read -r name demo; do
  case "$name" in "" | "#"*) continue ;; esac
  "$program" --playback "$top/$demo" --headless \
    --trace "$top/tests/expected/$name.trace" --screenshot "$top/tests/expected/$name.png"
  echo "$name: $(wc -l <"$top/tests/expected/$name.trace") trace lines"
done <"$top/tests/expected/cases.txt"
