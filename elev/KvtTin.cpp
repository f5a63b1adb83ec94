/*
 * Keeps the network's points and triangles in two 1-based blocks that grow by realloc, so a
 * pointer or reference into them is good only until the next addition. Triangles carry a key that
 * stays the same when records shift, and the edge table refers to them by that key. Removing a
 * triangle only negates its key; the record keeps its place and its corners, which leaves the
 * binary search by vertex triple working. Failures gather in m_nFlags: 4 for lack of memory, 256
 * for a cancelled run.
 */
#include "elev/KvtTin.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "doc/KvtIdRegistry.h"
#include "elev/TinEdgeIndex.h"
#include "elev/TinSegList.h"
#include "elev/TinPredicates.h"
#include "geom/TRIANGLEQuadTree.h"
#include "util/HxFormat.h"
#include "util/HxProgress.h"

KVT_IMPLEMENT_DYNCREATE(KvtTin, KvtBase)

namespace {

// A function-local static is built on first use, so a network constructed during static
// initialisation still finds a registry.
KvtIdRegistry<KvtTin>& Registry() {
  static KvtIdRegistry<KvtTin> registry;
  return registry;
}

// Grows a 1-based table of `capacity` records (capacity + 1 allocated) to
// hold n more; the old block stays when the allocation fails.
template <class R>
int GrowTinTable(R*& table, int& capacity, int count, int n) {
  if (n < 0) return 0;
  // The strict comparison keeps one record spare beyond the n asked for.
  if (static_cast<long long>(count) + n < capacity && table) return 1;
  int next = TinGrowCapacity(capacity, n);
  // If the size from TinGrowCapacity cannot be had, a second try asks for capacity + n + 256: with
  // capacity 1000 and n 10 that is 1266.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (next < 0) return 0;
    void* grown = std::realloc(table, (static_cast<size_t>(next) + 1) * sizeof(R));
    if (grown) {
      // realloc leaves the added bytes undefined, so they are set here. Without an earlier table
      // that starts at element 0, otherwise just past the capacity + 1 records already there.
      const size_t old = table ? static_cast<size_t>(capacity) + 1 : 0;
      table = static_cast<R*>(grown);
      for (size_t i = old; i <= static_cast<size_t>(next); ++i) table[i] = R{};
      capacity = next;
      return 1;
    }
    const long long fallback = static_cast<long long>(capacity) + n + 256;
    next = fallback > 0x7FFFFFF0LL ? -1 : static_cast<int>(fallback);
  }
  return 0;
}

}  // namespace

// The edge table is created first and lives as long as the object, because Clear and the edge
// methods use m_pEdges without a null test. The title joins the registered ID, as in "KVTTIN-3".
KvtTin::KvtTin() : m_pEdges(std::make_unique<TinEdgeIndex>()) {
  m_nId = Registry().Register(this);
  m_strTitle = HxFormat(u"%s-%d", u"KVTTIN", m_nId);
}

KvtTin::~KvtTin() {
  Registry().Remove(this);
  Clear(15);
  FreeTriangleIndex();
  FreeContourLevels();
}

void KvtTin::SetId(int id) {
  if (id != m_nId) Registry().ChangeId(this, id);
  KvtBase::SetId(id);
}

int KvtTin::GetObjectCount() { return Registry().GetCount(); }
int KvtTin::GetAllObjects(std::vector<KvtTin*>& out) { return Registry().GetAll(out); }
KvtTin* KvtTin::FindById(int id) { return Registry().Find(id); }

// ---- clearing and progress ---------------------------------------------------

void KvtTin::FreeGrid() {
  // Each cell owns a point block of its own, so the cells are walked before the array goes and
  // before the dimensions that count them are zeroed.
  if (m_pGrid) {
    for (long long i = 0, n = static_cast<long long>(m_nGridX) * m_nGridY; i < n; ++i) std::free(m_pGrid[i].point);
    std::free(m_pGrid);
  }
  m_pGrid = nullptr;
  m_nGridX = m_nGridY = 0;
}

void KvtTin::Clear(int mask) {
  m_pEdges->Clear();
  FreeGrid();
  if (mask & 1) {
    std::free(m_pTri);
    m_pTri = nullptr;
    m_nTri = m_nTriMax = 0;
    m_nTriKey = 0;
    m_nLastTri = -1;
    FreeTriangleIndex();
  }
  if (mask & 2) {
    std::free(m_pPoint);
    m_pPoint = nullptr;
    m_nPoint = m_nPointMax = 0;
  }
  if (mask & 4) {
    m_LegacyBlob.clear();
    m_LegacyBlob.shrink_to_fit();
    m_nLegacyBlobSize = 0;
  }
  // Flags are reset whatever the mask, so a caller interested in an error has to read them before
  // clearing.
  m_nFlags = 0;
}

