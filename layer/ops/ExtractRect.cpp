// Clipped extraction by a rectangle: a new layer with the points inside it,
// the arcs cut at its edges, polygons rebuilt from the cut arcs and (by
// mode) closed along the rectangle, with attribute rows, shape records,
// unions, mesh cells and the matching piece of the background image.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <list>
#include <span>
#include <utility>
#include <vector>

#include "db/KvtDb.h"
#include "geom/Outcode.h"
#include "geom/PolygonValidity.h"
#include "image/KvtImage.h"
#include "layer/KvtLayer.h"
#include "layer/SplineFitMap.h"
#include "layer/edit/EditSteps.h"
#include "layer/flags/ElementFlags.h"
#include "layer/io/LayerFiles.h"
#include "layer/ops/BkImageOps.h"
#include "layer/ops/ClipSteps.h"
#include "layer/ops/Planarise.h"
#include "layer/ops/ValidInput.h"
#include "layer/ops/WholeLayerOps.h"
#include "layer/topology/NodeHash.h"
#include "layer/topology/Rings.h"
#include "layer/topology/Topology.h"
#include "layer/topology/TraceRing.h"
#include "layer/topology/TopologySteps.h"
#include "util/HxProgress.h"

int ClipSegmentToRect(const KvtLayer& layer, const _FPOINT& a, const _FPOINT& b, const _FRECT& rect,
                      std::vector<int>& starts, std::vector<_FPOINT>& points) {
  if (layer.IsSamePoint(a, b)) return 0;
  const unsigned ca = PointOutcode(a, rect), cb = PointOutcode(b, rect);
  auto open = [&](const _FPOINT& first, int sign) {
    if (points.empty() || !layer.IsSamePoint(points.back(), first)) {
      starts.push_back(sign * (static_cast<int>(points.size()) + 1));
      points.push_back(first);
    }
  };
  if (!ca && !cb) {
    open(a, 1);
    points.push_back(b);
    return 1;
  }
  if (ca & cb) return 0;
  _FPOINT q = a, r = b;
  unsigned cq = ca, cr = cb;
  int swaps = 0;
  for (int pass = 0;; ++pass) {
    if (pass == 5) return 0;
    if (!cq) {
      std::swap(q, r);
      std::swap(cq, cr);
      ++swaps;
    }
    const double dx = r.x - q.x, dy = r.y - q.y;
    if (cq & OUTCODE_LEFT) {
      q.y += dy * (rect.x1 - q.x) / dx;
      q.x = rect.x1;
    } else if (cq & OUTCODE_RIGHT) {
      q.y += dy * (rect.x2 - q.x) / dx;
      q.x = rect.x2;
    } else if (cq & OUTCODE_BELOW) {
      q.x += dx * (rect.y1 - q.y) / dy;
      q.y = rect.y1;
    } else {
      q.x += dx * (rect.y2 - q.y) / dy;
      q.y = rect.y2;
    }
    cq = PointOutcode(q, rect);
    if (!cq && !cr) break;
    if (cq & cr) return 0;
  }
  if (layer.IsSamePoint(q, r)) return 0;
  const bool even = (swaps & 1) == 0;
  open(even ? q : r, even ? 1 : -1);
  points.push_back(even ? r : q);
  return 1;
}

SourcePolLocator::SourcePolLocator(const KvtLayer& src, const _FRECT& rect) : m_src(src), m_rect(rect) {}

int SourcePolLocator::At(const _FPOINT& p) {
  if (PointOutcode(p, m_rect)) return Live(LayerTopologySteps::FindPolAtPoint(m_src, p, 0, 0));
  if (!m_listed) List();
  for (const auto& [top, box] : m_tops)
    if (!PointOutcode(p, box))
      if (const int r = FindPolUnder(m_src, p, top, 0); r > 0) return Live(r);
  return 0;
}

int SourcePolLocator::Live(int id) const { return id > 0 && m_src.GetPol(id, 0) ? id : 0; }

void SourcePolLocator::List() {
  m_listed = true;
  const _POL* root = m_src.GetPol(0, 1);
  for (int c = 0; root && root->PCH && c < root->nPCH; ++c)
    if (const _POL* top = m_src.GetPol(root->PCH[c], 0); top && !RectOutcode(m_rect, top->Box))
      m_tops.emplace_back(root->PCH[c], top->Box);
}

namespace {

// The label-point options of RebuildPolygons' build.
constexpr unsigned kRebuildLabelOptions = 1;

struct ExtractMaps {
  std::vector<int> node, arc, pol, pnt;  // source ID -> result ID
  std::vector<int> arcSource;            // result arc -> source arc
};

void SetAt(std::vector<int>& v, int i, int value) {
  if (i < 0) return;
  if (static_cast<size_t>(i) >= v.size()) v.resize(static_cast<size_t>(i) + 1, 0);
  v[static_cast<size_t>(i)] = value;
}
int GetAt(const std::vector<int>& v, int i) {
  return i >= 0 && static_cast<size_t>(i) < v.size() ? v[static_cast<size_t>(i)] : 0;
}

// A piece into the scratch layer, or into the result, whose nodes its
// rebuild makes once every arc is in (fresh end nodes would only be thrown
// away there).
int AddPieceArc(KvtLayer& to, const _FPOINT* pts, int count, bool nodes) {
  return nodes ? LayerEditSteps::AddArc(to, pts, count, 0) : LayerEditSteps::AddArcWithoutNodes(to, pts, count, 0);
}
int AddPieceArc(KvtLayer& to, const std::vector<_FPOINT>& pts, size_t from, size_t end, bool nodes) {
  return AddPieceArc(to, pts.data() + from, static_cast<int>(end - from), nodes);
}

// A point inside the polygon: its label point when set, else one sought.
_FPOINT PolProbe(const KvtLayer& layer, int id) {
  const _POL* p = layer.GetPol(id, 0);
  if (p && p->CP.z > 0) return p->CP;
  _FPOINT q(0, 0, 0);
  if (!GetPolInnerPoint(layer, id, q, 0, 0))
    q = p ? _FPOINT((p->Box.x1 + p->Box.x2) / 2, (p->Box.y1 + p->Box.y2) / 2, 0) : q;
  return q;
}

void CropBkImage(KvtLayer& src, KvtLayer& out, const _FRECT& box, const _FRECT& b) {
  KvtImage* image = LoadBkImageDocument(src);
  std::unique_ptr<KvtImage> cut;
  const double w = b.x2 - b.x1, h = b.y2 - b.y1;
  if (image) {
    const int W = image->GetWidth(), H = KvtImage::GetHeight(image);
    // A frame of no width or height places the pixels unscaled on that axis.
    const double sx = w > 0 ? (W - 1) / w : 1, sy = h > 0 ? (H - 1) / h : 1;
    const int left = static_cast<int>(sx * (box.x1 - b.x1) + 0.5);
    const int right = static_cast<int>(sx * (box.x2 - b.x1) + 0.5);
    const int bottom = static_cast<int>((H - 1) - sy * (box.y1 - b.y1) + 0.5);
    const int top = static_cast<int>((H - 1) - sy * (box.y2 - b.y1) + 0.5);
    cut.reset(image->Crop(left, top, right, bottom));
  }
  if (cut) {
    out.SetBkImageInfo(src.GetBkImageInfo());
    AdoptBkImage(out, std::move(cut), src.GetBkImageInfo().ImagePath, 1);
  } else {
    out.SetBkImageInfo(LayerBkImage());
    out.SetBkImage(nullptr, u"", 0);
  }
}

}  // namespace

void CarryUnions(const KvtLayer& src, KvtLayer& out, const std::vector<int>* maps[4]) {
  static const int kinds[4] = {KIND_NODE, KIND_ARC, KIND_POL, KIND_PNT};
  for (int k = 0; k < 4; ++k) {
    const int kind = kinds[k];
    for (int u = 1; u <= src.GetTableCount(kind + 20); ++u) {
      if (!src.GetUnion(kind, u)) continue;
      HxArray<int> members, mapped;
      if (LayerEditSteps::GetUnionMembers(src, kind, u, members) <= 0) continue;
      for (int i = 0; i < members.GetSize(); ++i)
        if (const int m = GetAt(*maps[k], members[i])) mapped.Add(m);
      if (mapped.GetSize() == 0) continue;
      const int made = LayerEditSteps::AddUnionFromArray(out, kind, mapped);
      const int pilot = LayerEditSteps::GetUnionPilot(src, kind, u, 0);
      if (made && GetAt(*maps[k], pilot)) LayerEditSteps::SetUnionPilot(out, kind, made, GetAt(*maps[k], pilot), 0);
    }
  }
}

void CopyNodeRowsByPosition(KvtLayer& src, KvtLayer& out, std::vector<int>* nodeMap) {
  KvtDb* rows = out.GetDb(KIND_NODE);
  // Rows without fields carry nothing: the whole source's nodes are hashed
  // only for fields or for the map.
  const KvtDb* from = src.GetDb(KIND_NODE);
  if (!nodeMap && (!rows || !from || from->GetFieldCount() == 0)) return;
  LayerNodeHash hash;
  LayerTopologySteps::HashNodes(src, hash);
  for (int i = 1; i <= out.GetTableCount(KIND_NODE); ++i) {
    const _NODE* n = out.GetNode(i, 0);
    if (!n) continue;
    if (const int s = LayerTopologySteps::FindHashedNode(src, n->P, hash, 1)) {
      if (rows && src.GetDb(KIND_NODE)) rows->CopyRecord(i, s, src.GetDb(KIND_NODE));
      if (nodeMap) SetAt(*nodeMap, s, i);
    }
  }
}

namespace {
bool ExtractPieceIsWholeArc(const _ARC& a, const _ARC& b) {
  if (a.nAP != b.nAP) return false;
  for (int k = 0; k < a.nAP; ++k)
    if (a.AP[k].x != b.AP[k].x || a.AP[k].y != b.AP[k].y) return false;
  return true;
}
}  // namespace

