// The binary forms of the vector-layer slots and their set, as project files
// hold them: the current 692-byte slot and 544-byte set headers, and the
// older 564-byte slot and versions 6 to 699 set forms (read only). Nothing
// read is trusted: every block is checked against the bytes present before
// anything is made for it, and text offsets of the raw pools are checked.
#include <algorithm>
#include <cstring>
#include <vector>

#include "db/StringPool.h"
#include "doc/BlockFile.h"
#include "doc/FilePtr.h"
#include "doc/ObjectFileHeaderV6.h"
#include "util/HxFileBase.h"
#include "util/HxMemFile.h"
#include "wide/KvtWaLine.h"
#include "wide/KvtWvecSlot.h"
#include "wide/WaiBlockIo.h"

namespace {

constexpr int32_t kSlotHeadSize = 692;
constexpr int32_t kSlotHeadSizeV6 = 564;
constexpr int32_t kSetHeadSize = 544;
constexpr int32_t kSetVersion = 700;
constexpr int kEntrySize = static_cast<int>(sizeof(_KvtLayerInfoSt));
constexpr int kDispRecordSize = 128;
constexpr int kDispBlockSize = 4 * kDispRecordSize;

#pragma pack(push, 4)
struct SlotHead {
  int32_t HeadSize;
  int32_t Status;
  int32_t Flag;
  int32_t DispFlag;
  int32_t One;
  int32_t Order;
  uint8_t Reserved24[8];
  uint8_t NoTextAlign, TextInScreen, LayerSlave;
  uint8_t Reserved35[17];
  _FILEPTR Title;
  _FILEPTR Entries;
  _FILEPTR Pool;
  _FILEPTR Scale;
  _FILEPTR Disp;
  uint8_t Reserved172[kSlotHeadSize - 172];
};

struct SlotHeadV6 {
  int32_t HeadSize;
  int32_t Status;
  int32_t Flag;
  int32_t DispFlag;
  int32_t WideTexts;  // 0: narrow texts in the pool
  uint8_t Reserved20[12];
  uint8_t NoTextAlign, TextInScreen, LayerSlave;
  uint8_t Reserved35[17];
  _FILEPTR_S Title;
  _FILEPTR_S Entries;
  _FILEPTR_S Pool;
  _FILEPTR_S Scale;
  _FILEPTR_S Disp;
  uint8_t Reserved132[kSlotHeadSizeV6 - 132];
};

struct SetHead {
  int32_t HeadSize;
  int32_t Version;
  int32_t Reserved8[2];
  int32_t TotalEntries;
  int32_t CacheSize;
  int32_t SlotCount;
  int32_t LayerOrder;
  uint8_t Reserved32[kSetHeadSize - 32];
};
#pragma pack(pop)

static_assert(sizeof(SlotHead) == kSlotHeadSize);
static_assert(offsetof(SlotHead, Title) == 52 && offsetof(SlotHead, Disp) == 148);
static_assert(sizeof(SlotHeadV6) == kSlotHeadSizeV6);
static_assert(offsetof(SlotHeadV6, Title) == 52 && offsetof(SlotHeadV6, Disp) == 116);
static_assert(sizeof(SetHead) == kSetHeadSize);

_FILEPTR EntryFrom(int32_t count, uint64_t start, uint64_t end, uint64_t base) {
  _FILEPTR e{};
  e.count = count;
  e.length = static_cast<int64_t>(end - start);
  e.offset = static_cast<int64_t>(start - base);
  return e;
}

void Rewind(CFile* file, uint64_t base) { file->Seek(static_cast<int64_t>(base), CFile::begin); }

// The records of a block that lies wholly in the file; none otherwise.
bool ReadEntries(CFile* file, uint64_t base, int64_t offset, int64_t count, int64_t length,
                 std::vector<_KvtLayerInfoSt>& out) {
  out.clear();
  if (count <= 0) return true;
  const uint64_t bytes = static_cast<uint64_t>(count) * kEntrySize;
  if (length != static_cast<int64_t>(bytes) || !DocSeekBlock(file, base, offset, bytes)) return false;
  out.resize(static_cast<size_t>(count));
  return DocReadExact(file, out.data(), bytes);
}

void ReadScale(CFile* file, uint64_t base, int64_t offset, int32_t count, ScaleDispControl& out) {
  if (count <= 0) return;
  ScaleDispControl read;
  if (DocSeekBlock(file, base, offset, sizeof read) && DocReadExact(file, &read, sizeof read)) out = read;
}

void ReadDisp(CFile* file, uint64_t base, int64_t offset, int32_t count, KvtWvecSlot& slot) {
  if (count <= 0) return;
  uint8_t block[kDispBlockSize];
  if (!DocSeekBlock(file, base, offset, sizeof block) || !DocReadExact(file, block, sizeof block)) return;
  for (int k = 0; k < 4; ++k) {
    _LAYERDISP plain;
    std::memcpy(&plain, block + k * kDispRecordSize + 8, sizeof plain);
    slot.GetDisp(k) = LayerDisp(plain);
  }
}

// A new object read from the source's binary form, whatever the read gave.
template <class T>
std::unique_ptr<T> CopyThroughBinary(T& source) {
  HxMemFile mem;
  source.WriteBinary(&mem, nullptr, nullptr);
  mem.SeekToBegin();
  auto copy = std::make_unique<T>();
  copy->ReadBinary(&mem, nullptr, nullptr);
  return copy;
}

}  // namespace

