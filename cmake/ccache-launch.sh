#!/usr/bin/env bash
# Compiler launcher of the build: ccache, told of the files a precompiled
# header is made from and read from. CMake passes the header and the .pch to
# clang behind -Xclang, where ccache does not look, so a test program whose
# shared headers changed could otherwise be answered with its former .pch
# ("has been modified since the precompiled header was built").
extra=()
args=("$@")
for ((i = 1; i + 2 < ${#args[@]}; ++i)); do
  if [[ ${args[i - 1]} == -Xclang && ${args[i + 1]} == -Xclang ]]; then
    case ${args[i]} in
      -include | -include-pch) [[ -f ${args[i + 2]} ]] && extra+=("${args[i + 2]}") ;;
    esac
  fi
done
if ((${#extra[@]})); then
  CCACHE_EXTRAFILES=$(IFS=:; echo "${extra[*]}")
  export CCACHE_EXTRAFILES
fi
exec "$KVT_CCACHE" "$@"
