#!/usr/bin/env bash
# Makes the Windows ZIP of a build and checks that it holds both programs and the README.
#   CheckZip.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cpack --config "$build/CPackConfig.cmake" -G ZIP -B "$work" > "$work/cpack.log"
zip=$(ls "$work"/*.zip)
listing=$(cd "$work" && cmake -E tar tf "$zip")
for wanted in bin/fendrel.exe bin/fendrel-cli.exe README.md; do
    if ! grep -q "/$wanted\$" <<< "$listing"; then
        echo "the ZIP lacks $wanted:"
        echo "$listing"
        exit 1
    fi
done
