// Class images into polygon layers: the level boundaries, the filtering
// defaults and switches, and the polygons of each level against
// gdal_polygonize of the same image.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "coord/CoordInfo.h"
#include "image/KvtImage.h"
#include "layer/KvtLayer.h"
#include "layer/measure/Areas.h"
#include "layer/ops/ContourFilters.h"
#include "layer/vectorize/ClassVectorize.h"
#include "tests/coord/ToolRunner.h"
#include "util/HxProgress.h"

namespace {

// An 8-bit image of the rows (north row first, one digit a pixel) over
// (0, 0)-(width, height): pixels of one map unit.
std::unique_ptr<KvtImage> ClassImage(const std::vector<std::string>& rows) {
  const int h = static_cast<int>(rows.size()), w = static_cast<int>(rows[0].size());
  auto image = std::make_unique<KvtImage>();
  if (!KvtImage::Create(image.get(), w, h, 8, 256, nullptr, 1)) return nullptr;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image->SetPixel(x, y, rows[static_cast<size_t>(y)][static_cast<size_t>(x)] - '0');
  image->SetCoordType(1);
  image->SetBounds(_FRECT(0, 0, w, h));
  return image;
}

// No filtering, no smoothing.
const VectorizeParams kPlain = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}};

int LivePolygons(const KvtLayer& layer) {
  int n = 0;
  for (int id = 1; id <= layer.GetTableCount(KIND_POL); ++id) {
    const _POL* p = layer.GetPol(id);
    n += p && p->Status == 1 ? 1 : 0;
  }
  return n;
}

// The level of a polygon: the z of its first boundary arc.
double PolygonLevel(const KvtLayer& layer, int id) {
  const _POL* p = layer.GetPol(id);
  const _ARC* a = layer.GetArc(p->PBA[0] < 0 ? -p->PBA[0] : p->PBA[0]);
  return a->AP[0].z;
}

struct LevelFaces {
  int count = 0;
  double area = 0;
};

}  // namespace

TEST(ClassVectorize, UniformAndUnsupportedImagesGiveNothing) {
  auto uniform = ClassImage({"222", "222", "222"});
  ASSERT_TRUE(uniform);
  EXPECT_EQ(VectorizeClassImage(*uniform, nullptr, nullptr), nullptr);
  auto colour = std::make_unique<KvtImage>();
  ASSERT_TRUE(KvtImage::Create(colour.get(), 4, 4, 24, 0, nullptr, 1));
  colour->SetCoordType(1);
  colour->SetBounds(_FRECT(0, 0, 4, 4));
  EXPECT_EQ(VectorizeClassImage(*colour, &kPlain, nullptr), nullptr) << "only 8-bit class images are read";
}

TEST(ClassVectorize, LevelsBetweenNeighbouringValuesAscending) {
  // Values 1 and 3 side by side give levels 2 and 3 on their common edge;
  // the island of 5 in the width-3 image (rows of 4 bytes) lines up.
  auto pair = ClassImage({"13"});
  ASSERT_TRUE(pair);
  std::unique_ptr<KvtLayer> layer = VectorizeClassImage(*pair, &kPlain, nullptr);
  ASSERT_TRUE(layer);
  std::vector<int> levels;
  EXPECT_EQ(GetContourLevels(*layer, levels), 2);
  EXPECT_EQ(levels, (std::vector<int>{2000, 3000}));
  // The first level's arcs come first.
  double last = 0;
  for (int id = 1; id <= layer->GetTableCount(KIND_ARC); ++id) {
    const _ARC* a = layer->GetArc(id);
    if (!a || a->Status != 1) continue;
    EXPECT_GE(a->AP[0].z, last);
    last = a->AP[0].z;
    EXPECT_DOUBLE_EQ(a->AP[0].x, 1.0) << "the edge between the two pixels";
  }

  auto narrow = ClassImage({"000", "050", "000"});
  ASSERT_TRUE(narrow);
  std::unique_ptr<KvtLayer> island = VectorizeClassImage(*narrow, &kPlain, nullptr);
  ASSERT_TRUE(island);
  levels.clear();
  EXPECT_EQ(GetContourLevels(*island, levels), 5);
  // Each level's ring lies around the centre pixel (1, 1)-(2, 2).
  for (int id = 1; id <= island->GetTableCount(KIND_ARC); ++id) {
    const _ARC* a = island->GetArc(id);
    if (!a || a->Status != 1) continue;
    EXPECT_NEAR((a->Box.x1 + a->Box.x2) / 2, 1.5, 1e-9);
    EXPECT_NEAR((a->Box.y1 + a->Box.y2) / 2, 1.5, 1e-9);
  }
}

