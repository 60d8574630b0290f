#!/usr/bin/env bash
# The test run's PostgreSQL server, for ctest's fixture: `start STATE` starts one through
# scripts/postgres in a directory of its own under /tmp and writes its URL to STATE/url (or,
# on a machine without the server's programs, why to STATE/absent: the cases then skip);
# `stop STATE` stops it and removes its directory.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
command=$1
state=$2

stop_previous() {
  if [ -s "$state/directory" ]; then
    local directory
    directory="$(cat "$state/directory")"
    "$root/scripts/postgres" stop "$directory/pg" || true
    rm -rf "$directory"
  fi
  rm -rf "$state"
}

case "$command" in
  start)
    stop_previous
    mkdir -p "$state"
    directory="$(mktemp -d /tmp/tarvo-test-postgres.XXXXXXXX)"
    # As root the server runs as an unprivileged user, who must reach its directory.
    chmod 755 "$directory"
    printf '%s\n' "$directory" >"$state/directory"
    status=0
    "$root/scripts/postgres" start "$directory/pg" --no-fsync >"$state/url.new" 2>"$state/errors" || status=$?
    if ((status == 0)); then
      mv "$state/url.new" "$state/url"
      echo "postgres fixture: serving $(cat "$state/url")"
    elif ((status == 3)); then
      cp "$state/errors" "$state/absent"
      echo "postgres fixture: the PostgreSQL cases will be skipped: $(cat "$state/absent")"
    else
      cat "$state/errors" >&2
      exit 1
    fi
    ;;
  stop) stop_previous ;;
  *) echo "postgres_fixture.sh: start STATE or stop STATE" >&2; exit 2 ;;
esac
