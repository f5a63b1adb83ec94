# Build speed for kvt_library and kvt_test (options in the top CMakeLists.txt).
#
# KVT_UNITY: the .cpp files of a library are compiled up to
# KVT_UNITY_LIBRARY_BATCH at a time as one unit (those of a test program up to
# KVT_UNITY_BATCH), so the headers they share are parsed and their templates
# compiled once per batch. Two files can only share a batch if they do not both
# define the same name with internal linkage (a static function, something in
# an anonymous namespace, a const variable, a class or macro of the file): the
# files are scanned for such names below and put into batches that keep them
# apart, so no folder needs to know about it. A file-level `using namespace`
# reaches the files after it in its batch: a file with such directives is
# followed in its batch only by files with the same ones (the test files of a
# program mostly share theirs: `using namespace autotest;`).
# The scan reads the layout the style guide asks for (file-level definitions
# start in column 0, an anonymous namespace ends with "}  // namespace"); a
# name it misses shows up as a "redefinition" error in a Unity/unity_*.cxx
# file: give one of the two a more telling name.
#
# KVT_PCH: a test program precompiles GoogleTest and the project headers that
# at least a third of its files include. The header takes as long to build as
# about four units take to parse it, so a program of fewer units goes without.

# Names that `src` defines with internal linkage (or as a class or macro) into
# `names_out`; its file-level using-directives into `directives_out` (sorted).
function(kvt_internal_names src names_out directives_out)
  set(ident "[A-Za-z_][A-Za-z0-9_]*")
  file(STRINGS ${src} lines ENCODING UTF-8
       REGEX "^(namespace {|} *// *namespace *$|using |typedef |#define |struct |class |union |enum |[A-Za-z_].*[(=;{])")
  set(anon OFF)
  set(directives "")
  set(names "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^namespace {")
      set(anon ON)
    elseif(line MATCHES "^} *// *namespace *$")
      set(anon OFF)
    elseif(line MATCHES "^using namespace ([^;]*);")
      list(APPEND directives ${CMAKE_MATCH_1})
    elseif(line MATCHES "^#define (${ident})")
      list(APPEND names ${CMAKE_MATCH_1})
    elseif(line MATCHES "^(struct|class|union|enum|enum class|enum struct) (${ident})( final)? *([:{].*)?$")
      # A definition, also one on a single line (`class PrjBk : public
      # PinnedTest {};` defines PrjBk, not its base); a declaration
      # `class Foo;` falls through to the variables' branch.
      list(APPEND names ${CMAKE_MATCH_2})
      # The enumerators of a plain enum written on one line are the file's too.
      if(NOT line MATCHES "^enum (class|struct) " AND line MATCHES "^enum [^{]*{([^}]*)")
        string(REGEX MATCHALL "(^|,) *${ident}" enumerators "${CMAKE_MATCH_1}")
        foreach(e IN LISTS enumerators)
          string(REGEX MATCH "${ident}" e "${e}")
          list(APPEND names ${e})
        endforeach()
      endif()
    elseif(line MATCHES "^using (${ident}) *=")
      # (One MATCHES a branch: a failed second test of an OR clears the first's match.)
      list(APPEND names ${CMAKE_MATCH_1})
    elseif(line MATCHES "^typedef .*[^A-Za-z0-9_](${ident}) *;")
      list(APPEND names ${CMAKE_MATCH_1})
    elseif(anon OR line MATCHES "^(static|inline|constexpr|const) ")
      # A function (the name before the first parenthesis, not a member
      # Class::Name) or a variable.
      if(line MATCHES "^[^=(]*[^A-Za-z0-9_:](${ident}) *\\(")
        list(APPEND names ${CMAKE_MATCH_1})
      elseif(line MATCHES "^[^=(]*[^A-Za-z0-9_:](${ident}) *(=|{|;|\\[)")
        list(APPEND names ${CMAKE_MATCH_1})
      endif()
    endif()
  endforeach()
  list(SORT directives)
  list(REMOVE_DUPLICATES directives)
  list(JOIN directives "," joined)
  set(${names_out} ${names} PARENT_SCOPE)
  set(${directives_out} "${joined}" PARENT_SCOPE)
endfunction()

