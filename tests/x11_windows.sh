# Sourced by the window tests on X: finding windows by xdotool's search.
# Debian's xdotool dies of an X error when any window goes while it looks,
# and wine and Qt make and drop short-lived ones: it then looks again.

# The visible windows the search finds for the arguments, an id a line.
visible_windows() {
    err=$(mktemp)
    until ids=$(xdotool search --onlyvisible "$@" 2>"$err") || ! grep -q 'X Error' "$err"; do sleep 0.1; done
    rm -f "$err"
    [ -z "$ids" ] || printf '%s\n' "$ids"
}

# The first of them once there is one, within $1 seconds; empty if none came.
first_window() {
    seconds=$1; shift
    deadline=$(( $(date +%s) + seconds ))
    until found=$(visible_windows "$@" | head -n 1); [ -n "$found" ] || [ "$(date +%s)" -ge "$deadline" ]; do
        sleep 0.1
    done
    echo "$found"
}