// Returns 1 to go on and 0 once the user cancels. The step is shifted by the share of the passes
// already done: with a total of 3000, pass 1 of 3 and step 25, p is 1025. A mask of 1023 leaves 1
// of that, so this step reports; a mask of 0 never reports.
int KvtTin::PollProgress(int step) {
  if (!m_pProgress) return 1;
  const long long p =
      step + (m_nPasses > 0 ? static_cast<long long>(m_nProgressTotal) * m_nPass / m_nPasses : 0);
  if ((p & m_nProgressMask) == 1 && p > 0 && p < m_nProgressTotal) {
    if (m_pProgress->Step(static_cast<int>(p), m_nProgressTotal)) {
      // Assigned, not or-ed: RunBreakLinePasses compares the flags with exactly 256.
      m_nFlags = 256;
      return 0;
    }
  }
  return 1;
}

// ---- points --------------------------------------------------------------------

int KvtTin::GrowPoints(int n) { return GrowTinTable(m_pPoint, m_nPointMax, m_nPoint, n); }

int KvtTin::ReservePoints(int n) {
  if (GrowPoints(n)) return 1;
  m_nFlags |= 4;
  return 0;
}

// Appends without regard to order, so FindPoint needs a SortPoints afterwards. The coordinates
// come by value, which lets a caller pass a point of this same table even if growing moves it.
// Returns 0 without memory.
int KvtTin::AddPoint(double x, double y, double z) {
  if (!ReservePoints(1)) return 0;
  m_pPoint[++m_nPoint] = _FPOINT(x, y, z);
  return m_nPoint;
}

int KvtTin::FindPoint(const _FPOINT& p) const {
  int lo = 1, hi = m_nPoint;
  while (lo <= hi) {
    const int mid = lo + (hi - lo) / 2;
    const int c = TinComparePoints(p, m_pPoint[mid]);
    if (c == 0) return mid;
    if (c < 0) hi = mid - 1;
    else lo = mid + 1;
  }
  return 0;
}

// ---- triangles ---------------------------------------------------------------------

int KvtTin::GrowTriangles(int n) { return GrowTinTable(m_pTri, m_nTriMax, m_nTri, n + 1); }

int KvtTin::ReserveTriangles(int n) {
  if (GrowTriangles(n)) return 1;
  m_nFlags |= 4;
  return 0;
}

// Removed records take part in the search as well, so a negative result does not yet mean a live
// triangle; TriangleExists checks the key for that. Positions start at 1, which keeps the sign
// unambiguous, and an empty table gives 1.
int KvtTin::SearchTriangle(const int v[3]) const {
  int lo = 1, hi = m_nTri;
  while (lo <= hi) {
    const int mid = lo + (hi - lo) / 2;
    const int c = TinCompareTriangles(v, m_pTri[mid].corner);
    if (c == 0) return -mid;
    if (c < 0) hi = mid - 1;
    else lo = mid + 1;
  }
  return lo;
}

int KvtTin::FindTriangleByVertices(int a, int b, int c) const {
  SortInt3(a, b, c);
  const int v[3] = {a, b, c};
  return SearchTriangle(v);
}

int KvtTin::TriangleExists(int a, int b, int c) const {
  const int at = FindTriangleByVertices(a, b, c);
  return at < 0 && m_pTri[-at].key >= 0 ? 1 : 0;
}

// Reads the points by corner index unchecked, so the corners must be validated first, as
// AddTriangle does.
void KvtTin::SetTriangleGeometry(_TINTRI& t) const {
  const _FPOINT& p0 = m_pPoint[t.corner[0]];
  const _FPOINT& p1 = m_pPoint[t.corner[1]];
  const _FPOINT& p2 = m_pPoint[t.corner[2]];
  t.x1 = std::min({p0.x, p1.x, p2.x});
  t.y1 = std::min({p0.y, p1.y, p2.y});
  t.x2 = std::max({p0.x, p1.x, p2.x});
  t.y2 = std::max({p0.y, p1.y, p2.y});
  t.zmin = std::min({p0.z, p1.z, p2.z});
  t.zmax = std::max({p0.z, p1.z, p2.z});
  TinTriangleCentre(p0, p1, p2, &t.centre);
}

int KvtTin::AddTriangle(int a, int b, int c, int mode) { return AddTriangle(a, b, c, mode, true); }

