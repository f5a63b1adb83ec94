// KvtLayer: reading the element part of the binary image. Every record table
// must have exactly the length its count gives and lie inside the file, the
// bulk must lie inside the file, and every list must fit in what remains of
// the bulk, before anything is allocated or read: a damaged image fails with
// 1003 after reading at most what the file holds. A boundary that repeats
// arcs into more points than the layer holds twice over is refused, and a
// refused read leaves no count without its list.
//
// The vertices of a large layer read from a plain file opened for reading are
// not copied: they are shown through a private view of the file
// (WinFileView.h), and only the reference lists (arcs of nodes and polygons,
// members of unions) are read into the bulk block, so that nothing the view
// shows decides a count, a size or an index.
#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "doc/BlockFile.h"
#include "layer/LayerElementTables.h"
#include "platform/win/WinFileView.h"
#include "layer/io/FileIo.h"
#include "util/HxFileBase.h"
#include "util/HxLargeBlock.h"
#include "util/HxProgress.h"
#include "util/HxWideText.h"

namespace {

std::atomic<int64_t> g_bulkLimit{INT64_MAX};
std::atomic<int64_t> g_viewMinBytes{int64_t{1} << 20};


// Bytes that remain after `base + offset` in a file of `size` bytes, -1 when
// the offset is outside it or the size is unknown (-1).
int64_t BytesAfter(int64_t size, uint64_t base, int64_t offset) {
  if (size < 0 || offset < 0) return -1;
  const auto whole = static_cast<uint64_t>(size);
  if (base > whole || static_cast<uint64_t>(offset) > whole - base) return -1;
  return static_cast<int64_t>(whole - base - static_cast<uint64_t>(offset));
}

// The table an entry describes: its count n (0 for none), checked to hold
// (n + 1) records of `storedSize` inside a file of `size` bytes. -1 when
// malformed.
int CheckTable(int64_t size, uint64_t base, const _FILEPTR& e, int storedSize) {
  if (e.count <= 0) return 0;
  if (e.count >= INT_MAX - 16) return -1;
  const int64_t bytes = static_cast<int64_t>(e.count + 1) * storedSize;
  if (e.length != bytes) return -1;
  if (BytesAfter(size, base, e.offset) < bytes) return -1;
  return e.count;
}

// Reads records 0..n of `storedSize` bytes into `records` (stride `stride`,
// never below the stored size), zeroing the bytes past the stored size.
// The table is read in one piece into the front of the array and then
// spread out from its last record down: record i moves to i x stride, which
// lies past every stored record before it. false on a short read.
bool ReadRecords(CFile* file, uint64_t base, const _FILEPTR& e, void* records, size_t stride, int storedSize,
                 int n) {
  const size_t stored = static_cast<size_t>(storedSize);
  if (stride < stored || !DocSeekBlock(file, base, e.offset, static_cast<uint64_t>(e.length))) return false;
  auto* out = static_cast<uint8_t*>(records);
  const size_t count = static_cast<size_t>(n) + 1;
  if (!DocReadExact(file, out, static_cast<uint64_t>(count) * stored)) return false;
  if (stride == stored) return true;
  for (size_t i = count; i-- > 0;) {
    uint8_t* r = out + i * stride;
    std::memmove(r, out + i * stored, stored);
    std::memset(r + stored, 0, stride - stored);
  }
  return true;
}

// Reads `size` bytes into the fresh bulk block in pieces that stay in the
// cache: the pages of each piece are made present in one call, then the
// piece is read into them while they are still cached.
bool ReadBulk(CFile* file, uint8_t* bulk, uint64_t size) {
  constexpr uint64_t kPiece = uint64_t{256} << 10;
  for (uint64_t at = 0; at < size; at += kPiece) {
    const uint64_t n = std::min(kPiece, size - at);
    HxPrefaultBlock(bulk + at, n);
    if (!DocReadExact(file, bulk + at, n)) return false;
  }
  return true;
}

// Bytes of the lists the read below takes, in the order they lie in the
// bulk: the nodes' arc lists first, then the arcs' vertices.
struct BulkRuns {
  uint64_t nodeLists = 0;
  uint64_t vertices = 0;
};

BulkRuns MeasureRuns(const _NODE* nodes, int nNodes, const _ARC* arcs, int nArcs) {
  BulkRuns r;
  for (int i = 1; i <= nNodes; ++i)
    if (nodes[i].Status == 1 && nodes[i].nA > 0) r.nodeLists += uint64_t{4} * static_cast<uint64_t>(nodes[i].nA);
  for (int j = 1; j <= nArcs; ++j)
    if (arcs[j].Status == 1 && arcs[j].nAP > 0) r.vertices += sizeof(_FPOINT) * static_cast<uint64_t>(arcs[j].nAP);
  return r;
}

// A view of the vertices when they are worth one and lie on a boundary of
// a double in the file (a view keeps the file's alignment); null otherwise
// (they are read).
std::unique_ptr<WinFileView> MapVertices(CFile* file, uint64_t bulkStart, uint64_t bulkSize, const BulkRuns& runs) {
  const int fd = file->GetSystemFile();
  if (fd < 0 || runs.vertices == 0 || static_cast<int64_t>(runs.vertices) < KvtLayerGetViewMinBytes()) return nullptr;
  if (runs.nodeLists > bulkSize || runs.vertices > bulkSize - runs.nodeLists ||
      (bulkStart + runs.nodeLists) % alignof(double) != 0)
    return nullptr;
  // Only a file nobody writes through this descriptor: the platform's
  // openers for writing make the views of their file private first.
  const int mode = ::fcntl(fd, F_GETFL);
  if (mode < 0 || (mode & O_ACCMODE) != O_RDONLY) return nullptr;
  return WinFileView::Map(fd, bulkStart + runs.nodeLists, runs.vertices, HxUtf8FromU16(file->GetFilePath()));
}

// Reads the bulk without its vertex run into `refs`: the node lists, then
// what follows the vertices.
bool ReadReferenceLists(CFile* file, uint8_t* refs, uint64_t bulkStart, uint64_t bulkSize, const BulkRuns& runs) {
  const uint64_t after = bulkSize - runs.nodeLists - runs.vertices;
  try {
    file->Seek(static_cast<int64_t>(bulkStart), CFile::begin);
    if (!DocReadExact(file, refs, runs.nodeLists)) return false;
    file->Seek(static_cast<int64_t>(bulkStart + runs.nodeLists + runs.vertices), CFile::begin);
    return DocReadExact(file, refs + runs.nodeLists, after);
  } catch (const CFileException&) {
    return false;
  }
}

// The count fields of records from..last that no list was read for go to
// zero, so that nothing after a refused read trusts a stored count.
void ClearNodeLists(_NODE* rec, int from, int last) {
  for (int i = from; i <= last; ++i)
    if (!rec[i].A) rec[i].nA = 0;
}
void ClearPolLists(_POL* rec, int from, int last) {
  for (int k = from; k <= last; ++k) {
    if (!rec[k].PBA) rec[k].nPBA = 0;
    if (!rec[k].PCH) rec[k].nPCH = 0;
  }
}
void ClearUnionLists(_UNION* rec, int from, int last) {
  for (int l = from; l <= last; ++l)
    if (!rec[l].Member) rec[l].nMember = 0;
}

}  // namespace

