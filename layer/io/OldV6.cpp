// KvtLayer: reading version-6 layer images: the older block header with
// 16-byte entries, a 3088-byte head block, int32-step element records.
#include <cstring>

#include "db/KvtDb.h"
#include "doc/BlockFile.h"
#include "doc/KvtKeyList.h"
#include "doc/KvtValueStores.h"
#include "doc/ObjectFileHeaderV6.h"
#include "layer/LayerElementTables.h"
#include "layer/LayerStoredSettings.h"
#include "layer/edit/EditSteps.h"
#include "layer/io/FileIo.h"
#include "layer/SplineFitMap.h"
#include "layer/search/SelectionTables.h"
#include "util/HxFileBase.h"
#include "util/HxXmlObject.h"

namespace {

#pragma pack(push, 4)
// Read from the file as one piece, so the 4-byte packing and the field order are part of the
// format: 1040 bytes, then 128 entries of 16, make 3088.
struct _LAYERHEAD6 {
  int32_t nSize;
  uint8_t unread0[8];
  int32_t nLockFlags;
  int32_t nOrder;
  uint8_t unread1[1020];
  _FILEPTR_S fp[128];
};
// Mirrors the stored block byte for byte. The element directory takes 16 * 16 = 256 bytes from 720
// to 975, and the rest only fills up to 1996.
struct _LAYERINFO6 {
  int32_t nSize;
  _COORDINFO Coord;
  uint8_t PolType;
  uint8_t PolCPosType;
  uint8_t DataMode;
  uint8_t unread0;
  int32_t PolFillLevel;
  uint8_t NoTextAlign;
  uint8_t TextInScreen;
  uint8_t NoAttrInq;
  uint8_t QDisp;
  int32_t nBulkOffset;
  int32_t nBulkSize;
  uint8_t unread1[4];
  // Kept as raw bytes and copied out field by field: the int64 begins at byte 4 of an entry and so
  // need not be aligned.
  uint8_t Elements[16][16];  // int32 count, int64 offset, 4 unread
  uint8_t unread2[1996 - 976];
};
// The sixteen entries begin at byte 20 and end at 276; the remainder brings the block to 1300. The
// reader uses the first five.
struct _LAYERDBINFO6 {
  int32_t nSize;
  uint8_t bTitleFixed[5];
  uint8_t unread[11];
  _FILEPTR_S fp[16];
  uint8_t rest[1300 - 276];
};
#pragma pack(pop)
static_assert(sizeof(_LAYERHEAD6) == 3088 && offsetof(_LAYERHEAD6, fp) == 1040);
static_assert(sizeof(_LAYERINFO6) == 1996 && offsetof(_LAYERINFO6, nBulkOffset) == 708);
static_assert(offsetof(_LAYERINFO6, Elements) == 720);
static_assert(sizeof(_LAYERDBINFO6) == 1300);

// Tells whether an entry holds data by its length. The display, blob, key list, string map and XML
// sections are tested by their count instead.
bool Present(const _FILEPTR_S& e) { return e.length > 0; }

}  // namespace