// A vertex on a straight edge between classes p (west) and q (east) goes
// where the values, linear between the pixel centres, cross its level less
// one half: neighbouring classes keep the pixel border.
TEST(ClassVectorize, VerticesMoveOntoTheClassEdge) {
  struct Case {
    const char* row;
    int level;
    double x;
  };
  const Case cases[] = {
      {"0011", 1, 2.0}, {"0022", 1, 1.75}, {"0022", 2, 2.25}, {"2200", 1, 2.25}, {"0044", 2, 1.875},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.row) + " level " + std::to_string(c.level));
    auto image = ClassImage({c.row, c.row, c.row});
    ASSERT_TRUE(image);
    KvtLayer layer;
    const _FPOINT line[4] = {_FPOINT(2, 0, c.level), _FPOINT(2, 1, c.level), _FPOINT(2, 2, c.level), _FPOINT(2, 3, c.level)};
    const int id = layer.AddArc(line, 4, -1);
    ASSERT_GT(id, 0);
    RefineToImageEdges(layer, *image);
    const _ARC* a = layer.GetArc(id);
    EXPECT_NEAR(a->AP[1].x, c.x, 1e-12);
    EXPECT_NEAR(a->AP[2].x, c.x, 1e-12);
    EXPECT_DOUBLE_EQ(a->AP[1].y, 1.0);
    EXPECT_DOUBLE_EQ(a->AP[0].x, 2.0) << "the ends lie on the border, where pixels outside leave them";
  }
}

TEST(ClassVectorize, SmallPolygonsGoByDefault) {
  // A one-pixel island (area 1) and a three-by-three island (area 9): the
  // default threshold of four pixel areas removes the first.
  auto image = ClassImage({"0000000000", "0100000000", "0000011100", "0000011100", "0000011100", "0000000000"});
  ASSERT_TRUE(image);
  std::unique_ptr<KvtLayer> kept = VectorizeClassImage(*image, &kPlain, nullptr);
  ASSERT_TRUE(kept);
  EXPECT_EQ(LivePolygons(*kept), 2);
  std::unique_ptr<KvtLayer> filtered = VectorizeClassImage(*image, nullptr, nullptr);
  ASSERT_TRUE(filtered);
  EXPECT_EQ(LivePolygons(*filtered), 1);
}

TEST(ClassVectorize, SmoothingSwitchesOffAtZero) {
  auto image = ClassImage({"00000000", "01111110", "01111110", "01111110", "01111110", "01111110", "00000000"});
  ASSERT_TRUE(image);
  // Vertices off the pixel grid in both axes: corners cut by smoothing.
  auto offGrid = [](const KvtLayer& layer) {
    int n = 0;
    for (int id = 1; id <= layer.GetTableCount(KIND_ARC); ++id) {
      const _ARC* a = layer.GetArc(id);
      if (!a || a->Status != 1) continue;
      for (int i = 0; i < a->nAP; ++i)
        n += std::fabs(a->AP[i].x - std::round(a->AP[i].x)) > 1e-9 && std::fabs(a->AP[i].y - std::round(a->AP[i].y)) > 1e-9;
    }
    return n;
  };
  const VectorizeParams off = {{4, -0.5}, {5, 0}, {6, 0}}, on = {{4, -0.5}, {5, 0}};
  std::unique_ptr<KvtLayer> plain = VectorizeClassImage(*image, &off, nullptr);
  std::unique_ptr<KvtLayer> smooth = VectorizeClassImage(*image, &on, nullptr);
  ASSERT_TRUE(plain);
  ASSERT_TRUE(smooth);
  EXPECT_EQ(offGrid(*plain), 0);
  EXPECT_GT(offGrid(*smooth), 0);
}

TEST(ClassVectorize, StopKeepsTheLevelsDone) {
  // Also shows "Filtering..." and sets up the subordinate object it asks for.
  struct StopAfterFirst : HxProgress {
    std::u16string text;
    std::vector<int> setup;
    int Step(int done, int) override { return done >= 1 ? 1 : 0; }
    void SetText(const std::u16string& t) override { text = t; }
    HxProgress* CreateChild() override {
      struct Child : HxProgress {
        StopAfterFirst* parent = nullptr;
        int Setup(int kind, int mode, int a, int b, int c) override {
          parent->setup = {kind, mode, a, b, c};
          return 0;
        }
      };
      auto child = std::make_unique<Child>();
      child->parent = this;
      return child.release();
    }
  } stop;
  auto image = ClassImage({"00000", "01230", "00000"});
  ASSERT_TRUE(image);
  std::unique_ptr<KvtLayer> layer = VectorizeClassImage(*image, &kPlain, &stop);
  ASSERT_TRUE(layer);
  std::vector<int> levels;
  EXPECT_EQ(GetContourLevels(*layer, levels), 1);
  EXPECT_EQ(levels, (std::vector<int>{1000}));
  EXPECT_EQ(stop.text, u"Filtering...");
  EXPECT_EQ(stop.setup, (std::vector<int>{17, 1, -1, -1, -1}));
}

TEST(ClassVectorize, EdgeCrossingFractionTable) {
  EXPECT_EQ(EdgeCrossingFraction(2, 2, 5), 0.0);
  EXPECT_DOUBLE_EQ(EdgeCrossingFraction(1, 3, 2), 0.5);
  EXPECT_DOUBLE_EQ(EdgeCrossingFraction(3, 1, 2), 0.5);
  EXPECT_DOUBLE_EQ(EdgeCrossingFraction(0, 1, 5), 1.0);
  EXPECT_DOUBLE_EQ(EdgeCrossingFraction(0, 1, -4), -1.0);
}

