# Helpers that keep each folder's CMakeLists.txt to one or two lines.
#
#   kvt_library(<name> [DEPS <targets or libraries>...])
#     A static library kvt_<name> made of every .cpp under the calling folder
#     (subfolders that have a CMakeLists.txt of their own are left to it).
#     Headers are included by their path from the top of the tree:
#     #include "util/HxWideText.h".
#
#   kvt_test(<name> [DEPS ...])
#     A GoogleTest program test_<name> from every .cpp under the calling folder
#     and the tests' global environment (tests/support), registered with CTest
#     and run from the folder with the test data.
#
# Both apply the build speed options of cmake/KvtBuildSpeed.cmake.

include(KvtBuildSpeed)
include(GNUInstallDirs)

function(kvt_collect_sources out)
  file(GLOB_RECURSE all CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  # Drop sources that belong to a nested folder with its own CMakeLists.txt.
  file(GLOB_RECURSE nested CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(n IN LISTS nested)
    get_filename_component(ndir ${n} DIRECTORY)
    list(FILTER all EXCLUDE REGEX "^${ndir}/")
  endforeach()
  set(${out} ${all} PARENT_SCOPE)
endfunction()

function(kvt_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  kvt_collect_sources(srcs)
  set(target kvt_${name})
  set_property(GLOBAL APPEND PROPERTY KVT_LIBRARIES ${target})
  if(srcs)
    add_library(${target} ${KVT_LIBRARY_KIND} ${srcs})
    kvt_speed_up(${target})
    target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}>
                               $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/ondrivelia>)
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}>
                               $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/ondrivelia>)
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
  # Installed as Ondrivelia::<folder> (Ondrivelia::util, Ondrivelia::render_paint, ...).
  set_target_properties(${target} PROPERTIES EXPORT_NAME ${name})
endfunction()

# The folder libraries `target` links, itself included, into `libs_out`, and
# the outside libraries they link into `outside_out` (both in link order).
function(kvt_library_closure target libs_out outside_out)
  set(libs "")
  set(outside "")
  set(todo ${target})
  while(todo)
    list(POP_FRONT todo lib)
    if(lib IN_LIST libs)
      continue()
    endif()
    list(APPEND libs ${lib})
    get_target_property(deps ${lib} LINK_LIBRARIES)
    if(NOT deps)
      get_target_property(deps ${lib} INTERFACE_LINK_LIBRARIES)
    endif()
    foreach(dep IN LISTS deps)
      if(dep MATCHES "^kvt_" AND TARGET ${dep})
        list(APPEND todo ${dep})
      elseif(dep AND NOT dep IN_LIST outside)
        list(APPEND outside ${dep})
      endif()
    endforeach()
  endwhile()
  set(objects "")
  foreach(lib IN LISTS libs)
    get_target_property(kind ${lib} TYPE)
    if(NOT kind STREQUAL "INTERFACE_LIBRARY")
      list(APPEND objects ${lib})
    endif()
  endforeach()
  set(${libs_out} ${objects} PARENT_SCOPE)
  set(${outside_out} ${outside} PARENT_SCOPE)
endfunction()

# The ThreadSanitizer build (KVT_TSAN) compiles and runs only the tests that
# run on more than one thread: tests/tsan/threaded-tests.txt, which
# scripts/make-tsan-list.py makes from a checked build, names for each program
# the files that define them and the tests. Into `srcs_var` go the program's
# named files and those of its files that define no test (helpers, fixtures);
# into `filter_out` the option that runs only the named tests. A program the
# list does not name gets no sources: it is not built.
function(kvt_tsan_sources name srcs_var filter_out)
  set(list_file ${CMAKE_SOURCE_DIR}/tests/tsan/threaded-tests.txt)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list_file})
  file(STRINGS ${list_file} entries REGEX "^${name} ")
  set(files "")
  set(tests "")
  foreach(entry IN LISTS entries)
    if(entry MATCHES "^${name} file (.+)$")
      list(APPEND files ${CMAKE_SOURCE_DIR}/${CMAKE_MATCH_1})
    elseif(entry MATCHES "^${name} test (.+)$")
      list(APPEND tests ${CMAKE_MATCH_1})
    endif()
  endforeach()
  set(kept "")
  if(files)
    foreach(src IN LISTS ${srcs_var})
      if(src IN_LIST files)
        list(APPEND kept ${src})
      else()
        file(STRINGS ${src} defines REGEX "^ *(TYPED_)?TEST(_F|_P)? *\\(")
        if(NOT defines)
          list(APPEND kept ${src})
        endif()
      endif()
    endforeach()
  endif()
  list(JOIN tests ":" joined)
  set(${srcs_var} ${kept} PARENT_SCOPE)
  set(${filter_out} --gtest_filter=${joined} PARENT_SCOPE)
