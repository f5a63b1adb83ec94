// Arc generalisation.
#include "layer/edit/ChangeLog.h"
#include "layer/topology/Generalize.h"

#include <algorithm>
#include <ctime>
#include <vector>

#include "geom/Simplify.h"
#include "layer/KvtLayer.h"
#include "layer/LayerBounds.h"

int GeneralizeArc(KvtLayer& layer, int arc, int mode, double tolerance) {
  if (arc < 1 || arc > layer.GetTableCount(KIND_ARC)) return 0;
  _ARC* a = layer.GetArc(arc);
  if (!a || a->Status != 1) return 0;
  if (a->nAP <= 1 || !a->AP) {
    a->Status = 0;
    return 0;
  }
  const int count = a->nAP;
  const _FPOINT first = a->AP[0], last = a->AP[count - 1];
  std::vector<_FPOINT> work(a->AP, a->AP + count);
  int n;
  if (mode == 4) {
    n = SimplifyPolylineDP(work.data(), count, tolerance, work.data());
  } else {
    n = ReducePolyline(work.data(), count, tolerance * 0.5, work.data());
    if (n > 4) n = SimplifyPolyline(work.data(), n, tolerance * 0.75, work.data());
  }
  // A result on one point, or a closed arc left with fewer than four
  // vertices (no ring), leaves the arc as it was.
  if (n < 2 || (n == 2 && layer.IsSamePoint(work[0], work[1]))) return 0;
  if (n < 4 && count >= 4 && layer.IsSamePoint(first, last)) return 0;
  n = std::clamp(n, 2, count);
  bool same = n == count;
  for (int i = 1; i + 1 < n && same; ++i) same = work[i].x == a->AP[i].x && work[i].y == a->AP[i].y;
  if (same) return 0;
  // Logged only now that the arc really changes.
  LogArcChange(layer, arc);
  a = layer.GetArc(arc);
  for (int i = 1; i + 1 < n; ++i) a->AP[i] = work[static_cast<size_t>(i)];
  a->nAP = n;
  a->AP[0] = first;
  a->AP[n - 1] = last;
  a->TM = static_cast<int32_t>(std::time(nullptr));
  UpdateArc(layer, arc, 1);
  layer.SetModified(TRUE);
  return 1;
}
