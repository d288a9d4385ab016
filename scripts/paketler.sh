#!/bin/bash
# Installs the Debian packages the builds, tests and demo need, when missing.
set -euo pipefail

PAKETLER=(
  build-essential cmake ninja-build pkg-config git ca-certificates
  googletest libgtest-dev
  libssl-dev openssl libcurl4-openssl-dev curl
  libzstd-dev zstd dpkg-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev
  libcpp-httplib-dev nginx
  g++-mingw-w64-x86-64-posix wine64 wine
  clang-14 libclang-rt-14-dev
  chromium xvfb xauth fonts-noto-cjk xdotool imagemagick
  # bench/uzak_kurulum_bench.sh: a delayed, capped link between two namespaces
  vde-switch vde-wirefilter iputils-ping iproute2
)

eksik=()
for p in "${PAKETLER[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    eksik+=("$p")
  fi
done

# Node.js may come from another packaging that bundles npm; ask for Debian's
# only when the commands are missing.
command -v node >/dev/null 2>&1 || eksik+=(nodejs)
command -v npm >/dev/null 2>&1 || eksik+=(npm)

if ((${#eksik[@]})); then
  echo "== installing: ${eksik[*]}"
  SUDO=""
  if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${eksik[@]}"
fi
bash "$(dirname "$0")/webview2.sh" >/dev/null || echo "== the WebView2 SDK could not be restored: the Windows build will have no web view" >&2
# zstd for the Windows build, compiled from Debian's source package; the
# Windows configure stops without it.
bash "$(dirname "$0")/zstd.sh" >/dev/null