endfunction()

# A test program (or its support code) is never fuzzed: it goes without the
# fuzzer's coverage, which is a fifth of what a checked file costs to compile.
function(kvt_no_fuzz_coverage target)
  if(KVT_FUZZ)
    target_compile_options(${target} PRIVATE -fno-sanitize=fuzzer-no-link)
  endif()
endfunction()

function(kvt_test name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  kvt_collect_sources(srcs)
  if(NOT srcs)
    return()
  endif()
  set(target test_${name})
  set(filter "")
  if(KVT_TSAN)
    kvt_tsan_sources(${name} srcs filter)
    if(NOT srcs)
      return()
    endif()
  endif()
  add_executable(${target} ${srcs})
  if(KVT_SANITIZE)
    # The checked build compiles the tests' own code without optimisation: it
    # is most of its compile time, and the libraries it calls stay at -O1.
    # (g++ with ThreadSanitizer compiles the threaded tests at -O0 in about
    # the time it takes at -Og, so that build keeps -Og.)
    target_compile_options(${target} PRIVATE -O0)
    # Above the geometry kernel the tests' own code goes without
    # UndefinedBehaviorSanitizer's checks, which were a third of its compile
    # time: the libraries keep every check, and so do the tests of platform,
    # util, geom and coord, whose headers hold the inline arithmetic the
    # tests call directly. AddressSanitizer stays on everywhere.
    if(NOT name MATCHES "^(platform_.*|util.*|geom|coord)$")
      target_compile_options(${target} PRIVATE -fno-sanitize=undefined)
    endif()
  endif()
  if(KVT_SANITIZE OR KVT_TSAN)
    # Nor line tables: a failed check names its own file and line, and a
    # sanitizer's report in a test's code names the test's function (the
    # libraries keep theirs). They were a fifth of a test file's compile.
    target_compile_options(${target} PRIVATE -g0)
  endif()
  kvt_no_fuzz_coverage(${target})
  kvt_speed_up(${target})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} kvt_test_env GTest::gtest GTest::gmock GTest::gtest_main)
  # AddressSanitizer keeps ten frames of each block's allocation and release
  # (thirty by default): storing the deeper stacks was a tenth of what the
  # allocating tests spent, and ten frames still name the caller.
  # The tests' temporary folder is the process's too: the temporary folders
  # pages may name ("SvApp" "TempFolders") default to it.
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/test-tmp)
  add_test(NAME ${name} COMMAND ${target} --gtest_output=xml:${CMAKE_BINARY_DIR}/test-results/${name}.xml ${filter})
  set_tests_properties(${name} PROPERTIES
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/tests/data
    ENVIRONMENT "KVT_TEST_DATA=${CMAKE_SOURCE_DIR}/tests/data;KVT_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp;TMPDIR=${CMAKE_BINARY_DIR}/test-tmp;ASAN_OPTIONS=detect_leaks=1:malloc_context_size=10;UBSAN_OPTIONS=print_stacktrace=1")
endfunction()

# kvt_test_optimised(<target> <source> ...): support files of a test program
# whose loops run for every case (random pictures and drawings, reference
# painters, judges written in the test) compiled in the checked build at the
# libraries' -O1 instead of the tests' -O0: they check the same, for a
# fraction of the time. Outside the program's unity batches and precompiled
# header, both made at -O0.
function(kvt_test_optimised target)
  if(NOT KVT_SANITIZE OR NOT TARGET ${target})
    return()
  endif()
  foreach(src IN LISTS ARGN)
    get_filename_component(path ${src} ABSOLUTE)
    set_source_files_properties(${path} TARGET_DIRECTORY ${target} PROPERTIES
      COMPILE_OPTIONS -O1 SKIP_UNITY_BUILD_INCLUSION ON SKIP_PRECOMPILE_HEADERS ON)
  endforeach()
endfunction()

# kvt_test_paths(<target> <name> <path> ...): paths of this build that a test
# program reads (programs it runs, modules, the samples), each defined as
# `const char <name>[]` (declared in tests/support/TestPaths.h) in a source
# generated for the program. Kept off the compile line, a checkout's path changes
# that one file in a fresh clone, and the compiler cache still answers for every
# other file of the program.
function(kvt_test_paths target)
  set(body "// Generated by kvt_test_paths (cmake/KvtTargets.cmake).\n#include \"support/TestPaths.h\"\n")
  set(args ${ARGN})
  while(args)
    list(POP_FRONT args name path)
    string(APPEND body "const char ${name}[] = \"${path}\";\n")
  endwhile()
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_paths.cpp)
  file(GENERATE OUTPUT ${out} CONTENT "${body}")
  target_sources(${target} PRIVATE ${out})
endfunction()
