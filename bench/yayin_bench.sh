#!/bin/bash
# kv-yayin hazirla on a generated game folder of 2 GiB in 5,000 files, beside
# sha256sum over the same files. Prints wall times; the data is deleted on exit.
#
#   bench/yayin_bench.sh <kv-yayin> [folder for the data, default $TMPDIR or /tmp]
#
# Both tools read from a warm page cache (the data was just written), so the
# figures compare hashing and writing, not the disk's read speed.
# kv-yayin runs as a publisher runs it: progress on (stderr is not a terminal
# here, so it writes a plain line every few seconds), the private-key search
# over every byte included.
set -euo pipefail

PROGRAM=$(realpath "$1")
KOK=$(mktemp -d "${2:-${TMPDIR:-/tmp}}/yayin-bench.XXXXXX")
trap 'rm -rf "$KOK"' EXIT
DOSYA=5000
TOPLAM=$((2 * 1024 * 1024 * 1024))

saniye() { date +%s.%N; }
gecen() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }

echo "== generating $DOSYA files, $TOPLAM bytes in $KOK/oyun"
python3 - "$KOK/oyun" "$DOSYA" "$TOPLAM" <<'PY'
import os, random, sys
kok, adet, toplam = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
r = random.Random(20250301)
# A game's shape: a few large archives, many small files in nested folders.
buyuk = [64 << 20] * 8 + [16 << 20] * 32
kalan = toplam - sum(buyuk)
n = adet - len(buyuk)
agirlik = [r.random() ** 3 for _ in range(n)]
olcek = kalan / sum(agirlik)
kucuk = [max(1, int(a * olcek)) for a in agirlik]
kucuk[-1] += kalan - sum(kucuk)
for i, boyut in enumerate(buyuk + kucuk):
    klasor = os.path.join(kok, f"veri {i % 7}", f"alt{i % 41}")
    os.makedirs(klasor, exist_ok=True)
    with open(os.path.join(klasor, f"dosya_{i}.dat"), "wb") as f:
        f.write(r.randbytes(boyut))
PY
sync

cd "$KOK/oyun"
echo "== sha256sum (one process, as the files are listed)"
t0=$(saniye)
find . -type f -print0 | xargs -0 sha256sum >/dev/null
t1=$(saniye)
SHA=$(gecen "$t0" "$t1")

echo "== sha256sum, one process per core (for reference)"
t0=$(saniye)
find . -type f -print0 | xargs -0 -n 64 -P "$(nproc)" sha256sum >/dev/null
t1=$(saniye)
SHA_P=$(gecen "$t0" "$t1")
cd - >/dev/null

"$PROGRAM" anahtar --cikti "$KOK/anahtar" >/dev/null
echo "== kv-yayin hazirla (first release: hash, write every body, manifest, pointer)"
t0=$(saniye)
"$PROGRAM" hazirla --oyun "$KOK/oyun" --yayin "$KOK/agac" --surum 1.0.0 \
  --anahtar "$KOK/anahtar/ozel_anahtar.pem" --ilk-yayin
t1=$(saniye)
ILK=$(gecen "$t0" "$t1")

echo "== kv-yayin hazirla again (nothing changed: every body re-verified, none written)"
t0=$(saniye)
"$PROGRAM" hazirla --oyun "$KOK/oyun" --yayin "$KOK/agac" --surum 1.0.1 \
  --anahtar "$KOK/anahtar/ozel_anahtar.pem" --zorla >/dev/null
t1=$(saniye)
IKINCI=$(gecen "$t0" "$t1")

echo "== kv-yayin denetle"
t0=$(saniye)
"$PROGRAM" denetle --yayin "$KOK/agac" --anahtar-hex "$(cat "$KOK/anahtar/acik_anahtar.txt")"
t1=$(saniye)
DENETIM=$(gecen "$t0" "$t1")

echo
echo "files: $DOSYA, bytes: $TOPLAM, cores: $(nproc)"
echo "sha256sum, one process:               ${SHA} s"
echo "sha256sum, $(nproc) processes:              ${SHA_P} s"
echo "kv-yayin hazirla, first release:      ${ILK} s"
echo "kv-yayin hazirla, unchanged re-run:   ${IKINCI} s"
echo "kv-yayin denetle:                     ${DENETIM} s"
