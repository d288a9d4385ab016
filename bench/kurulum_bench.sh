#!/bin/bash
# The launcher's two builders of a new body, on files in the page cache:
# a 1 GiB old file and a new one with an insertion of 1 MB, two edits and
# 2 MiB grown at the end, rebuilt from chunks; the first 512 MiB of each (the
# largest pair a patch is made for) rebuilt by a patch. Beside them
# `openssl dgst -sha256` over the old file: one read and one digest, what
# verification already spends on it.
#
#   bench/kurulum_bench.sh BUILD [DATA]    BUILD: a linux-rel build (kurulum_bench, fark_bench)
set -euo pipefail
INSA=$(cd "$1" && pwd)
VERI=$(mktemp -d "${2:-${TMPDIR:-/tmp}}/qorvan-kurulum.XXXXXX")
trap 'rm -rf "$VERI"' EXIT
K=$INSA/bench/kurulum_bench
F=$INSA/bench/fark_bench
KEZ=${KEZ:-3}
cd "$VERI"

# A stream of n bytes that do not compress, the same for the same word.
akis() { (set +o pipefail; openssl enc -aes-128-ctr -pass "pass:$1" -nosalt -pbkdf2 </dev/zero 2>/dev/null | head -c "$2"); }
akis eski 1073741824 >eski
akis ek 4194304 >ek
python3 - <<'P'
e = open('eski', 'rb').read()
ek = open('ek', 'rb').read()
y = bytearray(e[:100_000_000]) + ek[:1_000_000] + e[100_000_000:]
y[500_000_000:500_000_100] = ek[1_000_000:1_000_100]
y[900_000_000:900_050_000] = ek[2_000_000:2_050_000]
y += ek[3_000_000:]
open('yeni', 'wb').write(y)
P
head -c 536870912 eski >e512
head -c 536870912 yeni >y512
"$F" yap e512 y512 f512 3
echo "yeni sha256 $(sha256sum yeni | cut -c1-64), y512 sha256 $(sha256sum y512 | cut -c1-64)"

sure() { local b=$(date +%s.%N); "$@" >/dev/null; echo "$(date +%s.%N) - $b" | bc; }
for i in $(seq "$KEZ"); do
  echo "openssl dgst eski: $(sure openssl dgst -sha256 eski) s"
  "$K" dilim eski yeni
  "$K" fark e512 f512 536870912
done
