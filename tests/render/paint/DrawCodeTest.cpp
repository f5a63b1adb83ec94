/*
 * Pins the numbers of the draw codes and the look-ups built on them. The default order is compared
 * value by value, the twin arithmetic is tried in both directions, and a set of sample codes is
 * put to the two dispatch look-ups. The tests share no state and need no painter, so a changed
 * number or table row shows here without a picture being drawn.
 */
#include <gtest/gtest.h>

#include "render/paint/DrawCode.h"
#include "render/paint/DrawCodeTable.h"
#include "render/paint/KvtPaint.h"

TEST(DrawCode, DefaultOrderIsTheListOfTheDisplayModes) {
  // The constant sizes the array, so a surplus value here does not compile, while a missing one is
  // filled with zero at the end of the list.
  const int expected[KvtPaint::kDefaultDrawOrderCount] = {
      41,   31,   21,   511,  1511, 33,   51,   901,  899,  301,  1301, 22,   512,  1512, 902,  311,  111,
      211,  411,  1311, 1111, 1211, 1411, 2,    1,    1001, 821,  101,  1101, 201,  401,  1201, 1401, 32,
      302,  1302, 903,  313,  113,  213,  413,  1313, 1113, 1213, 1413, 601,  604,  34,   801,  523,  321,
      121,  221,  421,  1523, 1321, 1121, 1221, 1421, 303,  1303, 9001, 9999, 304,  1304, 312,  1312, 904,
      8001, 8201, 702,  701,  703,  704,  1702, 1701, 1703, 1704, 1991, 1992, 603,  602,  8101, 8102};
  for (int i = 0; i < KvtPaint::kDefaultDrawOrderCount; ++i)
    EXPECT_EQ(KvtPaint::kDefaultDrawOrder[i], expected[i]) << i;
}

TEST(DrawCode, CurrentLayerTwinsAreTheCodePlusAThousand) {
  using draw_code::CurrentTwin;
  EXPECT_EQ(CurrentTwin(DrawCode::kLayerFrame), DrawCode::kCurrentLayerFrame);
  EXPECT_EQ(CurrentTwin(DrawCode::kMeshCells), DrawCode::kCurrentMeshCells);
  // Backwards the twin loses its thousand, 1321 - 1000 = 321, while a code outside the twin range
  // comes back as it went in.
  EXPECT_EQ(draw_code::ElementCodeOf(1321), 321);
  EXPECT_EQ(draw_code::ElementCodeOf(8001), 8001);  // not a twin
  EXPECT_EQ(draw_code::ElementCodeOf(999), 999);
}

// Where the dispatcher sends a code: project-wide drawing, a layer walk, or nothing.
TEST(DrawCodeTable, EachCodeFindsItsRow) {
  const struct {
    int code;
    bool projectWide, layerPass;
  } cases[] = {
      {2, true, false},     {22, true, false},    {34, true, false},   {41, true, false},
      {602, true, false},   {904, true, false},   {8102, true, false}, {8201, true, false},
      {1, false, true},     {1001, false, true},  {304, false, true},  {1523, false, true},
      {1704, false, true},  {1991, false, true},  {1992, false, true}, {311, false, false},
      {1311, false, false}, {51, false, false},   {999, false, false}, {9001, false, false},
      {9999, false, false}, {2101, false, false},  // no twin beyond 1999
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindProjectWideCode(c.code) != nullptr, c.projectWide) << c.code;
    EXPECT_EQ(HasLayerPass(c.code), c.layerPass) << c.code;
  }
  // A row spans its range and no more.
  EXPECT_EQ(FindProjectWideCode(901), FindProjectWideCode(904));
  // One past the row's last code, 904, has to give null and not the nearest row.
  EXPECT_EQ(FindProjectWideCode(905), nullptr);
  EXPECT_EQ(FindLayerCode(302), FindLayerCode(303));
  EXPECT_EQ(FindLayerCode(305), nullptr);
}
