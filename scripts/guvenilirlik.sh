#!/bin/bash
# Reruns the reliability suites and writes docs/guvenilirlik.md with their
# figures: the fuzz targets (executions and corpus size per target), the
# hostile server matrix, the hostile releases, the kill suite, on the native
# build and for Windows under Wine.
#
#   scripts/guvenilirlik.sh [fuzz seconds per target, default 300]
#
# Build folders: KV_GUVEN_LINUX (default build/linux), KV_GUVEN_WIN (default
# build/windows, skipped when Wine is missing), KV_FUZZ_INSA (default
# build/fuzz). Exits non-zero when any suite fails; the document is written
# either way and says so.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
KOK=$(pwd)
SURE=${1:-300}
LINUX=${KV_GUVEN_LINUX:-$KOK/build/linux}
WIN=${KV_GUVEN_WIN:-$KOK/build/windows}
JOBS=${KV_GUVEN_IS:-6}
export KV_FUZZ_INSA=${KV_FUZZ_INSA:-$KOK/build/fuzz}
export KV_FUZZ_IS=$JOBS
GECICI=$(mktemp -d)
trap 'rm -rf "$GECICI"' EXIT
SUITLER='^(dusman_sunucu_test|dusman_yayin_test|dusman_yayin_test_baglantilar|dusman_klasor_test|dusman_coku_test|ipucu_coku_test|guncelle_coku_test|guncelle_kurulum_test|yama_guncelle_test|sunucu_baslat|sunucu_durdur)$'
sonuc=0

# ctest -V output of the suites into $2; "gecti" or "KALDI" per test into $3.
suitleri_calistir() {
  local insa=$1 kayit=$2 ozet=$3
  shift 3
  "$@" ctest --test-dir "$insa" -R "$SUITLER" -V >"$kayit" 2>&1
  local rc=$?
  : >"$ozet"
  for t in dusman_sunucu_test dusman_yayin_test dusman_klasor_test dusman_coku_test ipucu_coku_test \
           guncelle_coku_test guncelle_kurulum_test yama_guncelle_test; do
    if grep -Eq "Test +#[0-9]+: $t \.+ +Passed" "$kayit"; then
      echo "$t passed" >>"$ozet"
    else
      echo "$t FAILED" >>"$ozet"
    fi
  done
  return $rc
}

echo "== native build"
if cmake --preset linux -B "$LINUX" >/dev/null && cmake --build "$LINUX" -j "$JOBS" >/dev/null; then
  suitleri_calistir "$LINUX" "$GECICI/linux.log" "$GECICI/linux.ozet" || sonuc=1
else
  echo "native build failed"; sonuc=1; : >"$GECICI/linux.log"; echo "build FAILED" >"$GECICI/linux.ozet"
fi

WIN_VAR=0
if command -v wine >/dev/null; then
  WIN_VAR=1
  echo "== Windows build, under Wine"
  export WINEDEBUG=-all WINEPREFIX=${WINEPREFIX:-$HOME/.wine-qorvan}
  if cmake --preset windows -B "$WIN" -DKV_YEREL_INSA="$LINUX" >/dev/null &&
     cmake --build "$WIN" -j "$JOBS" >/dev/null; then
    suitleri_calistir "$WIN" "$GECICI/win.log" "$GECICI/win.ozet" || sonuc=1
  else
    echo "Windows build failed"; sonuc=1; : >"$GECICI/win.log"; echo "build FAILED" >"$GECICI/win.ozet"
  fi
fi

echo "== fuzz targets, $SURE s each"
bash scripts/fuzz.sh "$SURE" >"$GECICI/fuzz.log" 2>&1 || sonuc=1
cat "$GECICI/fuzz.log"

