// Coordinate system conversion of a whole layer between degrees, UTM zones
// and the plane-rectangular zones (the datum never changes: it only chooses
// the ellipsoid), with the sheet reference keys of a UTM target.
#include <cmath>
#include <algorithm>
#include <cstring>
#include <string>

#include "coord/ProjectionEntry.h"
#include "coord/TmParams.h"
#include "coord/UtmZoneProjection.h"
#include "coord/UtmZones.h"
#include "layer/KvtLayer.h"
#include "layer/edit/EditSteps.h"
#include "layer/io/LayerFiles.h"
#include "layer/ops/ClipSteps.h"
#include "layer/ops/CoordWalk.h"
#include "layer/ops/WholeLayerOps.h"

namespace {

// Reduces any non-zero JGD to 1, the form in which the projection calls take the datum.
int DatumOf(const _COORDINFO& b) { return b.JGD != 0 ? 1 : 0; }

// Key("UTM_RECT", 1, "H") gives UTM_RECT1H. Characters are widened one by one, so stem and letter
// must be plain ASCII.
std::u16string Key(const char* stem, int k, const char* letter) {
  const std::string s = std::string(stem) + std::to_string(k) + letter;
  return std::u16string(s.begin(), s.end());
}

// The densifying step in source units: halve the extent's width until the
// sag of a converted span, in sheet millimetres of `frame`, is within tol.
// 0 means no densifying (no tolerance, or an extent of no width).
template <class Convert>
double DensifyStep(const KvtLayer& layer, double tol, const CoordInfo& frame, Convert&& convert) {
  if (!(tol > 0)) return 0;
  _FRECT e(0, 0, 0, 0);
  layer.GetBounds(e);
  double W = e.x2 - e.x1;
  if (!(W > 0)) return 0;
  const _FPOINT c((e.x1 + e.x2) / 2, (e.y1 + e.y2) / 2, 0);
  for (int i = 0; i < 64; ++i) {
    // W is halved before the test, so the first span, c.x - W to c.x + W, is the full width. The
    // sag is the distance from the converted centre to the middle of the converted ends. For an
    // extent 1 wide that passes at W = 0.25, the span tested was 0.5 long and the step returned is
    // 0.25.
    W /= 2;
    const _FPOINT a = convert(_FPOINT(c.x - W, c.y, 0)), b = convert(_FPOINT(c.x + W, c.y, 0)), m = convert(c);
    const double d = std::hypot(m.x - (a.x + b.x) / 2, m.y - (a.y + b.y) / 2);
    double mm = d;
    frame.WorldLengthToMm(d, 1, mm);
    if (!(mm > tol)) break;
  }
  return W;
}

// Converts x and y in place and leaves z alone. The bounds are recomputed after the walk, since
// they would otherwise describe the old coordinates, and the new frame is stored last. With stamp
// set, the element times are reset too.
template <class Convert>
void Finish(KvtLayer& layer, const _COORDINFO& frame, bool stamp, Convert&& convert, HxProgress* progress) {
  WalkLayerCoords(layer, WALK_NRMPNTS, progress, [&](_FPOINT& p) {
    const _FPOINT q = convert(p);
    p.x = q.x;
    p.y = q.y;
  });
  if (stamp) layer.SetAllTimes(0);
  layer.UpdateAllBounds();
  layer.SetModified(TRUE);
  layer.SetData(frame);
}

}  // namespace

