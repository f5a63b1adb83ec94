// The two older binary forms of an elevation project, read only: form 600
// (version-6 object header, short block entries counted from the image's
// start) and form 500 (the 496-byte legacy header, sections at positions
// counted from the file's first byte). Counts, lengths and grid sizes are
// bounded by the bytes the file holds before anything is reserved.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "db/KvtDb.h"
#include "doc/BlockFile.h"
#include "doc/LegacyFileHeader.h"
#include "doc/ObjectFileHeader.h"
#include "doc/ObjectFileHeaderV6.h"
#include "elev/HMeshInflate.h"
#include "elev/KvtHMesh.h"
#include "elev/KvtHMeshMgr.h"
#include "util/HxCompress.h"
#include "util/HxEncoding.h"
#include "util/HxFileBase.h"
#include "util/HxProgress.h"

namespace {

// Each of these records begins with its own size as a 32-bit integer, and the readers refuse a
// record whose first field differs.
constexpr int kDir6Size = 528;
constexpr int kDir5Size = 512;
constexpr int kMesh5Size = 336;
constexpr int kMesh6Size = 280;
constexpr int kParams5Size = 776;
constexpr int kSlots = KvtHMeshMgr::kSlotCount;

void SetOldError(int* error, int code) {
  if (error) *error = code;
}

// Copies the bytes instead of casting the pointer because some fields, such as those at 211, 227
// and 243, are not aligned.
template <class T>
T OldTake(const uint8_t* record, int offset) {
  T value;
  std::memcpy(&value, record + offset, sizeof value);
  return value;
}

// Narrow text of a field: up to its first zero byte or its end.
std::u16string NarrowField(const uint8_t* bytes, size_t length) {
  const void* zero = std::memchr(bytes, 0, length);
  const size_t n = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - bytes) : length;
  std::u16string out;
  if (n > 0) HxNarrowToCStringN(reinterpret_cast<const char*>(bytes), static_cast<int>(n), out);
  return out;
}

// Counts from the file's first byte by passing a base of 0, as form 500 needs; negative positions
// are refused before any seek.
bool SeekAbsolute(CFile* file, int64_t position) { return position >= 0 && DocSeekBlock(file, 0, position, 0); }

// The common part of the mesh records of both forms (offsets 0 to 178).
struct MeshHead {
  // packed is the byte length of the compressed grid; zero or less means the cells are stored
  // plain.
  int32_t width = 0, height = 0, coordType = 0, packed = 0, min = 0, max = 0;
  _FRECT extent;
  double heightFactor = 1, upp = 1;
  int kei = 0, utm = 0, jgd = 0;
};

// Fails on a wrong record size or an unusable grid size. The caller passes the size it expects,
// since the two forms share these offsets but differ in length.
bool TakeMeshHead(const uint8_t* r, int size, MeshHead& h) {
  if (OldTake<int32_t>(r, 0) != size) return false;
  h.width = OldTake<int32_t>(r, 4);
  h.height = OldTake<int32_t>(r, 8);
  h.coordType = OldTake<int32_t>(r, 12);
  h.packed = OldTake<int32_t>(r, 16);
  h.min = OldTake<int32_t>(r, 20);
  h.max = OldTake<int32_t>(r, 24);
  h.extent.x1 = OldTake<double>(r, 128);
  h.extent.y1 = OldTake<double>(r, 136);
  h.extent.x2 = OldTake<double>(r, 144);
  h.extent.y2 = OldTake<double>(r, 152);
  h.heightFactor = OldTake<double>(r, 160);
  h.upp = OldTake<double>(r, 168);
  h.kei = r[176];
  h.utm = r[177];
  h.jgd = r[178];
  // With both zone bytes at zero, 9 is used as the kei value.
  if (h.kei == 0 && h.utm == 0) h.kei = 9;
  // The signs are tested before the casts, and the product is taken in 64 bits: 65536 x 65536
  // would wrap to 0 in 32 bits and pass the limit.
  return h.width > 0 && h.height > 0 &&
         static_cast<uint64_t>(h.width) * static_cast<uint64_t>(h.height) <= kHMeshMaxCells;
}

