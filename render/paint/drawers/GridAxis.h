// GridAxis: the labels of grid lines where the lines leave the view: each
// visible line's coordinate at its ends near the edges, in a font fitted
// along the line, and kept apart from the labels placed before.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/gdi/GdiTypes.h"
#include "render/paint/PaintDrawers.h"
#include "render/paint/drawers/GridDrawer.h"

class PaintCanvas;

// The four corners of one placed label box.
using GridLabelBox = std::array<POINT, 4>;

// Label kinds: plane metres, degrees, sheet millimetres, UTM metres.
enum : int { kAxisPlane = 1, kAxisDegrees = 2, kAxisPaper = 3, kAxisUtm = 4 };
// Call flags: bit 0 the odd pass, 0x10 the lines of constant x.
inline constexpr unsigned kAxisOdd = 0x1, kAxisLinesOfX = 0x10;

// The label text of a line's value (empty for kinds without labels); across:
// the degree range spans zero, so hemisphere letters are written.
std::u16string GridLabelText(int kind, double value, double step, bool across, bool linesOfX);
// The label levels of grid values in steps of `step`: per value, how many of
// the round numbers 10, 20, 50, 100, ... 5e9 divide it in steps (27 for 0);
// the level a value needs for a label (the highest one at least four values
// reach, one lower when few reach the level below); every how many values
// are taken (more when many values reach it).
struct GridLabelCut {
  std::vector<int> levels;
  int threshold = 0;
  int stride = 1;
};
GridLabelCut GridLabelLevels(const std::vector<double>& values, double step);
// Every how many lines get a label: more when many lines fall off the round numbers.
int GridLabelStride(const std::vector<GridTick>& ticks, double step);
// The label font, from a font height units high, fitted to a line of
// `length` pixels as the canvas measures the text; false when it would fall
// below 7 units.
bool FitLabelFont(PaintCanvas& canvas, int height, int length, const std::u16string& text, int sizeMode,
                  LOGFONTW& fitted);
// The anchor of a label at a line end near an edge of the device rectangle,
// its flags (alignment and edge bits), or flags -1 for an end near no edge.
POINT EdgeLabelAnchor(POINT pt, const _FRECT& device, int* flags, int offset, int escapement);
int RelocateLabelAlign(int flags);
void LabelBoxCorners(POINT anchor, SIZE size, int flags, int escapement, POINT corners[4]);
bool LabelBoxCollides(const std::vector<GridLabelBox>& placed, POINT anchor, SIZE size, int flags, int escapement);
void RememberLabelBox(std::vector<GridLabelBox>& placed, POINT anchor, SIZE size, int flags, int escapement);
double PointDistanceI(const int* a, const int* b);

// The labels of one family of lines (see the call flags).
void DrawGridAxis(const PaintDrawArgs& a, const std::vector<GridTick>& ticks, std::vector<GridLabelBox>& placed,
                  int kind, double step, unsigned flags, int sizeMode);
