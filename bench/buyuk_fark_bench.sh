#!/bin/bash
# Large rebuilt files updated by a silent run, as a new user would see it:
# for each size, an old file of random bytes and a new one with 4 bytes
# changed every 8 KiB (so every content-defined chunk differs while a
# long-range patch stays small); each build's own kv-yayin hazirla makes the
# two releases with its default options, and its guncelleme_bench updates a
# player's folder holding the old file from nginx on 127.0.0.1. Per build
# and size: how the file came (the log's "aktarildi" line), the bytes nginx
# sent, the run's time, and its peak anonymous memory (RssAnon of
# /proc/<pid>/status sampled every 10 ms: mapped file pages are the files'
# cache and not counted; VmHWM, the peak resident set with them, beside it);
# and hazirla's time and peak anonymous memory (and resident set) for the
# second release. Last, the same for the game-like pack of
# bench/paket_yap.py (110 MiB, three members changed).
#
#   bench/buyuk_fark_bench.sh BUILD [BEFORE_BUILD] [folder for the data]
#
# BUILD and BEFORE_BUILD are linux-rel builds (guncelleme_bench, kv-yayin);
# with BEFORE_BUILD the two run alternately for each size, in one session.
# BOYUTLAR lists the sizes in MiB (default "400 900 1800"). Needs about six
# times the largest size free in the data folder; everything is removed on
# exit.
#
# GECIKME=<ms> runs the same across a real link (bench/ag_ortak.sh): nginx
# over HTTPS in a server namespace, guncelleme_bench in a client namespace,
# a wirefilter between them delaying every packet by half of that round trip
# and capping the link at BANT bytes/s (default 200 Mbit/s). Needs root,
# ip, vde_switch, wirefilter and openssl.
#
# WINE_BENCH=<path of the Windows build's guncelleme_bench.exe> adds, on
# loopback only, a third run per size as information: that program under
# Wine over the trees of BUILD. Its peak is the RssAnon of the Wine process
# that runs the program (found by its name; Wine's own libraries and heap
# are in it), not what Windows would count as its commit; its time includes
# Wine starting the process. Uses the WINEPREFIX of the caller's environment.
set -euo pipefail
KAYNAK=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/ortak.sh
. "$KAYNAK/bench/ortak.sh"
gerekli nginx python3 /usr/bin/time
SONRA=$(cd "${1:?build folder}" && pwd)
ONCE=""
[ -n "${2:-}" ] && ONCE=$(cd "$2" && pwd)
GECIKME=${GECIKME:-}
if [ -n "$GECIKME" ]; then
  gerekli ip vde_switch wirefilter openssl
  [ "$(id -u)" = 0 ] || { echo "GECIKME needs root (network namespaces)"; exit 1; }
  [ -z "${WINE_BENCH:-}" ] || { echo "WINE_BENCH runs on loopback only"; exit 1; }
fi
[ -z "${WINE_BENCH:-}" ] || gerekli wine winepath
KOK=$(mktemp -d "${3:-${TMPDIR:-/tmp}}/buyuk-fark.XXXXXX")
chmod 755 "$KOK"
NGINX="$KOK/nginx"
mkdir -p "$KOK/agac"
if [ -n "$GECIKME" ]; then
  # Sourced before this script's own olc, which replaces the one it defines.
  # shellcheck source=bench/ag_ortak.sh
  . "$KAYNAK/bench/ag_ortak.sh"
  trap ag_temizle EXIT
  ag_kur "$KOK/agac"
  wf_baslat "$GECIKME"
  TABAN="https://$SUNUCU_IP/"
  # Downloads in flight as the build chooses; the benchmark's certificate.
  ISTEMCI=(ip netns exec "$NS_C")
  EK=(0 "$KOK/sertifika.pem")
