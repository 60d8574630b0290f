#!/usr/bin/env bash
# The Debian packages as a user gets them: built by scripts/package from this build, clean of
# lintian's errors, unpacked into a scratch root where the game plays headless on the
# installed assets and the service starts on its installed settings.
#   package_test.sh BUILD_DIR
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$root/scripts/package" --build-dir "$build" --output "$work/packages" >"$work/built"
game_package="$(grep '/hexabrawl_.*_amd64\.deb$' "$work/built")" || fail "no game package: $(cat "$work/built")"
service_package="$(grep '/tarvo-backend_.*_amd64\.deb$' "$work/built")" || fail "no service package"

holds() {
  local package=$1
  shift
  local contents entry
  contents="$(dpkg --contents "$package" | awk '{print $NF}')"
  for entry in "$@"; do
    grep -qx "\./$entry" <<<"$contents" || fail "$(basename "$package") holds no $entry"
  done
}
holds "$game_package" usr/games/hexabrawl usr/share/hexabrawl/levels/levels.json \
  usr/share/hexabrawl/templates/TarvoManager.json usr/share/applications/hexabrawl.desktop \
  usr/share/icons/hicolor/48x48/apps/hexabrawl.png usr/share/icons/hicolor/scalable/apps/hexabrawl.svg \
  usr/share/man/man6/hexabrawl.6.gz usr/share/doc/hexabrawl/copyright
holds "$service_package" usr/bin/tarvo-backend lib/systemd/system/tarvo-backend.service \
  etc/tarvo-backend/tarvo-backend.conf usr/share/man/man1/tarvo-backend.1.gz usr/share/doc/tarvo-backend/copyright
dpkg-deb --field "$service_package" Depends | grep -q 'libsqlite3-0' || fail "the service declares no libsqlite3 dependency"
dpkg-deb --field "$game_package" Depends | grep -q 'libsdl2-2.0-0' || fail "the game declares no SDL dependency"

if command -v lintian >/dev/null; then
  # lintian warns that it runs as root; only its errors matter here.
  if lintian --tag-display-limit 0 "$game_package" "$service_package" 2>/dev/null | grep '^E:'; then
    fail "lintian finds errors"
  fi
else
  echo "package_test: lintian is not installed (scripts/setup installs it): not checked" >&2
fi

scratch="$work/root"
dpkg -x "$game_package" "$scratch"
dpkg -x "$service_package" "$scratch"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$scratch/usr/share/applications/hexabrawl.desktop" || fail "the desktop entry is not valid"
fi

env -u HEXABRAWL_ASSETS "$scratch/usr/games/hexabrawl" --frames 60 --headless --offline --data-dir "$work/player" \
  >"$work/game.out" 2>&1 || { cat "$work/game.out" >&2; fail "the installed game did not run 60 frames"; }
# Its assets are the installed ones, not this checkout's.
mv "$scratch/usr/share/hexabrawl/levels" "$work/levels"
if env -u HEXABRAWL_ASSETS "$scratch/usr/games/hexabrawl" --frames 1 --headless --offline --data-dir "$work/player" \
  >"$work/game.out" 2>&1; then
  fail "the installed game ran without its installed levels"
fi
grep -q "no folder $scratch/usr/share/hexabrawl/levels" "$work/game.out" || fail "$(cat "$work/game.out")"

service="$scratch/usr/bin/tarvo-backend"
"$service" --help >/dev/null || fail "the installed service's --help failed"
# Every key of the installed settings is one the service knows (a typo would be refused: 2).
status=0
"$service" --config "$scratch/etc/tarvo-backend/tarvo-backend.conf" --data-dir "$work/service" requests \
  >/dev/null 2>"$work/service.err" || status=$?
[ "$status" -ne 2 ] || fail "the installed settings are refused: $(cat "$work/service.err")"
echo "package_test: $(basename "$game_package") and $(basename "$service_package") install and run"
