// The pieces of print templates that stand without the project: degree
// texts and ticks on the map frame, the star of the true-north mark, ground
// lengths on the sheet, the view-area markers of picture titles, and the
// files that template data name (kept inside the allowed folders).
#pragma once

#include <string>
#include <vector>

#include "util/HxRecords.h"

class CoordInfo;
class KvtLayer;

// d°mm′ss″ with n decimals of the seconds, "-" before negative values; a
// rounding to 60 seconds carries into the minutes and degrees.
std::u16string FormatDms(double value, int decimals);
// Ten points of a five-pointed star (outer radius a, inner b) about the
// origin, the first one up, and the first again as the eleventh.
void MakeStarShape(_FPOINT points[11], double a, double b);
// A ground length in millimetres on the sheet at the frame's scale.
double GroundToSheetMm(const CoordInfo& frame, double length);
// The x on the edge (x1..x2 at y) where the longitude is `lon`, or the y on
// (y1..y2 at x) where the latitude is `lat`; 0 when it lies off the edge.
int SolveLonOnEdge(const CoordInfo& frame, double x1, double x2, double y, double lon, double& x);
int SolveLatOnEdge(const CoordInfo& frame, double y1, double y2, double x, double lat, double& y);

// One tick on the map frame: its inner point on the frame and its outer
// point, whose z carries the degree value it marks.
struct TemplateTick {
  _FPOINT inner;
  _FPOINT outer;
};
// The first and last tick of the list get a label point (field 0 the degree
// text, 1 the alignment, 2 the angle) and are shortened to 2.5; every tick
// becomes a two-point arc of the layer.
void AddTickLabels(KvtLayer& layer, std::vector<TemplateTick>& ticks, int align, int angle);
// The tick numbers k (k x step seconds) a span of degrees tries, first to last.
void TickSteps(double fromDeg, double toDeg, int stepSeconds, int& first, int& last);

// What a view-area picture's title asks for: mode 1 the source project at
// the print scale times `factor` ("@VIEWAREA@" f, f at least 1), mode 3 the
// named project over the print area enlarged by `factor` ("@VIEWAREAEX@"
// name "@" f "@"); 0 nothing.
struct ViewAreaSpec {
  int mode = 0;
  double factor = 1.0;
  std::u16string name;
};
ViewAreaSpec ParseViewAreaTitle(const std::u16string& title);

// A file named by template data, looked for beside each referring document
// in turn; empty when refused (web addresses, ".." steps, files outside the
// documents' folders and the search folders). *folder is the allowed folder
// it was found below, as KvtPictureResolvePath gives it.
std::u16string ResolveTemplateFile(const std::u16string& stored, const std::vector<std::u16string>& basePaths,
                                   std::string* folder = nullptr);