// Returns 1 on success, 0 on failure. Head and info block must be valid; most later sections are
// optional and skipped when unreadable. The layer is filled as reading goes on, so a late failure
// leaves it partly changed.
int KvtLayerOldIo::ReadVersion6(KvtLayer& layer, CFile* file, int* error, HxProgress* progress, int flags) {
  if (!file) return 0;
  try {
    const uint64_t base = file->GetPosition();
    // ReadVersion5 reads from the current position, so a failed prologue check has to leave the
    // file at base.
    if (!ReadSectionPrologueV6OrRewind(file, base, kObjectKindLayer)) {
      SetLayerError(error, KvtErrUnsupported);
      // The older readers report into a variable of their own, so the caller sees their code when
      // they fail too, and 0 when one of them succeeds.
      int older = 0;
      const int result = KvtLayerOldIo::ReadVersion5(layer, file, &older, progress, flags);
      SetLayerError(error, result ? 0 : older);
      return result;
    }
    _LAYERHEAD6 head;
    if (!DocReadExact(file, &head, sizeof head)) return SetLayerError(error, KvtErrRead), 0;
    if (head.nSize != static_cast<int32_t>(sizeof head)) return SetLayerError(error, KvtErrBadBlock), 0;
    StoredSettings(layer).lockFlags = head.nLockFlags;
    StoredSettings(layer).order = head.nOrder;
    std::u16string title;
    if (Present(head.fp[kLayerTitle]) && ReadFilePtrSStringV6(file, &head.fp[kLayerTitle], title, base, 0))
      StoredSettings(layer).title = title;

    _LAYERINFO6 info;
    if (!Present(head.fp[kLayerInfo]) || !ReadBlock(file, &head.fp[kLayerInfo], &info, sizeof info, 1, base, 0) ||
        info.nSize != static_cast<int32_t>(sizeof info))
      return SetLayerError(error, KvtErrBadBlock), 0;
    // Takes the frame into the layer; it must come before ReadElements, which converts the int32
    // steps through it.
    if (!KvtLayerFileIo::TakeFrameOptions(layer, info)) return SetLayerError(error, KvtErrBadBlock), 0;
    OldElementLayout layout;
    for (int i = 0; i < 6; ++i) {
      std::memcpy(&layout.count[i], info.Elements[i], 4);
      std::memcpy(&layout.offset[i], info.Elements[i] + 4, 8);
      if (layout.count[i] < 0 || layout.offset[i] < 0) return SetLayerError(error, KvtErrBadBlock), 0;
      // The sign is checked on the stored value, then the offset is made absolute, because
      // ReadElements knows nothing of the image start.
      layout.offset[i] += static_cast<int64_t>(base);
    }
    static const int kinds[5] = {KIND_NODE, KIND_ARC, KIND_POL, KIND_PNT, KIND_NRMPNT};
    // Counts are recorded for five of the six tables, whether or not elements are wanted. Unions,
    // the sixth, are added one at a time by ReadElements.
    for (int i = 0; i < 5; ++i) layer.SetStoredCount(kinds[i], layout.count[i]);
    layer.Update();
    layout.bulkOffset = static_cast<int64_t>(base) + info.nBulkOffset;
    layout.bulkSize = info.nBulkSize;
    if (info.nBulkOffset < 0) return SetLayerError(error, KvtErrBadBlock), 0;
    if ((flags & kLayerFileElements) && !KvtLayerOldIo::ReadElements(layer, file, layout, progress, error)) return 0;

    if ((flags & kLayerFileTables) && Present(head.fp[kLayerDbInfo])) {
      _LAYERDBINFO6 db;
      if (ReadBlock(file, &head.fp[kLayerDbInfo], &db, sizeof db, 1, base, 0) && db.nSize == sizeof db)
        for (int index = 0; index < 5; ++index) {
          const _FILEPTR_S& e = db.fp[index];
          KvtDb* table = StoredSettings(layer).DbTables().Get(index);
          // A table that is absent or whose bytes are not in the file is left out without failing
          // the layer.
          if (!table || !Present(e) || !DocSeekBlock(file, base, e.offset, static_cast<uint64_t>(e.length)))
            continue;
          int ignored = 0;
          table->ReadBinary(file, &ignored, nullptr);
          table->SetModified(FALSE);
          StoredSettings(layer).DbTables().SetTitleFixed(index, db.bTitleFixed[index]);
        }
      for (int kind = KIND_ARC; kind <= KIND_PNT; ++kind) SelectionToDb(layer, kind);
    }
    const _FILEPTR_S& disp = head.fp[kLayerDisp];
    if (disp.count > 0 && DocSeekBlock(file, base, disp.offset, 0))
      for (int i = 0; i < 2 * std::min(disp.count, 5); ++i) StoredSettings(layer).layerDisp.Read(static_cast<size_t>(i), file);
    if ((flags & kLayerFileBkImage) && Present(head.fp[kLayerBkInfo])) {
      uint8_t bk[144];
      LayerBkImage record;
      int32_t size = 0;
      // The comma expression fetches the size only after the block has been read, then compares
      // it.
      if (ReadBlock(file, &head.fp[kLayerBkInfo], bk, sizeof bk, 1, base, 0) && (std::memcpy(&size, bk, 4), size == 144)) {
        _FILEPTR_S e0;
        std::memcpy(&e0, bk + 16, sizeof e0);
        _FILEPTR_S e1;
        std::memcpy(&e1, bk + 32, sizeof e1);
        if (ReadFilePtrSObjectV6(file, &e0, &record, base, 0)) {
          // The record is set before the image is read, and only once it has arrived whole; a
          // failed read keeps the previous background.
          StoredSettings(layer).bkImage.SetRecord(record);
          if (record.bEmbedded && Present(e1) && DocSeekBlock(file, base, e1.offset, 0))
            KvtLayerFileIo::ReadEmbeddedImage(layer, file);
        }
      }
    }
    if (Present(head.fp[kLayerRender])) {
      uint8_t render[176];
      int32_t size = 0;
      if (ReadBlock(file, &head.fp[kLayerRender], render, sizeof render, 1, base, 0) &&
          (std::memcpy(&size, render, 4), size == 176))
        for (int index = 0; index < 4; ++index) {
          _FILEPTR_S e;
          // The entries follow a 16-byte start, so entry 3 begins at 16 + 48 = 64.
          std::memcpy(&e, render + 16 + 16 * index, sizeof e);
          if (!Present(e)) continue;
          LayerRenderNames& names = StoredSettings(layer).renderNames;
          // Begins with the present name, because the result of the read is not tested before the
          // name is set.
          std::u16string name = names[static_cast<size_t>(index)];
          ReadFilePtrSStringV6(file, &e, name, base, 0);
          names.Set(static_cast<size_t>(index), std::move(name));
        }
    }
    if (Present(head.fp[kLayerPath]))
      ReadFilePtrSStringV6(file, &head.fp[kLayerPath], StoredSettings(layer).pathName, base, 0);
    std::u16string memo;
    if (Present(head.fp[kLayerMemo]) && ReadFilePtrSStringV6(file, &head.fp[kLayerMemo], memo, base, 0) && !memo.empty())
      layer.SetKey(kLayerMemoKey, memo.c_str());
    if (Present(head.fp[kLayerScale])) {
      ScaleDispControl scale;
      if (ReadBlock(file, &head.fp[kLayerScale], &scale, sizeof scale, 1, base, 0))
        StoredSettings(layer).scaleDispControl = scale;
    }
    const _FILEPTR_S& fits = head.fp[kLayerSplines];
    // Both bits of 9 (1 and 8) must be set: flags of 8 alone skip the spline fits.
    if (Present(fits) && (flags & 9) == 9 && ElementTables(layer).splineFits &&
        DocSeekBlock(file, base, fits.offset, 0)) {
      ElementTables(layer).splineFits->ReadOld(file, fits.length, layer);
      ElementTables(layer).splineFits->PurgeStale();
    }
    if ((flags & kLayerFileSections) && head.fp[kLayerBlobs].count > 0)
      layer.ValueStores().Blobs().ReadBlobSectionV6(file, &head.fp[kLayerBlobs], base);
    if ((flags & kLayerFileSections) && head.fp[kLayerNamedBlobs].count > 0)
      layer.ValueStores().NamedBlobs().ReadNamedBlobSectionV6(file, &head.fp[kLayerNamedBlobs], base);
    // Unlike the blob and string map sections around it, the key list is read whatever the flags
    // say.
    if (head.fp[kLayerKeyList].count > 0) layer.KeyList().ReadKeyListSectionV6(file, &head.fp[kLayerKeyList], base);
    if ((flags & kLayerFileSections) && head.fp[kLayerStringMap].count > 0)
      layer.ValueStores().Strings().ReadStringMapSectionV6(file, &head.fp[kLayerStringMap], base);
    if (head.fp[kLayerXml].count > 0) {
      _FILEPTR xml;
      // The section reader takes the newer entry type, so the old 16-byte entry is converted
      // first.
      ConvertFilePtrS(&head.fp[kLayerXml], &xml);
      // release() hands the object over to the layer; nothing here deletes it.
      layer.SetXmlObject(KvtReadXmlObjectSection(file, &xml, base).release());
    }
  } catch (const CFileException&) {
    return SetLayerError(error, KvtErrRead), 0;
  }
  layer.Update();
  if (StoredSettings(layer).packOnLoad) LayerEditSteps::Pack(layer);
  // Comes after Update and Pack so that their changes do not leave a freshly loaded layer marked
  // as modified.
  layer.SetModified(FALSE);
  layer.SetLoadTime(layer.NowAsOleDate());
  layer.SetFormatVersion(600);
  return 1;
}
