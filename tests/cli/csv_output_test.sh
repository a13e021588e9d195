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
else
    echo "skipped: device nodes and another user's links need root"
fi

exit $fail
