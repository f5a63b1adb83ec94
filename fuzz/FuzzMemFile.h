// The input of a harness as a file in memory, read from its start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "util/HxMemFile.h"

namespace kvtfuzz {

inline std::unique_ptr<CMemFile> MemFileOf(const uint8_t* data, size_t size) {
  auto file = std::make_unique<CMemFile>(1024);
  if (size) file->Write(data, static_cast<unsigned>(size));
  file->SeekToBegin();
  return file;
}

}  // namespace kvtfuzz
