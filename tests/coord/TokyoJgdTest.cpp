#include "coord/TokyoJgd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

namespace {

std::filesystem::path TempFile(const std::string& name, const std::string& text) {
  const char* base = std::getenv("KVT_TEST_TMP");
  std::filesystem::path dir = std::filesystem::path(base ? base : "/tmp") / "coord";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / name, std::ios::binary) << text;
  return dir / name;
}

std::u16string U16(const std::filesystem::path& p) {
  const std::string s = p.string();
  return std::u16string(s.begin(), s.end());
}

// A record line: code in columns 1-8, latitude and longitude shifts in seconds in 9-18 and 19-28.
std::string Line(int code, double dLat, double dLon) {
  char buffer[64];
  std::snprintf(buffer, sizeof(buffer), "%8d%10.5f%10.5f\r\n", code, dLat, dLon);
  return buffer;
}

}  // namespace

TEST(TokyoJgd, helmertShiftAndBack) {
  _FPOINT jgd, back;
  EXPECT_EQ(TokyoToJgd2000(_FPOINT(139.7454, 35.6587, 4.0), jgd, nullptr, 0), 0);
  EXPECT_NEAR((jgd.y - 35.6587) * 3600, 11.667, 0.01);
  EXPECT_NEAR((jgd.x - 139.7454) * 3600, -11.632, 0.01);
  EXPECT_EQ(jgd.z, 4.0);
  Jgd2000ToTokyo(jgd, back, nullptr, 0);
  EXPECT_NEAR((back.x - 139.7454) * 3600, 0.0, 1e-6);
  EXPECT_NEAR((back.y - 35.6587) * 3600, 0.0, 1e-6);
  double lat = 1, lon = 2;
  EXPECT_EQ(GeocentricToGeodetic(0, 0, 6356752.0, PlaneRectEllipsoid(1), &lat, &lon, &lat), 0);
}

