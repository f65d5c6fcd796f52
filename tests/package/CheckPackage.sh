#!/usr/bin/env bash
# Makes the Debian package from a build and checks it as a distribution would: the desktop entry
# and the AppStream data valid, lintian without errors, and every file in place and working.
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
)
for size in 16 24 32 48 64 128 256; do
    expected+=("usr/share/icons/hicolor/${size}x${size}/apps/fendrel.png")
done
for file in "${expected[@]}"; do
    [ -f "$work/root/$file" ] || { echo "the package lacks $file" >&2; exit 1; }
done
[ "$("$work/root/usr/bin/fendrel-cli" --version)" = "fendrel-cli 1.0.0" ]
man -l "$work/root/usr/share/man/man1/fendrel-cli.1.gz" | grep -q "EXIT STATUS"
echo "$(basename "$deb"): whole, and lintian finds no error"
