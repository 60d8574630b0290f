# Sourced by the tests of scripts/backend: starts it in the background with the test's
# tarvo-backend, in the default data directory under $XDG_DATA_HOME, and waits for its ready
# line. Expects `root`, `service`, `work` and `fail`; sets `pid` and `ready` (the line's words).
#   start_scripts_backend [OPTIONS...]
start_scripts_backend() {
  # A second start in the same test must not read the first one's line.
  : >"$work/ready"
  TARVO_BACKEND_BINARY="$service" "$root/scripts/backend" "$@" >"$work/ready" 2>"$work/err" &
  pid=$!
  for _ in $(seq 600); do
    [ -s "$work/ready" ] && break
    kill -0 "$pid" 2>/dev/null || fail "scripts/backend ended before it was ready"
    sleep 0.1
  done
  # The line's file is quoted for a shell; read without -r undoes that quoting.
  # shellcheck disable=SC2162
  read -a ready <"$work/ready"
  [ "${#ready[@]}" -eq 4 ] && [ "${ready[0]}" = --backend ] && [ "${ready[2]}" = --backend-ca ] ||
    fail "not a ready line: $(cat "$work/ready")"
  [[ "${ready[1]}" =~ ^https://127\.0\.0\.1:[0-9]+$ ]] || fail "not a loopback address: ${ready[1]}"
}