void CopyArcRowsAndShapes(KvtLayer& src, KvtLayer& out, const std::vector<int>& arcSource) {
  SplineFitMap* fits = src.GetSplineFits();
  SplineFitMap* made = out.GetSplineFits();
  for (int i = 1; i <= out.GetTableCount(KIND_ARC); ++i) {
    const _ARC* a = out.GetArc(i, 0);
    const int s = GetAt(arcSource, i);
    const _ARC* sa = s ? src.GetArc(s, 0) : nullptr;
    if (!a || !sa) continue;
    CopyElementRow(out, KIND_ARC, i, src, s);
    // Only an arc taken whole keeps its shape: a cut piece may keep the
    // vertex count while the shape describes the whole arc.
    SplineFit* fit = fits && made ? fits->Lookup(s) : nullptr;
    if (fit && ExtractPieceIsWholeArc(*a, *sa)) {
      std::unique_ptr<SplineFit> copy = fit->Clone();
      copy->arc = i;
      made->Set(i, std::move(copy));
    }
  }
}

namespace {

// The state of one extraction: the source, the rectangle, the result and the
// element maps; the polygon cut works in a scratch layer of the boundary arcs.
struct RectExtraction {
  KvtLayer& src;
  const _FRECT& rect;
  std::unique_ptr<KvtLayer> out;
  ExtractMaps maps;
  bool hasPols = false;
  bool loop = false;
  std::vector<uint8_t> bounds;  // 1: the source arc bounds a polygon; 2: and goes to the result as it is
  std::vector<ArcSidePair> sides;  // of the source's arcs, fresh from its boundary lists
  std::unique_ptr<KvtLayer> temp;
  std::vector<int> tempSource;  // scratch arc -> source arc
  std::vector<uint8_t> tempMark;
  std::vector<uint8_t> wholePieces;  // of the source's arcs: pieces taken as they are (up to 2)
  std::vector<uint8_t> kept;         // of the source's polygons: 1 when copied, not traced
  SourcePolLocator sourceAt;
  // The pieces of each boundary arc in the result, in the arc's order,
  // when the pieces are assembled from the boundary lists (AssemblePieces).
  struct CutPiece {
    int id;
    _FPOINT a, b;  // first and last vertex
    // A side along the rectangle's edge the way round (1: anticlockwise
    // as the arc runs, 2: clockwise) that keeps the polygon on its right
    // outside the rectangle: a spike along the edge one way, a polygon
    // outside along the edge the other; 4: a vertex on the edge between
    // its ends.
    uint8_t outward;
  };
  bool assemble = false;
  // The pieces of all boundary arcs in arc order: arc i's from
  // pieceStart[i] up to pieceStart[i + 1].
  std::vector<CutPiece> pieces;
  std::vector<int> pieceStart;
  std::span<const CutPiece> PiecesOf(int arc) const {
    const size_t i = static_cast<size_t>(arc);
    if (i + 1 >= pieceStart.size()) return {};
    return {pieces.data() + pieceStart[i], pieces.data() + pieceStart[i + 1]};
  }
  bool nodesBuilt = false;  // the result's nodes are up to date with its arcs
  // Whether the polygons part the plane (none overlaps another) so that
  // MarkArcsBetweenWholePolygons may take arcs as they are.
  bool partition = true;

  RectExtraction(KvtLayer& source, const _FRECT& r) : src(source), rect(r), sourceAt(source, r) {}

  // The points inside the rectangle and the mesh cells on its grid.
  void CopyPointsAndCells() {
    for (int i = 1; i <= src.GetTableCount(KIND_PNT); ++i) {
      const _PNT* p = src.GetPnt(i, 0);
      if (!p) continue;
      const _FPOINT q = p->GetP();
      if (PointOutcode(q, rect)) continue;
      if (const int id = LayerEditSteps::NewPnt(*out, 1, &q, 0)) {
        CopyElementRow(*out, KIND_PNT, id, src, i);
        SetAt(maps.pnt, i, id);
      }
    }
    if (src.AnyMeshCell()) {
      _FRECT sb(0, 0, 0, 0);
      src.GetBounds(sb);
      // The cells go into a grid over the result's frame (the rectangle, or
      // the source's extent when the frame is left as it was).
      _FRECT rb(0, 0, 0, 0);
      out->GetBounds(rb);
      CopyMeshCellsInRect(src, *out, rect, sb, rb);
    } else {
      out->SetMeshGrid(0, 0);
    }
  }

  // Marks the arcs that bound a polygon; they are cut into the scratch layer.
  // Only the arcs meeting the rectangle are cut, and only polygons meeting
  // it hold those: the sides and marks are those of the polygons there.
  void MarkBoundaryArcs() {
    if (sides.empty()) sides = LayerTopologySteps::ArcSidesOf(src, 0, &rect);
    hasPols = src.AnyPolygon() != 0;
    loop = hasPols && src.GetPolType() == 1;
    bounds.assign(static_cast<size_t>(src.GetTableCount(KIND_ARC)) + 1, 0);
    if (!hasPols) return;
    for (int i = 1; i <= src.GetTableCount(KIND_POL); ++i)
      if (const _POL* p = src.GetPol(i, 0); p && !RectOutcode(p->Box, rect))
        for (int k = 0; k < p->nPBA && p->PBA; ++k) {
          const int a = ArcNumber(p->PBA[k]);
          if (a > 0 && static_cast<size_t>(a) < bounds.size()) bounds[static_cast<size_t>(a)] = 1;
        }
    if (assemble) {
      pieces.clear();
      pieceStart.assign(bounds.size() + 1, 0);
      return;
    }
    if (!loop && partition) MarkArcsBetweenWholePolygons();
    temp.reset(Dup(src, KvtLayer::kDupEmpty));
    // The scratch layer works in plane mode like the result: its frame takes
    // the rectangle as extent and is closed along it.
    if (temp && temp->IsPaper()) temp->ConvertToRect(0);
  }

  // The scratch layer decides which pieces of the rectangle's edge close a
  // polygon; only the faces along the edge count there. An arc between two
  // live polygons, one of them wholly inside the rectangle (its box clear of
  // the edges), parts two faces of which that one is off the edge; without
  // the arc the scratch layer has one face there instead, lying in live
  // polygons throughout as the two did, so the same pieces of the edge
  // close it. Such arcs go to the result as they are (as the scratch layer
  // would hand them on: vertices and source), and the scratch layer nodes
  // and builds only the rest.
  void MarkArcsBetweenWholePolygons() {
    const int pols = src.GetTableCount(KIND_POL);
    // 1: live and not excluded; 2: and wholly inside.
    std::vector<uint8_t> whole(static_cast<size_t>(pols) + 1, 0);
    for (int i = 1; i <= pols; ++i)
      if (const _POL* p = src.GetPol(i, 0); p && !(p->Flag & ELEM_EXCLUDED))
        whole[static_cast<size_t>(i)] =
            p->Box.x1 > rect.x1 && p->Box.x2 < rect.x2 && p->Box.y1 > rect.y1 && p->Box.y2 < rect.y2 ? 2 : 1;
    auto kind = [&](int id) { return id > 0 && id <= pols ? whole[static_cast<size_t>(id)] : 0; };
    for (size_t a = 1; a < bounds.size() && a < sides.size(); ++a)
      if (const int r = kind(sides[a].right), l = kind(sides[a].left); bounds[a] && r && l && (r == 2 || l == 2))
        if (const _ARC* arc = src.GetArc(static_cast<int>(a), 0);
            arc && arc->Box.x1 > rect.x1 && arc->Box.x2 < rect.x2 && arc->Box.y1 > rect.y1 && arc->Box.y2 < rect.y2)
          bounds[a] = 2;
  }

  // The piece of an arc that MarkArcsBetweenWholePolygons marks, into the result.
  void TakeWholeArc(int i, const std::vector<_FPOINT>& pts, size_t from, size_t end) {
    const int made = AddPieceArc(*out, pts, from, end, false);
    if (!made) return;
    ChangeFlags(*out, KIND_ARC, made, 0, ELEM_SELECTED);
    SetAt(maps.arcSource, made, i);
    SetAt(maps.arc, i, made);
    if (wholePieces.size() <= static_cast<size_t>(i)) wholePieces.resize(static_cast<size_t>(i) + 1, 0);
    if (wholePieces[static_cast<size_t>(i)] < 2) ++wholePieces[static_cast<size_t>(i)];
  }

