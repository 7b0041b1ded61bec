#!/usr/bin/env bash
# ./dev.sh test as a new user meets it: bootstraps a Debian 12 (bookworm) root with debootstrap
# (minbase, then git) whose apt sources are a stock installation's (the release, its updates
# and its security updates), clones this checkout's HEAD into /root there (a folder only root
# can enter) and runs ./dev.sh test in it, as root, through chroot, twice in a row; then does
# the same once in a second fresh root without the security suite (whose Firefox ESR is an
# older one). Prints the time, download size and disk use of each stage. Needs root,
# debootstrap, about 7 GB per root and the network (the Debian archive and the npm registry).
# Not run by CI.
#
#   tools/check_fresh_debian.sh [FOLDER]     (default: build/fresh-debian, replaced if there;
#                                             the second root is FOLDER-without-security)
#
# Environment: MIRROR, the Debian archive (default: the one this machine's apt sources name
# for bookworm); SECURITY_MIRROR (likewise for bookworm-security; "none" leaves the first root
# out, as it cannot have the suite); RUNS, the runs in a row in the first root (default 2);
# WITHOUT_SECURITY=0 leaves the second root out; JOBS, passed on to dev.sh; KEEP=1 keeps the
# roots afterwards (they are removed otherwise). Exits non-zero when any run failed.
set -euo pipefail

