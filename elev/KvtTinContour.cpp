// Clipping a network to a rectangle or a segment, and contour lines at
// regular levels written into a layer as arcs.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "db/KvtDb.h"
#include "elev/KvtTin.h"
#include "elev/TinPredicates.h"
#include "elev/TinSegList.h"
#include "geom/Outcode.h"
#include "layer/KvtLayer.h"
#include "util/HxProgress.h"

namespace {

// Cuts a triangle network down to the triangles that meet a rectangle or a segment, and turns a
// network into contour arcs in a layer. Both clips pass a test to KeepTriangles, which compacts
// the tables and then rebuilds the neighbours. Contouring runs in a fixed order,
// InitContourLevels, TraceContours, WriteContours, over the shared list m_Contours.
// LevelContoursToLayer drives that order and empties the list at the end, whether or not a step
// failed.
_FRECT BoxOfSegment(const _FPOINT& a, const _FPOINT& b) { return TinSegmentBox(a, b); }

}  // namespace

// Appends an arc of the points (nodes are made afterwards from the arc ends).
bool AppendContourArc(KvtLayer* layer, const std::vector<_FPOINT>& points) {
  // Room is reserved before the count is raised, so a refusal here leaves the table as it was.
  if (!layer->ReserveArcs(1)) return false;
  const int id = layer->GetTableCount(KIND_ARC) + 1;
  layer->SetTableCount(KIND_ARC, id);
  if (KvtDb* db = layer->GetDb(KIND_ARC)) db->SetRecordCount(id);
  _ARC* arc = layer->GetArc(id, 1);
  *arc = _ARC{};
  arc->Status = 1;
  arc->nAP = static_cast<int>(points.size());
  arc->AP = static_cast<_FPOINT*>(layer->ReallocMem(nullptr, 0, arc->nAP * static_cast<int>(sizeof(_FPOINT))));
  // The new record stays counted after a failed allocation, so it is marked with Status 0 and no
  // points.
  if (!arc->AP) {
    arc->Status = 0;
    arc->nAP = 0;
    return false;
  }
  std::memcpy(arc->AP, points.data(), points.size() * sizeof(_FPOINT));
  layer->UpdateArcBounds(arc);
  KvtLayer::TouchRecord(arc, 0);
  return true;
}

// Drops the live triangles that keep rejects and the points no kept triangle uses, packing both
// 1-based tables in place. newIndex is first a mark (0 or 1), then the new number: if points 2, 3
// and 5 of five are used, they become 1, 2 and 3.
template <class Keep>
void KvtTin::KeepTriangles(Keep keep) {
  std::vector<int> newIndex(static_cast<size_t>(m_nPoint) + 1, 0);
  for (int i = 1; i <= m_nTri; ++i) {
    _TINTRI& t = m_pTri[i];
    if (t.key <= 0) continue;
    bool valid = true;
    // The corners index m_pPoint in the call to keep, so their range is tested first; a triangle
    // with a bad corner is dropped.
    for (int c : t.corner) valid = valid && c >= 1 && c <= m_nPoint;
    if (valid && keep(m_pPoint[t.corner[0]], m_pPoint[t.corner[1]], m_pPoint[t.corner[2]])) {
      for (int c : t.corner) newIndex[c] = 1;
    } else {
      t.key = 0;
    }
  }
  // n never passes i, so a point is moved down only onto a slot that has already been read.
  int n = 0;
  for (int i = 1; i <= m_nPoint; ++i)
    if (newIndex[i]) {
      newIndex[i] = ++n;
      m_pPoint[n] = m_pPoint[i];
    }
  m_nPoint = n;
  int kept = 0;
  for (int i = 1; i <= m_nTri; ++i) {
    _TINTRI t = m_pTri[i];
    if (t.key <= 0) continue;
    t.key = ++kept;
    for (int& c : t.corner) c = newIndex[c];
    // Neighbour slots still name old keys, so they are blanked here and filled by UpdateNeighbours
    // below.
    t.nb[0] = t.nb[1] = t.nb[2] = -1;
    m_pTri[kept] = t;
  }
  m_nTri = kept;
  // The cache and the index named the old numbering.
  m_nLastTri = -1;
  FreeTriangleIndex();
  UpdateNeighbours();
}

