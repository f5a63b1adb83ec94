// Clipped extraction by a rectangle: a new layer with the points inside it,
// the arcs cut at its edges, polygons rebuilt from the cut arcs and (by
// mode) closed along the rectangle, with attribute rows, shape records,
// unions, mesh cells and the matching piece of the background image.
#include <algorithm>
#include <utility>
#include <vector>

#include "db/KvtDb.h"
#include "geom/Outcode.h"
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
  for (int i = 1; i <= out.GetTableCount(KIND_ARC); ++i) {
    const _ARC* a = out.GetArc(i, 0);
    const int s = GetAt(arcSource, i);
    const _ARC* sa = s ? src.GetArc(s, 0) : nullptr;
    if (!a || !sa) continue;
    CopyElementRow(out, KIND_ARC, i, src, s);
    // Only an arc taken whole keeps its shape: a cut piece may keep the
    // vertex count while the shape describes the whole arc.
    if (ExtractPieceIsWholeArc(*a, *sa) && fits && out.GetSplineFits())
      if (SplineFit* fit = fits->Lookup(s)) {
        std::unique_ptr<SplineFit> copy = fit->Clone();
        copy->arc = i;
        out.GetSplineFits()->Set(i, std::move(copy));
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
    sides = LayerTopologySteps::ArcSidesOf(src, 0, &rect);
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
    if (!loop) MarkArcsBetweenWholePolygons();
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
    for (int i = 1; i <= nArcs; ++i) {
      if (progress && (static_cast<unsigned>(i) & mask) == 1) progress->Step(i, nArcs);
      const _ARC* a = src.GetArc(i, 0);
      if (!a || !a->AP || RectOutcode(a->Box, rect)) continue;
      starts.clear();
      pts.clear();
      for (int k = 0; k + 1 < a->nAP; ++k) ClipSegmentToRect(src, a->AP[k], a->AP[k + 1], rect, starts, pts);
      const _FPOINT cp = a->CP;
      const int ra = sides[static_cast<size_t>(i)].right, la = sides[static_cast<size_t>(i)].left;
      for (size_t s = 0; s < starts.size(); ++s) {
        const size_t from = static_cast<size_t>(std::abs(starts[s]) - 1);
        const size_t end = s + 1 < starts.size() ? static_cast<size_t>(std::abs(starts[s + 1]) - 1) : pts.size();
        if (end - from < 2 || (end - from == 2 && src.IsSamePoint(pts[from], pts[from + 1]))) continue;
        if (bounds[static_cast<size_t>(i)] == 2 && temp) {
          TakeWholeArc(i, pts, from, end);
          continue;
        }
        KvtLayer& to = (bounds[static_cast<size_t>(i)] && temp) ? *temp : *out;
        const int id = AddPieceArc(to, pts, from, end, &to == temp.get());
        if (!id) continue;
        if (cp.z > 0) to.GetArc(id, 0)->CP = cp;
        if (&to == temp.get()) {
          SetAt(tempSource, id, i);
        } else {
          _ARC* made = out->GetArc(id, 0);
          made->RA = ra;
          made->LA = la;
          SetAt(maps.arcSource, id, i);
          SetAt(maps.arc, i, id);
        }
      }
    }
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

KvtLayer* ExtractRect(KvtLayer& src, const _FRECT& rect, int setFrame, int mode, HxProgress* progress) {
  if (mode == 0) mode = 2;
  // The extraction runs on the layer with the invalid polygons it reads
  // repaired (a copy kept while the layer stays unchanged).
  if (const RepairedLayerUse valid = UseRepairedCopy("ExtractRect", src, &rect))
    return ExtractRect(*valid, rect, setFrame, mode, progress);
  RectExtraction x(src, rect);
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
  x.MarkBoundaryArcs();
  x.CutArcs(progress);
  if (x.temp) x.ClosePolygonPieces();
  LayerTopologySteps::BuildNodeHash(out, 0, nullptr);
  CopyArcRowsAndShapes(src, out, x.maps.arcSource);
  // The node map serves the node unions only.
  CopyNodeRowsByPosition(src, out, src.GetTableCount(KIND_NODE + 20) > 0 ? &x.maps.node : nullptr);
  x.BuildPolygons(mode);
  ChangeAllFlags(out, 5, 0);
  const std::vector<int>* unionMaps[4] = {&x.maps.node, &x.maps.arc, &x.maps.pol, &x.maps.pnt};
  CarryUnions(src, out, unionMaps);
  if (mode == 1) AddFrameBorder(out, 0);
  out.UpdateAllBounds();
  out.SetAllTimes(0);
  CropBkImage(src, out, rect, b);
  if (paper) out.ConvertToPaper();
  for (int pass = 0; pass < 5 && CheckTopology(out, -1, nullptr, nullptr); ++pass) {
  }
  return x.out.release();
}