bool LayerBoundaryAmplifies(const KvtLayer& layer, const int32_t* arcs, int count, LayerVertexTally& tally) {
  if (!LayerBoundaryRepeatsAnArc(arcs, count)) return false;
  int64_t ring = 0;
  for (int i = 0; i < count; ++i)
    if (const _ARC* a = layer.GetArc(ArcNumber(arcs[i]), 0)) ring += std::max(a->nAP, 0);
  const int arcCount = layer.GetTableCount(KIND_ARC);
  if (arcCount < tally.arcs) tally = LayerVertexTally{};
  for (int j = tally.arcs + 1; j <= arcCount; ++j)
    if (const _ARC* a = layer.GetArc(j, 0)) tally.vertices += std::max(a->nAP, 0);
  tally.arcs = arcCount;
  return ring > 2 * tally.vertices;
}

bool LayerBoundaryRepeatsAnArc(const int32_t* arcs, int count) {
  if (!arcs || count < 3) return false;
  // The arc numbers of a boundary of a few arcs are sorted on the stack; only
  // a long boundary takes a heap list.
  constexpr int kOnStack = 64;
  int local[kOnStack];
  std::vector<int> longer;
  int* numbers = local;
  if (count > kOnStack) {
    longer.resize(static_cast<size_t>(count));
    numbers = longer.data();
  }
  for (int i = 0; i < count; ++i) numbers[i] = ArcNumber(arcs[i]);
  std::sort(numbers, numbers + count);
  for (int i = 2; i < count; ++i)
    if (numbers[i] == numbers[i - 2]) return true;
  return false;
}

