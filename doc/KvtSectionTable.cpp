#include "doc/KvtSectionTable.h"

#include <string>

#include "doc/BlockFile.h"
#include "util/HxFileBase.h"
#include "util/HxMemFile.h"

#include <algorithm>

BOOL KvtWriteSectionTable(CFile* file, _FILEPTR* dirEntry, uint64_t base, int count, int entrySize,
                          const KvtSectionItemWriter& writeItem) {
  if (!file || !dirEntry || count < 1 || entrySize <= 0) return 0;
  const uint64_t tableSize = static_cast<uint64_t>(count) * static_cast<uint64_t>(entrySize);
  const uint64_t tablePos = file->GetPosition();
  dirEntry->count = count;
  dirEntry->reserved = 0;
  dirEntry->offset = static_cast<int64_t>(tablePos - base);

  std::vector<uint8_t> table(tableSize, 0);
  file->Write(table.data(), static_cast<unsigned>(tableSize));
  for (int i = 0; i < count; ++i) writeItem(i, table.data() + static_cast<size_t>(i) * entrySize);

  const uint64_t endPos = file->GetPosition();
  dirEntry->length = static_cast<int64_t>(endPos - base) - dirEntry->offset;
  file->Seek(static_cast<int64_t>(tablePos), CFile::begin);
  file->Write(table.data(), static_cast<unsigned>(tableSize));
  file->Seek(static_cast<int64_t>(endPos), CFile::begin);
  return 1;
}

bool KvtSeekInFile(CFile* file, uint64_t base, int64_t offset) {
  return file && DocSeekBlock(file, base, offset, 0);
}

bool KvtReadSectionTable(CFile* file, int count, int64_t offset, uint64_t base, int entrySize,
                         std::vector<uint8_t>& table) {
  table.clear();
  if (!file || count < 1 || entrySize <= 0) return false;
  if (!KvtSeekInFile(file, base, offset)) return false;
  const uint64_t size = static_cast<uint64_t>(count) * static_cast<uint64_t>(entrySize);
  if (size > DocRemaining(file)) return false;
  table.resize(size);
  if (!DocReadExact(file, table.data(), size)) {
    table.clear();
    return false;
  }
  return true;
}

bool KvtReadStringAt(CFile* file, uint64_t base, int64_t offset, std::u16string& text) {
  text.clear();
  if (!KvtSeekInFile(file, base, offset)) return false;
  return ReadFileString(file, text, 0) > 0;
}

std::unique_ptr<HxMemFile> KvtReadMemFile(CFile* file, int64_t length) {
  if (length < 0 || static_cast<uint64_t>(length) > DocRemaining(file)) return nullptr;
  auto mem = std::make_unique<HxMemFile>();
  std::vector<BYTE> chunk(static_cast<size_t>(std::min<int64_t>(length, 1 << 16)));
  for (int64_t left = length; left > 0;) {
    const uint64_t n = static_cast<uint64_t>(std::min<int64_t>(left, static_cast<int64_t>(chunk.size())));
    if (!DocReadExact(file, chunk.data(), n)) return nullptr;
    mem->Write(chunk.data(), static_cast<unsigned>(n));
    left -= static_cast<int64_t>(n);
  }
  mem->Seek(0, CFile::begin);
  return mem;
}

