// KvtLayer: duplication through the binary image. The source writes itself
// into a memory or temporary file and a new layer reads it back; for an
// empty copy the source hides its elements and records while it writes, and
// every state the write touches is put back afterwards.
#include <array>
#include <memory>
#include <vector>

#include "db/KvtDb.h"
#include "geom/KvtLayerCover.h"
#include "layer/LayerElementTables.h"
#include "layer/LayerStoredSettings.h"
#include "layer/io/FileIo.h"
#include "layer/KvtLayerServices.h"
#include "layer/LayerCoverAdapter.h"
#include "layer/io/LayerFiles.h"
#include "layer/topology/Topology.h"
#include "util/HxFile.h"
#include "util/HxFileBase.h"
#include "util/HxFormat.h"
#include "util/HxLog.h"
#include "util/HxMemFile.h"
#include "util/HxOpenFile.h"
#include "util/HxPath.h"
#include "util/HxWideText.h"

namespace {

// Whether another layer of the same project has this path.
bool PathInUse(const KvtLayer& source, const std::u16string& path) {
  if (!source.GetMgr()) return false;
  std::vector<KvtLayer*> layers;
  KvtLayer::GetAllLayers(layers);
  for (const KvtLayer* layer : layers) {
    if (layer->GetMgr() != source.GetMgr()) continue;
    const std::u16string other = layer->GetPathName();
    if (!other.empty() && HxEqualsNoCase(other, path)) return true;
  }
  return false;
}

std::u16string AddTilde(const std::u16string& path) {
  HxPathParts parts(path.c_str());
  return HxFormat(u"%s%s%s~%s", parts.Drive(), parts.Folder(), parts.Name(), parts.Extension());
}

// The polygons of a compact copy built again from its arcs; those whose
// label point lies in no selected, non-excluded polygon of `source` are
// excluded (flags 8).
void RebuildCompactPolygons(KvtLayer& copy, KvtLayer& source) {
  if (!copy.AnyPolygon() || copy.GetPolType() != 0 || source.GetPolType() != 0) return;
  _POLBUILDSTAT stat{};
  BuildPolygons(copy, 0, 1, 1, &stat, 0x4C000001, nullptr);
  LayerCoverAdapter adapter(source);
  KvtLayerCoverQuad cover;
  cover.BuildPolygons(&adapter, 0);
  // 1 when the source polygon holding the point is excluded or not
  // selected; none holding it: `none`.
  auto outside = [&](const _FPOINT& p, int none) {
    const _POL* s = source.GetPol(cover.IsReady() ? cover.SearchPoint(p, 0) : 0, 0);
    if (!s) return none;
    return (s->Flag & 8) || !(s->Flag & 1) ? 1 : 0;
  };
  for (int i = 1; i <= copy.GetTableCount(KIND_POL); ++i) {
    _POL* p = copy.GetPol(i, 0);
    if (!p) continue;
    if (p->CP.z > 0 && outside(p->CP, 1)) p->Flag = 8;
    for (int k = 0; k < p->nPCH; ++k) {
      _POL* c = copy.GetPol(p->PCH[k], 0);
      if (!c || (c->Flag & 8)) continue;
      if (!(c->CP.z > 0)) {
        _FPOINT at;
        if (GetPolInnerPoint(copy, p->PCH[k], at, 0, 0)) c->CP = _FPOINT(at.x, at.y, 1.0);
      }
      if (c->CP.z > 0 && outside(c->CP, 0)) c->Flag = 8;
    }
  }
}

}  // namespace

// What writing an empty copy hides in the source, put back afterwards.
struct KvtLayerDupState {
  int modified = 0;
  int64_t serial = 0;
  std::array<int, 10> counts{};
  std::array<int, 5> records{};
  std::array<BOOL, 5> tableModified{};
  std::unique_ptr<LayerBkImageObject> image;
  std::vector<BYTE> stored;
  LayerBkImage record;
};

