// The binary blocks of the image catalogue and its levels (version 700).
// Every section is found through the block's own directory; each one is
// checked against the bytes the file holds before anything is allocated.
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "db/StringPool.h"
#include "doc/BlockFile.h"
#include "doc/FilePtr.h"
#include "util/HxFileBase.h"
#include "wide/KvtWai.h"
#include "wide/KvtWaiLayer.h"
#include "wide/WaiBlockIo.h"

using waiblock::Finish;
using waiblock::Refuse;
using waiblock::SetError;

namespace {

constexpr int32_t kVersion = 700;
constexpr int32_t kLevelHeadSize = 684;
constexpr int32_t kCatalogueHeadSize = 292;
constexpr int32_t kBitMaskBlockSize = 180;
constexpr int32_t kRegBlockSize = 56;
// Just the _KvtWaiImageF part of an entry is stored; what _KvtWaiImage adds to it exists in memory
// alone.
constexpr uint64_t kRecordSize = sizeof(_KvtWaiImageF);

#pragma pack(push, 4)
// Fixed header at the start of a level block. The five _FILEPTR entries are its directory, with
// offsets counted from the block's first byte, so a block can lie anywhere in a file.
struct LevelHead {
  int32_t HeadSize;
  int32_t Version;
  int32_t Reserved8;
  int32_t One;
  int32_t Color;
  int32_t ColorTP;
  uint8_t Hide, TopLevel, NoGdiplus, Transparent, BitMask, Blend, Alpha, SlaveLayer;
  ScaleDispControl Scale;
  _FILEPTR Title;
  _FILEPTR Images;
  _FILEPTR Strings;
  _FILEPTR BitMaskBlock;
  _FILEPTR Registration;
  uint8_t Reserved164[264];
  int32_t TransparentEx;
  uint8_t Reserved432[252];
};

struct BitMaskBlock {
  int32_t Size;
  uint8_t Reserved4[12];
  uint8_t BitMask;
  uint8_t BitMaskC;
  uint8_t Reserved18[2];
  COLORREF Colors[8];
  uint8_t Reserved52[128];
};

struct RegBlock {
  double ResoX;
  double ResoY;
  int32_t Unit;
  uint8_t Reserved[36];
};

struct CatalogueHead {
  int32_t HeadSize;
  int32_t Version;
  uint8_t Reserved8[8];
  int32_t LevelCount;
  int32_t WaiCache;
  uint8_t Reserved24[8];
  uint8_t DrawAllLayer;
  uint8_t Reserved33[259];
};
#pragma pack(pop)

// The structs are read and written as raw bytes, so their layout is the file format. Title at 44
// and Registration at 140 leave 96 bytes for four directory entries, 24 each.
static_assert(sizeof(LevelHead) == kLevelHeadSize);
static_assert(offsetof(LevelHead, Title) == 44 && offsetof(LevelHead, Registration) == 140);
static_assert(offsetof(LevelHead, TransparentEx) == 428);
static_assert(sizeof(BitMaskBlock) == kBitMaskBlockSize && offsetof(BitMaskBlock, Colors) == 20);
static_assert(sizeof(RegBlock) == kRegBlockSize);
static_assert(sizeof(CatalogueHead) == kCatalogueHeadSize && offsetof(CatalogueHead, DrawAllLayer) == 32);

// Reads a whole section of `length` bytes at base + offset; false when it does
// not lie wholly inside the file.
bool ReadSection(CFile* file, uint64_t base, int64_t offset, void* data, uint64_t length) {
  return DocSeekBlock(file, base, offset, length) && DocReadExact(file, data, length);
}

int64_t SectionEnd(const _FILEPTR& entry) {
  // An absent section yields 0, which cannot raise the running maximum the caller takes.
  if (entry.offset <= 0 || entry.length <= 0) return 0;
  // Past any file: the caller's check against the bytes present refuses it.
  return entry.offset > INT64_MAX - entry.length ? INT64_MAX : entry.offset + entry.length;
}

// Writes bytes over an earlier place of the file and comes back to the end.
void Rewrite(CFile* file, uint64_t at, const void* data, size_t bytes) {
  const uint64_t end = file->GetPosition();
  file->Seek(static_cast<int64_t>(at), CFile::begin);
  file->Write(data, static_cast<unsigned>(bytes));
  file->Seek(static_cast<int64_t>(end), CFile::begin);
}

// Turns absolute file positions into a directory entry relative to the block: base 1000, start
// 1684 and end 1700 give offset 684 and length 16.
_FILEPTR EntryFrom(int32_t count, uint64_t start, uint64_t end, uint64_t base) {
  _FILEPTR e{};
  e.count = count;
  e.length = static_cast<int64_t>(end - start);
  e.offset = static_cast<int64_t>(start - base);
  return e;
}

}  // namespace

