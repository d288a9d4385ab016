#!/bin/bash
# Ag::al against curl on the same 1 GiB file from the local test server, in
# the same run: plain HTTP and HTTPS to 127.0.0.1, each tool KEZ (5) times in
# turn; the medians and the best runs are compared. Usage: bench/ag_bench.sh BUILD_DIR
# (an optimised build: cmake --preset linux-rel -B build/x && cmake --build
# build/x --target ag_bench kv_test_sunucusu). The file is deleted afterwards.
set -euo pipefail
INSA=$(cd "${1:?build folder}" && pwd)
BENCH="$INSA/bench/ag_bench"
SUNUCU="$INSA/tests/sunucu/kv-test-sunucu"
KEZ=${KEZ:-5}
for p in "$BENCH" "$SUNUCU"; do [ -x "$p" ] || { echo "missing: $p"; exit 1; }; done
command -v curl >/dev/null || { echo "curl is needed"; exit 1; }

KLASOR=$(mktemp -d /tmp/ag-bench.XXXXXX)
trap '"$SUNUCU" --durdur "$KLASOR/bilgi.txt" >/dev/null 2>&1 || true; rm -rf "$KLASOR"' EXIT
mkdir -p "$KLASOR/kok"
head -c $((1024 * 1024 * 1024)) /dev/urandom > "$KLASOR/kok/bir.gib"
"$SUNUCU" --kok "$KLASOR/kok" --bilgi "$KLASOR/bilgi.txt" >/dev/null
HTTP=$(awk '$1 == "http" {print $2}' "$KLASOR/bilgi.txt")
HTTPS=$(awk '$1 == "https" {print $2}' "$KLASOR/bilgi.txt")
CA="$KLASOR/sertifika.pem"

# MiB/s of one curl run.
curl_hizi() {
  curl -s -o /dev/null -w '%{size_download} %{time_total}\n' "$@" |
    awk '{ if ($1 != 1073741824) exit 1; printf "%.1f\n", $1 / $2 / 1048576 }'
}

# Median of the numbers on stdin.
ortanca() { sort -g | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

olc() {
  local ad=$1 url=$2; shift 2
  local h ag_hizlar="" curl_hizlar=""
  for ((i = 1; i <= KEZ; i++)); do
    h=$(curl_hizi "$@" "$url")
    curl_hizlar+="$h"$'\n'
    h=$("$BENCH" "$url" --ca "$CA" | awk '$2 == 1073741824 {print $4}')
    [ -n "$h" ] || { echo "ag_bench failed"; exit 1; }
    ag_hizlar+="$h"$'\n'
    echo "  run $i: curl $(echo -n "$curl_hizlar" | tail -1) MiB/s, Ag $h MiB/s"
  done
  local ag_o curl_o ag_e curl_e
  ag_o=$(echo -n "$ag_hizlar" | ortanca)
  curl_o=$(echo -n "$curl_hizlar" | ortanca)
  ag_e=$(echo -n "$ag_hizlar" | sort -g | tail -1)
  curl_e=$(echo -n "$curl_hizlar" | sort -g | tail -1)
  echo "$ad: median Ag $ag_o / curl $curl_o MiB/s = $(awk -v a="$ag_o" -v c="$curl_o" 'BEGIN {printf "%.3f", a / c}');" \
    "best Ag $ag_e / curl $curl_e MiB/s = $(awk -v a="$ag_e" -v c="$curl_e" 'BEGIN {printf "%.3f", a / c}')"
}

echo "== 1 GiB over http://127.0.0.1"
olc http "http://127.0.0.1:$HTTP/bir.gib"

# The same file from nginx (sendfile): a server that is not itself the
# bottleneck, so the figures show the clients.
if command -v nginx >/dev/null; then
  NGINX_PORT=$(( (HTTP % 20000) + 30000 ))
  mkdir -p "$KLASOR/nginx"
  cat > "$KLASOR/nginx/nginx.conf" <<CONF
daemon on;
worker_processes 1;
pid $KLASOR/nginx/nginx.pid;
error_log $KLASOR/nginx/error.log;
$( [ "$(id -u)" = 0 ] && echo "user root;" )
events { worker_connections 64; }
http {
  access_log off;
  sendfile on;
  client_body_temp_path $KLASOR/nginx;
  proxy_temp_path $KLASOR/nginx;
  fastcgi_temp_path $KLASOR/nginx;
  uwsgi_temp_path $KLASOR/nginx;
  scgi_temp_path $KLASOR/nginx;
  server { listen 127.0.0.1:$NGINX_PORT; root $KLASOR/kok; }
}
CONF
  if nginx -p "$KLASOR/nginx" -c "$KLASOR/nginx/nginx.conf" -e "$KLASOR/nginx/error.log" 2>/dev/null; then
    trap 'nginx -p "$KLASOR/nginx" -c "$KLASOR/nginx/nginx.conf" -e "$KLASOR/nginx/error.log" -s stop 2>/dev/null || true; "$SUNUCU" --durdur "$KLASOR/bilgi.txt" >/dev/null 2>&1 || true; rm -rf "$KLASOR"' EXIT
    sleep 0.5
    echo "== 1 GiB over http://127.0.0.1 from nginx"
    olc http-nginx "http://127.0.0.1:$NGINX_PORT/bir.gib"
  else
    echo "(nginx could not start on port $NGINX_PORT: skipped)"
  fi
fi
echo "== 1 GiB over https://127.0.0.1"
olc https "https://127.0.0.1:$HTTPS/bir.gib" --cacert "$CA"
