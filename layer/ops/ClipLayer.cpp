// Clipping a layer to a rectangle without topology between the pieces:
// points and mesh cells inside, every polygon clipped on its own into
// closed arcs (or its outline pieces), holes included, and, for layers
// without polygons, arcs cut at the rectangle's edges.
#include <iterator>
#include <list>

#include "db/KvtDb.h"
#include "geom/ClipPolygon.h"
#include "geom/ClipPolygonRings.h"
#include "geom/ClipSegment.h"
#include "geom/Outcode.h"
#include "geom/PolyMask.h"
#include "geom/PolygonValidity.h"
#include "layer/KvtLayer.h"
#include "layer/edit/EditSteps.h"
#include "layer/flags/ElementFlags.h"
#include "layer/io/LayerFiles.h"
#include "layer/mesh/MeshGrid.h"
#include "layer/ops/ClipSteps.h"
#include "layer/ops/ValidInput.h"
#include "layer/ops/WholeLayerOps.h"
#include "layer/topology/Rings.h"
#include "layer/topology/Topology.h"
#include "layer/topology/TopologySteps.h"
#include "util/HxProgress.h"

// Does nothing when either layer lacks a table of the kind or either row is 0, so the new element
// then stays as it was made.
void CopyElementRow(KvtLayer& to, int kind, int row, const KvtLayer& from, int fromRow) {
  KvtDb* dst = to.GetDb(kind);
  KvtDb* src = from.GetDb(kind);
  if (dst && src && fromRow > 0 && row > 0) dst->CopyRecord(row, fromRow, src);
}

// Works per point without any search: an outcode other than 0 means the point is beyond at least
// one side. The row is copied to the ID NewPnt returns, since the result numbers its points
// afresh, and a point that was not made (ID 0) copies nothing.
void CopyPointsInRect(const KvtLayer& from, KvtLayer& to, const _FRECT& rect) {
  for (int i = 1; i <= from.GetTableCount(KIND_PNT); ++i) {
    const _PNT* p = from.GetPnt(i, 0);
    if (!p) continue;
    const _FPOINT q = p->GetP();
    if (PointOutcode(q, rect)) continue;
    if (const int id = LayerEditSteps::NewPnt(to, 1, &q, 0)) CopyElementRow(to, KIND_PNT, id, from, i);
  }
}

void CopyMeshCellsInRect(const KvtLayer& from, KvtLayer& to, const _FRECT& rect, const _FRECT& fromBounds,
                         const _FRECT& toBounds) {
  // The grid keeps roughly the source's cell size: 100 columns over a width of 1000, clipped to a
  // width of 258, give 25.8, rounded to 26 columns.
  const double fw = fromBounds.x2 - fromBounds.x1, fh = fromBounds.y2 - fromBounds.y1;
  const double tw = toBounds.x2 - toBounds.x1, th = toBounds.y2 - toBounds.y1;
  // A frame of no width or height keeps the source's grid on that axis.
  const int cols = fw > 0 ? static_cast<int>(from.GetMeshColumns() * tw / fw + 0.5) : from.GetMeshColumns();
  const int rows = fh > 0 ? static_cast<int>(from.GetMeshRows() * th / fh + 0.5) : from.GetMeshRows();
  to.SetMeshGrid(cols, rows);
  for (int i = 1; i <= from.GetTableCount(KIND_MESH); ++i) {
    const _MESHCELL* c = from.GetMeshCell(i);
    if (!c || c->column < 0) continue;
    _FPOINT centre(0, 0, 0);
    // A cell comes across whole or not at all, judged by its centre. The same centre then picks
    // its column and row in the new grid, so the source's indices are never reused.
    if (!GetCellCentreIn(from, *c, fromBounds, centre) || PointOutcode(centre, rect)) continue;
    _MESHCELL cell{0, 0};
    if (!PointToCellIn(centre, toBounds, cols, rows, cell.column, cell.row)) continue;
    if (const int id = LayerMeshSteps::AddCell(to, &cell)) CopyElementRow(to, KIND_MESH, id, from, i);
  }
  LayerMeshSteps::SortMeshCells(to);
  LayerEditSteps::PackMeshCells(to, nullptr);
}

