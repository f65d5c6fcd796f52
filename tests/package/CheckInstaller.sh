#!/usr/bin/env bash
# Makes the Windows installer of a build and checks it under wine, in a fresh wine folder of its
# own: a 64-bit installer that asks for no administrator rights, installed silently (/S) for the
# current user; its files, Start menu entry and registry entries ("Apps & features", "Open with
# Fendrel", "Cut into pieces with Fendrel"); the installed fendrel.exe started with a piece and
# with a file, and fendrel-cli.exe run; then the silent uninstall, after which the wine folder
# holds what it held before the install. Every wine command has a time limit.
#   CheckInstaller.sh BUILD_DIR STARTED_PROGRAM_EXE
set -euo pipefail
build=$1
startedProgram=$2
work=$(mktemp -d)
export WINEPREFIX="$work/wine" WINEDEBUG=-all
# No Mono or Gecko installer to offer, and no menu entries or file types written into the desktop
# of the machine that runs the test.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
finish() {
    timeout 30 wineserver --kill 2>/dev/null || true
    rm -rf "$work"
}
trap finish EXIT

fail() {
    echo "$*" >&2
    exit 1
}
# A command that must end within the given seconds.
bounded() {
    local seconds=$1
    shift
    timeout --kill-after=10 "$seconds" "$@"
}
# Waits until every program in the wine folder has ended and the registry is on disk.
settle() { bounded 120 wineserver --wait; }
# A Windows path as wine's programs print it, without the line's carriage return.
windowsText() { bounded 60 "$@" | tr -d '\r'; }

# What the wine folder holds: its files and folders, and the user's registry without wine's own
# keys and without the times of change.
snapshot() {
    settle
    (cd "$WINEPREFIX/drive_c" && find . -printf '%y %P\n' | sort)
    awk '/^\[/ { own = /^\[Software\\\\Wine\\\\/; sub(/\] [0-9]+$/, "]") } /^#time=/ { next } !own' \
        "$WINEPREFIX/user.reg"
}

# The data of value $2 ("(Default)" for the key's own) of key $1 under HKEY_CURRENT_USER, as
# reg query printed it into $registry; fails when there is no such value.
value() {
    KEY="HKEY_CURRENT_USER\\$1" PREFIX="    $2    " awk '
        $0 == ENVIRON["KEY"] { inside = 1; next }
        /^HKEY_/ { inside = 0 }
        inside && index($0, ENVIRON["PREFIX"]) == 1 {
            data = substr($0, length(ENVIRON["PREFIX"]) + 1)
            sub(/^REG_[A-Z_]+    /, "", data)
            print data
            found = 1
            exit
        }
        END { exit !found }' <<< "$registry"
}
expectValue() {
    local data
    data=$(value "$1" "$2") || fail "the install wrote no value $2 in HKEY_CURRENT_USER\\$1"
    [ "$data" = "$3" ] || fail "HKEY_CURRENT_USER\\$1 $2 is $data, not $3"
}

# The installer, beside the ZIP: 64-bit, and without a request for administrator rights (no UAC).
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
cpack --config "$build/CPackConfig.cmake" -G NSIS -B "$work/package" > "$work/cpack.log" 2>&1 ||
    fail "cpack could not make the installer: $(cat "$work/cpack.log")"
setup="$work/package/Fendrel-$version-setup.exe"
[ -f "$setup" ] || fail "no Fendrel-$version-setup.exe but: $(ls "$work/package")"
kind=$(file -b "$setup")
[[ $kind == "PE32+ executable (GUI) x86-64"* ]] || fail "not a 64-bit installer: $kind"
grep -aq 'requestedExecutionLevel level="asInvoker"' "$setup" || fail "the installer asks for administrator rights"

bounded 300 wineboot --init
before=$(snapshot)