// Adds points by the x distance alone, so a vertical edge gets none however long it is. Does
// nothing for a step of 0, which is how DensifyStep asks for no densifying.
void DensifyArcs(KvtLayer& layer, double step, bool keepZ) {
  if (!(step > 0)) return;
  for (int i = 1; i <= layer.GetTableCount(KIND_ARC); ++i) {
    _ARC* a = layer.GetArc(i, 0);
    if (!a || !a->AP || a->nAP < 2) continue;
    // The new list is built apart from the arc, because p and q refer to the points being read.
    std::vector<_FPOINT> v{a->AP[0]};
    for (int j = 1; j < a->nAP; ++j) {
      const _FPOINT& p = a->AP[j - 1];
      const _FPOINT& q = a->AP[j];
      const double dx = std::fabs(q.x - p.x);
      if (dx > step) {
        // k points cut the edge into k + 1 equal parts, each shorter than step unless the cap of a
        // million applies. With dx = 1 and step = 0.3, 3.83 is cut to k = 3, and the points fall
        // at 1/4, 1/2 and 3/4.
        const int k = static_cast<int>(std::min(dx / step + 0.5, 1e6));
        for (int s = 1; s <= k; ++s) {
          const double t = static_cast<double>(s) / (k + 1);
          v.emplace_back(t * q.x + (1 - t) * p.x, t * q.y + (1 - t) * p.y, keepZ ? t * q.z + (1 - t) * p.z : 0.0);
        }
      }
      v.push_back(q);
    }
    if (static_cast<int>(v.size()) == a->nAP) continue;
    auto* grown = static_cast<_FPOINT*>(layer.ReallocMem(a->AP, a->nAP * static_cast<int>(sizeof(_FPOINT)),
                                                         static_cast<int>(v.size() * sizeof(_FPOINT))));
    // If memory cannot be had, the arc keeps its old points and count, and the loop goes on with
    // the next.
    if (!grown) continue;
    a->AP = grown;
    std::memcpy(a->AP, v.data(), v.size() * sizeof(_FPOINT));
    a->nAP = static_cast<int>(v.size());
  }
}

// Returns 0 and changes nothing unless the layer is in degrees. The order is fixed: sheet keys and
// rotation from the four corners, then the new frame, then extra points while the arcs are still
// in degrees, and the conversion last. Bit 1 of options levels a paper sheet by its top edge
// instead of its bottom edge.
int DegToUtm(KvtLayer& layer, const _COORDINFO& target, int options, double tol, HxProgress* progress) {
  if (!layer.IsDeg()) return 0;
  const int datum = DatumOf(target);
  const int cm = UtmCentralMeridian(static_cast<int>(target.UtmZone));
  layer.SetKeyDouble(u"UTM_REF", cm);
  const UtmZoneProjection utmZone(cm, datum);
  auto forward = [&](const _FPOINT& g) {
    _FPOINT u;
    utmZone.Forward(g, u);
    return u;
  };
  CoordInfo b;
  b.SetData(target);
  _FPOINT corners[4], utm[4];
  LoadCorners(target.DegQP, corners);
  for (int k = 0; k < 4; ++k) {
    // These keys hold the corners as projected, before any turn.
    utm[k] = forward(corners[k]);
    layer.SetKeyDouble(Key("UTM_RECT", k + 1, "H").c_str(), utm[k].x);
    layer.SetKeyDouble(Key("UTM_RECT", k + 1, "V").c_str(), utm[k].y);
    layer.SetKeyDouble(Key("DEG_RECT", k + 1, "L").c_str(), corners[k].x);
    layer.SetKeyDouble(Key("DEG_RECT", k + 1, "B").c_str(), corners[k].y);
  }
  double gamma = 0;
  {
    _FPOINT dummy;
    LonLatToUtmAt(corners[0], dummy, cm, datum, &gamma);
  }
  layer.SetKeyDouble(u"子午線収差角", gamma);
  const bool paper = target.CoordType == 3;
  double cx = 0, cy = 0, cs = 1, ns = 0;
  bool rotate = false;
  if (paper) {
    const _FPOINT& p = (options & 1) ? utm[1] : utm[0];
    const _FPOINT& q = (options & 1) ? utm[2] : utm[3];
    const double dx = p.x - q.x, dy = p.y - q.y;
    // Levels the chosen edge. With utm[0] at (0, 0) and utm[3] at (100, 1), theta is about 0.01
    // and ns about -0.01, so turn brings utm[3] to a y of about 100 * -0.01 + 1 = 0. An edge
    // already parallel to an axis gives 0 and no turn.
    const double theta = dy == 0 || dx == 0 ? 0 : std::atan(dy / dx);
    if (theta != 0) {
      rotate = true;
      cx = utm[0].x, cy = utm[0].y, cs = std::cos(theta), ns = -std::sin(theta);
    }
  }
  auto turn = [&](const _FPOINT& p) {
    if (!rotate) return p;
    return _FPOINT((p.x - cx) * cs - (p.y - cy) * ns + cx, (p.x - cx) * ns + (p.y - cy) * cs + cy, p.z);
  };
  // Starts at 1 because utm[0] is the centre of the turn and stays where it is.
  for (int k = 1; k < 4; ++k) utm[k] = turn(utm[k]);
  _FRECT box(utm[0].x, utm[0].y, utm[0].x, utm[0].y);
  for (const _FPOINT& u : utm) {
    box.x1 = std::min(box.x1, u.x), box.y1 = std::min(box.y1, u.y);
    box.x2 = std::max(box.x2, u.x), box.y2 = std::max(box.y2, u.y);
  }
  if (rotate)
    for (int k = 0; k < 4; ++k) {
      // Corner positions as fractions of the turned sheet's bounding box, with Y counted from the
      // top: a corner at box.y2 gets 0, one at box.y1 gets 1.
      layer.SetKeyDouble(Key("UTM_QP", k + 1, "X").c_str(), (utm[k].x - box.x1) / (box.x2 - box.x1));
      layer.SetKeyDouble(Key("UTM_QP", k + 1, "Y").c_str(), 1 - (utm[k].y - box.y1) / (box.y2 - box.y1));
    }
  _COORDINFO nf = target;
  nf.CoordType = 1;
  nf.RectRotated = 0;
  // A RectKei of 0 marks the rectangle as UTM; RectToDeg tells the two systems apart by the same
  // value.
  nf.RectKei = 0;
  const _FPOINT q4[4] = {{box.x1, box.y1}, {box.x1, box.y2}, {box.x2, box.y2}, {box.x2, box.y1}};
  StoreCorners(q4, nf.RectQP);
  nf.RectScaleDenomi = target.DegScaleDenomi;
  nf.RectResolution.y = nf.RectResolution.x;
  CoordInfo newFrame;
  newFrame.SetData(nf);
  if (paper) newFrame.ConvertToPaper();
  LoadDeferred(layer, 0, nullptr);
  const UtmZoneProjection besselZone(cm, 0);
  const double step = DensifyStep(layer, tol, newFrame, [&](const _FPOINT& g) {
    _FPOINT u;
    besselZone.Forward(g, u);
    return u;
  });
  // Has to come before Finish, which then converts the added points together with the old ones.
  // Step is in degrees here.
  DensifyArcs(layer, step, true);
  CoordInfo utmFrame;
  utmFrame.SetData(nf);
  Finish(layer, utmFrame.Info(), true, [&](const _FPOINT& g) { return turn(forward(g)); }, progress);
  // Finish leaves the layer in the plain rectangular frame that matches its converted coordinates;
  // only from there is it taken to the paper frame.
  if (paper) LayerEditSteps::ChangeCoordInfo(layer, newFrame.Info());
  return 1;
}

