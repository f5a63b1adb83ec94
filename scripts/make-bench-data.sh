#!/usr/bin/env bash
# Makes the data of the 1:10m and 1:50m world benchmarks
# (bench/World10mRenderBench.cpp, bench/MapServerWorldBench.cpp): the
# countries of world-atlas 2.0.2 at 1:10m (countries-10m.json, 255 countries)
# and 1:50m (countries-50m.json), fetched with npm, checked against the
# integrity value recorded in scripts/world-atlas.sh and converted with
# topojson2kvt into world10m.kvt and world50m.kvt (kept beside them). The data is not committed: it goes to $KVT_BENCH_DATA, by
# default build/bench-data, where the benchmark looks for it.
#
#   scripts/make-bench-data.sh [BUILD_DIR]   (default build/release; topojson2kvt is built there)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
out_dir=${KVT_BENCH_DATA:-$root/build/bench-data}
. "$root/scripts/world-atlas.sh"

world_atlas_tool "$root" "$build" make-bench-data

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
world_atlas_fetch "$work" make-bench-data

mkdir -p "$out_dir"
"$build/tools/topojson2kvt" "$work/package/countries-10m.json" countries "$work/world10m.kvt" World "$world_atlas_fixed_time"
mv "$work/world10m.kvt" "$out_dir/world10m.kvt"
"$build/tools/topojson2kvt" "$work/package/countries-50m.json" countries "$work/world50m.kvt" World "$world_atlas_fixed_time"
mv "$work/world50m.kvt" "$out_dir/world50m.kvt"
cp "$work/package/LICENSE" "$out_dir/LICENSE.world-atlas"
# The TopoJSON too, for the peers that read it (bench/process-vs-map2img.py).
cp "$work/package/countries-10m.json" "$work/package/countries-50m.json" "$out_dir/"
echo "$out_dir/world10m.kvt"
echo "$out_dir/world50m.kvt"
