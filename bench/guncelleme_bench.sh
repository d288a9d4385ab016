#!/bin/bash
# The update run as whole processes, beside standard tools doing the same work,
# in the same session, on a generated game folder of 2 GiB (three files of
# several hundred MiB and 4,000 small ones in nested folders):
#
#   verification   guncelleme_bench on an up-to-date folder (every file read and
#                  hashed, nothing fetched) beside `openssl dgst -sha256` over
#                  the same files;
#   fresh install  guncelleme_bench into an empty folder from nginx on
#                  127.0.0.1 beside curl saving the same bodies (one process,
#                  one connection) and then `openssl dgst -sha256` over them;
#   memory         peak resident set of each run beside the manifest's size.
#
# Verification is timed as the launcher decides on this machine, and besides
# with its pool forced on (as on a disk without seek penalty) and with one
# file at a time, beside `openssl dgst -sha256` over the same files on one
# core and beside one `openssl dgst -sha256` per core with the files dealt
# out largest first (each to the list with the fewest bytes so far); and
# pinned to one core (taskset), the launcher beside openssl.
#
#   bench/guncelleme_bench.sh BUILD_DIR [folder for the data, default $TMPDIR or /tmp]
#
# AGAC=kucuk takes a game folder of 1 GiB in 2,000 files of up to a few MiB
# instead (the cost per file rather than per byte); AGAC=paket one of 2 GiB,
# eight packs of 128 MiB holding half the bytes and 1,500 small files the
# rest. YALNIZ=denetim measures only the verification, of the generated
# folder itself (which the release was made from, so it is up to date);
# ONCEKI=path of another build's guncelleme_bench times that one beside it
# (free and pinned to one core), for a before-and-after in the same run.
# With YALNIZ=denetim the verification is timed again from a cold page cache
# (every file of the folder dropped from it with posix_fadvise DONTNEED before
# each run): as the launcher decides, one file at a time, the pool forced on,
# openssl on one core and one openssl per core. WINE_BENCH=path of the Windows
# build's guncelleme_bench.exe times it under Wine as well, warm and cold, as
# it decides and one file at a time (its own figure, without Wine's start).
# GECIKME_MS=N puts a proxy
# on 127.0.0.1 in front of nginx that holds every request N ms before passing
# it on, as a round trip to a distant server would; then only the fresh
# install is measured, through the proxy beside curl through it, and beside
# the launcher straight from nginx (the bandwidth-only limit).
#
# BUILD_DIR is an optimised build (cmake --preset linux-rel -B build/x, then
# cmake --build build/x --target guncelleme_bench kv-yayin). Each measurement is
# taken KEZ (3) times in turn; medians are compared. Files are read from a warm
# page cache. The launcher flushes every file and renames it with write-through
# (the crash-safety rule); curl writes without flushing. Each fresh install,
# the launcher's and curl's, goes into a folder of its own (the data folder
# needs room for 2 x KEZ installs, 3 x KEZ with GECIKME_MS, besides the game
# folder and its release tree). Everything generated is deleted on exit.
set -euo pipefail

KAYNAK=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/ortak.sh
. "$KAYNAK/bench/ortak.sh"
insa_sec "${1:?build folder}"
KEZ=${KEZ:-3}
gerekli nginx openssl curl python3 /usr/bin/time taskset

KOK=$(mktemp -d "${2:-${TMPDIR:-/tmp}}/guncelleme-bench.XXXXXX")
chmod 755 "$KOK"
NGINX="$KOK/nginx"
temizle() {
  nginx_durdur
  rm -rf "$KOK"
}
trap temizle EXIT

echo "== generating the game folder in $KOK/oyun"
python3 - "${AGAC:-buyuk}" <<'PY' | oyun_yaz "$KOK/oyun" 9 37 20250302
import random, sys
r = random.Random(20250302)
if sys.argv[1] == "kucuk":
    toplam = 1024 ** 3
    buyuk = []
    n = 2000
elif sys.argv[1] == "paket":
    toplam = 2 * 1024 ** 3
    buyuk = [128 << 20] * 8
    n = 1500
