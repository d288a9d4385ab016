#!/bin/bash
# What a fresh install holds at its peak as the release grows: peak resident
# set, peak open descriptors and peak threads of a silent update run
# (guncelleme_bench, the run alone) into an empty folder from nginx on
# 127.0.0.1, for releases of small files of the same sizes (0 to 8 KiB)
# in growing numbers (default 2,000 and 100,000), beside the manifest's size;
# then the same of the verification of the installed, up-to-date folder.
#
#   bench/bellek_bench.sh BUILD_DIR [folder for the data, default $TMPDIR or /tmp]
#
# BUILD_DIR is an optimised build (cmake --preset linux-rel, then
# cmake --build --preset linux-rel --target guncelleme_bench kv-yayin).
# ADETLER lists the numbers of files (default "2000 100000"); ESZAMANLI the
# downloads in flight (default: the build's). Descriptors and threads are
# sampled every 10 ms from /proc. HTTPS=1 serves over TLS with HTTP/2 offered
# (a certificate made here and given to the run), so that the files come as
# streams of one connection. Everything made is removed on exit.
set -euo pipefail

KAYNAK=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/ortak.sh
. "$KAYNAK/bench/ortak.sh"
insa_sec "${1:?build folder}"
ADETLER=${ADETLER:-"2000 100000"}
ESZAMANLI=${ESZAMANLI:-0}
HTTPS=${HTTPS:-0}
gerekli nginx python3 /usr/bin/time

UST=$(mktemp -d "${2:-${TMPDIR:-/tmp}}/bellek-bench.XXXXXX")
chmod 755 "$UST"
NGINX="$UST/nginx"
temizle() {
  nginx_durdur
  rm -rf "$UST"
}
trap temizle EXIT

# One run of guncelleme_bench on the folder $1 under GNU time, its
# descriptors, threads and anonymous memory watched; prints "seconds peak_KiB
# descriptors threads anon_KiB".
calistir() {
  /usr/bin/time -f "%e %M" -o "$UST/zaman.txt" "$BENCH" "$1" "$TABAN" "$ANAHTAR" "$ESZAMANLI" \
    "$SERT" >/dev/null &
  local zaman=$!
  # GNU time's child: the run itself.
  local pid=""
  for _ in $(seq 500); do
    pid=$(pgrep -P "$zaman" || true)
    [ -n "$pid" ] && break
    sleep 0.002
  done
  local tepe="0 0 0"
  [ -n "$pid" ] && tepe=$(tepe_izle "$pid")
  wait "$zaman"
  echo "$(cat "$UST/zaman.txt") $tepe"
}

PORT=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
TABAN="http://127.0.0.1:$PORT/"
SERT=""
DINLE="listen 127.0.0.1:$PORT;"
mkdir -p "$NGINX"
if [ "$HTTPS" = 1 ]; then
  gerekli openssl
  SERT="$UST/sertifika.pem"
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 \
    -keyout "$UST/anahtar.pem" -out "$SERT" -subj "/CN=127.0.0.1" \
    -addext "subjectAltName=IP:127.0.0.1" 2>/dev/null
  chmod 644 "$UST/anahtar.pem"
  TABAN="https://127.0.0.1:$PORT/"
  DINLE="listen 127.0.0.1:$PORT ssl http2; ssl_certificate $SERT; ssl_certificate_key $UST/anahtar.pem; ssl_protocols TLSv1.2 TLSv1.3; keepalive_requests 1000000;"
fi
SONUC=""
for adet in $ADETLER; do
  KOK="$UST/$adet"
  mkdir -p "$KOK"
  echo "== $adet files: generating, release tree"
  python3 -c '
import random, sys
r = random.Random(20261219)
print("\n".join(str(r.randint(0, 8192)) for _ in range(int(sys.argv[1]))))' "$adet" |
    oyun_yaz "$KOK/oyun" 17 211 "$adet"
  yayin_hazirla
  BAYT=$(du -sb --apparent-size "$KOK/oyun" | cut -f1)
  sed -e "s|@KOK@|$KOK/agac|g" -e "s|listen 127.0.0.1:@PORT@;|$DINLE|" \
    "$KAYNAK/docs/nginx-yama.conf" >"$NGINX/nginx.conf"
  if [ -f "$NGINX/nginx.pid" ]; then
    nginx -p "$NGINX" -c "$NGINX/nginx.conf" -e "$NGINX/error.log" -s reload
    sleep 1
  else
    nginx -p "$NGINX" -c "$NGINX/nginx.conf" -e "$NGINX/error.log"
  fi
  rm -rf "$KOK/oyun"  # only the tree is served; the page cache is left to the install
  mkdir -p "$KOK/kurulum"
  sync
  read -r s m fd is anon < <(calistir "$KOK/kurulum")
  grep -q "indirilen $adet" "$KOK/kurulum/launcher.log" || { echo "the install failed"; exit 1; }
  sync
  read -r s2 m2 fd2 is2 anon2 < <(calistir "$KOK/kurulum")
  grep -q "indirilen 0" "$KOK/kurulum/launcher.log" || { echo "the check downloaded files"; exit 1; }
  BOYUT=$(stat -c %s "$BILDIRIM")
  echo "   manifest $BOYUT bytes, files $BAYT bytes; install $s s, $m KiB (anonymous $anon KiB), $fd descriptors, $is threads; check $s2 s, $m2 KiB (anonymous $anon2 KiB), $fd2 descriptors, $is2 threads (load $(cut -d' ' -f1 /proc/loadavg))"
  SONUC+="| $adet | $(awk -v b="$BOYUT" 'BEGIN { printf "%.1f MiB", b / 1048576 }') | $(awk -v m="$m" 'BEGIN { printf "%.1f MiB", m / 1024 }') | $(awk -v m="$anon" 'BEGIN { printf "%.1f MiB", m / 1024 }') | $fd | $is | $s s | $(awk -v m="$m2" 'BEGIN { printf "%.1f MiB", m / 1024 }') | $fd2 | $is2 |"$'\n'
  rm -rf "$KOK"
done
echo
echo "| files | manifest | install: peak RSS | peak RssAnon | descriptors | threads | time | check: peak RSS | descriptors | threads |"
echo "|---|---|---|---|---|---|---|---|---|---|"
echo -n "$SONUC"