// ---- the level block ------------------------------------------------------------------

void KvtWaiLayer::SettlePool() {
  // The legacy readers call this after sorting, when entries may no longer stand in the order
  // their paths were added. The pool is then rebuilt in entry order.
  std::vector<uint32_t> offsets;
  offsets.reserve(m_Images.size());
  for (const _KvtWaiImage& entry : m_Images) offsets.push_back(static_cast<uint32_t>(entry.Path));
  CutPathsAtTerminator(offsets);
  for (size_t i = 0; i < m_Images.size(); ++i) m_Images[i].Path = static_cast<int32_t>(offsets[i]);
}

// A stored path is a text up to its first terminator, as every user of the
// path reads it. A damaged string list may hold characters after one: the
// pool is built again from the texts alone, so that its offsets are those
// the level's next writing gives back.
void KvtWaiLayer::CutPathsAtTerminator(std::vector<uint32_t>& offsets) {
  std::vector<std::u16string> texts;
  texts.reserve(offsets.size());
  bool cut = false;
  // The offset the next text must have if the pool holds the paths back to back in entry order.
  // With "ab" and "c", the first lies at 4 and takes (2 + 1) * 2 = 6 bytes, so the second is
  // expected at 10.
  uint64_t expected = 4;  // the pool's first text follows its empty string
  for (uint32_t offset : offsets) {
    const char16_t* text = offset ? m_pPool->At(offset) : nullptr;
    texts.emplace_back(text ? text : u"");
    if (texts.back().empty()) {
      // An entry without a path uses offset 0 and takes no room. An empty text at another offset
      // still forces a rebuild.
      cut = cut || offset != 0;
      continue;
    }
    // Characters behind a terminator push the next text further along, and entries out of order or
    // sharing one text also miss the expected offset.
    cut = cut || offset != expected;
    expected += (texts.back().size() + 1) * 2;
  }
  if (!cut) return;
  // The texts were copied out above, so they outlive the reset. The caller's offsets are replaced
  // in place and must be stored back into the entries.
  m_pPool->Reset();
  for (size_t i = 0; i < offsets.size(); ++i) offsets[i] = AddPoolString(texts[i].c_str());
}

