#!/bin/sh
# Runs a test program in a private mount namespace, with mounts that a test
# cannot make for itself and that must not be seen outside:
#   baglama/       a tmpfs: a folder on another device than its parent
#   bagli/         kaynak/ bound onto it: a mount on the same device
#   salt_okunur/   bound read-only onto itself, holding "hedef" = "eski\n"
# KV_OZEL_BAGLAMA names the folder. Under Wine a private wineserver is started
# inside the namespace, since the server is what opens the files.
# Usage: ozel_baglama.sh FOLDER yerel|wine PROGRAM ARGS...
# Exit 77 (skipped) where no private mount namespace can be made.
set -u
if [ "${KV_OZEL_AD_ALANI:-}" != 1 ]; then
  if ! unshare -m true 2>/dev/null; then
    echo "no private mount namespace here (needs root and unshare)"
    exit 77
  fi
  KV_OZEL_AD_ALANI=1 exec unshare -m sh "$0" "$@"
fi
set -e
k=$1
kip=$2
shift 2
mount --make-rprivate /
rm -rf "$k"
mkdir -p "$k/baglama" "$k/kaynak/ic" "$k/bagli" "$k/salt_okunur"
printf 'eski\n' > "$k/salt_okunur/hedef"
printf x > "$k/kaynak/ic/x.txt"
mount -t tmpfs kv-test "$k/baglama"
mkdir "$k/baglama/ic"
printf x > "$k/baglama/ic/x.txt"
mount --bind "$k/kaynak" "$k/bagli"
mount --bind "$k/salt_okunur" "$k/salt_okunur"
mount -o remount,ro,bind "$k/salt_okunur"
export KV_OZEL_BAGLAMA="$k"
set +e
if [ "$kip" = wine ]; then
  # Hide every place where a running wineserver can be found: Wine's own
  # /tmp/.wine-UID, and the folder that Debian's Wine names in the prefix.
  sunucu=/tmp/.wine-$(id -u)
  mkdir -p "$sunucu"
  mount -t tmpfs -o mode=0700 kv-wine "$sunucu"
  onek=${WINEPREFIX:-$HOME/.wine}
  if [ -r "$onek/wineserver" ]; then
    ad=$(cat "$onek/wineserver")
    case "$ad" in
      */*|"") ;;
      *) if [ -d "/tmp/$ad" ]; then mount -t tmpfs -o mode=0700 kv-wine2 "/tmp/$ad"; fi ;;
    esac
  fi
  "$@"
  rc=$?
  wineserver -k 2>/dev/null
  exit $rc
fi
exec "$@"