# Figures.
# ctest -V puts the test's number before each line of its output.
sayi() { sed -n "s/^.*$1: \([0-9]*\) $2.*/\1/p" "$3" | tail -1; }
HUCRE_L=$(sayi dusman_sunucu cells "$GECICI/linux.log")
BAYT_L=$(sayi dusman_yayin "tampered pointer bytes" "$GECICI/linux.log")
NOKTA_L=$(sayi dusman_coku "kill points" "$GECICI/linux.log")
OLDU_L=$(sed -n 's/^.*dusman_coku: [0-9]* kill points, \([0-9]*\) runs killed.*/\1/p' "$GECICI/linux.log" | tail -1)
HUCRE_W=""; BAYT_W=""; NOKTA_W=""; OLDU_W=""
if [ $WIN_VAR = 1 ]; then
  HUCRE_W=$(sayi dusman_sunucu cells "$GECICI/win.log")
  BAYT_W=$(sayi dusman_yayin "tampered pointer bytes" "$GECICI/win.log")
  NOKTA_W=$(sayi dusman_coku "kill points" "$GECICI/win.log")
  OLDU_W=$(sed -n 's/^.*dusman_coku: [0-9]* kill points, \([0-9]*\) runs killed.*/\1/p' "$GECICI/win.log" | tail -1)
