#!/bin/sh
# -o onto what is not a regular file, and through links: a device, a FIFO, a
# socket and the process's own descriptors are written as streams in place,
# never replaced or truncated; a link planted by another user in a shared
# sticky folder is refused. As root what would be replaced is the test's
# own: a node made with mknod in a temporary folder, never the machine's
# /dev/null, and /dev/stdout pointed only at a file or a pipe of the test's.
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../checks.sh"
tool=$1
no_tmpfile=$2  # preloaded: a file system that cannot make nameless files
work=$(mktemp -d)
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT
umask 022
printf 'a\n1\n' > "$work/in.csv"
chmod 644 "$work/in.csv"
convert() { "$tool" --csv --decimal-symbol . --amount a --from EUR --to DEM "$work/in.csv" "$@"; }
converted=$(printf 'a,a_DEM,a_error\n1,1.96,')
root=$([ "$(id -u)" -eq 0 ] && echo yes || echo no)
beside() { ls -A "$1" | grep -c '^\..*\.[A-Za-z0-9]\{6\}$'; }

# The process's own standard output, by each of its names: appended to where
# the shell opened it to append, and into a pipe.
for name in /dev/stdout /dev/fd/1 /proc/self/fd/1; do
    printf 'earlier line\n' > "$work/log"
    convert -o "$name" >> "$work/log" 2> "$work/err"
    check "$name >> log: status" 0 $?
    check "$name >> log: appended" "$(printf 'earlier line\n%s' "$converted")" "$(cat "$work/log")"
    check "$name >> log: still a file" yes "$([ -f "$work/log" ] && [ ! -L "$work/log" ] && echo yes)"
    check "$name | pipe: the pipe gets it" "$converted" "$(convert -o "$name" | cat)"
done
check "/dev/stdout is still a link" yes "$([ -L /dev/stdout ] && echo yes)"
"$tool" --csv --decimal-symbol . --amount a --from EUR --to DEM -o /dev/stdout < "$work/in.csv" >&- 2> "$work/err"
check "closed /dev/stdout: status" 3 $?
check "closed /dev/stdout: message" "ambimint-convert: cannot write '/dev/stdout': Bad file descriptor" "$(cat "$work/err")"

# A name that ends in "/" names a folder: refused, whatever is there.
mkdir "$work/folder"
printf 'a\n1\n' > "$work/self.csv"
for name in "$work/self.csv/" "$work/new/" "$work/folder/" "$work/folder//"; do
    if [ "$name" = "$work/self.csv/" ]; then
        "$tool" --csv --decimal-symbol . --amount a --from EUR --to DEM -o "$name" "$work/self.csv" 2> "$work/err"
    else
        convert -o "$name" 2> "$work/err"
    fi
    check "-o $name: status" 3 $?
    check "-o $name: message" "ambimint-convert: cannot write '$name': a name that ends in '/' names a folder, not a file" \
        "$(cat "$work/err")"
done
check "-o with a slash: the input kept" "$(printf 'a\n1')" "$(cat "$work/self.csv")"
check "-o with a slash: nothing made" "folder in.csv self.csv" "$(ls "$work" | grep -v -e "^err$" -e "^log$" | tr '\n' ' ' | sed 's/ $//')"