  // Every arc cut at the rectangle's edges: the pieces of boundary arcs into
  // the scratch layer, the others into the result with their sides.
  void CutArcs(HxProgress* progress) {
    const int nArcs = src.GetTableCount(KIND_ARC);
    const unsigned mask = HxProgress::GetStepMask(static_cast<unsigned>(nArcs));
    std::vector<int> starts;
    std::vector<_FPOINT> pts;
    const bool listed = assemble && pieceStart.size() == static_cast<size_t>(nArcs) + 2;
    for (int i = 1; i <= nArcs; ++i) {
      if (progress && (static_cast<unsigned>(i) & mask) == 1) progress->Step(i, nArcs);
      if (listed) pieceStart[static_cast<size_t>(i)] = static_cast<int>(pieces.size());
      const _ARC* a = src.GetArc(i, 0);
      if (!a || !a->AP || RectOutcode(a->Box, rect)) continue;
      starts.clear();
      pts.clear();
      for (int k = 0; k + 1 < a->nAP; ++k) ClipSegmentToRect(src, a->AP[k], a->AP[k + 1], rect, starts, pts);
      const _FPOINT cp = a->CP;
      const int ra = sides[static_cast<size_t>(i)].right, la = sides[static_cast<size_t>(i)].left;
      auto take = [&](size_t from, size_t end) {
        KvtLayer& to = (bounds[static_cast<size_t>(i)] && temp) ? *temp : *out;
        const int id = AddPieceArc(to, pts, from, end, &to == temp.get());
        if (!id) return;
        if (cp.z > 0) to.GetArc(id, 0)->CP = cp;
        if (&to == temp.get()) {
          SetAt(tempSource, id, i);
        } else {
          _ARC* made = out->GetArc(id, 0);
          made->RA = ra;
          made->LA = la;
          SetAt(maps.arcSource, id, i);
          SetAt(maps.arc, i, id);
          if (assemble && bounds[static_cast<size_t>(i)])
            pieces.push_back({id, made->AP[0], made->AP[made->nAP - 1], OutwardAlongEdge(*made)});
        }
      };
      for (size_t s = 0; s < starts.size(); ++s) {
        const size_t from = static_cast<size_t>(std::abs(starts[s]) - 1);
        const size_t end = s + 1 < starts.size() ? static_cast<size_t>(std::abs(starts[s + 1]) - 1) : pts.size();
        if (end - from < 2 || (end - from == 2 && src.IsSamePoint(pts[from], pts[from + 1]))) continue;
        if (bounds[static_cast<size_t>(i)] == 2 && temp) {
          TakeWholeArc(i, pts, from, end);
          continue;
        }
        if (assemble && bounds[static_cast<size_t>(i)]) {
          // A piece that touches the edge between its ends is parted there:
          // the ring of a polygon pinched at the edge parts into two.
          size_t at = from;
          for (size_t k = from + 1; k + 1 < end; ++k)
            if (AlongEdge(pts[k]) >= 0 && !(SideOnEdge(pts[k - 1], pts[k]) && SideOnEdge(pts[k], pts[k + 1]))) {
              take(at, k + 1);
              at = k;
            }
          take(at, end);
          continue;
        }
        take(from, end);
      }
    }
    if (listed) pieceStart[static_cast<size_t>(nArcs) + 1] = static_cast<int>(pieces.size());
  }

  // Whether the polygons meeting the rectangle share their borders, as an
  // arc-node layer's do: every boundary arc there has a polygon on at least
  // one side, and no vertex of an arc with a polygon on one side only (the
  // outline of the polygons) comes again in another such arc but as the
  // node two of them meet at; and no arc of no polygon meets the
  // rectangle (the build parts faces along it). Neighbours that carry their own copy of a
  // border (layers read from GeoJSON or shapefiles) have each copy with one
  // side only and the copies' vertices in common. Hashing the outline's
  // vertices inside the rectangle is all it costs.
  bool BordersShared() const {
    // The outline's vertices by key in the order met; the first of each key
    // is the one the later ones are matched with.
    struct Seen {
      uint64_t key;
      uint32_t order;
      int arc;
      bool end;
    };
    std::vector<Seen> at;
    const auto key = ExactPointKey;
    for (size_t i = 1; i < bounds.size() && i < sides.size(); ++i) {
      if (!bounds[i]) {
        // An arc of no polygon in the rectangle parts the faces the build traces.
        // (One of no length parts nothing.)
        if (const _ARC* a = src.GetArc(static_cast<int>(i), 0);
            a && a->AP && !RectOutcode(a->Box, rect) && (a->Box.x2 > a->Box.x1 || a->Box.y2 > a->Box.y1))
          return false;
        continue;
      }
      const ArcSidePair& side = sides[i];
      if (!side.right && !side.left) return false;
      if (side.right && side.left) continue;
      const _ARC* a = src.GetArc(static_cast<int>(i), 0);
      if (!a || !a->AP || RectOutcode(a->Box, rect)) continue;
      for (int k = 0; k < a->nAP; ++k) {
        const _FPOINT& p = a->AP[k];
        if (PointOutcode(p, rect)) continue;
        at.push_back({key(p), static_cast<uint32_t>(at.size()), static_cast<int>(i), k == 0 || k == a->nAP - 1});
      }
    }
    std::sort(at.begin(), at.end(),
              [](const Seen& u, const Seen& v) { return u.key < v.key || (u.key == v.key && u.order < v.order); });
    for (size_t k = 1, first = 0; k < at.size(); ++k) {
      if (at[k].key != at[first].key) {
        first = k;
        continue;
      }
      if (at[k].arc == at[first].arc) continue;  // a closed arc's ends
      if (!(at[first].end && at[k].end)) return false;
    }
    return true;
  }

  // Which ways round the arc runs along the rectangle's edge (CutPiece::outward).
  uint8_t OutwardAlongEdge(const _ARC& a) const {
    uint8_t ways = 0;
    for (int k = 0; k + 1 < a.nAP; ++k) {
      const _FPOINT &p = a.AP[k], &q = a.AP[k + 1];
      double turn = 0;  // > 0 anticlockwise
      if (p.y == rect.y1 && q.y == rect.y1) turn = q.x - p.x;
      else if (p.x == rect.x2 && q.x == rect.x2) turn = q.y - p.y;
      else if (p.y == rect.y2 && q.y == rect.y2) turn = p.x - q.x;
      else if (p.x == rect.x1 && q.x == rect.x1) turn = p.y - q.y;
      ways |= turn > 0 ? 1 : turn < 0 ? 2 : 0;
      if (k > 0 && AlongEdge(p) >= 0) ways |= 4;
    }
    return ways;
  }

  // Places on the rectangle's edge, anticlockwise from its lower left
  // corner (y up); -1 off the edge.
  double AlongEdge(const _FPOINT& p) const {
    const double w = rect.x2 - rect.x1, h = rect.y2 - rect.y1;
    if (p.y == rect.y1 && p.x >= rect.x1 && p.x <= rect.x2) return p.x - rect.x1;
    if (p.x == rect.x2 && p.y >= rect.y1 && p.y <= rect.y2) return w + (p.y - rect.y1);
    if (p.y == rect.y2 && p.x >= rect.x1 && p.x <= rect.x2) return w + h + (rect.x2 - p.x);
    if (p.x == rect.x1 && p.y >= rect.y1 && p.y <= rect.y2) return w + h + w + (rect.y2 - p.y);
    return -1;
  }

  // The rectangle's edge from q clockwise to e, corners put in, as one arc
  // of the result (its ID, 0 when none was made).
  int EdgeArc(const _FPOINT& q, const _FPOINT& e, std::vector<_FPOINT>& edge) {
    const double w = rect.x2 - rect.x1, h = rect.y2 - rect.y1, perimeter = 2 * (w + h);
    const _FPOINT corners[4] = {_FPOINT(rect.x1, rect.y1, 0), _FPOINT(rect.x2, rect.y1, 0),
                                _FPOINT(rect.x2, rect.y2, 0), _FPOINT(rect.x1, rect.y2, 0)};
    const double cornerAt[4] = {0, w, w + h, w + h + w};
    const double tq = AlongEdge(q);
    double te = AlongEdge(e);
    if (te >= tq) te -= perimeter;
    edge.assign(1, q);
    for (int lap = 0; lap < 2; ++lap)
      for (int c = 3; c >= 0; --c) {
        const double t = cornerAt[c] - lap * perimeter;
        // A corner within the epsilon of an end is that end: the arc keeps
        // the exit and the entry as they are, which the ring's pieces meet.
        if (t < tq && t > te && !out->IsSamePoint(corners[c], q) && !out->IsSamePoint(corners[c], e))
          edge.push_back(corners[c]);
      }
    edge.push_back(e);
    return AddPieceArc(*out, edge.data(), static_cast<int>(edge.size()), false);
  }

  // One source polygon's rings in the result, from its boundary list (its
  // own arcs, and those of its children turned round but where two children
  // share one) followed over the cut pieces, going on clockwise along the
  // rectangle's edge from each exit to the polygon's next entry.
  struct Traced {
    std::vector<std::vector<int>> rings;  // closed along the edge: pieces of the rectangle's edge
    std::vector<int> whole;               // the polygon's own ring, uncut
    bool cut = false;                     // it has entries: its ring crosses the edge
  };
  struct TraceScratch {
    struct Dir {
      int ref;
      _FPOINT a, b;
      bool child, outward;  // outward: it runs anticlockwise along the edge somewhere
      bool touches;         // a vertex on the edge between its ends
    };
    struct Keyed {
      double x, y;
      int d;
      bool operator<(const Keyed& o) const { return x < o.x || (x == o.x && (y < o.y || (y == o.y && d < o.d))); }
    };
    std::vector<Dir> dirs;
    std::vector<Keyed> startAt, endAt;
    std::vector<std::pair<double, int>> entries;
    std::vector<uint8_t> used;
    std::vector<int> ways;   // of the polygon's ring and its children's: 1 as stored, -1 turned round
    std::vector<int> count;  // per source arc: 100 for the polygon's own, +1 for each child's
    std::vector<_FPOINT> edge;
    std::vector<uint8_t> parted;  // per dir: its end is a place where the ring is pinched at the edge
    std::vector<double> touch;  // places on the edge where the polygon's pieces touch it between their ends
  };

  // False when the pieces do not close as those of a planar partition do
  // (a gap, a ring touching itself, an arc twice): the extraction then
  // takes the noding road.
  bool TracePolygon(const _POL& p, std::span<const int> kids, TraceScratch& t, Traced& r) {
    r.rings.clear();
    r.whole.clear();
    r.cut = false;
    t.dirs.clear();
    if (p.Box.x1 > rect.x1 && p.Box.x2 < rect.x2 && p.Box.y1 > rect.y1 && p.Box.y2 < rect.y2 && p.PBA) {
      // Wholly inside: each arc is one piece, the ring as it is.
      for (int k = 0; k < p.nPBA; ++k) {
        const std::span<const CutPiece> list = PiecesOf(ArcNumber(p.PBA[k]));
        if (list.size() != 1) break;
        r.whole.push_back(p.PBA[k] > 0 ? list[0].id : -list[0].id);
      }
      if (r.whole.size() == static_cast<size_t>(p.nPBA)) return true;
      r.whole.clear();
    }
    if (!GatherDirs(p, kids, t)) return false;
    if (t.dirs.empty()) return true;
    return TraceRings(p, t, r);
  }

