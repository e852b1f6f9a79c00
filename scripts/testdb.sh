#!/usr/bin/env bash
# Starts or stops the private MariaDB servers that the database tests use.
#   scripts/testdb.sh start   three servers on 127.0.0.1, each with a free
#                             port, its own data directory and socket and a
#                             test user; prints the settings and writes them
#                             to build/testdb/env.sh:
#                               ZORV_TEST_DB_*       the main server, time
#                                                    zones loaded
#                               ZORV_TEST_DB_TZ2_*   system time zone UTC+2,
#                                                    time zones loaded
#                               ZORV_TEST_DB_NOTZ_*  no time zone tables
#   scripts/testdb.sh stop    stops them
# ZORV_TESTDB_DIR moves everything (default build/testdb), so that a second
# set can run beside the first.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="${ZORV_TESTDB_DIR:-$root/build/testdb}"
envfile="$dir/env.sh"
user="zorvtest"
pass="zorvtest"

userarg=()
[ "$(id -u)" -eq 0 ] && userarg=(--user=root)

# Unix socket paths are limited to about 107 bytes, and a checkout can lie
# deep enough to pass that, so the sockets live in a short directory of
# their own, named in $dir/sockdir so that stop can remove it.
sockdir_file="$dir/sockdir"

# Each server: the directory that holds its data, socket, pid file and
# logs, the prefix of its variables, its system time zone (empty: the
# machine's) and whether its time zone tables are loaded; "-" is empty.
servers=(
    "$dir|-|-|yes"
    "$dir/tz2|TZ2_|Etc/GMT-2|yes"
    "$dir/notz|NOTZ_|-|no"
)

free_port() {
    python3 - <<'PY' 2>/dev/null || echo $((20000 + RANDOM % 20000))
import socket
s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()
PY
}

# fail dir message log: says why a server could not be made ready, with the
# end of its log, on both streams (CI may show only one of them), and ends
# the start.
fail() {
    local text
    text="$(echo "testdb: $1: $2"; tail -n 20 "$3" 2>/dev/null || true)"
    echo "$text"
    echo "$text" >&2
    exit 1
}

stop_one() {
    local sdir="$1"
    local pidfile="$sdir/mysqld.pid"
    if [ -f "$pidfile" ]; then
        local pid
        pid="$(cat "$pidfile")"
        if kill -0 "$pid" 2>/dev/null; then
            kill "$pid"
            for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
            kill -9 "$pid" 2>/dev/null || true
        fi
        rm -f "$pidfile"
    fi
}