void CopyClippedArcs(const KvtLayer& from, KvtLayer& to, const _FRECT& rect, HxProgress* progress) {
  const int n = from.GetTableCount(KIND_ARC);
  const unsigned mask = HxProgress::GetStepMask(static_cast<unsigned>(n));
  for (int d = 1; d <= n; ++d) {
    // With a step mask of 15, for example, progress is reported at arcs 1, 17, 33 and so on. A
    // stop keeps the pieces already added.
    if (progress && (static_cast<unsigned>(d) & mask) == 1 && progress->Step(d, n)) break;
    const _ARC* a = from.GetArc(d, 0);
    // An outcode other than 0 for the box means the arc lies wholly beyond one side, so the
    // costlier clipping is skipped. An arc that leaves the rectangle and returns gives several
    // pieces, each an arc of its own with the same source row.
    if (!a || !a->AP || a->nAP < 2 || RectOutcode(a->Box, rect)) continue;
    HxPieceList pieces;
    ClipPolylineToRect(a->AP, a->nAP, rect, pieces, from.GetEpsilon(), 0);
    for (const auto& piece : pieces)
      if (const int id = LayerEditSteps::AddArc(to, piece.data(), static_cast<int>(piece.size()), 0))
        CopyElementRow(to, KIND_ARC, id, from, d);
  }
}

namespace {

// A closed arc along the ring with a polygon of its own under `parent`.
int AddRingPolygon(KvtLayer& to, const std::vector<_FPOINT>& ring, int parent) {
  if (ring.size() < 2) return 0;
  const int arc = LayerEditSteps::AddArc(to, ring.data(), static_cast<int>(ring.size()), 0);
  if (!arc) return 0;
  // Boundary references are signed arc numbers; the positive number uses the arc in the direction
  // the ring was drawn.
  const int ref = arc;
  return LayerTopologySteps::AddPol(to, &ref, 1, 0, parent);
}

}  // namespace