  // The polygon's boundary list as directed pieces (TraceScratch::dirs);
  // false when an arc comes in its own ring and a child's, or three times.
  bool GatherDirs(const _POL& p, std::span<const int> kids, TraceScratch& t) {
    auto addRef = [&](int e, bool child) {
      const std::span<const CutPiece> list = PiecesOf(ArcNumber(e));
      if (e > 0)
        for (const CutPiece& q : list)
          t.dirs.push_back({q.id, q.a, q.b, child, (q.outward & 1) != 0, (q.outward & 4) != 0});
      else
        for (auto it = list.rbegin(); it != list.rend(); ++it)
          t.dirs.push_back({-it->id, it->b, it->a, child, (it->outward & 2) != 0, (it->outward & 4) != 0});
    };
    auto arcOf = [&](int e) -> int& { return t.count[static_cast<size_t>(ArcNumber(e))]; };
    // Each ring followed the way that keeps the polygon on its right (a
    // layer may hold its rings either way round): the own ring with a
    // positive area, the children's with a negative one.
    auto way = [&](const _POL& q) {
      double area = 0;
      CalcRingArea(src, q.PBA, q.nPBA, &area);
      return area < 0 ? -1 : 1;
    };
    t.ways.clear();
    t.ways.push_back(p.PBA && p.nPBA > 0 ? way(p) : 1);
    for (const int c : kids) {
      const _POL* cp = src.GetPol(c, 0);
      t.ways.push_back(cp && cp->PBA && cp->nPBA > 0 ? -way(*cp) : 1);
    }
    auto lists = [&](auto each) {
      for (int k = 0; k < p.nPBA && p.PBA; ++k) each(t.ways[0] * p.PBA[k], false);
      for (size_t c = 0; c < kids.size(); ++c)
        if (const _POL* cp = src.GetPol(kids[c], 0))
          for (int k = 0; k < cp->nPBA && cp->PBA; ++k) each(t.ways[c + 1] * cp->PBA[k], true);
    };
    bool planar = true;
    lists([&](int e, bool child) {
      int& n = arcOf(e);
      if (!child && n >= 100) planar = false;
      n += child ? 1 : 100;
    });
    lists([&](int e, bool child) {
      const int n = arcOf(e);
      if (n == 100 && !child) addRef(e, false);
      else if (n == 1 && child) addRef(e, true);
      else if (n != 2) planar = false;  // an arc in the polygon's own ring and a child's, or three times
    });
    for (int k = 0; k < p.nPBA && p.PBA; ++k) arcOf(p.PBA[k]) = 0;
    for (const int c : kids)
      if (const _POL* cp = src.GetPol(c, 0))
        for (int k = 0; k < cp->nPBA && cp->PBA; ++k) arcOf(cp->PBA[k]) = 0;
    return planar;
  }

  // The rings of the gathered pieces, closed along the edge (TracePolygon).
  bool TraceRings(const _POL& p, TraceScratch& t, Traced& r) {
    t.startAt.clear();
    t.endAt.clear();
    for (size_t d = 0; d < t.dirs.size(); ++d) {
      t.startAt.push_back({t.dirs[d].a.x, t.dirs[d].a.y, static_cast<int>(d)});
      t.endAt.push_back({t.dirs[d].b.x, t.dirs[d].b.y, static_cast<int>(d)});
    }
    std::sort(t.startAt.begin(), t.startAt.end());
    std::sort(t.endAt.begin(), t.endAt.end());
    auto same = [](const TraceScratch::Keyed& a, const TraceScratch::Keyed& b) { return a.x == b.x && a.y == b.y; };
    for (size_t k = 1; k < t.startAt.size(); ++k)
      if (same(t.startAt[k - 1], t.startAt[k]) || same(t.endAt[k - 1], t.endAt[k])) return false;
    auto find = [](const std::vector<TraceScratch::Keyed>& v, const _FPOINT& q) {
      const auto f = std::lower_bound(v.begin(), v.end(), TraceScratch::Keyed{q.x, q.y, -1});
      return f != v.end() && f->x == q.x && f->y == q.y ? f->d : -1;
    };
    t.entries.clear();
    t.parted.assign(t.dirs.size(), 0);
    // Where a ring touches the edge with the polygon along it on both
    // sides, it leaves and comes back in there: two pieces meet. A child's
    // closed ring touching the edge so once stays closed (a hole touching
    // the piece's outline at a point); one touching it twice or more parts
    // the piece between the places, as one that the edge cuts does.
    std::vector<int> pinch(t.dirs.size(), -1), ringOf(t.dirs.size(), -1);
    std::vector<int> pinches;  // by child ring: its places, or -1 when the edge cuts it
    for (size_t d = 0; d < t.dirs.size(); ++d)
      if (const int c = find(t.startAt, t.dirs[d].b);
          c >= 0 && t.dirs[d].child == t.dirs[static_cast<size_t>(c)].child &&
          PinchedAt(t.dirs[d].ref, t.dirs[static_cast<size_t>(c)].ref))
        pinch[d] = c;
    for (size_t d = 0; d < t.dirs.size(); ++d) {
      if (!t.dirs[d].child || ringOf[d] >= 0) continue;
      const int ring = static_cast<int>(pinches.size());
      int places = 0;
      size_t at = d;
      for (size_t guard = 0; guard <= t.dirs.size(); ++guard) {
        ringOf[at] = ring;
        places += pinch[at] >= 0;
        const int next = find(t.startAt, t.dirs[at].b);
        if (next < 0 || !t.dirs[static_cast<size_t>(next)].child) {
          places = -1;
          break;
        }
        if (static_cast<size_t>(next) == d) break;
        at = static_cast<size_t>(next);
      }
      pinches.push_back(places);
    }
    size_t exits = 0;
    for (size_t d = 0; d < t.dirs.size(); ++d) {
      if (const int c = pinch[d];
          c >= 0 && !(t.dirs[d].child && pinches[static_cast<size_t>(ringOf[d])] == 1)) {
        t.parted[d] = 1;
        t.entries.emplace_back(AlongEdge(t.dirs[d].b), c);
        ++exits;
      }
      if (find(t.endAt, t.dirs[d].a) < 0) {
        const double along = AlongEdge(t.dirs[d].a);
        if (along < 0) return false;  // a gap inside the rectangle
        t.entries.emplace_back(along, static_cast<int>(d));
      }
      if (find(t.startAt, t.dirs[d].b) < 0) {
        if (AlongEdge(t.dirs[d].b) < 0) return false;
        ++exits;
      }
    }
    if (exits != t.entries.size()) return false;
    std::sort(t.entries.begin(), t.entries.end());
    r.cut = !t.entries.empty();
    if (r.cut && (p.Flag & ELEM_EXCLUDED)) return true;  // a cut hole: a bay of its shell's piece
    t.used.assign(t.dirs.size(), 0);
    t.touch.clear();
    for (const auto& d : t.dirs)
      if (const _ARC* a = d.touches ? out->GetArc(ArcNumber(d.ref), 0) : nullptr)
        for (int k = 1; k + 1 < a->nAP; ++k)
          if (const double along = AlongEdge(a->AP[k]); along >= 0) t.touch.push_back(along);
    // Whether the edge from q clockwise to e passes a place where the
    // polygon touches the edge: the ring would pinch there.
    auto passesTouch = [&](const _FPOINT& q, const _FPOINT& e) {
      const double perimeter = 2 * ((rect.x2 - rect.x1) + (rect.y2 - rect.y1));
      const double tq = AlongEdge(q);
      double te = AlongEdge(e);
      if (te >= tq) te -= perimeter;
      for (const double at : t.touch)
        if ((at < tq && at > te) || (at - perimeter < tq && at - perimeter > te)) return true;
      return false;
    };
    auto nextEntry = [&](const _FPOINT& q) {
      auto it = std::lower_bound(t.entries.begin(), t.entries.end(), std::make_pair(AlongEdge(q), -1));
      if (it == t.entries.begin()) it = t.entries.end();
      return (it - 1)->second;
    };
    std::vector<int> ring;
    auto trace = [&](int first) {
      ring.clear();
      const int edgeFrom = out->GetTableCount(KIND_ARC);  // the edge arcs made for this ring come after
      int d = first;
      bool edged = false, own = false, child = false, outward = false;
      for (size_t guard = 0;; ++guard) {
        if (guard > 2 * t.dirs.size() + 2) return false;
        t.used[static_cast<size_t>(d)] = 1;
        ring.push_back(t.dirs[static_cast<size_t>(d)].ref);
        (t.dirs[static_cast<size_t>(d)].child ? child : own) = true;
        outward = outward || t.dirs[static_cast<size_t>(d)].outward;
        const _FPOINT q = t.dirs[static_cast<size_t>(d)].b;
        int next = t.parted[static_cast<size_t>(d)] ? -1 : find(t.startAt, q);
        if (next < 0) {
          next = nextEntry(q);
          const _FPOINT& e = t.dirs[static_cast<size_t>(next)].a;
          if (e.x != q.x || e.y != q.y) {
            if (!t.touch.empty() && passesTouch(q, e)) return false;
            const int made = EdgeArc(q, e, t.edge);
            if (!made) return false;
            ring.push_back(made);
          }
          edged = true;
        }
        if (next == first) break;
        if (t.used[static_cast<size_t>(next)]) return false;
        d = next;
      }
      // A ring that runs outward along the edge is a polygon outside along
      // it (all of the ring on the edge: no area, nothing in the rectangle)
      // or has a spike along the edge, which the noding road drops.
      if (outward && !RingOnEdge(ring)) return false;
      if (outward) {
        for (const int e : ring)
          if (ArcNumber(e) > edgeFrom) LayerEditSteps::DeleteArc(*out, ArcNumber(e));
        return true;
      }
      if (edged) r.rings.push_back(ring);
      else if (own && child) return false;
      else if (own) r.whole = ring;  // closed child rings are the children's own pieces
      return true;
    };
    for (const auto& en : t.entries)
      if (!t.used[static_cast<size_t>(en.second)] && !trace(en.second)) return false;
    for (size_t d = 0; d < t.dirs.size(); ++d)
      if (!t.used[d] && !trace(static_cast<int>(d))) return false;
    return !(r.cut && !r.whole.empty());
  }

