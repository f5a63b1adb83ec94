# Programs link cairo and pixman from their static archives; shared objects
# link the shared libraries. The choice is made per linking target, so the
# folder libraries keep linking PkgConfig::CAIRO and PkgConfig::PIXMAN.
#
#   KVT_STATIC_CAIRO  ON by default when the folder libraries are static: the
#                     host then maps none of cairo's display libraries.

option(KVT_STATIC_CAIRO "Link cairo and pixman into the programs from their archives" ON)
if(KVT_SHARED_LIBS)
  # A folder library of a shared build is itself a shared object: a static
  # copy in the program beside the shared one in the libraries would give
  # the process two cairos with separate font caches.
  set(KVT_STATIC_CAIRO OFF)
endif()
if(KVT_TSAN)
  # ThreadSanitizer is told to leave cairo's own insides alone by the name of
  # its shared library (tests/tsan/suppressions.txt): cairo's lock-free pools
  # hand its objects between threads through atomics it cannot see.
  set(KVT_STATIC_CAIRO OFF)
endif()

if(KVT_STATIC_CAIRO)
  find_library(KVT_CAIRO_ARCHIVE NAMES libcairo.a HINTS ${CAIRO_LIBRARY_DIRS} NO_CACHE)
  find_library(KVT_PIXMAN_ARCHIVE NAMES libpixman-1.a HINTS ${PIXMAN_LIBRARY_DIRS} NO_CACHE)
  if(NOT KVT_CAIRO_ARCHIVE OR NOT KVT_PIXMAN_ARCHIVE)
    message(FATAL_ERROR "The programs link cairo and pixman statically, but libcairo.a or libpixman-1.a "
                        "is missing (Debian packages libcairo2-dev and libpixman-1-dev): run "
                        "scripts/install-deps.sh, or configure with -DKVT_STATIC_CAIRO=OFF.")
  endif()
  set(program "$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>")
  set(shared "$<NOT:${program}>")
  foreach(lib IN ITEMS CAIRO PIXMAN)
    get_target_property(links PkgConfig::${lib} INTERFACE_LINK_LIBRARIES)
    set(chosen "")
    foreach(item IN LISTS links)
      list(APPEND chosen "$<${shared}:${item}>")
    endforeach()
    if(lib STREQUAL "CAIRO")
      # The archive's own needs (fonts, PNG files, deflate) follow it;
      # pixman's archive comes after it, as cairo calls it. Its calls of
      # fontconfig go to platform/lazy, which opens fontconfig on first use.
      list(APPEND chosen "$<${program}:${KVT_CAIRO_ARCHIVE}>" "$<${program}:${KVT_PIXMAN_ARCHIVE}>"
           "$<${program}:kvt_platform_lazy>" "$<${program}:PkgConfig::FREETYPE>"
           "$<${program}:PNG::PNG>" "$<${program}:ZLIB::ZLIB>" "$<${program}:Threads::Threads>"
           "$<${program}:m>")
    else()
      list(APPEND chosen "$<${program}:${KVT_PIXMAN_ARCHIVE}>")
    endif()
    set_property(TARGET PkgConfig::${lib} PROPERTY INTERFACE_LINK_LIBRARIES "${chosen}")
  endforeach()
endif()