void KvtLayerSetBulkBlockLimit(int64_t bytes) { g_bulkLimit = bytes < 0 ? 0 : bytes; }
int64_t KvtLayerGetBulkBlockLimit() { return g_bulkLimit; }
void KvtLayerSetViewMinBytes(int64_t bytes) { g_viewMinBytes = bytes < 0 ? INT64_MAX : bytes; }
int64_t KvtLayerGetViewMinBytes() { return g_viewMinBytes; }

int64_t LayerFileBytesAfter(CFile* file, uint64_t base, int64_t offset) {
  if (!file || offset < 0) return -1;
  try {
    return BytesAfter(static_cast<int64_t>(file->GetLength()), base, offset);
  } catch (const CFileException&) {
    return -1;
  }
}

void* LayerListCursor::Take(int64_t elementSize, int64_t count, bool& bad) {
  if (count <= 0 || elementSize <= 0) return nullptr;
  const uint64_t bytes = static_cast<uint64_t>(elementSize) * static_cast<uint64_t>(count);
  if (count > INT_MAX || bytes > m_size - m_used) {
    bad = true;
    return nullptr;
  }
  const uint64_t at = m_used;
  m_used += bytes;
  if (m_vertices) {
    // Only vertex lists come from the view, each wholly inside its run.
    const uint64_t runEnd = m_runStart + m_runBytes;
    const bool inRun = at >= m_runStart && at < runEnd;
    if (inRun != (elementSize == static_cast<int64_t>(sizeof(_FPOINT))) || (inRun && bytes > runEnd - at) ||
        (!inRun && at < m_runStart && bytes > m_runStart - at)) {
      bad = true;
      return nullptr;
    }
    if (inRun) return m_vertices + (at - m_runStart);
    return const_cast<uint8_t*>(m_bulk) + (at < m_runStart ? at : at - m_runBytes);
  }
  if (m_bulk) return const_cast<uint8_t*>(m_bulk) + at;
  void* list = std::malloc(static_cast<size_t>(bytes));
  if (!list) {
    bad = true;
    return nullptr;
  }
  try {
    m_file->Seek(static_cast<int64_t>(m_start + at), CFile::begin);
  } catch (const CFileException&) {
    std::free(list);
    bad = true;
    return nullptr;
  }
  if (!DocReadExact(m_file, list, bytes)) {
    std::free(list);
    bad = true;
    return nullptr;
  }
  return list;
}