# The silent install, for the current user.
bounded 180 wine "$setup" /S || fail "the silent install failed"
settle
localAppData=$(windowsText wine cmd /c echo %LOCALAPPDATA%)
appData=$(windowsText wine cmd /c echo %APPDATA%)
installedAt="$localAppData\\Programs\\Fendrel"
program="$installedAt\\bin\\fendrel.exe"
installed=$(windowsText winepath -u "$installedAt")
expectedFiles=$'./README.md\n./Uninstall.exe\n./bin/fendrel-cli.exe\n./bin/fendrel.exe'
files=$(cd "$installed" && find . -type f | sort)
[ "$files" = "$expectedFiles" ] || fail "installed in $installedAt: $files"
shortcut="$(windowsText winepath -u "$appData\\Microsoft\\Windows\\Start Menu\\Programs")/Fendrel.lnk"
[ -f "$shortcut" ] || fail "no Start menu entry Fendrel.lnk"
grep -qxF "$program" <<< "$(strings -a "$shortcut")" || fail "the Start menu entry does not lead to $program"

registry=$(windowsText wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Fendrel' /s)
registry+=$'\n'$(windowsText wine reg query 'HKCU\Software\Classes' /s)
uninstallKey='Software\Microsoft\Windows\CurrentVersion\Uninstall\Fendrel'
expectValue "$uninstallKey" DisplayName Fendrel
expectValue "$uninstallKey" DisplayVersion "$version"
expectValue "$uninstallKey" Publisher Quillmoor
expectValue "$uninstallKey" DisplayIcon "$program,0"
expectValue "$uninstallKey" InstallLocation "$installedAt"
expectValue "$uninstallKey" UninstallString "\"$installedAt\\Uninstall.exe\""
expectValue "$uninstallKey" QuietUninstallString "\"$installedAt\\Uninstall.exe\" /S"
openCommand="\"$program\" \"%1\""
expectValue 'Software\Classes\SystemFileAssociations\.001\shell\Fendrel.Join' '(Default)' 'Open with Fendrel'
expectValue 'Software\Classes\SystemFileAssociations\.001\shell\Fendrel.Join\command' '(Default)' "$openCommand"
expectValue 'Software\Classes\.001\OpenWithProgids' Fendrel.Piece ''
expectValue 'Software\Classes\Fendrel.Piece\shell\open\command' '(Default)' "$openCommand"
expectValue 'Software\Classes\*\shell\Fendrel.Split' '(Default)' 'Cut into pieces with Fendrel'
expectValue 'Software\Classes\*\shell\Fendrel.Split\command' '(Default)' "$openCommand"
# Wine's own list of installed programs, its "Apps & features", lists it.
grep -q '|||Fendrel$' <<< "$(windowsText wine uninstaller --list)" || fail "wine's list of installed programs lacks Fendrel"
# Nothing for all users.
! grep -qi fendrel "$WINEPREFIX/system.reg" || fail "the install wrote into HKEY_LOCAL_MACHINE"

# The installed programs run: fendrel.exe started as "Open with Fendrel" starts it.
[ "$(windowsText wine "$installed/bin/fendrel-cli.exe" --version)" = "fendrel-cli $version" ] ||
    fail "the installed fendrel-cli.exe does not run"
FENDREL_EXE="$program" bounded 300 wine "$startedProgram" --gtest_filter='StartedProgram.StartedWith*' ||
    fail "the installed fendrel.exe did not open the pages of the files named on its command line"
settle

# The silent uninstall. It runs from a copy of itself in the temporary folder, so that it can
# remove its own file, and asks for that copy to be removed at the next start of Windows, which
# wineboot --restart stands for; NSIS leaves the empty folder the copy was in.
bounded 180 wine "$installed/Uninstall.exe" /S || fail "the silent uninstall failed"
settle
bounded 120 wineboot --restart
after=$(snapshot)
leftOver=$(diff <(echo "$before") <(echo "$after") | grep -v '^> d users/[^/]*/Temp/~nsu[^/]*\.tmp$' |
    grep '^[<>]' || true)
[ -z "$leftOver" ] || fail "the uninstall did not leave the wine folder as before the install:
$leftOver"
! grep -qi fendrel "$WINEPREFIX/system.reg" || fail "HKEY_LOCAL_MACHINE names Fendrel after the uninstall"
echo "$(basename "$setup"): installed, run and uninstalled cleanly under wine"