else:
    toplam = 2 * 1024 ** 3
    buyuk = [500 << 20, 400 << 20, 300 << 20]
    n = 4000
agirlik = [r.random() ** 3 for _ in range(n)]
kalan = toplam - sum(buyuk)
olcek = kalan / sum(agirlik)
kucuk = [max(1, int(a * olcek)) for a in agirlik]
kucuk[-1] += kalan - sum(kucuk)
print("\n".join(str(b) for b in buyuk + kucuk))
PY

echo "== release tree (kv-yayin)"
yayin_hazirla
BILDIRIM_BOYUTU=$(stat -c %s "$BILDIRIM")

PORT=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir -p "$NGINX"
sed -e "s|@KOK@|$KOK/agac|g" -e "s|@PORT@|$PORT|g" "$KAYNAK/docs/nginx-yama.conf" >"$NGINX/nginx.conf"
nginx -p "$NGINX" -c "$NGINX/nginx.conf" -e "$NGINX/error.log"
TABAN="http://127.0.0.1:$PORT/"
DOGRUDAN="$TABAN"
GECIKME_MS=${GECIKME_MS:-0}
if [ "$GECIKME_MS" != 0 ]; then
  VPORT=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  # Every request head (these clients send no bodies) waits GECIKME_MS before
  # it goes on to nginx; answers stream back untouched.
  python3 - "$VPORT" "$PORT" "$GECIKME_MS" >"$KOK/vekil.log" 2>&1 <<'PY' &
import asyncio, sys
vport, port, gecikme = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]) / 1000

async def akit(oku, yaz):
    try:
        while veri := await oku.read(1 << 20):
            yaz.write(veri)
            await yaz.drain()
    finally:
        yaz.close()

async def istekler(oku, yaz):
    tampon = b""
    try:
        while veri := await oku.read(65536):
            tampon += veri
            while (son := tampon.find(b"\r\n\r\n")) >= 0:
                await asyncio.sleep(gecikme)
                yaz.write(tampon[: son + 4])
                tampon = tampon[son + 4 :]
                await yaz.drain()
    finally:
        yaz.close()

async def baglanti(oku, yaz):
    ust_oku, ust_yaz = await asyncio.open_connection("127.0.0.1", port)
    await asyncio.gather(istekler(oku, ust_yaz), akit(ust_oku, yaz), return_exceptions=True)

async def ana():
    sunucu = await asyncio.start_server(baglanti, "127.0.0.1", vport)
    async with sunucu:
        await sunucu.serve_forever()

asyncio.run(ana())
PY
  VEKIL=$!
  trap 'kill $VEKIL 2>/dev/null || true; temizle' EXIT
  for _ in $(seq 50); do
    curl -s -o /dev/null "http://127.0.0.1:$VPORT/windows/son.txt" && break
    sleep 0.1
  done
  TABAN="http://127.0.0.1:$VPORT/"
fi

# The manifest's entries as "digest path" lines.
awk '$1 == "dosya" || $1 == "ilk" { yol = $0; sub(/^[^ ]+ [^ ]+ [^ ]+ /, "", yol); print $2, yol }' \
  "$BILDIRIM" >"$KOK/girdiler.txt"
ADET=$(wc -l <"$KOK/girdiler.txt")
BAYT=$(du -sb --apparent-size "$KOK/oyun" | cut -f1)

# Runs a command under GNU time; prints "seconds peak_KiB".
olc() {
  /usr/bin/time -f "%e %M" -o "$KOK/zaman.txt" "$@" >/dev/null
  cat "$KOK/zaman.txt"
}
en_buyuk() { sort -g | tail -1; }

openssl_ozet() {  # digests of every file under $1
  (cd "$1" && find . -type f ! -name launcher.log ! -name .yama_durum -print0 |
    xargs -0 openssl dgst -sha256 >/dev/null)
}

