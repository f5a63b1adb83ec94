#!/bin/bash
# Installs a build into a temporary prefix and builds a small program against
# it as a program outside this tree would, twice: through pkg-config alone,
# and through CMake's find_package(Ondrivelia CONFIG). The program loads the
# world sample and prints its layer's title, imports a GeoJSON file and draws
# the sample into a PNG that GDAL reads back.
#   check-install.sh <build folder> <source folder>
set -euo pipefail
build=$1
source=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" > "$prefix/install.log"
flags=()
if grep -q '^KVT_SANITIZE:BOOL=ON' "$build/CMakeCache.txt"; then flags+=(-fsanitize=address,undefined); fi
if grep -q '^KVT_TSAN:BOOL=ON' "$build/CMakeCache.txt"; then flags+=(-fsanitize=thread); fi
compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
compiler=${compiler:-g++}

cat > "$prefix/points.geojson" <<'JSON'
{"type":"FeatureCollection","features":[
 {"type":"Feature","properties":{"name":"a"},"geometry":{"type":"Point","coordinates":[139.7,35.7]}},
 {"type":"Feature","properties":{"name":"b"},"geometry":{"type":"Point","coordinates":[2.35,48.85]}}]}
JSON

check() {
  local program=$1 how=$2
  local out
  out=$("$program" "$source/samples/world/world.kvt" "$prefix/points.geojson" "$prefix/$how.png")
  if [ "$out" != "$(printf 'World\npoints 2')" ]; then
    echo "$how: the installed libraries answered: $out" >&2
    exit 1
  fi
  if ! gdalinfo "$prefix/$how.png" | grep -q '^Size is 360, 180'; then
    echo "$how: the picture drawn is not a 360 x 180 PNG" >&2
    exit 1
  fi
}

export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
# shellcheck disable=SC2046
"$compiler" "${flags[@]}" "$source/tests/scripts/install-use.cpp" $(pkg-config --cflags --libs ondrivelia) \
  -Wl,-rpath,"$prefix/lib" -o "$prefix/layers-pc"
check "$prefix/layers-pc" pkg-config

mkdir -p "$prefix/consumer"
cp "$source/tests/scripts/install-use.cpp" "$prefix/consumer/"
cat > "$prefix/consumer/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(consumer CXX)
set(CMAKE_CXX_STANDARD 20)
find_package(Ondrivelia 1.0 CONFIG REQUIRED)
add_executable(layers install-use.cpp)
target_compile_options(layers PRIVATE ${flags[*]})
target_link_options(layers PRIVATE ${flags[*]})
target_link_libraries(layers PRIVATE Ondrivelia::server)
set_target_properties(layers PROPERTIES BUILD_RPATH "$prefix/lib")
CMAKE
cmake -S "$prefix/consumer" -B "$prefix/consumer/build" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_COMPILER="$compiler" > "$prefix/consumer.log" 2>&1 || { cat "$prefix/consumer.log" >&2; exit 1; }
cmake --build "$prefix/consumer/build" >> "$prefix/consumer.log" 2>&1 || { cat "$prefix/consumer.log" >&2; exit 1; }
check "$prefix/consumer/build/layers" cmake
echo "installed and used through pkg-config and through CMake"
