// Clearing a layer outside a rectangle, in place: points outside go, arcs
// that leave it are replaced by their pieces inside, polygons that used a
// replaced arc go, and mesh cells outside go.
#include <cmath>

#include "db/KvtDb.h"
#include "geom/ClipSegment.h"
#include "geom/Outcode.h"
#include "layer/KvtLayer.h"
#include "layer/SplineFitMap.h"
#include "layer/edit/ChangeLog.h"
#include "layer/edit/EditSteps.h"
#include "layer/mesh/MeshGrid.h"
#include "layer/ops/WholeLayerOps.h"
#include "layer/topology/TopologySteps.h"
#include "util/HxProgress.h"

namespace {

// Only x picks the bucket, and IsSamePoint decides at the lookup. With mask 4095, x = 100 gives
// 10000 & 4095 = 1808, and a negative x still lands in 0 to 4095.
int NodeHashX(double x, int mask) { return HxRound(x * 100) & mask; }

struct NodeSpot {
  int id;
  _FPOINT p;
};

// A piece becomes an arc with the source arc's row and sides.
void FinishPiece(KvtLayer& layer, int source, HxArray<_FPOINT>& piece) {
  // A single point is no arc and is dropped. The source arc is fetched after the add, which may
  // move the arc table.
  if (piece.GetSize() > 1) {
    const int id = LayerEditSteps::AddArcFromArray(layer, piece, source);
    const _ARC* a = layer.GetArc(source, 1);
    if (_ARC* made = id ? layer.GetArc(id, 0) : nullptr; made && a) {
      made->RA = a->RA;
      made->LA = a->LA;
    }
  }
  piece.RemoveAll();
}

// The segment's part inside the rectangle onto the piece being collected;
// 1 when it finished a piece first.
int ClipSegmentSplit(KvtLayer& layer, const _FPOINT& a, const _FPOINT& b, const _FRECT& rect, int source,
                     HxArray<_FPOINT>& piece) {
  if (layer.IsSamePoint(a, b)) return 0;
  _FPOINT p = a, q = b;
  const unsigned ca = PointOutcode(a, rect), cb = PointOutcode(b, rect);
  if (ca || cb) {
    // Both ends lie beyond the same side, so no part can be inside.
    if (ca & cb) return 0;
    if (!ClipSegmentByOutcodes(p, q, rect, 5) || layer.IsSamePoint(p, q)) return 0;
  }
  int finished = 0;
  // A start away from the last collected point means the line left the rectangle and came back.
  // With a rectangle from 0 to 10, the arc (5,5) (15,5) (15,8) (5,8) first collects (5,5) (10,5);
  // its last segment enters at (10,8), so that piece is finished and a new one starts.
  if (piece.GetSize() > 0 && !layer.IsSamePoint(piece[piece.GetSize() - 1], p)) {
    FinishPiece(layer, source, piece);
    finished = 1;
  }
  if (piece.GetSize() == 0) piece.Add(p);
  piece.Add(q);
  return finished;
}

}  // namespace

int ClipArcToRect(KvtLayer& layer, int arc, const _FRECT& rect) {
  const _ARC* a = layer.GetArc(arc, 0);
  if (!a || !a->AP) return 0;
  bool outside = false;
  for (int k = 0; k < a->nAP && !outside; ++k) outside = PointOutcode(a->AP[k], rect) != 0;
  if (!outside) return 0;
  if (SplineFitMap* fits = layer.GetSplineFits()) fits->Remove(arc);
  // The vertices are copied: new arcs may move the table.
  std::vector<_FPOINT> v(a->AP, a->AP + a->nAP);
  HxArray<_FPOINT> piece;
  int finished = 0;
  // Uses |= so that the call is made for every segment, also after a piece was finished.
  for (size_t k = 0; k + 1 < v.size(); ++k) finished |= ClipSegmentSplit(layer, v[k], v[k + 1], rect, arc, piece);
  if (!finished) {
    // A vertex may be outside by less than IsSamePoint tells apart; if the one piece repeats all
    // the vertices, the arc stays as it is.
    bool same = piece.GetSize() == static_cast<int>(v.size());
    for (int k = 0; same && k < piece.GetSize(); ++k) same = layer.IsSamePoint(piece[k], v[static_cast<size_t>(k)]);
    if (same) return 0;
  }
  // For an arc wholly outside, the piece is empty and nothing is added, yet 1 tells the caller to
  // delete the source arc, which is not done here.
  FinishPiece(layer, arc, piece);
  return 1;
}