KvtLayer* KvtLayerFileIo::DupThroughFile(KvtLayer& layer, int flags, CFile* file) {
  if ((flags & KvtLayer::kDupModeMask) == KvtLayer::kDupCompact) return layer.CopyCompact();
  if (!file) return nullptr;
  const int mode = flags & KvtLayer::kDupModeMask;
  KvtLayerDupState saved;
  saved.modified = layer.IsModified();
  saved.serial = StoredSettings(layer).changeSerial;
  saved.counts = {ElementTables(layer).nodes.count,     ElementTables(layer).arcs.count,
                  ElementTables(layer).pols.count,      ElementTables(layer).pnts.count,
                  ElementTables(layer).nrmPnts.count,   ElementTables(layer).mesh.count,
                  ElementTables(layer).unions[0].count, ElementTables(layer).unions[1].count,
                  ElementTables(layer).unions[2].count, ElementTables(layer).unions[3].count};
  for (int i = 0; i < 5; ++i) {
    const KvtDb* table = StoredSettings(layer).dbTables.Get(i);
    saved.records[i] = table ? table->GetRecordCount() : 0;
    // The image writer clears the tables' flags: a change only a table holds must survive.
    saved.tableModified[i] = table ? table->IsModified() : FALSE;
  }
  saved.record = StoredSettings(layer).bkImage;
  const bool hideImage = mode == KvtLayer::kDupEmpty || (flags & KvtLayer::kDupNoBkImage);
  if (mode == KvtLayer::kDupEmpty) {
    ElementTables(layer).nodes.count = ElementTables(layer).arcs.count = ElementTables(layer).pols.count =
        ElementTables(layer).pnts.count = ElementTables(layer).nrmPnts.count = ElementTables(layer).mesh.count = 0;
    for (auto& u : ElementTables(layer).unions) u.count = 0;
    for (KvtDb* table : StoredSettings(layer).dbTables.All())
      if (table) table->SetRecordCount(0);
  }
  if (hideImage) {
    saved.image = std::move(StoredSettings(layer).bkImageObject);
    saved.stored = std::move(StoredSettings(layer).bkImageStored);
    StoredSettings(layer).bkImageStored.clear();
    StoredSettings(layer).bkImage.Reset();
  }

  std::unique_ptr<KvtLayer> copy;
  int read = 0;
  if (WriteBinary(layer, file, nullptr, nullptr)) {
    copy = std::make_unique<KvtLayer>();
    try {
      file->SeekToBegin();
      if (flags & KvtLayer::kDupNoPackOnLoad) StoredSettings(*copy).packOnLoad = 0;
      read = ReadBinary(*copy, file, nullptr, nullptr);
    } catch (const CFileException&) {
      read = 0;
    }
  }

  ElementTables(layer).nodes.count = saved.counts[0];
  ElementTables(layer).arcs.count = saved.counts[1];
  ElementTables(layer).pols.count = saved.counts[2];
  ElementTables(layer).pnts.count = saved.counts[3];
  ElementTables(layer).nrmPnts.count = saved.counts[4];
  ElementTables(layer).mesh.count = saved.counts[5];
  for (int i = 0; i < 4; ++i) ElementTables(layer).unions[i].count = saved.counts[6 + i];
  if (mode == KvtLayer::kDupEmpty)
    for (int i = 0; i < 5; ++i)
      if (KvtDb* table = StoredSettings(layer).dbTables.Get(i)) table->SetRecordCount(saved.records[i]);
  if (hideImage) {
    StoredSettings(layer).bkImageObject = std::move(saved.image);
    StoredSettings(layer).bkImageStored = std::move(saved.stored);
    StoredSettings(layer).bkImage = saved.record;
  }
  layer.SetModified(saved.modified);
  for (int i = 0; i < 5; ++i)
    if (KvtDb* table = StoredSettings(layer).dbTables.Get(i); table && table->IsModified() != saved.tableModified[i])
      table->SetModified(saved.tableModified[i]);
  StoredSettings(layer).changeSerial = saved.serial;

  if (!read) return nullptr;
  copy->SetTitle((flags & KvtLayer::kDupKeepTitle) ? copy->GetTitle() : copy->GetTitle() + u" (Dup)");
  std::u16string path = copy->GetPathName();
  if (!path.empty()) {
    path = AddTilde(path);
    while (PathInUse(layer, path)) path = AddTilde(path);
    copy->SetPathName(path);
  }
  copy->SetUntitled(layer.IsUntitled());
  copy->RefreshTables(0xFFFF);
  return copy.release();
}

KvtLayer* Dup(KvtLayer& layer, int flags) {
  LoadDeferred(layer, 0, nullptr);
  const int mode = flags & KvtLayer::kDupModeMask;
  if (mode == KvtLayer::kDupCompact) {
    KvtLayer* copy = layer.CopyCompact();
    if ((flags & KvtLayer::kDupRebuildPolygons) && copy) RebuildCompactPolygons(*copy, layer);
    return copy;
  }
  if (mode == KvtLayer::kDupEmpty) {
    HxMemFile memory;
    if (KvtLayer* copy = KvtLayerFileIo::DupThroughFile(layer, flags, &memory)) return copy;
  }
  if (std::unique_ptr<HxFile> temp{HxCreateTempHxFile(2)}) {
    KvtLayer* copy = KvtLayerFileIo::DupThroughFile(layer, flags, temp.get());
    try {
      temp->Close();
    } catch (const CFileException&) {
    }
    if (copy) return copy;
  }
  {
    HxMemFile memory;
    if (KvtLayer* copy = KvtLayerFileIo::DupThroughFile(layer, flags, &memory)) return copy;
  }
  HxLogPrint(u"KvtLayer::Dup(%s) failed [HxMemFile]", layer.GetTitle().c_str());
  return nullptr;
}
