#!/bin/sh
# The installer as a user meets it, under wine: a quiet per-user install, the
# window started from its Start menu shortcut calculates, the next version
# upgrades it in place, removal takes every file and keeps the settings.
# Usage (by with_wine_display.sh): installer_wine.sh MSI VERSION NEXT_MSI NEXT_VERSION
set -u
. "$(dirname "$0")/../checks.sh"
. "$(dirname "$0")/../x11_windows.sh"
msi=$1 version=$2 next_msi=$3 next_version=$4
ARTIFACTS=${ARTIFACTS:-$(mktemp -d)}
mkdir -p "$ARTIFACTS"
# No menu entries on the host for the shortcuts wine makes.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-};winemenubuilder.exe=d"
settings='HKCU\Software\Ambimint v1.0'
user_dir=$(wine cmd /c echo %USERPROFILE% 2>/dev/null | tr -d '\r')
unix() { winepath -u "$1" 2>/dev/null | tr -d '\r'; }
programs=$(unix "$user_dir\\AppData\\Local\\Programs\\Ambimint")
shortcut_win="$user_dir\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Ambimint.lnk"
shortcut=$(unix "$shortcut_win")
keys() { xdotool key --clearmodifiers --delay 100 "$@"; sleep 0.5; }
# The product's entries under installed programs: "NAME|VERSION|PUBLISHER|KIB" a line.
entries() {
    wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null | tr -d '\r' |
    awk '/^HKEY/ {if (n == "Ambimint") print n "|" v "|" p "|" (s > 1000 ? "sized" : s); n = v = p = s = ""}
         $1 == "DisplayName" {sub(/^ *DisplayName +REG_SZ +/, ""); n = $0}
         $1 == "DisplayVersion" {v = $3} $1 == "Size" {s = $3} $1 == "Publisher" {sub(/^ *Publisher +REG_SZ +/, ""); p = $0}
         END {if (n == "Ambimint") print n "|" v "|" p "|" (s > 1000 ? "sized" : s)}'
}
installed_files() { (cd "$programs" 2>/dev/null && ls | sort | tr '\n' ' '); }

wine reg delete "$settings" /f >/dev/null 2>&1
wine msiexec /i "$(winepath -w "$msi" | tr -d '\r')" /qn
check "installed quietly" 0 $?
check "the programs and the licence in the user's programs folder" \
      "ambimint-convert.exe ambimint.exe ambimint.txt " "$(installed_files)"
check "a Start menu shortcut" yes "$([ -f "$shortcut" ] && echo yes)"
check "one entry under installed programs" "Ambimint|$version|The Ambimint Project|sized" "$(entries)"
icon=$(wine reg query 'HKCU\Software\Microsoft\Installer\Products' /s 2>/dev/null | tr -d '\r' |
       sed -n 's/^ *ProductIcon *REG_SZ *//p' | head -n 1)
check "the entry has the program's icon" yes "$([ -s "$(unix "$icon")" ] && echo yes)"

# Through the shortcut, as the Start menu starts it.
wine start "$shortcut_win" >"$ARTIFACTS/installed.log" 2>&1
win=$(first_window 60 --name '^Ambimint$')
check "the shortcut starts the window" yes "$([ -n "$win" ] && echo yes)"
if [ -n "$win" ]; then
    xdotool windowactivate --sync "$win" 2>/dev/null || xdotool windowfocus --sync "$win"
    sleep 1
    xdotool type --delay 80 "100"
    keys Tab Down Down Down
    keys alt+a
    keys Tab Tab Down
    keys ctrl+c
    check "the installed window calculates 100 DEM in ATS" "703.552967282433" \
          "$(xclip -o -selection clipboard 2>/dev/null)"
    import -window root "$ARTIFACTS/installed.png" 2>/dev/null
    keys alt+f; keys x
fi
wine reg add "$settings" /v Language /d 2 /f >/dev/null 2>&1
i=0; while [ -n "$(visible_windows --name '^Ambimint$')" ] && [ $i -lt 100 ]; do sleep 0.2; i=$((i+1)); done

wine msiexec /i "$(winepath -w "$next_msi" | tr -d '\r')" /qn
check "the next version installed quietly" 0 $?
check "upgraded in place: one entry, the new version" "Ambimint|$next_version|The Ambimint Project|sized" "$(entries)"
check "the same files after the upgrade" "ambimint-convert.exe ambimint.exe ambimint.txt " "$(installed_files)"

wine msiexec /x "$(winepath -w "$next_msi" | tr -d '\r')" /qn
check "removed quietly" 0 $?
check "no entry left" "" "$(entries)"
check "no file left" no "$([ -e "$programs" ] || [ -e "$shortcut" ] && echo yes || echo no)"
check "the settings kept" "REG_SZ 2" \
      "$(wine reg query "$settings" /v Language 2>/dev/null | tr -d '\r' | sed -n 's/^ *Language  *\(REG_[A-Z_]*\)  *\(.*\)$/\1 \2/p')"
wine reg delete "$settings" /f >/dev/null 2>&1
exit $fail