// Returns 0 unless the layer is in UTM. The zone is read from target, not from the layer. Added
// points get z = 0, and the element times are kept, unlike in the other conversions.
int UtmToDeg(KvtLayer& layer, const _COORDINFO& target, int /*options*/, double tol, HxProgress* progress) {
  if (!layer.IsRectNoKei()) return 0;
  const int datum = DatumOf(target);
  const UtmZoneProjection utmZone(UtmCentralMeridian(static_cast<int>(target.UtmZone)), datum);
  auto inverse = [&](const _FPOINT& u) {
    _FPOINT g;
    utmZone.Inverse(u, g);
    return g;
  };
  CoordInfo b;
  b.SetData(target);
  LoadDeferred(layer, 0, nullptr);
  DensifyArcs(layer, DensifyStep(layer, tol, b, inverse), false);
  Finish(layer, target, false, inverse, progress);
  return 1;
}

int DegToRect(KvtLayer& layer, const _COORDINFO& target, int /*options*/, HxProgress* /*progress*/) {
  if (!layer.IsDeg()) return 0;
  int zone = static_cast<int>(target.RectKei);
  const int datum = DatumOf(target);
  // zone is captured by reference, so a zone chosen at the first point holds for the points after
  // it.
  Finish(layer, target, true, [&](const _FPOINT& g) {
    _FPOINT p = g;
    LonLatToPlaneRect(g, zone, p, datum);  // a zone outside 1..19 is chosen by the first point
    return p;
  }, nullptr);
  return 1;
}

