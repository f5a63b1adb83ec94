// Blocks of the catalogue tests in memory: written by a document, read into one.
#pragma once

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "doc/KvtBase.h"
#include "util/HxMemFile.h"

namespace waitest {

using Bytes = std::vector<uint8_t>;

inline Bytes Written(KvtBase& doc) {
  HxMemFile out;
  EXPECT_TRUE(doc.WriteBinary(&out, nullptr, nullptr));
  Bytes bytes(static_cast<size_t>(out.GetLength()));
  out.SeekToBegin();
  if (!bytes.empty()) out.Read(bytes.data(), static_cast<unsigned>(bytes.size()));
  return bytes;
}

inline BOOL ReadInto(KvtBase& doc, Bytes bytes, uint64_t* position = nullptr) {
  HxMemFile file(bytes.empty() ? nullptr : bytes.data(), static_cast<unsigned>(bytes.size()), 0, FALSE);
  const BOOL ok = doc.ReadBinary(&file, nullptr, nullptr);
  if (position) *position = file.GetPosition();
  return ok;
}

}  // namespace waitest