BOOL KvtWaiLayer::ReadBinary(CFile* file, int* error, HxProgress* progress) {
  if (!file) return FALSE;
  const uint64_t base = file->GetPosition();
  LevelHead h{};
  // Another header size or a lower version means an older block. The null error pointer leaves the
  // caller's error to the older reader, which decides the outcome.
  if (!DocReadExact(file, &h, sizeof h) || h.HeadSize != kLevelHeadSize || h.Version < kVersion) {
    Refuse(file, base, nullptr);
    return ReadBinaryV6(file, error, progress);
  }
  waiblock::TakeOptions(*this, h);
  m_Transparent = h.Transparent;
  m_SlaveLayer = h.SlaveLayer;
  m_TransparentEx = h.TransparentEx;
  // Measured from base, like the directory offsets. It starts at the header's end and grows to the
  // furthest section, in whatever order the sections lie.
  int64_t end = kLevelHeadSize;
  for (const _FILEPTR* e : {&h.Title, &h.Images, &h.Strings, &h.BitMaskBlock, &h.Registration})
    end = std::max(end, SectionEnd(*e));
  // The block holds every byte a section was read from, also where the
  // directory gives a shorter length or no offset: the bytes the catalogue
  // keeps of its block must read again as they did.
  const auto reached = [&] { end = std::max(end, static_cast<int64_t>(file->GetPosition() - base)); };
  std::u16string title;
  if (ReadFilePtrString(file, &h.Title, title, base, 0)) reached();
  SetTitle(title);
  RemoveAllImages();

  // Turns false when image records or their paths are lost. A title, bit mask or registration
  // section that does not read leaves it true.
  bool whole = true;

  if (h.Images.count > 0) {
    // The records must lie in the file before any entry is made for them.
    const uint64_t bytes = static_cast<uint64_t>(h.Images.count) * kRecordSize;
    std::vector<_KvtWaiImageF> records;
    if (DocSeekBlock(file, base, h.Images.offset, bytes)) {
      records.resize(static_cast<size_t>(h.Images.count));
      DocReadExact(file, records.data(), bytes);
      reached();
    } else {
      whole = false;
    }
    // One offset per record, 0 meaning no path: entries keep their other data even when the string
    // section cannot be reached.
    std::vector<uint32_t> offsets(records.size(), 0);
    m_pPool->Reset();
    if (!records.empty()) {
      const uint64_t poolBytes = h.Strings.length > 0 ? static_cast<uint64_t>(h.Strings.length) : 0;
      if (DocSeekBlock(file, base, h.Strings.offset, poolBytes)) {
        m_pPool->Reserve(poolBytes + 256);
        if (m_pPool->ReadFile(file, offsets.data(), static_cast<int>(offsets.size()), nullptr) <= 0) whole = false;
        else reached();
      } else if (h.Strings.count != 0 || h.Strings.length != 0) {
        whole = false;
      }
    }
    CutPathsAtTerminator(offsets);
    m_Images.resize(records.size());
    for (size_t i = 0; i < records.size(); ++i) {
      _KvtWaiImage& entry = m_Images[i];
      // Clears the members beyond the stored part, which the copy below does not reach.
      std::memset(&entry, 0, sizeof entry);
      std::memcpy(static_cast<_KvtWaiImageF*>(&entry), &records[i], kRecordSize);
      // The stored Path is an offset in the writer's pool. It is replaced by the offset the same
      // text has in this level's pool.
      entry.Path = static_cast<int32_t>(offsets[i]);
      // Load state belongs to the session that wrote the file. No pixels are attached after a
      // read, so the load bits and the image pointer start clear.
      entry.Status = static_cast<uint8_t>(entry.Status & ~kWaiImageLoadBits);
      entry.Image = nullptr;
    }
  }

  // A missing or malformed block leaves the mask settings as they stand at this point, unlike the
  // registration below, which is set to zero.
  if (h.BitMaskBlock.count == 1) {
    BitMaskBlock block{};
    if (h.BitMaskBlock.length == kBitMaskBlockSize &&
        ReadSection(file, base, h.BitMaskBlock.offset, &block, sizeof block) && block.Size == kBitMaskBlockSize) {
      m_BitMask.BitMask = block.BitMask;
      m_BitMask.BitMaskC = block.BitMaskC;
      std::memcpy(m_BitMask.BitMaskColors, block.Colors, sizeof block.Colors);
    }
  }

  RegBlock reg{};
  if (h.Registration.count == 1 && h.Registration.length == kRegBlockSize &&
      ReadSection(file, base, h.Registration.offset, &reg, sizeof reg)) {
    m_RegResoX = reg.ResoX;
    m_RegResoY = reg.ResoY;
    m_RegResoUnit = reg.Unit;
  } else {
    m_RegResoX = m_RegResoY = 0;
    m_RegResoUnit = 0;
  }

  // Comes after the title and entries are set, so that reading does not count as an edit.
  ClearModified();
  return Finish(file, base, end, whole, error);
}