int ClearOutsideRect(KvtLayer& layer, const _FRECT& rect, int logChanges, int /*unused*/, HxProgress* progress) {
  layer.SetChangeLog(logChanges);
  for (int i = 1; i <= layer.GetTableCount(KIND_PNT); ++i) {
    _PNT* p = layer.GetPnt(i, 0);
    if (!p || !PointOutcode(p->GetP(), rect)) continue;
    LogPntChange(layer, i);
    layer.GetPnt(i, 0)->Status = 0;
  }
  constexpr int kMask = 4095;
  std::vector<std::vector<NodeSpot>> buckets(kMask + 1);
  // Node positions are noted before the cut; nodes made later have numbers above oldNodes and take
  // the row of the old node found at their place, if there is one.
  const int oldNodes = layer.GetTableCount(KIND_NODE);
  for (int i = 1; i <= oldNodes; ++i)
    if (const _NODE* n = layer.GetNode(i, 0)) buckets[static_cast<size_t>(NodeHashX(n->P.x, kMask))].push_back({i, n->P});
  LayerTopologySteps::UpdateArcSides(layer, 0);
  // Fixed before the loop, as the pieces are appended behind nArcs and need no clipping
  // themselves.
  const int nArcs = layer.GetTableCount(KIND_ARC);
  const unsigned mask = HxProgress::GetStepMask(static_cast<unsigned>(nArcs));
  std::vector<int> replaced;
  for (int i = 1; i <= nArcs; ++i) {
    if (progress && (static_cast<unsigned>(i) & mask) == 1) progress->Step(i, nArcs);
    const _ARC* a = layer.GetArc(i, 0);
    if (!a) continue;
    // Two opposite box corners inside mean the whole arc is inside.
    if (!PointOutcodeXY(a->Box.x1, a->Box.y1, rect) && !PointOutcodeXY(a->Box.x2, a->Box.y2, rect)) continue;
    if (ClipArcToRect(layer, i, rect)) replaced.push_back(i);
  }
  std::vector<uint8_t> isReplaced(static_cast<size_t>(nArcs) + 1, 0);
  if (!replaced.empty()) {
    for (int id : replaced) {
      isReplaced[static_cast<size_t>(id)] = 1;
      LayerEditSteps::DeleteArc(layer, id);
    }
    LayerTopologySteps::BuildNodeHash(layer, 0, nullptr);
    KvtDb* rows = layer.GetDb(KIND_NODE);
    for (int i = oldNodes + 1; rows && i <= layer.GetTableCount(KIND_NODE); ++i) {
      const _NODE* n = layer.GetNode(i, 0);
      if (!n) continue;
      for (const NodeSpot& s : buckets[static_cast<size_t>(NodeHashX(n->P.x, kMask))]) {
        if (!layer.IsSamePoint(s.p, n->P)) continue;
        rows->CopyRecord(i, s.id, rows);
        break;
      }
    }
  }
  buckets.clear();
  for (int i = 1; i <= layer.GetTableCount(KIND_POL); ++i) {
    const _POL* p = layer.GetPol(i, 0);
    if (!p || !p->PBA) continue;
    bool uses = false;
    // One replaced boundary arc is enough: the polygon is deleted, not clipped.
    for (int k = 0; k < p->nPBA && !uses; ++k) {
      const int arc = ArcNumber(p->PBA[k]);
      uses = arc > 0 && arc <= nArcs && isReplaced[static_cast<size_t>(arc)];
    }
    if (uses) LayerTopologySteps::DeletePol(layer, i);
  }
  layer.SetModified(TRUE);
  layer.UpdateAllBounds();
  const int cells = layer.GetTableCount(KIND_MESH);
  const unsigned cellMask = HxProgress::GetStepMask(static_cast<unsigned>(std::max(cells, 0)));
  // Backwards, so that deleting a cell cannot shift one not yet visited. A stop leaves the cells
  // not yet reached in place.
  for (int j = cells, done = 0; j >= 1; --j, ++done) {
    if (progress && (static_cast<unsigned>(j) & cellMask) == 1 && progress->Step(done, cells)) break;
    const _MESHCELL* c = layer.GetMeshCell(j);
    _FPOINT centre(0, 0, 0);
    if (c && c->column >= 0 && GetCellCentre(layer, *c, centre) && PointOutcode(centre, rect))
      LayerMeshSteps::DeleteCell(layer, j);
  }
  if (!logChanges) LayerEditSteps::Pack(layer);
  layer.SetChangeLog(1);
  // Polygons and mesh cells do not count: only arcs or points left give 1.
  return layer.AnyArc() || layer.AnyPoint() ? 1 : 0;
}

int ClearOutsideFrame(KvtLayer& layer, HxProgress* progress) {
  _FRECT b(0, 0, 0, 0);
  layer.GetBounds(b);
  return ClearOutsideRect(layer, b, 0, 0, progress);
}
