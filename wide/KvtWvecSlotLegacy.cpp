// The oldest stored forms of the slots and their set, read only: the
// 656-byte slot with its 1828-byte layer records and 152-byte display
// records, and the set of versions up to 5 behind a 496-byte legacy file
// header. Narrow texts are CP932; every directory offset and count is
// checked against the bytes present.
#include <algorithm>
#include <cstring>
#include <vector>

#include "db/StringPool.h"
#include "doc/BlockFile.h"
#include "doc/LegacyFileHeader.h"
#include "util/HxEncoding.h"
#include "util/HxFileBase.h"
#include "wide/KvtWaLine.h"
#include "wide/KvtWvecSlot.h"
#include "wide/WaiBlockIo.h"

namespace {

constexpr int32_t kSlotRecordSize = 656;
constexpr size_t kLegacyLayerSize = 1828;
constexpr size_t kLegacyDispSize = 152;

#pragma pack(push, 4)
// offset counts from the base given to SeekAt: the slot's record for its own directory, the legacy
// file header for the set's. count is bytes for a slot's title, records for layers, slots for the
// set's offset table.
struct DirEntry {
  int32_t count;
  int32_t offset;
};
// The 656-byte record of a slot and of the legacy set.
struct LegacyRecord {
  int32_t Size;
  int32_t Status;   // the set: its version
  int32_t Flag;
  int32_t Cache;    // the set: its cache limit
  DirEntry Dir[16];
  uint8_t NoTextAlign, TextInScreen, LayerSlave;
  uint8_t Reserved147[kSlotRecordSize - 147];
};
#pragma pack(pop)
static_assert(sizeof(LegacyRecord) == kSlotRecordSize);
// Four 32-bit fields and 16 directory entries of 8 bytes end at 16 + 128 = 144.
static_assert(offsetof(LegacyRecord, NoTextAlign) == 144);

template <class T>
T Field(const uint8_t* rec, size_t at) {
  T v;
  std::memcpy(&v, rec + at, sizeof v);
  return v;
}

bool SeekAt(CFile* file, uint64_t base, int64_t offset, uint64_t bytes) {
  return offset >= 0 && DocSeekBlock(file, base, offset, bytes);
}

}  // namespace

// Works by byte offsets because the name record grows from 60 to 92 bytes, moving what follows it
// from 84 to 116. Byte 18 of out is not written, so the caller must hand in a record that already
// holds a value there.
void KvtWvecSlot::ConvertLegacyLayerDisp(const uint8_t* legacy, _LAYERDISP& out) {
  auto* bytes = reinterpret_cast<uint8_t*>(&out);
  std::memcpy(bytes, legacy, 16);
  bytes[16] = legacy[16];
  bytes[17] = legacy[17];
  bytes[19] = legacy[19];
  std::memcpy(bytes + 20, legacy + 20, 4);
  HxWidenNameRecord(legacy + 24, bytes + 24);
  std::memcpy(bytes + 116, legacy + 84, 4);
}

void KvtWvecSlot::ConvertLegacyLayerInfo(const uint8_t* legacy, _KvtLayerInfoSt& out) {
  out = _KvtLayerInfoSt{};
  out.Status = Field<int32_t>(legacy, 0);
  out.NodeCount = Field<int32_t>(legacy, 4);
  out.ArcCount = Field<int32_t>(legacy, 8);
  out.PolCount = Field<int32_t>(legacy, 12);
  out.PntCount = Field<int32_t>(legacy, 16);
  out.Title = AddString(waiblock::NarrowText(legacy + 20, 256).c_str());
  out.Path = AddString(waiblock::NarrowText(legacy + 276, 512).c_str());
  std::memcpy(&out.Scale, legacy + 788, sizeof out.Scale);
  // The four displays fill 800 to 1408 (4 * 152 = 608), where the coordinate block begins.
  for (int k = 0; k < 4; ++k) ConvertLegacyLayerDisp(legacy + 800 + k * kLegacyDispSize, out.Disp[k]);
  SetCoordBlockFromLegacy(&out.Coord, legacy + 1408, nullptr);
}

// Appends to m_Entries from the file's current position. The count is cut to the whole records
// still present before memory is allocated: with count 10 and 4000 bytes left, 2 records are
// appended and the result is 0.
int KvtWvecSlot::ReadLegacyLayers(CFile* file, int64_t count) {
  if (count <= 0) return 1;
  const uint64_t fit = DocRemaining(file) / kLegacyLayerSize;
  const uint64_t n = std::min<uint64_t>(static_cast<uint64_t>(count), fit);
  std::vector<uint8_t> bytes(static_cast<size_t>(n * kLegacyLayerSize));
  if (n && !DocReadExact(file, bytes.data(), bytes.size())) return 0;
  for (uint64_t i = 0; i < n; ++i) {
    _KvtLayerInfoSt entry;
    ConvertLegacyLayerInfo(bytes.data() + i * kLegacyLayerSize, entry);
    m_Entries.push_back(entry);
  }
  return n == static_cast<uint64_t>(count) ? 1 : 0;
}

