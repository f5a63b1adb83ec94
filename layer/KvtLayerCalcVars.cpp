/*
 * Answers numeric queries about a layer's arcs, nodes, polygons and points by code, reading the
 * layer without changing it. KvtLayerElementVariable sets the result to 0, tries the codes that do
 * not depend on the kind, then hands the rest to the handler for that kind. Handlers look up
 * elements through the Live helpers, so a deleted element is not dereferenced. A return of 1 means
 * only that the code was recognised: the value stays 0 where the element has nothing to report.
 * KvtLayerElementFunction and KvtLayerLinkedElement are separate entry points that use the same
 * lookups.
 */
#include "layer/KvtLayerCalcVars.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "db/calc/KvtCalc.h"
#include "db/KvtDbDate.h"
#include "geom/Angle.h"
#include "layer/KvtLayer.h"
#include "layer/SplineFitMap.h"
#include "layer/edit/EditSteps.h"
#include "layer/measure/Areas.h"
#include "layer/topology/ArcLabelPoints.h"

namespace {

// These numbers are the layer's own kind numbers: they go straight into IsLive and GetElementCount
// and come back to callers through linkedKind, so they cannot be renumbered here alone.
enum : int { kArc = 1, kNode = 2, kPol = 3, kPnt = 4 };

// A stored point as calculations report it: paper frames in millimetres,
// plane-rectangular frames with X and Y exchanged; Z as stored.
_FPOINT Reported(const KvtLayer& layer, const _FPOINT& p, bool paper = true) {
  // If WorldToMm fails, the stored coordinates remain in q. The exchange comes last, so a stored
  // (3, 7) in a type 1 layer is reported as (7, 3). Passing paper as false skips only the
  // millimetre step.
  _FPOINT q = p;
  if (paper && layer.IsPaper()) {
    _FPOINT mm{};
    if (layer.WorldToMm(p, mm)) q.x = mm.x, q.y = mm.y;
  }
  if (layer.GetType() == 1) return _FPOINT{q.y, q.x, p.z};
  return _FPOINT{q.x, q.y, p.z};
}

// Any axis other than 0 or 1 yields Z. Callers get the axis by subtracting the first code of a
// consecutive run, so code 52 becomes 52 - 51 = 1, which is Y.
double Component(const _FPOINT& p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }

const _ARC* LiveArc(const KvtLayer& layer, int id) {
  return layer.IsLive(kArc, id, 0) ? layer.GetArc(id) : nullptr;
}
const _NODE* LiveNode(const KvtLayer& layer, int id) {
  return layer.IsLive(kNode, id, 0) ? layer.GetNode(id) : nullptr;
}
const _POL* LivePol(const KvtLayer& layer, int id) {
  return layer.IsLive(kPol, id, 0) ? layer.GetPol(id) : nullptr;
}

// The position "$PosX" and kin read; 0 when the element has none.
int Position(const KvtLayer& layer, int kind, int id, _FPOINT& out) {
  switch (kind) {
    case kPnt:
      if (!layer.IsLive(kPnt, id, 0)) return 0;
      out = layer.GetPnt(id)->GetP();
      return 1;
    case kNode:
      if (const _NODE* n = LiveNode(layer, id)) return out = n->P, 1;
      return 0;
    case kArc:
      if (const _ARC* a = LiveArc(layer, id); a && a->nAP > 0) return out = a->AP[0], 1;
      return 0;
    case kPol: {
      const _POL* p = LivePol(layer, id);
      if (!p || p->nPBA < 1) return 0;
      // The sign of a boundary reference gives the direction in which the arc is run. The polygon
      // starts at the arc's first vertex for 5, but at the last vertex of arc 5 for -5.
      const int ref = p->PBA[0];
      const _ARC* a = LiveArc(layer, std::abs(ref));
      if (!a || a->nAP < 1) return 0;
      out = ref > 0 ? a->AP[0] : a->AP[a->nAP - 1];
      return 1;
    }
    default: return 0;
  }
}

// 1 + the sum of (vertex count - 1) over the boundary; 0 when an arc is missing.
double PolygonVertexCount(const KvtLayer& layer, const _POL& p) {
  // Neighbouring arcs share their joining vertex, so each adds one less than it holds, and the
  // initial 1 accounts for the closing vertex. Arcs of 4 and 3 vertices give 1 + 3 + 2 = 6.
  double count = 1;
  for (int i = 0; i < p.nPBA; ++i) {
    const _ARC* a = LiveArc(layer, std::abs(p.PBA[i]));
    if (!a) return 0;
    count += a->nAP - 1;
  }
  return count;
}

// One more per parent link followed; the walk stops after a dead parent and
// never runs longer than there are polygons (a damaged parent cycle).
double PolygonLevel(const KvtLayer& layer, const _POL& p) {
  const int limit = layer.GetElementCount(kPol, 1);
  int level = 1;
  // A polygon without a parent has level 1. A dead parent still counts: the level rises to 2
  // before the null pointer ends the loop. In a parent cycle the walk ends at limit + 1.
  for (const _POL* at = &p; at && at->PAR && level <= limit; ++level) at = LivePol(layer, at->PAR);
  return level;
}

// The angle (degrees) of an arc's first (last == false) or last segment in
// the fold of the variant: 0 LineAngle, 1 Atan2Positive, 2 DirectionAngle.
double SegmentAngle(const KvtLayer& layer, const _ARC& a, bool last, int variant) {
  if (a.nAP < 2) return 0;
  const _FPOINT& from = last ? a.AP[a.nAP - 2] : a.AP[0];
  const _FPOINT& to = last ? a.AP[a.nAP - 1] : a.AP[1];
  double mx = 1, my = 1;
  // In a degree frame one unit of X and one of Y generally span different ground distances, so
  // both differences are scaled to metres before the angle is taken; otherwise it would be skewed.
  if (layer.IsDeg()) layer.GetUnitMeters(&mx, &my);
  const double dx = (to.x - from.x) * mx, dy = (to.y - from.y) * my;
  const double radians = variant == 0 ? LineAngle(dx, dy) : variant == 1 ? Atan2Positive(dx, dy)
                                                                          : DirectionAngle(dx, dy);
  return radians * 180.0 / M_PI;
}

// Positive references are arcs leaving the node, negative ones arcs arriving. For the list 5, -3,
// 8, code 24 gives 3, code 60 gives 1, code 61 gives 2, code 65 gives 5 and code 66 gives 3.
int NodeVariable(const KvtLayer& layer, const _NODE& n, int code, double* value) {
  int in = 0, out = 0, firstOut = 0, firstIn = 0;
  for (int i = 0; i < n.nA && n.A; ++i) {
    const int ref = n.A[i];
    if (ref > 0) {
      ++out;
      if (!firstOut) firstOut = ref;
    } else if (ref < 0) {
      ++in;
      if (!firstIn) firstIn = -ref;
    }
  }
  (void)layer;
  switch (code) {
    case 24: *value = n.nA; return 1;
    case 60: *value = in; return 1;
    case 61: *value = out; return 1;
    case 65: *value = firstOut; return 1;
    case 66: *value = firstIn; return 1;
    default: return 0;
  }
}

// Several cases assign only on success and still return 1, relying on the caller having zeroed the
// value beforehand.
int ArcVariable(const KvtLayer& layer, int id, const _ARC& a, int code, double* value) {
  switch (code) {
    case 51:
    case 52:
    case 53:
      if (a.nAP > 0) *value = Component(Reported(layer, a.AP[a.nAP - 1]), code - 51);
      return 1;
    case 21: {
      double length = 0;
      *value = GetArcLength(layer, id, length, nullptr) ? length : 0;
      return 1;
    }
    case 36: *value = a.nAP; return 1;
    case 43: *value = a.N1; return 1;
    case 44: *value = a.N2; return 1;
    case 45:
    case 46: {
      // An end node that is not live counts as having no arcs.
      const _NODE* n = LiveNode(layer, code == 45 ? a.N1 : a.N2);
      *value = n ? n->nA : 0;
      return 1;
    }
    case 63: *value = a.RA; return 1;
    case 64: *value = a.LA; return 1;
    case 47: *value = SegmentAngle(layer, a, false, 0); return 1;
    case 48: *value = SegmentAngle(layer, a, false, 1); return 1;
    case 70: *value = SegmentAngle(layer, a, false, 2); return 1;
    case 49: *value = SegmentAngle(layer, a, true, 0); return 1;
    case 50: *value = SegmentAngle(layer, a, true, 1); return 1;
    case 71: *value = SegmentAngle(layer, a, true, 2); return 1;
    case 26:
    case 29:
    case 62: {
      double angle = 0;
      const int type = code == 26 ? 0 : code == 29 ? 1 : 2;
      if (GetArcLabelPoint(layer, id, nullptr, nullptr, &angle, type) == 1) *value = angle * 180.0 / M_PI;
      return 1;
    }
    case 54:
    case 55: {
      _FPOINT p{};
      if (GetArcLabelPoint(layer, id, &p, nullptr, nullptr, 0) == 1)
        *value = Component(Reported(layer, p, false), code - 54);
      return 1;
    }
    case 34:
    case 35: {
      const SplineFit* fit = layer.GetSplineFit(id, code == 34 ? 1 : 0);
      *value = fit ? fit->type : 0;
      return 1;
    }
    default: return 0;
  }
}

int PolVariable(const KvtLayer& layer, int id, const _POL& p, int code, double* value) {
  switch (code) {
    case 21: {
      double perimeter = 0;
      *value = GetPolPerimeter(layer, id, perimeter) ? perimeter : 0;
      return 1;
    }
    case 36: *value = PolygonVertexCount(layer, p); return 1;
    // Only a polygon bounded by a single arc names it, without the direction sign: a boundary of
    // just -12 gives 12, and two or more arcs give 0.
    case 39: *value = p.nPBA == 1 && p.PBA ? std::abs(p.PBA[0]) : 0; return 1;
    case 40: *value = p.nPCH; return 1;
    case 41: *value = PolygonLevel(layer, p); return 1;
    case 42: *value = p.PAR; return 1;
    case 22: {
      double area = 0;
      *value = GetPolArea(layer, id, area, 1, -1) ? area : 0;
      return 1;
    }
    case 54:
    case 55:
      // A positive Z in CP marks the centre as usable; GammaPoint applies the same test, so the
      // two must change together.
      if (p.CP.z > 0) *value = Component(Reported(layer, p.CP), code - 54);
      return 1;
    default: return 0;
  }
}

// The frame's code: 300 paper, 200 degrees, the plane-rectangular zone, or
// 100 + the UTM zone for a plane frame without one.
double FrameCode(const KvtLayer& layer) {
  switch (layer.GetType()) {
    case 3: return 300;
    case 2: return 200;
    // A nonzero plane-rectangular zone wins; without one, UTM zone 54 gives 154.
    case 1: return layer.GetRectKei() ? layer.GetRectKei() : 100 + layer.GetUtmZone();
    default: return 0;
  }
}

// The point where "$DegCenterPosGamma" takes the meridian convergence; 0
// when the element has none (the convergence then reads 0).
int GammaPoint(const KvtLayer& layer, int kind, int id, _FPOINT& out) {
  switch (kind) {
    case kArc: return LiveArc(layer, id) && GetArcLabelPoint(layer, id, &out, nullptr, nullptr, 0) == 1;
    case kNode:
    case kPnt: return Position(layer, kind, id, out);
    case kPol:
      if (const _POL* p = LivePol(layer, id); p && p->CP.z > 0) return out = p->CP, 1;
      return 0;
    // Kinds other than the four above take the origin and count as having a point.
    default: out = _FPOINT{}; return 1;
  }
}

// Variables any kind of element answers: time stamp, union, convergence.
int CommonVariable(const KvtLayer& layer, int kind, int element, int code, double* value) {
  switch (code) {
    case 23:
      if (kind >= kArc && kind <= kPnt && layer.IsLive(kind, element, 0))
        *value = TimeTToDateTime(static_cast<time_t>(layer.GetTime(kind, element)));
      return 1;
    case 25:
    case 27: {
      int pilot = 0;
      // Code 25 reports the union's ID, 0 when there is none. Code 27 gives 1 only when a union
      // was found and the pilot flag was set.
      const int id = LayerEditSteps::FindUnionOf(layer, kind, element, &pilot);
      *value = code == 25 ? id : (id && pilot ? 1 : 0);
      return 1;
    }
    case 68: {
      _FPOINT p{};
      // GammaPoint stands last so that the label point is worked out only in a frame where the
      // convergence applies.
      if (layer.GetType() == 1 && layer.GetRectKei() > 0 && GammaPoint(layer, kind, element, p))
        *value = layer.ConvergenceAt(p) * 180.0 / M_PI;
      return 1;
    }
    default: return 0;
  }
}

}  // namespace

