// The project's OGC WMS layers, then its WMTS layers, behind the map (draw
// code 41, the third of its drawers).
#pragma once

#include <functional>
#include <vector>

#include "util/HxRecords.h"

class CoordInfo;
class KvtPaint;
class PaintDrawers;
struct PaintDrawArgs;

// One GetMap piece of a view: its box in the request's coordinates and its size.
struct WmsPiece {
  _FRECT box;
  int width = 0;
  int height = 0;
};

// The pieces of a w x h request of box at most maxPx pixels a side, row 0
// the southernmost, columns west to east (one piece when none is too big).
std::vector<WmsPiece> SplitWmsRequest(const _FRECT& box, int w, int h, int maxPx);
// The request size of a view of w x h pixels: with aspect on, the box's shape is kept.
void WmsRequestSize(const _FRECT& box, int aspect, int& w, int& h);
// The bounding box in another system of the painter's device view: its edge,
// perSide points a side, from the world (in `world`'s frame; null or
// degrees: longitude/latitude) through longitude/latitude and toSystem.
// Points that do not convert are left out; an empty box has x1 > x2.
_FRECT WebViewBox(KvtPaint& p, const CoordInfo* world, int perSide,
                  const std::function<bool(const _FPOINT& geo, _FPOINT& out)>& toSystem);

void DrawWmsLayers(const PaintDrawArgs& a);
void RegisterWmsDrawers(PaintDrawers& table);
