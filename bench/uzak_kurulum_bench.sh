#!/bin/bash
# A fresh install across a real network: two network namespaces joined
# through two vde_switch hubs and a wirefilter between them, which delays
# every packet (half the round trip each way) and caps the link at 200 Mbit/s.
# nginx serves the release tree over HTTPS (TLS 1.2/1.3; HTTP/2 offered
# beside HTTP/1.1 unless NGINX_HTTP2=0) in one namespace; in the other, each
# of these installs the tree AGAC into an empty folder: "buyuk" (the default)
# 1 GiB in 2,000 files (three packs, the rest 4 KiB to 2 MiB), "kucuk" 20,000
# files of 1 to 64 KiB (evenly on a log scale):
#
#   launcher        guncelleme_bench (a silent update run, ESZAMANLI_INDIRME in
#                   flight; every file flushed and renamed into place)
#   launcherN       the same with N downloads in flight (launcher1: one at a
#                   time, the previous run, at the first round trip only by
#                   default)
#   onceki          the guncelleme_bench of another build, given as ONCEKI,
#                   with the launcher's command line (ESZAMANLI in flight)
#   eski            the guncelleme_bench of another build, given as ESKI (the
#                   build before several downloads in flight: its command
#                   line has no certificate, so it runs in a mount namespace
#                   where the benchmark's certificate is the system's bundle)
#   curl            the same bodies one after another on one connection
#                   (HTTP/1.1)
#   curlN           curl --http1.1 --parallel --parallel-max N (curl8, curl16
#                   by default)
#   h2curlN         curl --http2 --parallel --parallel-max N: streams of one
#                   connection
#
# and curl's runs include a `sync` and `sha256sum -c` over what they wrote,
# as the launcher flushes and checks every file.
#
#   bench/uzak_kurulum_bench.sh BUILD_DIR [folder for the data, default $TMPDIR or /tmp]
#
# BUILD_DIR is an optimised build (cmake --preset linux-rel, then
# cmake --build --preset linux-rel --target guncelleme_bench kv-yayin). Needs
# root (namespaces, tap devices), vde_switch, wirefilter, nginx, curl,
# openssl, python3. GECIKMELER lists the round trips in ms (default
# "0 20 80"); each is measured KEZ (3) times in turn, KEZ_SON (1) for the
# last. ESZAMANLI is the launcher's downloads in flight (default 8); TURLER
# lists the variants run (default all: "launcher launcher1 curl curl8
# curl16"), TURLER_<ms> those at one round trip; each run takes them in turn;
# TEKLER_<ms> lists variants run in the first run only there.
# Medians are printed, and the load average beside every run. Everything
# made is removed on exit.
set -euo pipefail

KAYNAK=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/ortak.sh
. "$KAYNAK/bench/ortak.sh"
insa_sec "${1:?build folder}"
KEZ=${KEZ:-3}
KEZ_SON=${KEZ_SON:-1}
GECIKMELER=${GECIKMELER:-"0 20 80"}
ESZAMANLI=${ESZAMANLI:-8}
ESKI=${ESKI:-}
ONCEKI=${ONCEKI:-}
AGAC=${AGAC:-buyuk}
export NGINX_HTTP2=${NGINX_HTTP2:-1}
SON=$(echo "$GECIKMELER" | awk '{ print $NF }')
gerekli ip vde_switch wirefilter nginx openssl curl sha256sum python3 /usr/bin/time
[ "$(id -u)" = 0 ] || { echo "run as root (network namespaces)"; exit 1; }
case " ${TURLER:-} ${!TURLER_*} $(for v in ${!TURLER_*}; do echo "${!v}"; done) " in
  *" eski "*) [ -x "$ESKI" ] || { echo "eski needs ESKI: another build's guncelleme_bench"; exit 1; } ;;
esac
case " ${TURLER:-} ${!TURLER_*} $(for v in ${!TURLER_*}; do echo "${!v}"; done) " in
  *" onceki "*) [ -x "$ONCEKI" ] || { echo "onceki needs ONCEKI: another build's guncelleme_bench"; exit 1; } ;;
esac
gerekli unshare mount

KOK=$(mktemp -d "${2:-${TMPDIR:-/tmp}}/uzak-kurulum.XXXXXX")
chmod 755 "$KOK"
# shellcheck source=bench/ag_ortak.sh
. "$KAYNAK/bench/ag_ortak.sh"
trap ag_temizle EXIT