// Frame, flag, position and common codes come before the liveness checks by kind, so they are
// answered even for a dead element: code 18 then returns 1 with value 0, while code 21 on a dead
// arc returns 0. Points have no handler of their own.
int KvtLayerElementVariable(const KvtLayer& layer, int kind, int element, int code, double* value) {
  *value = 0;
  switch (code) {
    case 72: *value = FrameCode(layer); return 1;
    case 15: *value = layer.TestElementFlags(kind, element, 1); return 1;
    case 16: *value = layer.TestElementFlags(kind, element, 4); return 1;
    case 69: *value = layer.TestElementFlags(kind, element, 16); return 1;
    case 18:
    case 19:
    case 20: {
      _FPOINT p{};
      if (Position(layer, kind, element, p)) *value = Component(Reported(layer, p), code - 18);
      return 1;
    }
    default:
      if (CommonVariable(layer, kind, element, code, value)) return 1;
      break;
  }
  if (kind == kArc) {
    const _ARC* a = LiveArc(layer, element);
    return a ? ArcVariable(layer, element, *a, code, value) : 0;
  }
  if (kind == kNode) {
    const _NODE* n = LiveNode(layer, element);
    return n ? NodeVariable(layer, *n, code, value) : 0;
  }
  if (kind == kPol) {
    const _POL* p = LivePol(layer, element);
    return p ? PolVariable(layer, element, *p, code, value) : 0;
  }
  return 0;
}