# Puts the sources of `target` into unity batches (UNITY_GROUP) of at most
# `batch` files whose internal names do not meet, keeping file order; the
# number of batches into `count_out`. A batch takes the using-directives of
# the first file in it that has some (`using_${g}`); after that file only
# files with the same directives join it.
function(kvt_unity_batches target batch count_out)
  get_target_property(srcs ${target} SOURCES)
  set(count 0)
  foreach(src IN LISTS srcs)
    kvt_internal_names(${src} names directives)
    set(chosen "")
    set(g 0)
    while(g LESS count AND chosen STREQUAL "")
      if(NOT full_${g} AND ("${using_${g}}" STREQUAL "${directives}" OR "${using_${g}}" STREQUAL ""))
        set(clash OFF)
        foreach(n IN LISTS names)
          if(n IN_LIST names_${g})
            set(clash ON)
            break()
          endif()
        endforeach()
        if(NOT clash)
          set(chosen ${g})
        endif()
      endif()
      math(EXPR g "${g} + 1")
    endwhile()
    if(chosen STREQUAL "")
      set(chosen ${count})
      math(EXPR count "${count} + 1")
      set(names_${chosen} "")
      set(size_${chosen} 0)
      set(full_${chosen} OFF)
      set(using_${chosen} "")
    endif()
    list(APPEND names_${chosen} ${names})
    math(EXPR size_${chosen} "${size_${chosen}} + 1")
    if(NOT "${directives}" STREQUAL "")
      set(using_${chosen} "${directives}")
    endif()
    if(NOT size_${chosen} LESS batch)
      set(full_${chosen} ON)
    endif()
    set_source_files_properties(${src} PROPERTIES UNITY_GROUP batch${chosen})
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # In a batch every .cpp counts as included, so gcc would warn about each
    # test fixture of an anonymous namespace as if it sat in a header.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
  set(${count_out} ${count} PARENT_SCOPE)
endfunction()

# The project headers (#include "...") that at least a third of the given
# sources, and at least three of them, include: worth precompiling once.
# A name is looked up as the compiler does: beside the source, then from the
# top of the tree and from tests/.
function(kvt_shared_headers out)
  set(found "")
  foreach(src IN LISTS ARGN)
    get_filename_component(dir ${src} DIRECTORY)
    file(STRINGS ${src} lines ENCODING UTF-8 REGEX "^#include \"[^\"]+\"")
    set(seen "")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" name "${line}")
      foreach(base ${dir} ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
        if(EXISTS ${base}/${name})
          get_filename_component(path ${base}/${name} ABSOLUTE)
          list(APPEND seen ${path})
          break()
        endif()
      endforeach()
    endforeach()
    list(REMOVE_DUPLICATES seen)
    list(APPEND found ${seen})
  endforeach()
  list(LENGTH ARGN total)
  math(EXPR needed "(${total} + 2) / 3")
  if(needed LESS 3)
    set(needed 3)
  endif()
  set(shared "")
  set(unique ${found})
  list(REMOVE_DUPLICATES unique)
  foreach(path IN LISTS unique)
    set(count 0)
    foreach(other IN LISTS found)
      if(other STREQUAL path)
        math(EXPR count "${count} + 1")
      endif()
    endforeach()
    if(count GREATER_EQUAL needed)
      list(APPEND shared ${path})
    endif()
  endforeach()
  set(${out} ${shared} PARENT_SCOPE)
endfunction()

# Applies the build speed options to a library or test program target.
function(kvt_speed_up target)
  get_target_property(srcs ${target} SOURCES)
  list(LENGTH srcs units)
  get_target_property(type ${target} TYPE)
  if(KVT_UNITY)
    if(type STREQUAL "EXECUTABLE")
      kvt_unity_batches(${target} ${KVT_UNITY_BATCH} units)
    else()
      kvt_unity_batches(${target} ${KVT_UNITY_LIBRARY_BATCH} units)
    endif()
  endif()
  if(KVT_PCH AND type STREQUAL "EXECUTABLE" AND units GREATER_EQUAL 4)
    kvt_shared_headers(shared ${srcs})
    target_precompile_headers(${target} PRIVATE <gtest/gtest.h> ${shared})
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
      # Without its build time inside, ccache can reuse clang's precompiled header.
      target_compile_options(${target} PRIVATE -Xclang -fno-pch-timestamp)
    endif()
  endif()
endfunction()
