# `cmake --install <build> --prefix <dir>` puts the folder libraries in
# <dir>/lib, their headers (by folder, as the sources include them) in
# <dir>/include/ondrivelia, the page host and the server module in <dir>/bin
# and <dir>/lib, and a pkg-config file <dir>/lib/pkgconfig/ondrivelia.pc that
# names the libraries highest floor first and the outside libraries they use,
# and a CMake package <dir>/lib/cmake/Ondrivelia: find_package(Ondrivelia CONFIG)
# gives an imported target per folder library (Ondrivelia::util, ...,
# Ondrivelia::server) that brings the libraries below it and the outside
# libraries it links.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

get_property(kvt_all_libraries GLOBAL PROPERTY KVT_LIBRARIES)
set(kvt_installed "")
set(kvt_exported "")
foreach(lib IN LISTS kvt_all_libraries)
  get_target_property(kind ${lib} TYPE)
  # The tools' own libraries stay in the build.
  if(lib MATCHES "^kvt_tool_")
    continue()
  endif()
  list(APPEND kvt_exported ${lib})
  if(NOT kind STREQUAL "INTERFACE_LIBRARY")
    list(APPEND kvt_installed ${lib})
  endif()
endforeach()
if(TARGET kvt_duktape)
  list(APPEND kvt_installed kvt_duktape)
  list(APPEND kvt_exported kvt_duktape)
endif()
install(TARGETS ${kvt_exported} EXPORT OndriveliaTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
foreach(target IN ITEMS kvtsv)
  if(TARGET ${target})
    install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
if(TARGET KvtSv1)
  install(TARGETS KvtSv1 LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()

foreach(folder IN LISTS KVT_FOLDERS)
  if(EXISTS ${CMAKE_SOURCE_DIR}/${folder}/CMakeLists.txt)
    file(GLOB headers ${CMAKE_SOURCE_DIR}/${folder}/*.h)
    install(FILES ${headers} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ondrivelia/${folder})
    # Sub-folders that are part of their folder's library (db/io, layer/topology, ...).
    file(GLOB children LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/${folder}/*)
    foreach(child IN LISTS children)
      get_filename_component(name ${child} NAME)
      if(IS_DIRECTORY ${child} AND NOT "${folder}/${name}" IN_LIST KVT_FOLDERS)
        install(DIRECTORY ${child}/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ondrivelia/${folder}/${name}
                FILES_MATCHING PATTERN "*.h")
      endif()
    endforeach()
  endif()
endforeach()

# Highest floor first, as a static link needs them.
set(kvt_link "")
list(REVERSE kvt_installed)
foreach(lib IN LISTS kvt_installed)
  string(APPEND kvt_link " -l${lib}")
endforeach()
set(KVT_PC_LIBS "${kvt_link}")
# Every outside library a folder library links, by its pkg-config name (those
# that platform/lazy opens on first use, libcurl, libcrypto, unixODBC,
# OpenJPEG, libtiff, minizip, libxml2 and fontconfig, are not linked).
set(KVT_PC_REQUIRES "cairo pixman-1 freetype2 harfbuzz libpng libjpeg zlib icu-uc icu-i18n simdjson libdeflate geographiclib")
configure_file(${CMAKE_SOURCE_DIR}/cmake/ondrivelia.pc.in ${CMAKE_BINARY_DIR}/ondrivelia.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/ondrivelia.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

set(kvt_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Ondrivelia)
install(EXPORT OndriveliaTargets NAMESPACE Ondrivelia:: DESTINATION ${kvt_cmake_dir})
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/OndriveliaConfig.cmake.in
  ${CMAKE_BINARY_DIR}/OndriveliaConfig.cmake INSTALL_DESTINATION ${kvt_cmake_dir})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/OndriveliaConfigVersion.cmake
  VERSION 1.0 COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/OndriveliaConfig.cmake ${CMAKE_BINARY_DIR}/OndriveliaConfigVersion.cmake
        DESTINATION ${kvt_cmake_dir})