  // Whether the ring running along piece `in` (a signed arc of the result)
  // and on along `on` touches the rectangle's edge where they meet with the
  // polygon (on the ring's right) along the edge on both sides of the point.
  bool PinchedAt(int in, int on) const {
    const _ARC* a = out->GetArc(ArcNumber(in), 0);
    const _ARC* b = out->GetArc(ArcNumber(on), 0);
    if (!a || !b || a->nAP < 2 || b->nAP < 2) return false;
    const _FPOINT& p = in > 0 ? a->AP[a->nAP - 1] : a->AP[0];
    // The two ways along the edge from p (at a corner, into its two sides).
    const bool onX = p.x == rect.x1 || p.x == rect.x2, onY = p.y == rect.y1 || p.y == rect.y2;
    if (!onX && !onY) return false;
    double ways[2][2] = {{1, 0}, {-1, 0}};
    if (onX && onY) {
      ways[0][0] = p.x == rect.x1 ? 1 : -1, ways[0][1] = 0;
      ways[1][0] = 0, ways[1][1] = p.y == rect.y1 ? 1 : -1;
    } else if (onX) {
      ways[0][0] = 0, ways[0][1] = 1, ways[1][0] = 0, ways[1][1] = -1;
    }
    const _FPOINT& from = in > 0 ? a->AP[a->nAP - 2] : a->AP[1];
    const _FPOINT& to = on > 0 ? b->AP[1] : b->AP[b->nAP - 2];
    // The polygon lies clockwise from the way on to the way back.
    auto turn = [](double ux, double uy, double wx, double wy) {
      double t = std::atan2(uy, ux) - std::atan2(wy, wx);
      while (t < 0) t += 2 * M_PI;
      while (t >= 2 * M_PI) t -= 2 * M_PI;
      return t;
    };
    const double ux = to.x - p.x, uy = to.y - p.y, sweep = turn(ux, uy, from.x - p.x, from.y - p.y);
    for (const auto& w : ways) {
      const double t = turn(ux, uy, w[0], w[1]);
      if (!(t > 0 && t < sweep)) return false;
    }
    return true;
  }

  // Whether a side from p to q runs along one of the rectangle's sides.
  bool SideOnEdge(const _FPOINT& p, const _FPOINT& q) const {
    return (p.y == rect.y1 && q.y == rect.y1) || (p.x == rect.x2 && q.x == rect.x2) ||
           (p.y == rect.y2 && q.y == rect.y2) || (p.x == rect.x1 && q.x == rect.x1);
  }

  // Whether every side of the ring's arcs runs along the rectangle's edge.
  bool RingOnEdge(const std::vector<int>& ring) const {
    for (const int e : ring) {
      const _ARC* a = out->GetArc(ArcNumber(e), 0);
      if (!a || !a->AP) return false;
      for (int k = 0; k + 1 < a->nAP; ++k)
        if (!SideOnEdge(a->AP[k], a->AP[k + 1])) return false;
    }
    return true;
  }

