// The code paths of the JPEG codec that this processor has, for tests that
// hold every path to the same bytes and pixels.
#pragma once

#include "image/JpegSimd.h"

#include <gtest/gtest.h>

#include <vector>

namespace jpegtest {

inline std::vector<JpegPath> Paths() {
  std::vector<JpegPath> paths;
  for (JpegPath path : {JPEG_PATH_PORTABLE, JPEG_PATH_AVX2})
    if (JpegPathAvailable(path)) paths.push_back(path);
  return paths;
}

inline const char* PathName(JpegPath path) { return path == JPEG_PATH_AVX2 ? "AVX2 path" : "portable path"; }

// Runs f(path) once on each path, with the encodes and decodes it starts
// taking that path, under a trace that names it.
template <class F>
void OnEveryPath(F&& f) {
  for (JpegPath path : Paths()) {
    SCOPED_TRACE(PathName(path));
    const JpegPathOverride use(path);
    f(path);
  }
}

}  // namespace jpegtest
