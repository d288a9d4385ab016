#!/bin/bash
# What the hints save: for a game-like pack with three members changed
# (edited in place, grown in the middle, a new one inserted) and for two
# rebuilt native binaries (Debian's chromium 150 and 156, and two builds of
# the same webkit2gtk version), the patch's size, time and peak memory to
# make and to apply, and what a chunked update fetches, beside the whole
# file; then kv-yayin hazirla over a game folder holding them, with its
# change list.
#
#   bench/ipucu_bench.sh BUILD [DATA]     BUILD: a linux-rel build (fark_bench, kv-yayin)
#
# The binaries come from Debian's archive with apt-get download into DATA,
# which is kept for later runs (default $TMPDIR/qorvan-ipucu).
set -euo pipefail
INSA=$(cd "$1" && pwd)
VERI=${2:-${TMPDIR:-/tmp}/qorvan-ipucu}
KOK=$(cd "$(dirname "$0")/.." && pwd)
B=$INSA/bench/fark_bench
Y=$INSA/tools/yayin/kv-yayin
# shellcheck source=bench/ortak.sh
. "$KOK/bench/ortak.sh"
ipucu_verisi "$VERI"
cd "$VERI"
C1=$IPUCU_C1 C2=$IPUCU_C2 W1=$IPUCU_W1 W2=$IPUCU_W2

for cift in "paket $VERI/paket1 $VERI/paket2" "chromium $C1 $C2" "webkit $W1 $W2"; do
  set -- $cift
  echo "== $1: $(stat -c %s "$2") -> $(stat -c %s "$3") bayt"
  "$B" yap "$2" "$3" "$VERI/$1.fark" 9
  "$B" uygula "$2" "$VERI/$1.fark" "$(stat -c %s "$3")"
  "$B" dilim "$2" "$3"
  echo "   zstd --patch-from --long=30 -9: $(zstd -q -c -9 --long=30 --patch-from="$2" "$3" | wc -c) bayt"
done

echo "== kv-yayin hazirla: the three as one game folder, two releases"
rm -rf oyun yama anahtar
mkdir -p oyun/veri
"$Y" anahtar --cikti anahtar >/dev/null
HEX=$(cat anahtar/acik_anahtar.txt)
cp paket1 oyun/veri/paket.pck && cp "$C1" oyun/oyun.bin && cp "$W1" oyun/motor.so
"$Y" hazirla --oyun oyun --yayin yama --surum 1.0 --anahtar anahtar/ozel_anahtar.pem \
  --anahtar-hex "$HEX" --ilk-yayin --sessiz >/dev/null
cp paket2 oyun/veri/paket.pck && cp "$C2" oyun/oyun.bin && cp "$W2" oyun/motor.so
/usr/bin/time -f "   hazirla: %e s, tepe bellek %M KiB" "$Y" hazirla --oyun oyun --yayin yama \
  --surum 1.1 --anahtar anahtar/ozel_anahtar.pem --anahtar-hex "$HEX" --sessiz
rm -rf oyun yama anahtar
