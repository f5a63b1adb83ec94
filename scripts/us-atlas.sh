# Sourced, not run, by what needs US counties and states beside world-atlas
# (the benchmarks and tests that judge the whole-layer operations by GEOS on
# data they were not tuned to): the npm package us-atlas 3.0.1 (ISC licence;
# US Census Bureau cartographic boundaries) and its recorded integrity value.

us_atlas_package=us-atlas@3.0.1
us_atlas_integrity='sha512-wEIZCq0ImPvGblTd8gZMqNNCPkQshugMUG/8nkSWXb02+XqNFREg9atHOKP9w6prLZTpqcLhSvdBW81MkV3/0Q=='

# us_atlas_fetch WORK NAME: packs the package into WORK with npm, checks the
# tarball against the recorded integrity value and unpacks counties-10m.json,
# states-10m.json and the licence there (WORK/package/...).
us_atlas_fetch() {
  local work=$1 name=$2 tarball actual
  command -v npm >/dev/null || { echo "$name: npm is needed (scripts/install-deps.sh)" >&2; return 1; }
  (cd "$work" && npm pack --silent "$us_atlas_package" >/dev/null)
  tarball=$work/us-atlas-3.0.1.tgz
  [ -f "$tarball" ] || { echo "$name: npm gave no $tarball" >&2; return 1; }
  actual=$(node -e 'const c=require("crypto"),f=require("fs");
    process.stdout.write("sha512-"+c.createHash("sha512").update(f.readFileSync(process.argv[1])).digest("base64"))' "$tarball")
  if [ "$actual" != "$us_atlas_integrity" ]; then
    echo "$name: $us_atlas_package does not match its recorded integrity value" >&2
    echo "  expected $us_atlas_integrity" >&2
    echo "  got      $actual" >&2
    return 1
  fi
  tar -xzf "$tarball" -C "$work" package/counties-10m.json package/states-10m.json package/LICENSE
}