// The grid at the file's position into the mesh: packed bytes inflate to
// exactly W x H x 4 bytes, plain bytes must all be there.
bool ReadGrid(CFile* file, const MeshHead& h, KvtHMesh* mesh, KvtDb* table) {
  // Four bytes per cell, so 100 x 50 cells need 20000. TakeMeshHead has already limited the
  // product.
  const uint64_t bytes = 4ull * static_cast<uint64_t>(h.width) * static_cast<uint64_t>(h.height);
  std::vector<int32_t> cells;
  if (h.packed > 0) {
    if (static_cast<uint64_t>(h.packed) > DocRemaining(file)) return false;
    // Checked before the cells are reserved, so a short stream cannot claim a huge grid.
    if (!HMeshStreamCanInflate(static_cast<uint64_t>(h.packed), bytes)) return false;
    std::vector<uint8_t> stream(static_cast<size_t>(h.packed));
    if (!DocReadExact(file, stream.data(), stream.size())) return false;
    cells.resize(static_cast<size_t>(bytes / 4));
    // Fewer bytes than the grid needs is a failure; a partly filled grid is not accepted.
    if (HxDecompressBuffer(cells.data(), stream.data(), stream.size(), bytes) < bytes) return false;
  } else {
    if (bytes > DocRemaining(file)) return false;
    cells.resize(static_cast<size_t>(bytes / 4));
    if (!DocReadExact(file, cells.data(), bytes)) return false;
  }
  // Create comes first because it sets up the buffer that GetData returns. The lowest and highest
  // values are then taken from the record, not computed from the cells.
  if (!mesh->Create(h.coordType, h.extent, h.heightFactor, h.upp, nullptr, h.width, h.height, table)) return false;
  std::memcpy(mesh->GetData(), cells.data(), bytes);
  mesh->SetMinMax(h.min, h.max);
  mesh->SetKeiUtmZone(h.kei, h.utm);
  mesh->SetJgd(h.jgd);
  mesh->SetUPP(h.upp);
  return true;
}

}  // namespace

// One colour-map record of the older forms and its stops (at most 256 are
// taken; the stops beyond are passed over so the next record is found).
// *endBlock is set when the block cannot hold the stops it declares.
int ReadColorMapRecord(HColorMap* map, CFile* file, bool* endBlock) {
  // Leaves the file just behind the record and its stops, where the next slot number is expected.
  // Returns 0 when the fixed part is short or has the wrong size, and the map is then unchanged.
  uint8_t r[kHColorMapRecordSize];
  if (!DocReadExact(file, r, sizeof r) || OldTake<int32_t>(r, 0) != kHColorMapRecordSize) {
    if (endBlock) *endBlock = true;
    return 0;
  }
  map->ColorSea = OldTake<uint32_t>(r, 16);
  map->ColorNone = OldTake<uint32_t>(r, 20);
  map->ColorTop = OldTake<uint32_t>(r, 24);
  map->ColorBottom = OldTake<uint32_t>(r, 28);
  map->LightAzimuth = OldTake<double>(r, 32);
  map->LightElevation = OldTake<double>(r, 40);
  map->ScatterLevel = OldTake<double>(r, 48);
  map->ShadowLevel = OldTake<double>(r, 56);
  map->ColorLight = OldTake<uint32_t>(r, 64);
  map->ColorShadow = OldTake<uint32_t>(r, 68);
  const int32_t declared = OldTake<int32_t>(r, 4);
  // A negative count gives an empty map. A count of 300 reads 256 stops and later skips 44.
  const int n = std::clamp(declared, 0, 256);
  std::vector<__HCOLORMAP> entries(static_cast<size_t>(n));
  // A short read ends the block, but the map is still filled and the function still returns 1.
  if (n > 0 && !DocReadExact(file, entries.data(), entries.size() * sizeof(__HCOLORMAP)) && endBlock)
    *endBlock = true;
  map->SetColorMap(entries.data(), n);
  if (declared > 256) {
    const uint64_t skip = static_cast<uint64_t>(declared - 256) * sizeof(__HCOLORMAP);
    // The skip is compared with what is left in the file, so the position is not moved past its
    // end.
    if (skip > DocRemaining(file)) {
      if (endBlock) *endBlock = true;
    } else {
      file->Seek(static_cast<int64_t>(skip), CFile::current);
    }
  }
  return 1;
}