# curl fetching every body into its path under $1 (one process, keep-alive).
curl_indir() {
  awk -v taban="$TABAN" -v hedef="$1" '{
    ozet = $1; yol = $0; sub(/^[^ ]+ /, "", yol)
    gsub(/\\/, "\\\\", yol); gsub(/"/, "\\\"", yol)
    printf "url = \"%sdosya/%s/%s\"\noutput = \"%s/%s\"\n", taban, substr(ozet, 1, 2), ozet, hedef, yol
  }' "$KOK/girdiler.txt" >"$KOK/curl.conf"
  curl -s -f --create-dirs -K "$KOK/curl.conf"
}

if [ "$GECIKME_MS" != 0 ]; then
  echo "== fresh install through a proxy adding $GECIKME_MS ms per request ($ADET files, $BAYT bytes), $KEZ runs each"
  K_SURE="" C_SURE="" B_SURE=""
  for ((i = 1; i <= KEZ; i++)); do
    # New folders for every install, as below.
    mkdir -p "$KOK/vekil-$i" "$KOK/dogrudan-$i"
    sync
    read -r s _ < <(olc "$BENCH" "$KOK/vekil-$i" "$TABAN" "$ANAHTAR")
    K_SURE+="$s"$'\n'
    sync
    read -r s1 _ < <(olc bash -c "$(declare -f curl_indir); KOK='$KOK' TABAN='$TABAN' curl_indir '$KOK/curl-$i'")
    C_SURE+="$s1"$'\n'
    sync
    read -r s2 _ < <(olc "$BENCH" "$KOK/dogrudan-$i" "$DOGRUDAN" "$ANAHTAR")
    B_SURE+="$s2"$'\n'
    echo "  run $i: launcher $s s, curl $s1 s (both through the proxy); launcher from nginx $s2 s"
  done
  ko=$(echo -n "$K_SURE" | ortanca)
  co=$(echo -n "$C_SURE" | ortanca)
  bo=$(echo -n "$B_SURE" | ortanca)
  echo
  echo "files: $ADET, bytes: $BAYT, requests: $((ADET + 2)), added per request: $GECIKME_MS ms, cores: $(nproc)"
  awk -v k="$ko" -v c="$co" -v b="$bo" -v n="$((ADET + 2))" -v g="$GECIKME_MS" 'BEGIN {
    printf "through the proxy: launcher %.2f s, curl (one connection) %.2f s: ratio %.3f\n", k, c, c / k
    printf "bandwidth only (launcher from nginx): %.2f s; added by the round trips: %.2f s (%d x %d ms = %.2f s)\n", b, k - b, n, g, n * g / 1000
  }'
  exit 0
fi

