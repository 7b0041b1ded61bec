#!/bin/sh
# Checks that every C++ file of the project is formatted as .clang-format says, and that POSIX
# headers appear only in the POSIX room; names each file that is not and exits 1. With --fix,
# formats them in place instead.
#
#   tools/check_format.sh [--fix]      (env CLANG_FORMAT, default clang-format)
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
format=${CLANG_FORMAT:-clang-format}
if ! command -v "$format" >/dev/null 2>&1; then
  echo "tools/check_format.sh: $format is not installed (Debian package clang-format)" >&2
  exit 1
fi
case ${1:-} in
  --fix) fix=yes ;;
  '') fix=no ;;
  *)
    echo "usage: tools/check_format.sh [--fix]" >&2
    exit 2
    ;;
esac

# The tracked files in a clone; every C++ file under the source folders otherwise (an unpacked
# release has no .git).
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  list() { git ls-files -- '*.cpp' '*.h'; }
else
  list() { find src tests bench fuzz tools -name '*.cpp' -o -name '*.h' | sort; }
fi

# POSIX headers only in the POSIX room (src/platform/posix) and the tests that set up processes,
# descriptors and signals themselves: every other file builds on any platform. The Windows room
# and its tests use the Windows C runtime's <fcntl.h> (for _O_BINARY), which is no POSIX call.
posix_allowed='^(src/platform/posix/|src/platform/windows/|tests/windows/|tests/cli/cli_support\.cpp$|tests/cli/output_files_test\.cpp$|tests/cli/file_systems_test\.cpp$|tests/cli/signals_test\.cpp$|tests/host/best_scores_test\.cpp$|tests/host/output_stream_test\.cpp$|tests/host/screenshot_key_test\.cpp$|tests/host/settings_test\.cpp$|tests/host/standard_input_test\.cpp$|bench/bench_viewer\.cpp$)'
check_posix_headers() {
  misplaced=$(list | grep -Ev "$posix_allowed" |
    xargs grep -lE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<(unistd\.h|fcntl\.h|poll\.h|signal\.h|sys/)' || true)
  if [ -n "$misplaced" ]; then
    echo "POSIX headers outside src/platform/posix (move the calls there, behind a small header):" >&2
    echo "$misplaced" | sed 's/^/  /' >&2
    exit 1
  fi
}

# Windows' own headers only in the Windows room (src/platform/windows) and its tests.
check_windows_headers() {
  misplaced=$(list | grep -Ev '^(src/platform/windows/|tests/windows/)' |
    xargs grep -liE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<(windows|winbase|winuser|shlobj|shellapi|io|direct)\.h>' ||
    true)
  if [ -n "$misplaced" ]; then
    echo "Windows headers outside src/platform/windows (move the calls there, behind a small header):" >&2
    echo "$misplaced" | sed 's/^/  /' >&2
    exit 1
  fi
}

# A merge's conflict markers left in any tracked file (the page's scripts too, which no compiler
# reads before the browser does).
check_conflict_markers() {
  git rev-parse --is-inside-work-tree >/dev/null 2>&1 || return 0
  left=$(git grep -lIE '^(<<<<<<< |=======$|>>>>>>> )' -- ':!*.md' ':!*.trace' ':!*.demo' || true)
  if [ -n "$left" ]; then
    echo "conflict markers left by a merge:" >&2
    echo "$left" | sed 's/^/  /' >&2
    exit 1
  fi
}

if [ "$fix" = yes ]; then
  check_conflict_markers
  list | xargs "$format" -i
  check_posix_headers
  check_windows_headers
  exit 0
fi
check_conflict_markers
check_posix_headers
check_windows_headers
unformatted=$(list | while read -r file; do
  "$format" --dry-run --Werror "$file" >/dev/null 2>&1 || echo "$file"
done)
if [ -n "$unformatted" ]; then
  echo "not formatted as .clang-format says (tools/check_format.sh --fix formats them):" >&2
  echo "$unformatted" | sed 's/^/  /' >&2
  exit 1
fi
echo "all $(list | wc -l) C++ files are formatted"