// Returns 0 before touching p if the record is short or has another size. The caller then has to
// stop, because the start of the next record is unknown.
int ReadH3DParamsV5(H3DParams* p, CFile* file) {
  uint8_t r[kParams5Size];
  if (!DocReadExact(file, r, sizeof r) || OldTake<int32_t>(r, 0) != kParams5Size) return 0;
  p->Option1 = OldTake<int32_t>(r, 4);
  p->Option2 = OldTake<int32_t>(r, 8);
  p->Option3 = OldTake<int32_t>(r, 12);
  p->Option4 = OldTake<int32_t>(r, 16);
  p->Direction = OldTake<double>(r, 24);
  p->Elevation = OldTake<double>(r, 32);
  p->Size1 = OldTake<int32_t>(r, 40);
  p->Size2 = OldTake<int32_t>(r, 44);
  p->Value1 = OldTake<double>(r, 48);
  p->Value2 = OldTake<double>(r, 56);
  p->Value3 = OldTake<double>(r, 64);
  p->Value4 = OldTake<double>(r, 72);
  p->EarthRadius = OldTake<double>(r, 80);
  p->Target = _FPOINT(OldTake<double>(r, 88), OldTake<double>(r, 96), OldTake<double>(r, 104));
  p->Option5 = OldTake<int32_t>(r, 112);
  p->Option6 = OldTake<int32_t>(r, 116);
  p->Option7 = OldTake<int32_t>(r, 120);
  // The two text fields lie back to back, 124 + 260 = 384, and the second ends at 644. The next
  // double sits at 648, a multiple of 8.
  p->Text1 = NarrowField(r + 124, 260);
  p->Text2 = NarrowField(r + 384, 260);
  p->Value5 = OldTake<double>(r, 648);
  return 1;
}

// The grid follows the record directly, so ReadGrid starts where the record read stopped. The
// title fills the last 128 bytes of the record, from 208 to 336.
int ReadMeshV5(KvtHMesh* mesh, CFile* file) {
  uint8_t r[kMesh5Size];
  MeshHead h;
  if (!DocReadExact(file, r, sizeof r) || !TakeMeshHead(r, kMesh5Size, h)) return 0;
  if (!ReadGrid(file, h, mesh, nullptr)) return 0;
  mesh->SetTitle(NarrowField(r + 208, 128));
  return 1;
}

