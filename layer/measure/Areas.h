// Lengths of arcs and perimeters, signed ring areas and polygon areas with
// their holes taken off: plain sums in layer units (the Plane forms), ground
// measures (degree frames projected to UTM metres) and surface measures that
// follow z. KvtLayer keeps the members of the same names as thin forwarders
// for its outside callers.
#pragma once

#include "util/HxArray.h"

class KvtLayer;

double GetArcPlaneLength(const KvtLayer& layer, int id);
// 1 and the length (segments: one entry per segment); 0 for an arc that is
// not live or has fewer than two vertices.
int GetArcLength(const KvtLayer& layer, int id, double& out, HxArray<double>* segments);
int GetArcLength3D(const KvtLayer& layer, int id, double& out, HxArray<double>* segments);
double GetPolPlaneLength(const KvtLayer& layer, int id);
int GetPolPerimeter(const KvtLayer& layer, int id, double& out);
// Rings as signed boundary arc references.
double GetRingPlaneArea(const KvtLayer& layer, const int* arcs, int count, int mode);
int GetRingArea(const KvtLayer& layer, const int* arcs, int count, double* out, int mode);
int GetRingSurfaceArea(const KvtLayer& layer, const int* arcs, int count, double* out, int mode);
// With `children`, the children's areas are taken off.
double GetPolPlaneArea(const KvtLayer& layer, int id, int children, int mode);
int GetPolArea(const KvtLayer& layer, int id, double& out, int children, int mode);
