// Polygon measures in 3-D beside the layer's plane and geodetic ones
// (GetPolPerimeter, GetPolArea ... of layer/measure/Areas.h): the perimeter along the arcs'
// vertices with their heights and the surface area of the outer ring less
// the children's (with `children`), ring areas as KvtLayer::GetRingSurfaceArea
// gives them for `mode`. 1 and the value, 0 for a polygon that is not live
// or a ring that cannot be measured.
#pragma once

class KvtLayer;

int GetPolPerimeter3D(const KvtLayer& layer, int id, double& out);
int GetPolSurfaceArea(const KvtLayer& layer, int id, double& out, int children, int mode);
