/*
 * Runs the HxArray forms of the geometry routines on inputs with known answers, and checks that an
 * output array is refilled on success and left alone on failure.
 */
#include "geom/GeomArrays.h"

#include <gtest/gtest.h>

namespace {
HxArray<_FPOINT> Ring(std::initializer_list<_FPOINT> pts) {
  HxArray<_FPOINT> a;
  for (const _FPOINT& p : pts) a.Add(p);
  return a;
}
}  // namespace

TEST(GeomArrays, EngineArrayFormsForward) {
  HxArray<_FPOINT> square = Ring({{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}});
  EXPECT_EQ(ClassifyPointInPolygon(_FPOINT(5, 5), square), 1);
  EXPECT_EQ(PolygonArea(square), 100.0);
  _FRECT box;
  EXPECT_EQ(GetPointsBounds(square, box), 1);
  EXPECT_EQ(box.x2, 10);
  HxArray<_FPOINT> out;
  out.Add(_FPOINT(99, 99));
  // The square cut to 5..10 on both axes is a closed ring of 5 points; a size of 5 shows that the
  // earlier (99, 99) was dropped.
  EXPECT_EQ(ClipPointsToRect(square, _FRECT(5, 5, 20, 20), out), 5);
  EXPECT_EQ(out.GetSize(), 5);
  EXPECT_EQ(ArcToPolyline(_FPOINT(0, 0), 1, 0, 0, 0.1, out), 17);
  EXPECT_EQ(out.GetSize(), 17);
  HxArray<_FPOINT> kept;
  kept.Add(_FPOINT(7, 7));
  HxArray<_FPOINT> line = Ring({{0, 0}, {10, 0}});
  EXPECT_EQ(ShiftPolylineInSteps(line.GetData(), 2, 0, 1, kept, 0), 0);
  EXPECT_EQ(kept.GetSize(), 1);  // untouched on failure
  EXPECT_EQ(ShiftPolylineInSteps(line.GetData(), 2, 1, 1, kept, 0), 2);
  EXPECT_EQ(kept[1].y, -1);
}
