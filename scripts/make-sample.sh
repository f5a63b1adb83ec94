#!/usr/bin/env bash
# Makes the sample project samples/world/world.kvt from the countries of
# world-atlas 2.0.2 (ISC licence; Natural Earth data, public domain):
# fetches the package with npm, checks the tarball against the integrity
# value recorded in scripts/world-atlas.sh, and converts countries-110m with
# topojson2kvt; makes samples/world/japan.kvt too: Japan from countries-10m
# with the Tokaido railway of samples/world/tokaido.json drawn with the rail
# symbol of samples/symbols/kvt.sym. The results are committed, so the demo
# needs no network; run this only to make them again.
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
"$build/tools/topojson2kvt" "$work/package/countries-10m.json" countries "$work/japan.kvt" Japan "$world_atlas_fixed_time" \
  --only Japan --lines "$out_dir/tokaido.json" rail 0x10100001 2000000 --scale-bar
mv "$work/world.kvt" "$out_dir/world.kvt"
mv "$work/japan.kvt" "$out_dir/japan.kvt"
# The coasts of Japan as the tests' judge reads them (tests/scripts/check-demo-rail.py).
ogr2ogr -f GeoJSON -where "name = 'Japan'" -lco COORDINATE_PRECISION=6 -lco RFC7946=YES \
  "$work/japan-10m.json" "$work/package/countries-10m.json" countries 2>/dev/null
mv "$work/japan-10m.json" "$root/tests/data/world/japan-10m.json"
# The Balkans at 1:10m (countries wholly between 13 and 23 E), for the tests
# of the whole-layer operations on the finest data.
ogr2ogr -f GeoJSON -select name -where "name IN ('Slovenia','Croatia','Bosnia and Herz.','Serbia','Montenegro',
  'Kosovo','Albania','Macedonia','Hungary','San Marino','Vatican')" "$work/balkans-10m.json" \
  "$work/package/countries-10m.json" countries 2>/dev/null
python3 -c 'import json, sys; json.dump(json.load(open(sys.argv[1])), open(sys.argv[2], "w"), separators=(",", ":"))' \
  "$work/balkans-10m.json" "$root/tests/data/world/balkans-10m.json"
# Afghanistan at 1:10m as RFC 7946 GeoJSON (coordinates to seven decimals).
ogr2ogr -f GeoJSON -select name -where "name = 'Afghanistan'" -lco RFC7946=YES "$work/afghanistan-10m.json" \
  "$work/package/countries-10m.json" countries 2>/dev/null
python3 -c 'import json, sys; json.dump(json.load(open(sys.argv[1])), open(sys.argv[2], "w"), separators=(",", ":"))' \
  "$work/afghanistan-10m.json" "$root/tests/data/world/afghanistan-10m-7-decimals.json"
cp "$work/package/LICENSE" "$out_dir/LICENSE.world-atlas"
echo "$out_dir/world.kvt $out_dir/japan.kvt"
