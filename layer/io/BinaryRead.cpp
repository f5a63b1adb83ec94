// KvtLayer: reading the binary layer image. An image whose header is not a
// current layer header goes to the readers of the older forms. A layer-server
// block is kept (host, port, layer name); the layer's content then comes
// from the server through the layer services, or, in an image that also
// stores elements, from the image.
#include <cstring>
#include <memory>

#include "db/KvtDb.h"
#include "db/io/KvtDbFileLoad.h"
#include "db/io/KvtDbFileParts.h"
#include "doc/BlockFile.h"
#include "doc/KvtAccess.h"
#include "doc/KvtKeyList.h"
#include "doc/KvtValueStores.h"
#include "doc/ObjectFileHeader.h"
#include "layer/LayerElementTables.h"
#include "layer/LayerStoredSettings.h"
#include "layer/edit/EditSteps.h"
#include "layer/io/FileIo.h"
#include "layer/KvtLayerServices.h"
#include "layer/SplineFitMap.h"
#include "layer/io/LayerFiles.h"
#include "layer/search/SelectionTables.h"
#include "util/HxFileBase.h"
#include "util/HxMemFile.h"
#include "util/HxProgress.h"
#include "util/HxXmlObject.h"

bool LayerReadFixed(CFile* file, uint64_t base, const _FILEPTR& e, void* block, uint64_t size) {
  std::memset(block, 0, size);
  if (!DocSeekBlock(file, base, e.offset, size)) return false;
  return DocReadExact(file, block, size);
}

bool KvtLayerFileIo::SetOptions(KvtLayer& layer, const _LAYERINFO& info) {
  if (!TakeFrameOptions(layer, info)) return false;
  StoredSettings(layer).layerFlag = info.LayerFlag;
  static const int kinds[9] = {KIND_NODE, KIND_ARC, KIND_POL, KIND_PNT, KIND_NRMPNT,
                               KIND_UNION_NODE, KIND_UNION_ARC, KIND_UNION_POL, KIND_UNION_PNT};
  for (int i = 0; i < 9; ++i) layer.SetStoredCount(kinds[i], info.fp[i].count > 0 ? info.fp[i].count : 0);
  return true;
}

void KvtLayerFileIo::ReadTables(KvtLayer& layer, CFile* file, uint64_t base, const _FILEPTR& entry, int flags) {
  _LAYERDBINFO block;
  const int mode = (flags & kLayerFileTables) ? -1 : -2;
  if (LayerReadFixed(file, base, entry, &block, sizeof block) && block.nSize == sizeof block) {
    for (int index = 0; index < 5; ++index) {
      const _FILEPTR& e = block.fp[index];
      if (e.length <= 0 || !DocSeekBlock(file, base, e.offset, static_cast<uint64_t>(e.length))) continue;
      KvtDb* table = StoredSettings(layer).DbTables().Get(index);
      if (!table) continue;
      int ignored = 0;
      table->ReadNdv(file, &ignored, nullptr, mode);
      table->SetModified(FALSE);
      StoredSettings(layer).DbTables().SetTitleFixed(index, block.bTitleFixed[index]);
    }
  }
  for (int kind = KIND_ARC; kind <= KIND_PNT; ++kind) SelectionToDb(layer, kind);
}

void KvtLayerFileIo::CopyEmptyTables(KvtLayer& layer, const KvtLayer& source) {
  for (int index = 0; index < 5; ++index) {
    // A table nobody asked for is copied as a new one would be.
    std::unique_ptr<KvtDb> unmade;
    KvtDb* from = StoredSettings(source).DbTables().Peek(index);
    if (!from) from = (unmade = StoredSettings(source).MadeDbTables().MakeDetached(index)).get();
    KvtDb* table = from ? StoredSettings(layer).DbTables().Get(index) : nullptr;
    if (!table) continue;
    if (!CopyStructureInto(*table, *from)) {
      HxMemFile image;
      int ignored = 0;
      if (from->WriteNdv(&image, &ignored, nullptr, kNdvWriteAll | kNdvFlagAside | kNdvFlagRowZeroOnly)) {
        image.SeekToBegin();
        table->ReadNdv(&image, &ignored, nullptr, -1);
      }
    }
    table->SetModified(FALSE);
    StoredSettings(layer).DbTables().SetTitleFixed(index, StoredSettings(source).DbTables().IsTitleFixed(index));
  }
  for (int kind = KIND_ARC; kind <= KIND_PNT; ++kind) SelectionToDb(layer, kind);
}

