#!/usr/bin/env bash
# Makes the sample project samples/world/world.kvt from the countries of
# world-atlas 2.0.2 (ISC licence; Natural Earth data, public domain):
# fetches the package with npm, checks the tarball against the integrity
# value recorded here, and converts countries-110m with topojson2kvt. The
# result is committed, so the demo needs no network; run this only to make
# it again.
#
#   scripts/make-sample.sh [BUILD_DIR]     (default build/release; topojson2kvt is built there)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
package=world-atlas@2.0.2
integrity='sha512-IXfV0qwlKXpckz1FhwXVwKRjiIhOnWttOskm5CtxMsjgE/MXAYRHWJqgXOpM8IkcPBoXnyTU5lFHcYa5ChG0LQ=='
# Every stored time stamp of the sample: 2020-01-01 00:00:00 UTC.
fixed_time=1577836800
out_dir=$root/samples/world

command -v npm >/dev/null || { echo "make-sample: npm is needed (scripts/install-deps.sh)" >&2; exit 1; }
if [ ! -x "$build/tools/topojson2kvt" ]; then
  [ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKVT_TESTS=OFF
  cmake --build "$build" --target topojson2kvt
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && npm pack --silent "$package" >/dev/null)
tarball=$(ls "$work"/world-atlas-2.0.2.tgz)
actual=$(node -e 'const c=require("crypto"),f=require("fs");
  process.stdout.write("sha512-"+c.createHash("sha512").update(f.readFileSync(process.argv[1])).digest("base64"))' "$tarball")
if [ "$actual" != "$integrity" ]; then
  echo "make-sample: $package does not match its recorded integrity value" >&2
  echo "  expected $integrity" >&2
  echo "  got      $actual" >&2
  exit 1
fi
tar -xzf "$tarball" -C "$work" package/countries-110m.json package/LICENSE

mkdir -p "$out_dir"
"$build/tools/topojson2kvt" "$work/package/countries-110m.json" countries "$work/world.kvt" World "$fixed_time"
mv "$work/world.kvt" "$out_dir/world.kvt"
cp "$work/package/LICENSE" "$out_dir/LICENSE.world-atlas"
echo "$out_dir/world.kvt"