// ---- slot ----------------------------------------------------------------------

BOOL KvtWvecSlot::WriteBinary(CFile* file, int* error, HxProgress*) {
  if (!file) return FALSE;
  try {
    const uint64_t base = file->GetPosition();
    SlotHead h{};
    h.HeadSize = kSlotHeadSize;
    file->Write(&h, sizeof h);
    h.Status = IsVisible() ? 1 : 0;
    h.Flag = m_nFlag;
    h.DispFlag = m_nDispFlag;
    h.One = 1;
    h.Order = m_nOrder;
    h.NoTextAlign = static_cast<uint8_t>(m_nNoTextAlign);
    h.TextInScreen = static_cast<uint8_t>(m_nTextInScreen);
    h.LayerSlave = static_cast<uint8_t>(m_nLayerSlave);
    WriteFilePtrString(file, &h.Title, GetTitle(), base, 0);
    const int n = GetCount();
    if (n > 0) {
      uint64_t start = file->GetPosition();
      file->Write(m_Entries.data(), static_cast<unsigned>(static_cast<size_t>(n) * kEntrySize));
      h.Entries = EntryFrom(n, start, file->GetPosition(), base);
      std::vector<uint32_t> offsets;
      offsets.reserve(static_cast<size_t>(2 * n));
      for (const _KvtLayerInfoSt& e : m_Entries) {
        offsets.push_back(static_cast<uint32_t>(e.Path));
        offsets.push_back(static_cast<uint32_t>(e.Title));
      }
      start = file->GetPosition();
      if (m_pPool->WriteFile(file, offsets.data(), 2 * n, nullptr))
        h.Pool = EntryFrom(2 * n, start, file->GetPosition(), base);
    }
    uint64_t start = file->GetPosition();
    file->Write(&m_Scale, sizeof m_Scale);
    h.Scale = EntryFrom(1, start, file->GetPosition(), base);
    uint8_t block[kDispBlockSize] = {};
    for (int k = 0; k < 4; ++k) {
      _LAYERDISP plain;
      m_Disp[k].Export(plain);
      std::memcpy(block + k * kDispRecordSize + 8, &plain, sizeof plain);
    }
    start = file->GetPosition();
    file->Write(block, sizeof block);
    h.Disp = EntryFrom(1, start, file->GetPosition(), base);
    const uint64_t end = file->GetPosition();
    Rewind(file, base);
    file->Write(&h, sizeof h);
    file->Seek(static_cast<int64_t>(end), CFile::begin);
  } catch (const CFileException&) {
    waiblock::SetError(error, 1);
    return FALSE;
  }
  ClearModified();
  return TRUE;
}

