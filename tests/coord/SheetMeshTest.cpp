/*
 * Checks that plane points turn into map sheet numbers, and longitude and latitude into mesh codes
 * and international sheet names, and that parsing gives back the rectangle or corner they stand
 * for. The mesh zone and name lookups read resources registered for the whole process, so the
 * tests that expect empty lookups have to run before the last one gets to register them. Repeating
 * or reordering the tests in one process breaks that.
 */
#include "coord/MeshCode.h"
#include "coord/SheetNumber.h"
#include "util/HxEncoding.h"
#include "util/HxResource.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(SheetNumber, makersAndParser) {
  char16_t buffer[16];
  EXPECT_EQ(SheetNumber2500(9, -12066, -33275, buffer), 1);
  // x is 147,934 m east of -160,000: column 3 of 40 km, d, then cell 6 of 4 km. y is 333,275 m
  // south of 300,000: row 11 of 30 km, l, then cell 1 of 3 km. That makes 16, row digit first, and
  // the final 2 is the north-east quarter of that sheet.
  EXPECT_EQ(std::u16string(buffer), u"09ld162");
  EXPECT_EQ(SheetNumberString(9, -12066, -33275, 5000), u"09ld16");
  // Either letter case and trailing blanks are accepted; a leading blank, a quarter of 5 and zone
  // 20 are refused, while zone 00 passes.
  struct Case { const char16_t* text; int ok, w, s, e, n, scale; } cases[] = {
      {u"09LD162", 1, -14000, -34500, -12000, -33000, 2500},
      {u"09ld162  ", 1, -14000, -34500, -12000, -33000, 2500},
      {u"09ld16", 1, -16000, -36000, -12000, -33000, 5000},
      {u"09ld160a", 1, -16000, -33600, -15200, -33000, 1000},
      {u"09LD165", 0, 0, 0, 0, 0, 0},
      {u" 09ld16", 0, 0, 0, 0, 0, 0},
      {u"00AA00", 1, -160000, 297000, -156000, 300000, 5000},
      {u"20AA00", 0, 0, 0, 0, 0, 0},
  };
  for (auto c : cases) {
    SheetRect r;
    int zone = -1, scale = -1;
    EXPECT_EQ(ParseSheetNumber(c.text, r, &zone, &scale), c.ok);
    if (!c.ok) {
      EXPECT_EQ(zone, -1);
      continue;
    }
    EXPECT_EQ(r.west, c.w);
    EXPECT_EQ(r.south, c.s);
    EXPECT_EQ(r.east, c.e);
    EXPECT_EQ(r.north, c.n);
    EXPECT_EQ(scale, c.scale);
  }
  std::u16string longText(1100, u'9');
  SheetRect r;
  EXPECT_EQ(ParseSheetNumber(longText.c_str(), r, nullptr, nullptr), 0);
  // Only the first 1023 characters are read: blanks past them do not matter.
  std::u16string padded = u"09LD162" + std::u16string(1100, u' ');
  int zone = 0, scale = 0;
  ASSERT_EQ(ParseSheetNumber(padded.c_str(), r, &zone, &scale), 1);
  SheetRect plain;
  ASSERT_EQ(ParseSheetNumber(u"09LD162", plain, nullptr, nullptr), 1);
  EXPECT_EQ(r.west, plain.west);
  EXPECT_EQ(r.north, plain.north);
  EXPECT_EQ(zone, 9);
  EXPECT_EQ(scale, 2500);
}

TEST(SheetNumber, rowsBeyondTheNorthAndWest) {
  // Above 300,000 the rows take two letters, counted backwards: az reaches to 330,000 and ay
  // follows.
  EXPECT_EQ(SheetNumberString(9, 0, 301000, 5000).substr(2, 2), u"az");
  EXPECT_EQ(SheetNumberString(9, 0, 329000, 5000).substr(2, 2), u"az");
  EXPECT_EQ(SheetNumberString(9, 0, 331000, 5000).substr(2, 2), u"ay");
  char16_t buffer[16];
  EXPECT_EQ(SheetNumber5000(9, -170000, 0, buffer), 0);
  SheetRect r;
  int zone = 0;
  ASSERT_EQ(ParseSheetNumber(SheetNumberString(9, 1000, 331000, 500).c_str(), r, &zone, nullptr), 1);
  EXPECT_LE(r.south, 331000);
  EXPECT_GT(r.north, 331000);
  EXPECT_EQ(zone, 9);
}

