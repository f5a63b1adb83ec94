#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Quick when all are there.
set -euo pipefail

# What building the library, the host and its tools needs, and what the demo
# picture draws with (its fonts).
build_packages=(
  build-essential cmake ninja-build ccache pkg-config
  libicu-dev zlib1g-dev libssl-dev libcurl4-openssl-dev libxml2-dev
  libminizip-dev libtiff-dev libjpeg-dev libpng-dev libdeflate-dev
  libcairo2-dev libpixman-1-dev libfreetype-dev libfontconfig-dev libharfbuzz-dev
  fonts-ipafont-gothic fonts-ipafont-mincho fonts-dejavu-core
  duktape-dev unixodbc-dev
  libsimdjson-dev
  libopenjp2-7-dev
  libgeographiclib-dev
)
# What the tests, the benchmarks and the fuzzing add: test libraries, the
# outside tools that judge our output and the servers the tests start.
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev libsqlite3-dev libgif-dev
  qpdf poppler-utils proj-bin libproj-dev gdal-bin python3-gdal mapserver-bin geographiclib-tools libgeos-dev libgdal-dev libxml2-utils qhull-bin libtiff-tools
  python3 python3-networkx python3-aiosmtpd python3-numpy python3-pyproj locales
  clang libclang-rt-dev lld strace universal-ctags
  ghostscript
  optipng
  curl nginx tinyproxy openssl mapproxy unzip
  unixodbc odbcinst libsqliteodbc odbc-postgresql postgresql
  libmapserver-dev
  librsvg2-bin fontconfig
  chromium
  fonts-noto-cjk
  cgi-mapserver fcgiwrap
)

# --build: only what the build and the demo need (make demo).
packages=("${build_packages[@]}")
[ "${1:-}" = "--build" ] || packages+=("${test_packages[@]}")

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
# The browser test's driver (tests/scripts/browse-site.mjs), from the npm
# registry into build/npm, pinned: Debian's Chromium is the browser.
install_npm_tools() {
  [ "${1:-}" = "--build" ] && return 0
  local root
  root=$(cd "$(dirname "$0")/.." && pwd)
  [ -f "$root/build/npm/node_modules/playwright-core/package.json" ] && return 0
  mkdir -p "$root/build/npm"
  npm install --silent --no-save --no-audit --no-fund --prefix "$root/build/npm" playwright-core@1.66.1
}
# npm also comes with other builds of Node.js: asked for only when no npm runs.
[ "${1:-}" = "--build" ] || command -v npm >/dev/null 2>&1 || missing+=(npm)
if [ ${#missing[@]} -eq 0 ]; then
  install_npm_tools "${1:-}"
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
# Another package manager at work (unattended upgrades on a fresh machine)
# is waited for, up to five minutes, instead of failing at once.
lock=(-o DPkg::Lock::Timeout=300)
$sudo apt-get "${lock[@]}" update -qq
$sudo apt-get "${lock[@]}" install -y -qq --no-install-recommends "${missing[@]}"
install_npm_tools "${1:-}"
