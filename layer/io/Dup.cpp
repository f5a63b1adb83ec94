// KvtLayer: duplication through the binary image. The source's image for a
// copy goes into a memory file (a temporary file when memory fails) and a new
// layer reads it back. Writing that image only reads the source: an empty
// copy's image leaves the elements, mesh cells and table rows out, and
// nothing of the source (counts, flags, serial, image) changes meanwhile,
// so that several threads may copy one layer at once.
#include <memory>
#include <utility>
#include <vector>

#include "db/KvtDb.h"
#include "geom/KvtLayerCover.h"
#include "layer/LayerElementTables.h"
#include "layer/LayerStoredSettings.h"
#include "layer/edit/EditSteps.h"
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

// The image bits of a copy's image for Dup's flags.
unsigned CopyImageFlags(int flags) {
  unsigned image = kLayerFileForCopy;
  // An empty copy's tables are copied beside the image (CopyEmptyTables).
  if ((flags & KvtLayer::kDupModeMask) == KvtLayer::kDupEmpty) return image | kLayerFileNoRecords | kLayerFileSections;
  image |= 255;
  if (flags & KvtLayer::kDupNoBkImage) image &= ~static_cast<unsigned>(kLayerFileBkImage);
  return image;
}

KvtLayer* KvtLayerFileIo::DupThroughFile(const KvtLayer& layer, int flags, CFile* file, const LayerCopyKeep* keep) {
  // The compact copy is Dup's own (it reads the selection, not an image).
  if (!file || (flags & KvtLayer::kDupModeMask) == KvtLayer::kDupCompact) return nullptr;
  std::unique_ptr<KvtLayer> copy;
  int read = 0;
  if (WriteImage(layer, file, nullptr, nullptr, CopyImageFlags(flags), keep)) {
    copy = std::make_unique<KvtLayer>();
    try {
      file->SeekToBegin();
      if (flags & KvtLayer::kDupNoPackOnLoad) StoredSettings(*copy).packOnLoad = 0;
      const bool empty = (flags & KvtLayer::kDupModeMask) == KvtLayer::kDupEmpty;
      read = ReadLayerData(*copy, file, nullptr, nullptr, -1, empty ? &layer : nullptr);
      if (read) copy->SetLoadTime(KvtBase::NowAsOleDate());
    } catch (const CFileException&) {
      read = 0;
    }
  }
  if (!read) return nullptr;
  copy->SetTitle((flags & KvtLayer::kDupKeepTitle) ? copy->GetTitle() : copy->GetTitle() + u" (Dup)");
  // A copy is a document of its own: it never merges into the source's shared file.
  copy->SetMultiUserFlag(0);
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

namespace {

KvtLayer* DupThroughImage(const KvtLayer& layer, int flags, const LayerCopyKeep* keep) {
  // A deferred layer is loaded first, which only the non-const form can do.
  if (layer.GetLoadState() == 1 || (flags & KvtLayer::kDupModeMask) == KvtLayer::kDupCompact) return nullptr;
  {
    HxMemFile memory;
    if (KvtLayer* copy = KvtLayerFileIo::DupThroughFile(layer, flags, &memory, keep)) return copy;
  }
  // A layer too large for memory twice over goes through a temporary file.
  if (std::unique_ptr<HxFile> temp{HxCreateTempHxFile(2)}) {
    KvtLayer* copy = KvtLayerFileIo::DupThroughFile(layer, flags, temp.get(), keep);
    try {
      temp->Close();
    } catch (const CFileException&) {
    }
    if (copy) return copy;
  }
  HxLogPrint(u"KvtLayer::Dup(%s) failed [HxMemFile]", layer.GetTitle().c_str());
  return nullptr;
}

}  // namespace

KvtLayer* Dup(const KvtLayer& layer, int flags) { return DupThroughImage(layer, flags, nullptr); }

KvtLayer* DupKeeping(const KvtLayer& layer, const LayerCopyKeep& keep) {
  return DupThroughImage(layer, KvtLayer::kDupWhole, &keep);
}

KvtLayer* Dup(KvtLayer& layer, int flags) {
  LoadDeferred(layer, 0, nullptr);
  if ((flags & KvtLayer::kDupModeMask) == KvtLayer::kDupCompact) {
    KvtLayer* copy = LayerEditSteps::CopyCompact(layer);
    if ((flags & KvtLayer::kDupRebuildPolygons) && copy) RebuildCompactPolygons(*copy, layer);
    return copy;
  }
  return Dup(std::as_const(layer), flags);
}

std::unique_ptr<KvtLayer> DupToWorkOn(KvtLayer& layer) {
  if (layer.GetLoadState() == 1) LoadDeferred(layer, 0, nullptr);
  return std::unique_ptr<KvtLayer>(
      Dup(std::as_const(layer), KvtLayer::kDupWhole | KvtLayer::kDupNoPackOnLoad | KvtLayer::kDupKeepTitle));
}