int RectToDeg(KvtLayer& layer, const _COORDINFO& target, int /*options*/, HxProgress* /*progress*/) {
  if (!layer.IsType(1)) return 0;
  const int datum = DatumOf(target);
  // Zone numbers are taken from the layer, whose frame is still the source one until Finish
  // replaces it. Zone 0 means UTM and goes through the UTM inverse.
  const int zone = static_cast<int>(layer.Info().RectKei);
  const UtmZoneProjection utmZone(UtmCentralMeridian(static_cast<int>(layer.Info().UtmZone)), datum);
  Finish(layer, target, true, [&](const _FPOINT& p) {
    _FPOINT g = p;
    if (zone == 0)
      utmZone.Inverse(p, g);
    else
      PlaneRectToLonLat(zone, p, g, datum, nullptr);
    return g;
  }, nullptr);
  return 1;
}

// Goes through degrees point by point, with the same datum both ways. Returns 0 for a UTM layer or
// when both zones are equal.
int RectToRect(KvtLayer& layer, const _COORDINFO& target, int /*options*/, HxProgress* /*progress*/) {
  const int from = static_cast<int>(layer.Info().RectKei), to = static_cast<int>(target.RectKei);
  if (!layer.IsType(1) || from == 0 || from == to) return 0;
  const int datum = DatumOf(target);
  Finish(layer, target, true, [&](const _FPOINT& p) {
    _FPOINT g = p, out = p;
    int zone = to;
    // A point that cannot be taken back to degrees keeps its coordinates, since out starts as p.
    if (PlaneRectToLonLat(from, p, g, datum, nullptr)) LonLatToPlaneRect(g, zone, out, datum);
    return out;
  }, nullptr);
  return 1;
}

// Converts a whole copy and leaves source as it is, with degrees as the middle step where there is
// no direct conversion. Equal zones give a plain copy. Two layers in degrees give null unless bit
// 1 of options is set. The tolerance passed on is 0, so no points are added to the arcs.
std::unique_ptr<KvtLayer> CopyInFrameOf(KvtLayer* source, KvtLayer* target, int options, HxProgress* progress) {
  if (!source || !target) return nullptr;
  std::unique_ptr<KvtLayer> c(Dup(*source, KvtLayer::kDupWhole));
  if (!c) return nullptr;
  const _COORDINFO t = target->Info();
  auto degOf = [](const KvtLayer& l) {
    CoordInfo d;
    d.SetData(l.Info());
    d.ConvertToDeg();
    return d.Info();
  };
  const bool sDeg = source->IsDeg(), tDeg = target->IsDeg();
  const bool sUtm = source->IsRectNoKei(), tUtm = target->IsRectNoKei();
  const bool sRect = !sUtm && source->IsRect(), tRect = !tUtm && target->IsRect();
  if (sDeg && tDeg) {
    if (!(options & 1)) return nullptr;
  } else if (sDeg && tUtm) {
    DegToUtm(*c, t, 0, 0, progress);
  } else if (sDeg && tRect) {
    DegToRect(*c, t, 0, progress);
  } else if (sUtm && tUtm) {
    if (source->Info().UtmZone != t.UtmZone) {
      // degOf takes the copy's own frame in degrees as the middle frame, which also puts the layer
      // in the state DegToUtm demands.
      UtmToDeg(*c, degOf(*c), 0, 0, progress);
      DegToUtm(*c, t, 0, 0, progress);
    }
  } else if (sUtm && tDeg) {
    UtmToDeg(*c, t, 0, 0, progress);
  } else if (sUtm && tRect) {
    UtmToDeg(*c, degOf(*c), 0, 0, progress);
    DegToRect(*c, t, 0, progress);
  } else if (sRect && tUtm) {
    RectToDeg(*c, degOf(*c), 0, progress);
    DegToUtm(*c, t, 0, 0, progress);
  } else if (sRect && tRect) {
    if (source->Info().RectKei != t.RectKei) RectToRect(*c, t, 0, progress);
  } else if (sRect && tDeg) {
    RectToDeg(*c, t, 0, progress);
  }
  return c;
}
