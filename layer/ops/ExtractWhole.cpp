// Whole-element extraction by a rectangle: the arcs that touch it (chosen
// through the polygons they bound, or one by one), the points and mesh
// cells inside it, uncut, with their rows and shape records; the frame cut
// to the rectangle, grown to what was taken unless asked not to.
#include <algorithm>

#include "db/KvtDb.h"
#include "geom/GeomArrays.h"
#include "geom/Outcode.h"
#include "geom/PointInPolygon.h"
#include "geom/SegmentCross.h"
#include "image/KvtImage.h"
#include "layer/KvtLayer.h"
#include "layer/LayerBounds.h"
#include "layer/edit/EditSteps.h"
#include "layer/flags/ElementFlags.h"
#include "layer/io/LayerFiles.h"
#include "layer/ops/BkImageOps.h"
#include "layer/ops/ClipSteps.h"
#include "layer/ops/WholeLayerOps.h"
#include "layer/topology/ArcLabelPoints.h"
#include "layer/topology/Rings.h"
#include "layer/topology/Topology.h"
#include "layer/topology/TopologySteps.h"
#include "util/HxProgress.h"

// Works down from pol with a stack: a polygon taken off it marks the arcs of its PBA list and
// pushes the IDs of its PCH list. Marks are only ever added, so one array can gather the arcs of
// many polygons. It is indexed by arc ID, which leaves slot 0 unused.
void MarkPolygonArcs(const KvtLayer& layer, int pol, std::vector<uint8_t>& taken) {
  // Iterative, each polygon once: child lists read from a file may loop.
  std::vector<uint8_t> seen(static_cast<size_t>(layer.GetTableCount(KIND_POL)) + 1, 0);
  std::vector<int> stack{pol};
  while (!stack.empty()) {
    const int id = stack.back();
    stack.pop_back();
    const _POL* p = layer.GetPol(id, 0);
    // p is tested first, so an ID that GetPol does not resolve is dropped before it can index
    // seen.
    if (!p || seen[static_cast<size_t>(id)]) continue;
    seen[static_cast<size_t>(id)] = 1;
    for (int k = 0; k < p->nPBA && p->PBA; ++k) {
      const int a = ArcNumber(p->PBA[k]);
      if (a > 0 && static_cast<size_t>(a) < taken.size()) taken[static_cast<size_t>(a)] = 1;
    }
    for (int k = 0; k < p->nPCH && p->PCH; ++k) stack.push_back(p->PCH[k]);
  }
}

namespace {

// A vertex inside or on the rectangle ring, or an edge crossing it.
bool RingTouchesRect(const std::vector<_FPOINT>& ring, const std::vector<_FPOINT>& rectRing, const _FRECT& rect) {
  // A vertex with outcode 0 settles the matter; the edge pairs are compared only when there is
  // none. A ring that surrounds the rectangle without meeting its edges gives false.
  for (const _FPOINT& p : ring)
    if (!PointOutcode(p, rect)) return true;
  for (size_t i = 0; i + 1 < ring.size(); ++i)
    for (size_t j = 0; j + 1 < rectRing.size(); ++j)
      if (SegmentCrossPoint(ring[i], ring[i + 1], rectRing[j], rectRing[j + 1])) return true;
  return false;
}

}  // namespace