# start_one dir prefix zone loadtz: starts one server and prints its
# settings.
start_one() {
    local sdir="$1" prefix="$2" zone="$3" loadtz="$4"
    local datadir="$sdir/data" sock
    sock="$(cat "$sockdir_file")/$(basename "$sdir").sock"
    stop_one "$sdir"
    rm -rf "$datadir" "$sdir/tmp"
    mkdir -p "$datadir" "$sdir/tmp"
    # Each server has a temporary directory of its own: servers set up side
    # by side in one /tmp name their temporary tables alike and remove each
    # other's.
    if ! mariadb-install-db --no-defaults "${userarg[@]}" --datadir="$datadir" --tmpdir="$sdir/tmp" \
        --auth-root-authentication-method=normal --skip-test-db >"$sdir/install.log" 2>&1; then
        fail "$sdir" "mariadb-install-db failed" "$sdir/install.log"
    fi
    local port
    port="$(free_port)"
    local zoneenv=()
    [ -n "$zone" ] && zoneenv=(env "TZ=$zone")
    "${zoneenv[@]}" mariadbd --no-defaults "${userarg[@]}" --datadir="$datadir" --tmpdir="$sdir/tmp" --socket="$sock" \
        --pid-file="$sdir/mysqld.pid" --bind-address=127.0.0.1 --port="$port" \
        --skip-name-resolve --innodb-buffer-pool-size=64M --innodb-log-file-size=16M \
        --max-connections=500 --log-error="$sdir/error.log" >/dev/null 2>&1 &
    local server=$!
    # A loaded two-core machine can take a while to bring InnoDB up.
    for _ in $(seq 1 1200); do
        mariadb-admin --no-defaults --socket="$sock" -uroot ping >/dev/null 2>&1 && break
        kill -0 "$server" 2>/dev/null || break
        sleep 0.1
    done
    if ! mariadb-admin --no-defaults --socket="$sock" -uroot ping >/dev/null 2>&1; then
        fail "$sdir" "server did not start" "$sdir/error.log"
    fi
    if [ "$loadtz" = yes ]; then
        mariadb --no-defaults --socket="$sock" -uroot mysql <"$dir/tzinfo.sql" >"$sdir/tz.log" 2>&1 ||
            fail "$sdir" "loading the time zone tables failed" "$sdir/tz.log"
    fi
    mariadb --no-defaults --socket="$sock" -uroot >"$sdir/user.log" 2>&1 <<SQL || fail "$sdir" "creating the test user failed" "$sdir/user.log"
CREATE USER IF NOT EXISTS '$user'@'127.0.0.1' IDENTIFIED BY '$pass';
CREATE USER IF NOT EXISTS '$user'@'localhost' IDENTIFIED BY '$pass';
GRANT ALL PRIVILEGES ON *.* TO '$user'@'127.0.0.1' WITH GRANT OPTION;
GRANT ALL PRIVILEGES ON *.* TO '$user'@'localhost' WITH GRANT OPTION;
FLUSH PRIVILEGES;
SQL
    cat <<ENV
export ZORV_TEST_DB_${prefix}HOST=127.0.0.1
export ZORV_TEST_DB_${prefix}PORT=$port
export ZORV_TEST_DB_${prefix}USER=$user
export ZORV_TEST_DB_${prefix}PASS=$pass
ENV
}

stop_all() {
    local entry sdir rest
    for entry in "${servers[@]}"; do
        IFS='|' read -r sdir rest <<<"$entry"
        stop_one "$sdir"
    done
    if [ -f "$sockdir_file" ]; then
        rm -rf "$(cat "$sockdir_file")"
        rm -f "$sockdir_file"
    fi
}

# The servers start side by side; the settings file appears whole, once
# every one of them is up.
start() {
    mkdir -p "$dir"
    stop_all
    # /tmp rather than $TMPDIR, which may itself be deep.
    if ! mktemp -d /tmp/zorvdb.XXXXXX >"$sockdir_file"; then
        fail "$dir" "cannot make a socket directory in /tmp" /dev/null
    fi
    if ! mariadb-tzinfo-to-sql /usr/share/zoneinfo >"$dir/tzinfo.sql" 2>"$dir/tzinfo.log"; then
        fail "$dir" "mariadb-tzinfo-to-sql failed" "$dir/tzinfo.log"
    fi
    local entry sdir prefix zone loadtz pids=() parts=()
    for entry in "${servers[@]}"; do
        IFS='|' read -r sdir prefix zone loadtz <<<"$entry"
        [ "$prefix" = - ] && prefix=""
        [ "$zone" = - ] && zone=""
        mkdir -p "$sdir"
        start_one "$sdir" "$prefix" "$zone" "$loadtz" >"$sdir/env.part" &
        pids+=("$!")
        parts+=("$sdir/env.part")
    done
    local failed=0 pid
    for pid in "${pids[@]}"; do
        wait "$pid" || failed=1
    done
    if [ "$failed" -ne 0 ]; then
        # The reasons went into the parts, where the settings would be.
        cat "${parts[@]}" 2>/dev/null | grep -v '^export ' || true
        stop_all
        exit 1
    fi
    cat "${parts[@]}" >"$envfile.new"
    mv "$envfile.new" "$envfile"
    rm -f "${parts[@]}"
    cat "$envfile"
}

case "${1:-}" in
    start) start ;;
    stop) stop_all ;;
    *) echo "usage: $0 start|stop" >&2; exit 2 ;;
esac