// Title, grid and table are found by offsets from the start of this mesh record, not from the
// start of the project, so the position is taken before anything is read.
int ReadMeshV6(KvtHMesh* mesh, CFile* file) {
  const uint64_t start = file->GetPosition();
  uint8_t r[kMesh6Size];
  MeshHead h;
  if (!DocReadExact(file, r, sizeof r) || !TakeMeshHead(r, kMesh6Size, h)) return 0;
  const _FILEPTR_S title = OldTake<_FILEPTR_S>(r, 211);
  const _FILEPTR_S grid = OldTake<_FILEPTR_S>(r, 227);
  const _FILEPTR_S table = OldTake<_FILEPTR_S>(r, 243);
  std::u16string text;
  // The result is ignored: a mesh without a readable title still loads, with whatever text holds.
  ReadFilePtrSString(file, &title, text, start, 0);
  std::unique_ptr<KvtDb> db;
  // The table is optional. A failed read, including a file exception caught here, costs the table
  // but not the mesh.
  if (table.count > 0 && table.offset > 0 && DocSeekBlock(file, start, table.offset, 0)) {
    db = std::make_unique<KvtDb>();
    int error = 0;
    bool ok = false;
    try {
      ok = db->ReadBinary(file, &error, nullptr);
    } catch (const CFileException&) {
      ok = false;
    }
    if (!ok) db.reset();
  }
  // The grid is required. It is read after the table because ReadGrid passes the table on to
  // Create, and the explicit seek makes the earlier reads' end position irrelevant.
  if (!DocSeekBlock(file, start, grid.offset, 0) || !ReadGrid(file, h, mesh, db.release())) return 0;
  mesh->SetTitle(text);
  return 1;
}

// Error 102 stands for a null file, a short read or a file exception; 1003 for a directory of the
// wrong size or a project from which no mesh could be read. The title and the maps are set along
// the way, so a late failure leaves them in the object.
BOOL KvtHMeshMgr::ReadV6(CFile* file, int* error, HxProgress* progress) {
  if (!file) return SetOldError(error, 102), FALSE;
  try {
    const uint64_t base = file->GetPosition();
    ObjectFileHeaderV6 header;
    int headerError = 0;
    // Any prologue that does not fit sends the file back to its starting position and on to
    // ReadLegacy, whose error code is passed through.
    if (ReadSectionPrologueV6(file, kObjectKindHMeshMgr, &header, &headerError) != SectionPrologueV6::Fits) {
      file->Seek(static_cast<int64_t>(base), CFile::begin);
      int legacy = 0;
      const BOOL ok = ReadLegacy(file, &legacy, progress);
      SetOldError(error, ok ? 0 : legacy);
      return ok;
    }
    uint8_t dir[kDir6Size];
    if (!DocReadExact(file, dir, sizeof dir)) return SetOldError(error, 102), FALSE;
    if (OldTake<int32_t>(dir, 0) != kDir6Size) return SetOldError(error, 1003), FALSE;
    const int32_t places = OldTake<int32_t>(dir, 4);
    // The table must fit in the rest of the file before it is allocated; a count too large fails
    // the whole read.
    if (places < 0 || static_cast<uint64_t>(places) * sizeof(_FILEPTR_S) > DocRemaining(file))
      return SetOldError(error, 102), FALSE;
    std::vector<_FILEPTR_S> table(static_cast<size_t>(places));
    if (places > 0 && !DocReadExact(file, table.data(), table.size() * sizeof(_FILEPTR_S)))
      return SetOldError(error, 102), FALSE;
    // The directory ends in 16-byte references from offset 272, so section 5 is at 352. Its 528
    // bytes have room for sections 0 to 15.
    auto section = [&](int i) { return OldTake<_FILEPTR_S>(dir, 272 + i * 16); };

    std::u16string title;
    const _FILEPTR_S t = section(0);
    if (ReadFilePtrSStringV6(file, &t, title, base, 0)) m_strTitle = title;

    if (const _FILEPTR_S maps = section(2); maps.count > 0 && DocSeekBlock(file, base, maps.offset, 0)) {
      bool end = false;
      for (int32_t k = 0; k < maps.count && !end; ++k) {
        int32_t slot = -1;
        if (!DocReadExact(file, &slot, 4)) break;
        if (slot < 0 || slot >= kSlots) continue;
        auto map = std::make_unique<HColorMap>();
        // The result is ignored, so the slot gets its map even when the record was cut short; end
        // then stops the loop.
        ReadColorMapRecord(map.get(), file, &end);
        SetColorMap(slot, map.release());
      }
    }
    if (const _FILEPTR_S params = section(3); params.count > 0 && DocSeekBlock(file, base, params.offset, 0)) {
      for (int32_t k = 0; k < params.count; ++k) {
        int32_t slot = -1;
        if (!DocReadExact(file, &slot, 4)) break;
        if (slot < 0 || slot >= kSlots) continue;
        auto p = std::make_unique<H3DParams>();
        const bool ok = p->Read(file, 0);
        // The parameters are stored even when Read failed, and the loop stops after that.
        Set3DParams(slot, p.release());
        if (!ok) break;  // the next record cannot be found
      }
    }
    // The block is taken only if its length matches exactly and its contents pass the sanity
    // check; otherwise the project keeps the frame it had.
    if (const _FILEPTR_S coord = section(4); coord.length == static_cast<int32_t>(sizeof(_COORDINFO)) &&
                                             DocSeekBlock(file, base, coord.offset, sizeof(_COORDINFO))) {
      _COORDINFO block;
      if (DocReadExact(file, &block, sizeof block) && CoordInfo::IsSaneBlock(block)) SetData(block);
    }
    // Held in a local until the AddMesh calls are over, so that they cannot affect it, and
    // installed afterwards.
    std::unique_ptr<KvtHMesh> merged;
    if (const _FILEPTR_S m = section(5); m.count == 1 && DocSeekBlock(file, base, m.offset, 0)) {
      merged = std::make_unique<KvtHMesh>();
      if (!ReadMeshV6(merged.get(), file)) merged.reset();
    }
    int read = 0;
    for (int32_t i = 0; i < places; ++i) {
      const _FILEPTR_S& e = table[static_cast<size_t>(i)];
      // A count of 0 marks an empty place in the table. A mesh that cannot be read is passed over
      // and the others still load.
      if (e.count != 0 && DocSeekBlock(file, base, e.offset, 0)) {
        auto mesh = std::make_unique<KvtHMesh>();
        if (ReadMeshV6(mesh.get(), file)) {
          // Counts meshes that could be read, whether or not AddMesh takes them; this count
          // decides between success and error 1003.
          ++read;
          // Ownership passes only if AddMesh accepts the mesh; otherwise the unique_ptr frees it.
          if (AddMesh(mesh.get())) static_cast<void>(mesh.release());
        }
      }
      // The result of Step is ignored, so loading cannot be stopped from here.
      if (progress) progress->Step(i + 1, places);
    }
    if (merged) m_pMergedMesh = std::move(merged);
    SetModified(FALSE);
    if (read == 0) return SetOldError(error, 1003), FALSE;
    // Settings are taken from the directory only once at least one mesh has been read.
    ReadRecordSettings(dir, false);
    UpdateFrame();
    SetFormatVersion(600);
  } catch (const CFileException&) {
    return SetOldError(error, 102), FALSE;
  }
  SetOldError(error, 0);
  return TRUE;
}