BOOL KvtWvecSlot::ReadBinary(CFile* file, int* error, HxProgress*) {
  if (!file) return FALSE;
  const uint64_t base = file->GetPosition();
  SlotHead h{};
  if (!DocReadExact(file, &h, sizeof h) || h.HeadSize != kSlotHeadSize) {
    Rewind(file, base);
    return ReadBinaryV6(file, error);
  }
  SetVisible(h.Status ? TRUE : FALSE);
  m_nFlag = h.Flag;
  m_nDispFlag = h.DispFlag;
  std::u16string title;
  ReadFilePtrString(file, &h.Title, title, base, 0);
  SetTitle(title);
  RemoveAll();
  bool whole = true;
  if (h.Entries.count > 0) {
    std::vector<_KvtLayerInfoSt> records;
    whole = ReadEntries(file, base, h.Entries.offset, h.Entries.count, h.Entries.length, records);
    std::vector<uint32_t> offsets(2 * records.size(), 0);
    m_pPool->Reset();
    const uint64_t poolBytes = h.Pool.length > 0 ? static_cast<uint64_t>(h.Pool.length) : 0;
    if (!records.empty() && poolBytes && DocSeekBlock(file, base, h.Pool.offset, poolBytes)) {
      m_pPool->Reserve(poolBytes + 256);
      if (m_pPool->ReadFile(file, offsets.data(), static_cast<int>(offsets.size()), nullptr) <= 0) whole = false;
    } else if (!records.empty()) {
      whole = false;
    }
    for (size_t i = 0; i < records.size(); ++i) {
      records[i].Path = static_cast<int32_t>(offsets[2 * i]);
      records[i].Title = static_cast<int32_t>(offsets[2 * i + 1]);
    }
    m_Entries = std::move(records);
  }
  ReadScale(file, base, h.Scale.offset, h.Scale.count, m_Scale);
  ReadDisp(file, base, h.Disp.offset, h.Disp.count, *this);
  m_nNoTextAlign = h.NoTextAlign;
  m_nTextInScreen = h.TextInScreen;
  m_nLayerSlave = h.LayerSlave;
  m_nOrder = h.Order;
  ClearModified();
  waiblock::SetError(error, whole ? 0 : 1);
  return TRUE;
}

BOOL KvtWvecSlot::ReadBinaryV6(CFile* file, int* error) {
  if (!file) return FALSE;
  const uint64_t base = file->GetPosition();
  SlotHeadV6 h{};
  if (!DocReadExact(file, &h, sizeof h) || h.HeadSize != kSlotHeadSizeV6) {
    Rewind(file, base);
    return ReadBinaryV5(file, error);
  }
  SetVisible(h.Status ? TRUE : FALSE);
  m_nFlag = h.Flag;
  m_nDispFlag = h.DispFlag;
  std::u16string title;
  ReadFilePtrSStringV6(file, &h.Title, title, base, 0);
  SetTitle(title);
  RemoveAll();
  bool whole = true;
  const bool converted = h.WideTexts == 0 && h.Entries.count > 0;
  if (h.Entries.count > 0) {
    std::vector<_KvtLayerInfoSt> records;
    whole = ReadEntries(file, base, h.Entries.offset, h.Entries.count, h.Entries.length, records);
    // The pool block is the pool's own buffer; its texts are taken over one
    // by one, so that an offset outside it reads as an empty text.
    std::vector<uint8_t> pool;
    const uint64_t poolBytes = h.Pool.length > 0 ? static_cast<uint64_t>(h.Pool.length) : 0;
    if (poolBytes && DocSeekBlock(file, base, h.Pool.offset, poolBytes)) {
      pool.resize(static_cast<size_t>(poolBytes));
      DocReadExact(file, pool.data(), poolBytes);
    } else if (poolBytes) {
      whole = false;
    }
    m_pPool->Reset();
    const bool wide = h.WideTexts != 0;
    for (_KvtLayerInfoSt& e : records) {
      const std::u16string path = waiblock::PoolText(pool, e.Path, wide);
      const std::u16string text = waiblock::PoolText(pool, e.Title, wide);
      e.Path = AddString(path.c_str());
      e.Title = AddString(text.c_str());
    }
    m_Entries = std::move(records);
  }
  ReadScale(file, base, h.Scale.offset, h.Scale.count, m_Scale);
  ReadDisp(file, base, h.Disp.offset, h.Disp.count, *this);
  m_nNoTextAlign = h.NoTextAlign;
  m_nTextInScreen = h.TextInScreen;
  m_nLayerSlave = h.LayerSlave;
  KvtBase::SetModified(converted ? TRUE : FALSE);
  SetFormatVersion(600);
  waiblock::SetError(error, whole ? 0 : 1);
  return TRUE;
}

std::unique_ptr<KvtWvecSlot> KvtWvecSlot::Duplicate() { return CopyThroughBinary(*this); }

// ---- set -------------------------------------------------------------------------

