#!/bin/sh
# The real program in a real X server, driven by keys as a person drives it:
# calculate 100 DEM, copy a row through the clipboard, switch the language,
# quit, and find the language again at the next start. Then what only the
# real X server shows: the titles it holds, keys a few milliseconds apart,
# pasted lines, command-line arguments, the licence opener's working folder
# and what a screen reader hears in each language. Run in a D-Bus session
# under with_xvfb.sh. Screenshots go to $ARTIFACTS.
# Nothing here trusts a pause: after keys the script waits for the state they
# lead to (a window with the focus, a clipboard text, an amount, a name a
# screen reader reads), for up to a minute each, so a loaded machine makes
# the test slower, never wrong. Keys for one window are handled in the order
# sent; only a change of window (a dialog opening or closing) is waited for.
set -u
. "$(dirname "$0")/../checks.sh"
. "$(dirname "$0")/../x11_windows.sh"
app=$1
ARTIFACTS=${ARTIFACTS:-$(mktemp -d)}
mkdir -p "$ARTIFACTS"
config=$(mktemp -d)
here=$(dirname "$0")
export XDG_CONFIG_HOME="$config" QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 LC_ALL=C.UTF-8
keys() { xdotool key --clearmodifiers --delay 80 "$@"; }
# Keys as fast as a quick typist: each one before the last has been handled.
quick() { xdotool key --delay 5 "$@"; }
# True once the command is, trying for up to a minute.
eventually() {
    deadline=$(( $(date +%s) + 60 ))
    until "$@"; do [ "$(date +%s)" -ge "$deadline" ] && return 1; sleep 0.1; done
}
clipboard() { xclip -o -selection clipboard 2>/dev/null; }
# Empties the clipboard, so that the next copy is seen arriving.
forget_clipboard() { printf '(nothing copied)' | xclip -selection clipboard >/dev/null 2>&1; }
is_copied() { [ "$(clipboard)" = "$1" ]; }
# The clipboard once it holds $1, or what it holds when that never comes.
copied() { eventually is_copied "$1"; clipboard; }
names() { /usr/bin/python3 "$here/accessible_names.py" ambimint "$@" 2>&1; }
has_name() { echo "$names" | grep -qxF "$1" && echo yes; }
# Reads the listing (options $2) into $names until a line is all of $1;
# $heard says whether one came. Not in a subshell, so $names stays set.
hears() { if eventually hears_now "$@"; then heard=yes; else heard=no; fi; }
hears_now() { names=$(names ${2:-}); echo "$names" | grep -qxF "$1"; }
focus_on_amount() { [ "$(names --focus | cut -d'|' -f1)" = text ]; }
# The amount box's text, as a screen reader reads it.
amount_text() { names --details | awk -F'|' '$1 == "text" { print $5; exit }'; }
amount_is() { [ "$(amount_text)" = "$1" ]; }
typed() { eventually amount_is "$1" && echo yes; }
title() { xprop -id "$1" _NET_WM_NAME 2>/dev/null | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p'; }
# The first visible window whose title starts with $1, once it has the focus.
window_named() {
    found=$(first_window 60 --name "^$1")
    [ -n "$found" ] && eventually has_focus "$found"
    echo "$found"
}
has_focus() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }
no_window_named() { [ -z "$(visible_windows --name "^$1")" ]; }
# Waits for the window titled $1 to close and the focus to come back to the
# main window; "closed" then.
closed() { eventually no_window_named "$1" && eventually has_focus "$win" && echo closed; }
running() { kill -0 "$pid" 2>/dev/null; }
shown_windows() { visible_windows --pid "$pid" | wc -l; }
more_windows_than() { [ "$(shown_windows)" -gt "$1" ]; }
# A menu is a window of its own: its item's letter goes once it shows.
menu() { # menu key, item letter
    menu_before=$(shown_windows)
    keys "$1"
    eventually more_windows_than "$menu_before"
    keys "$2"
}
ended() { ! running; }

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
# Ready once the window is shown and has run its activation steps: the
# amount box has the focus and the list shows its first item.
start() {
    (cd / && exec "$app" "$@") >>"$ARTIFACTS/ambimint.log" 2>&1 &
    pid=$!
    win=$(first_window 60 --name '^Ambimint$')
    [ -n "$win" ] && xdotool windowfocus --sync "$win"
    eventually focus_on_amount && eventually hears_now 'combo box|Euro' || echo "the window did not become ready"
}
# A settings folder of its own for the next start.
fresh() {
    XDG_CONFIG_HOME="$config/$1"
    mkdir -p "$XDG_CONFIG_HOME"
}
# Closes the window as a user does (Alt+F4, through the window manager) and
# checks the program ended cleanly: with a sanitizer, a leak fails it.
stop() {
    [ -n "$win" ] && eventually has_focus "$win" && xdotool key --clearmodifiers alt+F4
    eventually ended
    kill "$pid" 2>/dev/null
    wait "$pid"
    check "$1: Alt+F4 ended the program cleanly" 0 "$?"
}
alive() { running && xdotool getwindowname "$win" >/dev/null 2>&1 && echo alive; }