// Each level's faces against gdal_polygonize of the image thresholded at
// that level (values l and above against the rest), four-connected: the
// faces inside the image (not touching its border) agree in number and in
// summed area within one pixel area a face.
TEST(ClassVectorize, LevelFacesAsGdalPolygonizeSeesThem) {
  ASSERT_TRUE(ToolAvailable("gdal_polygonize.py")) << "gdal-bin and python3-gdal are needed";
  // Neighbouring pixels differ by at most one class, so the edges stay on
  // the pixel borders that GDAL's thresholded images have.
  const std::vector<std::string> rows = {
      "000000000000000000000000",  //
      "011111100000111111100000",  //
      "011111100000122222100000",  //
      "011001100000123332100000",  //
      "011001100000122222100000",  //
      "011111100000111111100000",  //
      "000000000000000000000000",  //
      "000000000011111111100000",  //
      "000000000012222222100000",  //
      "000000000012211122100000",  //
      "000000000012222222100000",  //
      "000000000011111111100000",  //
      "000000000000000000000000",  //
  };
  auto image = ClassImage(rows);
  ASSERT_TRUE(image);
  std::unique_ptr<KvtLayer> layer = VectorizeClassImage(*image, &kPlain, nullptr);
  ASSERT_TRUE(layer);
  const int w = static_cast<int>(rows[0].size()), h = static_cast<int>(rows.size());
  const std::string dir = (std::filesystem::temp_directory_path() / ("vectorize-" + std::to_string(::getpid()))).string();
  std::filesystem::create_directories(dir);
  for (int level = 1; level <= 3; ++level) {
    SCOPED_TRACE("level " + std::to_string(level));
    // The thresholded image as an ESRI grid (rows north first).
    std::ostringstream asc;
    asc << "ncols " << w << "\nnrows " << h << "\nxllcorner 0\nyllcorner 0\ncellsize 1\n";
    for (const std::string& r : rows) {
      for (char c : r) asc << (c - '0' >= level ? 1 : 0) << ' ';
      asc << '\n';
    }
    const std::string in = dir + "/l" + std::to_string(level) + ".asc", out = dir + "/l" + std::to_string(level) + ".geojson";
    std::ofstream(in) << asc.str();
    std::filesystem::remove(out);
    bool ok = false;
    RunTool({"gdal_polygonize.py", "-q", in, "-f", "GeoJSON", out}, "", ok);
    ASSERT_TRUE(ok);
    // The interior faces: those whose rings do not reach the image's border.
    LevelFaces gdal;
    // One feature a line: its rings as the arrays three brackets deep.
    std::ifstream json(out);
    for (std::string line; std::getline(json, line);) {
      const size_t at = line.find("\"coordinates\":");
      if (at == std::string::npos) continue;
      std::vector<std::vector<std::pair<double, double>>> rings;
      int depth = 0;
      bool touches = false;
      for (size_t i = at; i < line.size(); ++i) {
        if (line[i] == '[') {
          ++depth;
          if (depth == 2) rings.emplace_back();
          if (depth == 3) {
            double x = 0, y = 0;
            if (std::sscanf(line.c_str() + i + 1, " %lf , %lf", &x, &y) == 2) {
              rings.back().emplace_back(x, y);
              touches = touches || x <= 0 || y <= 0 || x >= w || y >= h;
            }
          }
        } else if (line[i] == ']') {
          if (--depth == 0) break;
        }
      }
      if (touches || rings.empty()) continue;
      double area = 0;
      for (size_t r = 0; r < rings.size(); ++r) {
        double twice = 0;
        const auto& v = rings[r];
        for (size_t i = 0; i + 1 < v.size(); ++i) twice += v[i].first * v[i + 1].second - v[i + 1].first * v[i].second;
        area += (r == 0 ? 1 : -1) * std::fabs(twice) / 2;
      }
      ++gdal.count;
      gdal.area += area;
    }
    LevelFaces ours;
    for (int id = 1; id <= layer->GetTableCount(KIND_POL); ++id) {
      const _POL* p = layer->GetPol(id);
      if (!p || p->Status != 1 || std::fabs(PolygonLevel(*layer, id) - level) > 1e-9) continue;
      // The face's ring less the faces of the same level nested in it.
      double area = std::fabs(GetPolPlaneArea(*layer, id, 0, 0));
      for (int c = 0; c < p->nPCH && p->PCH; ++c)
        if (std::fabs(PolygonLevel(*layer, p->PCH[c]) - level) < 1e-9)
          area -= std::fabs(GetPolPlaneArea(*layer, p->PCH[c], 0, 0));
      ++ours.count;
      ours.area += area;
    }
    EXPECT_EQ(ours.count, gdal.count);
    EXPECT_NEAR(ours.area, gdal.area, gdal.count * 1.0) << "ours " << ours.area << ", GDAL's " << gdal.area;
  }
  std::filesystem::remove_all(dir);
}
