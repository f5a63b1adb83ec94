/*
 * Finds arcs, nodes, points and polygons of a layer near or at a position. Build enters the
 * layer's items into a quad tree or grid; a search then marks candidate IDs in a byte buffer and
 * tests the marked items against the layer itself. Marks are plain IDs, so a cover must be
 * searched for the same kind it was built with. IDs start at 1, which leaves 0 to mean nothing
 * found. The layer is held by pointer and must outlive its use here.
 */
#include "geom/KvtLayerCover.h"

#include <algorithm>
#include <cmath>

#include "geom/Outcode.h"
#include "geom/SegmentCross.h"

namespace {

// Boxes thinner than eps are widened by eps on both sides.
_FRECT WidenThin(_FRECT b, double eps) {
  // With eps 0.01, a flat box at y = 5 becomes 4.99..5.01.
  if (b.x2 - b.x1 < eps) b.x1 -= eps, b.x2 += eps;
  if (b.y2 - b.y1 < eps) b.y1 -= eps, b.y2 += eps;
  return b;
}

_FRECT AroundPoint(const _FPOINT& p, double hx, double hy) { return _FRECT(p.x - hx, p.y - hy, p.x + hx, p.y + hy); }

bool Qualifies(const CoverLayer& L, int kind, int id, int selectedOnly) {
  if (!L.IsLive(kind, id)) return false;
  if (!selectedOnly || L.IsSelected(kind, id)) return true;
  if (kind != COVER_POLYGONS) return false;
  // A polygon also qualifies through its parent's selection, but only one level up.
  int parent = L.PolygonParent(id);
  return parent > 0 && L.IsSelected(COVER_POLYGONS, parent);
}

// Clears count + 1 bytes of the buffer (grown when too short) and returns it.
std::vector<BYTE>& Cleared(std::vector<BYTE>& buf, int count) {
  // IDs run from 1 to count, so index count must exist: 3 items need bytes 0..3. Bytes beyond that
  // keep their old values.
  size_t n = static_cast<size_t>(std::max(count, 0)) + 1;
  if (buf.size() < n) buf.resize(n);
  std::fill(buf.begin(), buf.begin() + static_cast<long>(n), 0);
  return buf;
}

// The nearest live, marked position inside box; ties keep the lower ID.
int NearestMarked(const CoverLayer& L, int kind, const _FPOINT& p, const _FRECT& box, const std::vector<BYTE>& flags) {
  int result = 0;
  double best = 1e30;
  for (int i = 1; i <= L.Count(kind); ++i) {
    if (!L.IsLive(kind, i) || !flags[i]) continue;
    _FPOINT q = L.Position(kind, i);
    // A marked item's stored box may touch the search box while its position lies outside.
    if (PointOutcode(q, box) != 0) continue;
    double d = std::hypot(q.x - p.x, q.y - p.y);
    if (d < best) {
      best = d;
      result = i;
    }
  }
  return result;
}

}  // namespace

KvtLayerCoverQuad& KvtLayerCoverQuad::Build(CoverLayer* L, int k, int selectedOnly) {
  // A null layer or a kind out of range leaves the earlier tree and layer in place.
  if (!L || k < COVER_ARCS || k > COVER_POINTS) return *this;
  layer = L;
  // Length 0 leaves the base class without flags of its own; the searches here pass flagArray or
  // the caller's buffer instead.
  Init(L->GetExtent(k, selectedOnly), 0);
  const double eps = L->Epsilon();
  const int count = L->Count(k);
  for (int i = 1; i <= count; ++i) {
    if (!Qualifies(*L, k, i, selectedOnly)) continue;
    if (k == COVER_ARCS || k == COVER_POLYGONS) Add(i, WidenThin(L->Box(k, i), eps));
    else Add(i, AroundPoint(L->Position(k, i), eps, eps));
  }
  flagArray.assign(static_cast<size_t>(count) + 255, 0);
  kind = k;
  return *this;
}

std::vector<BYTE>* KvtLayerCoverQuad::GetFlagBuffer(int n) {
  // n is the highest index the caller needs: after a build with 10 items the buffer has 265 bytes,
  // so 264 is accepted and 265 is not.
  return (n >= 0 && flagArray.size() > static_cast<size_t>(n)) ? &flagArray : nullptr;
}

std::vector<BYTE>& KvtLayerCoverQuad::Buffer(std::vector<BYTE>* given, int count) {
  return Cleared(given ? *given : flagArray, count);
}

int KvtLayerCoverQuad::SearchPoint(const _FPOINT& p, std::vector<BYTE>* buffer, int options) {
  if (!layer || layer->Count(COVER_POLYGONS) == 0) return 0;
  std::vector<BYTE>& buf = Buffer(buffer, layer->Count(COVER_POLYGONS));
  SearchAtPoint(p, &buf);
  // Top-level polygons are tried in the layer's order and the first hit wins. An unmarked one is
  // skipped, as its box does not hold p.
  for (int top : layer->TopLevelPolygons()) {
    if (top <= 0 || static_cast<size_t>(top) >= buf.size() || !buf[top]) continue;
    int r = layer->FindPolAtPointMarked(p, top, options, buf.data());
    if (r > 0) return r;
  }
  return 0;
}

