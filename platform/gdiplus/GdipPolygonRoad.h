// The graphics' own road for polylines stroked or filled in one opaque
// colour on a 32-bit picture: the figures are kept in cairo's fixed point,
// GdipPolygonFiller makes a fill's polygon of them and cairo's own stroker a
// stroke's (a polyline of round joins and ends in device space:
// GdipPolylineStroker, the same polygon without cairo's path), and
// GdipPolygonCover covers and paints it, the same pixels as cairo_stroke and
// cairo_fill give there.
// Anything else (patterns, translucent colours, clips, other targets and
// operators, a cairo whose insides are unknown) is left to cairo.
#pragma once

#include <cairo.h>

#include <memory>
#include <vector>

#include "platform/gdiplus/GdipCairoPrivate.h"
#include "platform/gdiplus/GdipPolylineStroke.h"

namespace Gdiplus {

// Figures in user units, turned into cairo's fixed point through a matrix
// as cairo_move_to and cairo_line_to turn them, and kept as figures.
class GdipFixedPath {
 public:
  explicit GdipFixedPath(const cairo_matrix_t& ctm);
  ~GdipFixedPath();
  GdipFixedPath(const GdipFixedPath&) = delete;
  GdipFixedPath& operator=(const GdipFixedPath&) = delete;
  void MoveTo(double x, double y);
  void LineTo(double x, double y);
  void Close();
  // cairo's path of the figures, made on first asking; Ok() says whether
  // cairo made all of it.
  const GdipCairoPathFixed& Raw() const;
  bool Ok() const { return m_status == CAIRO_STATUS_SUCCESS; }
  // Whether the matrix merely moves (cairo's road then moves the points
  // itself and gives them to cairo in device space), and that the path is
  // to be stroked as such points are.
  bool MereMove() const { return m_ctm.xx == 1 && m_ctm.yx == 0 && m_ctm.xy == 0 && m_ctm.yy == 1; }
  void StrokeInDeviceSpace();
  bool InDeviceSpace() const { return m_bDevice; }
  // The figures kept.
  const GdipFixedFigures* Figures() const { return m_figures; }

 private:
  void Fixed(double& x, double& y) const;
  void Keep(GdipFixedFigures::Op op, double x, double y);
  cairo_matrix_t m_ctm;
  mutable GdipCairoPathFixed m_path;
  mutable cairo_status_t m_status = CAIRO_STATUS_SUCCESS;
  mutable bool m_bMade = false;
  bool m_bDevice = false;
  GdipFixedFigures* m_figures = nullptr;
  std::unique_ptr<GdipFixedFigures> m_ownFigures;
  bool m_bThreadFigures = false;
};

// Whether cr (its target, operator, source, antialiasing) is one the road
// paints; bClipped: the drawing has a clip.
bool GdipOwnRoadFits(cairo_t* cr, bool bClipped);

// Strokes (with cr's line settings) or fills (with bNonZero) the path on
// cr's target. False when cairo's road must be taken instead; true when the
// road painted what cairo would (perhaps nothing).
bool GdipOwnStroke(cairo_t* cr, const GdipFixedPath& path);
bool GdipOwnFill(cairo_t* cr, const GdipFixedPath& path, bool bNonZero);

// The own road is on unless switched off (tests and benchmarks): with it
// off every paint takes cairo's road. bBroken: its cover broken on purpose.
void GdipOwnRoadForTest(bool bOn, bool bBroken = false);
// Tests and benchmarks: whether the road strokes polylines of round joins
// and ends with GdipPolylineStroker (on unless switched off) or with
// cairo's stroker; bBroken: that stroker broken on purpose.
void GdipOwnStrokerForTest(bool bOn, bool bBroken = false);
bool GdipOwnRoadIsOn();
// Tests and benchmarks: whether the road fills with GdipPolygonFiller (on
// unless switched off) or with cairo's filler; bBroken: that filler broken
// on purpose.
void GdipOwnFillerForTest(bool bOn, bool bBroken = false);
// Benchmarks: the polylines the road strokes with GdipPolylineStroker are
// kept in *out from now on (null: no longer).
struct GdipRecordedStroke {
  GdipFixedFigures figures;
  double lineWidth, tolerance;
  int width, height;  // of the picture
};
void GdipOwnStrokesRecordForBench(std::vector<GdipRecordedStroke>* out);
// Benchmarks: the figures the road fills with GdipPolygonFiller are kept
// in *out from now on (null: no longer).
struct GdipRecordedFill {
  GdipFixedFigures figures;
  int width, height;  // of the picture
};
void GdipOwnFillsRecordForBench(std::vector<GdipRecordedFill>* out);

// Tests: how many paints the road has made.
long GdipOwnRoadPaints();

}  // namespace Gdiplus
