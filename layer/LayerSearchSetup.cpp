/*
 * Gathers in one setup what a search of one element kind needs, then answers from it whether a
 * kind is shown and whether a row's render key is visible. PrepareLayerSearch must run first,
 * since the row test reads the table, key field and parameters it stored. The two geometry helpers
 * stand apart and need no setup.
 */
#include "layer/LayerSearchSetup.h"

#include <cmath>

#include "layer/KvtLayerServices.h"

namespace {
int AnyByte(const BYTE* bytes, int n) {
  for (int i = 0; i < n; ++i)
    if (bytes[i]) return 1;
  return 0;
}
}  // namespace

void PrepareLayerSearch(const KvtLayer& layer, int kind, double scale, const LayerSearchMode* mode,
                        LayerSearchSetup& out) {
  KvtLayerGetServices().GetSearchProject(layer.GetMgr(), layer, out.project);
  const int role = out.project.Role ? 1 : 0;
  // A given mode wins over the project's. It is copied first, so switches points into out and
  // holds only while out stays in place.
  if (mode) {
    out.givenMode = *mode;
    out.switches = &out.givenMode.Role[role];
  } else if (out.project.HasProject && out.project.HasMode) {
    out.switches = &out.project.Mode.Role[role];
  }
  layer.CopyLayerDisp(kind, role, out.disp);
  layer.GetRenderKeyFields(kind, out.keyFields);
  out.rp = layer.GetRenderParams(kind);
  out.table = KindToIndex(kind) < 0 ? nullptr : layer.GetDb(kind);
  // A layer without a project is searched without the render-key test.
  out.canTestKeys = out.project.HasProject && out.rp && out.keyFields[0] >= 0 && scale > 0 ? 1 : 0;
}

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

int SearchRowVisible(const LayerSearchSetup& s, int kind, int row, double scale) {
  if (kind == KIND_ARC) return RenderKeyPenVisible(s.table, row, s.keyFields[0], s.rp, scale);
  return RenderKeyPatVisible(s.table, row, s.keyFields[0], s.rp, scale);
}

int InsideEllipse(double dx, double dy, double a, double b, int strict) {
  // A zero offset skips the division, so a zero half-axis still works along the other axis: dx 0,
  // a 0, dy 1, b 2 gives 0.5, inside.
  const double u = dx == 0 ? 0.0 : dx * dx / (a * a);
  const double v = dy == 0 ? 0.0 : dy * dy / (b * b);
  const double e = std::sqrt(u + v);
  return (strict ? e < 1.0 : e <= 1.0) ? 1 : 0;
}

double SearchAspect(const KvtLayer& layer, double length, const _FPOINT& at) {
  double mx = 0, my = 0;
  layer.DegLengthToMeters(length, &mx, &my, &at);
  // A zero or NaN mx falls back to 1.0; mx 80 with my 100 gives 1.25.
  return mx > 0 && std::isfinite(my) ? my / mx : 1.0;
}