# The files' paths, largest first, dealt out into one list per core, each
# file to the list with the fewest bytes so far; one openssl per list, all at
# once.
CEKIRDEK=$(nproc)
openssl_cekirdekler() {  # $1: folder
  rm -rf "$KOK/paylar" && mkdir -p "$KOK/paylar"
  (cd "$1" && find . -type f ! -name launcher.log ! -name .yama_durum -printf '%s %p\0') |
    python3 -c '
import sys
n, hedef = int(sys.argv[1]), sys.argv[2]
girdiler = [g.split(" ", 1) for g in sys.stdin.buffer.read().decode().split("\0") if g]
girdiler.sort(key=lambda g: -int(g[0]))
yuk = [0] * n
paylar = [[] for _ in range(n)]
for boyut, yol in girdiler:
    i = yuk.index(min(yuk))
    yuk[i] += int(boyut)
    paylar[i].append(yol)
for i, p in enumerate(paylar):
    with open(f"{hedef}/{i}", "w") as f:
        f.write("\0".join(p))
' "$CEKIRDEK" "$KOK/paylar"
}
openssl_hepsi() {  # $1: folder; the lists made by openssl_cekirdekler
  cd "$1"
  for p in "$KOK"/paylar/*; do
    [ -s "$p" ] && xargs -0 openssl dgst -sha256 <"$p" >/dev/null &
  done
  wait
}

# Verification of the up-to-date folder $1, KEZ times each way.
denetim_olc() {
  local oyun=$1
  openssl_cekirdekler "$oyun"
  local D="" DB="" H="" HB="" T="" TB="" O="" P="" TH="" TT="" TO="" OD="" OT="" WD="" WT=""
  for ((i = 1; i <= KEZ; i++)); do
    # The launcher as it decides and with its pool forced on, in turn first:
    # the page cache of a machine shared with others loses some of the folder
    # between rounds, which the first run of a round pays for.
    local onbellek
    onbellek=$(bellekte_yuzde "$oyun")
    if ((i % 2 == 1)); then
      read -r s m < <(olc "$BENCH" "$oyun" "$TABAN" "$ANAHTAR")
      read -r sh mh < <(olc "$BENCH" "$oyun" "$TABAN" "$ANAHTAR" 0 "" 0 yok)
    else
      read -r sh mh < <(olc "$BENCH" "$oyun" "$TABAN" "$ANAHTAR" 0 "" 0 yok)
      read -r s m < <(olc "$BENCH" "$oyun" "$TABAN" "$ANAHTAR")
    fi
    D+="$s"$'\n'
    DB+="$m"$'\n'
    H+="$sh"$'\n'
    HB+="$mh"$'\n'
    read -r st mt < <(olc "$BENCH" "$oyun" "$TABAN" "$ANAHTAR" 0 "" 1)
    T+="$st"$'\n'
    TB+="$mt"$'\n'
    read -r so _ < <(olc bash -c "$(declare -f openssl_ozet); openssl_ozet '$oyun'")
    O+="$so"$'\n'
    read -r sp _ < <(olc bash -c "$(declare -f openssl_hepsi); KOK='$KOK' openssl_hepsi '$oyun'")
    P+="$sp"$'\n'
    read -r s1 _ < <(olc taskset -c 0 "$BENCH" "$oyun" "$TABAN" "$ANAHTAR" 0 "" 0 yok)
    TH+="$s1"$'\n'
    read -r s2 _ < <(olc taskset -c 0 "$BENCH" "$oyun" "$TABAN" "$ANAHTAR" 0 "" 1)
    TT+="$s2"$'\n'
    read -r s3 _ < <(olc taskset -c 0 bash -c "$(declare -f openssl_ozet); openssl_ozet '$oyun'")
    TO+="$s3"$'\n'
    if [ -n "${WINE_BENCH:-}" ]; then
      local wd wt
      wd=$(wine_olc "$oyun")
      wt=$(wine_olc "$oyun" 0 "" 1)
      WD+="$wd"$'\n'
      WT+="$wt"$'\n'
      echo "  run $i: under Wine: as decided $wd s, one at a time $wt s"
    fi
    if [ -n "${ONCEKI:-}" ]; then
      read -r s4 _ < <(olc "$ONCEKI" "$oyun" "$TABAN" "$ANAHTAR")
      read -r s5 _ < <(olc taskset -c 0 "$ONCEKI" "$oyun" "$TABAN" "$ANAHTAR")
      OD+="$s4"$'\n'
      OT+="$s5"$'\n'
      echo "  run $i: the other build $s4 s, on one core $s5 s"
    fi
    echo "  run $i: launcher $s s ($m KiB), pool $sh s ($mh KiB), one at a time $st s ($mt KiB)," \
      "openssl $so s, openssl x $CEKIRDEK $sp s; on one core: pool $s1 s, one at a time $s2 s, openssl $s3 s" \
      "(load $(cut -d' ' -f1 /proc/loadavg); $onbellek % of the folder cached at the round's start)"
  done
  grep -q "indirilen 0" "$oyun/launcher.log" || { echo "verification downloaded files"; exit 1; }
  local disk
  disk=$(python3 -c 'import os, sys
d = os.stat(sys.argv[1]).st_dev
for y in (f"/sys/dev/block/{os.major(d)}:{os.minor(d)}/queue/rotational", f"/sys/dev/block/{os.major(d)}:{os.minor(d)}/../queue/rotational"):
    if os.path.exists(y):
        print("rotational " + open(y).read().strip()); break
else:
    print("no block device to ask")' "$oyun")
  echo
  echo "files: $ADET, bytes: $BAYT, cores: $CEKIRDEK, the folder's disk: $disk"
  awk -v d="$(echo -n "$D" | ortanca)" -v h="$(echo -n "$H" | ortanca)" -v t="$(echo -n "$T" | ortanca)" \
    -v o="$(echo -n "$O" | ortanca)" -v p="$(echo -n "$P" | ortanca)" -v th="$(echo -n "$TH" | ortanca)" \
    -v tt="$(echo -n "$TT" | ortanca)" -v to="$(echo -n "$TO" | ortanca)" -v b="$BAYT" \
    -v db="$(echo -n "$DB" | en_buyuk)" -v hb="$(echo -n "$HB" | en_buyuk)" -v tb="$(echo -n "$TB" | en_buyuk)" 'BEGIN {
    mib = 1048576
    printf "verification as the launcher decides here: %.2f s (%.0f MiB/s)\n", d, b / d / mib
    printf "  pool on (no seek penalty): %.2f s (%.0f MiB/s); one file at a time: %.2f s (%.0f MiB/s)\n", h, b / h / mib, t, b / t / mib
    printf "  openssl on one core %.2f s (%.0f MiB/s); one openssl per core %.2f s (%.0f MiB/s)\n", o, b / o / mib, p, b / p / mib
    printf "  as decided beside one openssl per core: ratio %.3f (target >= 0.8); beside openssl on one core: %.2fx\n", p / d, o / d
    printf "  pool beside one openssl per core: ratio %.3f; beside openssl on one core: %.2fx\n", p / h, o / h
    printf "  pinned to one core: pool %.2f s, one at a time %.2f s, openssl %.2f s: pool/one at a time %.3f\n", th, tt, to, th / tt
    printf "  peak RSS: as decided %.1f MiB, pool %.1f MiB, one at a time %.1f MiB\n", db / 1024, hb / 1024, tb / 1024
  }'
  if [ -n "${WINE_BENCH:-}" ]; then
    awk -v d="$(echo -n "$WD" | ortanca)" -v t="$(echo -n "$WT" | ortanca)" 'BEGIN {
      printf "  under Wine (information): as decided %.2f s, one at a time %.2f s\n", d, t
    }'
  fi
  if [ -n "${ONCEKI:-}" ]; then
    awk -v a="$(echo -n "$OD" | ortanca)" -v b="$(echo -n "$OT" | ortanca)" 'BEGIN {
      printf "  the other build (%s): %.2f s, pinned to one core %.2f s\n", ENVIRON["ONCEKI"], a, b
    }'
  fi
}

# Drops every file below $1 from the page cache (written to disk first, so
# that nothing dirty stays behind); prints the share of the folder's pages
# still cached afterwards.
onbellekten_at() {
  python3 - "$1" <<'PY'
import os, sys
for kok, _, adlar in os.walk(sys.argv[1]):
    for ad in adlar:
        fd = os.open(os.path.join(kok, ad), os.O_RDONLY)
        try:
            os.fsync(fd)
            os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
        finally:
            os.close(fd)
PY
}
bellekte_yuzde() {  # share of the bytes below $1 in the page cache, in percent
  find "$1" -type f -size +0 -print0 | xargs -0 fincore -b -n -o RES,SIZE |
    awk '{ r += $1; s += $2 } END { printf "%.1f", s ? 100 * r / s : 0 }'
}

# The Windows build under Wine: its own timing line ("sonuc 0 sure S").
wine_olc() {  # $1: folder; further arguments: ESZAMANLI SERTIFIKA ISCI
  local cikti
  cikti=$(wine "$WINE_BENCH" "$(winepath -w "$1")" "$TABAN" "$ANAHTAR" "${@:2}" 2>/dev/null | tr -d '\r')
  awk '/^sonuc 0 sure/ { print $4 }' <<<"$cikti"
}

# Verification of the up-to-date folder $1 from a cold page cache, KEZ times
# each way, the folder dropped from the cache before every run.
soguk_olc() {
  local oyun=$1
  local D="" T="" H="" O="" P="" WD="" WT="" kalan=""
  soguk() { onbellekten_at "$oyun"; kalan+="$(bellekte_yuzde "$oyun") "; }
  for ((i = 1; i <= KEZ; i++)); do
    soguk
    read -r s _ < <(olc "$BENCH" "$oyun" "$TABAN" "$ANAHTAR")
    D+="$s"$'\n'
    soguk
    read -r st _ < <(olc "$BENCH" "$oyun" "$TABAN" "$ANAHTAR" 0 "" 1)
    T+="$st"$'\n'
    soguk
    read -r sh _ < <(olc "$BENCH" "$oyun" "$TABAN" "$ANAHTAR" 0 "" 0 yok)
    H+="$sh"$'\n'
    soguk
    read -r so _ < <(olc bash -c "$(declare -f openssl_ozet); openssl_ozet '$oyun'")
    O+="$so"$'\n'
    soguk
    read -r sp _ < <(olc bash -c "$(declare -f openssl_hepsi); KOK='$KOK' openssl_hepsi '$oyun'")
    P+="$sp"$'\n'
    local w=""
    if [ -n "${WINE_BENCH:-}" ]; then
      soguk
      local sw st2
      sw=$(wine_olc "$oyun")
      soguk
      st2=$(wine_olc "$oyun" 0 "" 1)
      WD+="$sw"$'\n'
      WT+="$st2"$'\n'
      w=", under Wine: as decided $sw s, one at a time $st2 s"
    fi
    echo "  run $i (cold): launcher $s s, one at a time $st s, pool forced $sh s, openssl $so s," \
      "openssl x $CEKIRDEK $sp s$w (load $(cut -d' ' -f1 /proc/loadavg))"
  done
  echo
  echo "cold: share of the folder still cached after each drop (%): $kalan"
  awk -v d="$(echo -n "$D" | ortanca)" -v t="$(echo -n "$T" | ortanca)" -v h="$(echo -n "$H" | ortanca)" \
    -v o="$(echo -n "$O" | ortanca)" -v p="$(echo -n "$P" | ortanca)" -v b="$BAYT" 'BEGIN {
    mib = 1048576
    printf "cold verification as the launcher decides here: %.2f s (%.0f MiB/s)\n", d, b / d / mib
    printf "  one file at a time %.2f s (%.0f MiB/s): as decided / one at a time %.3f (target <= 1)\n", t, b / t / mib, d / t
    printf "  pool forced on %.2f s (%.0f MiB/s)\n", h, b / h / mib
    printf "  openssl on one core %.2f s (%.0f MiB/s); one openssl per core %.2f s (%.0f MiB/s)\n", o, b / o / mib, p, b / p / mib
  }'
  if [ -n "${WINE_BENCH:-}" ]; then
    awk -v d="$(echo -n "$WD" | ortanca)" -v t="$(echo -n "$WT" | ortanca)" 'BEGIN {
      printf "  under Wine (information): as decided %.2f s, one at a time %.2f s\n", d, t
    }'
  fi
}

if [ "${YALNIZ:-}" = denetim ]; then
  echo "== verification of the up-to-date folder, $KEZ runs each way"
  denetim_olc "$KOK/oyun"
  echo
  echo "== the same from a cold page cache, $KEZ runs each way"
  soguk_olc "$KOK/oyun"
  exit 0
fi

echo "== fresh install from nginx ($ADET files, $BAYT bytes), $KEZ runs each"
K_SURE="" K_BELLEK="" C_SURE="" C_BELLEK="" S_SURE=""
for ((i = 1; i <= KEZ; i++)); do
  # Each run writes into folders of its own, all deleted on exit: deleting
  # thousands of files just before a run makes the file system's inode
  # allocation slower for a while (ext4 passes over recently freed inodes),
  # which would be measured instead of the install. Nothing else's unwritten
  # data is left for either side to wait for.
  mkdir -p "$KOK/kurulum-$i"
  sync
  read -r s m < <(olc "$BENCH" "$KOK/kurulum-$i" "$TABAN" "$ANAHTAR")
  K_SURE+="$s"$'\n'
  K_BELLEK+="$m"$'\n'
  sync
  read -r s1 m1 < <(olc bash -c "$(declare -f curl_indir); KOK='$KOK' TABAN='$TABAN' curl_indir '$KOK/curl-$i'")
  # For reference only: what putting curl's files on disk costs.
  read -r s3 _ < <(olc sync)
  read -r s2 m2 < <(olc bash -c "$(declare -f openssl_ozet); openssl_ozet '$KOK/curl-$i'")
  C_SURE+="$(awk -v a="$s1" -v b="$s2" 'BEGIN { print a + b }')"$'\n'
  S_SURE+="$(awk -v a="$s1" -v b="$s2" -v c="$s3" 'BEGIN { print a + b + c }')"$'\n'
  C_BELLEK+="$m1"$'\n'"$m2"$'\n'
  echo "  run $i: launcher $s s ($m KiB), curl $s1 s + sync $s3 s + openssl $s2 s"
  cmp <(cd "$KOK/kurulum-$i" && find . -type f ! -name launcher.log ! -name .yama_durum | sort) \
    <(cd "$KOK/curl-$i" && find . -type f | sort) >/dev/null || { echo "installed trees differ"; exit 1; }
done
mv "$KOK/kurulum-$KEZ" "$KOK/kurulum"

echo "== verification of the up-to-date folder, $KEZ runs each"
D_SURE="" D_BELLEK="" O_SURE=""
for ((i = 1; i <= KEZ; i++)); do
  read -r s m < <(olc "$BENCH" "$KOK/kurulum" "$TABAN" "$ANAHTAR")
  D_SURE+="$s"$'\n'
  D_BELLEK+="$m"$'\n'
  read -r so _ < <(olc bash -c "$(declare -f openssl_ozet); openssl_ozet '$KOK/kurulum'")
  O_SURE+="$so"$'\n'
  echo "  run $i: launcher $s s ($m KiB), openssl $so s"
done
grep -q "indirilen 0" "$KOK/kurulum/launcher.log" || { echo "verification downloaded files"; exit 1; }

ko=$(echo -n "$K_SURE" | ortanca)
co=$(echo -n "$C_SURE" | ortanca)
so=$(echo -n "$S_SURE" | ortanca)
do_=$(echo -n "$D_SURE" | ortanca)
oo=$(echo -n "$O_SURE" | ortanca)
kb=$(echo -n "$K_BELLEK" | en_buyuk)
db=$(echo -n "$D_BELLEK" | en_buyuk)
echo
echo "files: $ADET, bytes: $BAYT, manifest: $BILDIRIM_BOYUTU bytes, cores: $(nproc)"
awk -v k="$ko" -v c="$co" -v s="$so" -v d="$do_" -v o="$oo" -v kb="$kb" -v db="$db" \
  -v b="$BAYT" -v mb="$BILDIRIM_BOYUTU" 'BEGIN {
  mib = 1048576
  printf "verification:  launcher %.2f s (%.0f MiB/s), openssl %.2f s (%.0f MiB/s): ratio %.3f (target >= 0.9)\n", d, b / d / mib, o, b / o / mib, o / d
  printf "fresh install: launcher %.2f s (%.0f MiB/s), curl+openssl %.2f s (%.0f MiB/s): ratio %.3f (target >= 1.0)\n", k, b / k / mib, c, b / c / mib, c / k
  printf "  (reference: curl+sync+openssl %.2f s (%.0f MiB/s): ratio %.3f)\n", s, b / s / mib, s / k
  printf "peak RSS: install %.1f MiB, verification %.1f MiB; manifest %.2f MiB; above the manifest %.1f MiB (target < 32)\n", kb / 1024, db / 1024, mb / mib, ((kb > db ? kb : db) * 1024 - mb) / mib
}'