  // The polygons of an ordinary layer whose polygons share their borders,
  // assembled from the source's boundary lists over the cut pieces, with no
  // noding and no build: an uncut polygon keeps its ring, children and
  // label point; a cut one gives a piece for each of its rings closed
  // along the rectangle's edge (a cut hole is a bay of its shell's), at
  // the top level, with a label point placed as the build places them.
  // Uncut children nest under the piece holding them. False (the result's
  // polygons perhaps changed) when the pieces do not close as a planar
  // partition's would.
  bool AssemblePieces() {
    const int pols = src.GetTableCount(KIND_POL);
    std::vector<int> depth(static_cast<size_t>(pols) + 1, 0), order;
    bool anyCut = false, surrounded = false;
    for (int i = 1; i <= pols; ++i) {
      const _POL* p = src.GetPol(i, 0);
      if (!p || RectOutcode(p->Box, rect)) continue;
      int d = 0;
      for (const _POL* q = p; q && q->PAR > 0 && d <= pols; q = src.GetPol(q->PAR, 0)) ++d;
      if (d > pols) return false;
      depth[static_cast<size_t>(i)] = d;
      order.push_back(i);
    }
    std::vector<int> kidStart, kids;
    ListChildren(order, pols, kidStart, kids);
    auto children = [&](int i) {
      return std::span<const int>(kids.data() + kidStart[static_cast<size_t>(i)],
                                  kids.data() + kidStart[static_cast<size_t>(i) + 1]);
    };
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return depth[static_cast<size_t>(a)] < depth[static_cast<size_t>(b)]; });
    // Each polygon's rings first; then the cut pieces, then the uncut polygons parents first.
    std::vector<Traced> traced(order.size());
    std::vector<int> slot(static_cast<size_t>(pols) + 1, -1);
    TraceScratch t;
    t.count.assign(bounds.size(), 0);
    for (size_t k = 0; k < order.size(); ++k) {
      const int i = order[k];
      const _POL* p = src.GetPol(i, 0);
      if (!TracePolygon(*p, children(i), t, traced[k])) return false;
      slot[static_cast<size_t>(i)] = static_cast<int>(k);
      anyCut = anyCut || traced[k].cut;
      if (traced[k].rings.empty() && traced[k].whole.empty() && !(p->Flag & ELEM_EXCLUDED) &&
          p->Box.x1 <= rect.x1 && p->Box.x2 >= rect.x2 && p->Box.y1 <= rect.y1 && p->Box.y2 >= rect.y2)
        surrounded = true;
    }
    // The rectangle may lie inside a polygon none of whose rings meet it:
    // the one its four corners lie in gives one piece, the rectangle.
    int around = 0;
    if (surrounded && !anyCut) {
      around = sourceAt.At(_FPOINT(rect.x1, rect.y1, 0));
      const _FPOINT corners[3] = {_FPOINT(rect.x2, rect.y1, 0), _FPOINT(rect.x2, rect.y2, 0),
                                  _FPOINT(rect.x1, rect.y2, 0)};
      for (const _FPOINT& c : corners)
        if (sourceAt.At(c) != around) around = 0;
      if (around < 1 || around > pols || slot[static_cast<size_t>(around)] < 0 ||
          (src.GetPol(around, 0)->Flag & ELEM_EXCLUDED))
        return false;
      // An uncut ring on the rectangle's edge would run along the piece's
      // (a hole or island that is the rectangle leaves the corners' polygon
      // in doubt).
      for (size_t k = 0; k < order.size(); ++k)
        if (const _FRECT& b = src.GetPol(order[k], 0)->Box; !traced[k].whole.empty() &&
            (b.x1 <= rect.x1 || b.x2 >= rect.x2 || b.y1 <= rect.y1 || b.y2 >= rect.y2))
          return false;
    }
    // The pieces of polygon i, placed one after the other: IDs pieceFirst[i]
    // up to pieceFirst[i] + pieceCount[i].
    std::vector<int> pieceFirst(static_cast<size_t>(pols) + 1, 0), pieceCount(static_cast<size_t>(pols) + 1, 0);
    auto place = [&](int i, const std::vector<int>& ring, int parent, double area = 0) {
      const int n = static_cast<int>(ring.size());
      const int id = LayerTopologySteps::AddPolOfArea(*out, ring.data(), n, area, 0, parent);
      if (!id) return 0;
      int& first = pieceFirst[static_cast<size_t>(i)];
      int& count = pieceCount[static_cast<size_t>(i)];
      if (count && first + count != id) return 0;
      if (!count) first = id;
      ++count;
      if (src.GetPol(i, 0)->Flag & ELEM_EXCLUDED) {
        ChangeFlags(*out, KIND_POL, id, 0, ELEM_EXCLUDED);
      } else {
        CopyElementRow(*out, KIND_POL, id, src, i);
        SetAt(maps.pol, i, id);
      }
      return id;
    };
    const int firstCut = out->GetTableCount(KIND_POL) + 1;
    if (around) {
      std::vector<_FPOINT> edge;
      const _FPOINT corner(rect.x1, rect.y1, 0);
      const int made = EdgeArc(corner, corner, edge);
      if (!made) return false;
      const std::vector<int> ring{made};
      if (!place(around, ring, 0)) return false;
    }
    for (size_t k = 0; k < order.size(); ++k)
      for (const std::vector<int>& ring : traced[k].rings) {
        double area = 0;
        CalcRingArea(*out, ring.data(), static_cast<int>(ring.size()), &area);
        if (area <= 0 || !place(order[k], ring, 0, area)) return false;
      }
    // An uncut polygon nests under the piece holding it: its parent's only
    // piece when the parent is uncut or cut into one, else the one of its
    // ancestor's pieces that holds a point of it.
    const int firstUncut = out->GetTableCount(KIND_POL) + 1;
    std::vector<std::pair<int, int>> unlabelled;  // source ID, piece
    for (size_t k = 0; k < order.size(); ++k) {
      const int i = order[k];
      const _POL* p = src.GetPol(i, 0);
      if (traced[k].whole.empty()) continue;
      int parent = 0;
      int up = p->PAR;
      for (bool direct = true; up > 0 && up <= pols; direct = false) {
        const int first = pieceFirst[static_cast<size_t>(up)], count = pieceCount[static_cast<size_t>(up)];
        const int s = slot[static_cast<size_t>(up)];
        if (direct && count == 1 && (s < 0 || !traced[static_cast<size_t>(s)].cut)) {
          parent = first;
          break;
        }
        if (count) {
          const _FPOINT probe = PolProbe(src, i);
          for (int u = first; u < first + count; ++u)
            if (PolContainsPoint(*out, probe, u, 0) > 0) parent = u;
          break;
        }
        up = src.GetPol(up, 0)->PAR;
      }
      const int id = place(i, traced[k].whole, parent);
      if (!id) return false;
      if (p->CP.z > 0) out->GetPol(id, 0)->CP = p->CP;
      if (!(p->CP.z > 0)) unlabelled.push_back({i, id});
    }
    PlaceHeldLabelPoints(unlabelled);
    // Rings of a polygon may touch one another off a node (a hole its shell
    // or another hole, each ring its own arc as GeoJSON gives them), and a
    // hole may touch the edge: joined along the edge, a cut piece's outline
    // may pass such a point twice, or a hole touch it twice, where the
    // build parts the faces. The cut pieces of polygons with children are
    // checked; one that is not valid sends the layer down the noding road.
    if (!CutPiecesWithChildrenValid(order, traced, kidStart, pieceFirst, pieceCount, firstUncut)) return false;
    // Label points for the cut pieces (the build's rule; the source's fixed
    // point where it lies inside), and for uncut polygons without one.
    PlaceLabelPoints(firstCut, firstUncut);
    for (int i = 1; i <= pols; ++i)
      if (const _POL* p = src.GetPol(i, 0); p && p->CP.z == 2)
        for (int id = pieceFirst[static_cast<size_t>(i)], end = id + pieceCount[static_cast<size_t>(i)]; id < end; ++id)
          if (id < firstUncut && PolContainsPoint(*out, p->CP, id, 0)) out->GetPol(id, 0)->CP = p->CP;
    // The pieces of boundary arcs that bound no piece (a polygon outside
    // along the edge, a border between two cut holes) go.
    LayerTopologySteps::UpdateArcSides(*out, 0);
    for (size_t i = 1; i + 1 < pieceStart.size(); ++i)
      for (const CutPiece& q : PiecesOf(static_cast<int>(i)))
        if (const _ARC* a = out->GetArc(q.id, 0); a && !a->RA && !a->LA) {
          LayerEditSteps::DeleteArc(*out, q.id);
          nodesBuilt = false;
          SetAt(maps.arcSource, q.id, 0);
          if (GetAt(maps.arc, static_cast<int>(i)) == q.id) SetAt(maps.arc, static_cast<int>(i), 0);
        }
    return true;
  }

  // The children meeting the rectangle of each polygon of `order` (those
  // meeting it): kids[kidStart[i]] up to kids[kidStart[i + 1]] for polygon i.
  void ListChildren(const std::vector<int>& order, int pols, std::vector<int>& kidStart, std::vector<int>& kids) const {
    kidStart.assign(static_cast<size_t>(pols) + 2, 0);
    auto parent = [&](int i) {
      const int up = src.GetPol(i, 0)->PAR;
      return up > 0 && up <= pols ? up : 0;
    };
    for (const int i : order)
      if (const int up = parent(i)) ++kidStart[static_cast<size_t>(up) + 1];
    for (size_t i = 1; i < kidStart.size(); ++i) kidStart[i] += kidStart[i - 1];
    kids.assign(static_cast<size_t>(kidStart.back()), 0);
    std::vector<int> fill(kidStart.begin(), kidStart.end() - 1);
    for (const int i : order)
      if (const int up = parent(i)) kids[static_cast<size_t>(fill[static_cast<size_t>(up)]++)] = i;
  }

  // The label points of the pieces from firstCut on as the build places
  // them, but for the uncut ones (from firstUncut on) that kept theirs:
  // those, most of the pieces, are marked excluded meanwhile, which the
  // placing passes over.
  // The uncut pieces (source ID, piece) whose polygon has no label point get
  // the one it has whole.
  void PlaceHeldLabelPoints(const std::vector<std::pair<int, int>>& pieces) {
    std::vector<int> ids;
    for (const auto& [i, id] : pieces) ids.push_back(i);
    const std::vector<_FPOINT> held = HeldLabelPoints(src, ids);
    for (size_t k = 0; k < pieces.size(); ++k)
      if (held[k].z > 0) out->GetPol(pieces[k].second, 0)->CP = held[k];
  }

  void PlaceLabelPoints(int firstCut, int firstUncut) {
    std::vector<int> labelled;
    for (int id = firstUncut; id <= out->GetTableCount(KIND_POL); ++id)
      if (_POL* q = out->GetPol(id, 0); q && q->CP.z > 0 && !(q->Flag & ELEM_EXCLUDED)) {
        q->Flag |= ELEM_EXCLUDED;
        labelled.push_back(id);
      }
    _POLBUILDSTAT stat{};
    LayerTopologySteps::PlaceBuiltLabelPoints(*out, kRebuildLabelOptions, stat, nullptr, firstCut);
    for (const int id : labelled) out->GetPol(id, 0)->Flag &= ~ELEM_EXCLUDED;
  }

  // Whether the cut pieces (IDs below firstUncut) of the cut polygons with
  // children meeting the rectangle are valid with the holes nested in them.
  bool CutPiecesWithChildrenValid(const std::vector<int>& order, const std::vector<Traced>& traced,
                                  const std::vector<int>& kidStart, const std::vector<int>& pieceFirst,
                                  const std::vector<int>& pieceCount, int firstUncut) {
    auto checked = [&](size_t k) {
      const size_t i = static_cast<size_t>(order[k]);
      return traced[k].cut && kidStart[i + 1] > kidStart[i];
    };
    bool any = false;
    for (size_t k = 0; k < order.size() && !any; ++k) any = checked(k);
    if (!any) return true;
    LayerTopologySteps::BuildNodeHash(*out, 0, nullptr);  // the holes are traced over the nodes
    nodesBuilt = true;
    PolygonRings rings;
    std::list<std::vector<_FPOINT>> holes;
    for (size_t k = 0; k < order.size(); ++k) {
      if (!checked(k)) continue;
      const size_t i = static_cast<size_t>(order[k]);
      for (int id = pieceFirst[i]; id < pieceFirst[i] + pieceCount[i]; ++id) {
        if (id >= firstUncut) continue;
        rings.shell.clear();
        holes.clear();
        if (!GetPolPointList(*out, id, rings.shell, 0)) return false;
        GetHoleRingList(*out, id, holes, 0);
        rings.holes.assign(holes.begin(), holes.end());
        if (!CheckPolygonValidity(rings).Valid()) return false;
      }
    }
    return true;
  }

  // The scratch layer closed along the rectangle and its polygons built;
  // the arcs of the pieces that lie in a source polygon go to the result
  // (as one closed arc per piece for loop polygons).
  void ClosePolygonPieces() {
    // The rectangle's outline is noded with the pieces: where a polygon's
    // border runs along an edge of the rectangle, the two are one arc (the
    // outline's own arcs have no source), not a doubled pair whose faces
    // between them broke the pieces there.
    temp->UpdateAllBounds();
    temp->SetBounds(rect);
    AddFrameBorder(*temp, 0);
    NodeScratchArcs();
    LayerTopologySteps::BuildNodeHash(*temp, 0, nullptr);
    temp->UpdateAllBounds();
    temp->SetBounds(rect);
    tempMark.assign(static_cast<size_t>(temp->GetTableCount(KIND_ARC)) + 1, 0);
    for (int i = 1; i <= temp->GetTableCount(KIND_ARC); ++i)
      if (temp->GetArc(i, 0) && GetAt(tempSource, i)) tempMark[static_cast<size_t>(i)] = 2;
    unsigned options = 0x48000000;
    for (int i = 1; i <= src.GetTableCount(KIND_POL); ++i)
      if (const _POL* p = src.GetPol(i, 0); p && p->CP.z > 0) {
        options |= p->CP.z > 1 ? 7 : 5;
        break;
      }
    ::BuildPolygons(*temp, 0, 1, 1, nullptr, options, nullptr);
    for (int j = 1; j <= temp->GetTableCount(KIND_POL); ++j) {
      const _POL* tp = temp->GetPol(j, 0);
      if (!tp || RectOutcode(tp->Box, rect) || !sourceAt.At(PolProbe(*temp, j))) continue;
      if (loop)
        TakeLoopPiece(j);
      else
        ChangeFlags(*temp, KIND_POL, j, 0, ELEM_SELECTED);
    }
    if (!loop) {
      for (int j = 1; j <= temp->GetTableCount(KIND_POL); ++j)
        if (const _POL* tp = temp->GetPol(j, 0); tp && (tp->Flag & ELEM_SELECTED))
          for (int k = 0; k < tp->nPBA && tp->PBA; ++k) ChangeFlags(*temp, KIND_ARC, ArcNumber(tp->PBA[k]), 0, 1);
    }
    TakeScratchArcs();
    temp.reset();
  }

  // Neighbours that carry their own copy of a shared border (layers read
  // from GeoJSON or shapefiles, pieces of a repaired polygon) give pieces
  // that run over each other: the scratch arcs are noded where they cross
  // or touch, so that such a border is one arc between two faces. Each
  // arc's source rides along in a scratch field, which the cut pieces and
  // the arc kept of a doubled pair inherit.
  void NodeScratchArcs() {
    KvtDb* rows = temp->GetDb(KIND_ARC);
    if (!rows) return;
    const int field = rows->GetFieldCount();
    rows->AddFieldNamed(1, u"source arc", 0, 1);
    if (rows->GetFieldCount() != field + 1) return;
    for (int i = 1; i <= temp->GetTableCount(KIND_ARC); ++i)
      if (temp->GetArc(i, 0)) rows->SetInt(field, i, GetAt(tempSource, i));
    LayerTopologySteps::BuildNodeHash(*temp, 0, nullptr);
    if (AutoCross(temp.get(), 0, kCrossNodesOnArcs, nullptr, nullptr)) {
      tempSource.assign(static_cast<size_t>(temp->GetTableCount(KIND_ARC)) + 1, 0);
      for (int i = 1; i <= temp->GetTableCount(KIND_ARC); ++i)
        if (temp->GetArc(i, 0)) tempSource[static_cast<size_t>(i)] = rows->GetInt(field, i);
    }
    rows->DeleteField(field);
  }

  // The ring of scratch polygon j as one closed, selected arc of the result.
  void TakeLoopPiece(int j) {
    std::vector<_FPOINT> ring;
    if (!GetPolPointList(*temp, j, ring, 0) || ring.size() < 2) return;
    const int made = AddPieceArc(*out, ring.data(), static_cast<int>(ring.size()), false);
    if (!made) return;
    ChangeFlags(*out, KIND_ARC, made, 0, ELEM_SELECTED);
    const _POL* tp = temp->GetPol(j, 0);
    for (int k = 0; k < tp->nPBA && tp->PBA; ++k) {
      const int ta = ArcNumber(tp->PBA[k]);
      if (static_cast<size_t>(ta) < tempMark.size()) tempMark[static_cast<size_t>(ta)] = 0;
      if (const int s = GetAt(tempSource, ta)) {
        SetAt(maps.arc, s, made);
        SetAt(maps.arcSource, made, s);
      }
    }
  }

  // The scratch arcs still marked (and, for ordinary polygons, those of
  // the kept pieces) into the result.
  void TakeScratchArcs() {
    for (int i = 1; i <= temp->GetTableCount(KIND_ARC); ++i) {
      const _ARC* ta = temp->GetArc(i, 0);
      if (!ta) continue;
      const bool marked = static_cast<size_t>(i) < tempMark.size() && tempMark[static_cast<size_t>(i)] == 2;
      if (!(marked || (!loop && (ta->Flag & ELEM_SELECTED)))) continue;
      const int made = AddPieceArc(*out, ta->AP, ta->nAP, false);
      if (!made) continue;
      if (!loop) {
        ChangeFlags(*out, KIND_ARC, made, 0, ELEM_SELECTED);
        if (const int s = GetAt(tempSource, i)) {
          SetAt(maps.arcSource, made, s);
          SetAt(maps.arc, s, made);
        }
      }
    }
  }

  // The source polygon of a result face whose first arc came straight from
  // an arc between whole polygons: the one on the same side of that arc
  // (its box holding the face's), found without locating a point; else 0.
  int SourceOfWholeFace(const _POL& p) const {
    if (!p.PBA || p.nPBA < 1) return 0;
    const int e = p.PBA[0], i = GetAt(maps.arcSource, ArcNumber(e));
    if (i < 1 || static_cast<size_t>(i) >= bounds.size() || bounds[static_cast<size_t>(i)] != 2) return 0;
    const int s = e > 0 ? sides[static_cast<size_t>(i)].right : sides[static_cast<size_t>(i)].left;
    const _POL* from = s > 0 ? src.GetPol(s, 0) : nullptr;
    if (!from || (from->Flag & ELEM_EXCLUDED) || p.Box.x1 < from->Box.x1 || p.Box.x2 > from->Box.x2 ||
        p.Box.y1 < from->Box.y1 || p.Box.y2 > from->Box.y2)
      return 0;
    return s;
  }

  bool Kept(int id) const { return id > 0 && static_cast<size_t>(id) < kept.size() && kept[static_cast<size_t>(id)]; }
  // A source arc taken whole with kept polygons on one side (outer) or both (inner).
  int KeptSides(int i) const {
    if (i < 1 || static_cast<size_t>(i) >= bounds.size() || bounds[static_cast<size_t>(i)] != 2) return 0;
    return Kept(sides[static_cast<size_t>(i)].right) + Kept(sides[static_cast<size_t>(i)].left);
  }

  // The polygons the result copies instead of tracing again: live, not
  // excluded, at the top level without children, their box clear of the
  // rectangle's edges and their ring one closed run of arcs each taken
  // whole into the result (between them and another live polygon). Their
  // faces in the result are their own rings.
  bool ChooseKeptPolygons() {
    const int pols = src.GetTableCount(KIND_POL);
    kept.assign(static_cast<size_t>(pols) + 1, 0);
    std::vector<uint8_t> seen(bounds.size(), 0);
    bool any = false;
    for (int i = 1; i <= pols; ++i) {
      const _POL* p = src.GetPol(i, 0);
      if (!p || (p->Flag & ELEM_EXCLUDED) || p->PAR != 0 || p->nPCH > 0 || !p->PBA || p->nPBA < 1) continue;
      if (!(p->Box.x1 > rect.x1 && p->Box.x2 < rect.x2 && p->Box.y1 > rect.y1 && p->Box.y2 < rect.y2)) continue;
      if (IsKeptRing(i, *p, seen)) kept[static_cast<size_t>(i)] = 1;
      any = any || kept[static_cast<size_t>(i)];
      for (int k = 0; k < p->nPBA; ++k)
        if (const size_t a = static_cast<size_t>(ArcNumber(p->PBA[k])); a < seen.size()) seen[a] = 0;
    }
    return any;
  }

  // Whether polygon id's boundary list is one closed ring of arcs taken
  // whole, each once, with id on its inner side.
  bool IsKeptRing(int id, const _POL& p, std::vector<uint8_t>& seen) const {
    _FPOINT first(0, 0, 0), last(0, 0, 0);
    for (int k = 0; k < p.nPBA; ++k) {
      const int e = p.PBA[k], a = ArcNumber(e);
      if (a < 1 || static_cast<size_t>(a) >= seen.size() || seen[static_cast<size_t>(a)]) return false;
      seen[static_cast<size_t>(a)] = 1;
      if (bounds[static_cast<size_t>(a)] != 2 || static_cast<size_t>(a) >= wholePieces.size() ||
          wholePieces[static_cast<size_t>(a)] != 1 || !GetAt(maps.arc, a))
        return false;
      const ArcSidePair& side = sides[static_cast<size_t>(a)];
      if ((e > 0 ? side.right : side.left) != id || (e > 0 ? side.left : side.right) == id) return false;
      const _ARC* arc = src.GetArc(a, 0);
      if (!arc || !arc->AP || arc->nAP < 2) return false;
      const _FPOINT& from = e > 0 ? arc->AP[0] : arc->AP[arc->nAP - 1];
      if (k > 0 && (from.x != last.x || from.y != last.y)) return false;
      if (k == 0) first = from;
      last = e > 0 ? arc->AP[arc->nAP - 1] : arc->AP[0];
    }
    return first.x == last.x && first.y == last.y;
  }

  // The region face of each kept polygon after a build that left out the
  // arcs between two kept polygons: the face on its side of its outer arcs,
  // or that of a kept neighbour across an inner arc. False when a kept
  // polygon has none or two.
  bool FindKeptRegions(std::vector<int>& regionOf) const {
    regionOf.assign(kept.size(), 0);
    const int faces = out->GetTableCount(KIND_POL);
    std::vector<std::pair<int, int>> inner;  // kept neighbours, both ways
    for (int r = 1; r <= out->GetTableCount(KIND_ARC); ++r) {
      const _ARC* a = out->GetArc(r, 0);
      const int i = GetAt(maps.arcSource, r);
      const int n = a ? KeptSides(i) : 0;
      if (!n) continue;
      const ArcSidePair& side = sides[static_cast<size_t>(i)];
      if (n == 2) {
        inner.emplace_back(side.right, side.left);
        inner.emplace_back(side.left, side.right);
        continue;
      }
      const bool right = Kept(side.right);
      const int w = right ? side.right : side.left, f = right ? a->RA : a->LA;
      if (f < 1 || f > faces || !out->GetPol(f, 0)) return false;
      int& at = regionOf[static_cast<size_t>(w)];
      if (at && at != f) return false;
      at = f;
    }
    std::sort(inner.begin(), inner.end());
    std::vector<int> queue;
    for (size_t w = 1; w < kept.size(); ++w)
      if (kept[w] && regionOf[w]) queue.push_back(static_cast<int>(w));
    while (!queue.empty()) {
      const int w = queue.back();
      queue.pop_back();
      const int f = regionOf[static_cast<size_t>(w)];
      const auto from = std::lower_bound(inner.begin(), inner.end(), std::make_pair(w, 0));
      for (auto it = from; it != inner.end() && it->first == w; ++it) {
        int& at = regionOf[static_cast<size_t>(it->second)];
        if (at && at != f) return false;
        if (!at) {
          at = f;
          queue.push_back(it->second);
        }
      }
    }
    for (size_t w = 1; w < kept.size(); ++w)
      if (kept[w] && !regionOf[w]) return false;
    return true;
  }

  // Whether every arc of face f is an outer arc of a kept polygon on the
  // face's side: the face is the kept polygons' region and nothing else.
  bool IsKeptRegion(int f) const {
    const _POL* p = out->GetPol(f, 0);
    if (!p || !p->PBA || p->nPBA < 1) return false;
    for (int k = 0; k < p->nPBA; ++k) {
      const int e = p->PBA[k], i = GetAt(maps.arcSource, ArcNumber(e));
      if (KeptSides(i) != 1) return false;
      if (!Kept(e > 0 ? sides[static_cast<size_t>(i)].right : sides[static_cast<size_t>(i)].left)) return false;
    }
    return true;
  }

  // The region faces give way to the kept polygons: each a copy of its
  // source's ring over the arcs it took whole, under the region's parent,
  // with its row and a label point placed as the build places them (the
  // source's fixed one where it lies inside). False (the result's polygons
  // perhaps changed) when the regions are not as expected.
  bool PlaceKeptPolygons() {
    std::vector<int> regionOf;
    if (!FindKeptRegions(regionOf)) return false;
    const int faces = out->GetTableCount(KIND_POL);
    std::vector<int> parentOf(static_cast<size_t>(faces) + 1, -1);
    for (size_t w = 1; w < kept.size(); ++w) {
      const int f = regionOf[w];
      if (!kept[w] || parentOf[static_cast<size_t>(f)] >= 0) continue;
      if (!IsKeptRegion(f)) return false;
      parentOf[static_cast<size_t>(f)] = out->GetPol(f, 0)->PAR;
    }
    for (int f = 1; f <= faces; ++f)
      if (const int up = parentOf[static_cast<size_t>(f)];
          up > 0 && (up > faces || parentOf[static_cast<size_t>(up)] >= 0))
        return false;
    for (int f = 1; f <= faces; ++f)
      if (parentOf[static_cast<size_t>(f)] >= 0) LayerTopologySteps::DeletePol(*out, f);
    std::vector<int> refs;
    for (size_t w = 1; w < kept.size(); ++w) {
      if (!kept[w]) continue;
      const _POL* p = src.GetPol(static_cast<int>(w), 0);
      refs.clear();
      for (int k = 0; k < p->nPBA; ++k) {
        const int e = p->PBA[k], r = GetAt(maps.arc, ArcNumber(e));
        refs.push_back(e > 0 ? r : -r);
      }
      const int id = LayerTopologySteps::AddPol(*out, refs.data(), static_cast<int>(refs.size()), 0,
                                                parentOf[static_cast<size_t>(regionOf[w])]);
      if (!id) return false;
      CopyElementRow(*out, KIND_POL, id, src, static_cast<int>(w));
      SetAt(maps.pol, static_cast<int>(w), id);
    }
    LayerTopologySteps::UpdateArcSides(*out, 0);
    _POLBUILDSTAT stat{};
    LayerTopologySteps::PlaceBuiltLabelPoints(*out, kRebuildLabelOptions, stat, nullptr, faces + 1);
    for (size_t w = 1; w < kept.size(); ++w)
      if (const int id = kept[w] ? GetAt(maps.pol, static_cast<int>(w)) : 0) {
        const _FPOINT fixed = src.GetPol(static_cast<int>(w), 0)->CP;
        if (fixed.z == 2 && PolContainsPoint(*out, fixed, id, 0)) out->GetPol(id, 0)->CP = fixed;
      }
    return true;
  }

  // The polygons of an ordinary layer: traced from the arcs but those
  // between two kept polygons, which are copied; traced from every arc
  // when that does not work out. The number of faces traced.
  int BuildOrdinaryPolygons() {
    const bool keep = ChooseKeptPolygons();
    if (keep)
      for (int i = 1; i <= out->GetTableCount(KIND_ARC); ++i)
        if (_ARC* a = out->GetArc(i, 0))
          a->Flag = KeptSides(GetAt(maps.arcSource, i)) == 2 ? (a->Flag & ~ELEM_SELECTED) : (a->Flag | ELEM_SELECTED);
    _POLBUILDSTAT stat{};
    RebuildPolygons(*out, keep ? 1 : 0, 1, 1, &stat, nullptr);
    const int traced = out->GetTableCount(KIND_POL);
    if (!keep || PlaceKeptPolygons()) return traced;
    kept.assign(kept.size(), 0);
    maps.pol.clear();
    RebuildPolygons(*out, 0, 1, 1, &stat, nullptr);
    return out->GetTableCount(KIND_POL);
  }

  // The result's polygons built from its arcs (the rectangle's edge added
  // by mode), each taking the row of the source polygon it lies in; edge
  // arcs that bound no kept polygon go in mode 2.
  void BuildPolygons(int mode) {
    const int arcsBefore = out->GetTableCount(KIND_ARC);
    if ((mode == 2 || mode == 3) && hasPols && !loop) {
      AddFrameBorder(*out, 0);
      for (int i = arcsBefore + 1; i <= out->GetTableCount(KIND_ARC); ++i) ChangeFlags(*out, KIND_ARC, i, 0, 1);
    }
    out->UpdateAllBounds();
    if (!hasPols) {
      out->FreePolygons();
      return;
    }
    int traced = 0;
    if (loop) {
      LayerTopologySteps::BuildLoopPolygons(*out, 1, static_cast<unsigned>(src.GetPolCPosType() | 1), nullptr, nullptr);
      traced = out->GetTableCount(KIND_POL);
    } else {
      traced = BuildOrdinaryPolygons();
    }
    for (int k = 1; k <= traced; ++k) {
      _POL* p = out->GetPol(k, 0);
      if (!p) continue;
      const int s = SourceOfWholeFace(*p) ? SourceOfWholeFace(*p) : sourceAt.At(PolProbe(*out, k));
      // A face of no source polygon, or of a hole (one that runs along the
      // rectangle's edge is a face of its own, not nested in its shell's).
      if (!s || (src.GetPol(s, 0)->Flag & ELEM_EXCLUDED)) {
        ChangeFlags(*out, KIND_POL, k, 0, ELEM_EXCLUDED);
        continue;
      }
      CopyElementRow(*out, KIND_POL, k, src, s);
      SetAt(maps.pol, s, k);
      const _FPOINT fixed = src.GetPol(s, 0)->CP;
      if (fixed.z == 2 && PolContainsPoint(*out, fixed, k, 0)) out->GetPol(k, 0)->CP = fixed;
    }
    if (mode == 2 && !loop)
      for (int i = arcsBefore + 1; i <= out->GetTableCount(KIND_ARC); ++i) {
        const _ARC* a = out->GetArc(i, 0);
        if (!a) continue;
        auto kept = [&](int id) {
          const _POL* p = id > 0 ? out->GetPol(id, 0) : nullptr;
          return p && !(p->Flag & ELEM_EXCLUDED);
        };
        if (!kept(a->RA) && !kept(a->LA)) LayerEditSteps::DeleteArc(*out, i);
      }
  }
};

}  // namespace