int KvtTin::AddTriangle(int a, int b, int c, int mode, bool bEdges) {
  SortInt3(a, b, c);
  // With the corners ascending, testing the smallest and the largest covers the middle one.
  if (a < 1 || c > m_nPoint) return -1;
  _TINTRI rec{};
  // The key is provisional: m_nTriKey rises only on success, so a refused triangle uses up no
  // number.
  rec.key = m_nTriKey + 1;
  rec.corner[0] = a;
  rec.corner[1] = b;
  rec.corner[2] = c;
  rec.nb[0] = rec.nb[1] = rec.nb[2] = -1;
  SetTriangleGeometry(rec);
  // Room is made before any edge is registered, so running out of memory leaves no edge pointing
  // at a triangle that was not stored.
  if (!ReserveTriangles(1)) return -1;
  int place = m_nTri + 1;
  if (mode == 1) {
    // Appending in order is the usual case (the layer rebuild adds sorted triples).
    const bool after = m_nTri == 0 || TinCompareTriangles(rec.corner, m_pTri[m_nTri].corner) > 0;
    const int at = after ? m_nTri + 1 : SearchTriangle(rec.corner);
    // The triple is already in the table. A live record refuses the new one; a removed record is
    // overwritten under the new key, and m_nTri stays as it was.
    if (at < 0) {
      if (m_pTri[-at].key >= 0) return -1;
      m_pTri[-at] = rec;
      if (bEdges) {
        AddEdgeTriangle(a, b, rec.key);
        AddEdgeTriangle(a, c, rec.key);
        AddEdgeTriangle(b, c, rec.key);
      }
      return ++m_nTriKey;
    }
    place = at;
  }
  if (bEdges) {
    AddEdgeTriangle(a, b, rec.key);
    AddEdgeTriangle(a, c, rec.key);
    AddEdgeTriangle(b, c, rec.key);
  }
  // Opens a gap at the insertion place: with 5 records and place 3, records 3 to 5 move to 4 to 6.
  // Table positions change here, keys do not.
  if (place <= m_nTri)
    std::memmove(m_pTri + place + 1, m_pTri + place, static_cast<size_t>(m_nTri - place + 1) * sizeof(_TINTRI));
  m_pTri[place] = rec;
  ++m_nTri;
  return ++m_nTriKey;
}

// A linear scan, since a table sorted by vertices is not in key order. Returns the table position,
// or 0.
int KvtTin::GetTriangleByKey(int key, _TINTRI* copy) const {
  for (int i = 1; i <= m_nTri; ++i)
    if (m_pTri[i].key == key) {
      if (copy) *copy = m_pTri[i];
      return i;
    }
  return 0;
}

// The edges let go of the key first, then key 7 becomes -7. The slot is reused when AddTriangle
// meets the same triple in mode 1.
int KvtTin::RemoveTriangle(int key) {
  const int i = GetTriangleByKey(key, nullptr);
  if (i == 0) return 0;
  const int* v = m_pTri[i].corner;
  RemoveEdgeTriangle(v[0], v[1], key);
  RemoveEdgeTriangle(v[1], v[2], key);
  RemoveEdgeTriangle(v[0], v[2], key);
  m_pTri[i].key = -key;
  return 1;
}

// ---- edges ---------------------------------------------------------------------------

int KvtTin::AddEdgeTriangle(int a, int b, int key) {
  if (a > b) std::swap(a, b);
  if (a < 1 || b > m_nPoint) return 0;
  if (!m_pEdges->Add(a, b, key, TinSegmentBox(m_pPoint[a], m_pPoint[b]))) {
    m_nFlags |= 4;
    return 0;
  }
  return 1;
}

int KvtTin::RemoveEdgeTriangle(int a, int b, int key) {
  m_pEdges->Remove(std::min(a, b), std::max(a, b), key);
  return 1;
}

int KvtTin::GetEdge(int a, int b, _TINEDGE* copy) const {
  const _TINEDGE* e = m_pEdges->Find(std::min(a, b), std::max(a, b));
  if (!e) return 0;
  if (copy) *copy = *e;
  return 1;
}

int KvtTin::GetEdgeCount() const { return m_pEdges->Count(); }

std::vector<_TINEDGE> KvtTin::GetSortedEdges() const { return m_pEdges->Sorted(); }

int KvtTin::CornersInRange() const {
  // Triangles of key 0 are still drawn and searched: only negative keys are free.
  for (int i = 1; i <= m_nTri; ++i) {
    if (m_pTri[i].key < 0) continue;
    for (int c : m_pTri[i].corner)
      if (c < 1 || c > m_nPoint) return 0;
  }
  return 1;
}
