#!/bin/sh
# Checks that every C++ file of the project is formatted as .clang-format says, that POSIX and
# Windows headers and calls appear only in their rooms, and that no include runs back up the
# layers; names each file that does not and exits 1. With --fix,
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

# The layers of src, lowest first: a file includes only its own folder's headers and those of
# folders on earlier lines. Folders on one line are beside each other and include none of each
# other's (a host never includes another host, nor one room the other). A new folder under src
# is placed here before it can include anything.
layers='services
game
records
platform
app
live_host picture
viewer player_files
platform/posix platform/windows
hosts/headless hosts/window hosts/page hosts/board
program'
check_layers() {
  wrong=$(list | grep '^src/' | xargs grep -HE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' |
    awk -v layers="$layers" '
      BEGIN {
        n = split(layers, lines, "\n")
        for (i = 1; i <= n; i++) { m = split(lines[i], names, " "); for (j = 1; j <= m; j++) rank[names[j]] = i }
      }
      {
        file = $0; sub(/:.*/, "", file)
        included = $0; sub(/^[^"]*"/, "", included); sub(/".*/, "", included)
        from = file; sub(/^src\//, "", from); sub(/\/[^\/]*$/, "", from)
        to = included; if (to !~ /\//) next; sub(/\/[^\/]*$/, "", to)
        if (from == to) next
        if (!(from in rank)) { print file ": its folder " from " has no place in the layers"; next }
        if (!(to in rank) || rank[to] >= rank[from]) print file ": includes " included
      }')
  if [ -n "$wrong" ]; then
    echo "includes that run up or across the layers (tools/check_format.sh lists them in order):" >&2
    echo "$wrong" | sed 's/^/  /' >&2
    exit 1
  fi
}

# POSIX and Win32 calls only in their rooms: the header check cannot see a call made through a
# header that some other header brought in. The names are those the rooms use and their like,
# called as the rooms call them (::poll(...), or a statement, an argument or a value that starts
# with the call); a member of that name (q.poll(), int poll();) is not one, nor a comment.
posix_calls='clock_gettime|clock_nanosleep|nanosleep|usleep|localtime_r|gmtime_r|sigaction|sigprocmask|pthread_sigmask|pthread_setschedparam|sched_setscheduler|setpriority|isatty|fsync|fdatasync|ftruncate|mkstemp|mkdtemp|realpath|getpid|getuid|geteuid|getpwuid|fcntl|ioctl|pipe2?|dup2?|waitpid|execvp?|fork|poll|openat|renameat2?|unlinkat|mkdirat|linkat|symlink|readlink|lstat|fstat|flock|mmap|munmap|opendir|readdir|closedir|statvfs|mkfifo|access|chmod|fchmod|umask'
windows_calls='CreateFileW|ReadFile|WriteFile|CloseHandle|GetLastError|MoveFileExW|ReplaceFileW|DeleteFileW|CreateDirectoryW|GetFileAttributesW|GetFileInformationByHandle|FindFirstFileW|LockFileEx|UnlockFileEx|SHGetKnownFolderPath|SetConsoleCtrlHandler|SetConsoleOutputCP|GetStdHandle|MultiByteToWideChar|WideCharToMultiByte|WaitForSingleObject|WaitForMultipleObjects|MsgWaitForMultipleObjects|CreateEventW|SetEvent|ResetEvent|PeekNamedPipe|CreateNamedPipeW|ConnectNamedPipe|SetThreadPriority|FormatMessageW|GetCommandLineW|CommandLineToArgvW|GetTickCount64|QueryPerformanceCounter|_wfopen|_setmode|_get_osfhandle|_open_osfhandle'
check_platform_calls() {
  calls="$posix_calls|$windows_calls"
  wrong=$(list | grep '^src/' | grep -Ev '^src/platform/(posix|windows)/' | while read -r file; do
    sed -e 's#//.*##' "$file" |
      grep -nE "(^|[^.>:_[:alnum:]])::($calls)[[:space:]]*\\(|(^[[:space:]]*|[(=!,{;&|?][[:space:]]*|return[[:space:]]+)($calls)[[:space:]]*\\(" |
      sed "s#^#$file:#" || true
  done)
  if [ -n "$wrong" ]; then
    echo "POSIX or Win32 calls outside src/platform/posix and src/platform/windows (move them there," >&2
    echo "behind a declaration in src/platform):" >&2
    echo "$wrong" | sed 's/^/  /' >&2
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
  check_layers
  check_platform_calls
  exit 0
fi
check_conflict_markers
check_posix_headers
check_windows_headers
check_layers
check_platform_calls
unformatted=$(list | while read -r file; do
  "$format" --dry-run --Werror "$file" >/dev/null 2>&1 || echo "$file"
done)
if [ -n "$unformatted" ]; then
  echo "not formatted as .clang-format says (tools/check_format.sh --fix formats them):" >&2
  echo "$unformatted" | sed 's/^/  /' >&2
  exit 1
fi
echo "all $(list | wc -l) C++ files are formatted"