namespace {

// The counts of the stored tables, each checked against the file's length.
struct StoredElementCounts {
  int nodes = 0, arcs = 0, pols = 0, pnts = 0, nrm = 0;
  int unions[4] = {0, 0, 0, 0};
  unsigned Total() const {
    unsigned total = static_cast<unsigned>(nodes) + arcs + pols + pnts + nrm;
    for (int n : unions) total += static_cast<unsigned>(n);
    return total;
  }
};

// Every table and the bulk are checked against one length of the file (-1
// when it cannot be had); the reads that follow still stop short where the
// file shrinks meanwhile. False when a table or the bulk does not fit.
bool CountStoredElements(CFile* file, uint64_t base, const _LAYERINFO& info, StoredElementCounts& n) {
  const int64_t size = LayerFileBytesAfter(file, 0, 0);
  n.nodes = CheckTable(size, base, info.fp[kLayerNodes], kStoredNodeSize);
  n.arcs = CheckTable(size, base, info.fp[kLayerArcs], kStoredArcSize);
  n.pols = CheckTable(size, base, info.fp[kLayerPols], kStoredPolSize);
  n.pnts = CheckTable(size, base, info.fp[kLayerPnts], kStoredPntSize);
  n.nrm = CheckTable(size, base, info.fp[kLayerNrmPnts], kStoredNrmPntSize);
  bool malformed = n.nodes < 0 || n.arcs < 0 || n.pols < 0 || n.pnts < 0 || n.nrm < 0;
  for (int i = 0; i < 4; ++i) {
    n.unions[i] = CheckTable(size, base, info.fp[kLayerUnions + i], kStoredUnionSize);
    malformed = malformed || n.unions[i] < 0;
  }
  const int64_t bulkRoom = info.nBulkSize > 0 ? BytesAfter(size, base, info.nBulkOffset) : 0;
  return !malformed && info.nBulkSize >= 0 && bulkRoom >= info.nBulkSize;
}

// The record tables of nodes and arcs, which come first: their counts say
// where the vertices lie in the bulk.
int ReadNodeArcRecords(KvtLayer& layer, CFile* file, uint64_t base, const _LAYERINFO& info,
                       const StoredElementCounts& n, LayerReadProgress& p, int* error) {
  if (n.nodes > 0) {
    if (!layer.ReserveNodes(n.nodes + 16)) return 0;
    if (!ReadRecords(file, base, info.fp[kLayerNodes], ElementTables(layer).nodes.rec, sizeof(_NODE), kStoredNodeSize,
                     n.nodes))
      return SetLayerError(error, KvtErrRead), 0;
    if (p.Step(n.nodes)) return SetLayerError(error, KvtErrStopped), 0;
  }
  if (n.arcs > 0) {
    if (!layer.ReserveArcs(n.arcs + 16)) return 0;
    if (!ReadRecords(file, base, info.fp[kLayerArcs], ElementTables(layer).arcs.rec, sizeof(_ARC), kStoredArcSize,
                     n.arcs))
      return SetLayerError(error, KvtErrRead), 0;
    if (p.Step(n.arcs)) return SetLayerError(error, KvtErrStopped), 0;
  }
  return 1;
}

// The bulk block the lists are taken from: read into the layer's bulk
// block whole, or its vertices shown through a view of the file and only
// the reference lists read (`view` then holds it, `runs` where it lies).
// Too large a bulk is left in the file (`bulk` null): the lists are then
// read one by one.
int ReadLayerBulk(KvtLayer& layer, CFile* file, uint64_t bulkStart, uint64_t bulkSize, const StoredElementCounts& n,
                  uint8_t*& bulk, std::unique_ptr<WinFileView>& view, BulkRuns& runs, int* error) {
  bulk = nullptr;
  if (bulkSize == 0 || static_cast<int64_t>(bulkSize) + 1024 > KvtLayerGetBulkBlockLimit()) return 1;
  const ConstLayerElementTables tables = ElementTables(std::as_const(layer));
  runs = MeasureRuns(tables.nodes.rec, n.nodes, tables.arcs.rec, n.arcs);
  view = MapVertices(file, bulkStart, bulkSize, runs);
  const uint64_t kept = view ? bulkSize - runs.vertices : bulkSize;
  bulk = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(kept + 1024)));
  if (!bulk) {
    view.reset();
    return 1;
  }
  layer.SetBulkBlock(bulk, static_cast<int64_t>(kept) + 1024);
  if (view) {
    if (!ReadReferenceLists(file, bulk, bulkStart, bulkSize, runs)) return SetLayerError(error, KvtErrRead), 0;
  } else {
    file->Seek(static_cast<int64_t>(bulkStart), CFile::begin);
    if (!ReadBulk(file, bulk, bulkSize)) return SetLayerError(error, KvtErrRead), 0;
  }
  std::memset(bulk + kept, 0, 1024);
  return 1;
}

