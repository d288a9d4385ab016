#!/bin/bash
# Builds the libFuzzer targets (clang, AddressSanitizer + UndefinedBehaviorSanitizer)
# and runs each for the given number of seconds (default 60) from its seed corpus
# in tests/fuzz/tohum/, KV_FUZZ_IS targets at a time (default: the cores). A property failure, crash or leak makes the script fail;
# the input that caused it is left in the build folder as crash-*.
#
#   scripts/fuzz.sh [seconds]     KV_FUZZ_INSA: build folder (default build/fuzz)
#
# Per target it prints one line "fuzz <name> <executions> <corpus files> <rc>",
# which scripts/guvenilirlik.sh collects.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
KOK=$(pwd)
SURE=${1:-60}
INSA=${KV_FUZZ_INSA:-$KOK/build/fuzz}
JOBS=${KV_FUZZ_IS:-$(nproc)}

mkdir -p "$INSA"
CC=${CC:-clang-14} CXX=${CXX:-clang++-14} cmake -S "$KOK" -B "$INSA" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_FUZZ=ON -DKV_TESTLER=OFF >"$INSA/yapilandir.log" 2>&1 ||
  { cat "$INSA/yapilandir.log"; echo "fuzz configure failed"; exit 1; }
cmake --build "$INSA" -j "$JOBS" >"$INSA/insa.log" 2>&1 ||
  { tail -30 "$INSA/insa.log"; echo "fuzz build failed"; exit 1; }

hedefler=()
for t in "$KOK"/tests/fuzz/*_fuzz.cpp; do hedefler+=("$(basename "$t" _fuzz.cpp)"); done

# One target: its run's log, then its line in "$INSA/bulgular/<name>.satir".
hedef_calistir() {
  local ad=$1 derlem="$INSA/derlem/$1" kayit="$INSA/bulgular/$1.log"
  rm -f "$INSA/bulgular/$ad.satir"
  mkdir -p "$derlem" "$INSA/bulgular/$ad"
  cp -n "$KOK/tests/fuzz/tohum/$ad/"* "$derlem/" 2>/dev/null || true
  (cd "$INSA/bulgular/$ad" &&
    "$INSA/tests/fuzz/${ad}_fuzz" -max_total_time="$SURE" -print_final_stats=1 \
      -timeout=10 -rss_limit_mb=2048 -max_len=8192 "$derlem" >"$kayit" 2>&1)
  local rc=$? calisma adet
  calisma=$(sed -n 's/^stat::number_of_executed_units: *//p' "$kayit" | tail -1)
  adet=$(find "$derlem" -type f | wc -l)
  echo "fuzz $ad ${calisma:-0} $adet $rc" >"$INSA/bulgular/$ad.satir"
}

# The targets run side by side, JOBS at a time, each for the whole time given;
# their lines come out in the targets' order.
for ad in "${hedefler[@]}"; do
  while (($(jobs -rp | wc -l) >= JOBS)); do wait -n; done
  hedef_calistir "$ad" &
done
wait

sonuc=0
for ad in "${hedefler[@]}"; do
  satir=$(cat "$INSA/bulgular/$ad.satir" 2>/dev/null || echo "fuzz $ad 0 0 1")
  echo "$satir"
  rc=${satir##* }
  if [ "$rc" -ne 0 ]; then
    sonuc=1
    grep -E 'property failed|ERROR|SUMMARY' "$INSA/bulgular/$ad.log" | head -5
    echo "   log: $INSA/bulgular/$ad.log; inputs: $INSA/bulgular/$ad/"
  fi
done
exit $sonuc
