#!/usr/bin/env bash
# The packaged MIME type: a demo is known by its first line whatever its name, and by *.demo;
# other text is not. Runs on a private copy of the shared MIME database; skipped (77) without
# update-mime-database and gio.
set -euo pipefail
top=$1
for tool in update-mime-database gio; do
  command -v "$tool" >/dev/null || { echo "no $tool: skipped"; exit 77; }
done
[ -f /usr/share/mime/packages/freedesktop.org.xml ] || { echo "no shared MIME database"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/mime/packages"
cp /usr/share/mime/packages/freedesktop.org.xml "$work/mime/packages/"
cp "$top/packaging/io.github.tangleburr.Tangleburr.mime.xml" \
   "$work/mime/packages/io.github.tangleburr.Tangleburr.xml"
update-mime-database "$work/mime" >/dev/null 2>&1
type_of() {
  XDG_DATA_DIRS=$work XDG_DATA_HOME=$work gio info -a standard::content-type "$1" |
    sed -n 's/^ *standard::content-type: //p'
}
cp "$top/tests/cli/demos/steering.demo" "$work/run-without-a-suffix"
cp "$top/tests/cli/demos/steering.demo" "$work/named.demo"
printf 'just text\n' > "$work/plain"
status=0
for case in "run-without-a-suffix application/x-tangleburr-demo" \
            "named.demo application/x-tangleburr-demo" "plain text/plain"; do
  read -r name wanted <<<"$case"
  got=$(type_of "$work/$name")
  if [ "$got" != "$wanted" ]; then
    echo "FAIL $name: $got, not $wanted"
    status=1
  fi
done
desktop-file-validate "$top/packaging/io.github.tangleburr.Tangleburr.Watch.desktop" 2>/dev/null ||
  { command -v desktop-file-validate >/dev/null && { echo "FAIL the viewer's desktop entry"; status=1; }; }
exit $status
