#!/bin/sh
# ambimint.exe under wine, driven by keys as a person drives it: calculate
# 100 DEM, copy a row through the clipboard, the invalid-amount report, a
# language stored in the registry, File > Exit, the language again at the
# next start, Help > License, and a value of the wrong type. Run by with_wine_display.sh; WINEPREFIX is the build's own.
# Screenshots go to $ARTIFACTS.
set -u
. "$(dirname "$0")/../checks.sh"
. "$(dirname "$0")/../x11_windows.sh"
app=$1
ARTIFACTS=${ARTIFACTS:-$(mktemp -d)}
mkdir -p "$ARTIFACTS"
key='HKCU\Software\Ambimint v1.0'
# A menu is a window of its own: its letter goes in a call of its own, after
# the half second that lets the menu show.
keys() { xdotool key --clearmodifiers --delay 100 "$@"; sleep 0.5; }
# The type and text of a value: "REG_SZ 2".
stored() { wine reg query "$key" /v "$1" 2>/dev/null | tr -d '\r' | sed -n "s/^ *$1  *\(REG_[A-Z_]*\)  *\(.*\)\$/\1 \2/p"; }

start() { # [program]
    wine "${1:-$app}" >"$ARTIFACTS/ambimint.log" 2>&1 &
    pid=$!
    win=$(first_window 60 --name '^Ambimint$')
    xdotool windowactivate --sync "$win" 2>/dev/null || xdotool windowfocus --sync "$win"
    sleep 1
}
ended() {  # within a minute: a loaded machine ends wine's programs slowly
    i=0; while kill -0 "$pid" 2>/dev/null && [ $i -lt 600 ]; do sleep 0.1; i=$((i+1)); done
    kill -0 "$pid" 2>/dev/null && echo running || echo gone
}

wine reg delete "$key" /f >/dev/null 2>&1
wine reg add 'HKCU\Control Panel\International' /v sDecimal /d . /f >/dev/null 2>&1
start
check "window shown" yes "$([ -n "$win" ] && echo yes)"
xdotool type --delay 80 "100"
keys Tab Down Down Down
keys alt+a
import -window root "$ARTIFACTS/calculated.png" 2>/dev/null
# On to the button, the selected row (Euro), Down to ATS, copy.
keys Tab Tab Down
keys ctrl+c
check "clipboard has the ATS value" "703.552967282433" "$(xclip -o -selection clipboard 2>/dev/null)"
keys alt+e; keys r
keys ctrl+c
check "clipboard has the ATS rounded text" "703.55" "$(xclip -o -selection clipboard 2>/dev/null)"
check "copy mode stored" "REG_SZ 1" "$(stored 'Copy rounded')"

keys alt+m
xdotool type --delay 80 "x"
keys alt+a
report=$(first_window 10 --name '^Error$')
check "invalid-amount report titled Error" yes "$([ -n "$report" ] && echo yes)"
import -window root "$ARTIFACTS/report.png" 2>/dev/null
keys Return
check "report closed by Enter" no "$([ -n "$(visible_windows --name '^Error$')" ] && echo yes || echo no)"

keys alt+l; keys d
check "language stored" "REG_SZ 2" "$(stored Language)"
import -window root "$ARTIFACTS/german.png" 2>/dev/null
keys alt+d; keys b  # Datei > Beenden
check "Exit ended the program" gone "$(ended)"

start
import -window root "$ARTIFACTS/restarted.png" 2>/dev/null
# Only the German menu has a D menu with a B item: the language was restored.
keys alt+d; keys b
check "German restored at start, Datei > Beenden ends it" gone "$(ended)"
check "language still stored" "REG_SZ 2" "$(stored Language)"

# Renamed, in a folder with spaces: Help > License still opens the licence
# beside it, with the desktop's default action for text files.
wine reg delete "$key" /f >/dev/null 2>&1
folder=$(mktemp -d)/"Money Apps"
mkdir -p "$folder"
cp "$app" "$folder/converter.exe"
cp "$(dirname "$app")/ambimint.txt" "$folder/"
start "$folder/converter.exe"
keys alt+h; keys i
viewer=$(first_window 20 --name 'ambimint.*Notepad')
check "licence opened from the program's folder" yes "$([ -n "$viewer" ] && echo yes)"
import -window root "$ARTIFACTS/license.png" 2>/dev/null
[ -n "$viewer" ] && xdotool windowactivate --sync "$viewer" key --clearmodifiers alt+F4
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
rm -rf "$(dirname "$folder")"

# A DWORD where a string belongs: the store's report at start, titled with
# the program's name beside the window, and choosing a language rewrites it.
wine reg add "$key" /v Language /t REG_DWORD /d 2 /f >/dev/null 2>&1
wine "$app" >"$ARTIFACTS/ambimint.log" 2>&1 &
pid=$!
i=0
while [ "$(visible_windows --name '^Ambimint$' | wc -l)" -lt 2 ] && [ $i -lt 100 ]; do sleep 0.2; i=$((i+1)); done
check "wrong type reported at start" 2 "$(visible_windows --name '^Ambimint$' | wc -l)"
import -window root "$ARTIFACTS/wrong-type.png" 2>/dev/null
report=$(visible_windows --name '^Ambimint$' | tail -n 1)  # the later window
xdotool windowactivate --sync "$report" 2>/dev/null
keys Return
check "report closed, the window left" 1 "$(visible_windows --name '^Ambimint$' | wc -l)"
keys alt+l; keys n  # Language > Nederlands
check "language rewritten as a string" "REG_SZ 1" "$(stored Language)"
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
echo "screenshots in $ARTIFACTS"
exit $fail
