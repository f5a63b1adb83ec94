#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "util/HxRecords.h"

namespace {
using std::numbers::pi;
}

TEST(HxRotRect, CornersAndBack) {
  _FPOINT c[4];
  HxRotRect(0, 0, 4, 2).GetCorners(c);
  const double expected[4][2] = {{-2, -1}, {-2, 1}, {2, 1}, {2, -1}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(c[i].x, expected[i][0]);
    EXPECT_EQ(c[i].y, expected[i][1]);
  }
  HxRotRect r(0, 0, 4, 2);
  r.angle = pi / 2;
  r.GetCorners(c);
  EXPECT_NEAR(c[0].x, -1, 1e-15);
  EXPECT_NEAR(c[0].y, 2, 1e-15);
  HxRotRect back;
  HxRotRect(_FRECT(1, 2, 5, 4)).GetCorners(c);
  HxRotRect::SetFromCorners(c, back);
  EXPECT_EQ(back.angle, 0.0);
  EXPECT_EQ(back.width, 4);
  EXPECT_EQ(back.cx, 3);
  r = HxRotRect(10, 20, 6, 3);
  r.angle = 0.3;
  r.GetCorners(c);
  HxRotRect::SetFromCorners(c, back);
  EXPECT_NEAR(back.angle, 2 * pi - 0.3, 1e-12);
  EXPECT_NEAR(back.width, 6, 1e-12);
  EXPECT_NEAR(back.height, 3, 1e-12);
}

TEST(HxRotRect, BoundsAndUnion) {
  _FRECT b;
  HxRotRect(0, 0, 4, 2).GetBounds(b);
  EXPECT_EQ(b.x1, -2);
  EXPECT_EQ(b.y2, 1);
  HxRotRect r(0, 0, 2, 2);
  r.angle = pi / 4;
  r.GetBounds(b);
  EXPECT_NEAR(b.x2, std::sqrt(2.0), 1e-15);
  HxRotRect u(0, 0, 2, 2);
  u.Union(HxRotRect(5, 1, 2, 2));
  EXPECT_EQ(u.cx, 2.5);
  EXPECT_EQ(u.width, 7);
  EXPECT_EQ(u.height, 3);
}
