// Viewshed pictures and masks: the mask against gdal_viewshed on a synthetic
// hill and exactly against the sight map's hidden pairs; hidden ground at
// half brightness; plain colours without a camera; the refused small meshes
// and the project's current-mesh rule; reviewed pictures of both.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "elev/H3DCamera.h"
#include "elev/HColorMap.h"
#include "elev/HMeshRelief.h"
#include "elev/KvtHMesh.h"
#include "elev/KvtHMeshMgr.h"
#include "tests/coord/ToolRunner.h"
#include "tests/elev/HMeshMgrTestKit.h"
#include "tests/elev/HMeshTestKit.h"
#include "util/HxConf.h"

namespace {

struct SightDibFree {
  void operator()(BITMAPINFOHEADER* dib) const { std::free(dib); }
};
using SightDib = std::unique_ptr<BITMAPINFOHEADER, SightDibFree>;

constexpr int kW = 60, kH = 50;

// A round hill east of a flat plain, in whole metres, rows from the north;
// optionally a lake (no data) and a patch outside the survey (absent) in the
// hill's shadow.
std::vector<std::vector<int32_t>> HillRows(bool holes) {
  std::vector<std::vector<int32_t>> rows(kH, std::vector<int32_t>(kW));
  for (int r = 0; r < kH; ++r)
    for (int c = 0; c < kW; ++c) {
      const double y = kH - 1 - r, dx = c - 34.0, dy = y - 24.0;
      rows[r][c] = static_cast<int32_t>(std::lround(90 * std::exp(-(dx * dx + dy * dy) / 60.0)));
      if (holes && c >= 48 && c < 53 && y >= 20 && y < 26) rows[r][c] = kHMeshNoData;
      if (holes && c >= 50 && c < 56 && y >= 30 && y < 34) rows[r][c] = kHMeshAbsent;
    }
  return rows;
}

std::unique_ptr<KvtHMesh> HillMesh(bool holes) {
  auto mesh = HMeshFromNorthRows(HillRows(holes));
  mesh->SetExtent(_FRECT(0, 0, 10.0 * kW, 10.0 * kH), 1);
  return mesh;
}

// The observer 2 m above the centre of cell (8, 24 from the south).
_FPOINT Observer(const KvtHMesh& mesh, double eye = 2) { return _FPOINT(85, 245, mesh.Cell(8, 24) + eye); }

// A white-on-black 1-bit packed DIB (C heap), all bits clear.
SightDib MaskDib(int w, int h) {
  const size_t stride = HMeshDibStride(w, 1), size = 40 + 8 + stride * h;
  auto* dib = static_cast<BITMAPINFOHEADER*>(std::calloc(1, size));
  dib->biSize = 40, dib->biWidth = w, dib->biHeight = h, dib->biPlanes = 1, dib->biBitCount = 1;
  dib->biClrUsed = 2, dib->biSizeImage = static_cast<DWORD>(stride * h);
  reinterpret_cast<uint32_t*>(dib + 1)[1] = 0xFFFFFF;
  return SightDib(dib);
}
bool MaskBit(const BITMAPINFOHEADER* dib, int x, int y) {
  const uint8_t* bits = reinterpret_cast<const uint8_t*>(dib) + 48 + HMeshDibStride(dib->biWidth, 1) * y;
  return bits[x / 8] & (0x80 >> (x % 8));
}
COLORREF SightPixel(const BITMAPINFOHEADER* dib, int x, int y) {
  const uint8_t* p = HMeshDibBits(dib) + HMeshDibStride(dib->biWidth, 24) * y + x * 3;
  return RGB(p[2], p[1], p[0]);
}

std::unique_ptr<HColorMap> HillColours() {
  auto map = std::make_unique<HColorMap>();
  const __HCOLORMAP stops[3] = {HColorMapEntry(RGB(40, 140, 60), 0.0), HColorMapEntry(RGB(230, 210, 90), 50.0),
                                HColorMapEntry(RGB(150, 90, 60), 110.0)};
  map->SetColorMap(stops, 3);
  map->ColorNone = RGB(250, 250, 250);
  map->ColorSea = RGB(60, 110, 220);
  return map;
}

// Whether sample (l, p) is in a hidden pair of the sight map.
bool HiddenPair(const std::vector<uint8_t>& s, int l, int p) {
  auto hid = [&](int r, int c) { return s[static_cast<size_t>(r) * kW + c] == 4; };
  return (hid(l, p) && hid(l, p + 1)) || (hid(l + 1, p) && hid(l + 1, p + 1));
}

}  // namespace