// For code 150, args must hold two numbers, as args[0] is read before the arc is checked. A wrong
// kind, a dead or empty arc or an axis outside 0 to 2 still returns 1, with value 0.
int KvtLayerElementFunction(const KvtLayer& layer, int kind, int element, int code, const double* args,
                            double* value) {
  *value = 0;
  if (code != 150) return 0;
  const _ARC* a = kind == kArc ? LiveArc(layer, element) : nullptr;
  const int64_t axis = HxRound64(args[0]);
  if (!a || a->nAP < 1 || axis < 0 || axis > 2) return 1;
  // Vertices count from 0. With 4 vertices, a request for 9 reads vertex 3 and one for -2 reads
  // vertex 0. The earlier test for at least one vertex keeps the upper bound from falling below
  // the lower, which std::clamp does not allow.
  const int64_t vertex = std::clamp<int64_t>(HxRound64(args[1]), 0, a->nAP - 1);
  *value = Component(Reported(layer, a->AP[vertex]), static_cast<int>(axis));
  return 1;
}

// Returns the linked element's ID and puts its kind in linkedKind, which stays 0 if the code does
// not fit or the source element is not live.
int KvtLayerLinkedElement(const KvtLayer& layer, int kind, int element, int code, int arriving, int* linkedKind) {
  *linkedKind = 0;
  if (code == 153) {
    const _NODE* n = kind == kNode ? LiveNode(layer, element) : nullptr;
    for (int i = 0; n && n->A && i < n->nA; ++i) {
      const int ref = n->A[i];
      // The first reference in list order with the wanted sign wins, the same arc that codes 65
      // and 66 report.
      if (arriving ? ref < 0 : ref > 0) return *linkedKind = kArc, std::abs(ref);
    }
    return 0;
  }
  const _ARC* a = kind == kArc ? LiveArc(layer, element) : nullptr;
  if (!a) return 0;
  // These IDs are returned as stored, without a liveness check, so the kind can be set while the
  // ID is 0; callers need to test the ID.
  switch (code) {
    case 151: return *linkedKind = kNode, a->N1;
    case 152: return *linkedKind = kNode, a->N2;
    case 73: return *linkedKind = kPol, a->RA;
    case 74: return *linkedKind = kPol, a->LA;
    default: return 0;
  }
}
