// KvtLayer: duplication through the binary image. The source writes itself
// into a memory or temporary file and a new layer reads it back; for an
// empty copy the source hides its elements and records while it writes, and
// every state the write touches is put back afterwards.
#include <array>
#include <memory>
#include <vector>

#include "db/KvtDb.h"
#include "geom/KvtLayerCover.h"
#include "layer/io/FileIo.h"
#include "layer/KvtLayerServices.h"
#include "layer/LayerCoverAdapter.h"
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

KvtLayer* KvtLayer::DupThroughFile(int flags, CFile* file) {
  if ((flags & kDupModeMask) == kDupCompact) return CopyCompact();
  if (!file) return nullptr;
  const int mode = flags & kDupModeMask;
  KvtLayerDupState saved;
  saved.modified = IsModified();
  saved.serial = m_nChangeSerial;
  saved.counts = {m_Nodes.count, m_Arcs.count, m_Pols.count, m_Pnts.count, m_NrmPnts.count, m_Mesh.count,
                  m_Unions[0].count, m_Unions[1].count, m_Unions[2].count, m_Unions[3].count};
  for (int i = 0; i < 5; ++i) {
    const KvtDb* table = m_Tables.Get(i);
    saved.records[i] = table ? table->GetRecordCount() : 0;
    // The image writer clears the tables' flags: a change only a table holds must survive.
    saved.tableModified[i] = table ? table->IsModified() : FALSE;
  }
  saved.record = m_BkImage;
  const bool hideImage = mode == kDupEmpty || (flags & kDupNoBkImage);
  if (mode == kDupEmpty) {
    m_Nodes.count = m_Arcs.count = m_Pols.count = m_Pnts.count = m_NrmPnts.count = m_Mesh.count = 0;
    for (auto& u : m_Unions) u.count = 0;
    for (KvtDb* table : m_Tables.All())
      if (table) table->SetRecordCount(0);
  }
  if (hideImage) {
    saved.image = std::move(m_pBkImage);
    saved.stored = std::move(m_BkImageStored);
    m_BkImageStored.clear();
    m_BkImage.Reset();
  }

  std::unique_ptr<KvtLayer> copy;
  int read = 0;
  if (WriteBinary(file, nullptr, nullptr)) {
    copy = std::make_unique<KvtLayer>();
    try {
      file->SeekToBegin();
      if (flags & kDupNoPackOnLoad) copy->m_bPackOnLoad = 0;
      read = copy->ReadBinary(file, nullptr, nullptr);
    } catch (const CFileException&) {
      read = 0;
    }
  }

  m_Nodes.count = saved.counts[0];
  m_Arcs.count = saved.counts[1];
  m_Pols.count = saved.counts[2];
  m_Pnts.count = saved.counts[3];
  m_NrmPnts.count = saved.counts[4];
  m_Mesh.count = saved.counts[5];
  for (int i = 0; i < 4; ++i) m_Unions[i].count = saved.counts[6 + i];
  if (mode == kDupEmpty)
    for (int i = 0; i < 5; ++i)
      if (KvtDb* table = m_Tables.Get(i)) table->SetRecordCount(saved.records[i]);
  if (hideImage) {
    m_pBkImage = std::move(saved.image);
    m_BkImageStored = std::move(saved.stored);
    m_BkImage = saved.record;
  }
  SetModified(saved.modified);
  for (int i = 0; i < 5; ++i)
    if (KvtDb* table = m_Tables.Get(i); table && table->IsModified() != saved.tableModified[i])
      table->SetModified(saved.tableModified[i]);
  m_nChangeSerial = saved.serial;

  if (!read) return nullptr;
  copy->SetTitle((flags & kDupKeepTitle) ? copy->GetTitle() : copy->GetTitle() + u" (Dup)");
  std::u16string path = copy->GetPathName();
  if (!path.empty()) {
    path = AddTilde(path);
    while (PathInUse(*this, path)) path = AddTilde(path);
    copy->SetPathName(path);
  }
  copy->SetUntitled(IsUntitled());
  copy->RefreshTables(0xFFFF);
  return copy.release();
}

KvtLayer* KvtLayer::Dup(int flags) {
  LoadDeferred(0, nullptr);
  const int mode = flags & kDupModeMask;
  if (mode == kDupCompact) {
    KvtLayer* copy = CopyCompact();
    if ((flags & kDupRebuildPolygons) && copy) RebuildCompactPolygons(*copy, *this);
    return copy;
  }
  if (mode == kDupEmpty) {
    HxMemFile memory;
    if (KvtLayer* copy = DupThroughFile(flags, &memory)) return copy;
  }
  if (std::unique_ptr<HxFile> temp{HxCreateTempHxFile(2)}) {
    KvtLayer* copy = DupThroughFile(flags, temp.get());
    try {
      temp->Close();
    } catch (const CFileException&) {
    }
    if (copy) return copy;
  }
  {
    HxMemFile memory;
    if (KvtLayer* copy = DupThroughFile(flags, &memory)) return copy;
  }
  HxLogPrint(u"KvtLayer::Dup(%s) failed [HxMemFile]", GetTitle().c_str());
  return nullptr;
}
