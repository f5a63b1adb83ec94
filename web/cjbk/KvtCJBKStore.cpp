// The stored form of the background map: a 684-byte header with two block
// entries (KML link records, map sets), the blocks, then the local folder.
#include <cstddef>
#include <cstring>

#include "doc/BlockFile.h"
#include "doc/FilePtr.h"
#include "util/HxFileBase.h"
#include "util/HxMemFile.h"
#include "web/cjbk/KvtCJBK.h"

namespace {

// On reading this is also the lowest offset a block may have, since a smaller one would point into
// the header itself.
constexpr int32_t kHeaderBytes = 684;
// Bounds a count taken from the file before memory is sized by it: the offset table of the map
// sets stays within 800,000 bytes.
constexpr int32_t kMaxItems = 100000;
constexpr int32_t kMaxFolderChars = 4095;

#pragma pack(push, 4)
// The struct goes to and from the file as raw memory, so field order, field sizes and the 4-byte
// packing are the format. The packing lets fp start at 44, which is no multiple of 8.
struct CjbkHeader {
  int32_t size;
  int32_t version;
  int32_t reserved[2];
  int32_t kind;
  int32_t titleSec;
  int32_t titleZoom;
  int32_t vectorLayers;
  ScaleDispControl scaleRange;
  _FILEPTR fp[16];
  int32_t levelSeries;
  int32_t webLevelSeries;
  int32_t partnerMapNo;
  int32_t erosionMapNo;
  int32_t webStyle;
  int32_t option;
  int32_t grayMode;
  int32_t brightness;
  int32_t fade;
  int32_t localMode;
  int32_t reserved1;
  int32_t xyzLayer;
  int32_t xyzLevelSeries;
  int32_t tileBlend;
  int32_t tileAlpha;
  uint8_t tail[196];
};
#pragma pack(pop)
// The asserts pin the layout: tileAlpha at 484, plus its 4 bytes and the 196 of the tail, gives
// 684.
static_assert(sizeof(CjbkHeader) == kHeaderBytes);
static_assert(offsetof(CjbkHeader, fp) == 44);
static_assert(offsetof(CjbkHeader, levelSeries) == 428);
static_assert(offsetof(CjbkHeader, tileAlpha) == 484);

}  // namespace

