#!/bin/bash
# Installs a build into a temporary prefix and builds a small program against
# it through pkg-config alone, as a program outside this tree would: the
# program loads the world sample and prints its layer's title.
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
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
# shellcheck disable=SC2046
g++ "${flags[@]}" "$source/tests/scripts/install-use.cpp" $(pkg-config --cflags --libs ondrivelia) \
  -Wl,-rpath,"$prefix/lib" -o "$prefix/layers"
out=$("$prefix/layers" "$source/samples/world/world.kvt")
if [ "$out" != "World" ]; then
  echo "the installed libraries loaded the sample as: $out" >&2
  exit 1
fi
echo "installed and used through pkg-config"
