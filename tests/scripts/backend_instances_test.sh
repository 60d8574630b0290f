#!/usr/bin/env bash
# scripts/backend --instances 3 --postgres: a session opened through one instance logs through another,
# a configuration set once reaches every instance, and while a client's requests go on through
# the balancer one instance drains (SIGTERM) and another is killed (SIGKILL): every request
# still answers 200, and the balancer's statistics count neither as up. SIGTERM stops it all.
# Then --instances 2 --passthrough: the balancer passes TLS through to instances that hold the
# certificate and read the PROXY header, its checks reach /ready over TLS, and once one
# instance is killed every new connection is served by the other.
#   backend_instances_test.sh TARVO_BACKEND
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
service="$1"
work="$(mktemp -d)"
# As root the database server runs as an unprivileged user, who must reach its directory.
chmod 755 "$work"
pid=""
cleanup() {
  if [ -n "$pid" ]; then kill -TERM "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; [ -f "$work/err" ] && sed 's/^/  backend: /' "$work/err" | tail -60 >&2; exit 1; }

export XDG_DATA_HOME="$work/xdg"
# shellcheck source=tests/scripts/scripts_backend.sh
source "$root/tests/scripts/scripts_backend.sh"
start_scripts_backend --instances 3 --postgres
url="${ready[1]}"
ca="${ready[3]}"

instance_pid=()
instance_url=()
for number in 1 2 3; do
  line="$(grep "^backend: instance $number PID " "$work/err")" || fail "instance $number is not reported"
  read -r _ _ _ _ pid_of at address <<<"$line"
  [ "$at" = at ] || fail "not an instance line: $line"
  instance_pid[number]="$pid_of"
  instance_url[number]="$address"
done
stats="$(sed -n 's/^backend: balancer statistics \(http[^ ]*\) .*/\1/p' "$work/err")"
[ -n "$stats" ] || fail "no statistics address"

app='package_name=com.tarvo.hexabrawl&platform=Google_PlayStore&timezone=UTC'
analytics=/amazon_rtn/tarvo_analytics.php
opened="$(curl -sf -d 'version=1&platform=Google_PlayStore&device=Pixel&device_id=d-1&project_id=com.tarvo.hexabrawl&project_version=1.0' \
  "${instance_url[1]}$analytics?op=init")" || fail "op=init through instance 1"
session="$(python3 -c 'import json, sys; print(json.load(sys.stdin)["session_id"])' <<<"$opened")"
logged="$(curl -sf --data-urlencode "session_id=$session" --data-urlencode 'events_data={"e":1}' \
  "${instance_url[2]}$analytics?op=log")" || fail "op=log through instance 2 of a session opened by instance 1"
[ "$logged" = '{"status":"ok"}' ] || fail "op=log answered $logged"

echo '{"version": 7, "default": [{"network": "chartboost", "type": "interstitial", "placement": "default",
  "placementId": "Studio", "cacheLimit": 2}]}' >"$work/ads.json"
database="$(sed -n 's/^backend: database //p' "$work/err")"
[ -n "$database" ] || fail "no database address"
"$service" --storage "$database" config set --package com.tarvo.hexabrawl --platform Google_PlayStore --kind ads \
  "$work/ads.json" >/dev/null 2>&1 || fail "config set"
# Each instance hears of the change within milliseconds of its commit.
for number in 1 2 3; do
  for try in $(seq 100); do
    curl -sf -d "$app" "${instance_url[number]}/config/ads" | grep -q '"placementId":"Studio"' && break
    [ "$try" -lt 100 ] || fail "instance $number does not answer the studio's waterfall"
    sleep 0.05
  done
done

