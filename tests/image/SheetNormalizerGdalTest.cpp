// The fit, four-point and triangle methods against gdalwarp on the same
// control points: a 600 x 400 test pattern, warped by both onto the same
// target box and size, nearest and bilinear. The maps enlarge the scan a
// little: gdalwarp widens its bilinear kernel where it shrinks one.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>

#include "../coord/ToolRunner.h"
#include "image/KvtImage.h"
#include "image/SheetNormalizer.h"

#include "SheetTestKit.h"

using namespace sheettest;

namespace {

// Mean absolute difference per channel of two 24-bit images of one size.
double SheetMeanAbsDiff(const KvtImage* a, const KvtImage* b) {
  const int w = a->GetWidth(), h = KvtImage::GetHeight(a);
  double sum = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t p = sheettest::Pixel(a, x, y), q = sheettest::Pixel(b, x, y);
      for (int k = 0; k < 3; ++k) sum += std::abs(int((p >> (8 * k)) & 255) - int((q >> (8 * k)) & 255));
    }
  return sum / (3.0 * w * h);
}

struct SheetGdalCase {
  const char* name;
  std::vector<int> methods;
  std::function<_FPOINT(double, double)> map;  // image pixel -> map position
  _FRECT box;
  int w, h;
};

std::vector<Cp> SheetPointsOf(const std::function<_FPOINT(double, double)>& map) {
  std::vector<Cp> out;
  const double px[8] = {30, 570, 300, 100, 500, 210, 420, 330};
  const double py[8] = {25, 40, 200, 370, 380, 120, 290, 15};
  for (int i = 0; i < 8; ++i) out.push_back({{px[i], py[i]}, map(px[i], py[i])});
  return out;
}

class SheetGdal : public ::testing::Test {
protected:
  void SetUp() override {
    if (!ToolAvailable("gdalwarp") || !ToolAvailable("gdal_translate")) FAIL() << "gdalwarp and gdal_translate (gdal-bin) are needed";
    folder = FreshFolder("gdal");
    source = PatternImage(600, 400, 24, 20, true);
    ASSERT_NE(source, nullptr);
    bmp = folder + "/pattern.bmp";
    ASSERT_TRUE(SaveBmp(source.get(), bmp));
  }

  ImagePtr Ours(int method, const std::vector<Cp>& cps, const _FRECT& box, int w, int h, int interpolate) {
    SetControlPoints(source.get(), cps);
    SheetNormalizer job;
    job.SetFrame(PlaneFrame(box));
    job.SetOutputSize(w, h);
    job.SetMethod(method);
    job.SetInterpolate(interpolate);
    return ImagePtr(job.Run(source.get(), nullptr, nullptr));
  }

  void Compare(const SheetGdalCase& c, const std::vector<std::string>& transform, const std::vector<Cp>& cps) {
    for (const char* resampling : {"near", "bilinear"}) {
      std::string msg;
      ImagePtr ref = GdalWarpGcps(folder, bmp, cps, transform, resampling, c.box, c.w, c.h, msg);
      ASSERT_NE(ref, nullptr) << msg;
      for (int method : c.methods) {
        SCOPED_TRACE(std::string(c.name) + " method " + std::to_string(method) + " " + resampling);
        const bool bilinear = std::string(resampling) == "bilinear";
        ImagePtr ours = Ours(method, cps, c.box, c.w, c.h, bilinear ? 1 : 0);
        ASSERT_NE(ours, nullptr);
        ASSERT_EQ(ours->GetWidth(), ref->GetWidth());
        ASSERT_EQ(KvtImage::GetHeight(ours.get()), KvtImage::GetHeight(ref.get()));
        if (!bilinear)
          EXPECT_GE(SamePixels(ours.get(), ref.get()), 0.99);
        else
          EXPECT_LE(SheetMeanAbsDiff(ours.get(), ref.get()), 2.0);
      }
    }
  }

  std::string folder, bmp;
  ImagePtr source;
};

}  // namespace

TEST_F(SheetGdal, ExactLinearMapsMatchFirstOrderWarps) {
  const double c10 = std::cos(10 * M_PI / 180), s10 = std::sin(10 * M_PI / 180);
  const SheetGdalCase cases[] = {
      {"affine", {2, 5, 4},
       [](double x, double y) { return _FPOINT(1000 + 1.3 * x + 0.25 * y, 5000 - 0.15 * x - 1.25 * y); },
       _FRECT(1290, 4605, 1590, 4805), 300, 200},
      {"similarity", {3, 2},
       [](double x, double y) { return _FPOINT(1000 + 1.2 * x - 0.25 * y, 5000 - 0.25 * x - 1.2 * y); },
       _FRECT(1190, 4605, 1430, 4765), 240, 160},
      {"rigid", {7},
       [=](double x, double y) { return _FPOINT(1000 + c10 * x - s10 * y, 5000 - s10 * x - c10 * y); },
       _FRECT(1180, 4690, 1420, 4850), 240, 160},
      {"scale", {8},
       [](double x, double y) { return _FPOINT(1000 + 1.2 * x, 5000 - 1.2 * y); },
       _FRECT(1210, 4660, 1510, 4860), 300, 200},
  };
  for (const SheetGdalCase& c : cases) Compare(c, {"-order", "1"}, SheetPointsOf(c.map));
}