here=${CHECK_FRESH_DEBIAN_CHECKOUT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
root=$(realpath -m "${1:-$here/build/fresh-debian}")
suite=bookworm

[ "$(id -u)" -eq 0 ] || { echo "check_fresh_debian.sh: run it as root" >&2; exit 1; }
command -v debootstrap >/dev/null ||
  { echo "check_fresh_debian.sh: needs debootstrap (apt-get install debootstrap)" >&2; exit 1; }

# The mounts below are made in a mount namespace of this script's own, so that none of them is
# seen outside it and all of them go when it ends, however it ends. It runs from a copy of
# itself, which a checkout or merge in the meantime cannot change under it.
if [ -z "${CHECK_FRESH_DEBIAN_CHECKOUT:-}" ]; then
  copy=$(mktemp)
  cp "${BASH_SOURCE[0]}" "$copy"
  export CHECK_FRESH_DEBIAN_CHECKOUT=$here
  unshare --mount --propagation private -- bash "$copy" "$@" && status=0 || status=$?
  rm -f "$copy"
  exit "$status"
fi

# The archive that this machine's apt sources name for a suite (one-line and deb822 forms).
apt_source() {  # suite
  local files=(/etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources)
  local existing=()
  for file in "${files[@]}"; do [ -f "$file" ] && existing+=("$file"); done
  [ ${#existing[@]} -gt 0 ] || return 0
  awk -v want="$1" '
    FNR == 1 { uris = ""; suites = ""; types = "" }
    /^[[:space:]]*deb[[:space:]]/ {
      sub(/\[[^]]*\][[:space:]]*/, "")
      if ($3 == want) { print $2; exit }
    }
    FILENAME ~ /\.sources$/ {
      if ($0 ~ /^[[:space:]]*$/) { uris = ""; suites = ""; types = ""; next }
      if (tolower($1) == "types:") types = $0
      if (tolower($1) == "uris:") uris = $2
      if (tolower($1) == "suites:") suites = " " $0 " "
      if (uris != "" && types ~ /[[:space:]]deb([[:space:]]|$)/ && index(suites, " " want " ")) {
        print uris; exit
      }
    }' "${existing[@]}"
}

mirror=${MIRROR:-$(apt_source "$suite")}
security=${SECURITY_MIRROR:-$(apt_source "$suite-security")}
[ -n "$mirror" ] || { echo "check_fresh_debian.sh: no $suite archive in the apt sources; set MIRROR" >&2; exit 1; }

runs=${RUNS:-2}
[[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "check_fresh_debian.sh: RUNS=$runs is not a count" >&2; exit 1; }
roots=()
if [ "$security" != none ]; then
  [ -n "$security" ] ||
    { echo "check_fresh_debian.sh: no $suite-security archive in the apt sources; set SECURITY_MIRROR" >&2; exit 1; }
  roots+=("$root|$security|$runs")
fi
[ "${WITHOUT_SECURITY:-1}" = 0 ] || roots+=("$root-without-security|none|1")
[ ${#roots[@]} -gt 0 ] || { echo "check_fresh_debian.sh: no root to check" >&2; exit 1; }

mounted=()
made=()
cleanup() {
  local status=$?
  for ((i = ${#mounted[@]} - 1; i >= 0; --i)); do
    umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}" 2>/dev/null || true
  done
  if [ "${KEEP:-0}" != 1 ]; then
    for folder in "${made[@]}"; do
      [ -d "$folder" ] && rm -rf --one-file-system "$folder"
    done
  fi
  exit "$status"
}
trap cleanup EXIT

mib() { du -sxm "$@" 2>/dev/null | awk '{ s += $1 } END { print s + 0 }'; }
report() {  # what was done (in check_root: its root and stage_start)
  local now
  now=$(date +%s)
  printf '== %-34s %5d s   root: %5d MiB   downloaded so far: %4d MiB (debs) + %3d MiB (npm)\n' \
    "$1" $((now - stage_start)) "$(mib "$root")" \
    "$(mib "$root/var/cache/apt/archives")" "$(mib "$root/root/.npm")"
  stage_start=$now
}

# One fresh root: bootstrapped, its apt sources, the clone, ./dev.sh test RUNS times.
check_root() {  # ROOT SECURITY_ARCHIVE|none RUNS
  local root=$1 security=$2 runs=$3 started stage_start status run run_status
  started=$(date +%s)
  stage_start=$started
  echo "check_fresh_debian.sh: Debian $suite from $mirror into $root (security updates:" \
    "${security/#none/left out}; ./dev.sh test $runs times)"
  rm -rf --one-file-system "$root"
  mkdir -p "$root"
  made+=("$root")
  debootstrap --variant=minbase "$suite" "$root" "$mirror" >"$root.debootstrap.log" 2>&1 || {
    tail -n 20 "$root.debootstrap.log" >&2
    exit 1
  }
  report "debootstrap (minbase)"

  # A stock installation's apt sources: the release, its updates and its security updates.
  {
    echo "deb $mirror $suite main"
    echo "deb $mirror $suite-updates main"
    if [ -n "$security" ] && [ "$security" != none ]; then
      echo "deb $security $suite-security main"
    fi
  } >"$root/etc/apt/sources.list"
  cp /etc/resolv.conf "$root/etc/resolv.conf"

  mount -t proc proc "$root/proc" && mounted+=("$root/proc")
  mount -t sysfs sysfs "$root/sys" && mounted+=("$root/sys")
  mkdir -p "$root/dev/pts" "$root/dev/shm"
  mount -t devpts -o newinstance,ptmxmode=0666 devpts "$root/dev/pts" && mounted+=("$root/dev/pts")
  [ -e "$root/dev/ptmx" ] || ln -s pts/ptmx "$root/dev/ptmx"
  mount -t tmpfs -o mode=1777,size=2g shm "$root/dev/shm" && mounted+=("$root/dev/shm")
  for node in null zero full random urandom tty; do
    [ -c "$root/dev/$node" ] || { echo "check_fresh_debian.sh: no /dev/$node in the root" >&2; exit 1; }
  done

  in_root() {
    chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb \
      PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin ${JOBS:+JOBS=$JOBS} "$@"
  }

  in_root sh -c 'apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y git' \
    >"$root.git.log" 2>&1 || { tail -n 20 "$root.git.log" >&2; exit 1; }
  report "apt-get install git"

  # This machine's own certificate authorities, if it has any (a network whose proxy signs what
  # it passes on): the root reaches the npm registry as this machine does.
  if compgen -G '/usr/local/share/ca-certificates/*.crt' >/dev/null; then
    cp /usr/local/share/ca-certificates/*.crt "$root/usr/local/share/ca-certificates/"
    in_root update-ca-certificates >/dev/null 2>&1
    echo "   gave the root this machine's local certificate authorities"
  fi

  git -C "$here" bundle create "$root/tmp/project.bundle" HEAD 2>/dev/null
  in_root git -c advice.detachedHead=false clone -q /tmp/project.bundle /root/tangleburr
  in_root git -C /root/tangleburr checkout -q -b main
  rm "$root/tmp/project.bundle"
  echo "   cloned $(git -C "$here" rev-parse --short HEAD) into /root (mode $(stat -c %a "$root/root"))"
  report "git clone"

  installed() { in_root dpkg-query -W -f='${db:Status-Abbrev}\n' | grep -c '^ii'; }
  packages_before=$(installed)
  lists_before=$(mib "$root/var/lib/apt/lists")
  debs_before=$(mib "$root/var/cache/apt/archives")
  status=0
  for ((run = 1; run <= runs; ++run)); do
    run_status=0
    in_root sh -c 'cd /root/tangleburr && ./dev.sh test' 2>&1 | sed -u 's/^/   | /' ||
      run_status=$?
    report "./dev.sh test, run $run of $runs (status $run_status)"
    [ "$run_status" -eq 0 ] || status=$run_status
  done
  now=$(date +%s)
  project=$root/root/tangleburr
  echo "   ./dev.sh test downloaded $(($(mib "$root/var/cache/apt/archives") - debs_before)) MiB of" \
    "Debian packages (installed packages: $packages_before before, $(installed) after)," \
    "$(($(mib "$root/var/lib/apt/lists") - lists_before)) MiB of package lists and" \
    "$(mib "$root/root/.npm/_cacache") MiB from the npm registry"
  echo "   disk: build folders $(mib "$project/build") MiB, tests/web/node_modules" \
    "$(mib "$project/tests/web/node_modules") MiB, apt's cache of the packages" \
    "$(mib "$root/var/cache/apt/archives") MiB, apt's lists $(mib "$root/var/lib/apt/lists") MiB," \
    "npm's cache $(mib "$root/root/.npm") MiB;" \
    "the whole root $(mib "$root") MiB"
  echo "   in all $((now - started)) s"
  # Its mounts go, and unless kept the root too, before the next root is made.
  local kept=()
  for ((i = ${#mounted[@]} - 1; i >= 0; --i)); do
    if [[ ${mounted[i]} == "$root"/* ]]; then
      umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}" 2>/dev/null || true
    else
      kept=("${mounted[i]}" "${kept[@]}")
    fi
  done
  mounted=("${kept[@]}")
  [ "${KEEP:-0}" = 1 ] || rm -rf --one-file-system "$root"
  root_status=$status
}

overall=0
for entry in "${roots[@]}"; do
  IFS="|" read -r folder archive count <<<"$entry"
  check_root "$folder" "$archive" "$count"
  [ "$root_status" -eq 0 ] || overall=1
done
if [ ${#roots[@]} -gt 1 ]; then
  [ "$overall" -eq 0 ] && echo "check_fresh_debian.sh: every run passed" ||
    echo "check_fresh_debian.sh: a run failed (above)"
fi
exit "$overall"
