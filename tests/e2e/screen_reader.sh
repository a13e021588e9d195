#!/bin/sh
# The window as a screen reader uses it, through AT-SPI as Orca does (see
# screen_reader.py): the amount box's text in every piece at every offset,
# Ctrl+Left at the end of "100" included, the currency list read and
# announced, the menus' check and radio items with their state. Run in a
# D-Bus session under with_xvfb.sh.
set -u
. "$(dirname "$0")/../checks.sh"
. "$(dirname "$0")/../x11_windows.sh"
app=$1
here=$(dirname "$0")
ARTIFACTS=${ARTIFACTS:-$(mktemp -d)}
mkdir -p "$ARTIFACTS"
config=$(mktemp -d)
export XDG_CONFIG_HOME="$config" QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 LC_ALL=C.UTF-8
keys() { xdotool key --clearmodifiers --delay 80 "$@"; }
reader() { /usr/bin/python3 "$here/screen_reader.py" "$@"; }
# Its lines go to the log; its checks count as ours.
heard() { out=$(reader "$@"); status=$?; echo "$out"; [ $status -eq 0 ] || fail=1; return $status; }
running() { kill -0 "$pid" 2>/dev/null; }

(cd / && exec "$app") >>"$ARTIFACTS/screen_reader.log" 2>&1 &
pid=$!
win=$(first_window 60 --name '^Ambimint$')
[ -n "$win" ] && xdotool windowfocus --sync "$win"
# Ready once the activation steps have run: the list shows its first item
# and the amount box has the focus.
ready() {
    /usr/bin/python3 "$here/accessible_names.py" ambimint 2>/dev/null | grep -qxF 'combo box|Euro' &&
        [ "$(/usr/bin/python3 "$here/accessible_names.py" ambimint --focus 2>/dev/null | cut -d'|' -f1)" = text ]
}
i=0
until ready || [ $i -ge 300 ]; do sleep 0.2; i=$((i+1)); done

for text in "" "1" "100" "-1.5e3" "  12,5 " "abc def"; do
    keys ctrl+a BackSpace
    [ -n "$text" ] && xdotool type --delay 40 -- "$text"
    heard pieces "$text"
    [ $status -eq 2 ] && break
done

# As reported: "100", then Ctrl+Left from its end, with the reader asking.
# A hung window answers nothing more: the rest is left out.
if [ $status -ne 2 ]; then
    keys ctrl+a BackSpace
    xdotool type --delay 40 "100"
    keys End ctrl+Left
    heard pieces "100"
fi
check "the window answers a screen reader" yes "$(running && [ $status -ne 2 ] && echo yes)"

if [ $status -ne 2 ]; then
    heard list
    heard menus unchecked English
    keys alt+e r
    i=0
    until grep -q '^Copy%20rounded=1' "$config/ambimint.ini" 2>/dev/null || [ $i -ge 600 ]; do sleep 0.1; i=$((i+1)); done
    heard menus checked English
fi

kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
rm -rf "$config"
exit $fail
