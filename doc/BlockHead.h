// The last step of writing a record image: the head, written first as a
// placeholder, is written again with its entries filled in, and the file is
// left at the end of the image.
#pragma once

#include <cstdint>

#include "util/HxFileBase.h"

inline void DocRewriteHead(CFile* file, uint64_t start, const void* head, unsigned size) {
  const uint64_t end = file->GetPosition();
  file->Seek(static_cast<int64_t>(start), CFile::begin);
  file->Write(head, size);
  file->Seek(static_cast<int64_t>(end), CFile::begin);
}