// Bit 2 of options chooses polygons by their outline, otherwise by the point stored in CP; bit 1
// keeps the new frame at rect instead of growing it. The caller owns the returned layer, which is
// null when the empty copy cannot be made.
KvtLayer* ExtractRectWhole(KvtLayer& src, const _FRECT& rect, int options, HxProgress* progress) {
  const bool ringMode = (options & 2) != 0;
  // The choice further down compares CP with the rectangle, so a polygon whose CP.z is not
  // positive first gets an inner point, written into src itself. Its z of 1 or 2 marks it as set,
  // and a later call skips the search.
  if (!ringMode)
    for (int i = 1; i <= src.GetTableCount(KIND_POL); ++i) {
      const _POL* p = src.GetPol(i, 0);
      if (!p || p->CP.z > 0) continue;
      _FPOINT q(0, 0, 0);
      if (GetPolInnerPoint(src, i, q, 0, 0)) {
        q.z = (src.GetPolCPosType() & 2) ? 2 : 1;
        src.GetPol(i, 0)->CP = q;
      }
    }
  std::unique_ptr<KvtLayer> out(Dup(src, KvtLayer::kDupEmpty));
  if (!out) return nullptr;
  const bool paper = out->IsPaper();
  // A paper frame is worked on in its rectangular form and turned back just before the return.
  if (paper) out->ConvertToRect(0);
  CopyPointsInRect(src, *out, rect);
  _FRECT S(0, 0, 0, 0), G(0, 0, 0, 0);
  src.GetBounds(S);
  // G is the frame before the cut. The crop fractions and the image pixels are both measured from
  // it, so it has to be read before SetCoordInfo replaces the frame.
  out->GetBounds(G);
  const std::vector<_FPOINT> rectRing{
      {rect.x1, rect.y1}, {rect.x1, rect.y2}, {rect.x2, rect.y2}, {rect.x2, rect.y1}, {rect.x1, rect.y1}};
  std::vector<uint8_t> taken(static_cast<size_t>(src.GetTableCount(KIND_ARC)) + 1, 0);
  const bool hasPols = src.AnyPolygon() != 0;
  if (hasPols) {
    const _POL* root = src.GetPol(0, 1);
    std::vector<int> tops(root && root->PCH ? root->PCH : nullptr, root && root->PCH ? root->PCH + root->nPCH : nullptr);
    // The loop tests just the children of polygon 0; what is nested in a chosen one comes along
    // through MarkPolygonArcs, even if it lies outside the rectangle.
    for (int id : tops) {
      const _POL* p = src.GetPol(id, 0);
      if (!p) continue;
      if (ringMode) {
        if (RectOutcode(p->Box, rect)) continue;
        std::vector<_FPOINT> ring;
        if (!GetPolPointList(src, id, ring, 0)) {
          src.GetPol(id, 0)->Status = 0;
          continue;
        }
        if (RingTouchesRect(ring, rectRing, rect)) MarkPolygonArcs(src, id, taken);
      } else if (p->CP.z > 0 && !PointOutcode(p->CP, rect)) {
        MarkPolygonArcs(src, id, taken);
      }
    }
  } else {
    for (int i = 1; i <= src.GetTableCount(KIND_ARC); ++i) {
      const _ARC* a = src.GetArc(i, 0);
      if (!a || !a->AP) continue;
      if (ringMode) {
        for (int k = 0; k + 1 < a->nAP && !taken[static_cast<size_t>(i)]; ++k)
          if (ClassifyPointInPolygon(a->AP[k], rectRing) >= 0) taken[static_cast<size_t>(i)] = 1;
      } else {
        _FPOINT lp(0, 0, 0);
        if (GetArcLabelPoint(src, i, &lp, nullptr, nullptr, 0) && !PointOutcode(lp, rect))
          taken[static_cast<size_t>(i)] = 1;
      }
    }
  }
  std::vector<int> arcSource;
  const int n = src.GetTableCount(KIND_ARC);
  const unsigned mask = HxProgress::GetStepMask(static_cast<unsigned>(n));
  for (int i = 1; i <= n; ++i) {
    if (progress && (static_cast<unsigned>(i) & mask) == 1) progress->Step(i, n);
    const _ARC* a = src.GetArc(i, 0);
    if (!a || !a->AP || !taken[static_cast<size_t>(i)]) continue;
    const _FPOINT cp = a->CP;
    const int ra = a->RA, la = a->LA;
    const int id = LayerEditSteps::AddArc(*out, a->AP, a->nAP, 0);
    if (!id) continue;
    _ARC* made = out->GetArc(id, 0);
    made->RA = ra;
    made->LA = la;
    if (cp.z > 0) made->CP = cp;
    // arcSource maps a new arc ID back to its source ID, with 0 for none, because skipped arcs
    // make the numbers differ. If source arc 7 becomes arc 2, the vector grows to three entries
    // and arcSource[2] is 7.
    if (static_cast<size_t>(id) >= arcSource.size()) arcSource.resize(static_cast<size_t>(id) + 1, 0);
    arcSource[static_cast<size_t>(id)] = i;
  }
  LayerTopologySteps::BuildNodeHash(*out, 0, nullptr);
  CopyArcRowsAndShapes(src, *out, arcSource);
  CopyNodeRowsByPosition(src, *out, nullptr);
  out->UpdateAllBounds();
  _FRECT box = rect;
  if (!(options & 1)) {
    // count goes in as 1 because box already holds the rectangle, which the extents of the arcs
    // and points then enlarge.
    unsigned count = 1;
    GetExtent(*out, KIND_ARC, 0, count, box);
    count = 1;
    GetExtent(*out, KIND_PNT, 0, count, box);
  }
  {
    // The new frame is given as fractions of G: with G from 0 to 200 in x and box from 50 to 150,
    // they are 0.25 and 0.75. They leave the range 0 to 1 when a whole arc sticks out of the old
    // frame.
    const double w = G.x2 - G.x1, h = G.y2 - G.y1;
    CoordInfo cut;
    cut.SetData(out->Info());
    if (w > 0 && h > 0)
      cut.CropFraction((box.x1 - G.x1) / w, (box.y1 - G.y1) / h, (box.x2 - G.x1) / w, (box.y2 - G.y1) / h);
    else
      cut.SetBounds(box);  // a frame of no width or height: the box itself
    LayerEditSteps::SetCoordInfo(*out, cut.Info());
  }
  // Cells go into a grid over the frame as cut, each where its centre lies,
  // so that they keep their place on the map.
  if (src.AnyMeshCell()) {
    _FRECT R(0, 0, 0, 0);
    out->GetBounds(R);
    CopyMeshCellsInRect(src, *out, rect, S, R);
  }
  if (hasPols) {
    if (src.GetPolType() == 1) {
      MakeLoopPolygons(*out, 0, nullptr);
    } else {
      _POLBUILDSTAT stat{};
      RebuildPolygons(*out, src.GetPolType(), 1, 1, &stat, progress);
      KvtDb* rows = src.GetDb(KIND_POL);
      if (rows && rows->GetFieldCount() > 0)
        for (int k = 1; k <= out->GetTableCount(KIND_POL); ++k) {
          if (!out->GetPol(k, 0)) continue;
          _FPOINT q(0, 0, 0);
          if (!GetPolInnerPoint(*out, k, q, 0, 0)) continue;
          // Polygon IDs of the rebuilt layer do not follow those of src, so the row is found by
          // position, from the source polygon under the inner point of k. Where none lies there, k
          // is flagged as excluded.
          const int s = LayerTopologySteps::FindPolAtPoint(src, q, 0, 0);
          if (s > 0 && src.GetPol(s, 0))
            CopyElementRow(*out, KIND_POL, k, src, s);
          else
            ChangeFlags(*out, KIND_POL, k, 0, ELEM_EXCLUDED);
        }
    }
  }
  out->SetAllTimes(0);
  if (KvtImage* image = LoadBkImageDocument(src)) {
    const int W = image->GetWidth(), H = KvtImage::GetHeight(image);
    const double w = G.x2 - G.x1, h = G.y2 - G.y1;
    // Pixel rows run downward while y runs upward, so y2 gives the first row and y1 the last. With
    // H = 101 and h = 100, sy is 1, and a box top 75 above G.y1 falls on row 100 - 75 = 25. Adding
    // 0.5 before the cast rounds a positive value to the nearest pixel.
    const double sx = w > 0 ? (W - 1) / w : 1, sy = h > 0 ? (H - 1) / h : 1;
    std::unique_ptr<KvtImage> cut(image->Crop(static_cast<int>(sx * (box.x1 - G.x1) + 0.5),
                                              static_cast<int>((H - 1) - sy * (box.y2 - G.y1) + 0.5),
                                              static_cast<int>(sx * (box.x2 - G.x1) + 0.5),
                                              static_cast<int>((H - 1) - sy * (box.y1 - G.y1) + 0.5)));
    if (cut) {
      out->SetBkImageInfo(src.GetBkImageInfo());
      AdoptBkImage(*out, std::move(cut), src.GetBkImageInfo().ImagePath, 1);
    } else {
      out->SetBkImageInfo(LayerBkImage());
    }
  } else {
    out->SetBkImageInfo(LayerBkImage());
  }
  if (paper) out->ConvertToPaper();
  return out.release();
}