int KvtLayerFileIo::ReadLayerData(KvtLayer& layer, CFile* file, int* error, HxProgress* progress, int flags,
                                  const KvtLayer* tablesOf) {
  if (!file) return 0;
  try {
    const uint64_t base = file->GetPosition();
    ObjectFileHeader header;
    int headerError = 0;
    if (!header.Read(file, &headerError) || header.m_nKind != kObjectKindLayer ||
        header.m_nVersion < ObjectFileHeader::kVersion) {
      SetLayerError(error, KvtErrUnsupported);
      file->Seek(static_cast<int64_t>(base), CFile::begin);
      int older = 0;
      const int result = KvtLayerOldIo::ReadVersion6(layer, file, &older, progress, flags);
      SetLayerError(error, result ? 0 : older);
      return result;
    }
    _LAYERHEAD head;
    if (!DocReadExact(file, &head, sizeof head)) return SetLayerError(error, KvtErrRead), 0;
    if (head.nSize != static_cast<int32_t>(sizeof head)) return SetLayerError(error, KvtErrBadBlock), 0;
    StoredSettings(layer).lockFlags = head.nLockFlags;
    StoredSettings(layer).order = head.nOrder;
    StoredSettings(layer).multiUser.SetMultiUserFlag(head.nMultiUser);
    StoredSettings(layer).multiUser.SetSharedFlag(head.bShared);
    std::u16string title;
    if (ReadFilePtrString(file, &head.fp[kLayerTitle], title, base, 0)) StoredSettings(layer).title = title;
    if (progress && !title.empty()) progress->SetText(title);

    if (head.fp[kLayerServer].count > 0 && KvtLayerFileIo::ReadServer(layer, file, base, head.fp[kLayerServer]) &&
        head.fp[kLayerInfo].length < 1) {
      // The image of a server-bound layer holds the binding alone.
      const int loaded = KvtLayerGetServices().LoadFromServer(layer);
      layer.SetModified(FALSE);
      layer.SetLoadTime(KvtBase::NowAsOleDate());
      return loaded;
    }

    _LAYERINFO info;
    if (head.fp[kLayerInfo].length < 1 ||
        !ReadFilePtrBlock(file, &head.fp[kLayerInfo], &info, sizeof info, 1, base, 0) ||
        info.nSize != static_cast<int32_t>(sizeof info))
      return SetLayerError(error, KvtErrBadBlock), 0;
    if (!KvtLayerFileIo::SetOptions(layer, info)) return SetLayerError(error, KvtErrBadBlock), 0;

    if ((flags & kLayerFileElements) && !KvtLayerFileIo::ReadElements(layer, file, base, info, progress, error))
      return 0;
    if (head.fp[kLayerDbInfo].length > 0)
      KvtLayerFileIo::ReadTables(layer, file, base, head.fp[kLayerDbInfo], flags);
    else if (tablesOf)
      KvtLayerFileIo::CopyEmptyTables(layer, *tablesOf);

    const _FILEPTR& disp = head.fp[kLayerDisp];
    if (disp.count > 0 && DocSeekBlock(file, base, disp.offset, 0)) {
      const int n = std::min(disp.count, 5);
      for (int i = 0; i < 2 * n; ++i) StoredSettings(layer).layerDisp.Read(static_cast<size_t>(i), file);
    }
    if (head.fp[kLayerBkInfo].length > 0 && (flags & kLayerFileBkImage))
      KvtLayerFileIo::ReadBkInfo(layer, file, base, head.fp[kLayerBkInfo]);
    if (head.fp[kLayerRender].length > 0) {
      _LAYERRENDER render;
      if (LayerReadFixed(file, base, head.fp[kLayerRender], &render, sizeof render) && render.nSize == sizeof render)
        for (size_t index = 0; index < LayerRenderNames::kCount; ++index) {
          LayerRenderNames& names = StoredSettings(layer).renderNames;
          std::u16string name = names[index];
          ReadFilePtrString(file, &render.fp[index], name, base, 0);
          names.Set(index, std::move(name));
        }
    }
    if (head.fp[kLayerPath].length > 0)
      ReadFilePtrString(file, &head.fp[kLayerPath], StoredSettings(layer).pathName, base, 0);
    if (head.fp[kLayerMemo].length > 0) {
      std::u16string memo;
      if (ReadFilePtrString(file, &head.fp[kLayerMemo], memo, base, 0))
        layer.SetKey(kLayerMemoKey, memo.empty() ? nullptr : memo.c_str());
    }
    ScaleDispControl scale;
    if (!ReadFilePtrBlock(file, &head.fp[kLayerScale], &scale, sizeof scale, 1, base, 0)) scale = ScaleDispControl{};
    StoredSettings(layer).scaleDispControl = scale;

    const _FILEPTR& fits = head.fp[kLayerSplines];
    if (fits.length > 0 && fits.count > 0 && LayerFileHasSplines(flags) && ElementTables(layer).splineFits &&
        DocSeekBlock(file, base, fits.offset, 0)) {
      ElementTables(layer).splineFits->Read(file, fits.length);
      ElementTables(layer).splineFits->PurgeStale();
    }

    if ((flags & kLayerFileSections) && head.fp[kLayerBlobs].count > 0)
      layer.ValueStores().Blobs().ReadBlobSection(file, &head.fp[kLayerBlobs], base);
    if ((flags & kLayerFileSections) && head.fp[kLayerNamedBlobs].count > 0)
      layer.ValueStores().NamedBlobs().ReadNamedBlobSection(file, &head.fp[kLayerNamedBlobs], base);
    if (head.fp[kLayerKeyList].count > 0) layer.KeyList().ReadKeyListSection(file, &head.fp[kLayerKeyList], base);
    if ((flags & kLayerFileSections) && head.fp[kLayerStringMap].count > 0)
      layer.ValueStores().Strings().ReadStringMapSection(file, &head.fp[kLayerStringMap], base);
    if (head.fp[kLayerXml].count > 0)
      layer.SetXmlObject(KvtReadXmlObjectSection(file, &head.fp[kLayerXml], base).release());

    if (head.fp[kLayerMesh].count > 0) {
      _LAYERBLOCK176 mesh;
      LayerReadFixed(file, base, head.fp[kLayerMesh], &mesh, sizeof mesh);
      const int n = mesh.nValue[2];
      const int64_t room = LayerFileBytesAfter(file, base, head.fp[kLayerMesh].offset + sizeof mesh);
      const int64_t bytes = static_cast<int64_t>(n) * static_cast<int64_t>(sizeof(_MESHCELL));
      if (n > 0 && room >= 0 && bytes <= room) {
        ElementTables(layer).mesh.Free();
        if (ElementTables(layer).mesh.Grow(n + 3) &&
            DocReadExact(file, ElementTables(layer).mesh.rec + 1, static_cast<uint64_t>(bytes))) {
          ElementTables(layer).mesh.count = n;
          ElementTables(layer).meshColumns = mesh.nValue[0];
          ElementTables(layer).meshRows = mesh.nValue[1];
        }
      }
    }
    if (head.fp[kLayerAccess].count > 0) KvtReadAccessSection(layer, file, &head.fp[kLayerAccess], base);
    if (head.fp[kLayerTransaction].count > 0) {
      _LAYERTSINFO ts;
      LayerReadFixed(file, base, head.fp[kLayerTransaction], &ts, sizeof ts);
      if (ts.nSize == static_cast<int32_t>(sizeof ts)) KvtLayerFileIo::SetTransaction(layer, ts);
    }
  } catch (const CFileException&) {
    return SetLayerError(error, KvtErrRead), 0;
  } catch (const CMemoryException&) {
    return SetLayerError(error, KvtErrRead), 0;
  }
  layer.Update();
  if (StoredSettings(layer).packOnLoad) LayerEditSteps::Pack(layer);
  layer.SetModified(FALSE);
  layer.SetLoadTime(KvtBase::NowAsOleDate());
  return 1;
}

BOOL ReadBinary(KvtLayer& layer, CFile* file, int* error, HxProgress* progress) {
  if (!file) return FALSE;
  const uint64_t at = file->GetPosition();
  const int result = KvtLayerFileIo::ReadLayerData(layer, file, error, progress, -1);
  if (result) {
    layer.SetLoadTime(KvtBase::NowAsOleDate());
  } else {
    try {
      file->Seek(static_cast<int64_t>(at), CFile::begin);
    } catch (const CFileException&) {
    }
  }
  return result;
}

int ReadInfo(KvtLayer& layer, CFile* file, int* error) {
  const int result = KvtLayerFileIo::ReadLayerData(layer, file, error, nullptr, 0);
  layer.SetKeyInt(u"@ReadInfo", 1);
  return result;
}
