// The polygon of polylines stroked in device space with round joins and
// round ends, made as cairo 1.16's polygon stroker makes it: the points kept
// as cairo's fixed path keeps them, the same faces, fans and contours, the
// same edges in the same order. Its point lists, edges and pen are kept from
// one stroke to the next; any other stroke is left to cairo's stroker.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gdiplus/GdipCairoPoints.h"
#include "platform/gdiplus/GdipCairoPrivate.h"

namespace Gdiplus {

class GdipPolylineStroker {
 public:
  GdipPolylineStroker();
  ~GdipPolylineStroker();
  GdipPolylineStroker(const GdipPolylineStroker&) = delete;
  GdipPolylineStroker& operator=(const GdipPolylineStroker&) = delete;

  // Whether the style is one this stroker strokes: round joins and ends,
  // undashed.
  static bool Strokes(const GdipCairoStrokeStyle& style);

  // Takes the figures as cairo's path takes them (a repeated point and a
  // line going straight on are dropped). False for figures it does not
  // stroke (closed ones).
  bool Take(const GdipFixedFigures& figures);
  // The box cairo's path would have kept of the figures' points, if any.
  bool HasExtents() const { return m_kept.HasExtents(); }
  const GdipCairoBox& PathExtents() const { return m_kept.Extents(); }
  // The stroke's extents as cairo approximates them.
  GdipCairoRect ApproximateExtents(double lineWidth) const;

  // Strokes the figures taken: into the polygon when it is limited (as
  // cairo's polygon clips its edges), otherwise into Edges() and Extents(),
  // what the unlimited polygon would hold.
  cairo_status_t Stroke(double lineWidth, double tolerance, GdipCairoPolygon* polygon);
  const GdipCairoEdge* Edges() const { return m_edges.data.get(); }
  int EdgeCount() const { return int(m_edges.size); }
  const GdipCairoBox& Extents() const { return m_extents; }

  // Lets go of what a long polyline's stroke made it keep (its edges read).
  void Trim();

  // Tests: a stroker that leaves out a fan's last point on purpose.
  static void BreakForTest(bool bBroken);

  struct Face {
    GdipCairoPoint ccw, point, cw;
    GdipCairoPoint devVector;
    // Where devVector lies among the pen's slopes (FanTable).
    uint8_t cell;
  };
  // Items kept from one stroke to the next, uninitialised until written:
  // room is made for a point's before they are added.
  template <class T>
  struct Run {
    std::unique_ptr<T[]> data;
    size_t size = 0, capacity = 0;
    void Room(size_t more);
    void Trim(size_t keep);
  };
  using EdgeRun = Run<GdipCairoEdge>;
  // One side of the stroke as it goes: each point it gains gives the edge
  // from the one before (a level one none), as cairo's polygon takes its
  // contours; end: where the next edge goes.
  struct Contour {
    GdipCairoPoint first, last;
    bool bAny;
    int dir;
    GdipCairoEdge* end;
    inline void Add(GdipCairoPoint p);
    void Restart() { bAny = false; }
  };

 private:
  bool SetPen(double radius, double tolerance);
  Face ComputeFace(GdipCairoPoint point, GdipCairoPoint slope) const;
  uint8_t CellOf(GdipCairoPoint d) const;
  int FanPoints(GdipCairoPoint in, uint8_t inCell, GdipCairoPoint out, uint8_t outCell, bool bClockwise,
                int& start) const;
  void AddFan(GdipCairoPoint in, uint8_t inCell, GdipCairoPoint out, uint8_t outCell, GdipCairoPoint mid,
              bool bClockwise, Contour& c);
  void LeadingCap(const Face& f, Contour& c);
  void TrailingCap(const Face& f, Contour& c);
  void MoveTo(GdipCairoPoint p);
  void LinesTo(const GdipCairoPoint* points, size_t count);
  void AddCaps();
  // Room for as many more edges on either side.
  void Room(size_t ccwMore, size_t cwMore);
  template <bool bClockwise>
  void Join(const Face& in, const Face& out, Contour& outer, Contour& inner);

  // The figures as cairo's path keeps them.
  GdipCairoPoints m_kept;

  GdipCairoPen m_pen{};
  bool m_bPen = false;
  // The pen's fans looked up by the cells of their two directions.
  struct FanTable;
  std::unique_ptr<FanTable> m_fans;

  // The stroke under way.
  double m_halfWidth = 0;
  bool m_bHasBounds = false;
  GdipCairoBox m_bounds{};
  // The counter-clockwise side's edges go straight into m_edges (cairo
  // adds them first), the clockwise side's wait in m_cwEdges for the ends.
  Contour m_cw{}, m_ccw{};
  GdipCairoEdge *m_cwLimit = nullptr, *m_ccwLimit = nullptr;
  EdgeRun m_cwEdges;
  GdipCairoPoint m_firstPoint{};
  bool m_bInitialSubPath = false, m_bCurrentFace = false, m_bFirstFace = false;
  Face m_current{}, m_first{};

  EdgeRun m_edges;
  GdipCairoBox m_extents{};
};

}  // namespace Gdiplus
