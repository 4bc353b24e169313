#!/usr/bin/env bash
# Five FTP sites that each want the program zipped, sent by one submission run,
# side by side with "pigz -9 -K" once and five "curl -T" uploads of that archive.
#   bench/zip_sites_bench.sh [BUILD_DIR] [SITES] [MIB]
# BUILD_DIR holds a Release build (default build/release); SITES defaults to 5 and
# MIB (the program's size, incompressible half and text half) to 100.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
count=${2:-5}
mib=${3:-100}
cli="$build/src/cli/vendrix-cli"
work=$(mktemp -d)
source share/demo-sites/demo-sites.sh
trap 'demo_sites_stop; [ -n "${KEEP:-}" ] && echo "$work" || rm -rf "$work"' EXIT
demo_sites_start "$work/received"

d="$work/d"
cp -r share/demo/. "$d/"
rm -f "$d"/sites/*.ini "$d"/sites/*.scp "$d"/cat/*.cat "$d/data/Tidy Notes_SITES.dat"
mkdir -p "$work/dist"
/usr/bin/python3 - "$work/dist/tidynote.exe" "$mib" <<'PY'
import os, sys
half = int(sys.argv[2]) * 1024 * 1024 // 2
with open(sys.argv[1], "wb") as f:
    f.write(os.urandom(half))
    line = b"".join(b"%d,%d\r\n" % (i, i * 7919 % 100003) for i in range(4096))
    f.write((line * (half // len(line) + 1))[:half])
PY
"$cli" --data-dir "$d" app set "Tidy Notes" PATH="$work/dist/tidynote.exe" >/dev/null
"$cli" --data-dir "$d" settings set "SMTP=127.0.0.1:$DEMO_SMTP_PORT" EMAIL=mira@brightfield.example \
  "NAME=Mira Holt" >/dev/null
/usr/bin/python3 - "$d" "$count" "$DEMO_FTP_PORT" <<'PY'
import sys
d, count, port = sys.argv[1], int(sys.argv[2]), sys.argv[3]
names = [f"Zip Site {i:02d}" for i in range(count)]
for n in names:
    with open(f"{d}/sites/{n}.ini", "wb") as f:
        f.write(f"[SETTINGS]\r\nUSE_FTP_UPLOAD=1\r\nUSE_ZIP_FILE=1\r\n"
                f"FTP_SERVER=127.0.0.1:{port}\r\nLOGIN_NAME=demo\r\nLOGIN_PASSWORD=demo\r\n"
                f"REMOTE_PATH=\\uploads/\r\nADD_FILE_TO_ZIP=1\r\nINCLUDE_IN_ZIP=1\r\n"
                f"FTP_FILENAME=%APPNAME%.TXT\r\n".encode())
    with open(f"{d}/sites/{n} FTP_NEW.scp", "wb") as f:
        f.write(b"%APPNAME% %APPVERSION%\r\n")
with open(f"{d}/sites/Sites.dat", "wb") as f:
    f.write("".join(n + "\r\n" for n in names).encode())
PY

source bench/lib.sh
ours_run() { run_timed "$cli" --data-dir "$d" submit --app "Tidy Notes" --yes --again; }
# pigz deflates on every core, as our archiver does.
peer() {
  cd "$work/dist" && rm -f tidynote.exe.zip && pigz -9 -K -k tidynote.exe
  for i in $(seq "$count"); do
    curl -sS -T tidynote.exe.zip "ftp://demo:demo@127.0.0.1:$DEMO_FTP_PORT/uploads/curl$i.zip"
  done
}
export -f peer
export work count DEMO_FTP_PORT
peer_run() { run_timed bash -c peer; }
echo "sites: $count, program $mib MiB"
compare "$count FTP sites with zip, $mib MiB" "pigz -9 once + curl -T" 1.3 ours_run peer_run
pages=$(ls "$d/reports/Tidy Notes"/*/ | grep -c '_FTP.htm$')
[ "$pages" -ge "$count" ] || { echo "our runs wrote only $pages FTP site pages" >&2; exit 1; }