// Fills an empty copy of the layer step by step: points, mesh cells, then either polygons or arcs.
// When the layer has any polygon, only polygon rings are carried over and arcs that bound nothing
// are left behind. Returns null when the copy cannot be made or when nothing falls inside the
// rectangle.
std::unique_ptr<KvtLayer> ClipLayerToRect(const KvtLayer& constLayer, const _FRECT& rect, int options,
                                          HxProgress* progress) {
  // Read only; the accessors of the tables are not const-qualified throughout.
  KvtLayer& layer = const_cast<KvtLayer&>(constLayer);
  // Invalid polygons are read through their repaired pieces.
  const RepairedPolygons repaired = RepairedPolygonsOf("ClipLayerToRect", layer, false, &rect);
  std::unique_ptr<KvtLayer> out(Dup(layer, KvtLayer::kDupEmpty));
  if (!out) return nullptr;
  out->SetPathName(u"");
  // Remembered before the conversion, because the switch back must wait until every element has
  // been added.
  const bool paper = out->IsPaper();
  if (paper) out->ConvertToRect(0);
  out->SetRotRect(HxRotRect(rect));
  CopyPointsInRect(layer, *out, rect);
  if (layer.AnyMeshCell()) {
    _FRECT b(0, 0, 0, 0), b2(0, 0, 0, 0);
    layer.GetBounds(b);
    // Taken after the result has its rectangle, since the mesh grid is scaled to these bounds.
    out->GetBounds(b2);
    CopyMeshCellsInRect(layer, *out, rect, b, b2);
  }
  if (layer.AnyPolygon()) {
    const int n = layer.GetTableCount(KIND_POL);
    const unsigned mask = HxProgress::GetStepMask(static_cast<unsigned>(n));
    PolyMask inner;
    // Polygon k of `from` clipped, with the row of the layer's polygon
    // `row` (and its first arc's row on the arcs when from is the layer).
    auto clipPolygon = [&](const KvtLayer& from, int k, int row) {
      const _POL* pol = from.GetPol(k, 0);
      // Excluded polygons are holes; they are reached through the hole list of the polygon around
      // them and must not be clipped as shells too.
      if (!pol || (pol->Flag & ELEM_EXCLUDED) || RectOutcode(pol->Box, rect) || !pol->PBA || pol->nPBA <= 0)
        return;
      std::vector<_FPOINT> ring;
      if (!GetPolPointList(from, k, ring, 1) || ring.size() < 2) return;
      // Repaired pieces live in a layer of their own, whose arc numbers mean nothing in the
      // source's arc table. They get 0 here, and their arcs take no source row.
      const int firstArc = &from == &layer ? ArcNumber(pol->PBA[0]) : 0;
      std::list<std::vector<_FPOINT>> holes;
      GetHoleRingList(from, k, holes, 0);
      // Completes a polygon just made: its arcs and its own row get the source's values, holes
      // included, and a hole is marked excluded. A failed polygon (0) is passed over, so callers
      // need not check first.
      auto finish = [&](int made, int excluded) {
        if (!made) return;
        const _POL* np = out->GetPol(made, 0);
        for (int a = 0; np && firstArc && a < np->nPBA; ++a)
          CopyElementRow(*out, KIND_ARC, ArcNumber(np->PBA[a]), layer, firstArc);
        CopyElementRow(*out, KIND_POL, made, layer, row);
        if (excluded) ChangeFlags(*out, KIND_POL, made, 0, ELEM_EXCLUDED);
      };
      if (options & 1) {
        HxPieceList pieces;
        ClipPolygonOutlineToRect(ring.data(), static_cast<int>(ring.size()), rect, pieces);
        std::vector<int> listed;
        for (const auto& piece : pieces) {
          const int made = AddRingPolygon(*out, piece, 0);
          finish(made, 0);
          if (made) listed.push_back(made);
        }
        // Without a shell piece the holes would have no parent, so they are dropped.
        if (listed.empty()) return;
        for (const auto& h : holes) {
          HxPieceList hp;
          ClipPolygonOutlineToRect(h.data(), static_cast<int>(h.size()), rect, hp);
          for (const auto& piece : hp) {
            // With a single shell piece the parent is certain. With several, a point of the hole
            // piece decides, and the first shell stays as parent when none contains it.
            int parent = listed.front();
            if (listed.size() > 1) {
              _FPOINT at(0, 0, 0);
              // An inner point is preferred to a vertex, which may lie on the rectangle's edge or
              // on a shell's outline, where containment is ambiguous.
              const _FPOINT probe =
                  inner.FindInnerPoint(piece.data(), nullptr, static_cast<int>(piece.size()), &at) ? at : piece[0];
              for (auto it = listed.rbegin(); it != listed.rend(); ++it)
                if (PolContainsPoint(*out, probe, *it, 0)) {
                  parent = *it;
                  break;
                }
            }
            finish(AddRingPolygon(*out, piece, parent), 1);
          }
        }
      } else {
        PolygonRings whole;
        whole.shell = std::move(ring);
        whole.holes.assign(std::make_move_iterator(holes.begin()), std::make_move_iterator(holes.end()));
        PolygonRings cut = ClipPolygonRingsToRect(whole, rect);
        if (cut.shell.empty()) return;
        // Shell and holes were cut together, so each valid piece arrives with its own holes and no
        // search for a parent is needed.
        for (const PolygonRings& piece : ValidPiecesOfClip(*out, pol->Box, rect, std::move(cut))) {
          const int made = AddRingPolygon(*out, piece.shell, 0);
          finish(made, 0);
          // Holes of a shell that was not made must be skipped, as parent 0 would put them at the
          // top level.
          if (!made) continue;
          for (const auto& h : piece.holes) finish(AddRingPolygon(*out, h, made), 1);
        }
      }
    };
    // Shared by both loops: a stop in the first also keeps the repaired polygons from being
    // clipped, while the pieces made so far still go through the closing steps.
    bool stopped = false;
    for (int k = 1; k <= n && !stopped; ++k) {
      stopped = progress && (static_cast<unsigned>(k) & mask) == 1 && progress->Step(k, n);
      if (!stopped && !repaired.Replaces(k)) clipPolygon(layer, k, k);
    }
    // The polygons skipped above come in here through their pieces, with the row of the original:
    // if polygon 7 was repaired into two pieces, both take row 7.
    for (const RepairedPolygons::Entry& e : repaired.Entries())
      for (size_t p = 0; !stopped && p < e.pieceIds.size(); ++p) clipPolygon(*e.pieces, e.pieceIds[p], e.id);
    // Run once after the last ring is in, so that the arcs know the polygons on their two sides.
    LayerTopologySteps::UpdateArcSides(*out, 0);
  } else if (layer.AnyArc()) {
    CopyClippedArcs(layer, *out, rect, progress);
  }
  // The bounds need no second pass: every arc and polygon got its box when
  // it was added (from its vertices, from its arcs), and nothing moves a
  // vertex after that.
  out->SetAllTimes(0);
  if (paper) out->ConvertToPaper();
  // Polygons need no test of their own, since each one here is built on an arc.
  if (!out->AnyPoint() && !out->AnyArc() && !out->AnyMeshCell()) return nullptr;
  return out;
}