TEST(HMeshViewshed, MaskAgreesWithGdalViewshed) {
  ASSERT_TRUE(ToolAvailable("gdal_viewshed")) << "gdal-bin is in scripts/install-deps.sh";
  const auto rows = HillRows(false);
  auto mesh = HillMesh(false);
  HMeshScratch dir;
  dir.Write("hill.asc", HMeshAsciiGrid(rows, 10));
  bool ok = false;
  RunTool({"gdal_viewshed", "-q", "-cc", "0", "-oz", "2", "-tz", "0", "-ox", "85", "-oy", "245",
           dir.Path("hill.asc").string(), dir.Path("v.tif").string()},
          "", ok);
  ASSERT_TRUE(ok);
  // Two pixels a sample: pixel (2p - 1, 2l - 1) lies in the span of sample (l, p) only.
  SightDib mask = MaskDib(2 * (kW - 2), 2 * (kH - 2));
  ASSERT_EQ(mesh->DrawViewshedMask(mask.get(), 0, 0, Observer(*mesh), nullptr, 0, nullptr), 1);
  std::vector<std::pair<int, int>> pixels;
  for (int l = 1; l <= kH - 2; ++l)
    for (int p = 1; p <= kW - 2; ++p) pixels.emplace_back(p, kH - 1 - l);
  const std::vector<double> gdal = HMeshGdalValues(dir.Path("v.tif"), pixels);
  ASSERT_EQ(gdal.size(), pixels.size());
  int agree = 0, seen = 0;
  for (size_t i = 0; i < pixels.size(); ++i) {
    const int p = pixels[i].first, l = kH - 1 - pixels[i].second;
    const bool ours = MaskBit(mask.get(), 2 * p - 1, 2 * l - 1);
    seen += ours;
    agree += ours == (gdal[i] > 0);
  }
  const int n = static_cast<int>(pixels.size());
  EXPECT_GT(seen, n / 4);
  EXPECT_LT(seen, n - 200) << "the hill hides the ground behind it";
  EXPECT_GE(agree, static_cast<int>(0.95 * n)) << agree << " of " << n;
}

TEST(HMeshViewshed, MaskBitsAreTheHiddenPairsOfTheSightMap) {
  auto mesh = HillMesh(true);
  std::vector<uint8_t> sight(static_cast<size_t>(kW) * kH);
  ASSERT_EQ(mesh->Viewshed(Observer(*mesh), 0, sight.data(), 30, nullptr), 1);
  // Twice the samples in each direction: sample k spans pixels 2k - 2 .. 2k (rounded halves).
  const int PW = 2 * (kW - 2), PH = 2 * (kH - 2);
  for (int hiddenOnes = 0; hiddenOnes < 2; ++hiddenOnes) {
    SightDib mask = MaskDib(PW, PH);
    ASSERT_EQ(mesh->DrawViewshedMask(mask.get(), 0, 30, Observer(*mesh), nullptr, hiddenOnes, nullptr), 1);
    std::vector<uint8_t> want(static_cast<size_t>(PW) * PH, 0);
    for (int l = 0; l <= kH - 2; ++l)
      for (int p = 0; p <= kW - 2; ++p) {
        const int32_t v = mesh->Cell(p, l);
        if (HMeshIsMarker(v) || HiddenPair(sight, l, p) != (hiddenOnes == 1)) continue;
        for (int y = std::max(2 * l - 2, 0); y <= std::min(2 * l, PH - 1); ++y)
          for (int x = std::max(2 * p - 2, 0); x <= std::min(2 * p, PW - 1); ++x) want[static_cast<size_t>(y) * PW + x] = 1;
      }
    int differ = 0;
    for (int y = 0; y < PH; ++y)
      for (int x = 0; x < PW; ++x) differ += MaskBit(mask.get(), x, y) != (want[static_cast<size_t>(y) * PW + x] == 1);
    EXPECT_EQ(differ, 0) << "hidden mode " << hiddenOnes;
    // The lake and the absent patch are never marked, in either mode.
    EXPECT_FALSE(MaskBit(mask.get(), 2 * 50, 2 * 22)) << hiddenOnes;
    EXPECT_FALSE(MaskBit(mask.get(), 2 * 52, 2 * 31)) << hiddenOnes;
    if (hiddenOnes == 0) HMeshExpectGolden(mask.get(), "viewshed-mask.bmp", 0);
  }
}

