#!/usr/bin/env bash
# Throughput of our FTP upload and HTTP and HTTPS downloads against curl on the same
# local servers, with the CPU time and the peak memory of our process.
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

# Wall seconds, peak KiB and CPU seconds (user + system) of one command.
seconds() {
  /usr/bin/time -f '%e %M %U %S' -o "$work/t" "$@" >/dev/null 2>&1
  awk '{ printf "%s %s %.2f\n", $1, $2, $3 + $4 }' "$work/t"
}

head -c $((mib * 1048576)) /dev/urandom >"$work/payload.bin"
printf 'secret\n' >"$work/password"
mkdir -p "$work/ftp"
start_peer ftp_peer.py --root "$work/ftp"
ftp_port=$port
printf '{"/big": {"head": "HTTP/1.0 200 OK", "body_bytes": %d}}' $((mib * 1048576)) >"$work/routes.json"
start_peer http_peer.py --routes "$work/routes.json"
http_port=$port
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
  -subj /CN=localhost -addext subjectAltName=DNS:localhost \
  -keyout "$work/key.pem" -out "$work/cert.pem" >/dev/null 2>&1
start_peer http_peer.py --routes "$work/routes.json" --cert "$work/cert.pem" --key "$work/key.pem"
https_port=$port

read -r ours_ftp ours_ftp_kb ours_ftp_cpu < <(seconds "$cli" net ftp-upload --host "127.0.0.1:$ftp_port" \
  --user demo --password-file "$work/password" --local "$work/payload.bin" --remote ours.bin --passive)
cmp -s "$work/payload.bin" "$work/ftp/ours.bin" || { echo "our upload differs" >&2; exit 1; }
read -r curl_ftp _ curl_ftp_cpu < <(seconds curl -s -T "$work/payload.bin" "ftp://demo:secret@127.0.0.1:$ftp_port/curl.bin")

read -r ours_http ours_http_kb ours_http_cpu < <(seconds "$cli" net http get "http://127.0.0.1:$http_port/big" \
  --out "$work/ours.dl")
read -r curl_http _ curl_http_cpu < <(seconds curl -s -o "$work/curl.dl" "http://127.0.0.1:$http_port/big")
read -r ours_https ours_https_kb ours_https_cpu < <(seconds "$cli" net http get \
  "https://localhost:$https_port/big" --cafile "$work/cert.pem" --out "$work/ours.dl")
read -r curl_https _ curl_https_cpu < <(seconds curl -s --cacert "$work/cert.pem" \
  -o "$work/curl.dl" "https://localhost:$https_port/big")

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (a > 0 ? b / a : 0) }'; }
rate() { awk -v s="$1" -v m="$mib" 'BEGIN { printf "%.0f MiB/s", (s > 0 ? m / s : 0) }'; }
echo "payload: $mib MiB"
line() {
  echo "$1 ours $2 s ($(rate "$2")), curl $3 s ($(rate "$3")); ours/curl time $(ratio "$3" "$2");" \
    "CPU ours $4 s, curl $5 s ($(ratio "$5" "$4")); our peak memory $(($6 / 1024)) MiB"
}
line "FTP upload:    " "$ours_ftp" "$curl_ftp" "$ours_ftp_cpu" "$curl_ftp_cpu" "$ours_ftp_kb"
line "HTTP download: " "$ours_http" "$curl_http" "$ours_http_cpu" "$curl_http_cpu" "$ours_http_kb"
line "HTTPS download:" "$ours_https" "$curl_https" "$ours_https_cpu" "$curl_https_cpu" "$ours_https_kb"
