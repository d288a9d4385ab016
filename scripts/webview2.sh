#!/bin/bash
# Fetches Microsoft's WebView2 SDK (NuGet package Microsoft.Web.WebView2) for the
# Windows build, with the ordinary dotnet client, into a folder outside the tree
# that later runs reuse. cmake/webview2.cmake reads the version below and looks
# for the SDK in the same folder.
#
#   scripts/webview2.sh          restore when missing; prints the SDK folder
#   scripts/webview2.sh --surum  prints the pinned version only
#
# Exits 1 (and says why) when dotnet is missing or the restore fails; the
# Windows build is then configured without its web view.
set -euo pipefail

# The pinned SDK: the only place its version is written. The hash is NuGet's
# SHA-512 of the package file, so a registry that serves other bytes under this
# version is refused.
WEBVIEW2_SURUM=1.0.4314.35
WEBVIEW2_SHA512=cOaiVqP3BmQHMnxGpZzANM22tUXgycrisyJHjIGNzIaMsm8iXj7Kx+ceYg+RbYwJtzT009qfcFTocvVLY+ekMw==

if [ "${1:-}" = --surum ]; then
  echo "$WEBVIEW2_SURUM"
  exit 0
fi

HEDEF="${XDG_CACHE_HOME:-$HOME/.cache}/qorvan/webview2/$WEBVIEW2_SURUM"
BASLIK=build/native/include/WebView2.h

if [ -f "$HEDEF/$BASLIK" ] && [ -f "$HEDEF/build/native/x64/WebView2Loader.dll" ]; then
  echo "$HEDEF"
  exit 0
fi

if ! command -v dotnet >/dev/null 2>&1; then
  echo "webview2.sh: dotnet is not installed; cannot restore Microsoft.Web.WebView2 $WEBVIEW2_SURUM" >&2
  exit 1
fi

export DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1

GECICI=$(mktemp -d)
trap 'rm -rf "$GECICI"' EXIT

# A project that only references the package; its target framework is the one
# the installed SDK builds for, since restore refuses one it does not know.
CERCEVE="net$(dotnet --version | cut -d. -f1).0"
cat >"$GECICI/webview2.csproj" <<EOF
<Project Sdk="Microsoft.NET.Sdk">
  <PropertyGroup>
    <TargetFramework>$CERCEVE</TargetFramework>
  </PropertyGroup>
  <ItemGroup>
    <PackageReference Include="Microsoft.Web.WebView2" Version="[$WEBVIEW2_SURUM]" />
  </ItemGroup>
</Project>
EOF

echo "== restoring Microsoft.Web.WebView2 $WEBVIEW2_SURUM" >&2
if ! dotnet restore "$GECICI/webview2.csproj" --packages "$GECICI/paketler" >"$GECICI/restore.log" 2>&1; then
  cat "$GECICI/restore.log" >&2
  echo "webview2.sh: dotnet restore of Microsoft.Web.WebView2 $WEBVIEW2_SURUM failed" >&2
  exit 1
fi

PAKET="$GECICI/paketler/microsoft.web.webview2/$WEBVIEW2_SURUM"
OZET=$(cat "$PAKET/microsoft.web.webview2.$WEBVIEW2_SURUM.nupkg.sha512" 2>/dev/null || true)
if [ "$OZET" != "$WEBVIEW2_SHA512" ]; then
  echo "webview2.sh: the restored package's SHA-512 is not the pinned one (got '$OZET')" >&2
  exit 1
fi
if [ ! -f "$PAKET/$BASLIK" ]; then
  echo "webview2.sh: the restored package has no $BASLIK" >&2
  exit 1
fi

# Into place in one rename, so that a half-copied SDK is never found.
mkdir -p "$(dirname "$HEDEF")"
rm -rf "$HEDEF.yeni"
mv "$PAKET" "$HEDEF.yeni"
rm -rf "$HEDEF"
mv "$HEDEF.yeni" "$HEDEF"
echo "$HEDEF"
