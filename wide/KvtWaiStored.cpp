// The catalogue block as its file held it: read, kept when the catalogue
// would write it otherwise, and given back while nothing was changed.
#include <cstring>
#include <utility>

#include "doc/BlockFile.h"
#include "util/HxFileBase.h"
#include "util/HxMemFile.h"
#include "wide/KvtWai.h"

std::vector<uint8_t> KvtWai::Writing() {
  HxMemFile mem;
  std::vector<uint8_t> bytes;
  if (!WriteBlock(&mem, nullptr, nullptr)) return bytes;
  bytes.resize(static_cast<size_t>(mem.GetLength()));
  mem.SeekToBegin();
  if (!bytes.empty() && mem.Read(bytes.data(), static_cast<unsigned>(bytes.size())) != bytes.size()) bytes.clear();
  return bytes;
}

void KvtWai::KeepStoredBlock(std::vector<uint8_t> bytes) {
  std::vector<uint8_t> writing = Writing();
  m_Stored.clear();
  m_StoredWriting.clear();
  if (bytes.empty() || writing == bytes) return;
  m_Stored = std::move(bytes);
  m_StoredWriting = std::move(writing);
}

BOOL KvtWai::ReadBinary(CFile* file, int* error, HxProgress* progress) {
  if (!file) return FALSE;
  const uint64_t base = file->GetPosition();
  m_Stored.clear();
  m_StoredWriting.clear();
  const BOOL whole = ReadBlock(file, error, progress);
  // The bytes the block took: from its start to where the reader left it.
  const uint64_t end = file->GetPosition();
  if (end > base) {
    std::vector<uint8_t> bytes(static_cast<size_t>(end - base));
    file->Seek(static_cast<int64_t>(base), CFile::begin);
    if (DocReadExact(file, bytes.data(), bytes.size())) KeepStoredBlock(std::move(bytes));
    file->Seek(static_cast<int64_t>(end), CFile::begin);
  }
  return whole;
}

BOOL KvtWai::WriteBinary(CFile* file, int* error, HxProgress* progress) {
  if (!file) return FALSE;
  if (m_Stored.empty() || IsModified()) return WriteBlock(file, error, progress);
  if (Writing() != m_StoredWriting) return WriteBlock(file, error, progress);
  try {
    file->Write(m_Stored.data(), static_cast<unsigned>(m_Stored.size()));
  } catch (const CFileException&) {
    if (error) *error = 1;
    return FALSE;
  }
  if (error) *error = 0;
  return TRUE;
}
