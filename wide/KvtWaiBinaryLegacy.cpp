// The version-5 and version-1 blocks of the image catalogue and its levels,
// read only. Their records carry narrow paths and the legacy 420-byte
// coordinate record; each becomes a new entry. Every count and offset is
// checked against the bytes the file holds before anything is made for it.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "coord/CoordInfo.h"
#include "db/StringPool.h"
#include "doc/BlockFile.h"
#include "doc/LegacyFileHeader.h"
#include "util/HxCodePage932.h"
#include "util/HxFileBase.h"
#include "wide/KvtWai.h"
#include "wide/KvtWaiLayer.h"
#include "wide/WaiBlockIo.h"

using waiblock::Finish;
using waiblock::Refuse;

namespace {

constexpr int32_t kHeadSizeV1 = 1040;  // catalogue versions 5 and 1, level version 1
constexpr int32_t kLevelHeadSizeV5 = 444;
constexpr size_t kRecordSizeV5 = 1044;
constexpr size_t kRecordSizeV1 = 984;
constexpr size_t kLegacyCoordSize = 420;
// A legacy title is read whole up to this many bytes.
constexpr uint64_t kMaxTitleBytes = 4096;

template <class T>
T Field(const uint8_t* bytes, size_t offset) {
  T v;
  std::memcpy(&v, bytes + offset, sizeof v);
  return v;
}

// Reads a legacy header of `size` bytes that begins with its own size and
// the version asked for.
bool ReadHead(CFile* file, uint8_t* h, int32_t size, int32_t version) {
  return DocReadExact(file, h, static_cast<uint64_t>(size)) && Field<int32_t>(h, 0) == size &&
         Field<int32_t>(h, 4) == version;
}

// One legacy record: path, drawing key, coordinate record and header at
// their offsets.
struct RecordLayout {
  size_t size, path, pathBytes, we, coord, header;
};
constexpr RecordLayout kRecordV5{kRecordSizeV5, 0, 512, 512, 520, 940};
constexpr RecordLayout kRecordV1{kRecordSizeV1, 8, 260, 728, 268, 688};

}  // namespace

namespace waiblock {

std::u16string NarrowText(const uint8_t* bytes, size_t max) {
  const size_t n = static_cast<size_t>(std::find(bytes, bytes + max, 0) - bytes);
  std::u16string text(n, u'\0');
  HxConvSink<char16_t> sink{text.data(), text.size()};
  HxCp932Decode(bytes, n, sink);
  text.resize(std::min(sink.count, text.size()));
  return text;
}

// The text at a byte offset of the raw pool, up to its terminator or the
// pool's end; empty for an offset outside the pool.
std::u16string PoolText(const std::vector<uint8_t>& pool, int64_t offset, bool wide) {
  std::u16string text;
  if (offset < 0 || static_cast<uint64_t>(offset) >= pool.size()) return text;
  const size_t at = static_cast<size_t>(offset);
  if (wide) {
    for (size_t i = at; i + 1 < pool.size(); i += 2) {
      const char16_t c = static_cast<char16_t>(pool[i] | (pool[i + 1] << 8));
      if (c == 0) break;
      text.push_back(c);
    }
    return text;
  }
  return NarrowText(pool.data() + at, pool.size() - at);
}

}  // namespace waiblock

// Reads `count` records of a layout at the file's position (those the file
// holds); false when fewer were there.
static bool ReadLegacyRecords(KvtWaiLayer& level, CFile* file, int64_t count, const RecordLayout& layout,
                              std::vector<_KvtWaiImage>& out) {
  const uint64_t fit = DocRemaining(file) / layout.size;
  const uint64_t n = std::min<uint64_t>(static_cast<uint64_t>(std::max<int64_t>(count, 0)), fit);
  std::vector<uint8_t> bytes(static_cast<size_t>(n * layout.size));
  if (n && !DocReadExact(file, bytes.data(), bytes.size())) return false;
  out.reserve(static_cast<size_t>(n));
  for (uint64_t i = 0; i < n; ++i) {
    const uint8_t* rec = bytes.data() + i * layout.size;
    _KvtWaiImage entry;
    std::memset(&entry, 0, sizeof entry);
    entry.Path = static_cast<int32_t>(level.AddPoolString(waiblock::NarrowText(rec + layout.path, layout.pathBytes).c_str()));
    entry.WE = Field<int32_t>(rec, layout.we);
    SetCoordBlockFromLegacy(&entry.Frame, rec + layout.coord, nullptr);
    std::memcpy(&entry.Header, rec + layout.header, sizeof entry.Header);
    KvtWaiLayer::CalcResolution(entry);
    out.push_back(entry);
  }
  return static_cast<int64_t>(n) == count;
}