// The header is written twice: first to hold its place, then again once the offsets and lengths of
// the blocks are known. On a file or memory exception the result is FALSE, a partial record may
// remain in the file, and the modified state is left as it was.
BOOL KvtCJBK::WriteBinary(CFile* file, int*, HxProgress*) {
  if (!file) return FALSE;
  try {
    // Stored offsets count from here and not from the start of the file, so the record can sit at
    // any position inside a larger one.
    const uint64_t d = file->GetPosition();
    // Zeroing matters: an fp entry that is not filled in keeps count 0, which ReadBinary takes as
    // an absent block.
    CjbkHeader h{};
    h.size = kHeaderBytes;
    h.version = 300;
    h.kind = m_nKind;
    h.titleSec = m_bTitleSec;
    h.titleZoom = m_bTitleZoom;
    h.vectorLayers = m_nVectorLayers;
    h.scaleRange = m_ScaleRange;
    h.levelSeries = m_nLevelSeries;
    h.webLevelSeries = m_nWebLevelSeries;
    h.partnerMapNo = m_nPartnerMapNo;
    h.erosionMapNo = m_nErosionMapNo;
    h.webStyle = m_nWebStyle;
    h.option = m_bOption;
    h.grayMode = m_nGrayMode;
    h.brightness = m_nBrightness;
    h.fade = m_nFade;
    // Bit 2 tells the reader that a folder string follows the blocks. A mode of 1 with a folder
    // set is stored as 3.
    h.localMode = m_strLocalFolder.empty() ? m_nLocalMode : (m_nLocalMode | 2);
    h.reserved1 = m_nReserved1;
    h.xyzLayer = m_nXyzLayer;
    h.xyzLevelSeries = m_nXyzLevelSeries;
    h.tileBlend = m_nTileBlend;
    h.tileAlpha = m_nTileAlpha;
    file->Write(&h, sizeof h);
    // Raw link bytes, when held, are written as they are with their own count. The parsed links
    // are serialised only when there are no raw bytes.
    const std::vector<uint8_t> made =
        m_KmlLinkBytes.empty() && !m_KmlLinks.empty() ? CJKmlLinksWrite(m_KmlLinks) : std::vector<uint8_t>();
    const std::vector<uint8_t>& links = made.empty() ? m_KmlLinkBytes : made;
    const int32_t linkCount = made.empty() ? m_nKmlLinkCount : static_cast<int32_t>(m_KmlLinks.size());
    if (linkCount > 0 && !links.empty()) {
      h.fp[0].offset = static_cast<int64_t>(file->GetPosition() - d);
      h.fp[0].count = linkCount;
      file->Write(links.data(), static_cast<unsigned>(links.size()));
      h.fp[0].length = static_cast<int64_t>(file->GetPosition() - d) - h.fp[0].offset;
    }
    if (!m_MapSets.empty()) {
      const uint64_t table = file->GetPosition();
      h.fp[1].offset = static_cast<int64_t>(table - d);
      h.fp[1].count = static_cast<int32_t>(m_MapSets.size());
      std::vector<int64_t> offsets(m_MapSets.size());
      // Zeros reserve the table, because a set's offset is known only when its turn comes. With
      // two sets and no links the table is at 684 and the first set at 700.
      file->Write(offsets.data(), static_cast<unsigned>(offsets.size() * 8));
      for (size_t i = 0; i < m_MapSets.size(); ++i) {
        offsets[i] = static_cast<int64_t>(file->GetPosition() - d);
        m_MapSets[i].Write(file);
      }
      const uint64_t end = file->GetPosition();
      file->Seek(static_cast<int64_t>(table), CFile::begin);
      file->Write(offsets.data(), static_cast<unsigned>(offsets.size() * 8));
      file->Seek(static_cast<int64_t>(end), CFile::begin);
      // The length spans the table and the sets behind it; ReadBinary derives the sets' read limit
      // from it.
      h.fp[1].length = static_cast<int64_t>(end - table);
    }
    // The folder has no entry in fp. It is a count of UTF-16 units and then the units without a
    // terminator, and it must come directly after the last block, where the reader looks for it.
    if (!m_strLocalFolder.empty()) {
      const int32_t n = static_cast<int32_t>(m_strLocalFolder.size());
      file->Write(&n, 4);
      file->Write(m_strLocalFolder.data(), static_cast<unsigned>(2 * m_strLocalFolder.size()));
    }
    const uint64_t end = file->GetPosition();
    file->Seek(static_cast<int64_t>(d), CFile::begin);
    file->Write(&h, sizeof h);
    // Leaves the position behind the whole record, so that a caller can go on writing there.
    file->Seek(static_cast<int64_t>(end), CFile::begin);
  } catch (const CFileException&) {
    return FALSE;
  } catch (const CMemoryException&) {
    return FALSE;
  }
  ClearModified();
  return TRUE;
}