fi
# Failed assertions in the hostile suites: each is a wrong accept, a wrong
# text or a changed file.
hatalar() { grep -c -E '(dusman_[a-z]+|guncelle_coku)_test\.cpp:[0-9]+: Failure' "$1" 2>/dev/null || true; }
HATA_L=$(hatalar "$GECICI/linux.log")
HATA_W=""
[ $WIN_VAR = 1 ] && HATA_W=$(hatalar "$GECICI/win.log")
# The zstd each build links: the patch decoder parses what a server sends.
ZSTD_L=$(dpkg-query -W -f '${Version}' libzstd-dev 2>/dev/null || true)
ZSTD_W=$(sed -n 's/^KV_ZSTD_WINDOWS:INTERNAL=//p' "$WIN/CMakeCache.txt" 2>/dev/null || true)
ZSTD_W=${ZSTD_W##*/}
DOC=docs/guvenilirlik.md
{
  echo "# Reliability figures"
  echo
  echo "Written by \`scripts/guvenilirlik.sh\` on $(date -u '+%Y-%m-%d %H:%M UTC') from commit"
  echo "\`$(git rev-parse --short HEAD)\`$(git diff --quiet HEAD -- src tests || echo ' (with uncommitted changes)'). Rerun it to regenerate every figure below."
  echo
  echo "zstd, which decodes the patches a server sends: the native build links Debian's libzstd ${ZSTD_L:-(unknown)}; the Windows build links the \`libzstd.a\` that \`scripts/zstd.sh\` built from Debian's zstd source ${ZSTD_W:-(not configured)}."
  echo
  if [ $sonuc -eq 0 ]; then
    echo "Every suite below passed: **0 wrong accepts, 0 lost or changed files** on the builds listed."
  else
    echo "**At least one suite FAILED in this run**; see the failed assertions column."
  fi
  echo
  echo "## Suites"
  echo
  echo "| suite | what one unit is | native Linux | Windows (Wine) |"
  echo "|---|---|---|---|"
  echo "| hostile server matrix (\`tests/patcher/dusman_sunucu_test.cpp\`) | one whole run with one request (pointer, manifest, whole body, resumed body) under one server fault | ${HUCRE_L:-?} cells | ${HUCRE_W:-not run} cells |"
  echo "| hostile releases (\`tests/patcher/dusman_yayin_test.cpp\`) | one whole run with one signed byte of the pointer changed | ${BAYT_L:-?} tampered bytes, all refused | ${BAYT_W:-not run} tampered bytes, all refused |"
  echo "| kill suite (\`tests/patcher/dusman_coku_test.cpp\`) | a real run killed at one point (SIGKILL; TerminateProcess under Wine), some killed twice, then one complete run | ${NOKTA_L:-?} points, ${OLDU_L:-?} runs killed | ${NOKTA_W:-not run} points, ${OLDU_W:-not run} runs killed |"
  echo "| hostile folders (\`tests/patcher/dusman_klasor_test.cpp\`) | one whole run in a folder with links planted before or during it, hard links to files outside it, wrong kinds of entries, a read-only or open file, a full disk, folders that cannot be flushed, a low descriptor limit under a slow disk, the folder flushes made before the state file | see per test below | see per test below |"
  echo "| failed assertions in these suites (wrong accepts, wrong texts, changed or lost files) | | ${HATA_L:-0} | ${HATA_W:-not run} |"
  echo
  echo "Per test:"
  echo
  echo "| test | native Linux | Windows (Wine) |"
  echo "|---|---|---|"
  while read -r t d; do
    w="not run"
    [ $WIN_VAR = 1 ] && w=$(awk -v t="$t" '$1 == t {print $2}' "$GECICI/win.ozet")
    echo "| $t | $d | ${w:-?} |"
  done <"$GECICI/linux.ozet"
  echo
  echo "## Fuzz targets"
  echo
  echo "libFuzzer with AddressSanitizer and UndefinedBehaviorSanitizer (\`tests/fuzz/\`, \`scripts/fuzz.sh\`), $SURE s per target. Each target checks properties against a model written from the formats' rules, not only the absence of crashes."
  echo
  echo "| target | checks | executions | corpus files | result |"
  echo "|---|---|---|---|---|"
  while read -r _ ad calisma adet rc; do
    case $ad in
      adres) ne="adres_coz and the written-out splitting rules; the URL the libcurl backend rebuilds is read back by libcurl as the same host, port and path" ;;
      base64) ne="base64_coz against an RFC 4648 model; canonical round trip" ;;
      baslik) ne="the libcurl backend's header reader: status rules, 1xx reset, first Content-Range" ;;
      bildirim) ne="bildirim_coz: accepted paths pass the rule, no folded duplicates, caps, byte-exact rewrite; verdict independent of the UTF-8 block size" ;;
      durum) ne="durum_coz against the reading rules; what durum_yaz would write reads back the same" ;;
      isaretci) ne="isaretci_coz with signing inside the target: verdict, text and record against a model of the field rules; every changed signed byte refused" ;;
      json) ne="json_dizesi read back by a strict RFC 8259 string parser" ;;
      metin) ne="genislet/daralt against a reference UTF-8 decoder and round trips; kucuk_harf's shape" ;;
      yol) ne="yol_gecerli and ayrilmis_ad against the rules written out" ;;
      dilim) ne="dilim_dizini_coz: an accepted index is what dilim_dizini_yaz makes of it, its chunks within bounds and adding up to the body, never over the cap" ;;
      fark) ne="FarkCozucu: a text for every refusal, never more than the given size, done only at exactly that size, the same verdict whole or in pieces" ;;
      fark_listesi) ne="fark_listesi_coz: an accepted list is what fark_listesi_yaz makes of it, within the cap and the entry limit, no patch larger than the body, no old file twice" ;;
      *) ne="" ;;
    esac
    durum="passed"; [ "$rc" != 0 ] && durum="**FAILED**"
    echo "| $ad | $ne | $calisma | $adet | $durum |"
  done < <(grep '^fuzz ' "$GECICI/fuzz.log")
  echo
  cat <<'METIN'
## Classic update-system attacks

How the launcher stands against the attacks that update systems are usually
judged by. "Gap" marks what the design leaves open; the behaviour is as the
design specifies it and is not changed here.

