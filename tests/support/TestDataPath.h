// Where a test finds its fixtures: under KVT_TEST_DATA (ctest sets it to
// tests/data), or under the working folder when it is unset, so that a test
// program started by hand from anywhere reads the same files.
#pragma once

#include <cstdlib>
#include <filesystem>

// The absolute path of `relative` under the test data folder.
inline std::filesystem::path KvtTestDataPath(const std::filesystem::path& relative) {
  const char* root = std::getenv("KVT_TEST_DATA");
  return std::filesystem::absolute(std::filesystem::path(root && *root ? root : ".") / relative);
}
