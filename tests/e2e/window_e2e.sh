#!/bin/sh
# The real program in a real X server, driven by keys as a person drives it:
# calculate 100 DEM, copy a row through the clipboard, switch the language,
# quit, and find the language again at the next start. Then what only the
# real X server shows: the titles it holds, keys a few milliseconds apart,
# pasted lines, command-line arguments, the licence opener's working folder
# and the names a screen reader reads in each language. Run in a D-Bus
# session under with_xvfb.sh. Screenshots go to $ARTIFACTS.
set -u
. "$(dirname "$0")/../checks.sh"
app=$1
ARTIFACTS=${ARTIFACTS:-$(mktemp -d)}
mkdir -p "$ARTIFACTS"
config=$(mktemp -d)
here=$(dirname "$0")
export XDG_CONFIG_HOME="$config" QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 LC_ALL=C.UTF-8
keys() { xdotool key --clearmodifiers --delay 80 "$@"; sleep 0.3; }
# Keys as fast as a quick typist: each one before the last has been handled.
quick() { xdotool key --delay 5 "$@"; sleep 0.5; }
# True once the command is, trying for up to 5 s: a busy machine may take a
# moment to act on keys just sent.
eventually() { i=0; until "$@"; do [ $i -ge 50 ] && return 1; sleep 0.1; i=$((i+1)); done; }
clipboard() { xclip -o -selection clipboard 2>/dev/null; }
names() { /usr/bin/python3 "$here/accessible_names.py" ambimint "$@" 2>&1; }
has_name() { echo "$names" | grep -qxF "$1" && echo yes; }
title() { xprop -id "$1" _NET_WM_NAME 2>/dev/null | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p'; }
# The first visible window whose title starts with $1, or nothing.
window_named() { timeout 10 xdotool search --sync --onlyvisible --name "^$1" 2>/dev/null | head -n 1; }

# A stand-in for the desktop's opener: notes its folder and its arguments.
opener=$(mktemp -d)
cat > "$opener/xdg-open" <<'OPENER'
#!/bin/sh
pwd > "$OPENED.folder"
printf '%s\n' "$@" > "$OPENED"
OPENER
chmod +x "$opener/xdg-open"
export PATH="$opener:$PATH" OPENED="$opener/opened"

# Started from the root folder, so the program's folder is not the caller's.
start() {
    (cd / && exec "$app" "$@") >>"$ARTIFACTS/ambimint.log" 2>&1 &
    pid=$!
    win=$(window_named 'Ambimint$')
    [ -n "$win" ] && xdotool windowfocus --sync "$win"
    sleep 0.5
}
# A settings folder of its own for the next start.
fresh() {
    XDG_CONFIG_HOME="$config/$1"
    mkdir -p "$XDG_CONFIG_HOME"
}
# Closes the window as a user does (Alt+F4, through the window manager) and
# checks the program ended cleanly: with a sanitizer, a leak fails it.
stop() {
    [ -n "$win" ] && xdotool key --clearmodifiers alt+F4
    i=0; while kill -0 "$pid" 2>/dev/null && [ $i -lt 100 ]; do sleep 0.1; i=$((i+1)); done
    kill "$pid" 2>/dev/null
    wait "$pid"
    check "$1: Alt+F4 ended the program cleanly" 0 "$?"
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
check "language stored" yes "$(eventually grep -q '^Language=2' "$config/ambimint.ini" && echo yes)"
import -window root "$ARTIFACTS/german.png"
# Datei > Beenden
keys alt+d b
i=0; while kill -0 "$pid" 2>/dev/null && [ $i -lt 50 ]; do sleep 0.1; i=$((i+1)); done
check "Exit ended the program" gone "$(kill -0 "$pid" 2>/dev/null && echo running || echo gone)"
wait "$pid"
check "Exit ended the program cleanly" 0 "$?"

start
names=$(/usr/bin/python3 "$here/accessible_names.py" ambimint 2>&1)
check "German restored at start" yes "$(echo "$names" | grep -qx 'push button|Berechne' && echo yes)"
check "copy mode restored" yes "$(grep -q '^Copy%20rounded=1' "$config/ambimint.ini" && echo yes)"
import -window root "$ARTIFACTS/restarted.png"
stop "restart"

# Every title exactly as the window manager reads it.
fresh titles
start
check "main window title" "Ambimint" "$(title "$win")"
xdotool type --delay 60 "x"
keys alt+a
report=$(window_named 'Error')
check "invalid-amount report title" "Error" "$(title "$report")"
keys Return
keys alt+h a
check "English About box title" "About Ambimint" "$(title "$(window_named 'About')")"
keys Return
keys Tab alt+m
xdotool type --delay 60 "1e4931"
keys alt+a
sleep 0.5
overflow=$(xdotool search --onlyvisible --name '^Ambimint' 2>/dev/null | grep -vx "$win" | head -n 1)
check "error report title" "Ambimint" "$(title "$overflow")"
keys Return
keys alt+l d
# The German Help menu is "&?": open Datei, step left to it, then "&Info".
keys alt+d Left i
about=$(window_named 'Info')
check "German About box title" "Info" "$(title "$about")"
keys Return
check "About box closed" "" "$(window_named 'Info')"
stop "titles"

# Mnemonics and menu items finish before the next key is read.
fresh quick
start
xdotool type --delay 60 "5"
quick alt+a ctrl+c
check "Ctrl+C right after Alt+A copies the new result" "5" "$(clipboard)"
keys Tab alt+m
quick 7 alt+a 0
keys ctrl+c
check "a digit right after Alt+A is not calculated" "7" "$(clipboard)"
keys Tab alt+m
xdotool type --delay 60 "1"
keys alt+a
quick alt+k ctrl+c
check "Ctrl+C right after Alt+K copies the new row" "1.95583" "$(clipboard)"
quick alt+e r ctrl+c
check "Ctrl+C right after a menu item follows it" "1.96" "$(clipboard)"
stop "quick keys"

# Pasted amounts lose the line break a copied cell or line ends in, from
# the clipboard by Ctrl+V and from the selection by the middle button; the
# menu bar gives the amount back as it was, not selected.
fresh paste
start
printf '1234\n' | xclip -selection clipboard >/dev/null 2>&1
keys ctrl+v alt+a ctrl+c
check "Ctrl+V of a line" "1234" "$(clipboard)"
keys Tab alt+m BackSpace
printf '42\r\n' | xclip -selection primary >/dev/null 2>&1
edit=$(names --screen | awk -F'|' '$1 == "text" { print $3 + 10, $4 + 10; exit }')
xdotool mousemove $edit click 2
sleep 0.3
keys alt+a ctrl+c
check "middle button paste of a line" "42" "$(clipboard)"
keys Tab alt+m
xdotool type --delay 60 "5"
keys alt Escape
xdotool type --delay 60 "0"
keys alt+a ctrl+c
check "Alt, Esc: the next key adds to the amount" "50" "$(clipboard)"
stop "paste"

# No argument changes anything: not the layout, not the style, not the
# title, not the window's class, not the platform.
fresh arguments
start
plain_extents=$(names --extents)
plain_class=$(xprop -id "$win" WM_CLASS 2>/dev/null)
stop "plain start"
sheet="$config/sheet.qss"
echo 'QMenuBar::item { padding: 0 40px; } QPushButton { min-height: 60px; }' > "$sheet"
start -reverse -stylesheet "$sheet" -qwindowtitle Other -name other -platform offscreen
check "window shown with arguments" yes "$([ -n "$win" ] && echo yes)"
check "title with arguments" "Ambimint" "$(title "$win")"
check "window class with arguments" "$plain_class" "$(xprop -id "$win" WM_CLASS 2>/dev/null)"
argument_extents=$(names --extents)
check "layout with arguments" "$plain_extents" "$argument_extents"
check "menu reads left to right" yes \
    "$(echo "$argument_extents" | awk -F'|' '$1 == "menu item" && $2 == "File" { f = $3 } $1 == "menu item" && $2 == "Help" { h = $3 } END { if (f < h) print "yes" }')"
stop "arguments"

# Help > License: the opener starts in the program's folder.
fresh licence
start
keys alt+h i
i=0; while [ ! -s "$OPENED" ] && [ $i -lt 50 ]; do sleep 0.1; i=$((i+1)); done
folder=$(cd "$(dirname "$app")" && pwd -P)
check "opener's working folder" "$folder" "$(cat "$OPENED.folder" 2>/dev/null)"
check "opener's argument" "file://$folder/ambimint.txt" "$(cat "$OPENED" 2>/dev/null)"
check "window alive after License" alive "$(alive)"
stop "licence"

# A screen reader reads the captions without their markers, in every
# language, one DEM row caption with two markers among them.
fresh names
start
for language in "English|alt+l e|German Mark (DEM)" "Dutch|alt+l n|Duitse Mark (DEM)" \
                "German|alt+t d|Deutsche Mark (DEM)" "French|alt+s r|Mark allemand (DEM)"; do
    name=${language%%|*}
    rest=${language#*|}
    keys ${rest%%|*}
    names=$(names)
    echo "$names" > "$ARTIFACTS/accessible-$name.txt"
    check "$name DEM selector" yes "$(has_name "radio button|${rest#*|}")"
    check "$name names without markers" "" "$(echo "$names" | grep -F '&')"
done
check "French amount label" yes "$(has_name 'label|Montant')"
check "French button" yes "$(has_name 'push button|Calculer')"
stop "names"

rm -rf "$config" "$opener"
echo "screenshots in $ARTIFACTS"
exit $fail