BOOL KvtWaiLayer::WriteBinary(CFile* file, int* error, HxProgress*) {
  if (!file) return FALSE;
  try {
    const uint64_t base = file->GetPosition();
    LevelHead h{};
    h.HeadSize = kLevelHeadSize;
    h.Version = kVersion;
    h.One = 1;
    h.Color = static_cast<int32_t>(m_Color);
    h.ColorTP = static_cast<int32_t>(m_ColorTP);
    h.Hide = static_cast<uint8_t>(m_Hide);
    h.TopLevel = static_cast<uint8_t>(m_TopLevel);
    h.NoGdiplus = static_cast<uint8_t>(m_NoGdiplus);
    h.Transparent = static_cast<uint8_t>(m_Transparent);
    h.BitMask = m_BitMask.BitMask;
    h.Blend = static_cast<uint8_t>(m_Blend);
    h.Alpha = static_cast<uint8_t>(m_Alpha);
    h.SlaveLayer = static_cast<uint8_t>(m_SlaveLayer);
    h.Scale = m_ScaleDispControl;
    h.TransparentEx = m_TransparentEx;
    // The header goes out first with an empty directory, to hold its 684 bytes. This copy collects
    // the entries as the sections are written and replaces the header at the end.
    LevelHead directory = h;
    file->Write(&h, sizeof h);

    WriteFilePtrString(file, &directory.Title, GetTitle(), base, 0);
    if (!m_Images.empty()) {
      const int32_t count = GetImageCount();
      uint64_t start = file->GetPosition();
      std::vector<uint32_t> offsets;
      offsets.reserve(m_Images.size());
      for (const _KvtWaiImage& entry : m_Images) {
        file->Write(static_cast<const _KvtWaiImageF*>(&entry), static_cast<unsigned>(kRecordSize));
        // Gathered in record order, because the reader matches strings to records by position.
        offsets.push_back(static_cast<uint32_t>(entry.Path));
      }
      directory.Images = EntryFrom(count, start, file->GetPosition(), base);
      start = file->GetPosition();
      // When the pool writes nothing, the Strings entry stays all zero, which the reader takes as
      // no strings.
      if (m_pPool->WriteFile(file, offsets.data(), count, nullptr))
        directory.Strings = EntryFrom(count, start, file->GetPosition(), base);
    }

    BitMaskBlock block{};
    block.Size = kBitMaskBlockSize;
    block.BitMask = m_BitMask.BitMask;
    block.BitMaskC = m_BitMask.BitMaskC;
    std::memcpy(block.Colors, m_BitMask.BitMaskColors, sizeof block.Colors);
    uint64_t start = file->GetPosition();
    file->Write(&block, sizeof block);
    directory.BitMaskBlock = EntryFrom(1, start, file->GetPosition(), base);

    // Written only with both resolutions positive and a unit set. Otherwise the directory entry
    // stays zero and a reader resets the three values.
    if (m_RegResoX > 0 && m_RegResoY > 0 && m_RegResoUnit != 0) {
      RegBlock reg{};
      reg.ResoX = m_RegResoX;
      reg.ResoY = m_RegResoY;
      reg.Unit = m_RegResoUnit;
      start = file->GetPosition();
      file->Write(&reg, sizeof reg);
      directory.Registration = EntryFrom(1, start, file->GetPosition(), base);
    }

    // Must come last, when all offsets are known; it also puts the position back at the block's
    // end, where a following level begins.
    Rewrite(file, base, &directory, sizeof directory);
  } catch (const CFileException&) {
    SetError(error, 1);
    return FALSE;
  }
  SetError(error, 0);
  return TRUE;
}

// ---- the catalogue block --------------------------------------------------------------