# Closed standard descriptors: no file the run opens takes their numbers, so
# the progress text stays out of the output, and a closed output or input is
# still reported as one.
rm -f "$work/closed.csv"
"$tool" --csv --progress --decimal-symbol . --amount a --from EUR --to DEM -o "$work/closed.csv" < "$work/in.csv" 2>&-
check "closed standard error: status" 0 $?
check "closed standard error: the output alone" "$converted" "$(cat "$work/closed.csv")"
"$tool" --csv --progress --decimal-symbol . --amount a --from EUR --to DEM -o "$work/closed.csv" "$work/in.csv" >&- 2>&-
check "closed standard output and error: status" 0 $?
check "closed standard output and error: the output" "$converted" "$(cat "$work/closed.csv")"
check "closed standard output and error: the input kept" "$(printf 'a\n1')" "$(cat "$work/in.csv")"
convert >&- 2> "$work/err"
check "closed standard output as the output: status" 3 $?
check "closed standard output as the output: message" "ambimint-convert: cannot write the output: Bad file descriptor" "$(cat "$work/err")"
"$tool" --csv --amount a --from EUR --to DEM -o "$work/closed.csv" <&- 2> "$work/err"
check "closed standard input: status" 4 $?
check "closed standard input: message" "ambimint-convert: cannot read standard input: Bad file descriptor" "$(cat "$work/err")"
check "closed standard input: the output kept" "$converted" "$(cat "$work/closed.csv")"

# Runs held open on a FIFO of input until the test says; started_run waits
# for its first progress line, which it writes once its output is open.
mkfifo "$work/slow"
started_run() { # output err [env...]; sets $run
    out=$1 err=$2
    shift 2
    : > "$err"
    env "$@" "$tool" --csv --progress --decimal-symbol . --amount a --from EUR --to DEM -o "$out" < "$work/slow" 2> "$err" &
    run=$!
    exec 8> "$work/slow"
    printf 'a\n' >&8
    tries=0
    while [ ! -s "$err" ] && [ $tries -lt 400 ]; do sleep 0.05; tries=$((tries + 1)); done
}
finish_run() { printf '1\n' >&8; exec 8>&-; wait $run; }

# A signal the caller ignores stays ignored (nohup); one it does not ends the
# run with nothing written.
rm -f "$work/nohup.csv"
(trap '' HUP; started_run "$work/nohup.csv" "$work/err"; kill -HUP $run; finish_run)
check "ignored SIGHUP: status" 0 $?
check "ignored SIGHUP: the output written" "$converted" "$(cat "$work/nohup.csv")"
started_run "$work/hup.csv" "$work/err"
kill -HUP $run
exec 8>&-
wait $run 2>/dev/null
check "SIGHUP: status" 129 $?
check "SIGHUP: nothing written" no "$([ -e "$work/hup.csv" ] && echo yes || echo no)"

# What a kill -9 leaves: a nameless file leaves nothing; a named temporary
# file (a file system without nameless files) stays until the next run into
# that folder, which removes it unless a live run still holds it.
mkdir "$work/killed"
printf 'old\n' > "$work/killed/k.csv"
started_run "$work/killed/k.csv" "$work/err"
kill -9 $run
exec 8>&-
wait $run 2>/dev/null
check "kill -9, nameless: the old file kept" old "$(cat "$work/killed/k.csv")"
check "kill -9, nameless: nothing beside it" "k.csv" "$(ls -A "$work/killed")"
preload="LD_PRELOAD=$no_tmpfile ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
started_run "$work/killed/k.csv" "$work/err" $preload
check "named: its temporary name while it runs" 1 "$(ls -A "$work/killed" | grep -c '^\.k\.csv\.ambimint\.[a-z0-9]\{6\}$')"
kill -9 $run
exec 8>&-
wait $run 2>/dev/null
check "kill -9, named: the old file kept" old "$(cat "$work/killed/k.csv")"
check "kill -9, named: its temporary file left" 1 "$(ls -A "$work/killed" | grep -c '^\.k\.csv\.ambimint\.')"
started_run "$work/killed/live.csv" "$work/err" $preload
env $preload "$tool" --csv --decimal-symbol . --amount a --from EUR --to DEM -o "$work/killed/next.csv" "$work/in.csv"
check "the next run: status" 0 $?
check "the next run: the stale file removed, the live one kept" ".live.csv.ambimint. k.csv next.csv" \
    "$(ls -A "$work/killed" | sed 's/\(ambimint\.\).*/\1/' | tr '\n' ' ' | sed 's/ $//')"
