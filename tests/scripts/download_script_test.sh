#!/usr/bin/env bash
# A studio's content downloaded by the game from the real service: whole and byte for byte in
# a flat memory, cut half way by a throttling proxy and resumed by the next run with a ranged
# request, and the file cache's refusals, failures, textures and installed apps.
#   download_script_test.sh TARVO_BACKEND HEXABRAWL [plain|sanitized]
# A sanitized build keeps freed memory in quarantine, so its peak says nothing of the download's.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
service="$1"
game="$2"
build="${3:-plain}"
work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
wait_for_line() {
  for _ in $(seq 300); do
    [ -s "$1" ] && return 0
    sleep 0.1
  done
  fail "no line in $1: $(cat "$2" 2>/dev/null | tail -5)"
}

TARVO_BACKEND_BINARY="$service" "$root/scripts/backend" --data-dir "$work/backend" >"$work/ready" 2>"$work/backend.err" &
pids+=($!)
wait_for_line "$work/ready" "$work/backend.err"
# shellcheck disable=SC2162
read -a ready <"$work/ready"
url="${ready[1]}"
head -c $((20 * 1024 * 1024)) /dev/urandom >"$work/source.mp4"
"$service" --data-dir "$work/backend" content add "$work/source.mp4" --as clip.mp4 2>/dev/null ||
  fail "content add failed"
"$service" --data-dir "$work/backend" content list | grep -q '"name":"clip.mp4"' || fail "content list lacks clip.mp4"

play() {  # DATA_DIR SCRIPT [OPTIONS...]: the run's log in DATA_DIR.log, its peak memory in DATA_DIR.peak
  local data="$1" script="$2"
  shift 2
  # The peak resident memory of the game, in KiB, as the kernel counts it for a waited child.
  python3 -c 'import resource, subprocess, sys
status = subprocess.run(sys.argv[2:]).returncode
open(sys.argv[1], "w").write(str(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss))
sys.exit(status)' "$data.peak" env -u DISPLAY -u WAYLAND_DISPLAY \
    "$game" --data-dir "$data" --script "$script" "$@" >"$data.out" 2>"$data.log" ||
    fail "$script: $(tail -3 "$data.log")"
}

cat >"$work/baseline.txt" <<STEPS
call Storage.DirCreate media
seconds 10
STEPS
cat >"$work/whole.txt" <<STEPS
call Storage.DirCreate media
call Storage.DownloadFile2 $url/content/clip.mp4 media/clip.mp4
seconds 10
expect Storage.LastDownload ok
expect Storage.Progress 20971520/20971520
expect-log File downloaded: $url/content/clip.mp4 -> $work/whole/media/clip.mp4
STEPS
play "$work/baseline" "$work/baseline.txt" "${ready[@]}"
play "$work/whole" "$work/whole.txt" "${ready[@]}"
cmp -s "$work/source.mp4" "$work/whole/media/clip.mp4" || fail "the downloaded file differs from the source"
extra=$(($(cat "$work/whole.peak") - $(cat "$work/baseline.peak")))
[ "$build" = sanitized ] || [ "$extra" -le 5120 ] || fail "the download raised the peak memory by $extra KiB"

# Throttled, then cut after half the file: only the part stays, and the next run resumes it.
port="${url##*:}"
"$root/scripts/cutting-proxy" --to "127.0.0.1:$port" --rate 8000000 --cut-after $((10 * 1024 * 1024)) \
  >"$work/proxy" 2>"$work/proxy.err" &
pids+=($!)
wait_for_line "$work/proxy" "$work/proxy.err"
proxied="https://127.0.0.1:$(sed 's/.*://' "$work/proxy")"
cat >"$work/cut.txt" <<STEPS
call Storage.DirCreate media
call Storage.DownloadFile2 $proxied/content/clip.mp4 media/clip.mp4
seconds 10
expect-log File download failed: $proxied/content/clip.mp4
STEPS
play "$work/resumed" "$work/cut.txt" "${ready[@]}"
[ "$(ls "$work/resumed/media")" = clip.mp4.part ] || fail "after the cut: $(ls "$work/resumed/media")"
cat >"$work/resume.txt" <<STEPS
call Storage.DownloadFile2 $proxied/content/clip.mp4 media/clip.mp4
seconds 10
expect Storage.LastDownload ok
expect Storage.Progress 20971520/20971520
STEPS
play "$work/resumed" "$work/resume.txt" "${ready[@]}"
cmp -s "$work/source.mp4" "$work/resumed/media/clip.mp4" || fail "the resumed file differs from the source"
"$service" --data-dir "$work/backend" requests --last 20 | grep '"target":"/content/clip.mp4"' | grep -q '"status":206' ||
  fail "no 206 answer in the journal"

# Refusals and failures: one error each, nothing touched or written.
python3 - "$work/backend-pic.png" <<'PY'
import struct, sys, zlib
w = h = 64
raw = b"".join(b"\x00" + b"\x20\x80\xe0\xff" * w for _ in range(h))
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
open(sys.argv[1], "wb").write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
                              + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))
PY
"$service" --data-dir "$work/backend" content add "$work/backend-pic.png" --as pic.png 2>/dev/null
cat >"$work/cache.txt" <<STEPS
call Storage.DirCreate media
call Storage.DownloadFile $url/content/pic.png media/pic.png
seconds 2
expect Storage.LastDownload ok
call Storage.DownloadFile $url/content/pic.png ../outside.txt
seconds 1
expect-log the path "../outside.txt" is refused
call Storage.DirReset .
expect-log the path "." is refused
call Storage.DownloadFile2 $url/content/missing.mp4 media/missing.mp4
seconds 2
expect Storage.LastDownload HTTP error 404
call Storage.LoadTexture media/pic.png
frames 30
expect Storage.LastTexture 64x64
call Storage.LoadTexture media/none.png
frames 30
expect Storage.LastTexture (none)
STEPS
play "$work/cache" "$work/cache.txt" "${ready[@]}"
[ ! -e "$work/outside.txt" ] || fail "a file was written outside the data directory"
[ -f "$work/cache/preferences.sqlite3" ] && [ -f "$work/cache/media/pic.png" ] || fail "DirReset . removed files"
[ ! -e "$work/cache/media/missing.mp4" ] && [ ! -e "$work/cache/media/missing.mp4.part" ] || fail "a 404 left a file"
errors() { grep -c "$1" "$work/cache.log" || true; }
[ "$(errors '^Error: .*outside.txt')" -eq 1 ] || fail "not one error for ../outside.txt"
[ "$(errors '^Error: .*the path "\." is refused')" -eq 1 ] || fail "not one error for DirReset ."
[ "$(errors '^Error: .*missing.mp4')" -eq 1 ] || fail "not one error for the 404"
[ "$(errors '^Error: .*none.png')" -eq 2 ] || fail "not two errors for the missing texture"

cat >"$work/apps.txt" <<STEPS
call AppInstallsRepo.IsInstalled com.whatsapp
expect AppInstallsRepo.IsInstalled true
call AppInstallsRepo.IsInstalled com.example.none
expect AppInstallsRepo.IsInstalled false
STEPS
play "$work/apps" "$work/apps.txt" --device android-phone --offline
echo "downloads: whole (peak memory $extra KiB from the run without it), cut and resumed with a 206, refusals, textures and installed apps as expected"
