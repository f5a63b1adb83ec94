// KvtLayer: writing the binary layer image. The head block goes first as a
// placeholder and is written again at its place when every entry is known;
// offsets count from the image's base (the header's first byte).
#include <cstring>

#include "db/KvtDb.h"
#include "doc/BlockFile.h"
#include "doc/KvtAccess.h"
#include "doc/KvtKeyList.h"
#include "doc/KvtValueStores.h"
#include "doc/ObjectFileHeader.h"
#include "layer/KvtLayerFileIo.h"
#include "util/HxFileBase.h"
#include "util/HxProgress.h"

namespace {

const std::string kNoKey;
thread_local int64_t t_pinnedTime = 0;

void Put(CFile* file, const void* data, uint64_t bytes) { DocWriteBytes(file, data, bytes, 0, kNoKey); }

// Writes `data` again at base + offset and returns to the end of the file.
void Rewrite(CFile* file, uint64_t at, const void* data, uint64_t bytes) {
  const uint64_t end = file->GetPosition();
  file->Seek(static_cast<int64_t>(at), CFile::begin);
  Put(file, data, bytes);
  file->Seek(static_cast<int64_t>(end), CFile::begin);
}

_FILEPTR EntryAt(CFile* file, uint64_t base, int32_t count, int64_t length) {
  _FILEPTR e{};
  e.count = count;
  e.length = length;
  e.offset = static_cast<int64_t>(file->GetPosition() - base);
  return e;
}

}  // namespace

void KvtLayerPinWriteTime(int64_t seconds) { t_pinnedTime = seconds; }

void KvtLayerFileIo::GetOptions(const KvtLayer& layer, _LAYERINFO& info) {
  info.nSize = sizeof(_LAYERINFO);
  std::memcpy(&info.Coord, &layer.Info(), sizeof info.Coord);
  info.PolType = static_cast<uint8_t>(layer.PolType);
  info.PolCPosType = static_cast<uint8_t>(layer.PolCPosType);
  info.DataMode = 1;
  info.LayerFlag = static_cast<uint8_t>(layer.m_nLayerFlag);
  info.PolFillLevel = layer.PolFillLevel;
  info.NoTextAlign = static_cast<uint8_t>(layer.NoTextAlign);
  info.TextInScreen = static_cast<uint8_t>(layer.TextInScreen);
  info.NoAttrInq = static_cast<uint8_t>(layer.NoAttrInq);
  info.QDisp = static_cast<uint8_t>((layer.NoQDisp ? 1 : 0) | (layer.NoQDispBk ? 2 : 0));
}

void KvtLayerFileIo::WriteTables(KvtLayer& layer, CFile* file, uint64_t base, _FILEPTR& entry, int* error,
                                 HxProgress* progress, int& failed) {
  const KvtLayerDbFileHooks& hooks = KvtLayerGetDbFileHooks();
  failed = 0;
  if (!hooks.write) return;  // no table-file code: the image carries no tables
  _LAYERDBINFO block{};
  block.nSize = sizeof block;
  const uint64_t at = file->GetPosition();
  entry = EntryAt(file, base, 5, sizeof block);
  Put(file, &block, sizeof block);
  for (int index = 0; index < 5; ++index) {
    KvtDb* table = layer.m_pDb[index];
    if (!table) continue;
    const uint64_t start = file->GetPosition();
    const BOOL ok = hooks.write(*table, file, error, progress);
    const uint64_t end = file->GetPosition();
    block.fp[index].count = table->GetRecordCount();
    block.fp[index].length = static_cast<int64_t>(end - start);
    block.fp[index].offset = static_cast<int64_t>(start - base);
    table->SetModified(FALSE);
    block.bTitleFixed[index] = layer.m_bDbTitleFixed[index];
    if (!ok) {
      failed = 1;
      return;
    }
  }
  Rewrite(file, at, &block, sizeof block);
}

