#!/usr/bin/env bash
# Installs everything Korvane Desktop needs to build, run and test on Debian 12.
# Idempotent and non-interactive: packages already present are not touched.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
build_dir="${KORVANE_BUILD_DIR:-$root/build}"

packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools
  qt6-webengine-dev qt6-svg-dev libgl-dev
  qcoro-qt6-dev libcpp-httplib-dev libsodium-dev libsqlite3-dev libssl-dev sqlite3 libsimdjson-dev
  minisign openssl xvfb xauth fonts-dejavu-core fonts-noto-color-emoji
  poppler-utils libqrencode-dev libzxing-dev
)
# npm fetches the typefaces; use the machine's own Node.js when it has one.
command -v npm >/dev/null 2>&1 || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  echo "Installation des paquets manquants : ${missing[*]}"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Typefaces from the npm registry, pinned by the lock file, kept in the build tree.
fonts_dir="$build_dir/fontdeps"
if [ ! -f "$fonts_dir/node_modules/@fontsource/lora/LICENSE" ] || \
   ! cmp -s "$root/resources/fonts/package-lock.json" "$fonts_dir/package-lock.json"; then
  mkdir -p "$fonts_dir"
  cp "$root/resources/fonts/package.json" "$root/resources/fonts/package-lock.json" "$fonts_dir/"
  (cd "$fonts_dir" && npm ci --no-audit --no-fund --silent)
fi