// Directory offsets count from the file's position on entry. TRUE means the record itself was
// read; a title or layer range that does not fit still gives TRUE, with *error set to 1.
BOOL KvtWvecSlot::ReadBinaryV5(CFile* file, int* error) {
  if (!file) return FALSE;
  const uint64_t base = file->GetPosition();
  LegacyRecord r{};
  if (!DocReadExact(file, &r, sizeof r) || r.Size != kSlotRecordSize) {
    file->Seek(static_cast<int64_t>(base), CFile::begin);
    waiblock::SetError(error, 1);
    return FALSE;
  }
  SetVisible(r.Status ? TRUE : FALSE);
  m_nFlag = r.Flag;
  bool whole = true;
  if (r.Dir[0].count > 0) {
    const uint64_t bytes = static_cast<uint64_t>(r.Dir[0].count);
    if (SeekAt(file, base, r.Dir[0].offset, bytes)) {
      // Zero bytes follow the stored text, so it ends inside the buffer even without a terminator;
      // a count of 10 gives 260 bytes.
      std::vector<uint8_t> title(static_cast<size_t>(std::max<uint64_t>(bytes, 256)) + 4, 0);
      if (DocReadExact(file, title.data(), bytes)) SetTitle(waiblock::NarrowText(title.data(), title.size()));
    } else {
      whole = false;
    }
  }
  if (r.Dir[1].count > 0) {
    // Clearing comes before the range check, so a bad offset leaves no layers, while a count of 0
    // keeps those already there.
    m_Entries.clear();
    if (!SeekAt(file, base, r.Dir[1].offset, kLegacyLayerSize) || !ReadLegacyLayers(file, r.Dir[1].count))
      whole = false;
  }
  if (r.Dir[2].count > 0) {
    ScaleDispControl scale;
    if (SeekAt(file, base, r.Dir[2].offset, 4 + sizeof scale)) {
      file->Seek(4, CFile::current);
      if (DocReadExact(file, &scale, sizeof scale)) m_Scale = scale;
    }
  }
  if (r.Dir[3].count > 0) {
    uint8_t block[4 + 4 * kLegacyDispSize];
    if (SeekAt(file, base, r.Dir[3].offset, sizeof block) && DocReadExact(file, block, sizeof block)) {
      m_nDispFlag = Field<int32_t>(block, 0);
      for (int k = 0; k < 4; ++k) {
        _LAYERDISP plain;
        // The current display supplies the byte that the conversion leaves alone.
        m_Disp[k].Export(plain);
        ConvertLegacyLayerDisp(block + 4 + k * kLegacyDispSize, plain);
        m_Disp[k] = LayerDisp(plain);
      }
    }
  }
  m_nNoTextAlign = r.NoTextAlign;
  m_nTextInScreen = r.TextInScreen;
  m_nLayerSlave = r.LayerSlave;
  SetFormatVersion(500);
  waiblock::SetError(error, whole ? 0 : 1);
  return TRUE;
}

// The header must carry class 11 and level 5 or above; otherwise the version 1 reader tries from
// the same start. If that fails too, *error stays 1002 and the file is back at base.
BOOL KvtWaLine::ReadBinaryV5(CFile* file, int* error) {
  if (!file) return FALSE;
  const uint64_t base = file->GetPosition();
  LegacyFileHeader head;
  if (!DocReadExact(file, &head, sizeof head) || !CheckFileHeader(&head, nullptr, nullptr) || head.nClass != 11 ||
      head.nLevel < 5) {
    // Not a legacy set: the oldest form of all, version 1.
    waiblock::SetError(error, 1002);
    file->Seek(static_cast<int64_t>(base), CFile::begin);
    if (ReadBinaryV1(file, nullptr)) {
      waiblock::SetError(error, 0);
      return TRUE;
    }
    file->Seek(static_cast<int64_t>(base), CFile::begin);
    return FALSE;
  }
  LegacyRecord r{};
  if (!DocReadExact(file, &r, sizeof r) || r.Size != kSlotRecordSize || r.Status > 5) {
    waiblock::SetError(error, 1);
    return FALSE;
  }
  SetCacheSize(r.Cache);
  // Slots are added only further down, so these layers are taken only when the set already has a
  // slot 0.
  if (r.Dir[1].count > 0 && GetSlotCount() > 0 && SeekAt(file, base, r.Dir[1].offset, kLegacyLayerSize)) {
    KvtWvecSlot* first = GetSlot(0);
    first->Entries().clear();
    first->ReadLegacyLayers(file, r.Dir[1].count);
  }
  const int32_t n = r.Dir[0].count;
  // The table holds n 32-bit offsets, so n = 3 needs 12 bytes; a count above 255 is passed over.
  if (n > 0 && n < 256 && SeekAt(file, base, r.Dir[0].offset, 4u * static_cast<uint64_t>(n))) {
    std::vector<int32_t> offsets(static_cast<size_t>(n));
    if (DocReadExact(file, offsets.data(), offsets.size() * 4)) {
      while (GetSlotCount() < n) {
        auto slot = std::make_unique<KvtWvecSlot>();
        slot->SetOwner(this);
        slot->SetMgr(GetMgr());
        m_Slots.push_back(std::move(slot));
      }
      for (int i = 0; i < n; ++i) {
        // A slot whose offset does not fit is skipped and the rest are still read. The seek also
        // fixes the base of the slot's own directory, since its reader starts from the current
        // position.
        if (!SeekAt(file, base, offsets[static_cast<size_t>(i)], sizeof(LegacyRecord))) continue;
        KvtWvecSlot* slot = GetSlot(i);
        // Slot 0 keeps the layers read above unless its own record has a layer count above 0.
        if (i > 0) slot->Entries().clear();
        slot->ReadBinaryV5(file, nullptr);
      }
    }
  }
  SetFormatVersion(500);
  waiblock::SetError(error, 0);
  return TRUE;
}
