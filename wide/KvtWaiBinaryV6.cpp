// The version-6 blocks of the image catalogue and its levels, read only.
// The records' path fields are byte offsets into a raw pool stored beside
// them; every offset is checked against the pool, and one outside it reads
// as an empty path.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "db/StringPool.h"
#include "doc/BlockFile.h"
#include "doc/FilePtr.h"
#include "util/HxFileBase.h"
#include "util/HxLog.h"
#include "wide/KvtWai.h"
#include "wide/KvtWaiLayer.h"
#include "wide/WaiBlockIo.h"

using waiblock::Finish;
using waiblock::PoolText;
using waiblock::Refuse;

namespace {

// ReadBinaryV6 compares this with the size stored in the block and also uses it as the smallest
// room a level can take.
constexpr int32_t kLevelHeadSizeV6 = 556;
constexpr int32_t kCatalogueHeadSizeV6 = 292;
constexpr int32_t kBitMaskBlockSize = 180;

#pragma pack(push, 4)
// Read from the file in one piece, so member order, packing and the reserved gaps are the stored
// layout. Each _FILEPTR_S takes 16 bytes: Images at 60, Pool at 76, BitMaskBlock at 92, and 92 +
// 16 = 108 starts the reserved tail.
struct LevelHeadV6 {
  int32_t HeadSize;
  int32_t Version;
  int32_t Reserved8;
  int32_t WidePaths;  // 1: UTF-16 paths; 0: narrow text
  int32_t Color;
  int32_t ColorTP;
  uint8_t Hide, TopLevel, NoGdiplus, Reserved27, BitMask, Blend, Alpha, Reserved31;
  ScaleDispControl Scale;
  _FILEPTR_S Title;
  _FILEPTR_S Images;
  _FILEPTR_S Pool;
  _FILEPTR_S BitMaskBlock;
  uint8_t Reserved108[kLevelHeadSizeV6 - 108];
};
#pragma pack(pop)
static_assert(sizeof(LevelHeadV6) == kLevelHeadSizeV6);
static_assert(offsetof(LevelHeadV6, Images) == 60 && offsetof(LevelHeadV6, Pool) == 76);
static_assert(offsetof(LevelHeadV6, BitMaskBlock) == 92);

}  // namespace

// Offsets in the head count from `base`, the position on entry, not from the start of the file.
// Once the head is accepted, a section that can't be reached clears `whole` and reading goes on
// with the next one.
BOOL KvtWaiLayer::ReadBinaryV6(CFile* file, int* error, HxProgress*) {
  if (!file) return FALSE;
  const uint64_t base = file->GetPosition();
  LevelHeadV6 h{};
  if (!DocReadExact(file, &h, sizeof h) || h.HeadSize != kLevelHeadSizeV6 || h.Version != 6)
    return Refuse(file, base, error);
  waiblock::TakeOptions(*this, h);
  // `end` grows to the furthest byte a section claims, relative to `base`: offset 600 with length
  // 40 gives 640. A sum that would overflow is held at INT64_MAX.
  int64_t end = kLevelHeadSizeV6;
  for (const _FILEPTR_S* e : {&h.Title, &h.Images, &h.Pool, &h.BitMaskBlock})
    if (e->offset > 0 && e->length > 0)
      end = std::max<int64_t>(end, e->offset > INT64_MAX - e->length ? INT64_MAX : e->offset + e->length);
  // As in the current form, the block holds every byte a section was read
  // from, also where the directory gives a shorter length or no offset.
  const auto reached = [&] { end = std::max(end, static_cast<int64_t>(file->GetPosition() - base)); };
  std::u16string title;
  if (ReadFilePtrSString(file, &h.Title, title, base, 0)) reached();
  SetTitle(title);
  RemoveAllImages();
  // Emptied before the entries are filled, because AddPoolString below puts their paths into this
  // pool.
  m_pPool->Reset();

  bool whole = true;
  const bool wide = h.WidePaths != 0;
  if (h.Images.count > 0) {
    std::vector<_KvtWaiImage32> records;
    const uint64_t bytes = static_cast<uint64_t>(h.Images.count) * sizeof(_KvtWaiImage32);
    // The range is accepted before the vector is sized, so a huge count in the head does not lead
    // to a huge allocation.
    if (DocSeekBlock(file, base, h.Images.offset, bytes)) {
      records.resize(static_cast<size_t>(h.Images.count));
      DocReadExact(file, records.data(), bytes);
      reached();
    } else {
      whole = false;
    }
    std::vector<uint8_t> pool;
    const uint64_t poolBytes = h.Pool.length > 0 ? static_cast<uint64_t>(h.Pool.length) : 0;
    if (poolBytes && DocSeekBlock(file, base, h.Pool.offset, poolBytes)) {
      pool.resize(static_cast<size_t>(poolBytes));
      DocReadExact(file, pool.data(), poolBytes);
      reached();
    } else if (poolBytes) {
      // Without the pool the entries are still kept; their paths read as empty.
      whole = false;
    }
    m_Images.resize(records.size());
    ImagesFrom32(records.data(), m_Images.data(), static_cast<int>(records.size()));
    for (_KvtWaiImage& entry : m_Images) {
      // Until the next line Path is still the offset into the stored pool. It is looked up there
      // first, then overwritten with the place in the level's own pool.
      const std::u16string path = PoolText(pool, entry.Path, wide);
      entry.Path = static_cast<int32_t>(AddPoolString(path.c_str()));
      entry.Status = 0;
    }
  }
  // The mask is taken only if the directory and the block's own first four bytes both give 180;
  // otherwise this step leaves m_BitMask alone.
  if (h.BitMaskBlock.count == 1 && h.BitMaskBlock.length == kBitMaskBlockSize) {
    uint8_t block[kBitMaskBlockSize];
    int32_t size = 0;
    if (DocSeekBlock(file, base, h.BitMaskBlock.offset, sizeof block) && DocReadExact(file, block, sizeof block))
      std::memcpy(&size, block, 4);
    if (size == kBitMaskBlockSize) {
      m_BitMask.BitMask = block[16];
      m_BitMask.BitMaskC = block[17];
      std::memcpy(m_BitMask.BitMaskColors, block + 20, sizeof m_BitMask.BitMaskColors);
    }
  }
  // LevelHeadV6 has no field for these, so values from before the read are cleared.
  m_RegResoX = m_RegResoY = 0;
  m_RegResoUnit = 0;
  SetFormatVersion(600);
  ClearModified();
  // Has to follow ClearModified, or the flag would be lost.
  if (!wide && !m_Images.empty()) {
    HxLogPrint(u"KvtStringBuf::SJis->Uni");
    SetModified(TRUE);
  }
  return Finish(file, base, end, whole, error);
}