// Every scale, from the rows north of 'A' to those south of 'Z': the number
// made for a point parses back to a sheet of that scale's size holding it.
TEST(SheetNumber, madeNumbersParseToTheirSheet) {
  struct Scale {
    int scale, width, height;
    size_t length;
  } scales[] = {{5000, 4000, 3000, 6}, {2500, 2000, 1500, 7}, {1000, 800, 600, 8}, {500, 400, 300, 8}};
  // Several points sit on or one metre off the row edges: 300,000 belongs to az and 299,999 to a,
  // -479,999 to z and -480,001 to za.
  struct Point {
    int x, y;
    const char16_t* rows;
  } points[] = {{-12066, -33275, u"l"}, {159999, 389999, u"ax"}, {-160000, 300000, u"az"}, {1234, 299999, u"a"},
                {-1, -480001, u"za"}, {70500, -600001, u"ze"}, {-159999, -479999, u"z"}, {5, 270000, u"a"}};
  for (const Scale& sc : scales) {
    for (const Point& p : points) {
      const std::u16string number = SheetNumberString(3, p.x, p.y, sc.scale);
      const std::string shown(number.begin(), number.end());
      const std::u16string rows(p.rows);
      // The length in the table allows for one row letter; a second makes the number one longer,
      // so az at 5000 gives 7.
      ASSERT_EQ(number.size(), sc.length + rows.size() - 1) << shown;
      EXPECT_EQ(number.substr(2, rows.size()), rows) << shown;
      SheetRect r;
      int zone = 0, scale = 0;
      ASSERT_EQ(ParseSheetNumber(number.c_str(), r, &zone, &scale), 1) << shown;
      EXPECT_EQ(zone, 3);
      EXPECT_EQ(scale, sc.scale) << shown;
      EXPECT_EQ(r.east - r.west, sc.width) << shown;
      EXPECT_EQ(r.north - r.south, sc.height) << shown;
      // West and south edges belong to a sheet, east and north edges to its neighbour.
      EXPECT_LE(r.west, p.x) << shown;
      EXPECT_GT(r.east, p.x) << shown;
      EXPECT_LE(r.south, p.y) << shown;
      EXPECT_GT(r.north, p.y) << shown;
    }
  }
}

TEST(MeshCode, codesOfAPoint) {
  const double lon = 139.7123, lat = 35.6811;
  // Latitude times 1.5 is 53.52 and longitude less 100 is 39.71, giving 5339. The remainders times
  // 8 give 4 and 5, and what is left of those times 10 gives 1 and 6: 53394516. Each further level
  // halves the cell and appends 1, plus 1 for the east half and 2 for the north half, here 4, 2
  // and 4.
  EXPECT_EQ(MeshCode2FromLonLat(lon, lat), 533945);
  EXPECT_EQ(MeshCode3FromLonLat(lon, lat), 53394516);
  EXPECT_EQ(MeshCode4FromLonLat(lon, lat), 533945164);
  EXPECT_EQ(MeshCode5FromLonLat(lon, lat), 5339451642LL);
  EXPECT_EQ(MeshCode6FromLonLat(lon, lat), 53394516424LL);
  EXPECT_EQ(MeshCode100mFromLonLat(lon, lat), 5339451679LL);
  EXPECT_EQ(MeshCode2FromLonLat(100.0, 35.0), 0);
  EXPECT_NE(MeshCode3FromLonLat(100.0, 35.0), 0);
  EXPECT_EQ(MeshCode3FromLonLat(180.5, 35.0), 0);
  EXPECT_EQ(MeshCode6FromLonLat(139.0, -0.1), 0);
}

TEST(MeshCode, boxesAndCorners) {
  _FRECT r;
  ASSERT_EQ(MeshCodeToRect(5339, r), 1);
  EXPECT_DOUBLE_EQ(r.x1, 139.0);
  EXPECT_DOUBLE_EQ(r.x2, 140.0);
  EXPECT_NEAR(r.y1, 35.0 + 1.0 / 3.0, 1e-12);
  EXPECT_NEAR(r.y2, 36.0, 1e-12);
  ASSERT_EQ(MeshCodeToRect(533945, r), 1);
  EXPECT_DOUBLE_EQ(r.x1, 139.625);
  EXPECT_DOUBLE_EQ(r.x2, 139.75);
  EXPECT_NEAR(r.y2, 35.75, 1e-12);
  EXPECT_EQ(MeshCodeToRect(53394, r), 0);
  EXPECT_EQ(MeshCodeToRect(5339451, r), 0);
  double lon3, lat3, lon9, lat9;
  MeshCodeToLonLat(53394516, &lon3, &lat3);
  // Quarters run from 1 to 4; a last digit outside them gives the corner of the parent cell.
  for (int last : {0, 5, 9}) {
    MeshCodeToLonLat(533945160 + last, &lon9, &lat9);
    EXPECT_EQ(lon9, lon3);
    EXPECT_EQ(lat9, lat3);
  }
  MeshCodeToLonLat(533945164, &lon9, &lat9);
  EXPECT_NEAR(lon9, lon3 + 0.00625, 1e-12);
  EXPECT_EQ(MeshCodeToLonLat(12345678901LL, &lon9, &lat9), 0);
}

