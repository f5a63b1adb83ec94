/*
 * Checks the operations that change a frame in place or derive another from it: changing mode,
 * quarter turns, cropping, tiling, joining, reading a sheet name, and fitting the resolution or
 * extent. A test typically makes a frame of one mode, applies an operation and reads the resulting
 * block. Numbers are traced from the default extent of 2000 by 1500 m at 1000 steps per metre.
 * Refused operations answer 0, and several checks confirm that the frame then keeps its values.
 */
#include "coord/CoordInfo.h"

#include <gtest/gtest.h>

#include "PackedValue.h"

#include <cmath>
#include <cstring>

namespace {

CoordInfo Frame(int type) {
  CoordInfo f;
  f.SetCoordType(type);
  f.SetJgd(1);
  f.Update();
  return f;
}

}  // namespace

TEST(CoordInfoReframe, degreesToZone9) {
  CoordInfo f = Frame(2);
  ASSERT_EQ(f.ConvertToRect(9), 1);
  EXPECT_EQ(f.GetType(), 1);
  EXPECT_EQ(f.GetRectKei(), 9);
  // A box of meridians and parallels is no upright rectangle on the plane, so its four corners
  // must be kept as they are projected.
  EXPECT_EQ(V(f.Info().CornersFree), 1);
  EXPECT_EQ(V(f.Info().RectResolution.x), 1.0);
  CoordInfo g = Frame(2);
  // Zone 0 asks for a choice. The centre 139.0625 is 0.56 degrees from zone 8's meridian at 138.5
  // and 0.77 from zone 9's at 139.8333, and both origins lie at latitude 36.
  g.ConvertToRect(0);
  EXPECT_EQ(g.GetRectKei(), 8);  // the nearest origin to (139.06, 35.38)
  _COORDINFO before = f.Info();
  // Converting to the zone the frame already has succeeds without changing it; another zone
  // reprojects it.
  EXPECT_EQ(f.ConvertToRect(9), 1);
  EXPECT_EQ(CoordInfo::IsSameData(before, f.Info(), 3), 1);
  EXPECT_EQ(f.ConvertToRect(10), 1);
  EXPECT_EQ(f.GetRectKei(), 10);
}

TEST(CoordInfoReframe, planeToDegreesAndPaper) {
  CoordInfo f = Frame(1);
  ASSERT_EQ(f.ConvertToDeg(), 1);
  // The step count survives the change of mode: 2000 m x 1000 and 1500 m x 1000 steps.
  EXPECT_EQ(V(f.Info().HorizontalPixel), 2000000.0);
  EXPECT_EQ(V(f.Info().VerticalPixel), 1500000.0);
  EXPECT_GE(V(f.Info().HorizontalUnit), 0.001);
  EXPECT_EQ(f.ConvertToDeg(), 0);

  CoordInfo local = Frame(1);
  // Without a plane zone the corners have no place on the earth, and the degree corner comes out
  // as 0.
  local.InfoForEdit().RectKei = 0;
  local.ConvertToDeg();
  EXPECT_EQ(V(local.Info().DegQP[2].x), 0.0);

  CoordInfo p = Frame(1);
  ASSERT_EQ(p.ConvertToPaper(), 1);
  // 2000 m at 1:2500 is 0.8 m of paper, or 800 mm.
  EXPECT_DOUBLE_EQ(V(p.Info().PaperSize.x), 800.0);
  EXPECT_EQ(V(p.Info().PaperOrigin.x), 0.0);
  EXPECT_EQ(p.ConvertToPaper(), 0);

  CoordInfo paper;
  paper.InfoForEdit().PaperOrigin = _FPOINT(100, 200);
  paper.Update();
  const _COORDINFO before = paper.Info();
  // The way through the plane and back must keep the sheet's size, origin and scale, which the
  // plane frame has to carry meanwhile.
  paper.ConvertToRect(0);
  paper.ConvertToPaper();
  EXPECT_DOUBLE_EQ(V(paper.Info().PaperSize.x), V(before.PaperSize.x));
  EXPECT_DOUBLE_EQ(V(paper.Info().PaperOrigin.y), 200.0);
  EXPECT_EQ(V(paper.Info().PaperScaleDenomi), V(before.PaperScaleDenomi));
}

TEST(CoordInfoReframe, quarterTurnsCropsAndTiles) {
  CoordInfo f = Frame(1);
  // A quarter turn swaps width and height, and a second one swaps them back.
  f.Rotate90(1);
  EXPECT_EQ(V(f.Info().RectQP[2].x), 1500.0);
  EXPECT_EQ(V(f.Info().RectQP[2].y), 2000.0);
  f.Rotate90(1);
  EXPECT_EQ(V(f.Info().RectQP[2].x), 2000.0);

  CoordInfo c = Frame(1);
  c.CropFraction(0, 0, 1, 1);
  EXPECT_EQ(V(c.Info().RectQP[2].x), 2000.0);
  // Fractions apply to the current extent: half of 2000 by 1500 puts the new lower left corner at
  // (1000, 750).
  c.CropFraction(0.5, 0.5, 1, 1);
  EXPECT_EQ(V(c.Info().RectQP[0].x), 1000.0);
  EXPECT_EQ(V(c.Info().RectQP[0].y), 750.0);
  CoordInfo paper;
  paper.CropFraction(0.5, 0.5, 1, 1);
  // The paper origin is in metres and the size in millimetres: the same crop moves the origin by
  // 1000 m and halves 800 mm to 400.
  EXPECT_EQ(V(paper.Info().PaperOrigin.x), 1000.0);
  EXPECT_EQ(V(paper.Info().PaperSize.x), 400.0);

  _COORDINFO tile;
  ASSERT_EQ(GetTileFrameOfBlock(0, 0, 2, 2, Frame(1).Info(), tile), 1);
  EXPECT_EQ(V(tile.RectQP[2].x), 1000.0);
  ASSERT_EQ(GetTileFrameOfBlock(1, 1, 2, 2, Frame(1).Info(), tile), 1);
  EXPECT_EQ(V(tile.RectQP[0].x), 1000.0);
  EXPECT_EQ(GetTileFrameOfBlock(0, 0, 0, 2, Frame(1).Info(), tile), 0);
}

