#!/usr/bin/env bash
# Throughput of our FTP upload and HTTP download against curl on the same local
# servers, with the peak memory of our process.
#   bench/net_bench.sh [BUILD_DIR] [MiB]
# BUILD_DIR holds a Release build (default build/release); MiB defaults to 256.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
mib=${2:-256}
cli="$build/src/cli/vendrix-cli"
peers=tests/peers
work=$(mktemp -d)
pids=()
trap 'kill "${pids[@]}" 2>/dev/null || true; rm -rf "$work"' EXIT

source "$peers/start_peer.sh"

seconds() { /usr/bin/time -f '%e %M' -o "$work/t" "$@" >/dev/null 2>&1; cat "$work/t"; }

head -c $((mib * 1048576)) /dev/urandom >"$work/payload.bin"
printf 'secret\n' >"$work/password"
mkdir -p "$work/ftp"
start_peer ftp_peer.py --root "$work/ftp"
ftp_port=$port
printf '{"/big": {"head": "HTTP/1.0 200 OK", "body_bytes": %d}}' $((mib * 1048576)) >"$work/routes.json"
start_peer http_peer.py --routes "$work/routes.json"
http_port=$port

read -r ours_ftp ours_ftp_kb < <(seconds "$cli" net ftp-upload --host "127.0.0.1:$ftp_port" \
  --user demo --password-file "$work/password" --local "$work/payload.bin" --remote ours.bin --passive)
cmp -s "$work/payload.bin" "$work/ftp/ours.bin" || { echo "our upload differs" >&2; exit 1; }
read -r curl_ftp _ < <(seconds curl -s -T "$work/payload.bin" "ftp://demo:secret@127.0.0.1:$ftp_port/curl.bin")

read -r ours_http ours_http_kb < <(seconds "$cli" net http get "http://127.0.0.1:$http_port/big" \
  --out "$work/ours.dl")
read -r curl_http _ < <(seconds curl -s -o "$work/curl.dl" "http://127.0.0.1:$http_port/big")

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (a > 0 ? b / a : 0) }'; }
rate() { awk -v s="$1" -v m="$mib" 'BEGIN { printf "%.0f MiB/s", (s > 0 ? m / s : 0) }'; }
echo "payload: $mib MiB"
echo "FTP upload:    ours $ours_ftp s ($(rate "$ours_ftp")), curl $curl_ftp s ($(rate "$curl_ftp")); ours/curl throughput $(ratio "$ours_ftp" "$curl_ftp"); our peak memory $((ours_ftp_kb / 1024)) MiB"
echo "HTTP download: ours $ours_http s ($(rate "$ours_http")), curl $curl_http s ($(rate "$curl_http")); ours/curl throughput $(ratio "$ours_http" "$curl_http"); our peak memory $((ours_http_kb / 1024)) MiB"