int KvtLayer::WriteLayerData(CFile* file, int* error, HxProgress* progress, unsigned flags) {
  if (!file) return 0;
  try {
    const uint64_t base = file->GetPosition();
    ObjectFileHeader header(kObjectKindLayer);
    if (t_pinnedTime) header.PinWriteTime(t_pinnedTime);
    if (!header.Write(file)) {
      SetLayerError(error, KvtErrWriteTable);
      return 0;
    }
    _LAYERHEAD head{};
    head.nSize = sizeof head;
    head.nId = GetId();
    head.nLockFlags = GetLockFlags();
    head.nOrder = m_nOrder;
    const uint64_t headAt = file->GetPosition();
    Put(file, &head, sizeof head);
    WriteFilePtrString(file, &head.fp[kLayerTitle], GetTitle(), base, 0);

    _LAYERINFO info{};
    KvtLayerFileIo::GetOptions(*this, info);
    const uint64_t infoAt = file->GetPosition();
    head.fp[kLayerInfo] = EntryAt(file, base, 1, sizeof info);
    Put(file, &info, sizeof info);
    if (flags & kLayerFileElements) {
      if (!KvtLayerFileIo::WriteElements(*this, file, base, info, progress, error)) return 0;
      Rewrite(file, infoAt, &info, sizeof info);
    }

    if (flags & kLayerFileTables) {
      int failed = 0;
      KvtLayerFileIo::WriteTables(*this, file, base, head.fp[kLayerDbInfo], error, progress, failed);
      if (failed) return 0;
    }

    head.fp[kLayerDisp] = EntryAt(file, base, 5, 0);
    const uint64_t dispAt = file->GetPosition();
    for (LayerDisp& d : m_LayerDisp) d.Write(file);
    head.fp[kLayerDisp].length = static_cast<int64_t>(file->GetPosition() - dispAt);

    if (flags & kLayerFileBkImage) {
      _LAYERBLOCK176 bk{};
      bk.nSize = sizeof bk;
      const uint64_t at = file->GetPosition();
      head.fp[kLayerBkInfo] = EntryAt(file, base, 1, sizeof bk);
      Put(file, &bk, sizeof bk);
      // The background image itself is kept as its file; the record names it.
      WriteFilePtrObject(file, &bk.fp[0], &m_BkImage, base, 0);
      Rewrite(file, at, &bk, sizeof bk);
    }

    _LAYERRENDER render{};
    render.nSize = sizeof render;
    const uint64_t renderAt = file->GetPosition();
    head.fp[kLayerRender] = EntryAt(file, base, 5, sizeof render);
    Put(file, &render, sizeof render);
    for (int index = 0; index < 5; ++index) WriteFilePtrString(file, &render.fp[index], m_strRender[index], base, 0);
    Rewrite(file, renderAt, &render, sizeof render);

    WriteFilePtrString(file, &head.fp[kLayerPath], GetPathNameRaw(), base, 0);
    WriteFilePtrBlock(file, &head.fp[kLayerScale], &m_ScaleDispControl, sizeof m_ScaleDispControl, 1, base, 0);

    if (flags & kLayerFileSections) {
      ValueStores().Blobs().WriteBlobSection(file, &head.fp[kLayerBlobs], base);
      ValueStores().NamedBlobs().WriteNamedBlobSection(file, &head.fp[kLayerNamedBlobs], base);
    }
    if (KeyList().GetCount() > 0) KeyList().WriteKeyListSection(file, &head.fp[kLayerKeyList], base);
    if (flags & kLayerFileSections) ValueStores().Strings().WriteStringMapSection(file, &head.fp[kLayerStringMap], base);
    if (GetXmlObject()) KvtWriteXmlObjectSection(GetXmlObject(), file, &head.fp[kLayerXml], base);

    if (AnyMeshCell()) {
      _LAYERBLOCK176 mesh{};
      mesh.nSize = sizeof mesh;
      mesh.nValue[0] = m_nMeshColumns;
      mesh.nValue[1] = m_nMeshRows;
      mesh.nValue[2] = m_Mesh.count;
      head.fp[kLayerMesh] = EntryAt(file, base, 1, sizeof mesh);
      Put(file, &mesh, sizeof mesh);
      Put(file, m_Mesh.rec + 1, static_cast<uint64_t>(m_Mesh.count) * sizeof(_MESHCELL));
    }
    KvtWriteAccessSection(*this, file, &head.fp[kLayerAccess], base);

    Rewrite(file, headAt, &head, sizeof head);
  } catch (const CFileException&) {
    SetLayerError(error, KvtErrWriteTable);
    return 0;
  } catch (const CMemoryException&) {
    SetLayerError(error, KvtErrWriteTable);
    return 0;
  }
  SetModified(FALSE);
  SetSaveTime(NowAsOleDate());
  return 1;
}

BOOL KvtLayer::WriteBinary(CFile* file, int* error, HxProgress* progress) {
  return WriteLayerData(file, error, progress, 255);
}

int KvtLayer::WriteInfo(CFile* file, int* error) { return WriteLayerData(file, error, nullptr, 0); }
