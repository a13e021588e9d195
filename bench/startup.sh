#!/bin/sh
# Start-up cost of the window beside a minimal Qt Widgets program, on the
# same X server: time from exec to the window being viewable (it is
# activated as soon as it takes the focus), and resident memory once idle.
# Usage: tests/with_xvfb.sh sh bench/startup.sh build/app/ambimint build/bench/minimal_qt [runs]
set -u
app=$1 minimal=$2 runs=${3:-10}
export XDG_CONFIG_HOME=$(mktemp -d)

now() { date +%s%N; }
one() { # program title -> "milliseconds rss_kb"
    start=$(now)
    "$1" >/dev/null 2>&1 &
    pid=$!
    until xwininfo -name "$2" 2>/dev/null | grep -q IsViewable; do :; done
    ms=$(( ($(now) - start) / 1000000 ))
    win=$(xdotool search --name "^$2\$" | head -n 1)
    xdotool windowfocus "$win" 2>/dev/null
    sleep 1
    rss=$(awk '/VmRSS/ {print $2}' /proc/$pid/status)
    kill $pid; wait $pid 2>/dev/null
    echo "$ms $rss"
}
median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

: > /tmp/startup.app; : > /tmp/startup.min
i=0
while [ $i -lt "$runs" ]; do
    one "$minimal" Minimal >> /tmp/startup.min
    one "$app" Ambimint >> /tmp/startup.app
    i=$((i+1))
done
at=$(cut -d' ' -f1 /tmp/startup.app | median); ar=$(cut -d' ' -f2 /tmp/startup.app | median)
mt=$(cut -d' ' -f1 /tmp/startup.min | median); mr=$(cut -d' ' -f2 /tmp/startup.min | median)
echo "runs: $runs (medians)"
echo "start to viewable: ambimint ${at} ms, minimal ${mt} ms, ratio $(echo "scale=2; $at / $mt" | bc)"
echo "idle resident:     ambimint ${ar} KB, minimal ${mr} KB, ratio $(echo "scale=2; $ar / $mr" | bc)"
rm -rf "$XDG_CONFIG_HOME"