BOOL KvtWaiLayer::ReadBinaryV5(CFile* file, int* error, HxProgress* progress) {
  if (!file) return FALSE;
  const uint64_t base = file->GetPosition();
  uint8_t h[kLevelHeadSizeV5];
  if (!ReadHead(file, h, kLevelHeadSizeV5, 5)) {
    Refuse(file, base, nullptr);
    return ReadBinaryV1(file, error, progress);
  }
  m_Color = Field<COLORREF>(h, 16);
  m_ColorTP = Field<COLORREF>(h, 20);
  m_Hide = Field<int32_t>(h, 24);
  m_TopLevel = Field<int32_t>(h, 28);
  m_BitMask.BitMask = h[32];
  m_Blend = Field<int32_t>(h, 36);
  m_Alpha = Field<int32_t>(h, 40);
  m_ScaleDispControl = Field<ScaleDispControl>(h, 48);
  const int32_t titleBytes = Field<int32_t>(h, 60), titleAt = Field<int32_t>(h, 64);
  const int32_t count = Field<int32_t>(h, 68), recordsAt = Field<int32_t>(h, 72);

  bool whole = true;
  int64_t end = kLevelHeadSizeV5;
  if (titleBytes > 0) {
    const uint64_t bytes = std::min<uint64_t>(static_cast<uint64_t>(titleBytes), kMaxTitleBytes);
    std::vector<uint8_t> text(std::max<uint64_t>(bytes, 256) + 1, 0);
    if (DocSeekBlock(file, base, titleAt, bytes) && DocReadExact(file, text.data(), bytes)) {
      SetTitle(waiblock::NarrowText(text.data(), bytes));
      end = std::max<int64_t>(end, static_cast<int64_t>(titleAt) + titleBytes);
    } else {
      whole = false;
    }
  }
  RemoveAllImages();
  m_pPool->Reset();
  if (count > 0) {
    std::vector<_KvtWaiImage> entries;
    if (DocSeekBlock(file, base, recordsAt, 0)) {
      if (!ReadLegacyRecords(*this, file, count, kRecordV5, entries)) whole = false;
      end = std::max<int64_t>(end, static_cast<int64_t>(file->GetPosition() - base));
    } else {
      whole = false;
    }
    m_Images = std::move(entries);
  }
  SortImages(1);
  SettlePool();
  SetFormatVersion(500);
  ClearModified();
  return Finish(file, base, end, whole, error);
}

BOOL KvtWaiLayer::ReadBinaryV1(CFile* file, int* error, HxProgress*) {
  if (!file) return FALSE;
  const uint64_t base = file->GetPosition();
  uint8_t h[kHeadSizeV1];
  if (!ReadHead(file, h, kHeadSizeV1, 1))
    return Refuse(file, base, error);
  const int32_t count = Field<int32_t>(h, 8);
  m_Color = Field<COLORREF>(h, 12);
  m_Hide = Field<int32_t>(h, 16);
  m_BitMask.BitMask = h[20];
  m_TopLevel = Field<int32_t>(h, 24);
  m_ColorTP = Field<COLORREF>(h, 28);
  m_ScaleDispControl = Field<ScaleDispControl>(h, 32);
  RemoveAllImages();
  m_pPool->Reset();
  bool whole = true;
  if (count > 0) {
    std::vector<_KvtWaiImage> entries;
    whole = ReadLegacyRecords(*this, file, count, kRecordV1, entries);
    m_Images = std::move(entries);
    SortImages(1);
    SettlePool();
  }
  SetFormatVersion(400);
  ClearModified();
  return Finish(file, base, static_cast<int64_t>(file->GetPosition() - base), whole, error);
}

// ---- the catalogue blocks ----------------------------------------------------------------

BOOL KvtWai::ReadBinaryV5(CFile* file, int* error, HxProgress* progress) {
  if (!file) return FALSE;
  const uint64_t base = file->GetPosition();
  uint8_t h[kHeadSizeV1];
  if (!ReadHead(file, h, kHeadSizeV1, 5)) {
    Refuse(file, base, nullptr);
    return ReadBinaryV1(file, error, progress);
  }
  const int32_t count = Field<int32_t>(h, 8);
  std::vector<int32_t> table;
  if (count > 0) {
    // Each level needs a table entry and the smallest level header.
    const uint64_t most = DocRemaining(file) / (sizeof(int32_t) + kLevelHeadSizeV5);
    if (static_cast<uint64_t>(count) > most) return Refuse(file, base, error);
    table.resize(static_cast<size_t>(count));
    DocReadExact(file, table.data(), table.size() * sizeof(int32_t));
  }
  m_WaiCache = Field<int32_t>(h, 12);
  m_DrawAllLayer = Field<int32_t>(h, 16);
  // Levels the catalogue lacks are made, so that nothing stored is dropped.
  while (m_Layers.size() < table.size()) AddLayer(new KvtWaiLayer);
  bool whole = true;
  uint64_t end = file->GetPosition();
  for (size_t i = 0; i < table.size(); ++i) {
    KvtWaiLayer* level = m_Layers[i].get();
    if (table[i] <= 0 || !DocSeekBlock(file, base, table[i], kLevelHeadSizeV5) ||
        !level->ReadBinaryV5(file, nullptr, progress)) {
      whole = false;
      continue;
    }
    end = std::max(end, file->GetPosition());
  }
  SetFormatVersion(500);
  ClearModified();
  return Finish(file, base, static_cast<int64_t>(end - base), whole, error);
}

BOOL KvtWai::ReadBinaryV1(CFile* file, int* error, HxProgress* progress) {
  if (!file) return FALSE;
  const uint64_t base = file->GetPosition();
  uint8_t h[kHeadSizeV1];
  if (!ReadHead(file, h, kHeadSizeV1, 1))
    return Refuse(file, base, error);
  const int32_t count = Field<int32_t>(h, 8);
  if (count > 0 && static_cast<uint64_t>(count) > DocRemaining(file) / kHeadSizeV1) return Refuse(file, base, error);
  m_WaiCache = Field<int32_t>(h, 12);
  while (m_Layers.size() < static_cast<size_t>(std::max(count, 0))) AddLayer(new KvtWaiLayer);
  bool whole = true;
  // The levels follow one another: a level that does not read ends the block.
  for (int32_t i = 0; i < count; ++i) {
    if (!m_Layers[static_cast<size_t>(i)]->ReadBinaryV1(file, nullptr, progress)) {
      whole = false;
      break;
    }
  }
  SetFormatVersion(400);
  ClearModified();
  return Finish(file, base, static_cast<int64_t>(file->GetPosition() - base), whole, error);
}