else
  temizle() {
    nginx_durdur
    rm -rf "$KOK"
  }
  trap temizle EXIT
  PORT=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  mkdir -p "$NGINX"
  sed -e "s|@KOK@|$KOK/agac|g" -e "s|@PORT@|$PORT|g" "$KAYNAK/docs/nginx-yama.conf" >"$NGINX/nginx.conf"
  nginx -p "$NGINX" -c "$NGINX/nginx.conf" -e "$NGINX/error.log"
  TABAN="http://127.0.0.1:$PORT/"
  ISTEMCI=()
  EK=()
fi

# Peak RssAnon and VmHWM (KiB) of process $1 while it lives.
anonim_tepe() {
  local pid=$1 tepe=0 hwm=0 a h
  while [ -d "/proc/$pid" ]; do
    read -r a h < <(awk '/^RssAnon:/ { a = $2 } /^VmHWM:/ { h = $2 } END { print a + 0, h + 0 }' \
      "/proc/$pid/status" 2>/dev/null || echo "0 0")
    [ "${a:-0}" -gt "$tepe" ] && tepe=$a
    [ "${h:-0}" -gt "$hwm" ] && hwm=$h
    sleep 0.01
  done
  echo "$tepe $hwm"
}

# Peak RssAnon and VmHWM (KiB) of the Wine process running WINE_BENCH over
# this run's folder (its name as the kernel keeps it, 15 characters), while
# wine ($1) lives.
wine_tepe() {
  local p="" d ad
  ad=$(basename "$WINE_BENCH")
  ad=${ad:0:15}
  while [ -d "/proc/$1" ] && [ -z "$p" ]; do
    for d in /proc/[0-9]*; do
      [ "$(cat "$d/comm" 2>/dev/null)" = "$ad" ] &&
        tr '\0' ' ' <"$d/cmdline" 2>/dev/null | grep -qF "$(basename "$KOK")" && p=${d#/proc/}
    done
    [ -n "$p" ] || sleep 0.01
  done
  if [ -n "$p" ]; then anonim_tepe "$p"; else echo "0 0"; fi
}

# The two files of size $1 MiB: $KOK/eski and $KOK/yeni.
dosyalar() {
  python3 - "$KOK" "$1" <<'PY'
import mmap, os, random, sys
kok, mib = sys.argv[1], int(sys.argv[2])
r = random.Random(20250303 + mib)
boyut = mib << 20
with open(os.path.join(kok, "eski"), "wb") as f:
    kalan = boyut
    while kalan > 0:
        n = min(kalan, 64 << 20)
        f.write(r.randbytes(n))
        kalan -= n
os.system(f"cp {kok}/eski {kok}/yeni")
with open(os.path.join(kok, "yeni"), "r+b") as f:
    m = mmap.mmap(f.fileno(), boyut)
    for i in range(4096, boyut - 4, 8192):
        m[i:i + 4] = bytes(b ^ 0x5A for b in m[i:i + 4])
    m.close()
PY
}

# One build ($1, labelled $2) over the files of size $3 MiB.
olc() {
  local insa=$1 ad=$2 mib=$3 y b s tepe hwm pid bayt satir
  y="$insa/tools/yayin/kv-yayin"
  b="$insa/bench/guncelleme_bench"
  rm -rf "$KOK/agac"/* "$KOK/oyun" "$KOK/oyuncu" "$KOK/anahtar"
  mkdir -p "$KOK/oyun/veri"
  cp "$KOK/eski" "$KOK/oyun/veri/buyuk.pck"
  "$y" anahtar --cikti "$KOK/anahtar" >/dev/null
  local hex
  hex=$(cat "$KOK/anahtar/acik_anahtar.txt")
  "$y" hazirla --oyun "$KOK/oyun" --yayin "$KOK/agac" --surum 1.0.0 \
    --anahtar "$KOK/anahtar/ozel_anahtar.pem" --ilk-yayin --sessiz >/dev/null
  mkdir -p "$KOK/oyuncu"
  cp -r "$KOK/oyun/." "$KOK/oyuncu/"
  cp "$KOK/yeni" "$KOK/oyun/veri/buyuk.pck"
  local hz hbas hson
  hbas=$(date +%s.%N)
  "$y" hazirla --oyun "$KOK/oyun" --yayin "$KOK/agac" --surum 1.1.0 \
    --anahtar "$KOK/anahtar/ozel_anahtar.pem" --anahtar-hex "$hex" --sessiz >/dev/null &
  pid=$!
  read -r tepe hwm < <(anonim_tepe "$pid")
  wait "$pid"
  hson=$(date +%s.%N)
  hz=$(printf "%.1f s, tepe RssAnon %d KiB (VmHWM %d KiB)" \
    "$(echo "$hson $hbas" | awk '{ print $1 - $2 }')" "$tepe" "$hwm")
  chmod -R a+rX "$KOK/agac"
  # The launcher as the bench program names it; not part of the release.
  cp "$b" "$KOK/oyuncu/kv-launcher-bench"
  sync
  : >"$NGINX/access.log"
  local bas son
  bas=$(date +%s.%N)
  if [ "$ad" = wine ]; then
    wine "$WINE_BENCH" "$(winepath -w "$KOK/oyuncu")" "$TABAN" "$hex" >/dev/null 2>&1 &
    pid=$!
    read -r tepe hwm < <(wine_tepe "$pid")
  else
    # ip netns exec execs the command: $! is the bench program itself.
    "${ISTEMCI[@]}" "$b" "$KOK/oyuncu" "$TABAN" "$hex" "${EK[@]}" >/dev/null 2>&1 &
    pid=$!
    read -r tepe hwm < <(anonim_tepe "$pid")
  fi
  wait "$pid" || { echo "$ad $mib MiB: the run failed"; tail -5 "$KOK/oyuncu/launcher.log"; }
  son=$(date +%s.%N)
  cmp -s "$KOK/oyuncu/veri/buyuk.pck" "$KOK/yeni" || echo "$ad $mib MiB: WRONG FILE"
  bayt=$(awk '{ s += $10 } END { print s + 0 }' "$NGINX/access.log")
  satir=$(grep -o "aktarildi: veri/buyuk.pck ([^)]*)" "$KOK/oyuncu/launcher.log" | tail -n 1)
  printf "%-6s %5d MiB: %s bayt sunuldu (%.1f %%), %.1f s, tepe RssAnon %d KiB (VmHWM %d KiB); %s\n" \
    "$ad" "$mib" "$bayt" "$(echo "$bayt $mib" | awk '{ print 100 * $1 / ($2 * 1048576) }')" \
    "$(echo "$son $bas" | awk '{ print $1 - $2 }')" "$tepe" "$hwm" "$satir"
  echo "       hazirla (second release): $hz"
}

echo "== $(nproc) cores, $(awk '/MemTotal/ { print int($2 / 1024) }' /proc/meminfo) MiB, load $(cut -d' ' -f1-3 /proc/loadavg)"
[ -n "$GECIKME" ] && echo "== across the link: $GECIKME ms round trip, $((BANT * 8 / 1000000)) Mbit/s, HTTPS"
for mib in ${BOYUTLAR:-400 900 1800} paket; do
  if [ "$mib" = paket ]; then
    python3 "$KAYNAK/bench/paket_yap.py" "$KOK/eski" "$KOK/yeni" 110
    echo "   (paket: $(stat -c %s "$KOK/eski") -> $(stat -c %s "$KOK/yeni") bayt)"
    mib=$(( $(stat -c %s "$KOK/yeni") >> 20 ))
  else
    dosyalar "$mib"
  fi
  [ -n "$ONCE" ] && olc "$ONCE" once "$mib"
  olc "$SONRA" sonra "$mib"
  [ -n "${WINE_BENCH:-}" ] && olc "$SONRA" wine "$mib"
  rm -f "$KOK/eski" "$KOK/yeni"
done