TEST(MeshCode, cellSteppingAndIndices) {
  MeshCell cell;
  MeshCell::FromLonLat(139.7123, 35.6811, &cell, nullptr, nullptr);
  MeshCell c = cell;
  c.North();
  c.South();
  EXPECT_EQ(c.Code(), cell.Code());
  MeshCell edge;
  edge.p = 53; edge.u = 39; edge.q = 7; edge.v = 7; edge.r = 9; edge.w = 9;
  // The cell 53397799 is the north-east corner of its first-level mesh, so a step carries through
  // both lower levels. North changes the cell itself: East starts from 54390709 and reaches
  // 54400000, not 53407090.
  EXPECT_EQ(edge.North(), 54390709);
  EXPECT_EQ(edge.East(), 54400000);
  int col, row;
  MeshCodeToIndex(533945, &col, &row);
  EXPECT_EQ(MeshIndexToCode(col, row, 1), 533945);
  MeshCodeToIndex(5339, &col, &row);
  EXPECT_EQ(MeshIndexToCode(col, row, 0), 5339);
}

TEST(MeshCode, areaZonesAndSheetNames) {
  // The area code alone does not settle the zone: 13421 gives 14, 19 or 18 depending on the point.
  // 1100 gives 0.
  struct Case { int code; double lon, lat; int zone; } cases[] = {
      {13101, 139.7, 35.7, 9}, {13421, 142.2, 27.1, 14}, {13421, 153.98, 24.28, 19}, {13421, 136.07, 20.42, 18},
      {24201, 136.5, 34.7, 6}, {1100, 141.3, 43.0, 0},    {47201, 127.7, 26.2, 15},  {46201, 130.5, 31.6, 2}};
  for (auto c : cases) EXPECT_EQ(PlaneRectKeiFromAreaCode(c.code, c.lon, c.lat), c.zone) << c.code;
  EXPECT_EQ(IntlSheetName(139.7, 35.7), u"NI54");
  EXPECT_EQ(IntlSheetName(-10, -5), u"SB29");
  _FRECT r;
  ASSERT_EQ(ParseIntlSheetName(u"SB54", r), 1);
  EXPECT_EQ(r.x1, 138.0);
  EXPECT_EQ(r.x2, 144.0);
  EXPECT_EQ(r.y1, -8.0);
  EXPECT_EQ(r.y2, -4.0);
  EXPECT_EQ(ParseIntlSheetName(u"", r), 0);
  EXPECT_EQ(ParseIntlSheetName(u"N", r), 0);  // no band letter
  ASSERT_EQ(ParseIntlSheetName(u"ni54", r), 1);  // letter case ignored
  EXPECT_EQ(r.x1, 138.0);
  EXPECT_EQ(r.y1, 32.0);
  EXPECT_EQ(r.y2, 36.0);
  // A zone number beyond the int range reads as the nearest int and spans its 6 degrees.
  ASSERT_EQ(ParseIntlSheetName(u"NA-99999999999", r), 1);
  EXPECT_EQ(r.x1, (-2147483648.0 - 31.0) * 6.0);
  EXPECT_EQ(r.x2, r.x1 + 6.0);
  EXPECT_EQ(IntlSheetName(NAN, 35.0), u"");
  EXPECT_EQ(IntlSheetName(139.0, INFINITY), u"");
  EXPECT_EQ(MeshKeiLookup(5339), 0);  // no resource: nothing
  EXPECT_EQ(MeshNameLookup(5339), nullptr);
}

// The resources are looked for again at every call until they are there; a
// heading line, then "code,value" lines or code and value apart by blanks or
// tabs, the short ones skipped.
TEST(MeshCode, firstLevelZonesAndNamesFromTheResources) {
  EXPECT_EQ(MeshKeiLookup(5339), 0);
  static const char kZones[] = "code,kei\r\n5339,9\r\n5340, 10\r\n6441\r\n5441 11\r\n 5442\t 12\r\n";
  static const std::string kNames =
      HxToString(u"code,name\r\n5339,東京\r\n5235,\"横須賀\"\r\n5236  \"三浦, 半島\"\r\n5237\t伊豆\r\n5238 , 房総\r\n", 932);
  static const HxResourceEntry entries[] = {
      {u"MESH_KEI", u"TEXT_FILE", reinterpret_cast<const BYTE*>(kZones), sizeof kZones - 1},
      {u"MESH1NAME", u"TEXT_FILE", reinterpret_cast<const BYTE*>(kNames.data()), kNames.size()},
  };
  HxRegisterResources(entries, 2);
  // 5235 has a name and no zone, 5340 the reverse, and 6441 has a line without a value, so a code
  // may be found in one table and not in the other; the comma inside quotes stays part of the
  // name.
  struct Case {
    int code, zone;
    const char16_t* name;
  } cases[] = {{5339, 9, u"東京"},        {5340, 10, nullptr}, {5235, 0, u"横須賀"}, {6441, 0, nullptr},
               {5441, 11, nullptr},      {5442, 12, nullptr}, {5236, 0, u"三浦, 半島"}, {5237, 0, u"伊豆"}, {5238, 0, u"房総"},
               {1, 0, nullptr}};
  for (const Case& c : cases) {
    EXPECT_EQ(MeshKeiLookup(c.code), c.zone) << c.code;
    const char16_t* name = MeshNameLookup(c.code);
    if (c.name) {
      ASSERT_NE(name, nullptr) << c.code;
      EXPECT_EQ(std::u16string(name), c.name);
    } else {
      EXPECT_EQ(name, nullptr) << c.code;
    }
  }
}
