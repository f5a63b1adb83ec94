// Replacing a layer's coordinate frame: as a plain assignment, or carrying
// every element along by the per-axis scale and shift from the old extent
// onto the new one.
#include <cmath>

#include "layer/KvtLayer.h"
#include "layer/LayerElementTables.h"
#include "layer/edit/EditSteps.h"
#include "layer/io/LayerFiles.h"

namespace {

// x' = x * s + o on one axis; an old extent of no width moves by the shift
// of its lower edge alone, so no coordinate becomes infinite or NaN.
struct AxisMap {
  double s = 1, o = 0;
  AxisMap(double old1, double old2, double new1, double new2) {
    const double w = old2 - old1;
    if (w != 0.0 && std::isfinite(w)) {
      s = (new2 - new1) / w;
      o = new1 - old1 * s;
    } else {
      o = new1 - old1;
    }
  }
  double operator()(double v) const { return v * s + o; }
};

}  // namespace

int LayerEditSteps::SetCoordInfo(KvtLayer& layer, const _COORDINFO& block) {
  layer.SetData(block);
  layer.SetModified(TRUE);
  return 1;
}

int LayerEditSteps::ChangeCoordInfo(KvtLayer& layer, const _COORDINFO& block) {
  if (layer.IsSameFrame(block, 0)) {
    layer.SetData(block);
    return 1;
  }
  LoadDeferred(layer, 0, nullptr);
  _FRECT o(0, 0, 0, 0), n(0, 0, 0, 0);
  int known = layer.GetBounds(o);
  {
    CoordInfo next;
    next.SetData(block);
    known = known && next.GetBounds(n);
  }
  layer.SetData(block);
  layer.SetModified(TRUE);
  if (!known) return 1;  // a frame without an extent: nothing to carry along
  const AxisMap mx(o.x1, o.x2, n.x1, n.x2), my(o.y1, o.y2, n.y1, n.y2);
  auto move = [&](_FPOINT& p) {
    p.x = mx(p.x);
    p.y = my(p.y);
  };
  ElementTables(layer).MoveAllPositions(move);
  return 1;
}
