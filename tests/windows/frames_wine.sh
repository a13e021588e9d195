#!/bin/sh
# ambimint.exe under wine: the main window and the About box offer the
# window manager no resizing (and the main window no maximising), as wine
# reads their frames, in _MOTIF_WM_HINTS. Run by with_wine_display.sh.
set -u
. "$(dirname "$0")/../checks.sh"
. "$(dirname "$0")/../x11_windows.sh"
app=$1
wine reg delete 'HKCU\Software\Ambimint v1.0' /f >/dev/null 2>&1
wine "$app" >/dev/null 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null' EXIT
# The functions word of _MOTIF_WM_HINTS (flags, functions, decorations, ...):
# 1 all, 2 resize, 4 move, 8 minimise, 16 maximise, 32 close.
functions() { xprop -id "$1" _MOTIF_WM_HINTS 2>/dev/null | sed -n 's/.* = [^,]*, *\([^,]*\),.*/\1/p'; }
offers() { # window bit
    f=$(functions "$1")
    [ -n "$f" ] || { echo unknown; return; }
    [ $((f & 1)) -eq 0 ] && [ $((f & $2)) -eq 0 ] && echo no || echo "yes ($f)"
}

main=$(first_window 60 --name '^Ambimint$')
check "the window shows" yes "$([ -n "$main" ] && echo yes)"
[ -n "$main" ] || exit 1
check "the main window offers resizing" no "$(offers "$main" 2)"
check "the main window offers maximising" no "$(offers "$main" 16)"
check "the main window can be moved and closed" yes \
      "$(f=$(functions "$main"); [ $((f & 4)) -ne 0 ] && [ $((f & 32)) -ne 0 ] && echo yes)"
xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus --sync "$main"
about=
for try in 1 2 3; do
    xdotool key --clearmodifiers alt+h a
    about=$(first_window 20 --name '^About Ambimint$')
    [ -n "$about" ] && break
    xdotool key Escape Escape
done
check "the About box shows" yes "$([ -n "$about" ] && echo yes)"
[ -n "$about" ] && check "the About box offers resizing" no "$(offers "$about" 2)"
exit $fail
