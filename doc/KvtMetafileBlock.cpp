// The block forms of KvtMetafile: the current 956-byte block with a UTF-16
// title and the older 684-byte block of picture files with a narrow title.
#include <algorithm>
#include <cstring>
#include <vector>

#include "doc/BlockFile.h"
#include "doc/KvtMetafile.h"
#include "doc/LegacyFileHeader.h"
#include "util/HxEncoding.h"
#include "util/HxFileBase.h"

namespace {

// The metafile bits that follow a block head; null when they are missing.
HENHMETAFILE ReadBits(CFile* file, uint32_t size) {
  if (size == 0 || size > DocRemaining(file)) return nullptr;
  std::vector<BYTE> bits(size);
  if (!DocReadExact(file, bits.data(), size)) return nullptr;
  return SetEnhMetaFileBits(size, bits.data());
}

// The title bytes of entry 0 into a zero-filled buffer `pad` bytes longer
// than max(length, 256); empty when the entry lies outside the file.
bool ReadTitleBytes(CFile* file, uint64_t start, const _METAFILEENTRY& entry, size_t pad, std::vector<BYTE>& out) {
  if (entry.length <= 0 || !DocSeekBlock(file, start, entry.offset, static_cast<uint64_t>(entry.length)))
    return false;
  out.assign(std::max<size_t>(static_cast<size_t>(entry.length), 256) + pad, 0);
  return DocReadExact(file, out.data(), static_cast<uint64_t>(entry.length));
}

}  // namespace

BOOL KvtMetafile::WriteBinary(CFile* file, int*, HxProgress*) {
  const uint64_t start = file->GetPosition();
  const auto start32 = static_cast<int32_t>(start);
  _METAFILEHEAD head;
  std::memset(&head, 0, sizeof head);
  head.size = sizeof head;
  head.bitsSize = m_hEmf ? GetEnhMetaFileBits(m_hEmf, 0, nullptr) : 0;
  head.coord = Info();
  file->Write(&head, sizeof head);
  if (head.bitsSize > 0) {
    std::vector<BYTE> bits(head.bitsSize);
    GetEnhMetaFileBits(m_hEmf, head.bitsSize, bits.data());
    DocWriteBytes(file, bits.data(), bits.size(), 0, {});
  }
  head.entry[0].length = static_cast<int32_t>((m_strTitle.size() + 1) * 2);
  head.entry[0].offset = static_cast<int32_t>(file->GetPosition());
  DocWriteBytes(file, m_strTitle.c_str(), static_cast<uint64_t>(head.entry[0].length), 0, {});
  const uint64_t end = file->GetPosition();
  // Every offset is made relative to the block's start, the empty entries'
  // zeros included (they hold minus the start, as stored files do).
  for (_METAFILEENTRY& e : head.entry) e.offset = static_cast<int32_t>(static_cast<uint32_t>(e.offset) - static_cast<uint32_t>(start32));
  file->Seek(static_cast<int64_t>(start), CFile::begin);
  file->Write(&head, sizeof head);
  file->Seek(static_cast<int64_t>(end), CFile::begin);
  return TRUE;
}

BOOL KvtMetafile::ReadBinary(CFile* file, int*, HxProgress*) {
  if (!file) return FALSE;
  const uint64_t start = file->GetPosition();
  _METAFILEHEAD head;
  if (!DocReadExact(file, &head, sizeof head) || head.size != sizeof head || head.bitsSize == 0) return FALSE;
  HENHMETAFILE handle = ReadBits(file, head.bitsSize);
  if (handle) {
    Replace(handle);
    if (IsZoneInRange(head.coord)) SetData(head.coord);
  }
  std::vector<BYTE> title;
  if (ReadTitleBytes(file, start, head.entry[0], 256, title)) {
    const auto* text = reinterpret_cast<const char16_t*>(title.data());
    m_strTitle.assign(text, std::char_traits<char16_t>::length(text));
  }
  return handle ? TRUE : FALSE;
}

BOOL KvtMetafile::ReadBlock(CFile* file, int*, HxProgress*) {
  if (!file) return FALSE;
  const uint64_t start = file->GetPosition();
  _METAFILEHEAD_OLD head;
  if (!DocReadExact(file, &head, sizeof head) || head.size != sizeof head || head.bitsSize == 0) return FALSE;
  HENHMETAFILE handle = ReadBits(file, head.bitsSize);
  if (handle) {
    Replace(handle);
    _COORDINFO block = Info();
    SetCoordBlockFromLegacy(&block, head.coord, nullptr);
    if (IsZoneInRange(block)) SetData(block);
  }
  std::vector<BYTE> title;
  if (ReadTitleBytes(file, start, head.entry[0], 4, title)) m_strTitle = HxNarrowToCString(reinterpret_cast<const char*>(title.data()));
  return handle ? TRUE : FALSE;
}