// Needs the file at the start of the legacy header, which is why ReadV6 rewinds before calling. No
// coordinate block, merged mesh or attribute table is read in this form. A header that fails its
// check or belongs to another class gives error 1002.
BOOL KvtHMeshMgr::ReadLegacy(CFile* file, int* error, HxProgress* progress) {
  if (!file) return SetOldError(error, 102), FALSE;
  try {
    LegacyFileHeader header;
    if (!DocReadExact(file, &header, sizeof header)) return SetOldError(error, 102), FALSE;
    int check = 0;
    if (!CheckFileHeader(&header, &check, nullptr) || header.nClass != kObjectKindHMeshMgr)
      return SetOldError(error, 1002), FALSE;
    uint8_t dir[kDir5Size];
    if (!DocReadExact(file, dir, sizeof dir)) return SetOldError(error, 102), FALSE;
    if (OldTake<int32_t>(dir, 0) != kDir5Size) return SetOldError(error, 1003), FALSE;
    const int32_t places = OldTake<int32_t>(dir, 4);
    // Form 500 keeps plain pairs of a count or length and a position, instead of the 16-byte
    // references of form 600.
    const int32_t titleLength = OldTake<int32_t>(dir, 256), titleAt = OldTake<int32_t>(dir, 260);
    const int32_t tableAt = OldTake<int32_t>(dir, 268);
    const int32_t mapCount = OldTake<int32_t>(dir, 272), mapAt = OldTake<int32_t>(dir, 276);
    const int32_t paramCount = OldTake<int32_t>(dir, 280), paramAt = OldTake<int32_t>(dir, 284);
    // The seek comes before the length test because DocRemaining depends on the current position.
    // An unreadable title is passed over.
    if (titleLength > 0 && SeekAbsolute(file, titleAt) && static_cast<uint64_t>(titleLength) <= DocRemaining(file)) {
      std::vector<uint8_t> text(static_cast<size_t>(titleLength));
      if (DocReadExact(file, text.data(), text.size())) m_strTitle = NarrowField(text.data(), text.size());
    }
    // Unlike the title, maps and parameters, the mesh table is required.
    if (tableAt <= 0 || !SeekAbsolute(file, tableAt)) return SetOldError(error, 1003), FALSE;
    std::vector<int32_t> table;
    if (places > 0) {
      // A count too large is cut down instead of refused as in form 600: 1000 places with 40 bytes
      // left become 10.
      const uint64_t present = std::min<uint64_t>(static_cast<uint64_t>(places), DocRemaining(file) / 4);
      table.resize(static_cast<size_t>(present));
      DocReadExact(file, table.data(), table.size() * 4);
    }
    // A position of 0 means that the project has no colour maps; the parameters below follow the
    // same rule.
    if (mapAt > 0 && SeekAbsolute(file, mapAt)) {
      bool end = false;
      for (int32_t k = 0; k < mapCount && !end; ++k) {
        int32_t slot = -1;
        if (!DocReadExact(file, &slot, 4)) break;
        if (slot < 0 || slot >= kSlots) continue;
        auto map = std::make_unique<HColorMap>();
        ReadColorMapRecord(map.get(), file, &end);
        SetColorMap(slot, map.release());
      }
    }
    if (paramAt > 0 && SeekAbsolute(file, paramAt)) {
      for (int32_t k = 0; k < paramCount; ++k) {
        int32_t slot = -1;
        if (!DocReadExact(file, &slot, 4)) break;
        if (slot < 0 || slot >= kSlots) continue;
        auto p = std::make_unique<H3DParams>();
        const bool ok = ReadH3DParamsV5(p.get(), file);
        Set3DParams(slot, p.release());
        // The next slot number cannot be found after a record of unknown length, so reading of
        // parameters ends here.
        if (!ok) break;
      }
    }
    int read = 0;
    const int32_t total = static_cast<int32_t>(table.size());
    for (int32_t i = 0; i < total; ++i) {
      const int32_t at = table[static_cast<size_t>(i)];
      // Position 0 marks an empty place. The other entries are independent, so one bad mesh does
      // not stop the rest.
      if (at != 0 && SeekAbsolute(file, at)) {
        auto mesh = std::make_unique<KvtHMesh>();
        if (ReadMeshV5(mesh.get(), file)) {
          ++read;
          if (AddMesh(mesh.get())) static_cast<void>(mesh.release());
        }
      }
      if (progress) progress->Step(i + 1, total);
    }
    SetModified(FALSE);
    if (read == 0) return SetOldError(error, 1003), FALSE;
    m_bCompress = OldTake<int32_t>(dir, 8);
    // The display byte counts only when the byte after it is 1; otherwise m_bDisplay keeps its
    // value.
    if (dir[13] == 1) m_bDisplay = dir[12];
    UpdateFrame();
    SetFormatVersion(500);
  } catch (const CFileException&) {
    return SetOldError(error, 102), FALSE;
  }
  SetOldError(error, 0);
  return TRUE;
}
