#!/bin/bash
# An update across a real link with the hints (chunk indexes and patches)
# beside the whole-file update: a player's folder of the first release (a
# game-like pack of 110 MiB, Debian's chromium 150 and libwebkit2gtk-4.1
# deb12u1, as bench/ipucu_bench.sh takes them) updated to the second (the
# pack with three members changed, chromium 156, webkit deb12u2) by a silent
# update run (guncelleme_bench) through the link of bench/ag_ortak.sh (200
# Mbit/s, per-packet delay), from the release tree with its hints and from
# the same tree without them, in turn. For each: the time of the whole run
# (verification, downloads, every file flushed and renamed, the state file),
# the bytes nginx sent (bodies whole or by range, and the hints themselves),
# the requests, the run's peak memory, and the log's lines for the three
# files. A third tree keeps the chunk indexes and drops the patches, so that
# the chunks' own cost across the link shows too.
#
#   bench/ipucu_ag_bench.sh BUILD_DIR [DATA]
#
# BUILD_DIR: a linux-rel build (guncelleme_bench, kv-yayin). DATA holds the
# files of both releases, kept for later runs (default $TMPDIR/qorvan-ipucu).
# GECIKME is the round trip in ms (default 20), KEZ the runs of each (3),
# CHROMIUM=0 leaves chromium out. Needs root. Everything else made is removed
# on exit.
set -euo pipefail

KAYNAK=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/ortak.sh
. "$KAYNAK/bench/ortak.sh"
insa_sec "${1:?build folder}"
VERI=${2:-${TMPDIR:-/tmp}/qorvan-ipucu}
GECIKME=${GECIKME:-20}
KEZ=${KEZ:-3}
CHROMIUM=${CHROMIUM:-1}
gerekli ip vde_switch wirefilter nginx openssl python3 /usr/bin/time
[ "$(id -u)" = 0 ] || { echo "run as root (network namespaces)"; exit 1; }
ipucu_verisi "$VERI"

KOK=$(mktemp -d "${TMPDIR:-/tmp}/ipucu-ag.XXXXXX")
chmod 755 "$KOK"
# shellcheck source=bench/ag_ortak.sh
. "$KAYNAK/bench/ag_ortak.sh"
trap ag_temizle EXIT

# The game folder of a release: $1 pack, $2 chromium, $3 webkit.
oyun_kur() {
  rm -rf "$KOK/oyun"
  mkdir -p "$KOK/oyun/veri"
  cp "$1" "$KOK/oyun/veri/paket.pck"
  [ "$CHROMIUM" = 0 ] || cp "$2" "$KOK/oyun/oyun.bin"
  cp "$3" "$KOK/oyun/motor.so"
}
echo "== two releases (kv-yayin hazirla), the tree without hints"
oyun_kur "$VERI/paket1" "$IPUCU_C1" "$IPUCU_W1"
yayin_hazirla
mv "$KOK/oyun" "$KOK/eski"
oyun_kur "$VERI/paket2" "$IPUCU_C2" "$IPUCU_W2"
"$YAYIN" hazirla --oyun "$KOK/oyun" --yayin "$KOK/agac" --surum 1.1.0 \
  --anahtar "$KOK/anahtar/ozel_anahtar.pem" --anahtar-hex "$ANAHTAR" --sessiz |
  grep -E "değişen|indirir|ipuçları" || true  # what kv-yayin says a player fetches
