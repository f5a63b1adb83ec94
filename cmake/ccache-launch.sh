#!/usr/bin/env bash
# Compiler launcher of the build: ccache, told of the files a precompiled
# header is made from. CMake passes the header and the .pch to clang behind
# -Xclang, where ccache does not look, so a test program whose shared headers
# changed could otherwise be answered with its former .pch ("has been
# modified since the precompiled header was built").
#
# clang writes the checkout's absolute path into a .pch (and CMake into the
# header it is made from), so hashed as they are, every object built on one
# would miss the cache in a fresh clone of the same commit. So when this
# launcher makes a .pch it writes beside it a checksum of the files it was
# made from, named and read with the checkout's path taken out (ccache hashes
# "<pch>.sum" in place of the .pch, CCACHE_PCH_EXTSUM), and an object's
# compile names the header relative to the build folder.
args=("$@")
tree=${CCACHE_BASEDIR:-}
value_of() { # the argument after $1, if any
  local i
  for ((i = 0; i + 1 < ${#args[@]}; ++i)); do
    [[ ${args[i]} == "$1" ]] && { echo "${args[i + 1]}"; return; }
  done
}
out=$(value_of -o)
if [[ $out == *.pch ]]; then
  rm -f "$out.sum"
  "$KVT_CCACHE" "$@" || exit
  deps=$(value_of -MF)
  [[ -n $tree && -n $deps && -f $deps ]] || exit 0
  tmp=$(mktemp "$out.sum.XXXXXX")
  pattern=$(printf '%s' "$tree" | sed 's/[][\\.*^$#]/\\&/g')
  # "target: dep dep \" lines of the dependency file, one name per line.
  if sed -e '1s/^[^:]*://' -e 's/\\$//' "$deps" | tr ' ' '\n' | sed '/^$/d' | sort -u |
      while read -r f; do
        [[ -f $f ]] || exit 1
        sum=$(sed "s#$pattern#.#g" < "$f" | sha256sum)
        printf '%s %s\n' "${sum%% *}" "${f#"$tree"/}"
      done > "$tmp"; then
    mv -f "$tmp" "$out.sum"
  else
    rm -f "$tmp"
  fi
  exit 0
fi
extra=()
sum=
for ((i = 1; i + 2 < ${#args[@]}; ++i)); do
  if [[ ${args[i - 1]} == -Xclang && ${args[i + 1]} == -Xclang ]]; then
    f=${args[i + 2]}
    case ${args[i]} in
      -include) [[ -f $f ]] && extra+=("$f") && header=$((i + 2)) ;;
      -include-pch)
        if [[ -f $f.sum && ! $f -nt $f.sum ]]; then
          sum=$f.sum
        elif [[ -f $f ]]; then
          extra+=("$f")
        fi ;;
    esac
  fi
done
if [[ -n $sum ]]; then
  # The checksum covers the header and all it includes.
  extra=()
  export CCACHE_PCH_EXTSUM=1
  [[ -n ${header:-} && ${args[header]} == "$PWD"/* ]] && args[header]=${args[header]#"$PWD"/}
fi
if ((${#extra[@]})); then
  CCACHE_EXTRAFILES=$(IFS=:; echo "${extra[*]}")
  export CCACHE_EXTRAFILES
fi
exec "$KVT_CCACHE" "${args[@]}"
