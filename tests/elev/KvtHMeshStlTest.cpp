/*
 * Exports meshes as text STL and reads the files back to check the solid. One test follows a 2 x 2
 * grid through the height mapping and counts its facets, with admesh as a second opinion where it
 * is installed. The other covers a mesh without heights, an export stopped by its progress object,
 * and the way CellToWorld converts marker values.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "HMeshTestKit.h"
#include "elev/KvtHMesh.h"
#include "tests/coord/ToolRunner.h"
#include "util/HxProgress.h"

namespace {

struct StlFacetText {
  double normal[3];
  std::vector<std::array<double, 3>> vertices;
};

// Scans line by line: a facet line opens a new entry and a vertex line goes to the entry opened
// last, so a vertex before the first facet is dropped. The leading blank in both formats skips any
// indentation; lines matching neither are ignored.
std::vector<StlFacetText> StlFacets(const std::string& text) {
  std::vector<StlFacetText> facets;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    StlFacetText f{};
    if (std::sscanf(line.c_str(), " facet normal %lf %lf %lf", &f.normal[0], &f.normal[1], &f.normal[2]) == 3) {
      facets.push_back(f);
    } else {
      std::array<double, 3> v{};
      if (!facets.empty() && std::sscanf(line.c_str(), " vertex %lf %lf %lf", &v[0], &v[1], &v[2]) == 3)
        facets.back().vertices.push_back(v);
    }
  }
  return facets;
}

}  // namespace

TEST(KvtHMeshStl, TwoByTwoGridIsASolidOfFourteenFacets) {
  HMeshScratch dir;
  auto m = HMeshFromNorthRows({{kHMeshAbsent, 5000}, {1000, 2000}}, 0.001);
  HMeshStlParams p;
  // A height h in the band from 1 to 3 becomes 1 + (h - 1) / (3 - 1) * 10: 1 gives 1, 2 gives 6,
  // and 5 is held at 11.
  p.heightRange = 10;
  p.base = 1;
  p.top = 3;
  p.bottom = 1;
  ASSERT_EQ(m->ExportStl(dir.WidePath("m.stl"), _FRECT(0, 0, 100, 50), p, nullptr), 1);
  const std::string text = HMeshReadBytes(dir.Path("m.stl"));
  EXPECT_EQ(text.substr(0, 19), "solid 3d_data_kvt\r\n");
  EXPECT_EQ(text.substr(text.size() - 10), "endsolid\r\n");
  const std::vector<StlFacetText> facets = StlFacets(text);
  ASSERT_EQ(facets.size(), 14u) << "2 top, 8 wall and 4 floor facets";
  for (const StlFacetText& f : facets) EXPECT_EQ(f.vertices.size(), 3u);
  // Top facets: heights mapped into the band, the marker at the base, above the top at full height.
  EXPECT_GT(facets[0].normal[2], 0.0) << "top facets face up";
  std::vector<double> topZ;
  // The top facets come first in the file, so the first two entries hold all the heights of the
  // surface.
  for (int i = 0; i < 2; ++i)
    for (const auto& v : facets[i].vertices) topZ.push_back(v[2]);
  EXPECT_NE(std::find(topZ.begin(), topZ.end(), 1.0), topZ.end()) << "1 m at the band's bottom: the base";
  EXPECT_NE(std::find(topZ.begin(), topZ.end(), 6.0), topZ.end()) << "2 m halfway: base + 5";
  EXPECT_NE(std::find(topZ.begin(), topZ.end(), 11.0), topZ.end()) << "5 m above the top: full height";
  if (ToolAvailable("admesh")) {
    bool ok = false;
    const std::string report = RunTool({"admesh", dir.Path("m.stl").string()}, "", ok);
    EXPECT_TRUE(ok) << report;
    EXPECT_NE(report.find("Number of facets    :    14"), std::string::npos) << report;
  }
}

TEST(KvtHMeshStl, RefusalsAndAStopEndTheSolid) {
  HMeshScratch dir;
  auto markers = HMeshFromNorthRows({{kHMeshAbsent, kHMeshNoData}, {kHMeshAbsent, kHMeshAbsent}});
  EXPECT_EQ(markers->ExportStl(dir.WidePath("none.stl"), _FRECT(0, 0, 1, 1), HMeshStlParams{1, 0, 1, 0}, nullptr), 0);
  auto m = HMeshFromNorthRows({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
  class StopNow : public HxProgress {
   public:
    int Step(int, int) override {
      SetCancel(1);
      return 1;
    }
  } stop;
  EXPECT_EQ(m->ExportStl(dir.WidePath("stop.stl"), _FRECT(0, 0, 1, 1), HMeshStlParams{1, 0, 10, 0}, &stop), 0);
  const std::string text = HMeshReadBytes(dir.Path("stop.stl"));
  // The stop takes effect before the first facet, yet the closing line is still written.
  EXPECT_EQ(text, "solid 3d_data_kvt\r\nendsolid\r\n");
  _FPOINT w;
  // The absent marker becomes a z of -1, and -9999 below becomes 0.
  m->CellToWorld(_FPOINT(1.5, 0.5, kHMeshAbsent), &w);
  EXPECT_EQ(w.x, 1.5);
  EXPECT_EQ(w.z, -1.0);
  m->CellToWorld(_FPOINT(0, 0, -9999), &w);
  EXPECT_EQ(w.z, 0.0);
}