// The arc lists of the nodes and the vertex lists of the arcs.
int TakeNodeArcLists(KvtLayer& layer, LayerListCursor& lists, const StoredElementCounts& n, int* error) {
  bool bad = false;
  if (n.nodes > 0) {
    for (int i = 1; i <= n.nodes; ++i) {
      _NODE& node = ElementTables(layer).nodes.rec[i];
      if (node.Status == 1 && node.nA > 0) node.A = static_cast<int32_t*>(lists.Take(4, node.nA, bad));
      else node.nA = 0;
      if (bad) {
        ClearNodeLists(ElementTables(layer).nodes.rec, i, n.nodes);
        return ElementTables(layer).nodes.count = i, SetLayerError(error, KvtErrBadBlock), 0;
      }
    }
    ElementTables(layer).nodes.count = n.nodes;
  }
  for (int j = 1; j <= n.arcs; ++j) {
    _ARC& a = ElementTables(layer).arcs.rec[j];
    if (a.nAP <= 0) continue;
    // A dead arc keeps its stored vertex count without a vertex list.
    if (a.Status == 1) a.AP = static_cast<_FPOINT*>(lists.Take(sizeof(_FPOINT), a.nAP, bad));
    if (bad) return SetLayerError(error, KvtErrBadBlock), 0;
    ElementTables(layer).arcs.count = j;
  }
  return 1;
}

// The polygon table with its boundary and child lists.
int ReadStoredPolygons(KvtLayer& layer, CFile* file, uint64_t base, const _LAYERINFO& info, int nPols,
                       LayerListCursor& lists, LayerReadProgress& p, int* error) {
  if (nPols <= 0) return 1;
  if (!layer.ReservePols(nPols + 16)) return 0;
  if (!ReadRecords(file, base, info.fp[kLayerPols], ElementTables(layer).pols.rec, sizeof(_POL), kStoredPolSize,
                   nPols))
    return SetLayerError(error, KvtErrRead), 0;
  if (p.Step(nPols)) return SetLayerError(error, KvtErrStopped), 0;
  LayerVertexTally tally;
  bool bad = false;
  for (int k = 0; k <= nPols; ++k) {
    _POL& pol = ElementTables(layer).pols.rec[k];
    if (k > 0 && pol.Status != 1) {
      pol.nPBA = 0;
      pol.nPCH = 0;
      continue;
    }
    if (k > 0 && pol.nPBA > 0) {
      pol.PBA = static_cast<int32_t*>(lists.Take(4, pol.nPBA, bad));
    } else {
      pol.Status = 0;
      pol.nPBA = 0;
    }
    if (!bad && pol.nPCH > 0) pol.PCH = static_cast<int32_t*>(lists.Take(4, pol.nPCH, bad));
    else if (pol.nPCH < 0) pol.nPCH = 0;
    if (!bad && LayerBoundaryAmplifies(layer, pol.PBA, pol.nPBA, tally)) {
      pol.nPBA = 0;  // the list stays attached only to be freed with the others
      bad = true;
    }
    if (bad) {
      ClearPolLists(ElementTables(layer).pols.rec, k, nPols);
      return ElementTables(layer).pols.count = k, SetLayerError(error, KvtErrBadBlock), 0;
    }
  }
  ElementTables(layer).pols.count = nPols;
  return 1;
}

