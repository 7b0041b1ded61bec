#!/usr/bin/env bash
# Build the Debian package from a configured build folder, install it, try the
# installed program and files, and remove it again.
#
#     tools/check_package.sh BUILD_DIR
#
# Runs as root (it installs with apt-get). The machine is left as it was found:
# the package is removed on every path out of this script, and the packages
# that its own install pulled in (as apt-get listed them) are purged; packages
# that other programs install or remove meanwhile are left alone. apt-get waits
# for a package manager lock that another program holds. Any failing step stops
# the script with a message and a non-zero status.
#
# Needs: cmake (cpack), dpkg-dev (dpkg-shlibdeps), desktop-file-utils, appstream,
# man-db, groff-base, file, binutils.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8
# Wait up to ten minutes for a lock that another apt-get or dpkg holds.
apt_get=(apt-get -o DPkg::Lock::Timeout=600)

readonly APP_ID=io.github.tangleburr.Tangleburr
readonly PACKAGE=tangleburr

step=""
fail() {
  echo "check_package: FAILED: $*" >&2
  exit 1
}
begin() {
  step="$*"
  echo "== $step"
}
trap 'echo "check_package: FAILED during: ${step:-setup} (line $LINENO)" >&2' ERR

[[ $# -eq 1 ]] || { echo "usage: $0 BUILD_DIR" >&2; exit 2; }
build=$(cd "$1" && pwd) || fail "no build folder $1"
[[ -f $build/CPackConfig.cmake ]] || fail "$build has no CPackConfig.cmake: configure it with cmake first"
[[ $(id -u) -eq 0 ]] || fail "must run as root (apt-get install)"

for tool in cmake cpack dpkg-shlibdeps apt-get dpkg-deb desktop-file-validate appstreamcli man groff \
            file readelf; do
  command -v "$tool" >/dev/null || fail "missing tool: $tool"
done
if dpkg-query -W -f='${Status}' "$PACKAGE" 2>/dev/null | grep -q 'ok installed'; then
  fail "$PACKAGE is already installed; remove it first so that this check can leave the machine as it is"
fi
[[ ! -e /usr/bin/tangleburr ]] || fail "/usr/bin/tangleburr exists but belongs to no package"

work=$(mktemp -d)
chmod 755 "$work"  # apt's download user reads the .deb from here
installed=0
# shellcheck disable=SC2016  # the ${...} are dpkg-query's fields, not the shell's
installed_packages() {  # with --versions: name and version
  local format='${Package}:${Architecture} ${db:Status-Abbrev}\n'
  [[ ${1:-} != --versions ]] || format='${Package}:${Architecture} ${db:Status-Abbrev} ${Version}\n'
  dpkg-query -W -f="$format" | awk '$2 ~ /^.i/ {$2 = ""; print}' | sort
}
installed_packages >"$work/names-before"
installed_packages --versions >"$work/versions-before"

# The packages that an apt-get install's output (in file $1) lists as newly installed.
new_packages() {
  awk '/^The following NEW packages will be installed:/ { listing = 1; next }
       listing && /^  / { for (i = 1; i <= NF; i++) print $i; next }
       { listing = 0 }' "$1" | sed 's/:.*//'
}

cleanup() {
  local status=$?
  trap - ERR
  if [[ $installed -eq 1 ]]; then
    echo "== remove $PACKAGE"
    "${apt_get[@]}" remove -y "$PACKAGE" >"$work/remove.log" 2>&1 || { cat "$work/remove.log" >&2; status=1; }
    # What the install pulled in for the package goes too: the packages that apt-get named as
    # new and that were not there before, and nothing else.
    local added=()
    while read -r name; do
      [[ $name == "$PACKAGE" ]] && continue
      grep -q "^${name}[: ]" "$work/names-before" && continue
      dpkg-query -W -f='${db:Status-Abbrev}' "$name" 2>/dev/null | grep -q '^.i' && added+=("$name")
    done < <(new_packages "$work/install.log")
    if [[ ${#added[@]} -gt 0 ]]; then
      echo "purging packages installed for $PACKAGE: ${added[*]}"
      "${apt_get[@]}" purge -y "${added[@]}" >>"$work/remove.log" 2>&1 ||
        { cat "$work/remove.log" >&2; status=1; }
    fi
    if dpkg-query -W -f='${db:Status-Abbrev}' "$PACKAGE" 2>/dev/null | grep -q '^.i'; then
      echo "check_package: FAILED: $PACKAGE is still installed" >&2
      status=1
    fi
    if ! installed_packages --versions | cmp -s "$work/versions-before" -; then
      echo "check_package: note: the installed packages differ from before (another program's" \
        "doing unless the install above upgraded them):" >&2
      installed_packages --versions | diff "$work/versions-before" - >&2 || true
    fi
    if [[ -f $work/files ]]; then
      while read -r path; do
        if [[ -f $path ]]; then
          echo "check_package: FAILED: $path is left after removal" >&2
          status=1
        fi
      done <"$work/files"
    fi
  fi
  rm -rf "$work"
  if [[ $status -eq 0 ]]; then
    echo "check_package: all checks passed"
  fi
  exit "$status"
}
trap cleanup EXIT

begin "icons match the food picture"
if command -v python3 >/dev/null; then
  python3 "$(dirname "$0")/make_icons.py" --check || fail "packaging/icons is out of date"
else
  echo "skipped: no python3"
fi

begin "the metainfo's screenshot is packaging/screenshot.png, at 4:3"
if command -v python3 >/dev/null; then
  python3 - "$(dirname "$0")/.." <<'PYTHON' || fail "the metainfo's screenshot does not match packaging/screenshot.png"
import re, struct, sys
root = sys.argv[1]
with open(f"{root}/packaging/screenshot.png", "rb") as png:
    width, height = struct.unpack(">II", png.read(24)[16:24])
with open(f"{root}/packaging/io.github.tangleburr.Tangleburr.metainfo.xml.in") as metainfo:
    named = re.search(r'<image type="source" width="(\d+)" height="(\d+)">', metainfo.read())
ok = named is not None and (int(named[1]), int(named[2])) == (width, height) and width * 3 == height * 4
print(f"screenshot {width}x{height}, metainfo {named.groups() if named else None}")
sys.exit(0 if ok else 1)
PYTHON
else
  echo "skipped: no python3"
fi

begin "build $build"
cmake --build "$build" --target tangleburr -j"$(nproc)" >"$work/build.log" 2>&1 || {
  tail -40 "$work/build.log" >&2
  fail "build"
}

begin "cmake --install with DESTDIR and --prefix"
DESTDIR=$work/stage cmake --install "$build" --prefix /opt/tangleburr-check >"$work/stage.log" 2>&1 || {
  cat "$work/stage.log" >&2
  fail "cmake --install"
}
for path in bin/tangleburr share/man/man6/tangleburr.6.gz share/applications/$APP_ID.desktop \
            share/metainfo/$APP_ID.metainfo.xml share/tangleburr/demos/attract.demo; do
  [[ -f $work/stage/opt/tangleburr-check/$path ]] || fail "DESTDIR install lacks $path"
done
[[ -z $(find "$work/stage" -mindepth 1 -maxdepth 1 ! -name opt) ]] || fail "DESTDIR install wrote outside the prefix"
rm -rf "$work/stage"

begin "cpack -G DEB"
mkdir -p "$work/deb"
(cd "$build" && cpack -G DEB -B "$work/deb") >"$work/cpack.log" 2>&1 || {
  cat "$work/cpack.log" >&2
  fail "cpack"
}
shopt -s nullglob
debs=("$work"/deb/*.deb)
shopt -u nullglob
[[ ${#debs[@]} -eq 1 ]] || fail "expected one .deb, found ${#debs[@]}"
deb=${debs[0]}
echo "built $(basename "$deb")"
mkdir -p "$build/packages"
cp "$deb" "$build/packages/"

begin "package metadata"
dpkg-deb -I "$deb"
version=$(dpkg-deb -f "$deb" Version)
depends=$(dpkg-deb -f "$deb" Depends)
[[ $(dpkg-deb -f "$deb" Package) == "$PACKAGE" ]] || fail "package name"
[[ $(dpkg-deb -f "$deb" Section) == games ]] || fail "section is not games"
[[ -n $(dpkg-deb -f "$deb" Maintainer) ]] || fail "no maintainer"
[[ $depends == *libc6* ]] || fail "Depends was not computed: '$depends'"
# Every shared library the program needs must come from a package it depends on.
readelf -d "$build/tangleburr" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' >"$work/needed"
while read -r soname; do
  path=$(ldd "$build/tangleburr" | awk -v so="$soname" '$1 == so {print $3}')
  [[ -n $path ]] || fail "$soname is not found by ldd"
  owner=""
  for candidate in "$path" "$(readlink -f "$path")" "${path#/usr}" "/usr$path"; do
    owner=$(dpkg -S "$candidate" 2>/dev/null | head -1 | cut -d: -f1) && [[ -n $owner ]] && break
  done
  [[ -n $owner ]] || fail "no package owns $path ($soname)"
  [[ $depends == *"$owner"* ]] || fail "$soname comes from $owner, which Depends lacks: $depends"
  echo "$soname: $owner"
done <"$work/needed"

begin "install the package with apt-get"
installed=1
"${apt_get[@]}" install -y "$deb" >"$work/install.log" 2>&1 || {
  cat "$work/install.log" >&2
  fail "apt-get install"
}
dpkg -L "$PACKAGE" >"$work/files"

begin "installed files"
expect=(
  /usr/bin/tangleburr
  /usr/share/man/man6/tangleburr.6.gz
  "/usr/share/applications/$APP_ID.desktop"
  "/usr/share/metainfo/$APP_ID.metainfo.xml"
  "/usr/share/icons/hicolor/scalable/apps/$APP_ID.svg"
  /usr/share/tangleburr/demos/attract.demo
  /usr/share/doc/tangleburr/copyright
  /usr/share/doc/tangleburr/font-LICENSE
)
for size in 16 32 48 64 128 256; do
  expect+=("/usr/share/icons/hicolor/${size}x${size}/apps/$APP_ID.png")
done
for path in "${expect[@]}"; do
  [[ -f $path ]] || fail "missing $path"
done
for size in 16 32 48 64 128 256; do
  icon=/usr/share/icons/hicolor/${size}x${size}/apps/$APP_ID.png
  file -b "$icon" | grep -q "^PNG image data, $size x $size, 8-bit/color RGBA" ||
    fail "$icon: $(file -b "$icon")"
done
file -b /usr/share/icons/hicolor/scalable/apps/$APP_ID.svg | grep -q SVG || fail "the SVG icon is not SVG"

begin "tangleburr --version"
got=$(/usr/bin/tangleburr --version)
[[ $got == "tangleburr $version" ]] || fail "--version says '$got', the package is $version"
echo "$got"

begin "headless playback of the shipped demo"
demo=/usr/share/tangleburr/demos/attract.demo
rc=0
/usr/bin/tangleburr --playback "$demo" --headless --trace "$work/installed.trace" \
  --screenshot "$work/installed.png" </dev/null >"$work/playback.out" 2>&1 || rc=$?
[[ $rc -eq 0 ]] || { cat "$work/playback.out" >&2; fail "playback exited with status $rc"; }
[[ ! -s $work/playback.out ]] || { cat "$work/playback.out" >&2; fail "headless playback printed output"; }
grep -q '^game 1 ' "$work/installed.trace" || fail "the trace has no game line"
ticks=$(grep -c '^tick ' "$work/installed.trace") || fail "the trace has no tick lines"
file -b "$work/installed.png" | grep -q '^PNG image data, 320 x 200, 8-bit colormap' ||
  fail "screenshot: $(file -b "$work/installed.png")"
# The packaged program must play exactly as the one in the build folder.
"$build/tangleburr" --playback "$demo" --headless --trace "$work/built.trace" </dev/null
cmp -s "$work/built.trace" "$work/installed.trace" ||
  fail "the installed program's trace differs from the build folder's"
echo "$ticks ticks, last: $(tail -1 "$work/installed.trace")"

begin "desktop-file-validate"
desktop-file-validate /usr/share/applications/$APP_ID.desktop
exec_line=$(sed -n 's/^Exec=//p' /usr/share/applications/$APP_ID.desktop)
[[ $exec_line == tangleburr ]] || fail "Exec is '$exec_line'"
desktop-file-validate /usr/share/applications/$APP_ID.Watch.desktop
[ -f /usr/share/mime/packages/$APP_ID.xml ] || fail "the demo files' MIME type is not installed"

begin "appstreamcli validate --no-net"
appstreamcli validate --no-net /usr/share/metainfo/$APP_ID.metainfo.xml
grep -q "<release version=\"$version\"" /usr/share/metainfo/$APP_ID.metainfo.xml ||
  fail "the metainfo has no release $version"

begin "man page"
MANWIDTH=80 man --warnings -l /usr/share/man/man6/tangleburr.6.gz >/dev/null 2>"$work/man.err" || true
[[ ! -s $work/man.err ]] || { cat "$work/man.err" >&2; fail "man -l warned"; }
zcat /usr/share/man/man6/tangleburr.6.gz | groff -ww -z -man -t 2>"$work/groff.err" || true
[[ ! -s $work/groff.err ]] || { cat "$work/groff.err" >&2; fail "groff -ww warned"; }
MANWIDTH=80 man -l /usr/share/man/man6/tangleburr.6.gz 2>/dev/null | grep -q "tangleburr $version" ||
  fail "the man page does not show version $version"
