#!/bin/sh
# The real program as a native Wayland client of a real compositor (sway,
# headless, no Xwayland): it shows under its desktop entry's name, takes
# typed keys, calculates, puts the result on the Wayland clipboard and stores
# a language change. sway will not run as root, so as root the compositor and
# the program run as nobody, from a copy of the program in a folder nobody can
# reach. Every step waits for the state it needs, never for a fixed time.
# Usage: wayland_e2e.sh PROGRAM
set -u
. "$(dirname "$0")/../checks.sh"
app=$1
for tool in sway swaymsg wtype wl-paste; do
    command -v "$tool" >/dev/null 2>&1 ||
        { echo "FAIL $tool is missing (bash scripts/dev test installs it)"; exit 1; }
done
[ -e /usr/lib/x86_64-linux-gnu/qt6/plugins/platforms/libqwayland-generic.so ] ||
    { echo "FAIL the Qt Wayland plugin is missing (package qt6-wayland)"; exit 1; }

dir=$(mktemp -d /tmp/ambimint-wayland.XXXXXX) || exit 1
sway_pid=
app_pid=
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
    if [ -n "$sway_pid" ] && kill "$sway_pid" 2>/dev/null; then
        i=0; while kill -0 "$sway_pid" 2>/dev/null && [ $i -lt 50 ]; do sleep 0.1; i=$((i+1)); done
        kill -9 "$sway_pid" 2>/dev/null
    fi
    rm -rf "$dir"
}
trap cleanup EXIT
chmod 755 "$dir"
mkdir -m 700 "$dir/run" "$dir/home"
mkdir "$dir/home/.config"
cp "$app" "$dir/ambimint" && chmod 755 "$dir/ambimint"
printf 'xwayland disable\noutput HEADLESS-1 resolution 1024x768\n' > "$dir/sway.conf"
chmod 644 "$dir/sway.conf"
config=$dir/home/.config

if [ "$(id -u)" -eq 0 ]; then
    chown -R nobody:nogroup "$dir/run" "$dir/home"
    run_as="setpriv --reuid=nobody --regid=nogroup --clear-groups"
    # LeakSanitizer reads its suppressions as the user the program runs as.
    case "${LSAN_OPTIONS:-}" in
    *suppressions=*)
        supp=$(printf '%s\n' "$LSAN_OPTIONS" | sed -n 's/.*suppressions=\([^:]*\).*/\1/p')
        cp "$supp" "$dir/lsan.supp" && chmod 644 "$dir/lsan.supp"
        LSAN_OPTIONS=$(printf '%s\n' "$LSAN_OPTIONS" | sed "s|suppressions=[^:]*|suppressions=$dir/lsan.supp|")
        export LSAN_OPTIONS
        ;;
    esac
else
    run_as=
fi
# Started in the background, a function would leave $! a shell's; the
# compositor and the program are started with $run_as itself, so that $! is
# theirs (setpriv becomes the program it runs).
# Bounded, so that a client stuck on a wedged peer fails the step, not the run.
as_user() { timeout 20 $run_as "$@"; }
unset DISPLAY WAYLAND_DISPLAY SWAYSOCK
export HOME="$dir/home" XDG_RUNTIME_DIR="$dir/run" XDG_CONFIG_HOME="$config" LC_ALL=C.UTF-8
export WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1

# True once the command is, trying for up to 60 s: a loaded machine may take
# a while, a working one answers at once.
eventually() { i=0; until "$@"; do [ $i -ge 300 ] && return 1; sleep 0.2; i=$((i+1)); done; }

$run_as sway -c "$dir/sway.conf" >"$dir/sway.log" 2>&1 &
sway_pid=$!
socket() { ls "$dir/run" 2>/dev/null | grep -E '^wayland-[0-9]+$' | head -n 1; }
ipc() { ls "$dir/run" 2>/dev/null | grep -E '^sway-ipc\..*\.sock$' | head -n 1; }
# Ready once both sockets answer: a Wayland client (a Shift pressed through
# wtype's keyboard) and the IPC one.
ready() {
    [ -n "$(socket)" ] && [ -n "$(ipc)" ] && as_user swaymsg -t get_version >/dev/null 2>&1 &&
        as_user wtype -k Shift_L >/dev/null 2>&1
}
until_ready() { WAYLAND_DISPLAY=$(socket); SWAYSOCK=$dir/run/$(ipc); export WAYLAND_DISPLAY SWAYSOCK; ready; }
if ! eventually until_ready; then
    echo "FAIL sway did not start:"; cat "$dir/sway.log"; exit 1
fi