| attack | how the launcher stands | shown by |
|---|---|---|
| arbitrary installation (a mirror or a man in the middle installs its own files) | Everything rests on one signed object: the pointer names the manifest by SHA-256 and exact size, the manifest names every body by SHA-256 and size. A body that differs is deleted, never put in place; a pointer with any signed byte changed is refused before anything else is fetched. Paths are relative and checked (`yol_gecerli`: no `..`, no absolute, drive, UNC or stream names, no reserved device names), and links on the way are refused. | hostile releases (every signed byte), matrix column "same length, other bytes", manifest table of forbidden paths |
| rollback (an older release, validly signed) | A pointer whose `sira` is below the one recorded in `.yama_durum` is refused ("GERİYE DÖNÜŞ REDDEDİLDİ"), whether replayed byte for byte or signed afresh. **Gap:** the recorded sequence lives in an unsigned local file: with no state file (first install, or the file deleted) any validly signed pointer passes. | hostile releases, rollback and replay |
| indefinite freeze (a mirror keeps serving an old pointer) | **Gap:** the pointer's `zaman` is carried but never checked and nothing expires, so a mirror can go on serving the release last applied (or any pointer with an equal `sira`) for ever, and the player sees "Oyun güncel.". `zorunlu` is not acted on either. | by design; no suite can show a refusal that does not exist |
| endless data | The pointer is capped at 4096 bytes, the manifest at the size the signed pointer gives, a body at its manifest size (the block that would pass it is not written; the second time the call fails). A server that sends more than it announced is cut at its announced length. Note: the manifest's fetch cap is the signed `boyut` (up to 999,999,999), and the 16 MiB parser cap applies after the bytes are in memory: only the key holder can set that size. | matrix rows "one byte longer", "bytes beyond the announced length"; 16 MiB + 1 |
| extraneous dependencies (the update pulls in what the release did not name) | Only the manifest's entries are installed; only files that the previous state lists are deleted; an `ilk` entry can never be a program or library (.exe, .dll, .pck, .pyd, .bat, .cmd) or the launcher. The launcher runs no downloaded code itself except the game client when the player starts it and its own replaced executable on the player's restart. | manifest table (launcher as `ilk`, `ilk` .DLL) |
| mix-and-match (pieces of different releases) | The manifest is fetched by the digest the pointer signs and must match its size and digest, and its version must equal the pointer's; bodies are fetched and checked by digest. | hostile releases, "another release's manifest" |
| malicious mirrors | Integrity does not rest on the server: TLS 1.2+ with the system's certificate validation, no redirects followed, no cookies or credentials, and every piece checked against the signature. A mirror can still withhold updates (see freeze) or fail requests, which end the run with a text and leave the folder consistent. | hostile server matrix (statuses, redirects, resets, early ends, wrong or missing Content-Range, ignored Range, stalls, slow bodies) |
| slow retrieval | Name resolution and connection are bounded (15 s each; 30 s for both together on the libcurl build), a transfer that moves nothing for 30 s fails, and so does a body that brings fewer than 1024 bytes per second over a 60 s window of the server's time (each window from the body's start must bring 60 KiB; time the launcher itself holds the transfer, paused or writing, does not count), on both backends. A trickling server, a byte now and then or a burst once a minute, can so hold one attempt at a body for no longer than the body's length at 1 KiB/s plus a minute; five attempts per body with growing waits, partial bodies resumed. | matrix rows "stall", "slow"; `tests/net/ag_zaman_asimi_test.cpp` (trickle, slow but sufficient, a sink that holds the transfer); `tests/patcher/indirme_test.cpp` (a trickled first attempt resumed by the next) |
| local link attacks (a local user plants links in the game folder) | A link, junction or unexpected folder on the way to an entry is refused at verification and download, also when it appears during the run (between verification and download, in a retry wait); the download temporary, the state file's temporary and the log never follow a link planted at their names, nor write through a hard link planted there (the name is replaced by a new file first, on both builds: Wine makes real host hard links and reports their count); the deletion step removes nothing through a link. Under Wine a host link to a *file* looks like the file itself and deleting it deletes its target, so the file-link cases run on the Linux build only; Windows proper reports every link. | hostile folders; hostile releases, "previous state through links" |

One more standing gap: a single release-signing key is built in, with no
rotation, revocation or threshold. Whoever holds it can sign any release; a
new key reaches players only through a launcher signed with the old one.
METIN
} >"$DOC"
echo "== wrote $DOC"
exit $sonuc