template <typename Visit>
void KvtLayerCoverQuad::ForEachArcSegmentNear(const _FPOINT& p, double hx, double hy, std::vector<BYTE>* buffer,
                                              Visit visit) {
  if (!layer) return;
  const int count = layer->Count(COVER_ARCS);
  std::vector<BYTE>& buf = Buffer(buffer, count);
  const _FRECT B = AroundPoint(p, hx, hy);
  Search(B, &buf);
  for (int i = 1; i <= count; ++i) {
    // The cheap tests come first so that vertices are fetched only for arcs whose box touches B.
    if (!layer->IsLive(COVER_ARCS, i) || !buf[i] || RectOutcode(layer->Box(COVER_ARCS, i), B) != 0) continue;
    std::vector<_FPOINT> v = layer->ArcVertices(i);
    for (size_t j = 0; j + 1 < v.size(); ++j) {
      _FPOINT q;
      _FPOINT off = SegmentNearestToRectCentre(v[j], v[j + 1], B, &q);
      // An arc's box can touch B while this segment passes outside it.
      if (PointOutcode(q, B) != 0) continue;
      // A false from visit leaves only this arc; the search goes on with the next.
      if (!visit(i, q, std::sqrt(off.x * off.x + off.y * off.y))) break;
    }
  }
}

namespace {
// |cos| of the angle between the approach from q to p and the direction.
double Heading(const _FPOINT& q, const _FPOINT& p, const _FPOINT& dir) {
  double dx = p.x - q.x, dy = p.y - q.y, len = std::hypot(dx, dy);
  // When q equals p the result is 0, which passes the callers' limit of 0.7.
  double cx = len > 0 ? dx / len : 0, cy = len > 0 ? dy / len : 0;
  return std::fabs(cx * dir.x + cy * dir.y);
}
}  // namespace

int KvtLayerCoverQuad::NearestArc(const _FPOINT& p, double hx, double hy, std::vector<BYTE>* buffer,
                                  _FPOINT* direction, _FPOINT* nearest) {
  // This limit applies only with a direction, and to the weighted score: hx = 20 admits scores
  // below 10.
  double best = 1e30, limit = hx * 0.5;
  int result = 0;
  ForEachArcSegmentNear(p, hx, hy, buffer, [&](int i, const _FPOINT& q, double d) {
    if (!direction) {
      if (best > d) {
        best = d, result = i;
        if (nearest) *nearest = q;
      }
      return true;
    }
    double h = Heading(q, p, *direction);
    // For a direction of unit length, 0.7 keeps approaches more than about 45 degrees off its
    // line.
    if (h < 0.7) {
      // Squarer approaches score as nearer: distance 10 with heading 0 scores 2 and beats distance
      // 4 with heading 0.6, which scores 2.4. The floor of 0.2 keeps distance relevant.
      double g = std::max(h, 0.2) * d;
      if (limit > g && best > g) {
        best = g, limit = g, result = i;
        if (nearest) *nearest = q;
      }
    }
    return true;
  });
  // direction->z returns the weighted score, not the distance, and is left alone when nothing is
  // found.
  if (result && direction) direction->z = best;
  return result;
}

int KvtLayerCoverQuad::ArcsNear(const _FPOINT& p, double hx, double hy, std::vector<BYTE>* buffer,
                                const _FPOINT* direction, std::vector<std::pair<int, double>>& pairs) {
  ForEachArcSegmentNear(p, hx, hy, buffer, [&](int i, const _FPOINT& q, double d) {
    if (!direction) {
      // Without a direction each near segment adds a pair, so an arc can appear several times.
      pairs.emplace_back(i, d);
      return true;
    }
    if (Heading(q, p, *direction) < 0.7) {
      pairs.emplace_back(i, d);
      return false;  // the arc is left after its first such segment
    }
    return true;
  });
  // Pairs already in the list on entry are counted too.
  return static_cast<int>(pairs.size());
}

int KvtLayerCoverQuad::NearestPosition(int k, const _FPOINT& p, double hx, double hy, std::vector<BYTE>* buffer) {
  if (!layer) return 0;
  std::vector<BYTE>& buf = Buffer(buffer, layer->Count(k));
  const _FRECT B = AroundPoint(p, hx, hy);
  Search(B, &buf);
  return NearestMarked(*layer, k, p, B, buf);
}

int KvtLayerCoverQuad::NearestPoint(const _FPOINT& p, double hx, double hy, std::vector<BYTE>* buffer) {
  return NearestPosition(COVER_POINTS, p, hx, hy, buffer);
}

int KvtLayerCoverQuad::NearestNode(const _FPOINT& p, double hx, double hy, std::vector<BYTE>* buffer) {
  return NearestPosition(COVER_NODES, p, hx, hy, buffer);
}

