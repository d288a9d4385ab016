#!/bin/bash
# The project's test command: installs what is missing, then configures, builds
# and runs the whole suite natively (AddressSanitizer + UndefinedBehaviorSanitizer)
# and for Windows (mingw-w64) under Wine. Exits non-zero if anything fails.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1

bash scripts/paketler.sh || { echo "package installation failed"; exit 1; }

if [ -f tests/sayfa/package-lock.json ]; then
  (cd tests/sayfa && npm ci --no-audit --no-fund) || { echo "npm ci failed"; exit 1; }
fi

export WINEDEBUG=-all
export WINEPREFIX="${WINEPREFIX:-$HOME/.wine-qorvan}"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "== creating the Wine prefix $WINEPREFIX"
  wineboot -i >/dev/null 2>&1 || true
  wineserver -w || true
fi

# One virtual display for the whole run when there is none, so that windowed
# tests (GTK natively, the Wine session for Windows) always have a screen.
XVFB_PID=""
if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null; then
  for n in $(seq 90 120); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
      Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
      XVFB_PID=$!
      export DISPLAY=":$n"
      sleep 1
      break
    fi
  done
fi
# A Wine session started earlier without this display would keep it for good.
wineserver -k 2>/dev/null || true

JOBS=$(nproc)
sonuc=0

echo "== native Linux build (ASan + UBSan)"
if cmake --preset linux && cmake --build --preset linux -j "$JOBS"; then
  ctest --preset linux -j "$JOBS" || sonuc=1
else
  echo "native build failed"; sonuc=1
fi

echo "== Windows build (mingw-w64), tests under Wine"
if cmake --preset windows && cmake --build --preset windows -j "$JOBS"; then
  # The Windows program is nothing without its web view: where the SDK can be
  # had (dotnet is here), a build without the backend fails the run.
  if ! grep -qx 'KV_WEBVIEW2:INTERNAL=ON' build/windows/CMakeCache.txt; then
    if command -v dotnet >/dev/null 2>&1; then
      echo "Windows build has NO web view backend although dotnet is installed (scripts/webview2.sh)"
      sonuc=1
    else
      echo "!!!!!! WARNING: dotnet is not installed: the Windows build has NO web view backend !!!!!!"
    fi
  fi
  if [ "$(uname -m)" = x86_64 ]; then
    # Wine's long-lived helpers (services and the like) keep open the output
    # of whichever program started them: start them once here, writing
    # nowhere, and keep the server up for the suite, so that no test program
    # (or a child it reads from) starts them. scripts/wine-calistir.sh covers
    # the helpers started later.
    wineserver -p 2>/dev/null || true
    timeout 120 wine cmd.exe /c exit 0 >/dev/null 2>&1 || true
    ctest --preset windows -j "$JOBS" || sonuc=1
  else
    echo "== Windows tests skipped: Wine cannot run x86-64 Windows programs on this $(uname -m) host"
  fi
else
  echo "Windows build failed"; sonuc=1
fi

echo "== fuzz targets, a few seconds each (scripts/fuzz.sh SECONDS for longer runs)"
bash scripts/fuzz.sh 6 || sonuc=1

wineserver -k 2>/dev/null || true
if [ -n "$XVFB_PID" ]; then kill "$XVFB_PID" 2>/dev/null || true; fi
if [ $sonuc -eq 0 ]; then echo "== all suites passed"; else echo "== FAILED"; fi
exit $sonuc