finish_run
check "the live run: status" 0 $?
check "the live run: its output" "$converted" "$(cat "$work/killed/live.csv")"
check "the live run: nothing left" "k.csv live.csv next.csv" "$(ls -A "$work/killed" | tr '\n' ' ' | sed 's/ $//')"

# Another process's descriptor: a pipe is written into; a regular file is
# refused, as it would be written over from its start.
cat < "$work/slow" > "$work/from-pipe" &
reader=$!
exec 8> "$work/slow"
convert -o "/proc/$reader/fd/0"
check "another process's pipe: status" 0 $?
exec 8>&-
wait $reader
check "another process's pipe: the reader gets it" "$converted" "$(cat "$work/from-pipe")"
printf 'held\n' > "$work/held.csv"
sleep 30 >> "$work/held.csv" &
holder=$!
tries=0
while [ "$(readlink "/proc/$holder/fd/1")" != "$work/held.csv" ] && [ $tries -lt 400 ]; do sleep 0.05; tries=$((tries + 1)); done
convert -o "/proc/$holder/fd/1" 2> "$work/err"
check "another process's file: status" 3 $?
check "another process's file: message" \
    "ambimint-convert: cannot write '/proc/$holder/fd/1': it is another process's descriptor of a file; name the file itself" \
    "$(cat "$work/err")"
kill $holder
wait $holder 2>/dev/null
check "another process's file: untouched" held "$(cat "$work/held.csv")"

# A FIFO: read as it is written, and still a FIFO afterwards.
mkfifo "$work/fifo"
cat "$work/fifo" > "$work/fifo.out" &
reader=$!
convert -o "$work/fifo"
check "FIFO: status" 0 $?
wait $reader
check "FIFO: the reader gets it" "$converted" "$(cat "$work/fifo.out")"
check "FIFO: still a FIFO" yes "$([ -p "$work/fifo" ] && echo yes)"
check "FIFO: nothing beside it" 0 "$(beside "$work")"

# A socket: connected to, and still a socket.
/usr/bin/python3 -c '
import socket, sys
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.bind(sys.argv[1]); s.listen(1)
open(sys.argv[1] + ".ready", "w").close()
c, _ = s.accept()
with open(sys.argv[2], "wb") as out:
    while True:
        data = c.recv(65536)
        if not data: break
        out.write(data)
' "$work/socket" "$work/socket.out" &
listener=$!
tries=0
while [ ! -e "$work/socket.ready" ] && [ $tries -lt 200 ]; do sleep 0.05; tries=$((tries + 1)); done
convert -o "$work/socket"
check "socket: status" 0 $?
wait $listener
check "socket: the listener gets it" "$converted" "$(cat "$work/socket.out")"
check "socket: still a socket" yes "$([ -S "$work/socket" ] && echo yes)"

# A terminal ("script" lends one): written to, as a stream.
if command -v script >/dev/null && script -qec true /dev/null >/dev/null 2>&1; then
    script -qec "\"$tool\" --csv --decimal-symbol . --amount a --from EUR --to DEM -o \"\$(tty)\" \"$work/in.csv\"; echo status \$?" \
        /dev/null > "$work/tty"
    check "terminal: the converted record shown" yes "$(grep -q '^1,1.96,' "$work/tty" && echo yes || echo no)"
    check "terminal: status" yes "$(grep -q '^status 0' "$work/tty" && echo yes || echo no)"
else
    echo "skip terminal: no pseudo-terminal to lend here"
fi

