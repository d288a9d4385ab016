#!/bin/bash
# Builds zstd as a static library for the Windows build, with mingw-w64, from
# Debian's own source package of zstd (the one the Linux build links as
# libzstd-dev), into a folder outside the tree that later runs reuse.
# cmake/zstd.cmake looks for it there, and warns on every configure when it is
# not the version of the native libzstd-dev.
#
# The newest version apt knows is built, security updates included (on
# Debian 12 today 1.5.4+dfsg2-5+deb12u1, as the Linux build links). When the
# archive does not serve that one's files, the newest older source that it
# serves is built instead, with a WARNING; run the script again later to
# build the newest (the cache keeps each version apart).
#
#   scripts/zstd.sh          build when missing; prints the library's folder
#
# The source comes through apt's source download: apt checks the files
# against the checksums of the signed Sources index, so nothing unverified is
# compiled. A deb-src entry is added for the suites of the machine's own
# sources when there is none. Exits 1 (and says why) when the source cannot be
# had or the build fails; the Windows configure then stops with that advice.
set -euo pipefail

ONBELLEK="${XDG_CACHE_HOME:-$HOME/.cache}/qorvan/zstd"
# The folder the Windows configure reads: a link to the built version.
GUNCEL="$ONBELLEK/guncel"
MINGW=x86_64-w64-mingw32
SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi

# The deb-src twin of each deb entry of the machine's sources (deb822 files
# and one-line lists alike), so that the source matches the binary packages.
kaynak_girdisi() {
  local hedef=/etc/apt/sources.list.d/qorvan-kaynak.sources
  if apt-cache showsrc zstd 2>/dev/null | grep -q '^Version:'; then return 0; fi
  local gecici
  gecici=$(mktemp)
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && [ "$f" != "$hedef" ] || continue
    # Only Debian's own archive: a third party's deb-src would be asked too.
    grep -q 'deb.debian.org\|security.debian.org' "$f" || continue
    sed -e 's/^Types:.*$/Types: deb-src/' "$f" >>"$gecici"
    echo >>"$gecici"
  done
  if [ -f /etc/apt/sources.list ]; then
    grep -E '^deb[[:space:]]' /etc/apt/sources.list | grep -E 'debian.org' |
      sed -e 's/^deb[[:space:]]/deb-src /' >"$gecici.list" || true
  fi
  if [ -s "$gecici" ]; then
    $SUDO install -m 0644 "$gecici" "$hedef"
  fi
  if [ -s "$gecici.list" ]; then
    $SUDO install -m 0644 "$gecici.list" /etc/apt/sources.list.d/qorvan-kaynak.list
  fi
  rm -f "$gecici" "$gecici.list"
  $SUDO apt-get update >/dev/null
}

kaynak_girdisi
# The versions of the source apt knows, newest first (Debian names the source
# package libzstd). The cache is keyed by the version built.
mapfile -t SURUMLER < <(apt-cache showsrc zstd 2>/dev/null | sed -n 's/^Version: //p' | sort -Vru)
if ((${#SURUMLER[@]} == 0)); then
  echo "zstd.sh: apt knows no source package of zstd (deb-src entry missing?)" >&2
  exit 1
fi
if ! command -v "$MINGW-gcc-posix" >/dev/null; then
  echo "zstd.sh: $MINGW-gcc-posix is not installed" >&2
  exit 1
fi

hazir() {
  [ -f "$ONBELLEK/$1/lib/libzstd.a" ] && [ -f "$ONBELLEK/$1/include/zstd.h" ]
}
bitti() {
  if [ "$1" != "${SURUMLER[0]}" ]; then
    echo "zstd.sh: WARNING: built from $1; the newest source ${SURUMLER[0]} could not be fetched" >&2
  fi
  ln -sfn "$1" "$GUNCEL"
  echo "$ONBELLEK/$1"
  exit 0
}

GECICI=$(mktemp -d)
trap 'rm -rf "$GECICI"' EXIT
# apt drops privileges to _apt for the download; the folder must be open to it.
chmod 0777 "$GECICI"
# The newest version that is built already or whose files the archive serves
# (a suite's index can name a source that its mirror does not carry).
SURUM=""
for s in "${SURUMLER[@]}"; do
  hazir "$s" && bitti "$s"
  echo "== fetching Debian's zstd source $s" >&2
  if (cd "$GECICI" && apt-get source -q "libzstd=$s" >"$GECICI/kaynak.log" 2>&1); then
    SURUM=$s
    break
  fi
  grep -E '^(E|Err):' "$GECICI/kaynak.log" | head -3 >&2 || true
  rm -rf "${GECICI:?}"/*
done
if [ -z "$SURUM" ]; then
  echo "zstd.sh: apt-get source failed for every version of zstd (${SURUMLER[*]})" >&2
  exit 1
fi
HEDEF="$ONBELLEK/$SURUM"
KAYNAK=$(find "$GECICI" -maxdepth 1 -mindepth 1 -type d -name 'libzstd-*' | head -1)
if [ -z "$KAYNAK" ] || [ ! -f "$KAYNAK/lib/zstd.h" ]; then
  echo "zstd.sh: the unpacked source has no lib/zstd.h" >&2
  exit 1
fi

# Single-threaded: the launcher only decompresses, one patch per thread.
echo "== building libzstd.a for Windows with mingw-w64" >&2
if ! make -C "$KAYNAK/lib" -j "$(nproc)" libzstd.a-nomt \
  CC="$MINGW-gcc-posix" AR="$MINGW-ar" CFLAGS="-O2 -DNDEBUG" \
  ZSTD_LEGACY_SUPPORT=0 >"$GECICI/insa.log" 2>&1; then
  tail -30 "$GECICI/insa.log" >&2
  echo "zstd.sh: building libzstd.a failed" >&2
  exit 1
fi

# Into place in one rename, so that a half-built library is never found.
mkdir -p "$ONBELLEK"
rm -rf "$HEDEF.yeni"
mkdir -p "$HEDEF.yeni/lib" "$HEDEF.yeni/include"
cp "$KAYNAK/lib/libzstd.a" "$HEDEF.yeni/lib/"
cp "$KAYNAK/lib/zstd.h" "$KAYNAK/lib/zstd_errors.h" "$KAYNAK/lib/zdict.h" "$HEDEF.yeni/include/"
cp "$KAYNAK/LICENSE" "$HEDEF.yeni/" 2>/dev/null || true
rm -rf "$HEDEF"
mv "$HEDEF.yeni" "$HEDEF"
bitti "$SURUM"