# The compositor's windows as "app_id|title|x y width height|focused", one a line.
windows() {
    as_user swaymsg -r -t get_tree 2>/dev/null | /usr/bin/python3 -c '
import json, sys
def walk(node):
    if node.get("pid"):
        r = node["rect"]
        print("%s|%s|%d %d %d %d|%s" % (node.get("app_id"), node.get("name"),
              r["x"], r["y"], r["width"], r["height"], node.get("focused")))
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        walk(child)
walk(json.load(sys.stdin))'
}
focused_title() { windows | awk -F'|' -v t="$1" '$2 == t && $4 == "True"' | grep -q .; }
gone_title() { ! windows | awk -F'|' -v t="$1" '$2 == t' | grep -q .; }
# wtype's virtual keyboard loses the first key of each call: a Shift goes first.
keys() { as_user wtype -d 10 -k Shift_L "$@"; }
# Keys that open a menu: its pop-up takes the keyboard from the window once
# the compositor has mapped it, and a key arriving in between is lost (seen
# with sway 1.7 and Qt 6.4). So: send, wait for the state they lead to, and
# if it does not come, close whatever is open and send them again.
keys_until() { # state-function keys...
    state=$1; shift; tries=0
    while [ $tries -lt 6 ]; do
        keys "$@"
        j=0; while [ $j -lt 50 ]; do "$state" && return 0; sleep 0.2; j=$((j+1)); done
        keys -k Escape -k Escape
        tries=$((tries+1))
    done
    return 1
}
clipboard_is() { [ "$(as_user wl-paste --no-newline 2>/dev/null)" = "$1" ]; }
stored_language() { grep -q "^Language=$1\$" "$config/ambimint.ini" 2>/dev/null; }

QT_QPA_PLATFORM=wayland $run_as "$dir/ambimint" >"$dir/ambimint.log" 2>&1 &
app_pid=$!
shown() { eventually focused_title Ambimint && echo yes; }
check "the window shows, focused" yes "$(shown)"
if [ "$fail" -ne 0 ]; then
    echo "--- program:"; cat "$dir/ambimint.log"; echo "--- sway:"; tail -n 20 "$dir/sway.log"; windows
    echo "--- $XDG_RUNTIME_DIR ($WAYLAND_DISPLAY):"; ls -la "$dir/run"; exit 1
fi
main=$(windows | awk -F'|' '$2 == "Ambimint"')
echo "window: $main"
check "the window's app_id is its desktop entry's" example.ambimint.Ambimint "${main%%|*}"

# 100 DEM (the list's fourth item), Calculate, copy the selected row (Euro).
keys 100 -k Tab -k Down -k Down -k Down -M alt a -m alt -M ctrl c -m ctrl
check "Ctrl+C puts the Euro value on the Wayland clipboard" yes \
      "$(eventually clipboard_is 51.1291881196218 && echo yes)"
[ "$(as_user wl-paste --no-newline 2>/dev/null)" = 51.1291881196218 ] || as_user wl-paste 2>&1 | head -n 3

# Wayland lets no client place its windows: the compositor does. sway
# centres a floating window on its output, so the About box is centred as
# the box asks, and the main window too, where X would leave it to the
# window manager.
about_open() { focused_title 'About Ambimint'; }
check "the About box opens" yes "$(keys_until about_open -M alt h -m alt a && echo yes)"
about=$(windows | awk -F'|' '$2 == "About Ambimint"' | cut -d'|' -f3)
echo "About box: $about on a 1024 x 768 output"
centred() { # x y width height: the middle within 2 pixels of the output's
    awk -v r="$1" 'BEGIN { split(r, a, " "); dx = a[1] + a[3] / 2 - 512; dy = a[2] + a[4] / 2 - 384;
                           exit !(dx * dx <= 4 && dy * dy <= 4) }'
}
check "the compositor centres the About box" yes "$(centred "$about" && echo yes)"
keys -k Return
check "Enter closes the About box" yes "$(eventually gone_title 'About Ambimint' && echo yes)"
check "the main window has the focus again" yes "$(eventually focused_title Ambimint && echo yes)"

german_stored() { stored_language 2; }
check "the language change is stored" yes "$(keys_until german_stored -M alt l -m alt d && echo yes)"
# Closed by the compositor, as its title bar's close button does; the
# program must then end, not linger without a window.
as_user swaymsg '[app_id=example.ambimint.Ambimint] kill' >/dev/null
ended() { ! ps -o stat= -p "$app_pid" | grep -qv '^Z'; }  # gone, or a zombie not yet waited for
window_gone() { gone_title Ambimint; }
check "closing the window takes it away" yes "$(eventually window_gone && echo yes)"
check "and ends the program" yes "$(eventually ended && echo yes)"
if ended; then
    wait "$app_pid"
    check "the program ended cleanly" 0 "$?"
    app_pid=
fi
[ "$fail" -eq 0 ] || {
    echo "--- windows:"; windows; echo "--- program:"; cat "$dir/ambimint.log"
    [ -n "$app_pid" ] && ps -o pid,stat,wchan:32,cmd -p "$app_pid" && cat "/proc/$app_pid/task"/*/wchan 2>/dev/null && echo
    echo "--- sway:"; tail -n 20 "$dir/sway.log"; }
exit "$fail"