chmod -R a+rX "$KOK/agac"
BILDIRIM=$(ls -t "$KOK"/agac/windows/bildirim/*.txt | head -n 1)
YENI_BAYT=$(du -sb --apparent-size "$KOK/oyun" | cut -f1)
rm -rf "$KOK/oyun"
# The same release with chunk indexes only (as `hazirla --yama-yok` leaves
# it): every differing file is built from its chunks.
cp -al "$KOK/agac" "$KOK/dilim"
find "$KOK/dilim/dosya" -name '*.fark' -delete
rm -rf "$KOK/dilim/fark"
# The same release with no hint: every differing file comes whole.
cp -al "$KOK/dilim" "$KOK/butun"
find "$KOK/butun/dosya" -name '*.dilim' -delete
IPUCU_BAYT=$(($(du -sb --apparent-size "$KOK/agac" | cut -f1) - $(du -sb --apparent-size "$KOK/butun" | cut -f1)))

ag_kur "$KOK/agac"
# Serves the tree $1 from now on.
agac_sec() {
  sed -i -e "s|root [^;]*;|root $1;|" "$KOK/nginx/nginx.conf"
  ip netns exec "$NS_S" nginx -p "$KOK/nginx" -c "$KOK/nginx/nginx.conf" -e "$KOK/nginx/error.log" \
    -s reload
  sleep 1
}
wf_baslat "$GECIKME"
OLCULEN=$(ip netns exec "$NS_C" ping -c 10 -i 0.2 -q "$SUNUCU_IP" | awk -F/ '/^rtt/ { print $5 }')
TABAN="https://$SUNUCU_IP/"
echo "new files: $YENI_BAYT bytes; hints on the server: $IPUCU_BAYT bytes; round trip $GECIKME ms" \
  "(ping $OLCULEN ms), link $((BANT * 8 / 1000000)) Mbit/s, cores $(nproc), load $(cut -d' ' -f1-3 /proc/loadavg)"

declare -A SURE BELLEK BAYT ISTEK
for ((i = 1; i <= KEZ; i++)); do
  satir="  run $i:"
  for t in ipucu dilim butun; do
    case $t in
      ipucu) agac_sec "$KOK/agac" ;;
      *) agac_sec "$KOK/$t" ;;
    esac
    oyuncu="$KOK/oyuncu-$t"
    rm -rf "$oyuncu"
    cp -r "$KOK/eski" "$oyuncu"
    sync
    once=$(wc -l <"$KOK/nginx/access.log")
    s=$(olc "$BENCH" "$oyuncu" "$TABAN" "$ANAHTAR" 0 "$KOK/sertifika.pem")
    m=$(cut -d' ' -f2 "$KOK/zaman.txt")
    # Bytes sent and requests of this run: the access log's lines since.
    read -r b n < <(tail -n +"$((once + 1))" "$KOK/nginx/access.log" |
      awk '{ b += $10; n++ } END { print b + 0, n + 0 }')
    cmp -s "$oyuncu/veri/paket.pck" "$VERI/paket2" && cmp -s "$oyuncu/motor.so" "$IPUCU_W2" &&
      { [ "$CHROMIUM" = 0 ] || cmp -s "$oyuncu/oyun.bin" "$IPUCU_C2"; } ||
      { echo "the update ($t) did not end in the new files"; exit 1; }
    SURE[$t]+="$s"$'\n'
    BELLEK[$t]+="$m"$'\n'
    BAYT[$t]+="$b"$'\n'
    ISTEK[$t]+="$n"$'\n'
    satir+=" $t $s s, $b bytes, $n requests, peak $((m / 1024)) MiB;"
    if [ "$i" = "$KEZ" ]; then
      grep -E "paket\.pck|oyun\.bin|motor\.so" "$oyuncu/launcher.log" | cut -c21- |
        sed "s/^/    $t: /" >"$KOK/gunluk-$t.txt"
    fi
    rm -rf "$oyuncu"
  done
  echo "${satir%;} (load $(cut -d' ' -f1 /proc/loadavg))"
done
wf_durdur
echo
echo "the last run's log lines for the three files:"
cat "$KOK/gunluk-ipucu.txt" "$KOK/gunluk-dilim.txt" "$KOK/gunluk-butun.txt"
echo
echo "medians of $KEZ; the new files alone through the link: $(awk -v b="$YENI_BAYT" -v n="$BANT" 'BEGIN { printf "%.1f", b / n }') s"
echo "| update | time | bytes sent | requests | peak RSS |"
echo "|---|---|---|---|---|"
for t in ipucu dilim butun; do
  case $t in
    ipucu) ad="with the hints" ;;
    dilim) ad="chunk indexes only" ;;
    butun) ad="whole files" ;;
  esac
  echo "| $ad | $(echo -n "${SURE[$t]}" | ortanca) s | $(echo -n "${BAYT[$t]}" | ortanca) | $(echo -n "${ISTEK[$t]}" | ortanca) | $(($(echo -n "${BELLEK[$t]}" | ortanca | cut -d. -f1) / 1024)) MiB |"
done
