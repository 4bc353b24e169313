#!/usr/bin/env bash
# Our FTP and FTPS uploads and HTTP and HTTPS downloads against curl on the same local
# servers: wall and CPU time, and the peak memory of our process.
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
source bench/lib.sh

head -c $((mib * 1048576)) /dev/urandom >"$work/payload.bin"
printf 'secret\n' >"$work/password"
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
  -subj /CN=localhost -addext subjectAltName=DNS:localhost \
  -keyout "$work/key.pem" -out "$work/cert.pem" >/dev/null 2>&1
mkdir -p "$work/ftp" "$work/ftps"
start_peer ftp_peer.py --root "$work/ftp"
ftp_port=$port
start_peer ftp_peer.py --root "$work/ftps" --cert "$work/cert.pem" --key "$work/key.pem" \
  --host localhost
ftps_port=$port
printf '{"/big": {"head": "HTTP/1.0 200 OK", "body_bytes": %d}}' $((mib * 1048576)) >"$work/routes.json"
start_peer http_peer.py --routes "$work/routes.json"
http_port=$port
start_peer http_peer.py --routes "$work/routes.json" --cert "$work/cert.pem" --key "$work/key.pem"
https_port=$port

# Each round starts from the same disk: the last round's file is removed and what was
# written is flushed, so that no command pays for the writeback of the one before it.
fresh() { rm -f "$work"/ftp/*.bin "$work"/ftps/*.bin "$work"/*.dl; sync; }

ours_ftp() {
  fresh
  run_timed "$cli" net ftp-upload --host "127.0.0.1:$ftp_port" --user demo \
    --password-file "$work/password" --local "$work/payload.bin" --remote ours.bin --passive
  cmp -s "$work/payload.bin" "$work/ftp/ours.bin" || { echo "our upload differs" >&2; return 1; }
}
curl_ftp() {
  fresh
  run_timed curl -sS -T "$work/payload.bin" "ftp://demo:secret@127.0.0.1:$ftp_port/curl.bin"
}
ours_ftps() {
  fresh
  run_timed "$cli" net ftp-upload --host "localhost:$ftps_port" --user demo --tls \
    --cafile "$work/cert.pem" --password-file "$work/password" --local "$work/payload.bin" \
    --remote ours.bin --passive
  cmp -s "$work/payload.bin" "$work/ftps/ours.bin" || { echo "our upload differs" >&2; return 1; }
}
curl_ftps() {
  fresh
  run_timed curl -sS --ssl-reqd --disable-epsv --cacert "$work/cert.pem" -T "$work/payload.bin" \
    "ftp://demo:secret@localhost:$ftps_port/curl.bin"
}
ours_http() {
  fresh
  run_timed "$cli" net http get "http://127.0.0.1:$http_port/big" --out "$work/ours.dl"
}
curl_http() {
  fresh
  run_timed curl -sS -o "$work/curl.dl" "http://127.0.0.1:$http_port/big"
}
ours_https() {
  fresh
  run_timed "$cli" net http get "https://localhost:$https_port/big" --cafile "$work/cert.pem" \
    --out "$work/ours.dl"
}
curl_https() {
  fresh
  run_timed curl -sS --cacert "$work/cert.pem" -o "$work/curl.dl" "https://localhost:$https_port/big"
}

echo "payload: $mib MiB"
compare "FTP upload $mib MiB" "curl -T" 1.05 ours_ftp curl_ftp
compare "FTPS upload $mib MiB" "curl -T --ssl-reqd" 1.05 ours_ftps curl_ftps
compare "HTTP download $mib MiB" "curl" 1.0 ours_http curl_http
compare "HTTPS download $mib MiB" "curl" 1.0 ours_https curl_https