start
# Once the window manager has the icon, no image plugin (nor libjpeg) has
# been loaded on the way: the icon is read as PNG by name, and the menu
# bar's overflow button reads its image only when it shows.
has_icon() { xprop -id "$win" _NET_WM_ICON 2>/dev/null | grep -qF 'Icon (16 x 16)'; }
check "the window manager has the icon" yes "$(eventually has_icon && echo yes)"
check "no image plugin loaded at start" "" "$(grep -o '[^/]*/imageformats/[^ ]*\|libjpeg[^ ]*' "/proc/$pid/maps" | sort -u)"
xdotool type --delay 60 "100"
keys Tab Down Down Down
hears 'combo box|DEM'
check "the list shows DEM" yes "$heard"
keys alt+a
hears 'label|51.1291881196218'
check "accessible Value label" yes "$heard"
check "window alive after Calculate" alive "$(alive)"
import -window root "$ARTIFACTS/calculated.png"
# The window alone, as the AppStream metadata shows it (data/screenshots/).
import -window "$win" "$ARTIFACTS/screenshot.png"
echo "$names" > "$ARTIFACTS/accessible.txt"
check "accessible button name" yes "$(has_name 'push button|Calculate')"
check "accessible row selector" yes "$(has_name 'radio button|German Mark (DEM)')"

# Tab to the button, on to the selected row (Euro), Down to ATS, copy.
keys Tab Tab Down
hears 'radio button|Austrian Schilling (ATS)' --focus
check "Down selects ATS" yes "$heard"
forget_clipboard
keys ctrl+c
check "clipboard has the ATS value" "703.552967282433" "$(copied 703.552967282433)"
menu alt+e r
check "copy mode stored" yes "$(eventually grep -q '^Copy%20rounded=1' "$config/ambimint.ini" && echo yes)"
forget_clipboard
keys ctrl+c
check "clipboard has the ATS rounded text" "703.55" "$(copied 703.55)"

menu alt+l d
check "language stored" yes "$(eventually grep -q '^Language=2' "$config/ambimint.ini" && echo yes)"
hears 'push button|Berechne'
check "German shown" yes "$heard"
import -window root "$ARTIFACTS/german.png"
# Datei > Beenden
menu alt+d b
check "Exit ended the program" gone "$(eventually ended && echo gone || echo running)"
wait "$pid"
check "Exit ended the program cleanly" 0 "$?"

start
hears 'push button|Berechne'
check "German restored at start" yes "$heard"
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
check "invalid-amount report closed" closed "$(closed 'Error')"
menu alt+h a
check "English About box title" "About Ambimint" "$(title "$(window_named 'About')")"
keys Return
check "English About box closed" closed "$(closed 'About')"
keys Tab alt+m
xdotool type --delay 60 "1e4931"
check "a huge amount typed" yes "$(typed 1e4931)"
keys alt+a
second_window() {
    overflow=$(visible_windows --name '^Ambimint' | grep -vx "$win" | head -n 1)
    [ -n "$overflow" ] && has_focus "$overflow"
}
eventually second_window
check "error report title" "Ambimint" "$(title "$overflow")"
keys Return
check "error report closed" yes "$(eventually has_focus "$win" && echo yes)"
menu alt+l d
hears 'push button|Berechne'
check "German shown" yes "$heard"
# The German Help menu is "&?": open Datei, step left to it, then "&Info".
keys alt+d Left i
check "German About box title" "Info" "$(title "$(window_named 'Info')")"
keys Return
check "About box closed" closed "$(closed 'Info')"
stop "titles"