BOOL KvtWai::ReadBinaryV6(CFile* file, int* error, HxProgress* progress) {
  if (!file) return FALSE;
  const uint64_t base = file->GetPosition();
  uint8_t head[kCatalogueHeadSizeV6];
  int32_t fields[6] = {};
  const bool read = DocReadExact(file, head, sizeof head);
  // Of the six leading integers, 0 is the head size, 1 the version, 4 the level count and 5 the
  // cache setting.
  std::memcpy(fields, head, sizeof fields);
  if (!read || fields[0] != kCatalogueHeadSizeV6 || fields[1] != 6) {
    // No error is passed here, since the version-5 reader gets the caller's pointer and tries the
    // same data.
    Refuse(file, base, nullptr);
    return ReadBinaryV5(file, error, progress);
  }
  const int32_t count = fields[4];
  m_WaiCache = fields[5];
  m_DrawAllLayer = head[32];
  bool whole = true;
  std::vector<_FILEPTR_S> table;
  if (count > 0) {
    // Each level needs at least a 16-byte table row and a 556-byte head, so 5720 remaining bytes
    // allow 10 levels. A larger count is refused before the table is allocated.
    const uint64_t most = DocRemaining(file) / (sizeof(_FILEPTR_S) + kLevelHeadSizeV6);
    if (static_cast<uint64_t>(count) > most) return Refuse(file, base, error);
    table.resize(static_cast<size_t>(count));
    DocReadExact(file, table.data(), table.size() * sizeof(_FILEPTR_S));
  }
  // Levels the catalogue lacks are made, so that nothing stored is dropped.
  while (m_Layers.size() < table.size()) AddLayer(new KvtWaiLayer);
  uint64_t end = base + kCatalogueHeadSizeV6 + table.size() * sizeof(_FILEPTR_S);
  for (size_t i = 0; i < table.size(); ++i) {
    const _FILEPTR_S& e = table[i];
    // A row without a length is taken to cover at least the level's head.
    const uint64_t length = e.length > 0 ? static_cast<uint64_t>(e.length) : kLevelHeadSizeV6;
    KvtWaiLayer* level = m_Layers[i].get();
    // A level that fails only clears `whole`; the levels after it are still read.
    if (!DocSeekBlock(file, base, e.offset, length) || !level->ReadBinaryV6(file, nullptr, progress)) {
      whole = false;
      continue;
    }
    end = std::max({end, file->GetPosition(), base + static_cast<uint64_t>(e.offset) + length});
  }
  SetFormatVersion(600);
  // A level whose narrow paths were converted stays modified.
  KvtBase::ClearModified();
  return Finish(file, base, static_cast<int64_t>(end - base), whole, error);
}