// Triangles are kept whole, not cut at the border: a corner in the rectangle or an edge crossing
// one of its sides is enough.
void KvtTin::ClipToRect(const _FRECT& rect) {
  const _FPOINT ring[5] = {{rect.x1, rect.y1, 0}, {rect.x1, rect.y2, 0}, {rect.x2, rect.y2, 0},
                           {rect.x2, rect.y1, 0}, {rect.x1, rect.y1, 0}};
  KeepTriangles([&](const _FPOINT& p0, const _FPOINT& p1, const _FPOINT& p2) {
    const _FPOINT v[3] = {p0, p1, p2};
    unsigned code[3];
    for (int k = 0; k < 3; ++k) {
      code[k] = PointOutcode(v[k], rect);
      if (code[k] == 0) return true;
    }
    for (int k = 0; k < 3; ++k) {
      const int m = (k + 1) % 3;
      // A shared bit puts both ends beyond the same side, so the edge cannot reach the rectangle
      // and the four crossing tests are spared.
      if (code[k] & code[m]) continue;
      for (int s = 0; s < 4; ++s)
        if (TinSegmentCross(this, v[k], v[m], ring[s], ring[s + 1], nullptr) != 0) return true;
    }
    return false;
  });
  SetRotRect(HxRotRect(rect));
}

void KvtTin::ClipToSegment(const _FPOINT ends[2]) {
  const _FRECT box = BoxOfSegment(ends[0], ends[1]);
  KeepTriangles([&](const _FPOINT& p0, const _FPOINT& p1, const _FPOINT& p2) {
    const _FPOINT v[3] = {p0, p1, p2};
    for (int k = 0; k < 3; ++k) {
      const int m = (k + 1) % 3;
      if (PointOutcode(v[k], box) & PointOutcode(v[m], box)) continue;
      if (TinSegmentCross(this, v[k], v[m], ends[0], ends[1], nullptr) != 0) return true;
    }
    return false;
  });
  SetRotRect(HxRotRect(box));
}

// Both ends count as part of the edge. With heights 10 and 20, level 15 gives t = 0.5, the
// midpoint, and level 25 gives FALSE with out untouched.
BOOL KvtTin::EdgeLevelPoint(const _FPOINT& p, const _FPOINT& q, double level, _FPOINT& out) const {
  if ((level < p.z && level < q.z) || (level > p.z && level > q.z)) return FALSE;
  // An edge lying in the level has no single crossing: its first end stands for it.
  const double t = q.z != p.z ? (level - p.z) / (q.z - p.z) : 0.0;
  out = _FPOINT(p.x + t * (q.x - p.x), p.y + t * (q.y - p.y), level);
  return TRUE;
}

// Returns how many edges met the level, 0 to 3. A corner exactly at the level is counted by both
// edges that share it.
int KvtTin::TriangleLevelPoints(const _TINTRI& t, double level, _FPOINT out[3]) const {
  const _FPOINT& p0 = m_pPoint[t.corner[0]];
  const _FPOINT& p1 = m_pPoint[t.corner[1]];
  const _FPOINT& p2 = m_pPoint[t.corner[2]];
  int n = 0;
  if (EdgeLevelPoint(p0, p1, level, out[n])) ++n;
  if (EdgeLevelPoint(p1, p2, level, out[n])) ++n;
  if (EdgeLevelPoint(p2, p0, level, out[n])) ++n;
  return n;
}