if [ $root = yes ]; then
    # Device nodes of the test's own: written, never replaced. The one of
    # /dev/full reports its failure.
    mknod "$work/null" c 1 3
    mknod "$work/full" c 1 7
    convert -o "$work/null"
    check "device: status" 0 $?
    check "device: still a character device" yes "$([ -c "$work/null" ] && echo yes)"
    convert -o "$work/full" 2> "$work/err"
    check "full device: status" 3 $?
    check "full device: message" "ambimint-convert: cannot write '$work/full': No space left on device" "$(cat "$work/err")"
    check "full device: still a character device" yes "$([ -c "$work/full" ] && echo yes)"
    check "devices: nothing beside them" 0 "$(beside "$work")"

    # Links in a shared sticky folder, as the kernel's protected_symlinks
    # rules them: another user's link is not followed, even by root; root's
    # own, and one of the folder's owner, are.
    as_nobody() { setpriv --reuid=nobody --regid=nogroup --clear-groups "$@"; }
    mkdir "$work/shared" "$work/private"
    chmod 1777 "$work/shared"
    printf 'precious\n' > "$work/private/precious.csv"
    as_nobody ln -s "$work/private/precious.csv" "$work/shared/planted.csv"
    as_nobody ln -s "$work/private" "$work/shared/planted-folder"
    for target in "$work/shared/planted.csv" "$work/shared/planted-folder/precious.csv"; do
        convert -o "$target" 2> "$work/err"
        check "planted link ($(basename "$target")): status" 3 $?
        case $target in */planted.csv) link=$target ;; *) link=$work/shared/planted-folder ;; esac
        check "planted link ($(basename "$target")): message" \
            "ambimint-convert: cannot write '$target': '$link' is a link another user put in a shared folder; it is not followed" \
            "$(cat "$work/err")"
        check "planted link ($(basename "$target")): target untouched" precious "$(cat "$work/private/precious.csv")"
    done
    check "planted links: still links" yes "$([ -L "$work/shared/planted.csv" ] && [ -L "$work/shared/planted-folder" ] && echo yes)"
    check "planted links: nothing added" 0 "$(beside "$work/private")"
    ln -s "$work/private/own.csv" "$work/shared/own.csv"
    convert -o "$work/shared/own.csv"
    check "own link in a sticky folder: followed" "$converted" "$(cat "$work/private/own.csv")"
    check "own link in a sticky folder: still a link" yes "$([ -L "$work/shared/own.csv" ] && echo yes)"
    mkdir "$work/theirs"
    chown nobody "$work/theirs"
    chmod 1777 "$work/theirs"
    as_nobody ln -s "$work/private/theirs.csv" "$work/theirs/link.csv"
    convert -o "$work/theirs/link.csv"
    check "the folder owner's link: followed" "$converted" "$(cat "$work/private/theirs.csv")"
    # Outside a sticky folder another user's link is followed, as before.
    mkdir "$work/plain"
    chmod 777 "$work/plain"
    as_nobody ln -s "$work/private/plain.csv" "$work/plain/link.csv"
    convert -o "$work/plain/link.csv"
    check "another user's link in a plain folder: followed" "$converted" "$(cat "$work/private/plain.csv")"

    # A replaced file keeps its owner, group and mode where the process may
    # set them; where it may not, it loses its set-user and set-group bits.
    mkdir "$work/owned"
    chmod 777 "$work/owned"
    for mode in 640 2750 4755; do
        printf 'old\n' > "$work/owned/$mode.csv"
        chown nobody:nogroup "$work/owned/$mode.csv"
        chmod $mode "$work/owned/$mode.csv"
        convert -o "$work/owned/$mode.csv"
        check "root replacing nobody's $mode file: kept" "nobody:nogroup $mode" "$(stat -c '%U:%G %a' "$work/owned/$mode.csv")"
    done
    printf 'old\n' > "$work/owned/root.csv"
    chmod 6666 "$work/owned/root.csv"
    as_nobody "$tool" --csv --decimal-symbol . --amount a --from EUR --to DEM -o "$work/owned/root.csv" "$work/in.csv"
    check "nobody replacing root's 6666 file: status" 0 $?
    check "nobody replacing root's 6666 file: theirs, no set-id bits" "nobody:nogroup 666" \
        "$(stat -c '%U:%G %a' "$work/owned/root.csv")"
    check "nobody replacing root's 6666 file: written" "$converted" "$(cat "$work/owned/root.csv")"
else
    echo "skipped: device nodes and another user's links need root"
fi

exit $fail