echo "== generating the game folder ($AGAC) in $KOK/oyun"
if [ "$AGAC" = kucuk ]; then
  python3 -c '
import math, random
r = random.Random(20270103)
print("\n".join(str(int(math.exp(r.uniform(math.log(1024), math.log(65536))))) for _ in range(20000)))' |
    oyun_yaz "$KOK/oyun" 17 61 20270103
else
python3 - <<'PY' | oyun_yaz "$KOK/oyun" 7 31 20261219
import math, random
r = random.Random(20261219)
toplam = 1024 ** 3
paketler = [160 << 20, 120 << 20, 80 << 20]
n = 2000 - len(paketler)
# 4 KiB to 2 MiB, spread evenly on a log scale, then scaled to the total.
boylar = [math.exp(r.uniform(math.log(4096), math.log(2 << 20))) for _ in range(n)]
olcek = (toplam - sum(paketler)) / sum(boylar)
boylar = [min(2 << 20, max(4096, int(b * olcek))) for b in boylar]
eksik = toplam - sum(paketler) - sum(boylar)
i = 0
while eksik != 0:  # spread the rounding over the files, within the bounds
    adim = max(-boylar[i] + 4096, min(eksik, (2 << 20) - boylar[i]))
    boylar[i] += adim
    eksik -= adim
    i += 1
print("\n".join(str(b) for b in paketler + boylar))
PY
fi

echo "== release tree (kv-yayin), certificate, server and network"
yayin_hazirla
ag_kur "$KOK/agac"

TABAN="https://$SUNUCU_IP/"
awk '$1 == "dosya" || $1 == "ilk" { yol = $0; sub(/^[^ ]+ [^ ]+ [^ ]+ /, "", yol); print $2, yol }' \
  "$BILDIRIM" >"$KOK/girdiler.txt"
ADET=$(wc -l <"$KOK/girdiler.txt")
BAYT=$(du -sb --apparent-size "$KOK/oyun" | cut -f1)
rm -rf "$KOK/oyun"  # only the tree is served; the room goes to the installs
awk '{ ozet = $1; yol = $0; sub(/^[^ ]+ /, "", yol); print ozet "  " yol }' "$KOK/girdiler.txt" \
  >"$KOK/ozetler.txt"


# curl fetching every body into its path under $1, then sync and the check;
# $2: extra curl options.
curl_kur() {
  awk -v taban="$TABAN" -v hedef="$1" '{
    ozet = $1; yol = $0; sub(/^[^ ]+ /, "", yol)
    gsub(/\\/, "\\\\", yol); gsub(/"/, "\\\"", yol)
    printf "url = \"%sdosya/%s/%s\"\noutput = \"%s/%s\"\n", taban, substr(ozet, 1, 2), ozet, hedef, yol
  }' "$KOK/girdiler.txt" >"$1.conf"
  # shellcheck disable=SC2086
  curl -s --no-progress-meter -f --cacert "$KOK/sertifika.pem" --create-dirs $2 -K "$1.conf" &&
    sync && (cd "$1" && sha256sum -c --quiet --strict "$KOK/ozetler.txt")
}

# The build before several downloads in flight trusts only the system's
# certificates: in a mount namespace of its own it sees the benchmark's
# certificate as the system's bundle.
eski_kur() {
  unshare -m sh -c 'mount --bind "$1" /etc/ssl/certs/ca-certificates.crt && shift && exec "$@"' \
    sh "$KOK/sertifika.pem" /usr/bin/time -f "%e %M" -o "$KOK/zaman.txt" "$ESKI" "$@" >/dev/null
}

