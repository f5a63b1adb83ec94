#include "geom/QuadCellWarp.h"
#include "geom/SegmentCross.h"

#include <gtest/gtest.h>

#include <utility>

TEST(QuadCellWarp, MapsBetweenCells) {
  QuadCellWarp warp;
  const _FPOINT A[4] = {{0, 0}, {0, 10}, {10, 10}, {10, 0}};
  const _FPOINT B[4] = {{100, 100}, {100, 120}, {120, 120}, {120, 100}};
  warp.SetCell(3, A, B);
  _FPOINT out;
  ASSERT_EQ(warp.MapPoint(3, _FPOINT(5, 2.5), out), 1);
  EXPECT_NEAR(out.x, 110, 1e-9);
  EXPECT_NEAR(out.y, 105, 1e-9);
  EXPECT_EQ(warp.MapPoint(2, _FPOINT(5, 5), out), 0);
  EXPECT_EQ(warp.MapPoint(1000, _FPOINT(5, 5), out), 0);
  _FPOINT x;
  EXPECT_EQ(LinesCrossAt({0, 0}, {1, 0}, {0, 1}, {1, 1}, x), 0);
}

// A cell maps alike at any size and place: a few metres in degrees, or at
// UTM northings, as at 10 units by the origin.
TEST(QuadCellWarp, MapsSmallAndFarCellsAlike) {
  const _FPOINT shape[4] = {{0, 0}, {0.1, 1}, {1, 1.2}, {1, 0}};
  const _FPOINT B[4] = {{0, 0}, {0, 2}, {2, 2}, {2, 0}};
  const _FPOINT inner[] = {{0.5, 0.5}, {0.2, 0.8}, {0.9, 0.1}, {0.6, 1.0}};
  auto mapped = [&](double size, double o, const _FPOINT& f) {
    QuadCellWarp warp;
    _FPOINT A[4];
    for (int k = 0; k < 4; ++k) A[k] = _FPOINT(o + shape[k].x * size, o + shape[k].y * size);
    warp.SetCell(1, A, B);
    _FPOINT out;
    EXPECT_EQ(warp.MapPoint(1, _FPOINT(o + f.x * size, o + f.y * size), out), 1);
    return out;
  };
  for (const _FPOINT& f : inner) {
    const _FPOINT want = mapped(10, 0, f);
    // (A cell of 2e-5 at 1e7 would lose a tenth of its shape to the
    // coordinates' own rounding.)
    for (auto [size, o] : {std::pair{2e-5, 0.0}, std::pair{2e-5, 139.0}, std::pair{10.0, 3e6}, std::pair{10.0, 1e7},
                           std::pair{1e4, 0.0}, std::pair{1e4, 1e7}}) {
      const _FPOINT got = mapped(size, o, f);
      EXPECT_NEAR(got.x, want.x, 1e-6) << size << " +" << o << " at " << f.x << "," << f.y;
      EXPECT_NEAR(got.y, want.y, 1e-6) << size << " +" << o << " at " << f.x << "," << f.y;
    }
  }
}
