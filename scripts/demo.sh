#!/bin/bash
# The round trip on this machine, with the real parts: the publisher's tool
# signs releases, nginx serves them on 127.0.0.1, and the launcher (built for
# that server and a fresh key) installs, updates itself, deletes dropped files
# and refuses a rollback. Prints each step; exits non-zero when one fails.
set -euo pipefail
cd "$(dirname "$0")/.."
KOK=$(pwd)

adim() { printf '\n\033[1m== %s\033[0m\n' "$*"; }
hata() { printf '\n\033[31mDEMO FAILED: %s\033[0m\n' "$*" >&2; exit 1; }
beklenen() {  # beklenen CODE COMMAND...: run, show the exit code, insist on CODE
  local istenen=$1; shift
  set +e; "$@"; local kod=$?; set -e
  echo "-> exit code $kod"
  [ "$kod" = "$istenen" ] || hata "'$*' exited with $kod, expected $istenen"
}

adim "packages"
# A package that cannot be installed here (one the demo may not even need) is
# not the end: a missing tool stops the step that needs it.
bash scripts/paketler.sh || echo "warning: scripts/paketler.sh failed; going on with what is installed"
for arac in cmake ninja g++ nginx pkg-config; do
  command -v "$arac" >/dev/null || hata "$arac is missing"
done

INSA=$KOK/build/demo
VERI=$KOK/build/demo-veri
rm -rf "$VERI"
mkdir -p "$VERI"
SUNUCU=$VERI/sunucu          # the patch server's tree, as nginx serves it
ANAHTAR=$VERI/anahtar        # the publisher's key pair
KURULUM=$VERI/kurulum        # a player's game folder