kur() {  # $1 variant, $2 folder: one fresh install; prints seconds
  mkdir -p "$2"
  sync
  case "$1" in
    launcher) olc "$BENCH" "$2" "$TABAN" "$ANAHTAR" "$ESZAMANLI" "$KOK/sertifika.pem" ;;
    launcher[0-9]*) olc "$BENCH" "$2" "$TABAN" "$ANAHTAR" "${1#launcher}" "$KOK/sertifika.pem" ;;
    onceki) olc "$ONCEKI" "$2" "$TABAN" "$ANAHTAR" "$ESZAMANLI" "$KOK/sertifika.pem" ;;
    eski)
      ip netns exec "$NS_C" bash -c "KOK='$KOK' ESKI='$ESKI'; $(declare -f eski_kur); eski_kur '$2' '$TABAN' '$ANAHTAR'"
      cut -d' ' -f1 "$KOK/zaman.txt"
      ;;
    curl) olc bash -c "$(declare -f curl_kur); KOK='$KOK' TABAN='$TABAN' curl_kur '$2' '--http1.1'" ;;
    curl[0-9]*) olc bash -c "$(declare -f curl_kur); KOK='$KOK' TABAN='$TABAN' curl_kur '$2' '--http1.1 -Z --parallel-max ${1#curl}'" ;;
    h2curl[0-9]*) olc bash -c "$(declare -f curl_kur); KOK='$KOK' TABAN='$TABAN' curl_kur '$2' '--http2 -Z --parallel-max ${1#h2curl}'" ;;
    *) echo "unknown variant: $1" >&2; exit 1 ;;
  esac
  if [ "${1#launcher}" != "$1" ] || [ "$1" = eski ] || [ "$1" = onceki ]; then
    grep -q "indirilen $ADET" "$2/launcher.log" || { echo "the launcher's install failed ($1)" >&2; exit 1; }
  fi
  rm -rf "$2" "$2.conf"
  sync
}

echo "files: $ADET, bytes: $BAYT, link: $((BANT * 8 / 1000000)) Mbit/s, cores: $(nproc), $(uname -r)"
SONUCLAR=""
HEPSI=""  # every variant run, in order of first appearance: the table's columns
ILK=1
for rtt in $GECIKMELER; do
  wf_durdur
  wf_baslat "$rtt"
  olculen=$(ip netns exec "$NS_C" ping -c 10 -i 0.2 -q "$SUNUCU_IP" | awk -F/ '/^rtt/ { print $5 }')
  kez=$KEZ
  [ "$rtt" = "$SON" ] && kez=$KEZ_SON
  turler_adi="TURLER_$rtt"
  turler=${!turler_adi:-${TURLER:-launcher curl curl8 curl16}}
  [ "$ILK" = 1 ] && [ -z "${TURLER:-}" ] && [ -z "${!turler_adi:-}" ] &&
    turler="launcher launcher1 curl curl8 curl16"
  for t in $turler; do
    case " $HEPSI " in *" $t "*) ;; *) HEPSI+=" $t" ;; esac
  done
  echo "== round trip $rtt ms (ping: $olculen ms), $kez run(s) each, load: $(cut -d' ' -f1-3 /proc/loadavg)"
  declare -A sureler=()
  for ((i = 1; i <= kez; i++)); do
    satir="  run $i:"
    for t in $turler; do
      # The long ones run once where TEKLER_<ms> names them.
      if [ "$i" -gt 1 ]; then
        tekler_adi="TEKLER_$rtt"
        case " ${!tekler_adi:-} " in *" $t "*) continue ;; esac
      fi
      s=$(kur "$t" "$KOK/kurulum-$t")
      sureler[$t]+="$s"$'\n'
      satir+=" $t $s s,"
    done
    echo "${satir%,} (load $(cut -d' ' -f1 /proc/loadavg))"
  done
  sonuc="| $rtt ms ($olculen) |"
  for t in $HEPSI; do
    if [ -n "${sureler[$t]:-}" ]; then
      sonuc+=" $(echo -n "${sureler[$t]}" | ortanca) s |"
    else
      sonuc+=" |"
    fi
  done
  SONUCLAR+="$sonuc"$'\n'
  unset sureler
  ILK=0
done
wf_durdur

# Column names: launcherN is the launcher with N in flight, curlN curl -Z
# --parallel-max N, eski the build given as ESKI.
echo
echo "medians; the link alone: $(awk -v b="$BAYT" -v n="$BANT" 'BEGIN { printf "%.1f", b / n }') s"
baslik="| round trip (ping) |"
cizgi="|---|"
for t in $HEPSI; do
  case "$t" in
    launcher) ad="launcher ($ESZAMANLI in flight; over HTTP/2 the build's ESZAMANLI_AKIS)" ;;
    launcher1) ad="launcher, one at a time" ;;
    launcher*) ad="launcher, ${t#launcher} in flight" ;;
    eski) ad="build before (one at a time)" ;;
    onceki) ad="launcher before ($ESZAMANLI in flight)" ;;
    h2curl*) ad="curl --http2 -Z --parallel-max ${t#h2curl}" ;;
    curl) ad="curl, one connection" ;;
    curl*) ad="curl --http1.1 -Z --parallel-max ${t#curl}" ;;
  esac
  baslik+=" $ad |"
  cizgi+="---|"
done
echo "$baslik"
echo "$cizgi"
echo -n "$SONUCLAR"
