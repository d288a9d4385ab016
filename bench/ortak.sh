# Shared by the benchmark scripts that make a game folder and its release
# tree; sourced, it only defines functions.

# INSA (the build folder $1, absolute), BENCH (its guncelleme_bench) and
# YAYIN (its kv-yayin); stops when either is missing.
insa_sec() {
  INSA=$(cd "$1" && pwd)
  BENCH="$INSA/bench/guncelleme_bench"
  YAYIN="$INSA/tools/yayin/kv-yayin"
  local p
  for p in "$BENCH" "$YAYIN"; do [ -x "$p" ] || { echo "missing: $p"; exit 1; }; done
}

# Stops unless every command named is there.
gerekli() {
  local t
  for t in "$@"; do command -v "$t" >/dev/null || { echo "$t is needed"; exit 1; }; done
}

# Stops the nginx whose prefix folder is $NGINX, if it runs.
nginx_durdur() {
  if [ -f "$NGINX/nginx.pid" ]; then
    nginx -p "$NGINX" -c "$NGINX/nginx.conf" -e "$NGINX/error.log" -s stop 2>/dev/null || true
  fi
}

# Writes the game folder $1: one file of random bytes per size read from
# standard input (one a line), in folders veri{i % $2}/alt{i % $3}, random
# data from the seed $4.
oyun_yaz() {
  # The program as an argument: standard input is the list of sizes.
  python3 -c '
import os, random, sys
kok, a, b, tohum = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
r = random.Random(tohum)
for i, satir in enumerate(sys.stdin):
    boyut = int(satir)
    klasor = os.path.join(kok, f"veri{i % a}", f"alt{i % b}")
    os.makedirs(klasor, exist_ok=True)
    with open(os.path.join(klasor, f"d{i}.dat"), "wb") as f:
        while boyut > 0:
            parca = min(boyut, 16 << 20)
            f.write(r.randbytes(parca))
            boyut -= parca
' "$@"
}

# The first release of the game folder $KOK/oyun into $KOK/agac with a new key
# pair in $KOK/anahtar ($YAYIN is kv-yayin); sets ANAHTAR (the public key in
# hex) and BILDIRIM (the manifest's path), and makes the tree readable to the
# server's workers.
yayin_hazirla() {
  "$YAYIN" anahtar --cikti "$KOK/anahtar" >/dev/null
  "$YAYIN" hazirla --oyun "$KOK/oyun" --yayin "$KOK/agac" --surum 1.0.0 \
    --anahtar "$KOK/anahtar/ozel_anahtar.pem" --ilk-yayin >/dev/null
  ANAHTAR=$(cat "$KOK/anahtar/acik_anahtar.txt")
  BILDIRIM=$(ls "$KOK"/agac/windows/bildirim/*.txt)
  chmod -R a+rX "$KOK/agac"
}

# Peak of the descriptors, threads and anonymous memory (RssAnon, KiB) of
# process $1 while it lives, sampled every 10 ms; prints "descriptors threads
# anon_KiB" when it ends.
tepe_izle() {
  local pid=$1 fd=0 is=0 anon=0 n t a
  while [ -d "/proc/$pid" ]; do
    n=$(ls "/proc/$pid/fd" 2>/dev/null | wc -l)
    read -r t a < <(awk '/^Threads:/ { t = $2 } /^RssAnon:/ { a = $2 } END { print t + 0, a + 0 }' \
      "/proc/$pid/status" 2>/dev/null || echo "0 0")
    [ "${n:-0}" -gt "$fd" ] && fd=$n
    [ "${t:-0}" -gt "$is" ] && is=$t
    [ "${a:-0}" -gt "$anon" ] && anon=$a
    sleep 0.01
  done
  echo "$fd $is $anon"
}

# The median of the numbers on standard input, one a line.
ortanca() { sort -g | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

# The old and new files of the hint benchmarks, in the folder $1 (kept for
# later runs): $1/paket1 and $1/paket2, a game-like pack of 110 MiB and its
# next version (bench/paket_yap.py); IPUCU_C1/IPUCU_C2, Debian's chromium
# executable 150 and 156 (a rebuilt executable six releases apart);
# IPUCU_W1/IPUCU_W2, libwebkit2gtk-4.1 2.50.6 deb12u1 and deb12u2 (the same
# source rebuilt), fetched with apt-get download and unpacked there.
ipucu_verisi() {
  local veri=$1 kaynak
  kaynak=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  mkdir -p "$veri"
  chmod 0777 "$veri"
  [ -f "$veri/paket1" ] || python3 "$kaynak/bench/paket_yap.py" "$veri/paket1" "$veri/paket2" 110
  # One file of one version of a Debian package, unpacked into $veri/<ad>.
  paket() {
    local ad=$1 paket=$2 surum=$3 yol=$4
    if [ ! -f "$veri/$ad/$yol" ]; then
      [ -f "$veri/$ad.deb" ] || (cd "$veri" && apt-get download -q "$paket=$surum" >/dev/null &&
        mv "${paket}_"*.deb "$ad.deb")
      mkdir -p "$veri/$ad" && dpkg-deb -x "$veri/$ad.deb" "$veri/$ad"
    fi
    echo "$veri/$ad/$yol"
  }
  IPUCU_C1=$(paket c150 chromium 150.0.7871.100-1~deb12u1 usr/lib/chromium/chromium)
  IPUCU_C2=$(paket c156 chromium 156.0.8078.149-1~deb12u1 usr/lib/chromium/chromium)
  IPUCU_W1=$(paket w1 libwebkit2gtk-4.1-0 2.50.6-1~deb12u1 usr/lib/x86_64-linux-gnu/libwebkit2gtk-4.1.so.0.19.9)
  IPUCU_W2=$(paket w2 libwebkit2gtk-4.1-0 2.50.6-1~deb12u2 usr/lib/x86_64-linux-gnu/libwebkit2gtk-4.1.so.0.19.9)
}
