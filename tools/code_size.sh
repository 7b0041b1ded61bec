#!/bin/sh
# The code's size, for comparing two trees: the lines of each folder of src (every file in it,
# its subfolders apart), and the largest functions of src (by Universal Ctags' ends, lambdas
# counted in the function that holds them).
#
#   tools/code_size.sh [TREE]              the folders' lines (default: this tree)
#   tools/code_size.sh --functions N [TREE]  the N largest functions
set -eu
mode=folders
count=15
if [ "${1:-}" = --functions ]; then
  mode=functions
  count=${2:?how many functions}
  shift 2
fi
tree=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$tree"
if [ "$mode" = folders ]; then
  find src -type f | sort | while read -r file; do
    printf '%s %s\n' "$(dirname "$file")" "$(wc -l <"$file")"
  done | awk '{lines[$1] += $2; files[$1]++} END {for (d in lines) printf "%7d %4d  %s\n", lines[d], files[d], d}' |
    sort -k3 | awk '{print; total += $1; files += $2} END {printf "%7d %4d  total\n", total, files}'
  exit 0
fi
command -v ctags >/dev/null || {
  echo "tools/code_size.sh: --functions needs Universal Ctags (Debian: universal-ctags)" >&2
  exit 1
}
ctags -R --languages=C++ --kinds-C++=f --fields=+neZ -o - src |
  awk -F'\t' '$1 !~ /^__anon/ {
      line = ""; end = ""; scope = ""
      for (i = 4; i <= NF; i++) {
        if ($i ~ /^line:/) line = substr($i, 6)
        else if ($i ~ /^end:/) end = substr($i, 5)
        else if ($i ~ /^scope:/) { scope = $i; sub(/^scope:[a-z]*:/, "", scope); gsub(/(::)?__anon[0-9a-f]*/, "", scope) }
      }
      if (line != "" && end != "") printf "%5d  %s%s  %s:%s\n", end - line + 1, scope == "" ? "" : scope "::", $1, $2, line
    }' | sort -rn | head -n "$count"
