#!/bin/sh
# The real program in a real X server, driven by keys as a person drives it:
# calculate 100 DEM, copy a row through the clipboard, switch the language,
# quit, and find the language again at the next start. Run by with_xvfb.sh
# inside dbus-run-session. Screenshots go to $ARTIFACTS.
set -u
. "$(dirname "$0")/../checks.sh"
app=$1
ARTIFACTS=${ARTIFACTS:-$(mktemp -d)}
mkdir -p "$ARTIFACTS"
config=$(mktemp -d)
here=$(dirname "$0")
export XDG_CONFIG_HOME="$config" QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 LC_ALL=C.UTF-8
keys() { xdotool key --clearmodifiers --delay 80 "$@"; sleep 0.3; }

start() {
    "$app" >"$ARTIFACTS/ambimint.log" 2>&1 &
    pid=$!
    win=$(xdotool search --sync --onlyvisible --name '^Ambimint$' | head -n 1)
    xdotool windowfocus --sync "$win"
    sleep 0.5
}
alive() { kill -0 "$pid" 2>/dev/null && xdotool getwindowname "$win" >/dev/null 2>&1 && echo alive; }

start
xdotool type --delay 60 "100"
keys Tab Down Down Down
keys alt+a
sleep 0.3
check "window alive after Calculate" alive "$(alive)"
import -window root "$ARTIFACTS/calculated.png"

names=$(/usr/bin/python3 "$here/accessible_names.py" ambimint 2>&1)
echo "$names" > "$ARTIFACTS/accessible.txt"
check "accessible Value label" yes "$(echo "$names" | grep -qx 'label|51.1291881196218' && echo yes)"
check "accessible button name" yes "$(echo "$names" | grep -qx 'push button|Calculate' && echo yes)"
check "accessible row selector" yes "$(echo "$names" | grep -qx 'radio button|German Mark (DEM)' && echo yes)"

# Tab to the button, on to the selected row (Euro), Down to ATS, copy.
keys Tab Tab Down
keys ctrl+c
check "clipboard has the ATS value" "703.552967282433" "$(xclip -o -selection clipboard 2>/dev/null)"
keys alt+e r
keys ctrl+c
check "clipboard has the ATS rounded text" "703.55" "$(xclip -o -selection clipboard 2>/dev/null)"

keys alt+l d
check "language stored" yes "$(grep -q '^Language=2' "$config/ambimint.ini" && echo yes)"
import -window root "$ARTIFACTS/german.png"
# Datei > Beenden
keys alt+d b
i=0; while kill -0 "$pid" 2>/dev/null && [ $i -lt 50 ]; do sleep 0.1; i=$((i+1)); done
check "Exit ended the program" gone "$(kill -0 "$pid" 2>/dev/null && echo running || echo gone)"

start
names=$(/usr/bin/python3 "$here/accessible_names.py" ambimint 2>&1)
check "German restored at start" yes "$(echo "$names" | grep -qx 'push button|Berechne' && echo yes)"
check "copy mode restored" yes "$(grep -q '^Copy%20rounded=1' "$config/ambimint.ini" && echo yes)"
import -window root "$ARTIFACTS/restarted.png"
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
rm -rf "$config"
echo "screenshots in $ARTIFACTS"
exit $fail
