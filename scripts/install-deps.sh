#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Quick when all are there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev libsqlite3-dev
  libicu-dev zlib1g-dev libssl-dev libcurl4-openssl-dev libxml2-dev
  libjsoncpp-dev libminizip-dev libtiff-dev libjpeg-dev libpng-dev libgif-dev
  libcairo2-dev libpixman-1-dev libfreetype-dev libfontconfig-dev libharfbuzz-dev
  fonts-ipafont-gothic fonts-ipafont-mincho fonts-dejavu-core
  qpdf poppler-utils proj-bin libproj-dev gdal-bin mapserver-bin geographiclib-tools libgeos-dev libxml2-utils qhull-bin libtiff-tools
  python3-networkx
  clang libclang-rt-dev
  duktape-dev curl nginx tinyproxy openssl mapproxy
  unixodbc unixodbc-dev odbcinst libsqliteodbc odbc-postgresql postgresql
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
# npm also comes with other builds of Node.js: asked for only when no npm runs.
command -v npm >/dev/null 2>&1 || missing+=(npm)
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
