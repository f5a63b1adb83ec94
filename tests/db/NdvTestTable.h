// Helpers of the table file tests: tables built cell by cell (without the
// value setters), images written to memory, the head of an image, fixtures.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "db/io/KvtDbFileParts.h"
#include "util/HxMemFile.h"

namespace ndvtest {

constexpr int64_t kFixtureTime = 1700000000;

inline std::vector<uint8_t> Fixture(const std::string& name) {
  const char* root = std::getenv("KVT_TEST_DATA");
  std::ifstream in(std::string(root && *root ? root : ".") + "/db/" + name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::vector<uint8_t> Bytes(const HxMemFile& f) {
  const uint8_t* p = f.GetBufferPtr();
  return p ? std::vector<uint8_t>(p, p + f.GetLength()) : std::vector<uint8_t>{};
}

// The image of the table (flags as given) with the write time pinned.
inline std::vector<uint8_t> Image(KvtDb& t, unsigned flags = kNdvWriteAll, int* error = nullptr) {
  KvtDbPinWriteTime(kFixtureTime);
  HxMemFile f;
  int e = 0;
  const BOOL ok = t.WriteNdv(&f, &e, nullptr, flags);
  KvtDbPinWriteTime(std::nullopt);
  if (error) *error = e;
  return ok ? Bytes(f) : std::vector<uint8_t>{};
}

// Reads an image into the table; the result, error in *error.
inline BOOL Read(KvtDb& t, std::vector<uint8_t> image, int* error, int flags = kNdvReadAll) {
  HxMemFile f(image.data(), static_cast<unsigned>(image.size()), 0, FALSE);
  return t.ReadNdv(&f, error, nullptr, flags);
}

// Position of the table head: right after the object file header and its checksum.
inline size_t HeadAt(const std::vector<uint8_t>& image) {
  int32_t total = 0;
  std::memcpy(&total, image.data() + 16, 4);
  return static_cast<size_t>(total) + 8;
}

inline KvtDbNdvHead Head(const std::vector<uint8_t>& image) {
  KvtDbNdvHead h{};
  std::memcpy(&h, image.data() + HeadAt(image), sizeof h);
  return h;
}

inline void PutHead(std::vector<uint8_t>& image, const KvtDbNdvHead& h) {
  std::memcpy(image.data() + HeadAt(image), &h, sizeof h);
}

// A distinct byte pattern for a cell of `size` bytes.
inline void Pattern(void* cell, int size, int seed) {
  auto* b = static_cast<uint8_t*>(cell);
  for (int i = 0; i < size; ++i) b[i] = static_cast<uint8_t>(seed * 31 + i * 7 + 1);
}

}  // namespace ndvtest