BOOL KvtTin::InitContourLevels(double step, double first, double last) {
  FreeContourLevels();
  // Written as a negation so that a NaN step also falls back to 100.
  if (!(step > 0)) step = 100;
  // The extra 1.5 counts both end levels and absorbs rounding: 0 to 100 by 10 gives 11.5, cut to
  // 11 levels.
  const double span = (last - first) / step + 1.5;
  // Converting an infinite or NaN value to int is undefined, so it is refused first.
  if (!std::isfinite(span)) return FALSE;
  const int n = std::max(1, static_cast<int>(std::min(span, 1e6)));
  m_fContourStep = step;
  double zmin = 0, zmax = 0;
  if (!GetZRange(&zmin, &zmax)) return FALSE;
  for (int i = 0; i < n; ++i) {
    // Multiplying from first, rather than adding step each time, keeps rounding errors from piling
    // up.
    const double level = step * i + first;
    if (level > last) break;
    if (level < zmin) continue;
    if (level > zmax) break;
    // Levels below the network are skipped, so this is the level of m_Contours[0], from which
    // TraceContours computes its start index.
    if (m_Contours.empty()) m_fContourFirst = level;
    ContourLevel entry;
    entry.level = level;
    entry.lines = std::make_unique<TinSegList>();
    entry.lines->Alloc(std::max(m_nPoint / 100, 1000));
    m_Contours.push_back(std::move(entry));
  }
  return m_Contours.empty() ? FALSE : TRUE;
}

BOOL KvtTin::TraceContours(HxProgress* progress) {
  // Tracing reports the first half of the progress range; WriteContours scales its own steps to
  // cover the second half.
  const int total = 2 * m_nTri;
  for (int i = 1; i <= m_nTri; ++i) {
    if (progress && progress->Step(i, total)) return FALSE;
    const _TINTRI& t = m_pTri[i];
    if (t.key < 0) continue;
    bool valid = true;
    for (int c : t.corner) valid = valid && c >= 1 && c <= m_nPoint;
    if (!valid) continue;
    // Starts at or just below the triangle's lowest height: with first level 100, step 10 and zmin
    // 127 the index is 2, level 120, which the loop skips before using 130.
    const int j0 = std::max(0, static_cast<int>((t.zmin - m_fContourFirst) / m_fContourStep));
    for (size_t j = static_cast<size_t>(j0); j < m_Contours.size(); ++j) {
      const double level = m_Contours[j].level;
      if (level < t.zmin) continue;
      if (level > t.zmax) break;
      _FPOINT points[3];
      if (TriangleLevelPoints(t, level, points) == 2) m_Contours[j].lines->AddSegment(points);
    }
  }
  return TRUE;
}

// A level of zero or more picks one entry by index, a negative one writes them all, highest first.
// The result also counts arcs the layer held before the call.
BOOL KvtTin::WriteContours(KvtLayer* layer, HxProgress* progress, int level) {
  const int total = 2 * GetContourCount();
  for (int index = GetContourCount() - 1; index >= 0; --index) {
    if (progress && progress->Step(total - index - 1, total)) return FALSE;
    if (level >= 0 && level != index) continue;
    const TinSegList* lines = m_Contours[static_cast<size_t>(index)].lines.get();
    if (!lines) continue;
    for (int k = 0; k < lines->GetCount(); ++k) {
      const TinLine& line = lines->GetLine(k);
      if (!line.used || (line.forward.empty() && line.backward.empty())) continue;
      if (!AppendContourArc(layer, lines->GetPoints(k))) return FALSE;
    }
  }
  return layer->CountArcs() > 0 ? TRUE : FALSE;
}

int KvtTin::FreeContourLevels() {
  m_Contours.clear();
  return 1;
}

BOOL KvtTin::LevelContoursToLayer(KvtLayer* layer, double step, double first, double last, HxProgress* progress) {
  if (!layer) return FALSE;
  static_cast<CoordInfo*>(layer)->SetData(GetCoordInfo());
  // A negative step asks for a default range of step 10. A last of 50 gives levels 40, 50 and 60;
  // a last of -30 gives 0 to 30. In the first case first must be set before last is changed.
  if (step < 0) {
    if (last > 0) {
      first = last - 10;
      last = last + 10;
    } else {
      first = 0;
      last = std::fabs(last);
    }
    step = 10;
  }
  BOOL ok = InitContourLevels(step, first, last);
  if (ok) ok = TraceContours(progress);
  if (ok) {
    ok = WriteContours(layer, progress, -1);
    layer->BuildNodeHash(0, nullptr);
  }
  FreeContourLevels();
  return ok;
}