TEST_F(SheetGdal, ExactBilinearMapMatchesSecondOrderWarp) {
  // Output pixels are map units; the source is a bilinear function of them.
  auto source = [](double X, double Y) {
    return _FPOINT(0.0004 * X * Y + 1.05 * X + 0.1 * Y + 50, 0.0003 * X * Y - 0.05 * X + 0.95 * Y + 40);
  };
  const double X[6] = {0, 0, 300, 300, 150, 90};
  const double Y[6] = {200, 0, 0, 200, 100, 160};
  std::vector<Cp> cps;
  for (int i = 0; i < 6; ++i) cps.push_back({source(X[i], Y[i]), _FPOINT(X[i], 200 - Y[i])});
  const SheetGdalCase c{"bilinear", {6}, nullptr, _FRECT(0, 0, 300, 200), 300, 200};
  Compare(c, {"-order", "2"}, cps);
}

TEST_F(SheetGdal, UtmImageReprojectedToDegreesMatchesGdalwarp) {
  // A 200 x 200 scan of 10 m pixels in UTM zone 54 (JGD2000, on GRS80 as WGS 84 for this purpose).
  ImagePtr utm = PatternImage(200, 200, 24, 10, false);
  CoordInfo frame;
  frame.SetData(Utm54Frame(_FRECT(400000, 3950000, 402000, 3952000)));
  utm->SetData(frame.Info());
  // A degree box inside the scan, pixels of a third of an arc-second.
  _FRECT box;
  ASSERT_TRUE(DegreeBoxInside(frame, _FRECT(400000, 3950000, 402000, 3952000), 0.002, box));
  SheetNormalizer job;
  job.SetFrame(DegreeFrame(box));
  job.SetMethod(3);  // degrees of the output to UTM of the source
  ImagePtr ours(job.Reproject(utm.get(), _FPOINT(1.0 / 3, 1.0 / 3, 0), nullptr, nullptr));
  ASSERT_NE(ours, nullptr);
  const int w = ours->GetWidth(), h = KvtImage::GetHeight(ours.get());
  const std::string bmpUtm = folder + "/utm.bmp";
  ASSERT_TRUE(SaveBmp(utm.get(), bmpUtm));
  std::string msg;
  ImagePtr ref = GdalWarpUtm54ToDegrees(folder, bmpUtm, _FRECT(400000, 3950000, 402000, 3952000), box, w, h, msg);
  ASSERT_NE(ref, nullptr) << msg;
  EXPECT_GE(SamePixels(ours.get(), ref.get()), 0.99);
}

namespace {

// The Delaunay triangles of a few points (every triple whose circumcircle
// holds no other point), an outside reference for the triangle method.
std::vector<std::array<int, 3>> SmallDelaunay(const std::vector<_FPOINT>& p) {
  std::vector<std::array<int, 3>> out;
  const int n = static_cast<int>(p.size());
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j)
      for (int k = j + 1; k < n; ++k) {
        const double ax = p[j].x - p[i].x, ay = p[j].y - p[i].y, bx = p[k].x - p[i].x, by = p[k].y - p[i].y;
        const double d = 2 * (ax * by - ay * bx);
        if (std::fabs(d) < 1e-9) continue;
        const double ux = (by * (ax * ax + ay * ay) - ay * (bx * bx + by * by)) / d;
        const double uy = (ax * (bx * bx + by * by) - bx * (ax * ax + ay * ay)) / d;
        const double r2 = ux * ux + uy * uy;
        bool empty = true;
        for (int m = 0; m < n && empty; ++m) {
          if (m == i || m == j || m == k) continue;
          const double dx = p[m].x - p[i].x - ux, dy = p[m].y - p[i].y - uy;
          empty = dx * dx + dy * dy >= r2 * (1 - 1e-12);
        }
        if (empty) out.push_back({i, j, k});
      }
  return out;
}

// Barycentric weights of q in triangle abc; false when q lies within
// `margin` (in weight) of an edge or outside.
bool DeepInside(const _FPOINT& a, const _FPOINT& b, const _FPOINT& c, const _FPOINT& q, double margin, double w[3]) {
  const double d = (b.y - c.y) * (a.x - c.x) + (c.x - b.x) * (a.y - c.y);
  w[0] = ((b.y - c.y) * (q.x - c.x) + (c.x - b.x) * (q.y - c.y)) / d;
  w[1] = ((c.y - a.y) * (q.x - c.x) + (a.x - c.x) * (q.y - c.y)) / d;
  w[2] = 1 - w[0] - w[1];
  return w[0] > margin && w[1] > margin && w[2] > margin;
}

}  // namespace

