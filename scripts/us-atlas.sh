#!/usr/bin/env bash
# The npm package us-atlas 3.0.1 (ISC licence; US Census Bureau cartographic
# boundaries), its recorded integrity value, and its fetch through the npm
# fetch of scripts/world-atlas.sh. Sourced, it defines
# us_atlas_fetch; run, it fetches the package and puts counties-10m.json,
# states-10m.json and the licence into tests/data/us, where the tests that
# judge the polygon operations by GEOS on real borders read them.
#
#   scripts/us-atlas.sh            (refreshes tests/data/us)

. "$(dirname "${BASH_SOURCE[0]}")/world-atlas.sh"
us_atlas_package=us-atlas@3.0.1
us_atlas_integrity='sha512-wEIZCq0ImPvGblTd8gZMqNNCPkQshugMUG/8nkSWXb02+XqNFREg9atHOKP9w6prLZTpqcLhSvdBW81MkV3/0Q=='

# us_atlas_fetch WORK NAME: us-atlas unpacked into WORK (WORK/package/...).
us_atlas_fetch() {
  npm_atlas_fetch "$1" "$2" "$us_atlas_package" "$us_atlas_integrity" \
    package/counties-10m.json package/states-10m.json package/LICENSE
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  root=$(cd "$(dirname "$0")/.." && pwd)
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  us_atlas_fetch "$work" us-atlas
  mkdir -p "$root/tests/data/us"
  cp "$work/package/counties-10m.json" "$work/package/states-10m.json" "$root/tests/data/us/"
  cp "$work/package/LICENSE" "$root/tests/data/us/LICENSE.us-atlas"
  echo "$root/tests/data/us"
fi
