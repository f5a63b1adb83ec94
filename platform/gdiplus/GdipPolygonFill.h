// The polygon cairo 1.16's filler makes of polyline figures, made straight
// from the figures: the points kept as cairo's fixed path keeps them (a
// repeated point and a line going straight on dropped, a close's line left
// out), the path's flags and extents as the path has them, and the edges
// its filler adds, in the same order, clipped by a limited polygon as
// cairo's polygon clips them. Its lists are kept from one fill to the next.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <vector>

#include "platform/gdiplus/GdipCairoPrivate.h"
#include "platform/gdiplus/GdipCairoPoints.h"

namespace Gdiplus {

class GdipPolygonFiller {
 public:
  // Takes the figures as cairo's path takes them.
  void Take(const GdipFixedFigures& figures);
  // kGdipPathFillEmpty and kGdipPathFillRectilinear as cairo's path of the
  // figures holds them.
  unsigned FillFlags() const { return m_kept.FillFlags(); }
  // The fill's extents as cairo approximates them.
  GdipCairoRect ApproximateExtents() const;

  // Fills the figures taken: into the polygon when it is limited,
  // otherwise into Edges() and Extents(), what the unlimited polygon would
  // hold. The polygon's status, as cairo's filler gives it.
  cairo_status_t Fill(GdipCairoPolygon* polygon);
  const GdipCairoEdge* Edges() const { return m_edges.data(); }
  int EdgeCount() const { return int(m_edgeCount); }
  const GdipCairoBox& Extents() const { return m_extents; }

  // Lets go of what a long path made it keep.
  void Trim();

  // Tests: a filler that keeps a line going straight on on purpose.
  static void BreakForTest(bool bBroken);

 private:
  template <class Add>
  bool Edges(Add add) const;

  GdipCairoPoints m_kept;

  std::vector<GdipCairoEdge> m_edges;  // the first m_edgeCount
  size_t m_edgeCount = 0;
  GdipCairoBox m_extents{};
};

}  // namespace Gdiplus