BOOL KvtWaLine::WriteBinary(CFile* file, int* error, HxProgress* progress) {
  if (!file) return FALSE;
  try {
    const uint64_t base = file->GetPosition();
    SetHead h{};
    h.HeadSize = kSetHeadSize;
    h.Version = kSetVersion;
    h.TotalEntries = CountLayers();
    h.CacheSize = m_nCacheSize;
    h.SlotCount = GetSlotCount();
    h.LayerOrder = m_nLayerOrder;
    file->Write(&h, sizeof h);
    std::vector<_FILEPTR> table(m_Slots.size());
    if (!table.empty()) file->Write(table.data(), static_cast<unsigned>(table.size() * sizeof(_FILEPTR)));
    for (size_t i = 0; i < m_Slots.size(); ++i) {
      const uint64_t start = file->GetPosition();
      if (!m_Slots[i]->WriteBinary(file, error, progress)) return FALSE;
      table[i] = EntryFrom(m_Slots[i]->GetCount(), start, file->GetPosition(), base);
    }
    const uint64_t end = file->GetPosition();
    file->Seek(static_cast<int64_t>(base + kSetHeadSize), CFile::begin);
    if (!table.empty()) file->Write(table.data(), static_cast<unsigned>(table.size() * sizeof(_FILEPTR)));
    file->Seek(static_cast<int64_t>(end), CFile::begin);
  } catch (const CFileException&) {
    waiblock::SetError(error, 1);
    return FALSE;
  }
  SetModified(FALSE);
  return TRUE;
}

namespace {

// Reads the slot table of a set header: `count` entries of the given form,
// all inside the file; their offsets (from the set's start).
template <class Entry>
bool ReadSlotTable(CFile* file, int32_t count, std::vector<int64_t>& offsets) {
  offsets.clear();
  if (count <= 0) return true;
  const uint64_t bytes = static_cast<uint64_t>(count) * sizeof(Entry);
  if (bytes > DocRemaining(file)) return false;
  std::vector<Entry> table(static_cast<size_t>(count));
  if (!DocReadExact(file, table.data(), bytes)) return false;
  for (const Entry& e : table) offsets.push_back(e.offset);
  return true;
}

}  // namespace

void KvtWaLine::ReadSlotImages(CFile* file, uint64_t base, const std::vector<int64_t>& offsets, int olderForm) {
  for (size_t i = 0; i < offsets.size(); ++i) {
    if (!DocSeekBlock(file, base, offsets[i], 4)) continue;
    // Slots the set holds read themselves in place; further ones are added
    // when they read (an older set holds its slots in the 564-byte form).
    if (KvtWvecSlot* slot = GetSlot(static_cast<int>(i))) {
      slot->ReadBinary(file, nullptr, nullptr);
      continue;
    }
    auto slot = std::make_unique<KvtWvecSlot>();
    slot->SetOwner(this);
    const BOOL read = olderForm ? slot->ReadBinaryV6(file, nullptr) : slot->ReadBinary(file, nullptr, nullptr);
    if (!read) continue;
    slot->SetMgr(GetMgr());
    m_Slots.push_back(std::move(slot));
  }
}

BOOL KvtWaLine::ReadBinary(CFile* file, int* error, HxProgress*) {
  if (!file) return FALSE;
  const uint64_t base = file->GetPosition();
  SetHead h{};
  if (!DocReadExact(file, &h, sizeof h) || h.HeadSize != kSetHeadSize || h.Version < kSetVersion) {
    waiblock::SetError(error, 102);
    Rewind(file, base);
    return ReadBinaryV6(file, error);
  }
  if (h.CacheSize > 0) SetCacheSize(h.CacheSize);
  std::vector<int64_t> offsets;
  if (!ReadSlotTable<_FILEPTR>(file, h.SlotCount, offsets)) {
    waiblock::SetError(error, 1);
    return FALSE;
  }
  ReadSlotImages(file, base, offsets, 0);
  m_nLayerOrder = h.LayerOrder;
  waiblock::SetError(error, 0);
  return TRUE;
}

BOOL KvtWaLine::ReadBinaryV6(CFile* file, int* error) {
  if (!file) return FALSE;
  const uint64_t base = file->GetPosition();
  SetHead h{};
  if (!DocReadExact(file, &h, sizeof h) || h.HeadSize != kSetHeadSize || h.Version < 6) {
    waiblock::SetError(error, 102);
    Rewind(file, base);
    return ReadBinaryV5(file, error);
  }
  if (h.CacheSize > 0) SetCacheSize(h.CacheSize);
  std::vector<int64_t> offsets;
  if (!ReadSlotTable<_FILEPTR_S>(file, h.SlotCount, offsets)) {
    waiblock::SetError(error, 1);
    return FALSE;
  }
  ReadSlotImages(file, base, offsets, 1);
  SetFormatVersion(600);
  waiblock::SetError(error, 0);
  return TRUE;
}

std::unique_ptr<KvtWaLine> KvtWaLine::Duplicate() { return CopyThroughBinary(*this); }
