# Sourced: a PostgreSQL cluster of the test's own, with the extension.
#   pg_start PG_CONFIG EXTENSION_BUILD_DIR   starts it; then pg_psql ARGS... runs psql in it
#   pg_stop                                   stops it and removes everything
# $pg_options adds settings ("-c shared_buffers=1GB").
# The server loads extensions only from its own share and lib folders, and
# a test must not write into the system's: so the cluster runs from a
# private prefix, real copies of the programs that find their folders from
# their own place (postgres, initdb, pg_ctl) and links to everything else,
# with the extension's files added. The server runs as nobody when the test
# runs as root (it refuses root), listens on no port, only on a socket in a
# private folder.
pg_work=
pg_start() {
    pg_config=$1 built=$2
    pg_bin=$("$pg_config" --bindir)
    pg_lib=$("$pg_config" --pkglibdir)
    pg_share=$("$pg_config" --sharedir)
    pg_work=$(mktemp -d)
    chmod 755 "$pg_work"
    prefix=$pg_work/prefix
    # The same layout below the prefix as below /, so relative paths hold.
    mkdir -p "$prefix$pg_bin" "$prefix$(dirname "$pg_lib")" "$prefix$(dirname "$pg_share")"
    for f in "$pg_bin"/*; do ln -s "$f" "$prefix$f"; done
    for f in postgres initdb pg_ctl; do rm "$prefix$pg_bin/$f"; cp "$pg_bin/$f" "$prefix$pg_bin/$f"; done
    [ "$pg_lib" = "$(dirname "$pg_bin")/lib" ] || { echo "FAIL unexpected layout: $pg_lib"; return 1; }
    cp -rs "$pg_lib" "$prefix$pg_lib"
    cp -rs "$pg_share" "$prefix$pg_share"
    cp "$built/ambimint.so" "$prefix$pg_lib/"
    cp "$built/ambimint.control" "$built"/ambimint--*.sql "$prefix$pg_share/extension/"
    pg_server_bin=$prefix$pg_bin
    pg_sock=$pg_work/socket
    mkdir "$pg_sock" "$pg_work/home"
    if [ "$(id -u)" = 0 ]; then
        chown nobody:nogroup "$pg_sock" "$pg_work/home"
        as_server() { HOME=$pg_work/home setpriv --reuid=nobody --regid=nogroup --clear-groups -- "$@"; }
    else
        as_server() { HOME=$pg_work/home "$@"; }
    fi
    as_server "$pg_server_bin/initdb" -D "$pg_work/home/data" -U ambimint -E UTF8 --locale=C --no-sync -A trust \
        >"$pg_work/initdb.log" 2>&1 || { cat "$pg_work/initdb.log"; return 1; }
    as_server "$pg_server_bin/pg_ctl" -D "$pg_work/home/data" -l "$pg_work/home/server.log" -w -t 120 \
        -o "-c listen_addresses='' -c unix_socket_directories='$pg_sock' -c fsync=off -c max_worker_processes=8 -c max_parallel_workers=8 ${pg_options:-}" \
        start >/dev/null || { cat "$pg_work/home/server.log"; return 1; }
}
pg_psql() {
    as_server "$pg_server_bin/psql" -X -q -v ON_ERROR_STOP=1 -h "$pg_sock" -U ambimint "$@"
}
pg_stop() {
    [ -n "$pg_work" ] || return 0
    [ -f "$pg_work/home/data/postmaster.pid" ] &&
        as_server "$pg_server_bin/pg_ctl" -D "$pg_work/home/data" -m immediate -w stop >/dev/null 2>&1
    rm -rf "$pg_work"
    pg_work=
}