TEST(TokyoJgd, gridLoadsInterpolatesAndSearches) {
  TokyoJgdGrid& grid = TokyoJgdGrid::Get();
  // Cell 53394516 and its neighbours to the north and east.
  std::string text = "JGD2000-TokyoDatum Ver.test\r\nMeshCode dB(sec) dL(sec)\r\n";
  text += Line(53394516, 11.0, -12.0) + Line(53394526, 11.5, -12.5) + Line(53394527, 12.0, -13.0) +
          Line(53394517, 12.5, -13.5) + "\x1a\r\n" + Line(53394600, 99, 99);
  std::u16string version;
  ASSERT_EQ(grid.Load(U16(TempFile("grid.par", text)).c_str(), &version), 4);
  EXPECT_EQ(version, u"Ver.test");
  EXPECT_EQ(grid.FindIndex(53394527), 3);  // sorted by code
  EXPECT_EQ(grid.FindIndex(53394528), -1);
  double dLon, dLat;
  // Near the south-west corner of the cell: close to the SW node's shift.
  EXPECT_EQ(grid.Shift(_FPOINT(139.7001, 35.6751), &dLon, &dLat, 1), 1);
  EXPECT_NEAR(dLat * 3600, 11.018, 0.01);
  // Inside the cell (SW corner 139.7 E, 35.675 N; 45" by 30"), away from every
  // node: the bilinear mean of the four shifts, weights (1-u)(1-v), u(1-v),
  // (1-u)v, uv with u east and v north.
  struct Inside {
    double u, v, dLat, dLon;
  } inside[] = {
      {0.5, 0.5, 11.75, -12.75},
      {0.3, 0.6, 0.28 * 11.0 + 0.12 * 12.5 + 0.42 * 11.5 + 0.18 * 12.0,
       0.28 * -12.0 + 0.12 * -13.5 + 0.42 * -12.5 + 0.18 * -13.0},
      {0.9, 0.2, 0.08 * 11.0 + 0.72 * 12.5 + 0.02 * 11.5 + 0.18 * 12.0,
       0.08 * -12.0 + 0.72 * -13.5 + 0.02 * -12.5 + 0.18 * -13.0},
  };
  for (const Inside& c : inside) {
    const _FPOINT p(139.7 + c.u * 45.0 / 3600.0, 35.675 + c.v * 30.0 / 3600.0);
    ASSERT_EQ(grid.Shift(p, &dLon, &dLat, 1), 1) << c.u << " " << c.v;
    EXPECT_NEAR(dLat * 3600, c.dLat, 1e-6) << c.u << " " << c.v;
    EXPECT_NEAR(dLon * 3600, c.dLon, 1e-6) << c.u << " " << c.v;
  }
  _FPOINT jgd;
  EXPECT_EQ(TokyoToJgd2000(_FPOINT(139.70625, 35.679), jgd, &grid, 0), 1);
  // Far from every node: the outward search finds the nearest, or gives up without it.
  EXPECT_EQ(grid.Shift(_FPOINT(139.75, 35.70), &dLon, &dLat, 1), 4);
  // ... and takes that node's shifts as they are.
  const std::pair<double, double> nodes[] = {{11.0, -12.0}, {11.5, -12.5}, {12.0, -13.0}, {12.5, -13.5}};
  EXPECT_TRUE(std::any_of(std::begin(nodes), std::end(nodes), [&](const std::pair<double, double>& n) {
    return std::abs(dLat * 3600 - n.first) < 1e-9 && std::abs(dLon * 3600 - n.second) < 1e-9;
  })) << dLat * 3600 << " " << dLon * 3600;
  EXPECT_EQ(TokyoToJgd2000(_FPOINT(139.95, 35.95), jgd, &grid, 1), 0);
  // Outside the area only the three-parameter shift applies.
  EXPECT_EQ(TokyoToJgd2000(_FPOINT(118.0, 35.0), jgd, &grid, 0), 0);

  std::string missingSe = "JGD2000-TokyoDatum\r\nheading\r\n" + Line(53394516, 11.0, -12.0) +
                          Line(53394526, 11.5, -12.5) + Line(53394527, 12.0, -13.0);
  ASSERT_EQ(grid.Load(U16(TempFile("grid3.par", missingSe)).c_str(), nullptr), 3);
  EXPECT_EQ(grid.Shift(_FPOINT(139.706, 35.677), &dLon, &dLat, 0), 2);
  // The missing south-east corner takes the south-west node's shifts: at 0.48
  // east and 0.24 north in the cell, 0.76 SW + 0.24 (0.52 NW + 0.48 NE).
  EXPECT_NEAR(dLat * 3600, 0.76 * 11.0 + 0.24 * (0.52 * 11.5 + 0.48 * 12.0), 1e-6);
  EXPECT_NEAR(dLon * 3600, 0.76 * -12.0 + 0.24 * (0.52 * -12.5 + 0.48 * -13.0), 1e-6);

  // Back from JGD2000 through a cell of one shift: the first guess and the
  // second look-up both fall inside it, so the way back is exact.
  std::string uniform = "JGD2000-TokyoDatum\r\nheading\r\n" + Line(53394516, 11.0, -12.0) +
                        Line(53394526, 11.0, -12.0) + Line(53394527, 11.0, -12.0) + Line(53394517, 11.0, -12.0);
  ASSERT_EQ(grid.Load(U16(TempFile("grid-uniform.par", uniform)).c_str(), nullptr), 4);
  const _FPOINT start(139.7 + 30.0 / 3600.0, 35.675 + 5.0 / 3600.0, 7.0);
  _FPOINT there, back;
  ASSERT_EQ(TokyoToJgd2000(start, there, &grid, 1), 1);
  EXPECT_NEAR(there.x, start.x - 12.0 / 3600.0, 1e-12);
  EXPECT_NEAR(there.y, start.y + 11.0 / 3600.0, 1e-12);
  EXPECT_EQ(Jgd2000ToTokyo(there, back, &grid, 1), 1);
  EXPECT_NEAR(back.x, start.x, 1e-12);
  EXPECT_NEAR(back.y, start.y, 1e-12);
  EXPECT_EQ(back.z, 7.0);
  // Outside the area, or where a look-up finds no node, the three-parameter shift answers 0.
  EXPECT_EQ(Jgd2000ToTokyo(_FPOINT(118.0, 35.0), back, &grid, 1), 0);
  EXPECT_EQ(Jgd2000ToTokyo(_FPOINT(139.95, 35.95), back, &grid, 1), 0);

  // Codes whose first-level square no index entry holds (below 3000, above 6999) are not
  // kept; the record beside them still is, and is found.
  std::string outside = "JGD2000-TokyoDatum\r\nheading\r\n" + Line(29995000, 1.0, 1.0) +
                        Line(53394516, 11.0, -12.0) + Line(70000000, 2.0, 2.0) + Line(99999999, 3.0, 3.0);
  ASSERT_EQ(grid.Load(U16(TempFile("grid-outside.par", outside)).c_str(), nullptr), 1);
  EXPECT_EQ(grid.FindIndex(53394516), 0);
  EXPECT_EQ(grid.FindIndex(70000000), -1);
  // The highest first-level square has no entry after it to close its run: its codes are
  // still found, up to the last record.
  std::string top = "JGD2000-TokyoDatum\r\nheading\r\n" + Line(53394516, 11.0, -12.0) +
                    Line(69990007, 2.0, 2.0) + Line(69990003, 1.0, 1.0);
  ASSERT_EQ(grid.Load(U16(TempFile("grid-top.par", top)).c_str(), nullptr), 3);
  EXPECT_EQ(grid.FindIndex(69990003), 1);
  EXPECT_EQ(grid.FindIndex(69990007), 2);
  EXPECT_EQ(grid.FindIndex(53394516), 0);

  EXPECT_EQ(grid.Load(U16(TempFile("bad.par", "Something else\r\n")).c_str(), nullptr), 0);
  grid.Clear();
  EXPECT_EQ(grid.Shift(_FPOINT(139.706, 35.677), &dLon, &dLat, 1), 0);
}