TEST(CoordInfoReframe, unionAndAdjacency) {
  CoordInfo a = Frame(1), b = Frame(1), d = Frame(2);
  EXPECT_EQ(a.UnionExtent(d.Info()), 0);
  _COORDINFO shifted = b.Info();
  for (auto& p : shifted.RectQP) p.x += 2000.0;
  // The shift equals the width, so the other frame starts at x = 2000 where this one ends. The
  // answer depends on who asks: 2 from the left frame, 1 from the right.
  EXPECT_EQ(a.GetAdjacentSide(shifted), 2);
  CoordInfo moved;
  moved.SetData(shifted);
  EXPECT_EQ(moved.GetAdjacentSide(a.Info()), 1);
  EXPECT_EQ(a.GetAdjacentSide(d.Info()), 0);
  ASSERT_EQ(a.UnionExtent(shifted), 1);
  EXPECT_EQ(V(a.Info().RectQP[2].x), 4000.0);
  EXPECT_EQ(V(a.Info().RectRotated), 0);
}

TEST(CoordInfoReframe, namesOfSheetsAndSquares) {
  // Four digits name a cell of 1 degree by 2/3. Two more divide it by 8 both ways, 1 / 8 = 0.125,
  // and another two by 10, 0.0125. Leading letters are passed over, while nine digits are refused.
  struct Case { const char16_t* name; int ok; int type; double w, h, scale; } cases[] = {
      {u"5339", 1, 2, 1.0, 2.0 / 3.0, 200000},
      {u"map533945", 1, 2, 0.125, 1.0 / 12.0, 25000},
      {u"53394516", 1, 2, 0.0125, 1.0 / 120.0, 500},
      {u"09ld162", 1, 1, 2000, 1500, 2500},
      {u"533945164", 0, 0, 0, 0, 0},
      {u"", 0, 0, 0, 0, 0},
  };
  for (auto k : cases) {
    CoordInfo f;
    EXPECT_EQ(f.SetFromSheetName(k.name), k.ok);
    if (!k.ok) {
      EXPECT_EQ(f.GetType(), 3);
      continue;
    }
    EXPECT_EQ(f.GetType(), k.type);
    _FRECT b;
    f.GetBounds(b);
    EXPECT_NEAR(b.x2 - b.x1, k.w, 1e-9);
    EXPECT_NEAR(b.y2 - b.y1, k.h, 1e-9);
    EXPECT_EQ(f.GetScaleDenomi(), k.scale);
  }
}

TEST(CoordInfoReframe, fitResolutionAndSnap) {
  CoordInfo f = Frame(1);
  ASSERT_EQ(f.FitResolution(200, 150), 1);
  // The diagonal decides: 250 pixels over 2500 m make 0.1 steps per metre.
  EXPECT_NEAR(V(f.Info().RectResolution.x), 0.1, 1e-12);
  EXPECT_EQ(f.FitResolution(0, 0), 0);
  f.SnapExtentToGrid(300, 400);
  // Sides grow to the next multiple of the grid: 2000 to 7 x 300 and 1500 to 4 x 400.
  EXPECT_EQ(V(f.Info().RectQP[2].x), 2100.0);
  EXPECT_EQ(V(f.Info().RectQP[2].y), 1600.0);
  f.SnapExtentToGrid(0, 1);  // no grid: unchanged
  EXPECT_EQ(V(f.Info().RectQP[2].x), 2100.0);

  // An extent without width and height has no diagonal to fit, nor fractions
  // to take a sub-frame by: both answer 0 and leave the frame as it was.
  for (int type : {1, 2, 3}) {
    CoordInfo point = Frame(type);
    if (type == 3) point.SetBounds(_FRECT(5, 5, 5, 5));
    else ASSERT_EQ(point.SetBounds(_FRECT(5, 5, 5, 5)), 1) << type;
    const _COORDINFO before = point.Info();
    EXPECT_EQ(point.FitResolution(200, 150), 0) << type;
    // Comparing bytes also catches a change in derived values that the refused call might have
    // left behind.
    EXPECT_EQ(std::memcmp(&before, &point.Info(), sizeof before), 0) << type;
    _COORDINFO sub = point.Info();
    EXPECT_EQ(point.GetSubFrame(HxRotRect(_FRECT(0, 0, 1, 1)), sub), 0) << type;
  }
}