# One kept-alive client through the balancer, a steady 40 requests a second, while instances go.
requests=160
arguments=()
for _ in $(seq "$requests"); do arguments+=(-o /dev/null "$url/default/getPreConfigMetadata"); done
: >"$work/codes"
curl -s --cacert "$ca" --rate 40/s -w '%{http_code}\n' -d "$app" "${arguments[@]}" >"$work/codes" &
client=$!
answered() { wc -l <"$work/codes"; }
until [ "$(answered)" -ge 40 ]; do kill -0 "$client" 2>/dev/null || break; sleep 0.05; done
kill -TERM "${instance_pid[3]}"
until [ "$(answered)" -ge 80 ]; do kill -0 "$client" 2>/dev/null || break; sleep 0.05; done
kill -KILL "${instance_pid[1]}"
wait "$client" || fail "the client failed"
[ "$(answered)" -eq "$requests" ] || fail "$(answered) of $requests requests answered"
[ "$(sort -u "$work/codes")" = 200 ] || fail "not every request answered 200: $(sort "$work/codes" | uniq -c)"

up_are() {
  curl -sf "$stats;csv" | awk -F, '$1 == "instances" && $2 ~ /^instance/ && $18 == "UP" { print $2 }' | paste -sd ' '
}
for _ in $(seq 200); do
  [ "$(up_are)" = instance2 ] && break
  sleep 0.1
done
[ "$(up_are)" = instance2 ] || fail "the balancer counts these instances up: $(up_are)"
reported() { grep -q "^backend: instance $1 (PID ${instance_pid[$1]}) ended (status $2)" "$work/err"; }
for _ in $(seq 200); do
  reported 3 0 && break
  sleep 0.1
done
reported 3 0 || fail "the drained instance did not end with status 0"
reported 1 137 || fail "the killed instance is not reported"

kill -TERM "$pid"
for _ in $(seq 150); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "scripts/backend still runs after SIGTERM"
wait "$pid" && status=0 || status=$?
pid=""
[ "$status" -eq 0 ] || fail "scripts/backend ended with status $status after SIGTERM"
kill -0 "${instance_pid[2]}" 2>/dev/null && fail "instance 2 outlived its script"
if pgrep -f "haproxy -q -db -f $XDG_DATA_HOME/" >/dev/null; then fail "the balancer outlived its script"; fi
if pgrep -f "$XDG_DATA_HOME/tarvo-backend/postgresql/data" >/dev/null; then fail "the database server outlived its script"; fi
echo "scripts/backend --instances 3 --postgres: shared sessions and configuration, every request 200 through a drain and a kill"

export XDG_DATA_HOME="$work/xdg-passthrough"
start_scripts_backend --instances 2 --passthrough
url="${ready[1]}"
ca="${ready[3]}"
grep -q "^backend: instance 1 PID [0-9]* at https://127.0.0.1:" "$work/err" || fail "instance 1 does not serve TLS"
killed="$(sed -n 's/^backend: instance 1 PID \([0-9]*\) at .*/\1/p' "$work/err")"
stats="$(sed -n 's/^backend: balancer statistics \(http[^ ]*\) .*/\1/p' "$work/err")"
[ -n "$stats" ] || fail "no statistics address"
ask() { curl -s --cacert "$ca" -o /dev/null -w '%{http_code}' -d "$app" "$url/default/getPreConfigMetadata"; }
for _ in 1 2 3 4; do [ "$(ask)" = 200 ] || fail "a request through the passing balancer was not answered 200"; done
# Each instance took the balancer's header (a refused one closes the connection unanswered).
grep -q "no valid PROXY protocol header" "$work/err" && fail "an instance refused the balancer's header"
kill -KILL "$killed"
# Until the killed process is gone its listening socket still takes connections into its backlog,
# and a connection passed through cannot be retried once its bytes are sent.
for _ in $(seq 200); do
  grep -q "^backend: instance 1 (PID $killed) ended" "$work/err" && break
  sleep 0.05
done
for attempt in $(seq 10); do
  code="$(ask)" || true
  [ "$code" = 200 ] || fail "connection $attempt after the kill answered $code"
done
for _ in $(seq 200); do
  [ "$(up_are)" = instance2 ] && break
  sleep 0.1
done
[ "$(up_are)" = instance2 ] || fail "the passing balancer counts these instances up: $(up_are)"
kill -TERM "$pid"
wait "$pid" && status=0 || status=$?
pid=""
[ "$status" -eq 0 ] || fail "scripts/backend --passthrough ended with status $status after SIGTERM"
echo "scripts/backend --instances 2 --passthrough: TLS through to the instances, every connection 200 after a kill"