# Mnemonics and menu items finish before the next key is read.
fresh quick
start
xdotool type --delay 60 "5"
check "5 typed" yes "$(typed 5)"
forget_clipboard
quick alt+a ctrl+c
check "Ctrl+C right after Alt+A copies the new result" "5" "$(copied 5)"
keys Tab alt+m
quick 7 alt+a 0
check "the digit after Alt+A typed" yes "$(typed 70)"
forget_clipboard
keys ctrl+c
check "a digit right after Alt+A is not calculated" "7" "$(copied 7)"
keys Tab alt+m
xdotool type --delay 60 "1"
check "1 typed" yes "$(typed 1)"
keys alt+a
hears 'label|1.95583'
check "1 euro calculated" yes "$heard"
forget_clipboard
quick alt+k ctrl+c
check "Ctrl+C right after Alt+K copies the new row" "1.95583" "$(copied 1.95583)"
forget_clipboard
# The menu is a window of its own: keys sent before it shows go elsewhere.
windows_before=$(shown_windows)
quick alt+e
eventually more_windows_than "$windows_before"
quick r ctrl+c
check "Ctrl+C right after a menu item follows it" "1.96" "$(copied 1.96)"
stop "quick keys"

# Pasted amounts lose the line break a copied cell or line ends in, from
# the clipboard by Ctrl+V and from the selection by the middle button; the
# menu bar gives the amount back as it was, not selected.
fresh paste
start
printf '1234\n' | xclip -selection clipboard >/dev/null 2>&1
keys ctrl+v
check "Ctrl+V of a line: the amount" yes "$(typed 1234)"
forget_clipboard
keys alt+a ctrl+c
check "Ctrl+V of a line" "1234" "$(copied 1234)"
keys Tab alt+m BackSpace
check "amount emptied" yes "$(typed '')"
printf '42\r\n' | xclip -selection primary >/dev/null 2>&1
edit=$(names --screen | awk -F'|' '$1 == "text" { print $3 + 10, $4 + 10; exit }')
xdotool mousemove $edit click 2
check "middle button paste: the amount" yes "$(typed 42)"
forget_clipboard
keys alt+a ctrl+c
check "middle button paste of a line" "42" "$(copied 42)"
keys Tab alt+m
xdotool type --delay 60 "5"
keys alt Escape
xdotool type --delay 60 "0"
check "Alt, Esc: the amount" yes "$(typed 50)"
forget_clipboard
keys alt+a ctrl+c
check "Alt, Esc: the next key adds to the amount" "50" "$(copied 50)"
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
menu alt+h i
opened() { [ -s "$OPENED" ] && [ -s "$OPENED.folder" ]; }
eventually opened
folder=$(cd "$(dirname "$app")" && pwd -P)
check "opener's working folder" "$folder" "$(cat "$OPENED.folder" 2>/dev/null)"
check "opener's argument" "file://$folder/ambimint.txt" "$(cat "$OPENED" 2>/dev/null)"
check "window alive after License" alive "$(alive)"
stop "licence"

# What a screen reader hears, in every language: the captions without their
# markers (one DEM caption has two), and after a Calculate (100 euros) each
# row's selector with the row's value and rounded text, each result with its
# row and column heading, and the currency list by what it is. A change of
# language and the next Calculate keep them current.
fresh names
start
xdotool type --delay 60 "100"
check "100 typed" yes "$(typed 100)"
keys alt+a
hears 'label|195.583'
check "100 euros calculated" yes "$heard"
for language in "English/alt+l e/German Mark (DEM)/Value 195.583; rounded 195.58/Value/Currency of the amount" \
                "Dutch/alt+l n/Duitse Mark (DEM)/Waarde 195.583; afgerond 195.58/Waarde/Munteenheid van het bedrag" \
                "German/alt+t d/Deutsche Mark (DEM)/Wert 195.583; abgerundet 195.58/Wert/Münzeinheit des Betrags" \
                "French/alt+s r/Mark allemand (DEM)/Valeur 195.583 ; arrondie 195.58/Valeur/Unité monétaire du montant"; do
    IFS=/ read -r name menu dem results value list <<LANGUAGE
$language
LANGUAGE
    keys $menu
    hears "radio button|$dem|$results|" --details
    check "$name DEM selector with its value and rounded text" yes "$heard"
    echo "$names" > "$ARTIFACTS/accessible-$name.txt"
    check "$name DEM value labelled by its row and column" yes "$(has_name "label|195.583|$dem, $value|$dem+$value")"
    check "$name currency list named" yes "$(has_name "combo box|Euro||$list")"
    check "$name names without markers" "" "$(echo "$names" | cut -d'|' -f1,2 | grep -F '&')"
done
check "French amount label" yes "$(has_name 'label|Montant||')"
check "French button" yes "$(has_name 'push button|Calculer||')"
keys ctrl+a
xdotool type --delay 60 "2"
check "2 typed" yes "$(typed 2)"
keys alt+c
hears 'radio button|Mark allemand (DEM)|Valeur 3.91166 ; arrondie 3.91|' --details
check "French DEM selector after the next Calculate" yes "$heard"
stop "names"

rm -rf "$config" "$opener"
echo "screenshots in $ARTIFACTS"
exit $fail