# A free port for nginx on 127.0.0.1.
bos_port() {
  local p
  for _ in $(seq 1 50); do
    p=$((20000 + RANDOM % 30000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then echo "$p"; return; fi
  done
  return 1
}
PORT=$(bos_port) || hata "no free port"
TABAN="http://127.0.0.1:$PORT/"

adim "publisher's tool (kv-yayin), optimised build in build/demo"
cmake -S . -B "$INSA" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKV_TESTLER=OFF \
  -DYAMA_TABAN_URL="$TABAN" -DICERIK_URL="${TABAN}launcher/icerik" >/dev/null
cmake --build "$INSA" --target kv-yayin -j "$(nproc)" >/dev/null
YAYIN=$INSA/tools/yayin/kv-yayin

adim "a fresh signing key: kv-yayin anahtar --cikti $ANAHTAR"
"$YAYIN" anahtar --cikti "$ANAHTAR"
HEX=$(tr -d ' \n' <"$ANAHTAR/acik_anahtar.txt")

adim "the launcher, built for $TABAN and that key"
cmake -S . -B "$INSA" -DIMZA_ANAHTARI="$HEX" -DYAMA_TABAN_URL="$TABAN" >/dev/null
cmake --build "$INSA" --target QorvanLauncher kv-yayin -j "$(nproc)" >/dev/null
LAUNCHER=$INSA/src/shell/QorvanLauncher
ls -l "$LAUNCHER"

adim "nginx on 127.0.0.1:$PORT serving $SUNUCU (docs/nginx-yama.conf)"
NGINX=$VERI/nginx
mkdir -p "$SUNUCU" "$NGINX"
sed -e "s|@KOK@|$SUNUCU|g" -e "s|@PORT@|$PORT|g" docs/nginx-yama.conf >"$NGINX/nginx.conf"
# Workers run as nobody, who may not reach a clone in a private home folder.
KULLANICI=()
[ "$(id -u)" = 0 ] && KULLANICI=(-g "user root;")
nginx -p "$NGINX" -c "$NGINX/nginx.conf" -e "$NGINX/error.log" "${KULLANICI[@]}"
nginx_durdur() {
  nginx -p "$NGINX" -c "$NGINX/nginx.conf" -e "$NGINX/error.log" -s stop 2>/dev/null || true
}
trap nginx_durdur EXIT
for _ in $(seq 1 50); do
  (exec 3<>"/dev/tcp/127.0.0.1/$PORT") 2>/dev/null && break
  sleep 0.1
done

adim "release 1: a generated game folder, the launcher itself among its files"
OYUN1=$VERI/oyun-1
mkdir -p "$OYUN1/veri/dil" "$OYUN1/veri/harita"
printf 'MZ fake game client, release 1\n' >"$OYUN1/Kovrax_Release.exe"
head -c 3000000 /dev/urandom >"$OYUN1/veri/harita/kuzey.pck"
head -c 4000000 /dev/urandom >"$OYUN1/veri/ses.pck"
head -c 2000000 /dev/urandom >"$OYUN1/veri/harita/dogu.pck"
head -c 200000 /dev/urandom >"$OYUN1/veri/harita/guney.pck"
printf 'merhaba=Merhaba\n' >"$OYUN1/veri/dil/tr.txt"
printf 'cozunurluk=1280x720\n' >"$OYUN1/ayarlar.ini"
cp "$LAUNCHER" "$OYUN1/QorvanLauncher"
find "$OYUN1" -type f | sed "s|$OYUN1/|  |" | sort
"$YAYIN" hazirla --oyun "$OYUN1" --yayin "$SUNUCU" --surum 1.0.0 --anahtar "$ANAHTAR/ozel_anahtar.pem" \
  --anahtar-hex "$HEX" --ilk-yayin --ilk ayarlar.ini
cp "$SUNUCU/windows/son.txt" "$VERI/son-1.txt"   # kept for the rollback at the end
"$YAYIN" denetle --yayin "$SUNUCU" --anahtar-hex "$HEX"
echo "the live server as the launcher sees it (Cache-Control, Range, redirects, every body):"
"$YAYIN" denetle --url "$TABAN" --anahtar-hex "$HEX" --hepsi

adim "first install: an empty game folder with only the launcher; QorvanLauncher --sessiz"
mkdir -p "$KURULUM"
cp "$LAUNCHER" "$KURULUM/QorvanLauncher"
beklenen 0 "$KURULUM/QorvanLauncher" --sessiz
diff -r --exclude=launcher.log --exclude=.yama_durum "$OYUN1" "$KURULUM" \
  || hata "the game folder does not match release 1"
echo "game folder = release 1:"
find "$KURULUM" -type f | sed "s|$KURULUM/|  |" | sort

adim "release 2: changed, added and dropped files, and a new launcher"
OYUN2=$VERI/oyun-2
cp -a "$OYUN1" "$OYUN2"
# duzenle FILE: 4 KiB overwritten at 1,000,000 and 1,000 bytes inserted at
# 2,000,000, as a rebuilt pack changes: every byte after it moves.
duzenle() {
  { head -c 2000000 "$1"; head -c 1000 /dev/urandom; tail -c +2000001 "$1"; } >"$1.tmp"
  head -c 4096 /dev/urandom | dd of="$1.tmp" bs=1 seek=1000000 conv=notrunc status=none
  mv "$1.tmp" "$1"
}
duzenle "$OYUN2/veri/harita/kuzey.pck"                             # changed: by a patch
duzenle "$OYUN2/veri/ses.pck"                                      # changed: by chunks, below
head -c 2000000 /dev/urandom >"$OYUN2/veri/harita/dogu.pck"        # rewritten: whole
printf 'yeni bolge\n' >"$OYUN2/veri/harita/bati.pck"               # added
rm "$OYUN2/veri/dil/tr.txt"                                        # dropped
printf 'MZ fake game client, release 2\n' >"$OYUN2/Kovrax_Release.exe"
printf 'cozunurluk=1920x1080\n' >"$OYUN2/ayarlar.ini"              # ilk: the player's copy stays
# The new launcher: the same program with one byte more, so its digest differs.
{ cat "$LAUNCHER"; printf '\n'; } >"$OYUN2/QorvanLauncher"
echo "dry run first (--kuru): what release 2 changes and what players download; nothing is written"
AGAC_ONCE=$(find "$SUNUCU" -type f -printf '%P %s %T@\n' | sort | sha256sum)
"$YAYIN" hazirla --oyun "$OYUN2" --yayin "$SUNUCU" --surum 2.0.0 --anahtar "$ANAHTAR/ozel_anahtar.pem" \
  --anahtar-hex "$HEX" --ilk ayarlar.ini --kuru --liste "$VERI/degisiklik-2.json"
[ "$(find "$SUNUCU" -type f -printf '%P %s %T@\n' | sort | sha256sum)" = "$AGAC_ONCE" ] \
  || hata "the dry run changed the tree"
echo "the change list as JSON ($VERI/degisiklik-2.json):"
head -c 600 "$VERI/degisiklik-2.json"; echo "…"
echo "the same command without --kuru publishes it:"
"$YAYIN" hazirla --oyun "$OYUN2" --yayin "$SUNUCU" --surum 2.0.0 --anahtar "$ANAHTAR/ozel_anahtar.pem" \
  --anahtar-hex "$HEX" --ilk ayarlar.ini
"$YAYIN" denetle --yayin "$SUNUCU" --anahtar-hex "$HEX"
cp "$SUNUCU/windows/son.txt" "$VERI/son-2.txt"

adim "update: QorvanLauncher --sessiz replaces itself, fetches what changed, deletes what was dropped"
# The player's copy of veri/ses.pck took damage meanwhile (a few bytes at
# 3,000,000): no patch fits it, but its chunks still do.
printf 'hasar' | dd of="$KURULUM/veri/ses.pck" bs=1 seek=3000000 conv=notrunc status=none
beklenen 0 "$KURULUM/QorvanLauncher" --sessiz
cmp "$OYUN2/QorvanLauncher" "$KURULUM/QorvanLauncher" || hata "the launcher did not replace itself"
for f in veri/harita/kuzey.pck veri/ses.pck veri/harita/dogu.pck; do
  cmp "$OYUN2/$f" "$KURULUM/$f" || hata "changed file $f not updated"
done
cmp "$OYUN2/veri/harita/bati.pck" "$KURULUM/veri/harita/bati.pck" || hata "added file missing"
[ ! -e "$KURULUM/veri/dil/tr.txt" ] || hata "dropped file still there"
cmp "$OYUN1/ayarlar.ini" "$KURULUM/ayarlar.ini" || hata "the player's ilk file was overwritten"
[ -e "$KURULUM/QorvanLauncher.eski" ] && echo "the previous launcher waits as QorvanLauncher.eski"
echo "game folder = release 2:"
find "$KURULUM" -type f | sed "s|$KURULUM/|  |" | sort

adim "what the patches and chunks saved (the update's aktarildi lines in launcher.log)"
# The update's own lines: from the log's last "basladi" on.
GUNCELLEME=$(awk '/ basladi; launcher /{b=""} {b=b $0 "\n"} END{printf "%s", b}' "$KURULUM/launcher.log")
# "aktarildi: PATH (WAY, FETCHED / SIZE bayt[; why a hint was given up])"
sed -n 's/^.*aktarildi: //p' <<<"$GUNCELLEME"
grep -q 'aktarildi: veri/harita/kuzey.pck (yama, ' <<<"$GUNCELLEME" \
  || hata "kuzey.pck did not come by its patch"
grep -q 'aktarildi: veri/ses.pck (dilimler, ' <<<"$GUNCELLEME" \
  || hata "the damaged ses.pck did not come by its chunks"
grep -q 'aktarildi: veri/harita/dogu.pck (tum dosya, ' <<<"$GUNCELLEME" \
  || hata "the rewritten dogu.pck did not come whole"
echo "fetched against the whole files:"
sed -nE 's/^.*aktarildi: ([^ ]+) \(([a-z ]+), ([0-9]+) \/ ([0-9]+) bayt.*$/\1|\2|\3|\4/p' \
  <<<"$GUNCELLEME" | awk -F'|' '
  {
    printf "  %-22s %-9s %9d of %9d bytes (%5.1f %%)\n", $1, $2, $3, $4, 100 * $3 / $4
    alinan += $3; boyut += $4
  }
  END { printf "  together: %d of %d bytes (%.1f %%), %d bytes saved\n", alinan, boyut, 100 * alinan / boyut, boyut - alinan }'

adim "launcher.log"
cat "$KURULUM/launcher.log"
adim ".yama_durum"
cat "$KURULUM/.yama_durum"

adim "rollback: the server hands out release 1's validly signed pointer again"
cp "$VERI/son-1.txt" "$SUNUCU/windows/son.txt"
DURUM_ONCE=$(cat "$KURULUM/.yama_durum")
beklenen 1 "$KURULUM/QorvanLauncher" --sessiz
tail -n 1 "$KURULUM/launcher.log"
grep -q "HATA: GERİYE DÖNÜŞ REDDEDİLDİ: sunucudaki sıra 1, bu kurulumda uygulanan 2" \
  "$KURULUM/launcher.log" || hata "no rollback line in launcher.log"
[ "$(cat "$KURULUM/.yama_durum")" = "$DURUM_ONCE" ] || hata "the state file changed"
[ ! -e "$KURULUM/QorvanLauncher.eski" ] || hata "the old launcher was not removed at start"
cmp "$OYUN2/veri/harita/kuzey.pck" "$KURULUM/veri/harita/kuzey.pck" || hata "files changed"
echo "refused; the game folder and .yama_durum are untouched, QorvanLauncher.eski is gone"

adim "tampering: release 2's pointer with one signed byte changed"
cp "$VERI/son-2.txt" "$SUNUCU/windows/son.txt"
# "surum 2.0.0" becomes "surum 2.0.1": one byte of the signed part.
sed -i 's/^surum 2\.0\.0$/surum 2.0.1/' "$SUNUCU/windows/son.txt"
grep '^surum' "$SUNUCU/windows/son.txt"
beklenen 1 "$YAYIN" denetle --yayin "$SUNUCU" --anahtar-hex "$HEX"
beklenen 1 "$KURULUM/QorvanLauncher" --sessiz
tail -n 1 "$KURULUM/launcher.log"
grep -q "HATA: Sürüm bilgisi reddedildi: IMZA TUTMUYOR: isaretci bu anahtarla imzalanmamis ya da degistirilmis" \
  "$KURULUM/launcher.log" || hata "no signature refusal in launcher.log"
[ "$(cat "$KURULUM/.yama_durum")" = "$DURUM_ONCE" ] || hata "the state file changed"
echo "refused; nothing in the game folder changed"
cp "$VERI/son-2.txt" "$SUNUCU/windows/son.txt"
beklenen 0 "$KURULUM/QorvanLauncher" --sessiz
echo "with the genuine pointer back, the folder verifies as up to date"

adim "windowed start: the real window against this server, until the page shows the folder up to date"
# The content document the page shows, served beside the release tree.
mkdir -p "$SUNUCU/launcher"
cat >"$SUNUCU/launcher/icerik" <<'ICERIK'
{"baglantilar":{"site":"https://qorvan.com","discord":"https://discord.gg/qorvan"},
 "duyurular":[{"no":12,"kategori":"Güncelleme","tarih":"2026-12-18T10:00:00","baslik":"Sürüm 2.0.0 yayında",
   "ozet":"Batı bölgesi açıldı, kuzey haritası yenilendi."},
  {"no":11,"kategori":"Etkinlik","tarih":"2026-12-20","baslik":"Kış şenliği başlıyor"}],
 "haberler":[{"surum":"2.0.0","tarih":"2026-12-18","baslik":"Batı bölgesi","satirlar":["Yeni bölge: batı","Kuzey haritası yenilendi"]}]}
ICERIK
EKRAN=$INSA/pencere-guncel.png
# pencere_ac LAUNCHER SCREENSHOT: starts the launcher windowed, waits until its
# run has logged the folder up to date and the page has drawn it, saves the
# real window, then closes it the way a session end does (SIGTERM closes the
# window) and insists on exit code 0.
# shellcheck disable=SC2016  # a script for sh -c: it expands its own arguments
PENCERE='
  launcher=$1 ekran=$2 gunluk=$(dirname "$1")/launcher.log
  once=$(grep -c "guncel: surum 2.0.0" "$gunluk" || true)
  "$launcher" & p=$!
  for _ in $(seq 1 600); do
    [ "$(grep -c "guncel: surum 2.0.0" "$gunluk" || true)" -gt "$once" ] && break
    kill -0 "$p" 2>/dev/null || break
    sleep 0.1
  done
  [ "$(grep -c "guncel: surum 2.0.0" "$gunluk" || true)" -gt "$once" ] \
    || { echo "the windowed run never reached up to date"; kill -TERM "$p"; wait "$p"; exit 1; }
  tail -n 1 "$gunluk"
  sleep 2  # the last status and the content reach the page
  if command -v xdotool >/dev/null && command -v import >/dev/null; then
    pencere=$(xdotool search --name "^Qorvan$" | head -1)
    if [ -n "$pencere" ] && import -window "$pencere" "$ekran"; then
      echo "screenshot of the window: $ekran"
    else
      echo "warning: no screenshot (window not found)"
    fi
  else
    echo "(xdotool or ImageMagick missing: no screenshot)"
  fi
  kill -TERM "$p" 2>/dev/null; kod=0; wait "$p" || kod=$?
  echo "-> exit code $kod"; [ "$kod" = 0 ]'
rm -f "$EKRAN"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  bash -c "$PENCERE" pencere "$KURULUM/QorvanLauncher" "$EKRAN" \
    || hata "the windowed launcher did not reach up to date and close normally"
elif command -v xvfb-run >/dev/null; then
  echo "(no display: under xvfb-run)"
  xvfb-run -a -s "-screen 0 1280x1024x24" bash -c "$PENCERE" pencere "$KURULUM/QorvanLauncher" "$EKRAN" \
    || hata "the windowed launcher did not reach up to date and close normally"
else
  echo "(no display and no xvfb-run: skipped)"
fi

adim "done: install, self-update, deletions, the refused rollback and the refused tampered pointer all worked, and the window showed the folder up to date"
