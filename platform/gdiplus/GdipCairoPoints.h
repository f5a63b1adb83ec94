// The points of polyline figures as cairo 1.16's fixed path keeps them: a
// move kept only when a line follows it, a repeated point and a line going
// straight on dropped, a close's line back left out; with the path's flags
// and extents. The stroker and the filler make their polygons from these.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gdiplus/GdipCairoPrivate.h"

namespace Gdiplus {

// The figures of a polyline path as they were given: moves, lines, closes.
struct GdipFixedFigures {
  enum Op : uint8_t { kMove, kLine, kClose };
  std::vector<uint8_t> ops;
  std::vector<GdipCairoPoint> points;  // one an op (a close's unread)
  void Clear() {
    ops.clear();
    points.clear();
  }
  // Lets go of a long polyline's room.
  void Trim();
};

class GdipCairoPoints {
 public:
  // Takes the figures as cairo's path takes them. False, with nothing kept
  // to read, when they hold a close and bCloses is not set.
  bool Take(const GdipFixedFigures& figures, bool bCloses);

  // One point an op (a close's is its figure's first, unread).
  size_t Count() const { return m_count; }
  const uint8_t* Ops() const { return m_ops.data(); }
  const GdipCairoPoint* Points() const { return m_points.data(); }
  // A move left at the end, not kept: the current point.
  bool HasTrailingMove() const { return m_bNeedsMove && m_bCurrent; }
  GdipCairoPoint Current() const { return m_current; }

  // The box the path keeps of its points, if any.
  bool HasExtents() const { return m_bHasExtents; }
  const GdipCairoBox& Extents() const { return m_extents; }
  // kGdipPathFillEmpty and kGdipPathFillRectilinear as the path holds them.
  unsigned FillFlags() const { return m_flags; }

  // Lets go of what a long path made it keep.
  void Trim();

  // Tests: points that keep a line going straight on on purpose.
  static void BreakForTest(bool bBroken);

 private:
  std::vector<uint8_t> m_ops;  // the first m_count of room kept
  std::vector<GdipCairoPoint> m_points;
  size_t m_count = 0;
  GdipCairoPoint m_current{};
  bool m_bCurrent = false, m_bNeedsMove = true, m_bHasExtents = false;
  unsigned m_flags = 0;
  GdipCairoBox m_extents{};
};

}  // namespace Gdiplus
