// Whether a polygon (a shell and its holes) or a set of polygons is valid by
// the OGC simple-feature rules, and if not, what is wrong and where: the
// rules and their order as GEOS's IsValidOp applies them (GEOSisValidDetail,
// GEOS 3.10 and later). Every decision is taken by the exact predicates of
// the geometry kernel (Orient2d, IntersectSegments, LocatePointInRing).
#pragma once

#include <vector>

#include "util/HxRecords.h"

enum class PolygonFault : int {
  kNone = 0,
  kInvalidCoordinate,     // a coordinate that is not finite
  kRingNotClosed,         // first and last point differ
  kTooFewPoints,          // fewer than four points once repeated points are dropped
  kSelfIntersection,      // rings cross or run along each other, or cross at a common vertex
  kDuplicateRings,        // two rings are the same outline (GEOS counts it as self-intersection)
  kRingSelfIntersection,  // a ring touches itself
  kHoleOutsideShell,      // a hole not inside its shell
  kNestedHoles,           // a hole inside another hole
  kDisconnectedInterior,  // holes (with the shell) cut the interior in two
  kNestedShells,          // a polygon of the set inside another
};

// The fault, the place it was found, and which ring: part (polygon of the
// set, 0 for a single polygon) and ring (0 the shell, k the hole k - 1).
struct PolygonFaultReport {
  PolygonFault fault = PolygonFault::kNone;
  _FPOINT at;
  int part = -1;
  int ring = -1;
  bool Valid() const { return fault == PolygonFault::kNone; }
};

// A polygon as closed rings: its shell and its holes.
struct PolygonRings {
  std::vector<_FPOINT> shell;
  std::vector<std::vector<_FPOINT>> holes;
};

// The first fault of the polygon, in GEOS's order of checks.
PolygonFaultReport CheckPolygonValidity(const PolygonRings& polygon);
// The same for a set of polygons taken as one multi-polygon: the parts'
// rings may touch at points but not cross or overlap, and no part may lie
// inside another.
PolygonFaultReport CheckPolygonSetValidity(const std::vector<PolygonRings>& parts);

// Where the rings of a valid polygon touch one another (a hole its shell or
// another hole, at a vertex of both or at a vertex of one inside a side of
// the other), one point for each pair of rings that touch; empty when the
// polygon is not valid.
std::vector<_FPOINT> PolygonRingTouches(const PolygonRings& polygon);

// GEOS's wording of the fault ("Ring Self-intersection", ...); "Valid Geometry" for none.
const char* PolygonFaultText(PolygonFault fault);
