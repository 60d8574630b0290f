#!/usr/bin/env bash
# scripts/backend as scripts/run and a tester use it: in the background, in the commands'
# default data directory, its ready line taken by the game as it is, the game's requests in
# the journal that `tarvo-backend requests` reads without --data-dir, and gone after SIGTERM.
#   backend_script_test.sh TARVO_BACKEND HEXABRAWL
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
service="$1"
game="$2"
work="$(mktemp -d)"
pid=""
cleanup() {
  if [ -n "$pid" ]; then kill -TERM "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; [ -f "$work/err" ] && sed 's/^/  backend: /' "$work/err" >&2; exit 1; }

export XDG_DATA_HOME="$work/xdg"
# shellcheck source=tests/scripts/scripts_backend.sh
source "$root/tests/scripts/scripts_backend.sh"
start_scripts_backend
[ "${ready[3]}" = "$XDG_DATA_HOME/tarvo-backend/tls/ca.pem" ] || fail "CA file ${ready[3]}"
grep -qx "backend: data directory $XDG_DATA_HOME/tarvo-backend" "$work/err" || fail "the data directory is not printed"

env -u DISPLAY -u WAYLAND_DISPLAY "$game" "${ready[@]}" --data-dir "$work/game" --frames 300 2>"$work/game.err" ||
  fail "the game failed: $(tail -5 "$work/game.err")"
"$service" requests --last 50 >"$work/requests" || fail "requests failed"
grep -q '"target":"/default/getPreConfigMetadata"' "$work/requests" || fail "no pre-configuration in $(cat "$work/requests")"
grep -q '"target":"/config/ads"' "$work/requests" || fail "no advertising configuration in $(cat "$work/requests")"
# Health checks reach the service's log, never its journal.
grep -q 'HEAD /health 200' "$work/err" || fail "no probe in the service's log"
grep -q '"target":"/health"' "$work/requests" && fail "a health check in the journal: $(cat "$work/requests")"

children="$(ps -o pid= --ppid "$pid" | tr -d ' ')"
[ -n "$children" ] || fail "no service under scripts/backend"
kill -TERM "$pid"
for _ in $(seq 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "scripts/backend still runs after SIGTERM"
wait "$pid" 2>/dev/null || true
pid=""
for child in $children; do
  if kill -0 "$child" 2>/dev/null; then fail "the service ($child) outlived its script"; fi
done
echo "scripts/backend: ready line, default data directory, journal and stop all hold"
