# The compile check of the checked formatters: the snippet compiles with
# fitting arguments, and each of its cases with one misfitting argument
# fails, the compiler naming the check. The literal check is forced to run
# when the call compiles (HX_FORMAT_IMMEDIATE=consteval), also where the
# build itself runs it when the call runs (util/HxFormat.h).
#
#   cmake -DCXX=<compiler> -DSOURCE=<tree> -DSNIPPET=<file> -P CheckFormatCompile.cmake
foreach(var CXX SOURCE SNIPPET)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "CheckFormatCompile: ${var} not given")
  endif()
endforeach()

set(flags -std=c++20 -fsyntax-only -DHX_FORMAT_IMMEDIATE=consteval -I${SOURCE})

execute_process(COMMAND ${CXX} ${flags} ${SNIPPET} RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the fitting calls do not compile:\n${err}")
endif()

foreach(case 1 2 3 4)
  execute_process(COMMAND ${CXX} ${flags} -DFORMAT_CASE=${case} ${SNIPPET}
                  RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
  if(rc EQUAL 0)
    message(FATAL_ERROR "case ${case}: a misfitting argument compiled")
  endif()
  if(NOT err MATCHES "ArgumentDoesNotFitTheFormat")
    message(FATAL_ERROR "case ${case}: the compile failed for another reason:\n${err}")
  endif()
  if(case EQUAL 1)
    message(STATUS "case 1 (an int64_t for %d):\n${err}")
  endif()
endforeach()
message(STATUS "every misfitting argument stops the compile")