// The point and normal point tables, which hold no lists.
int ReadStoredPoints(KvtLayer& layer, CFile* file, uint64_t base, const _LAYERINFO& info, const StoredElementCounts& n,
                     LayerReadProgress& p, int* error) {
  if (n.pnts > 0) {
    layer.ReservePnts(n.pnts + 16);
    if (PntTable(layer).capacity <= n.pnts) return 0;
    if (!ReadRecords(file, base, info.fp[kLayerPnts], ElementTables(layer).pnts.rec, sizeof(_PNT), kStoredPntSize,
                     n.pnts))
      return SetLayerError(error, KvtErrRead), 0;
    ElementTables(layer).pnts.count = n.pnts;
    if (p.Step(n.pnts)) return SetLayerError(error, KvtErrStopped), 0;
  }
  if (n.nrm > 0) {
    layer.ReserveNrmPnts(n.nrm + 16);
    if (NrmPntTable(layer).capacity <= n.nrm) return 0;
    if (!ReadRecords(file, base, info.fp[kLayerNrmPnts], ElementTables(layer).nrmPnts.rec, sizeof(_NRMPNT),
                     kStoredNrmPntSize, n.nrm))
      return SetLayerError(error, KvtErrRead), 0;
    ElementTables(layer).nrmPnts.count = n.nrm;
  }
  return 1;
}

// The four union tables with their member lists.
int ReadStoredUnions(KvtLayer& layer, CFile* file, uint64_t base, const _LAYERINFO& info, const StoredElementCounts& c,
                     LayerListCursor& lists, LayerReadProgress& p, int* error) {
  bool bad = false;
  for (int index = 0; index < 4; ++index) {
    const int n = c.unions[index];
    if (n <= 0) continue;
    LayerTable<_UNION>& table = ElementTables(layer).unions[index];
    table.Grow(n + 16);
    if (table.capacity <= n) return 0;
    if (!ReadRecords(file, base, info.fp[kLayerUnions + index], table.rec, sizeof(_UNION), kStoredUnionSize, n))
      return SetLayerError(error, KvtErrRead), 0;
    if (p.Step(n)) return SetLayerError(error, KvtErrStopped), 0;
    for (int l = 1; l <= n; ++l) {
      _UNION& u = table.rec[l];
      if (u.Status == 1 && u.nMember > 0) u.Member = static_cast<uint32_t*>(lists.Take(4, u.nMember, bad));
      else u.nMember = 0;
      if (bad) {
        ClearUnionLists(table.rec, l, n);
        return table.count = l, SetLayerError(error, KvtErrBadBlock), 0;
      }
    }
    table.count = n;
  }
  return 1;
}

}  // namespace

int KvtLayerFileIo::ReadElements(KvtLayer& layer, CFile* file, uint64_t base, const _LAYERINFO& info,
                                 HxProgress* progress, int* error) {
  StoredElementCounts n;
  if (!CountStoredElements(file, base, info, n)) return SetLayerError(error, KvtErrBadBlock), 0;
  LayerReadProgress p{progress, n.Total()};

  layer.FreeElements();
  layer.SetBulkBlock(nullptr, 0);
  if (!ReadNodeArcRecords(layer, file, base, info, n, p, error)) return 0;

  const uint64_t bulkStart = base + static_cast<uint64_t>(info.nBulkOffset);
  const uint64_t bulkSize = static_cast<uint64_t>(info.nBulkSize);
  uint8_t* bulk = nullptr;
  std::unique_ptr<WinFileView> view;
  BulkRuns runs;
  if (!ReadLayerBulk(layer, file, bulkStart, bulkSize, n, bulk, view, runs, error)) return 0;
  LayerListCursor lists(file, bulk, bulkStart, bulkSize);
  if (view) {
    lists.SetVertexRun(view->Data(), runs.nodeLists, runs.vertices);
    ElementTables(layer).bulk.TakeView(std::move(view));
  }
  return TakeNodeArcLists(layer, lists, n, error) &&
         ReadStoredPolygons(layer, file, base, info, n.pols, lists, p, error) &&
         ReadStoredPoints(layer, file, base, info, n, p, error) &&
         ReadStoredUnions(layer, file, base, info, n, lists, p, error);
}