TEST(HMeshViewshed, HiddenGroundAtHalfBrightness) {
  HxConfSetTarget(u"@None");
  auto mesh = HillMesh(true);
  auto colours = HillColours();
  const int PW = 116, PH = 96;
  std::vector<uint8_t> sight(static_cast<size_t>(kW) * kH);
  ASSERT_EQ(mesh->Viewshed(Observer(*mesh), 0, sight.data(), 0, nullptr), 1);
  // From high above every cell is seen.
  for (H3DCamera* camera : {static_cast<H3DCamera*>(nullptr), new H3DCamera()}) {
    std::unique_ptr<H3DCamera> owned(camera);
    SightDib low(HMeshNewDib(PW, PH, 24, 0)), high(HMeshNewDib(PW, PH, 24, 0));
    ASSERT_EQ(mesh->DrawViewshed(low.get(), camera, *colours, 0, 0, Observer(*mesh), nullptr, 0, nullptr), 1);
    ASSERT_EQ(mesh->DrawViewshed(high.get(), camera, *colours, 0, 0, Observer(*mesh, 1e6), nullptr, 0, nullptr), 1);
    int halved = 0;
    // Pixel (2p - 1, 2l - 1) lies in the span of sample (l, p) only.
    for (int l = 1; l <= kH - 2; ++l)
      for (int p = 1; p <= kW - 2; ++p) {
        const int x = 2 * p - 1, y = 2 * l - 1;
        const COLORREF a = SightPixel(low.get(), x, y), b = SightPixel(high.get(), x, y);
        const COLORREF half = RGB((b & 0xFF) >> 1, ((b >> 8) & 0xFF) >> 1, ((b >> 16) & 0xFF) >> 1);
        if (HiddenPair(sight, l, p)) {
          EXPECT_EQ(a, half) << p << "," << l;
          ++halved;
        } else {
          EXPECT_EQ(a, b) << p << "," << l;
        }
      }
    EXPECT_GT(halved, 100);
    // Without a camera the lake takes the "none" colour; shaded, the sea colour.
    const COLORREF lake = SightPixel(high.get(), 2 * 50 - 1, 2 * 22 - 1);
    EXPECT_EQ(lake, camera ? colours->ColorSea : colours->ColorNone);
    if (camera) HMeshExpectGolden(low.get(), "viewshed.bmp");
  }
}

