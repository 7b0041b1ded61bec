#!/usr/bin/env bash
# ./dev.sh as a new user meets it: its help, and a machine where packages are missing and the
# user is neither root nor has sudo.
#
#   dev_sh_test.sh SOURCE_DIR CASE     CASE: help | without_sudo   (exit 0 pass, 1 fail, 77 skip)
set -uo pipefail

source_dir=$1
case_name=$2
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

case $case_name in
  help)
    out=$("$source_dir/dev.sh" help 2>&1) || fail "./dev.sh help exited with $?: $out"
    for command in play test help; do
      grep -Eq "^  $command( |$)" <<<"$out" || fail "./dev.sh help does not say what '$command' does: $out"
    done
    ;;
  without_sudo)
    # A PATH without sudo, whose dpkg-query finds nothing installed; run as the user nobody when
    # this is root, on a copy of dev.sh, since that user may not be able to enter the checkout.
    tools=$(mktemp -d)
    copy=$(mktemp -d)
    trap 'rm -rf "$tools" "$copy"' EXIT
    cp "$source_dir/dev.sh" "$copy/"
    chmod 755 "$copy" "$copy/dev.sh"
    for folder in /usr/local/bin /usr/bin /bin; do
      for program in "$folder"/*; do
        name=${program##*/}
        [[ $name == sudo || -e $tools/$name ]] || ln -s "$program" "$tools/$name"
      done
    done
    rm -f "$tools/dpkg-query"
    printf '#!/bin/sh\nexit 1\n' >"$tools/dpkg-query"
    chmod 755 "$tools" "$tools/dpkg-query"
    runner=()
    if [[ $(id -u) -eq 0 ]]; then
      command -v setpriv >/dev/null || { echo "skipped: needs setpriv to run as another user"; exit 77; }
      runner=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
    fi
    status=0
    out=$("${runner[@]}" env PATH="$tools" HOME=/nonexistent "$copy/dev.sh" play --version 2>&1) ||
      status=$?
    [[ $status -ne 0 ]] || fail "./dev.sh went on without its packages: $out"
    grep -q "sudo" <<<"$out" && fail "it tried sudo: $out"
    grep -Eq '^  apt-get update && apt-get install -y --no-install-recommends build-essential cmake' \
      <<<"$out" || fail "no apt-get line for root: $out"
    ;;
  *)
    fail "unknown case $case_name"
    ;;
esac
echo "ok: $case_name"
