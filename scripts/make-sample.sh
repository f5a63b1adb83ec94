#!/usr/bin/env bash
# Makes the sample project samples/world/world.kvt from the countries of
# world-atlas 2.0.2 (ISC licence; Natural Earth data, public domain):
# fetches the package with npm, checks the tarball against the integrity
# value recorded in scripts/world-atlas.sh, and converts countries-110m with
# topojson2kvt. The result is committed, so the demo needs no network; run
# this only to make it again.
#
#   scripts/make-sample.sh [BUILD_DIR]     (default build/release; topojson2kvt is built there)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
out_dir=$root/samples/world
. "$root/scripts/world-atlas.sh"

world_atlas_tool "$root" "$build" make-sample

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
world_atlas_fetch "$work" make-sample

mkdir -p "$out_dir"
"$build/tools/topojson2kvt" "$work/package/countries-110m.json" countries "$work/world.kvt" World "$world_atlas_fixed_time"
mv "$work/world.kvt" "$out_dir/world.kvt"
cp "$work/package/LICENSE" "$out_dir/LICENSE.world-atlas"
echo "$out_dir/world.kvt"