namespace {

// The extraction from a layer whose polygons are valid. With `assemble`,
// an ordinary layer whose polygons share their borders has its pieces
// assembled from the boundary lists (AssemblePieces); any other, or one
// whose pieces do not close as a planar partition's would, has its
// boundary pieces noded and its polygons built in a scratch layer.
KvtLayer* ExtractValidRect(KvtLayer& src, const _FRECT& rect, int setFrame, int mode, HxProgress* progress,
                           bool assemble, bool partition = true) {
  RectExtraction x(src, rect);
  x.partition = partition;
  x.out.reset(Dup(src, KvtLayer::kDupEmpty));
  if (!x.out) return nullptr;
  KvtLayer& out = *x.out;
  const bool paper = out.IsPaper();
  if (paper) out.ConvertToRect(0);
  _FRECT b(0, 0, 0, 0);
  out.GetBounds(b);
  if (setFrame) out.SetBounds(rect);
  {
    _COORDINFO info = out.Info();
    info.RectRotated = 0;
    info.DegRotated = 0;
    out.SetData(info);
  }
  x.CopyPointsAndCells();
  x.assemble = assemble && mode == 2 && src.AnyPolygon() && src.GetPolType() != 1;
  x.MarkBoundaryArcs();
  if (x.assemble && !x.BordersShared()) {
    x.assemble = false;
    x.MarkBoundaryArcs();
  }
  x.CutArcs(progress);
  if (x.assemble) {
    if (!x.AssemblePieces()) return ExtractValidRect(src, rect, setFrame, mode, progress, false, partition);
    if (!x.nodesBuilt) LayerTopologySteps::BuildNodeHash(out, 0, nullptr);
    CopyArcRowsAndShapes(src, out, x.maps.arcSource);
    CopyNodeRowsByPosition(src, out, src.GetTableCount(KIND_NODE + 20) > 0 ? &x.maps.node : nullptr);
  } else {
    if (x.temp) x.ClosePolygonPieces();
    LayerTopologySteps::BuildNodeHash(out, 0, nullptr);
    CopyArcRowsAndShapes(src, out, x.maps.arcSource);
    // The node map serves the node unions only.
    CopyNodeRowsByPosition(src, out, src.GetTableCount(KIND_NODE + 20) > 0 ? &x.maps.node : nullptr);
    x.BuildPolygons(mode);
  }
  ChangeAllFlags(out, 5, 0);
  const std::vector<int>* unionMaps[4] = {&x.maps.node, &x.maps.arc, &x.maps.pol, &x.maps.pnt};
  CarryUnions(src, out, unionMaps);
  if (mode == 1) AddFrameBorder(out, 0);
  out.UpdateAllBounds();
  out.SetAllTimes(0);
  CropBkImage(src, out, rect, b);
  const double epsilon = out.GetEpsilon();
  if (paper) out.ConvertToPaper();
  // The assembled pieces come with their nodes and sides made last, from
  // the arcs and polygons as they stay (the tests check them), within the
  // tolerance the layer keeps; the built ones are checked and mended.
  if (!x.assemble || out.GetEpsilon() != epsilon)
    for (int pass = 0; pass < 5 && CheckTopology(out, -1, nullptr, nullptr); ++pass) {
    }
  return x.out.release();
}

}  // namespace

KvtLayer* ExtractRect(KvtLayer& src, const _FRECT& rect, int setFrame, int mode, HxProgress* progress) {
  if (mode == 0) mode = 2;
  // The extraction runs on the layer with the invalid polygons it reads
  // repaired (a copy kept while the layer stays unchanged, whose pieces
  // share their borders with their neighbours). The pieces may overlap
  // their neighbours (a ring read across the antimeridian is a band round
  // the world): every boundary arc there is noded.
  if (const RepairedLayerUse valid = UseRepairedCopy("ExtractRect", src, &rect, true))
    return ExtractValidRect(*valid, rect, setFrame, mode, progress, true, false);
  return ExtractValidRect(src, rect, setFrame, mode, progress, true);
}