// Irregular control points (a map that no single fit gives): the triangle
// method without corner points agrees with gdalwarp's thin-plate spline at
// and near the control points, where both pass through them; inside each
// Delaunay triangle it is that triangle's affine map of its three points.
TEST_F(SheetGdal, IrregularPointsFollowTheirTriangles) {
  auto map = [](double x, double y) {
    return _FPOINT(1000 + 1.1 * x + 0.2 * y + 8 * std::sin(x / 90) * std::cos(y / 70),
                   5000 - 0.1 * x - 1.15 * y + 6 * std::cos(x / 80));
  };
  const std::vector<Cp> cps = SheetPointsOf(map);
  const _FRECT box(1100, 4560, 1700, 4960);
  const int w = 300, h = 200;
  std::string msg;
  ImagePtr tps = GdalWarpGcps(folder, bmp, cps, {"-tps"}, "near", box, w, h, msg);
  ASSERT_NE(tps, nullptr) << msg;
  SetControlPoints(source.get(), cps);
  SheetNormalizer job;
  job.SetFrame(PlaneFrame(box));
  job.SetOutputSize(w, h);
  job.SetMethod(4);
  job.SetMethodOption(1);  // the control points only, no corner points
  job.SetInterpolate(0);
  ImagePtr ours(job.Run(source.get(), nullptr, nullptr));
  ASSERT_NE(ours, nullptr);

  // Output pixel of a map position.
  auto outputPixel = [&](const _FPOINT& m) {
    return _FPOINT((m.x - box.x1) * w / box.Width(), (box.y2 - m.y) * h / box.Height());
  };
  // Inside the triangles of the image positions, the affine map of each
  // triangle's three points, sampled at pixel centres.
  std::vector<_FPOINT> imagePoints;
  for (const Cp& c : cps) imagePoints.push_back(c.image);
  const std::vector<std::array<int, 3>> triangles = SmallDelaunay(imagePoints);
  ASSERT_GE(triangles.size(), 6u);
  int inside = 0, insideSame = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const _FPOINT q(x + 0.5, y + 0.5);
      for (const auto& t : triangles) {
        double wt[3];
        const _FPOINT a = outputPixel(cps[static_cast<size_t>(t[0])].map), b = outputPixel(cps[static_cast<size_t>(t[1])].map),
                      c = outputPixel(cps[static_cast<size_t>(t[2])].map);
        if (!DeepInside(a, b, c, q, 0.02, wt)) continue;
        double sx = 0, sy = 0;
        for (int k = 0; k < 3; ++k) {
          sx += wt[k] * imagePoints[static_cast<size_t>(t[static_cast<size_t>(k)])].x;
          sy += wt[k] * imagePoints[static_cast<size_t>(t[static_cast<size_t>(k)])].y;
        }
        ++inside;
        insideSame += Pixel(ours.get(), x, y) ==
                              Pixel(source.get(), static_cast<int>(std::floor(sx)), static_cast<int>(std::floor(sy)))
                          ? 1
                          : 0;
        break;
      }
    }
  // Near the control points (5 x 5 pixels around each, within the points'
  // hull, where the triangle method draws).
  auto inHull = [&](int x, int y) {
    double wt[3];
    for (const auto& t : triangles)
      if (DeepInside(outputPixel(cps[static_cast<size_t>(t[0])].map), outputPixel(cps[static_cast<size_t>(t[1])].map),
                     outputPixel(cps[static_cast<size_t>(t[2])].map), _FPOINT(x + 0.5, y + 0.5), 0.0, wt))
        return true;
    return false;
  };
  int near = 0, nearSame = 0;
  for (const Cp& c : cps) {
    const _FPOINT o = outputPixel(c.map);
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx) {
        const int x = static_cast<int>(std::floor(o.x)) + dx, y = static_cast<int>(std::floor(o.y)) + dy;
        if (x < 0 || y < 0 || x >= w || y >= h || !inHull(x, y)) continue;
        ++near;
        nearSame += Pixel(ours.get(), x, y) == Pixel(tps.get(), x, y) ? 1 : 0;
      }
  }
  ASSERT_GT(near, 50);
  EXPECT_GE(static_cast<double>(nearSame) / near, 0.9) << nearSame << " of " << near;

  ASSERT_GT(inside, w * h / 4);
  EXPECT_GE(static_cast<double>(insideSame) / inside, 0.99) << insideSame << " of " << inside;
}