// The tree yields nodes whose eps box holds p; the layer's own comparison decides, and the lowest
// matching ID wins.
int KvtLayerCoverQuad::FindNode(const _FPOINT& p, std::vector<BYTE>* buffer) {
  if (!layer) return 0;
  const int count = layer->Count(COVER_NODES);
  std::vector<BYTE>& buf = Buffer(buffer, count);
  SearchAtPoint(p, &buf);
  for (int i = 1; i <= count; ++i)
    if (layer->IsLive(COVER_NODES, i) && buf[i] && layer->IsSamePoint(layer->Position(COVER_NODES, i), p)) return i;
  return 0;
}

void KvtLayerCover::Build(CoverLayer* L, int k, int limit) {
  // Set even when null, so that FindPolygon then returns 0 instead of using an earlier layer.
  layer = L;
  if (!L) return;
  const int count = L->Count(k);
  int n = 0;
  if (k == COVER_POLYGONS) {
    n = count + L->Count(COVER_ARCS);
  } else if (k == COVER_ARCS) {
    n = count;
    // Long arcs cross more cells, so they ask for a finer grid: 95 vertices add 3 to the estimate,
    // 29 add none.
    for (int i = 1; i <= count; ++i)
      if (L->IsLive(COVER_ARCS, i)) n += static_cast<int>(L->ArcVertices(i).size() / 30);
  } else {
    n = count / 30;
  }
  HxCover::Build(L->FrameBounds(), n, limit);
  const double eps = L->Epsilon();
  for (int i = 1; i <= count; ++i) {
    if (!L->IsLive(k, i)) continue;
    if (k == COVER_POINTS) AddRect(i, AroundPoint(L->Position(k, i), eps, eps));
    else AddRect(i, L->Box(k, i));
  }
  flagArray.assign(static_cast<size_t>(count) + 255, 0);
}

int KvtLayerCover::FindPolygon(const _FPOINT& p, std::vector<BYTE>* buffer, int options) {
  if (!layer || layer->Count(COVER_POLYGONS) == 0) return 0;
  std::vector<BYTE>& buf = Cleared(buffer ? *buffer : flagArray, layer->Count(COVER_POLYGONS));
  // Marks everything entered in p's cell, including polygons whose box misses p, so the layer's
  // test below has to decide.
  MarkCellIds(p, buf);
  for (int top : layer->TopLevelPolygons()) {
    if (top <= 0 || static_cast<size_t>(top) >= buf.size() || !buf[top]) continue;
    int r = layer->FindPolAtPointFrom(p, top, options);
    if (r > 0) return r;
  }
  return 0;
}

EditableCoverLayer* KvtLayerCover::BuildArcPieces(const CoverLayer& source, int maxVertices,
                                                  const CoverLayerFactory& make) {
  // A piece of one vertex would never advance the loop below, hence at least 2.
  if (maxVertices < 2 || !make) return nullptr;
  std::unique_ptr<EditableCoverLayer> pieces = make(source);
  if (!pieces) return nullptr;
  for (int i = 1; i <= source.Count(COVER_ARCS); ++i) {
    if (!source.IsLive(COVER_ARCS, i)) continue;
    std::vector<_FPOINT> v = source.ArcVertices(i);
    const int n = static_cast<int>(v.size());
    for (int start = 0; start < n - 1;) {
      int k = std::min(maxVertices, n - start);
      int id = pieces->NewArc(1, k, 0, 0, 0);
      pieces->SetArcVertices(id, std::vector<_FPOINT>(v.begin() + start, v.begin() + start + k));
      // Neighbouring pieces share a vertex, so no segment is lost: 10 vertices with a maximum of 4
      // give 0..3, 3..6 and 6..9. Pieces get their own IDs, and searches return those rather than
      // the source's.
      start += k - 1;
    }
  }
  pieces->BuildNodeHash(1);
  pieces->UpdateAllBounds();
  // Frees the pieces of an earlier call. The cover keeps ownership, so the returned pointer is
  // only borrowed.
  ownedLayer = std::move(pieces);
  BuildArcs(ownedLayer.get(), 0);
  return ownedLayer.get();
}

void KvtLayerCoverQuadP::SetLayer(CoverLayer* l, int count) {
  layer = l;
  flagArray.assign(static_cast<size_t>(std::max(count, 0)) + 255, 0);
}

void KvtLayerCoverQuadP::Build(CoverLayer* L, int k, int selectedOnly) {
  // A null layer leaves the earlier tree in place.
  if (!L) return;
  SetLayer(L, L->Count(k));
  Init(L->GetExtent(k, selectedOnly));
  for (int i = 1; i <= L->Count(k); ++i)
    if (Qualifies(*L, k, i, selectedOnly)) Add(i, L->Position(k, i));
}

// k must be the kind given to Build. Points are stored without an eps margin, and their current
// positions are tested again after the search.
int KvtLayerCoverQuadP::Nearest(int k, const _FPOINT& p, double hx, double hy) {
  if (!layer) return 0;
  std::vector<BYTE>& buf = Cleared(flagArray, layer->Count(k));
  const _FRECT B = AroundPoint(p, hx, hy);
  Search(B, &buf);
  return NearestMarked(*layer, k, p, B, buf);
}
