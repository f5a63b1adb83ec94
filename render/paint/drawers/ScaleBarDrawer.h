// ScaleBarDrawer: the view's own scale bar (draw code 8101): the ground
// length a part of the picture covers, rounded to one to ten segments of a
// power of ten, drawn as a segmented bar with labelled ends, horizontally near
// the bottom of the picture or vertically at its left edge, in metric units or
// nautical miles.
#pragma once

#include <string>

#include "platform/gdi/GdiTypes.h"
#include "render/paint/PaintDrawers.h"

// The scale-bar settings ScaleBarBk (SystemEnvMgr) or FillBk (ScaleBar): 0 a
// white halo, else a white box behind the bar (2: only when printing).
int GetScaleBarBackMode();

// What one bar shows: the label unit class (0 mm, 1 m, 2 km), the segment
// step in ground units and the segment count.
struct ScaleBarChoice {
  int unit = 0;
  double step = 0.0;
  int count = 0;
};
// The compact bar (style 2) folds its segments into one or two.
void ScaleBarFold(ScaleBarChoice& c);
// The label of the position i of a bar (i = count: the total) for the
// combined code (style | unit switch << 8).
std::u16string ScaleBarValueText(int code, const ScaleBarChoice& c, int i, bool total);
// The unit text after the total: "NM" in nautical mode, else " mm", " m" or " km".
std::u16string ScaleBarUnitText(int code, int unit, bool vertical);

// The two layouts, for the combined code and the device rectangle.
void DrawHorzScaleBar(const PaintDrawArgs& a, int code, const _FRECT& rect);
void DrawVertScaleBar(const PaintDrawArgs& a, int code, const _FRECT& rect);

void RegisterScaleBarDrawers(PaintDrawers& table);