BOOL KvtWai::ReadBlock(CFile* file, int* error, HxProgress* progress) {
  if (!file) return FALSE;
  const uint64_t base = file->GetPosition();
  CatalogueHead h{};
  // As for a level, an unfamiliar header size or a lower version hands the block to the version-6
  // reader.
  if (!DocReadExact(file, &h, sizeof h) || h.HeadSize != kCatalogueHeadSize || h.Version < kVersion) {
    Refuse(file, base, nullptr);
    return ReadBinaryV6(file, error, progress);
  }
  m_WaiCache = h.WaiCache;
  m_DrawAllLayer = h.DrawAllLayer;
  bool whole = true;
  int64_t end = kCatalogueHeadSize;
  std::vector<_FILEPTR> table;
  if (h.LevelCount > 0) {
    // Each level needs a table entry and a header in the file: a count the
    // file cannot hold is refused before any level is made.
    const uint64_t most = DocRemaining(file) / (sizeof(_FILEPTR) + kLevelHeadSize);
    // A table entry of 24 bytes and a header of 684 make 708 bytes a level, so 7080 remaining
    // bytes allow at most 10 levels and a count of 11 is refused.
    if (static_cast<uint64_t>(h.LevelCount) > most) return Refuse(file, base, error);
    table.resize(static_cast<size_t>(h.LevelCount));
    DocReadExact(file, table.data(), table.size() * sizeof(_FILEPTR));
    end += static_cast<int64_t>(table.size() * sizeof(_FILEPTR));
  }
  // Zero for a zero or negative level count; the catalogue then ends up without levels.
  const size_t count = table.size();
  while (m_Layers.size() < count) AddLayer(new KvtWaiLayer);
  for (size_t i = 0; i < count; ++i) {
    KvtWaiLayer* level = m_Layers[i].get();
    const _FILEPTR& e = table[i];
    // An entry without a length must still have room for a level header.
    const uint64_t length = e.length > 0 ? static_cast<uint64_t>(e.length) : kLevelHeadSize;
    // A level that fails keeps its slot, so the levels after it keep their indices, and reading
    // goes on. Its error is not passed on; the whole flag carries the loss to Finish.
    if (!DocSeekBlock(file, base, e.offset, length) || !level->ReadBinary(file, nullptr, progress)) {
      whole = false;
      continue;
    }
    // The block holds the level's whole entry, also bytes its reader passed over.
    end = std::max({end, static_cast<int64_t>(file->GetPosition() - base), e.offset + static_cast<int64_t>(length)});
  }
  // Drops surplus levels, such as those the constructor made: with 16 empty levels and 3 in the
  // file, 3 remain. The loop above has already added missing ones, so this does not grow the row.
  m_Layers.resize(count);
  // AddLayer marks the catalogue modified, so the flag is cleared after the row is complete, and
  // on the levels as well, since IsModified asks them too.
  ClearModified();
  for (auto& level : m_Layers) level->ClearModified();
  return Finish(file, base, end, whole, error);
}

BOOL KvtWai::WriteBlock(CFile* file, int* error, HxProgress* progress) {
  if (!file) return FALSE;
  try {
    const uint64_t base = file->GetPosition();
    CatalogueHead h{};
    h.HeadSize = kCatalogueHeadSize;
    h.Version = kVersion;
    h.LevelCount = GetLayerCount();
    h.WaiCache = m_WaiCache;
    h.DrawAllLayer = static_cast<uint8_t>(m_DrawAllLayer);
    file->Write(&h, sizeof h);
    if (!m_Layers.empty()) {
      // An empty table holds the place until the level positions are known. For 3 levels it takes
      // 72 bytes after the 292-byte header, so the first level starts at 364.
      std::vector<_FILEPTR> table(m_Layers.size());
      file->Write(table.data(), static_cast<unsigned>(table.size() * sizeof(_FILEPTR)));
      for (size_t i = 0; i < m_Layers.size(); ++i) {
        const uint64_t start = file->GetPosition();
        if (!m_Layers[i]->WriteBinary(file, nullptr, progress)) {
          // Stops at the first level that fails; the table in the file is then still the empty
          // one.
          SetError(error, 1);
          return FALSE;
        }
        // Offsets here count from the catalogue's start, while those inside a level block count
        // from that level's own start. The count is the level's number of images, which ReadBlock
        // does not use.
        table[i] = EntryFrom(m_Layers[i]->GetImageCount(), start, file->GetPosition(), base);
      }
      Rewrite(file, base + kCatalogueHeadSize, table.data(), table.size() * sizeof(_FILEPTR));
    }
  } catch (const CFileException&) {
    SetError(error, 1);
    return FALSE;
  }
  SetError(error, 0);
  return TRUE;
}
