// What lies at a point, in a circle or in an area of a layer, for one
// element kind: the searches behind picks and area selections. Option bits
// are PickOption, CircleOption and AreaOption of layer/search/LayerSearch.h.
#pragma once

#include <vector>

#include "layer/LayerRecords.h"
#include "layer/search/LayerSearch.h"
#include "util/HxArray.h"

class HitList;
class KvtLayer;

// What lies under p for one kind (nodes, arcs, polygons, points, mesh
// cells) within the list's tolerance, filed into the hit list, as the
// PickOption bits choose. `mode` stands for the project's default display
// mode when given. The list's count, or 0 when the kind is not shown (or a
// polygon search finds no polygons).
int SearchAtPoint(const KvtLayer& layer, const _FPOINT& p, int kind, HitList& hits, int options, double scale,
                  const LayerSearchMode* mode);
int SearchAtPointPlain(const KvtLayer& layer, const _FPOINT& p, int kind, HitList& hits);
// The elements in the ellipse inscribed in rect, appended to out, as the
// CircleOption bits choose. The list's length, 0 when the display check
// rejects the kind.
int SearchByCircle(const KvtLayer& layer, const _FRECT& rect, int kind, std::vector<_ITEMID>& out, int options,
                   double scale);
int SearchByCircleSimple(const KvtLayer& layer, const _FRECT& rect, int kind, std::vector<_ITEMID>& out, int touch,
                         int display);
// The elements in the area of parts (ends ascending; empty: one part),
// appended to out, as the AreaOption bits choose. The list's length; 0 for
// fewer than 3 points or a rejected kind.
int SearchByPolygon(const KvtLayer& layer, const HxArray<_FPOINT>& points, const HxArray<int>& ends, int kind,
                    std::vector<_ITEMID>& out, int options, double scale);
int SearchByPolygonSimple(const KvtLayer& layer, const HxArray<_FPOINT>& points, const HxArray<int>& ends, int kind,
                          std::vector<_ITEMID>& out, int touch, int display);
int SearchByPolygonPoints(const KvtLayer& layer, const HxArray<_FPOINT>& points, int kind, std::vector<_ITEMID>& out,
                          int touch, int display);
