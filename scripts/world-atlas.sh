# Shared by make-sample.sh and make-bench-data.sh (sourced, not run): the
# npm package world-atlas 2.0.2 (ISC licence; Natural Earth data, public
# domain), its recorded integrity value, and the converter that turns its
# TopoJSON into a project.

world_atlas_package=world-atlas@2.0.2
world_atlas_integrity='sha512-IXfV0qwlKXpckz1FhwXVwKRjiIhOnWttOskm5CtxMsjgE/MXAYRHWJqgXOpM8IkcPBoXnyTU5lFHcYa5ChG0LQ=='
# Every stored time stamp of the projects made: 2020-01-01 00:00:00 UTC.
world_atlas_fixed_time=1577836800

# world_atlas_tool ROOT BUILD NAME: builds tools/topojson2kvt in BUILD when
# it is not there yet (configuring a release tree first when BUILD has none).
world_atlas_tool() {
  local root=$1 build=$2 name=$3
  command -v npm >/dev/null || { echo "$name: npm is needed (scripts/install-deps.sh)" >&2; return 1; }
  if [ ! -x "$build/tools/topojson2kvt" ]; then
    [ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKVT_TESTS=OFF
    cmake --build "$build" --target topojson2kvt
  fi
}

# npm_atlas_fetch WORK NAME PACKAGE INTEGRITY FILE...: packs the npm package
# (name@version) into WORK, checks the tarball against the recorded
# integrity value and unpacks the files named (package/...) there.
npm_atlas_fetch() {
  local work=$1 name=$2 package=$3 integrity=$4 tarball actual
  shift 4
  command -v npm >/dev/null || { echo "$name: npm is needed (scripts/install-deps.sh)" >&2; return 1; }
  (cd "$work" && npm pack --silent "$package" >/dev/null)
  tarball=$work/${package/@/-}.tgz
  [ -f "$tarball" ] || { echo "$name: npm gave no $tarball" >&2; return 1; }
  actual=$(node -e 'const c=require("crypto"),f=require("fs");
    process.stdout.write("sha512-"+c.createHash("sha512").update(f.readFileSync(process.argv[1])).digest("base64"))' "$tarball")
  if [ "$actual" != "$integrity" ]; then
    echo "$name: $package does not match its recorded integrity value" >&2
    echo "  expected $integrity" >&2
    echo "  got      $actual" >&2
    return 1
  fi
  tar -xzf "$tarball" -C "$work" "$@"
}

# world_atlas_fetch WORK NAME: world-atlas unpacked into WORK (WORK/package/...).
world_atlas_fetch() {
  npm_atlas_fetch "$1" "$2" "$world_atlas_package" "$world_atlas_integrity" \
    package/countries-110m.json package/countries-50m.json package/countries-10m.json package/LICENSE
}