TEST(HMeshViewshed, TerracesStepTheColoursAndDrawEdges) {
  HxConfSetTarget(u"@None");
  auto mesh = HillMesh(false);
  auto colours = HillColours();
  H3DCamera camera;
  SightDib plain(HMeshNewDib(116, 96, 24, 0)), steps(HMeshNewDib(116, 96, 24, 0));
  const _FPOINT eye = Observer(*mesh, 1e6);
  ASSERT_EQ(mesh->DrawViewshed(plain.get(), nullptr, *colours, 0, 0, eye, nullptr, 0, nullptr), 1);
  ASSERT_EQ(mesh->DrawViewshed(steps.get(), &camera, *colours, 0, 0, eye, nullptr, 30, nullptr), 1);
  int light = 0, shadow = 0;
  for (int y = 0; y < 96; ++y)
    for (int x = 0; x < 116; ++x) {
      const COLORREF c = SightPixel(steps.get(), x, y);
      light += c == (colours->ColorLight & 0xFFFFFF), shadow += c == (colours->ColorShadow & 0xFFFFFF);
    }
  EXPECT_GT(light, 20);
  EXPECT_GT(shadow, 20);
  // The plain hill's foot (below 30 m) shows the colour of its stepped height, 0.
  BYTE r, g, b;
  colours->GetColor(0.0, &r, &g, &b);
  EXPECT_EQ(SightPixel(steps.get(), 5, 90), RGB(r, g, b)) << "an interval of 30 is not shaded";
}

TEST(HMeshViewshed, SmallMeshesAndTheCurrentMesh) {
  HxConfSetTarget(u"@None");
  HColorMap colours;
  H3DCamera camera;
  SightDib picture(HMeshNewDib(8, 8, 24, 0x55));
  SightDib mask = MaskDib(8, 8);
  const struct {
    int w, h, picture, mask;
  } sizes[] = {{3, 3, 0, 1}, {4, 2, 0, 0}, {4, 3, 1, 1}, {3, 2, 0, 0}, {2, 5, 0, 0}};
  for (const auto& s : sizes) {
    auto m = MgrTestMesh(1, _FRECT(0, 0, s.w, s.h), s.w, s.h, 5);
    EXPECT_EQ(m->DrawViewshed(picture.get(), &camera, colours, 0, 0, _FPOINT(0.5, 0.5, 10), nullptr, 0, nullptr),
              s.picture)
        << s.w << " x " << s.h;
    EXPECT_EQ(m->DrawViewshedMask(mask.get(), 0, 0, _FPOINT(0.5, 0.5, 10), nullptr, 0, nullptr), s.mask)
        << s.w << " x " << s.h;
  }
  // Two meshes and no merged one: no current mesh, nothing drawn.
  auto a = MgrTestMesh(1, _FRECT(0, 0, 10, 10), 10, 10, 5), b = MgrTestMesh(1, _FRECT(10, 0, 20, 10), 10, 10, 5);
  SightDib untouched(HMeshNewDib(8, 8, 24, 0x55));
  {
    MeshProjectOver two({a.get(), b.get()});
    EXPECT_EQ(two.project.DrawViewshed(untouched.get(), nullptr, 0, 0, _FPOINT(5, 5, 10), 0, nullptr), 0);
    EXPECT_EQ(two.project.DrawViewshedMask(mask.get(), 0, 0, _FPOINT(5, 5, 10), 0, nullptr), 0);
    for (int y = 0; y < 8; ++y) EXPECT_EQ(SightPixel(untouched.get(), 3, y), 0x555555u);
  }
  MeshProjectOver one({a.get()});
  SightDib drawn(HMeshNewDib(8, 8, 24, 0x55));
  EXPECT_EQ(one.project.DrawViewshed(drawn.get(), nullptr, 0, 0, _FPOINT(5, 5, 10), 0, nullptr), 1);
  BYTE r, g, bl;
  one.project.GetColorMap(0)->GetColor(5.0, &r, &g, &bl);
  const COLORREF c = SightPixel(drawn.get(), 4, 4);
  EXPECT_NE(c, 0x555555u);
  EXPECT_LE(c & 0xFF, r) << "the colour of 5 m, shaded";
  SightDib bits = MaskDib(8, 8);
  EXPECT_EQ(one.project.DrawViewshedMask(bits.get(), 0, 0, _FPOINT(5, 5, 10), 0, nullptr), 1);
  EXPECT_TRUE(MaskBit(bits.get(), 4, 4)) << "a flat square is seen everywhere";
}
