// The tables of the tile addresses and sheet names: the key path, the z/x/y
// forms, the sheet file of the national sets, row heights, sheet ranges and
// the cache names, which equal python3's hashlib SHA-1 of the UTF-16LE text.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

#include "web/WebTestKit.h"
#include "web/cjbk/KvtCJBK.h"
#include "web/cjbk/SheetGrid.h"
#include "web/cjbk/TileCache.h"

namespace sheet_grid_test {
using webtest::N;

// Column and row are padded to seven digits each and joined for the key: 0014550 and 0006451. The
// folders after the zoom pair the digits of both numbers, column digit first: 00, 00, 10, 46, 54,
// 55. The seventh pair, 01, gets no folder.
TEST(TilePaths, KeyPathOfTheWorkedExample) {
  KvtCJBK doc;
  std::u16string rel, key, set;
  ASSERT_NE(doc.MakeLegacyTileUrl(14550, 6451, 14, rel, key, set, doc.m_nWebLevelSeries, doc.m_nWebStyle), 0);
  EXPECT_EQ(key, u"00145500006451.png");
  EXPECT_EQ(rel, set + u"/latest/14/00/00/10/46/54/55/00145500006451.png");
}

TEST(TilePaths, ZxyForms) {
  KvtCJBK doc;
  struct Case {
    int x, y, z, code, bands;
    const char16_t* path;
  } cases[] = {
      {29100, 12903, 15, 0x410, 0, u"std/15/29100/12903.png"},
      {0, 0, 0, 0x410, 0, nullptr},  // zoom 0 has no product
      {1, 1, 16, 20, 0x80, u"ort/16/1/1.jpg"},
  };
  for (const Case& c : cases) {
    std::u16string rel, set, ext;
    const int type = doc.MakeZxyTileUrl(c.x, c.y, c.z, rel, set, ext, c.code, c.bands);
    // A null path marks a case without a product: the return value must be 0, and the output
    // strings are not looked at.
    if (!c.path) {
      EXPECT_EQ(type, 0);
      continue;
    }
    EXPECT_EQ(type, 3);
    EXPECT_EQ(rel, c.path);
  }
  // The column is brought into the world.
  std::u16string rel, set, ext;
  // Zoom 10 has 1024 columns, so column -1 wraps to 1023, while row 100 stays as it is.
  ASSERT_EQ(doc.MakeZxyTileUrl(-1, 100, 10, rel, set, ext, 0x410, 0), 3);
  EXPECT_EQ(rel, set + u"/10/1023/100" + ext);
}

TEST(SheetGrid, SheetFileOfTheWorkedExample) {
  // Set 1 at level 1: the sheet at 139 45' E, 35 40' 30" N.
  LocalSheetProduct p;
  ASSERT_TRUE(GetLocalSheetProduct(1, 1, p));
  const double side = SheetSide(1);
  // Rounded rather than truncated, since the floating-point quotient can fall just below the whole
  // number and would then name the neighbouring sheet.
  const int l = static_cast<int>(std::lround(139.75 * 3600 / side));
  const int k = static_cast<int>(std::lround(35.675 * 3600 / side));
  // Corner codes are hundredths of an arc second: 139.75 degrees is 503100 seconds, giving
  // 50310000, and 35.675 degrees is 128430 seconds, giving 12843000.
  EXPECT_EQ(SheetCornerCode(l, side), 50310000);
  EXPECT_EQ(SheetCornerCode(k, side), 12843000);
  EXPECT_EQ(LocalSheetPath(u"D:/sheets/", p, 50310000, 12843000, u'/'),
            u"D:/sheets/7.5fgd/new/50310000/50310000-12843000-img.png");
}

TEST(SheetGrid, ProductsOfTheFourSets) {
  struct Case {
    int set, level;
    // Null and empty differ: set 9 expects a product whose folder is the empty string. The leading
    // number in the other folder names is 7.5 times the level, for example 7.5 * 16 = 120.
    const char16_t* folder;  // null: no product
    const char16_t* sub;
    bool rounded;
  } cases[] = {
      {1, 1, u"7.5fgd", u"new", false}, {1, 2, u"15nti", u"new", false},   {1, 8, u"60nti", u"new", false},
      {1, 16, u"120bafd", u"new", true}, {1, 512, u"3840bafd", u"new", true}, {1, 1024, u"7680", u"new", false},
      {1, 4096, u"30720", u"new", false}, {1, 8192, nullptr, u"", false},    {2, 2, u"15ort", u"", false},
      {2, 4, u"30ort", u"", false},      {2, 8, nullptr, u"", false},        {3, 1, u"7.5toh", u"0311", false},
      {4, 4, u"30toh", u"0601", false},  {9, 8, u"", u"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.set) + " " + std::to_string(c.level));
    LocalSheetProduct p;
    const bool has = GetLocalSheetProduct(c.set, c.level, p);
    EXPECT_EQ(has, c.folder != nullptr);
    // Without a product the contents of p are not checked.
    if (!c.folder) continue;
    EXPECT_EQ(p.folder, c.folder);
    EXPECT_EQ(p.sub, c.sub);
    EXPECT_EQ(p.rounded, c.rounded);
  }
}

TEST(SheetGrid, RowHeightsTruncatedOrRounded) {
  // 35 degrees north: 300 / cos = 366.2 for every product.
  const double side = 7.5;
  // Row 16800, because 35 degrees is 126000 arc seconds and a row spans 7.5 of them.
  const int k35 = static_cast<int>(35.0 * 3600 / side);
  EXPECT_EQ(SheetRowHeight(k35, side, false), 366);
  EXPECT_EQ(SheetRowHeight(k35, side, true), 366);
  // A latitude whose height has a fraction of .5 or more: rounded is one higher.
  int found = -1;
  // The 2000 rows cover a little over four degrees, in which the height grows from 366.2 to about
  // 387 and so passes many fractions of one half.
  for (int k = k35; k < k35 + 2000 && found < 0; ++k) {
    const double h = 300.0 / std::cos(k * side / 3600.0 * std::numbers::pi / 180.0);
    // The upper bound of 0.9 keeps the chosen row away from the next whole number, where a tiny
    // difference in the arithmetic could change the truncated height.
    if (h - std::floor(h) >= 0.5 && h - std::floor(h) < 0.9) found = k;
  }
  ASSERT_GE(found, 0);
  EXPECT_EQ(SheetRowHeight(found, side, true), SheetRowHeight(found, side, false) + 1);
}

TEST(SheetGrid, RangeCounts) {
  const double side = 7.5;
  // 16 x 16 sheets exactly, and one column more.
  const _FRECT box(139.0 + 0.1 / 3600, 35.0 + 0.1 / 3600, 139.0 + (16 * side - 0.1) / 3600,
                   35.0 + (16 * side - 0.1) / 3600);
  // The box is drawn in by 0.1 arc seconds at each edge so that it does not touch the neighbouring
  // sheets: 0.1 to 119.9 seconds covers 16 columns of 7.5.
  EXPECT_EQ(SheetRangeOf(box, side).Count(), 256);
  _FRECT wider = box;
  // One more sheet width reaches a 17th column, and 17 * 16 = 272.
  wider.x2 += side / 3600;
  EXPECT_EQ(SheetRangeOf(wider, side).Count(), 272);
}

TEST(TileCacheNames, EqualPythonHashlib) {
  const std::u16string texts[] = {u"std/15/29100/12903.png", u"https://example.org/xyz/std/5/28/12.png",
                                  u"C:\\CJ4\\14\\FGD\\00145500006451.png", u"地理院タイル"};
  for (const std::u16string& text : texts) {
    const std::string utf8 = N(text);
    std::string hex;
    // Hex digits pass through the shell unharmed, unlike the backslashes and Japanese characters
    // of the texts. The bytes are taken as unsigned because a negative value would index outside
    // the digit string.
    for (unsigned char c : utf8) hex += "0123456789abcdef"[c >> 4], hex += "0123456789abcdef"[c & 15];
    const std::string command =
        "python3 -c \"import hashlib,sys;print(hashlib.sha1(bytes.fromhex(sys.argv[1]).decode('utf-8')"
        ".encode('utf-16-le')).hexdigest())\" " + hex;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[64] = {};
    // If python3 is absent or fails, its output is empty, fgets returns null and the test stops
    // here.
    ASSERT_NE(fgets(line, sizeof line, pipe), nullptr);
    pclose(pipe);
    // A SHA-1 digest is 40 hex digits, so taking 40 characters drops the newline that print adds.
    EXPECT_EQ(N(TileCacheName(text)), std::string(line, 40)) << utf8;
  }
}

}  // namespace sheet_grid_test
