#pragma once
// The programs, modules and folders of this build that a test program runs or
// reads. Each is defined in a small source CMake generates for the programs that
// name it (kvt_test_paths in cmake/KvtTargets.cmake), so that a checkout's path
// reaches that one file and not the compile line of every file of the program:
// a fresh clone then compiles only it again.

extern const char kKvtsvPath[];         // the page host, kvtsv
extern const char kServerModulePath[];  // the automation server module, KvtSv1.so
extern const char kSamplesDir[];        // samples/ of the checkout
extern const char kTestDriverDir[];     // the print drivers the server tests build
extern const char kTestRasterPlugin[];  // the raster plugin the image tests build
extern const char kTopoJson2KvtPath[];  // the TopoJSON converter, topojson2kvt
