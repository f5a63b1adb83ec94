// What the tests of the shapes' layer forms share: the layer read back
// through its file.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "layer/KvtLayer.h"

// The layer saved under `name` in the test's temporary folder and loaded
// into a new layer; null (with a failure) when either step fails.
inline std::unique_ptr<KvtLayer> ShapeLayerReadBack(KvtLayer& layer, const char* name) {
  const char* tmp = std::getenv("KVT_TEST_TMP");
  const std::filesystem::path folder = tmp ? std::filesystem::path(tmp) : std::filesystem::temp_directory_path();
  std::filesystem::create_directories(folder);
  const std::string file = (folder / name).string();
  const std::u16string path(file.begin(), file.end());
  int error = 0;
  EXPECT_EQ(layer.Save(path, &error), 1) << error;
  auto loaded = std::make_unique<KvtLayer>();
  const int read = loaded->LoadFile(path, &error);
  EXPECT_EQ(read, 1) << error;
  std::filesystem::remove(file);
  return read == 1 ? std::move(loaded) : nullptr;
}
