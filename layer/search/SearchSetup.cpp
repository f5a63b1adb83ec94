/*
 * Gathers what a search needs to know about a layer and a kind, then offers the tests that use it.
 * PrepareLayerSearch has to run first, because the display and row tests read the record it fills.
 * SearchKindShown can then rule out a whole kind before a scan, while SearchRowVisible judges
 * single rows during it. CollectAreaHits is the shared scan: it picks the record type for the kind
 * and leaves the geometry to the LayerAreaTest it is given.
 */
#include "layer/search/RenderKey.h"
#include "layer/search/SearchSetup.h"

#include <cmath>

#include "geom/Outcode.h"
#include "layer/KvtLayerServices.h"

namespace {
int AnyByte(const BYTE* bytes, int n) {
  for (int i = 0; i < n; ++i)
    if (bytes[i]) return 1;
  return 0;
}
}  // namespace

// Afterwards switches may point into out itself, at givenMode or at project.Mode. A copy of the
// record would still point into the original, so pass it by reference and keep it alive.
void PrepareLayerSearch(const KvtLayer& layer, int kind, double scale, const LayerSearchMode* mode,
                        LayerSearchSetup& out) {
  KvtLayerGetServices().GetSearchProject(layer.GetMgr(), layer, out.project);
  // Any non-zero role becomes 1, which keeps the index into Role within two entries.
  const int role = out.project.Role ? 1 : 0;
  if (mode) {
    out.givenMode = *mode;
    out.switches = &out.givenMode.Role[role];
  } else if (out.project.HasProject && out.project.HasMode) {
    out.switches = &out.project.Mode.Role[role];
  }
  layer.CopyLayerDisp(kind, role, out.disp);
  GetRenderKeyFields(layer, kind, out.keyFields);
  out.rp = GetRenderParams(layer, kind);
  out.table = KindToIndex(kind) < 0 ? nullptr : layer.GetDb(kind);
  // A layer without a project is searched without the render-key test.
  out.canTestKeys = out.project.HasProject && out.rp && out.keyFields[0] >= 0 && scale > 0 ? 1 : 0;
}

// Shapes and labels each need both a switch and a non-zero byte in the display record. With Pnt
// on, both LDShape bytes 0 and PntAttrib off, points give 0.
int SearchKindShown(int kind, const LayerSearchSwitches& s, const LayerDisp& disp) {
  switch (kind) {
    case KIND_NODE:
      return ((s.TNode || s.JNode) && AnyByte(disp.LDShape, 3)) || (s.NodeAttrib && AnyByte(disp.LDAttrib, 2));
    case KIND_ARC:
      return ((s.ArcLine || s.ArcVertex) && AnyByte(disp.LDShape, 4)) || (s.ArcAttrib && AnyByte(disp.LDAttrib, 5));
    case KIND_PNT:
      return (s.Pnt && AnyByte(disp.LDShape, 2)) || (s.PntAttrib && AnyByte(disp.LDAttrib, 2));
    default:
      return 1;
  }
}

// Call this only when canTestKeys is set; the style table and key field are passed on unchecked.
int SearchRowVisible(const LayerSearchSetup& s, int kind, int row, double scale) {
  if (kind == KIND_ARC) return RenderKeyPenVisible(s.table, row, s.keyFields[0], s.rp, scale);
  return RenderKeyPatVisible(s.table, row, s.keyFields[0], s.rp, scale);
}

// A zero offset skips the division, so an axis of 0 cannot give 0/0. With a=5 and b=0, the offset
// (3,0) gives 0.6 and passes, while (3,1) divides by zero, gives infinity and fails.
int InsideEllipse(double dx, double dy, double a, double b, int strict) {
  const double u = dx == 0 ? 0.0 : dx * dx / (a * a);
  const double v = dy == 0 ? 0.0 : dy * dy / (b * b);
  const double e = std::sqrt(u + v);
  return (strict ? e < 1.0 : e <= 1.0) ? 1 : 0;
}

double SearchAspect(const KvtLayer& layer, double length, const _FPOINT& at) {
  // Both lengths start at 0, so a conversion that sets nothing ends in the fallback of 1. Lengths
  // of 50 along x and 100 along y give 2.
  double mx = 0, my = 0;
  layer.DegLengthToMeters(length, &mx, &my, &at);
  return mx > 0 && std::isfinite(my) ? my / mx : 1.0;
}

int CollectAreaHits(const KvtLayer& layer, int kind, const LayerAreaTest& test, const LayerSearchSetup& setup,
                    bool visibility, double scale, std::vector<_ITEMID>& out) {
  const int n = layer.GetTableCount(kind);
  // Ids start at 1, and a null record is passed over, so hits come out in ascending id order.
  for (int id = 1; id <= n; ++id) {
    bool found = false;
    switch (kind) {
      case KIND_NODE:
        if (const _NODE* node = layer.GetNode(id)) found = test.Selected(node->Flag) && test.PositionFound(node->P);
        break;
      case KIND_PNT:
        if (const _PNT* pnt = layer.GetPnt(id)) found = test.Selected(pnt->Flag) && test.PositionFound(pnt->GetP());
        break;
      case KIND_ARC:
        if (const _ARC* arc = layer.GetArc(id))
          found = arc->AP && test.Selected(arc->Flag) && RectOutcode(arc->Box, test.box) == 0 && test.ArcFound(*arc);
        break;
      case KIND_POL:
        if (const _POL* pol = layer.GetPol(id))
          found = test.Selected(pol->Flag) && RectOutcode(pol->Box, test.box) == 0 && test.PolFound(id);
        break;
      // An unsupported kind ends the walk at the first id with nothing appended.
      default: return static_cast<int>(out.size());
    }
    if (!found) continue;
    // The key test runs last, on geometric hits only. Polygons must skip it, since
    // SearchRowVisible would treat them as point patterns.
    if (visibility && kind != KIND_POL && !SearchRowVisible(setup, kind, id, scale)) continue;
    out.push_back(_ITEMID(layer.GetId(), kind, id));
  }
  return static_cast<int>(out.size());
}
