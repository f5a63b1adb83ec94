// Fixture files of the protected-container tests (written by
// tests/fixtures/make_protect_fixtures.py) and memory files over bytes.
#pragma once

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "util/HxMemFile.h"

inline std::string ProtectFixture(const std::string& name) {
  const char* dir = std::getenv("KVT_TEST_DATA");
  std::ifstream in(std::string(dir ? dir : ".") + "/doc/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A growable memory file holding the bytes, positioned at its start.
inline void FillMemFile(HxMemFile& file, const std::string& bytes) {
  file.SetLength(0);
  file.Write(bytes.data(), static_cast<unsigned>(bytes.size()));
  file.SeekToBegin();
}

inline std::string MemFileBytes(const CMemFile& file) {
  return std::string(reinterpret_cast<const char*>(file.GetBufferPtr()), static_cast<size_t>(file.GetLength()));
}
