#!/usr/bin/env bash
# Makes the Debian package from a build and checks it as a distribution would: the desktop entry
# and the AppStream data valid, lintian without errors, and every file in place and working; and
# as a desktop would: a first piece (.001) typed as the package's own type once its file joins the
# system's shared-mime-info database, Fendrel offered for it, and the file handed to the program.
#   CheckPackage.sh SOURCE_FOLDER BUILD_FOLDER
set -euo pipefail
source=$1
build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

desktop-file-validate "$source/resources/fendrel.desktop"
appstreamcli validate --no-net "$source/resources/com.quillmoor.fendrel.metainfo.xml"

(cd "$build" && cpack -G DEB -B "$work/package" >/dev/null)
deb=$(echo "$work"/package/fendrel_*.deb)
lintian --fail-on error "$deb"

dpkg -x "$deb" "$work/root"
expected=(
    usr/bin/fendrel
    usr/bin/fendrel-cli
    usr/share/applications/fendrel.desktop
    usr/share/metainfo/com.quillmoor.fendrel.metainfo.xml
    usr/share/man/man1/fendrel-cli.1.gz
    usr/share/man/man1/fendrel.1.gz
    usr/share/doc/fendrel/copyright
    usr/share/mime/packages/fendrel.xml
)
for size in 16 24 32 48 64 128 256; do
    expected+=("usr/share/icons/hicolor/${size}x${size}/apps/fendrel.png")
done
for file in "${expected[@]}"; do
    [ -f "$work/root/$file" ] || { echo "the package lacks $file" >&2; exit 1; }
done
[ "$("$work/root/usr/bin/fendrel-cli" --version)" = "fendrel-cli 1.0.0" ]
man -l "$work/root/usr/share/man/man1/fendrel-cli.1.gz" | grep -q "EXIT STATUS"

# The desktop: the system's types with the package's added, as shared-mime-info's trigger makes
# them on install, and the package's desktop entry; a stand-in fendrel notes what it is given.
share="$work/desktop/share"
mkdir -p "$share/mime/packages" "$share/applications" "$work/desktop/bin"
cp /usr/share/mime/packages/*.xml "$work/root/usr/share/mime/packages/fendrel.xml" "$share/mime/packages/"
update-mime-database "$share/mime"
cp "$work/root/usr/share/applications/fendrel.desktop" "$share/applications/"
update-desktop-database "$share/applications" > /dev/null
printf '#!/bin/sh\nprintf "%%s\\n" "$@" > "%s"\n' "$work/desktop/given" > "$work/desktop/bin/fendrel"
chmod +x "$work/desktop/bin/fendrel"
head -c 100 /dev/urandom > "$work/holiday.avi.001"
head -c 100 /dev/urandom > "$work/archive.7z.001"
desktop() {
    env XDG_DATA_DIRS="$share" XDG_DATA_HOME="$work/desktop/home" XDG_CONFIG_HOME="$work/desktop/config" \
        PATH="$work/desktop/bin:$PATH" timeout 30 "$@"
}
typeOf() { desktop gio info -a standard::content-type "$1" | sed -n 's/^ *standard::content-type: //p'; }
[ "$(typeOf "$work/holiday.avi.001")" = application/x-fendrel-piece ] || {
    echo "a first piece is typed as $(typeOf "$work/holiday.avi.001")" >&2; exit 1; }
# 7-Zip's first volume keeps its own, longer pattern.
[ "$(typeOf "$work/archive.7z.001")" = application/x-7z-compressed ] || {
    echo "a 7-Zip volume is typed as $(typeOf "$work/archive.7z.001")" >&2; exit 1; }
grep -q "fendrel.desktop" <<< "$(desktop gio mime application/x-fendrel-piece)" || {
    echo "no program is offered for a first piece" >&2; exit 1; }
desktop gio launch "$share/applications/fendrel.desktop" "$work/holiday.avi.001"
for _ in $(seq 50); do [ -s "$work/desktop/given" ] && break; sleep 0.1; done
[ "$(cat "$work/desktop/given" 2>/dev/null)" = "$work/holiday.avi.001" ] || {
    echo "the desktop entry did not hand the file to fendrel" >&2; exit 1; }
echo "$(basename "$deb"): whole, lintian finds no error, and a first piece opens with fendrel"
