// Memo blocks of attached files written by hand, so that stored names and
// entries can be anything a damaged or hostile file may hold (tests and the
// stored-path fuzz harness).
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "db/KvtMemo.h"
#include "doc/BlockFile.h"
#include "util/HxCompress.h"
#include "util/HxMemFile.h"

// A kind-1 memo of (stored name, contents) pairs.
inline std::unique_ptr<MediaMemo> HandMadeFilesMemo(const std::vector<std::pair<std::u16string, std::string>>& files) {
  HxMemFile f(TRUE);
  const int32_t n = static_cast<int32_t>(files.size());
  BYTE head[32] = {};
  std::memcpy(head + 12, &n, 4);
  f.Write(head, 32);
  std::vector<_FILEPTR_S> table(2 * files.size());
  f.Write(table.data(), static_cast<unsigned>(table.size() * 16));
  for (size_t i = 0; i < files.size(); ++i) {
    WriteFilePtrSString(&f, &table[2 * i], files[i].first, 0, 0);
    const uint64_t at = f.GetPosition();
    const uint64_t stored = HxCompressToFile(files[i].second.data(), files[i].second.size(), &f);
    table[2 * i + 1] = {static_cast<int32_t>(stored), static_cast<int32_t>(files[i].second.size()),
                        static_cast<int64_t>(at)};
  }
  f.Seek(32, CFile::begin);
  f.Write(table.data(), static_cast<unsigned>(table.size() * 16));
  const uint64_t size = f.GetLength();
  auto memo = std::make_unique<MediaMemo>();
  memo->AdoptBuilt(f.Detach(), size, kMemoFiles);
  return memo;
}
