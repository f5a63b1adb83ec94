# Programs link libdeflate from its archive; shared objects link the shared
# library. Debian's archive compresses a picture's rows in about four fifths
# of the time of its shared library (same bytes out), and the host then maps
# one library fewer at every start. The choice is made per linking target, so
# the folder libraries keep linking PkgConfig::LIBDEFLATE.
#
#   KVT_STATIC_DEFLATE  ON by default when the folder libraries are static.
#
# The archive's functions are hidden: libtiff, opened only for a TIFF, keeps
# its calls in the shared libdeflate it needs. The two copies share nothing:
# libdeflate keeps no state but the processor's features, and each caller
# makes and frees its own compressors.

option(KVT_STATIC_DEFLATE "Link libdeflate into the programs from its archive" ON)
if(KVT_SHARED_LIBS)
  # A folder library of a shared build is itself a shared object that links
  # the shared libdeflate.
  set(KVT_STATIC_DEFLATE OFF)
endif()

if(KVT_STATIC_DEFLATE)
  find_library(KVT_DEFLATE_ARCHIVE NAMES libdeflate.a HINTS ${LIBDEFLATE_LIBRARY_DIRS} NO_CACHE)
  if(NOT KVT_DEFLATE_ARCHIVE)
    message(FATAL_ERROR "The programs link libdeflate statically, but libdeflate.a is missing (Debian package "
                        "libdeflate-dev): run scripts/install-deps.sh, or configure with -DKVT_STATIC_DEFLATE=OFF.")
  endif()
  set(program "$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>")
  get_target_property(links PkgConfig::LIBDEFLATE INTERFACE_LINK_LIBRARIES)
  set(chosen "")
  foreach(item IN LISTS links)
    list(APPEND chosen "$<$<NOT:${program}>:${item}>")
  endforeach()
  list(APPEND chosen "$<${program}:${KVT_DEFLATE_ARCHIVE}>")
  set_property(TARGET PkgConfig::LIBDEFLATE PROPERTY INTERFACE_LINK_LIBRARIES "${chosen}")
endif()
