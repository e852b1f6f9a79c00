#!/usr/bin/env bash
# Starts or stops the private MariaDB server that the database tests use.
#   scripts/testdb.sh start   data directory under build/testdb, server on
#                             127.0.0.1 with a free port and its own socket,
#                             time zones loaded, a test user; prints the
#                             ZORV_TEST_DB_* settings and writes them to
#                             build/testdb/env.sh
#   scripts/testdb.sh stop    stops that server
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="$root/build/testdb"
datadir="$dir/data"
sock="$dir/mysqld.sock"
pidfile="$dir/mysqld.pid"
envfile="$dir/env.sh"
user="zorvtest"
pass="zorvtest"

userarg=()
[ "$(id -u)" -eq 0 ] && userarg=(--user=root)

free_port() {
    python3 - <<'PY' 2>/dev/null || echo $((20000 + RANDOM % 20000))
import socket
s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()
PY
}

stop() {
    if [ -f "$pidfile" ]; then
        pid="$(cat "$pidfile")"
        if kill -0 "$pid" 2>/dev/null; then
            kill "$pid"
            for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
            kill -9 "$pid" 2>/dev/null || true
        fi
        rm -f "$pidfile"
    fi
}

start() {
    stop
    rm -rf "$datadir"
    mkdir -p "$datadir"
    mariadb-install-db --no-defaults "${userarg[@]}" --datadir="$datadir" \
        --auth-root-authentication-method=normal --skip-test-db >"$dir/install.log" 2>&1
    port="$(free_port)"
    mariadbd --no-defaults "${userarg[@]}" --datadir="$datadir" --socket="$sock" \
        --pid-file="$pidfile" --bind-address=127.0.0.1 --port="$port" \
        --skip-name-resolve --innodb-buffer-pool-size=64M --innodb-log-file-size=16M \
        --max-connections=500 --log-error="$dir/error.log" >/dev/null 2>&1 &
    for _ in $(seq 1 300); do
        mariadb-admin --no-defaults --socket="$sock" -uroot ping >/dev/null 2>&1 && break
        sleep 0.1
    done
    if ! mariadb-admin --no-defaults --socket="$sock" -uroot ping >/dev/null 2>&1; then
        echo "testdb: server did not start, see $dir/error.log" >&2
        exit 1
    fi
    mariadb-tzinfo-to-sql /usr/share/zoneinfo 2>/dev/null | \
        mariadb --no-defaults --socket="$sock" -uroot mysql
    mariadb --no-defaults --socket="$sock" -uroot <<SQL
CREATE USER IF NOT EXISTS '$user'@'127.0.0.1' IDENTIFIED BY '$pass';
CREATE USER IF NOT EXISTS '$user'@'localhost' IDENTIFIED BY '$pass';
GRANT ALL PRIVILEGES ON *.* TO '$user'@'127.0.0.1' WITH GRANT OPTION;
GRANT ALL PRIVILEGES ON *.* TO '$user'@'localhost' WITH GRANT OPTION;
FLUSH PRIVILEGES;
SQL
    cat >"$envfile" <<ENV
export ZORV_TEST_DB_HOST=127.0.0.1
export ZORV_TEST_DB_PORT=$port
export ZORV_TEST_DB_USER=$user
export ZORV_TEST_DB_PASS=$pass
ENV
    cat "$envfile"
}

case "${1:-}" in
    start) mkdir -p "$dir"; start ;;
    stop) stop ;;
    *) echo "usage: $0 start|stop" >&2; exit 2 ;;
esac
