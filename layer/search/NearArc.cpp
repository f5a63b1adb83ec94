// The arc that the extension of a line end meets first: the search that
// attaches dangling arc ends to the arcs in front of them.
#include <cmath>

#include "geom/LineCross.h"
#include "geom/Outcode.h"
#include "geom/SegmentCross.h"
#include "layer/KvtLayer.h"
#include "layer/search/NearArc.h"
#include "layer/search/RenderKey.h"
#include "layer/search/Snap.h"

namespace {

double PlaneDistance(const _FPOINT& a, const _FPOINT& b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace

int SearchNearArc(const KvtLayer& layer, const _FPOINT& p, const _FPOINT& dir, const _FPOINT& radii, int& arcOut,
                  int& segOut, _FPOINT& hitOut, double& distOut, int skipOrigin, int skipOriginEnd, int skipMarked,
                  int selectedOnly, double scale) {
  const double rx = radii.x, ry = radii.y;
  if (!(rx > 0) || !(ry > 0) || !std::isfinite(rx) || !std::isfinite(ry)) return 0;
  const _FRECT box(p.x - rx, p.y - ry, p.x + rx, p.y + ry);
  const double behind = PlaneDistance(p, dir);
  double best = 1e10;
  int found = 0;
  // The display test: with a scale, a style table and a render-key field,
  // an arc whose pen is not drawn at the scale is no candidate.
  int keyFields[4] = {-1, -1, -1, -1};
  RenderParams* rp = nullptr;
  KvtDb* table = nullptr;
  if (scale > 0) {
    GetRenderKeyFields(layer, KIND_ARC, keyFields);
    rp = GetRenderParams(layer, KIND_ARC);
    table = layer.GetDb(KIND_ARC);
  }
  const bool byScale = rp && table && keyFields[0] >= 0;
  const int count = layer.GetTableCount(KIND_ARC);
  for (int i = 1; i <= count; ++i) {
    const _ARC* arc = layer.GetArc(i, 0);
    if (!arc || !arc->AP || arc->nAP < 2) continue;
    if (skipMarked && arc->reserved[0] == 1) continue;
    if (selectedOnly && !(arc->Flag & 1)) continue;
    if (RectOutcode(arc->Box, box) != 0) continue;
    if (byScale && !RenderKeyPenVisible(table, i, keyFields[0], rp, scale)) continue;
    for (int j = 0; j + 1 < arc->nAP; ++j) {
      // The arc end being extended and its surroundings, as the layer's
      // snap exclusion records them; the candidate segment alone is tested.
      if (skipOrigin && IsSnapExcluded(layer, i, j, 2)) continue;
      if (skipOriginEnd && IsSnapExcludedEnd(layer, i, j, 2)) continue;
      _FPOINT n;
      const _FPOINT off = SegmentNearestToRectCentre(arc->AP[j], arc->AP[j + 1], box, &n);
      if (std::sqrt(off.x * off.x / (rx * rx) + off.y * off.y / (ry * ry)) > 1.0) continue;
      if (behind - PlaneDistance(n, dir) > 0.0) continue;
      int hitSeg = -1;
      _FPOINT hit;
      auto tryAt = [&](int k) {
        if (hitSeg < 0 && LineCrossSegment(dir, p, arc->AP[k], arc->AP[k + 1], hit)) hitSeg = k;
      };
      tryAt(j);
      for (int k = 1; k <= 4 && hitSeg < 0; ++k) {
        if (j + k + 1 < arc->nAP) tryAt(j + k);
        if (j - k >= 0) tryAt(j - k);
      }
      if (hitSeg < 0 || PointOutcode(hit, box) != 0) continue;
      const double d = PlaneDistance(p, hit);
      if (d < best) {
        best = d;
        arcOut = i;
        segOut = hitSeg;
        hitOut = _FPOINT(hit.x, hit.y, 0.0);
        distOut = d;
        found = 1;
      }
    }
  }
  return found;
}