// Plain fields are overwritten, but links and map sets are added to those already held, so a fresh
// object is the one to read into. A bad header puts the file position back and gives FALSE; a
// block that fails its checks is skipped and the result is still TRUE.
BOOL KvtCJBK::ReadBinary(CFile* file, int*, HxProgress*) {
  if (!file) return FALSE;
  try {
    const uint64_t d = file->GetPosition();
    const uint64_t limit = file->GetLength();
    CjbkHeader h;
    // d > limit comes first because the unsigned limit - d would wrap around otherwise.
    if (d > limit || limit - d < sizeof h || !DocReadExact(file, &h, sizeof h) || h.size != kHeaderBytes) {
      file->Seek(static_cast<int64_t>(d), CFile::begin);
      return FALSE;
    }
    const uint64_t afterHeader = file->GetPosition();
    m_nKind = static_cast<uint8_t>(h.kind);
    m_bTitleSec = h.titleSec;
    m_bTitleZoom = h.titleZoom;
    m_nVectorLayers = static_cast<uint8_t>(h.vectorLayers);
    m_ScaleRange = h.scaleRange;
    m_nLevelSeries = h.levelSeries;
    m_nWebLevelSeries = h.webLevelSeries;
    m_nPartnerMapNo = h.partnerMapNo;
    m_nErosionMapNo = h.erosionMapNo;
    m_nWebStyle = h.webStyle;
    m_bOption = h.option;
    m_nGrayMode = h.grayMode;
    m_nBrightness = h.brightness;
    m_nFade = h.fade;
    m_nLocalMode = h.localMode;
    m_nReserved1 = h.reserved1;
    m_nXyzLayer = h.xyzLayer;
    m_nXyzLevelSeries = h.xyzLevelSeries;
    m_nTileBlend = h.tileBlend;
    m_nTileAlpha = h.tileAlpha;
    // Where the folder string follows: after the last block read.
    uint64_t tail = afterHeader;
    const _FILEPTR& links = h.fp[0];
    // The sign tests stand before the cast: a negative length would turn into a huge unsigned one.
    if (links.count > 0 && links.count <= kMaxItems && links.length > 0 && links.offset >= kHeaderBytes &&
        DocSeekBlock(file, d, links.offset, static_cast<uint64_t>(links.length))) {
      std::vector<uint8_t> bytes(static_cast<size_t>(links.length));
      if (DocReadExact(file, bytes.data(), bytes.size())) {
        CJKmlLinksRead(bytes, links.count, m_KmlLinks);
        // The raw bytes are kept beside the parsed links because WriteBinary prefers them. Bytes
        // and count grow together.
        m_KmlLinkBytes.insert(m_KmlLinkBytes.end(), bytes.begin(), bytes.end());
        m_nKmlLinkCount += links.count;
        tail = std::max<uint64_t>(tail, file->GetPosition());
      }
    }
    const _FILEPTR& sets = h.fp[1];
    if (sets.count > 0 && sets.count <= kMaxItems && sets.offset >= kHeaderBytes &&
        DocSeekBlock(file, d, sets.offset, static_cast<uint64_t>(sets.count) * 8)) {
      std::vector<int64_t> offsets(static_cast<size_t>(sets.count));
      if (DocReadExact(file, offsets.data(), offsets.size() * 8)) {
        tail = std::max<uint64_t>(tail, file->GetPosition());
        // The block's end when its length is usable, else the file's.
        uint64_t setLimit = limit;
        // With d = 1000, offset 684 and length 500, no set may read beyond 2184.
        if (sets.length > 0 && static_cast<uint64_t>(sets.offset) + static_cast<uint64_t>(sets.length) <= limit - d)
          setLimit = d + static_cast<uint64_t>(sets.offset) + static_cast<uint64_t>(sets.length);
        for (int64_t offset : offsets) {
          // One unusable offset costs only its own set; the loop goes on with the next.
          if (offset < kHeaderBytes || static_cast<uint64_t>(offset) >= setLimit - d) continue;
          file->Seek(static_cast<int64_t>(d + static_cast<uint64_t>(offset)), CFile::begin);
          CJMapSet set;
          if (set.Read(file, setLimit)) m_MapSets.push_back(std::move(set));
          // The maximum is needed because the offsets need not ascend, and the folder lies behind
          // the furthest point reached.
          tail = std::max<uint64_t>(tail, file->GetPosition());
        }
      }
    }
    if (m_nLocalMode & 2) {
      file->Seek(static_cast<int64_t>(tail), CFile::begin);
      int32_t n = 0;
      // The count is checked against the bytes left before the string is allocated; 4094 units is
      // the longest folder taken.
      if (DocReadExact(file, &n, 4) && n > 0 && n < kMaxFolderChars && DocRemaining(file) >= 2 * static_cast<uint64_t>(n)) {
        std::u16string folder(static_cast<size_t>(n), u'\0');
        if (DocReadExact(file, folder.data(), 2 * static_cast<uint64_t>(n))) m_strLocalFolder = std::move(folder);
      }
      // The bit belongs to the stored form only. WriteBinary sets it again from the folder string.
      m_nLocalMode &= ~2;
    }
  } catch (const CFileException&) {
    return FALSE;
  }
  SetModified(FALSE);
  return TRUE;
}

// Writing clears the modified state; a copy must not make unsaved changes of
// the project's own document look saved.
std::unique_ptr<KvtCJBK> KvtCJBK::Clone() {
  const BOOL modified = IsModified();
  // The copy goes through the stored form, so it carries what WriteBinary stores and nothing else.
  CMemFile memory(1024);
  const BOOL written = WriteBinary(&memory, nullptr, nullptr);
  if (modified) SetModified(TRUE);
  if (!written) return nullptr;
  // WriteBinary leaves the position at the end, and ReadBinary starts at the current one.
  memory.SeekToBegin();
  auto copy = std::make_unique<KvtCJBK>();
  if (!copy->ReadBinary(&memory, nullptr, nullptr)) return nullptr;
  return copy;
}
