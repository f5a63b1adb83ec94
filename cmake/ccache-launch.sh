#!/usr/bin/env bash
# Compiler launcher of the build: ccache, told of the files a precompiled
# header is made from. CMake passes the header and the .pch to clang behind
# -Xclang, where ccache does not look, so a test program whose shared headers
# changed could otherwise be answered with its former .pch ("has been
# modified since the precompiled header was built").
#
# The .pch itself is not what an object's hash takes in: clang writes the
# absolute paths of the tree into it, so every object of a second clone of
# the same commit would miss. When this launcher makes a .pch it writes,
# beside it, a digest of the files it was made from (the compile's dependency
# file, named relative to the tree); objects are hashed with that digest,
# which is the same in any clone of the same sources.
args=("$@")
value_of() { # the argument after $1, if any
  local i
  for ((i = 0; i + 1 < ${#args[@]}; ++i)); do
    [[ ${args[i]} == "$1" ]] && { echo "${args[i + 1]}"; return; }
  done
}
out=$(value_of -o)
if [[ $out == *.pch ]]; then
  rm -f "$out.inputs"
  "$KVT_CCACHE" "$@" || exit
  deps=$(value_of -MF)
  if [[ -n $deps && -f $deps ]]; then
    tmp=$(mktemp "$out.inputs.XXXXXX")
    # The generated header names the tree's files by absolute path: hashed
    # with the tree's own path taken out.
    tree=$(printf '%s' "${CCACHE_BASEDIR:-/nonexistent}" | sed 's/[][\\.*^$#]/\\&/g')
    # "target: dep dep \" lines of the dependency file, one name per line.
    if sed -e '1s/^[^:]*://' -e 's/\\$//' "$deps" | tr ' ' '\n' | sed '/^$/d' | sort -u |
        while read -r f; do
          [[ -f $f ]] || exit 1
          sum=$(sed "s#$tree#.#g" < "$f" | sha256sum)
          printf '%s %s\n' "${sum%% *}" "${f#"${CCACHE_BASEDIR:-}"/}"
        done > "$tmp"; then
      mv -f "$tmp" "$out.inputs"
    else
      rm -f "$tmp"
    fi
  fi
  exit 0
fi
extra=()
digest=
for ((i = 1; i + 2 < ${#args[@]}; ++i)); do
  if [[ ${args[i - 1]} == -Xclang && ${args[i + 1]} == -Xclang ]]; then
    f=${args[i + 2]}
    case ${args[i]} in
      -include) [[ -f $f ]] && extra+=("$f") ;;
      -include-pch)
        if [[ -f $f.inputs && ! $f -nt $f.inputs ]]; then
          digest=$f.inputs
        elif [[ -f $f ]]; then
          extra+=("$f")
        fi ;;
    esac
  fi
done
# The digest covers the generated header too (it is one of the files the
# .pch was made from), and unlike the header it is the same in every clone.
[[ -n $digest ]] && extra=("$digest")
if ((${#extra[@]})); then
  CCACHE_EXTRAFILES=$(IFS=:; echo "${extra[*]}")
  export CCACHE_EXTRAFILES
fi
exec "$KVT_CCACHE" "$@"
