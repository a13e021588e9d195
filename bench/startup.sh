#!/bin/sh
# Start-up cost of the window beside a minimal Qt Widgets program, on the
# same X server: time from exec to the window being viewable (it is
# activated as soon as it takes the focus), and resident memory once idle.
# A window that is not viewable within the limit (default 20 s) ends the
# benchmark with a message, not a loop on one core.
# Usage: tests/with_xvfb.sh sh bench/startup.sh build/app/ambimint build/bench/minimal_qt [runs [limit_s]]
set -u
app=$1 minimal=$2 runs=${3:-10} limit=${4:-20}
dir=$(mktemp -d)
mkdir "$dir/config"
export XDG_CONFIG_HOME="$dir/config"
pid=
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null
    rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

now() { date +%s%N; }
one() { # program title -> "milliseconds rss_kb"
    start=$(now)
    "$1" >/dev/null 2>&1 &
    pid=$!
    deadline=$((start + limit * 1000000000))
    until xwininfo -name "$2" 2>/dev/null | grep -q IsViewable; do
        if [ "$(now)" -gt "$deadline" ] || ! kill -0 "$pid" 2>/dev/null; then
            echo "startup.sh: $1 showed no viewable window \"$2\" within $limit s" >&2
            exit 1
        fi
        sleep 0.001
    done
    ms=$(( ($(now) - start) / 1000000 ))
    win=$(xdotool search --name "^$2\$" | head -n 1)
    xdotool windowfocus "$win" 2>/dev/null
    sleep 1
    rss=$(awk '/VmRSS/ {print $2}' /proc/$pid/status)
    kill $pid; wait $pid 2>/dev/null
    pid=
    echo "$ms $rss"
}
median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

i=0
while [ $i -lt "$runs" ]; do
    one "$minimal" Minimal >> "$dir/min" || exit 1
    one "$app" Ambimint >> "$dir/app" || exit 1
    i=$((i+1))
done
at=$(cut -d' ' -f1 "$dir/app" | median); ar=$(cut -d' ' -f2 "$dir/app" | median)
mt=$(cut -d' ' -f1 "$dir/min" | median); mr=$(cut -d' ' -f2 "$dir/min" | median)
echo "runs: $runs (medians); load: $(uptime | sed 's/.*load average: //')"
echo "start to viewable: ambimint ${at} ms, minimal ${mt} ms, ratio $(echo "scale=3; $at / $mt" | bc)"
echo "idle resident:     ambimint ${ar} KB, minimal ${mr} KB, ratio $(echo "scale=3; $ar / $mr" | bc)"
